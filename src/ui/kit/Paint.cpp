/*
 * Provides painting helpers, namely banded fills and image draws, ring segments and glows, and a
 * short particle animation. The banded helpers switch the painter to device pixels, paint strips
 * of at most 64 rows and restore its state. A particle burst creates its particles once, moves
 * them on each display link step, and paints them smaller and fainter until its time is up, when
 * it unsubscribes and deletes itself.
 */
#include "ui/kit/Paint.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiScheduler.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui::paint {

namespace {

/// Fewer rows than the painter shares out among its threads.
constexpr int kBandRows = 64;

template <class Fill>
void inBands(QPainter& p, const QRectF& rect, Fill fill) {
    const QTransform device = p.deviceTransform();
    const QRectF d = device.mapRect(rect);
    // Strips line up with device rows only under a plain move or upright scaling; turned, sheared,
    // flipped or short rectangles are filled in one go.
    if (device.type() > QTransform::TxScale || !(device.m22() > 0) || d.height() < kBandRows) {
        fill(rect);
        return;
    }
    // The bands are cut at whole device rows and drawn in device pixels (a cut mapped back to the painter's units
    // and forth again can land a hair off the row and shade it), so each covers exactly its part of the pixels.
    p.save();
    p.resetTransform();
    // After the reset, deviceTransform() still holds what lies outside the world transform, such
    // as the device's pixel ratio. Its inverse cancels that, so one unit is one device pixel.
    p.setWorldTransform(p.deviceTransform().inverted());
    for (double y = d.top(); y < d.bottom();) {
        // The first cut falls on a whole row even if the top does not: 10.4 to 160.4 splits at 74
        // and 138.
        const double next = std::min(d.bottom(), std::floor(y) + kBandRows);
        fill(QRectF(d.left(), y, d.width(), next - y));
        y = next;
    }
    p.restore();
}

}  // namespace

void fillRectInBands(QPainter& p, const QRectF& rect, const QBrush& brush) {
    inBands(p, rect.normalized(), [&](const QRectF& r) { p.fillRect(r, brush); });
}

void drawImageInBands(QPainter& p, const QPointF& at, const QImage& image) {
    const QTransform device = p.deviceTransform();
    const double ratio = image.devicePixelRatio();
    // The scale must equal the image's pixel ratio exactly, so that one image row covers one
    // device row and no strip needs resampling.
    if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio ||
        image.height() < kBandRows) {
        p.drawImage(at, image);
        return;
    }
    const QPointF d = device.map(at);
    p.save();
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    const int w = image.width();
    for (int y = 0; y < image.height(); y += kBandRows) {
        // The last strip takes what is left: 150 rows go as 64, 64 and 22.
        const int h = std::min(kBandRows, image.height() - y);
        p.drawImage(QRectF(d.x(), d.y() + y, w, h), image, QRectF(0, y, w, h));
    }
    p.restore();
}

QPainterPath ringSegment(QPointF c, double inner, double outer, double startDeg, double spanDeg) {
    // Qt counts degrees counter-clockwise from three o'clock.
    const double qtStart = 90.0 - startDeg;
    QPainterPath p;
    const QRectF o(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF i(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    p.arcMoveTo(o, qtStart);
    p.arcTo(o, qtStart, -spanDeg);
    // Runs back along the inner edge from where the outer arc ended; arcTo() adds the straight
    // line between them, and closing the path adds the other end.
    p.arcTo(i, qtStart - spanDeg, spanDeg);
    p.closeSubpath();
    return p;
}

QBrush glow(QPointF centre, double radius, const QColor& colour) {
    QRadialGradient g(centre, radius);
    // The outer stop keeps the colour and loses just its alpha, so only the opacity changes along
    // the radius.
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(0, colour);
    g.setColorAt(1, clear);
    return QBrush(g);
}

}  // namespace ov::ui::paint

namespace ov::ui {

ParticleBurst* ParticleBurst::start(QWidget* over, QPointF centre, Options options) {
    // Callers must expect null here. A burst that does start belongs to `over` and deletes itself,
    // so a kept pointer can go stale.
    if (!over || !over->isVisible()) return nullptr;  // nothing to see, nothing to spend
    return new ParticleBurst(over, centre, std::move(options));
}

ParticleBurst::ParticleBurst(QWidget* over, QPointF centre, Options options)
    : QWidget(over), m_options(std::move(options)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    std::mt19937 rng(m_options.seed);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), speed(0.4, 1.0);
    // The fallback also keeps the modulo below from dividing by zero.
    const QList<QColor> colours = m_options.colours.isEmpty() ? QList<QColor>{colors::kAccent} : m_options.colours;
    for (int i = 0; i < m_options.count; ++i) {
        // Speeds vary from 0.4 to 1 times the option, 104 to 260 px/s by default; a fixed seed
        // repeats the same pattern.
        const double a = angle(rng), v = m_options.speed * speed(rng);
        m_particles.append({centre, QPointF(std::cos(a) * v, std::sin(a) * v), colours[i % colours.size()]});
    }
    // Set before subscribing, because step() measures from both times.
    m_start = m_last = uiScheduler().now();
    show();
    raise();
    m_link = DisplayLink::subscribe(this, [this](double now) { step(now); });
}

int ParticleBurst::liveParticles() const { return m_age < m_options.seconds ? int(m_particles.size()) : 0; }

void ParticleBurst::step(double now) {
    // After a stalled frame the particles move by at most 0.05 s, 13 px at 260 px/s, instead of
    // jumping. The age uses the real time, so the burst still ends on schedule.
    const double dt = std::clamp(now - m_last, 0.0, 0.05);
    m_last = now;
    m_age = now - m_start;
    constexpr double kGravity = 400;  // px/s², so the burst falls a little as it fades
    for (auto& p : m_particles) {
        p.vel.ry() += kGravity * dt;
        p.pos += p.vel * dt;
    }
    if (m_age >= m_options.seconds) {
        // Unsubscribing first means no further step arrives while the deferred deletion is
        // pending.
        m_link.reset();
        hide();
        deleteLater();
        return;
    }
    update();
}

void ParticleBurst::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double life = 1.0 - std::clamp(m_age / m_options.seconds, 0.0, 1.0);
    for (const auto& particle : m_particles) {
        QColor c = particle.colour;
        c.setAlphaF(float(c.alphaF() * life));
        p.setBrush(c);
        // Halfway through, life is 0.5: the alpha is halved and a size of 6 has shrunk to 4.5. At
        // the end the size is still half, but the colour is clear.
        const double s = m_options.size * (0.5 + 0.5 * life);
        p.drawEllipse(particle.pos, s / 2, s / 2);
    }
}

}  // namespace ov::ui
