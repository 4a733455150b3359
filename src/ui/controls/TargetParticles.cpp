#include "ui/controls/TargetParticles.h"

#include "ui/kit/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kGlyph = 32;  // px of a particle at scale 1
constexpr double kWait = 0.5;
constexpr double kRamp = 6.0;
constexpr double kVelocity = 60, kVelocityRange = 20;
constexpr double kEmissionRange = kPi / 2;
constexpr int kMaxParticles = 600;

// Glyphs on a unit square centred on 0, drawn in the particle's colour with dark features.
const QPainterPath& glyph(TargetParticles::Kind kind) {
    using K = TargetParticles::Kind;
    static const auto make = [](K k) {
        QPainterPath p;
        switch (k) {
            case K::Smile:
            case K::SmileHat:
                p.addEllipse(QPointF(0, k == K::SmileHat ? 0.08 : 0), 0.42, 0.42);
                if (k == K::SmileHat) {
                    p.addRect(QRectF(-0.34, -0.36, 0.68, 0.06));
                    p.addRect(QRectF(-0.2, -0.62, 0.4, 0.28));
                }
                break;
            case K::Note:
                p.addEllipse(QPointF(-0.12, 0.28), 0.2, 0.14);
                p.addRect(QRectF(0.04, -0.45, 0.06, 0.72));
                p.moveTo(0.1, -0.45);
                p.cubicTo(0.2, -0.3, 0.42, -0.25, 0.3, 0.02);
                p.cubicTo(0.3, -0.16, 0.2, -0.22, 0.1, -0.25);
                p.closeSubpath();
                break;
            case K::Star:
                p.moveTo(0, -0.5);
                for (int i = 1; i < 8; ++i) {
                    const double r = i % 2 ? 0.14 : 0.5;
                    const double a = -kPi / 2 + i * kPi / 4;
                    p.lineTo(r * std::cos(a), r * std::sin(a));
                }
                p.closeSubpath();
                break;
            case K::Bar:
                p.addRoundedRect(QRectF(-0.4, -0.08, 0.8, 0.16), 0.06, 0.06);
                break;
            case K::Nub:
                p.addEllipse(QPointF(0, 0), 0.12, 0.12);
                break;
        }
        return p;
    };
    static const QPainterPath paths[] = {make(K::Smile), make(K::SmileHat), make(K::Note),
                                         make(K::Star),  make(K::Bar),      make(K::Nub)};
    return paths[static_cast<int>(kind)];
}

const QPainterPath& smileFeatures() {
    static const QPainterPath p = [] {
        QPainterPath f;
        f.addEllipse(QPointF(-0.15, -0.1), 0.06, 0.07);
        f.addEllipse(QPointF(0.15, -0.1), 0.06, 0.07);
        QPainterPath mouth;
        mouth.moveTo(-0.24, 0.1);
        mouth.quadTo(0, 0.38, 0.24, 0.1);
        mouth.quadTo(0, 0.26, -0.24, 0.1);
        f.addPath(mouth);
        return f;
    }();
    return p;
}

TargetParticles::Cell cell(TargetParticles::Kind kind, QColor colour, double width) {
    TargetParticles::Cell c{kind, colour};
    c.birthRate = 80;
    c.scale = width / 1280;
    return c;
}

/// The glyph of `kind` filled in `colour` at `side` device pixels to the unit square, on a picture just large
/// enough for it; `origin` receives where the glyph's centre lies on the picture, a corner between its pixels.
QImage glyphPicture(TargetParticles::Kind kind, const QColor& colour, double side, QPoint& origin) {
    using K = TargetParticles::Kind;
    const bool face = kind == K::Smile || kind == K::SmileHat;
    // The outline's own box, a pixel more for its antialiased edge (the features lie within the face).
    const QRectF box = glyph(kind).boundingRect();
    const int left = int(std::floor(box.left() * side)) - 1, top = int(std::floor(box.top() * side)) - 1;
    const int right = int(std::ceil(box.right() * side)) + 1, bottom = int(std::ceil(box.bottom() * side)) + 1;
    origin = QPoint(-left, -top);
    QImage image(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(Qt::NoPen);
    q.translate(origin);
    q.scale(side, side);
    q.setBrush(colour);
    q.drawPath(glyph(kind));
    if (face) {
        q.setBrush(colors::grey(0.05));
        q.translate(0, kind == K::SmileHat ? 0.08 : 0);
        q.drawPath(smileFeatures());
    }
    return image;
}
/// Spinning slower than this (radians a second), a particle turns by under half a step of kTurnSteps a frame at
/// the display's rate, so that each of its turned pictures serves two frames or more.
constexpr double kSlowSpin = kPi / TargetParticles::kTurnSteps * 60.0;

/// A fast spinner's turn is rounded to this many steps of kTurnSteps, so that a turned picture serves a frame or
/// more however fast it spins (at the fastest spin, 5 radians a second, a 64th of a turn lasts about a frame);
/// the small confetti of stars and bars, twice as coarsely.
int fastSpinGrain(TargetParticles::Kind kind) {
    return kind == TargetParticles::Kind::Star || kind == TargetParticles::Kind::Bar ? 8 : 4;
}

int turnStep(double turn, int grain) {
    const int steps = TargetParticles::kTurnSteps / grain;
    const long step = std::lround(turn / (2 * kPi) * steps) % steps;
    return int(step < 0 ? step + steps : step) * grain;
}

/// `picture` turned by `step` of kTurnSteps about `origin`, smoothed, on a picture just large enough for any turn;
/// `turnedOrigin` receives where the centre lies on it, a corner between its pixels.
QImage turnedPicture(const QImage& picture, QPoint origin, int step, QPoint& turnedOrigin) {
    const double farthest = std::hypot(std::max(origin.x(), picture.width() - origin.x()),
                                       std::max(origin.y(), picture.height() - origin.y()));
    const int half = int(std::ceil(farthest)) + 1;
    turnedOrigin = QPoint(half, half);
    QImage image(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    q.translate(turnedOrigin);
    q.rotate(360.0 * step / TargetParticles::kTurnSteps);
    q.drawImage(-origin, picture);
    return image;
}
}  // namespace

double TargetParticles::emissionShare(double t) {
    if (t < kWait) return 0;
    if (t >= kWait + kRamp) return 1;
    return QEasingCurve(QEasingCurve::InQuad).valueForProgress((t - kWait) / kRamp);
}

void TargetParticles::startSmile(QPointF centre, double diameter, double width, double now) {
    std::vector<Cell> cells{cell(Kind::Smile, colors::rgb(0, 1, 0), width),
                            cell(Kind::SmileHat, colors::rgb(0.2, 0.7, 1), width),
                            cell(Kind::Note, colors::rgb(0.5, 1, 1), width)};
    cells[1].greenRange = cells[1].blueRange = 1;
    cells[1].spin = 0.5;
    cells[1].spinRange = 0.5;
    cells[2].greenRange = cells[2].blueRange = 1;
    cells[2].scaleRange = 0.7;
    // One cell alone (two chances in seven each) or all three together (one in seven).
    const int n = int(cells.size());
    const int r = int(m_random() % std::uint32_t(2 * n + 1));
    for (int i = 0; i < n; ++i)
        cells[i].birthRate = r == 0 ? 50 / n : (i == (r - 1) / 2 ? 50 : 0);
    const double s = std::min(static_cast<double>(static_cast<float>(width / 500)), 0.9);
    for (int i = 0; i < n; ++i)
        cells[i].scale = i == 2 ? 0.75 * s : s;
    start(std::move(cells), 4, centre, diameter, now);
}

void TargetParticles::startConfetti(QPointF centre, double diameter, double width, double now) {
    std::vector<Cell> cells{cell(Kind::Star, colors::rgb(1, 1, 0), width),
                            cell(Kind::Bar, colors::rgb(0.2, 0.7, 1), width),
                            cell(Kind::Nub, colors::rgb(0.5, 1, 1), width)};
    cells[0].spin = 2;
    cells[1].spin = 2;
    cells[2].spin = -2;
    for (int i = 0; i < 3; ++i) {
        cells[i].spinRange = 3;
        cells[i].scaleRange = 0.5;
        cells[i].birthRate = 30;
        if (i > 0) cells[i].redRange = cells[i].greenRange = cells[i].blueRange = 1;
    }
    const double s = width / 600;
    for (int i = 0; i < 3; ++i)
        cells[i].scale = i == 2 ? 2 * s : s;
    start(std::move(cells), 5, centre, diameter, now);
}

void TargetParticles::start(std::vector<Cell> cells, double layerLifetime, QPointF centre, double diameter,
                            double now) {
    m_cells = std::move(cells);
    m_owed.assign(m_cells.size(), 0.0);
    m_layerLifetime = layerLifetime;
    m_centre = centre;
    m_diameter = diameter;
    m_start = m_last = now;
    m_emitting = true;
}

void TargetParticles::stop(double fallAcceleration, double) {
    m_emitting = false;
    for (Cell& c : m_cells)
        c.yAcceleration = fallAcceleration;
    for (Particle& p : m_particles)
        p.ay = fallAcceleration;
}

void TargetParticles::birth(int index) {
    if (int(m_particles.size()) >= kMaxParticles) return;
    const Cell& c = m_cells[std::size_t(index)];
    Particle p;
    p.kind = c.kind;
    p.cell = index;
    const double at = uniform(0, 2 * kPi);
    p.pos = m_centre + QPointF(std::cos(at), std::sin(at)) * (m_diameter / 2);
    // Outwards from the circle, within the emission cone.
    const double dir = at + uniform(-kEmissionRange / 2, kEmissionRange / 2);
    const double speed = kVelocity + uniform(-kVelocityRange, kVelocityRange);
    p.vel = QPointF(std::cos(dir), std::sin(dir)) * speed;
    p.ay = c.yAcceleration;
    p.lifetime = c.lifetime * m_layerLifetime;
    p.alphaSpeed = c.alphaSpeed;
    p.scale = std::max(0.05, c.scale + uniform(-c.scaleRange, c.scaleRange) * c.scale);
    p.spin = c.spin + uniform(-c.spinRange, c.spinRange);
    auto jitter = [this](double v, double range) { return std::clamp(v + uniform(-range, range) / 2, 0.0, 1.0); };
    p.colour = colors::rgb(jitter(c.colour.redF(), c.redRange), jitter(c.colour.greenF(), c.greenRange),
                           jitter(c.colour.blueF(), c.blueRange));
    m_particles.push_back(p);
}

void TargetParticles::step(double now) {
    const double dt = std::max(0.0, now - m_last);
    m_last = now;
    for (Particle& p : m_particles) {
        p.age += dt;
        p.vel.ry() += p.ay * dt;
        p.pos += p.vel * dt;
        p.alpha += p.alphaSpeed * dt;
        p.angle += p.spin * dt;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime || p.alpha <= 0; });
    if (!m_emitting) return;
    const double share = emissionShare(now - m_start);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        m_owed[i] += m_cells[i].birthRate * share * dt;
        while (m_owed[i] >= 1) {
            m_owed[i] -= 1;
            birth(int(i));
        }
    }
}

void TargetParticles::paint(QPainter& painter) const {
    if (m_particles.empty()) return;
    painter.save();
    // In device pixels, where the pictures were made; each particle's own place and turn are mapped there.
    const QTransform toDevice = painter.deviceTransform();
    painter.resetTransform();
    const QTransform fromDevice = painter.deviceTransform().inverted();
    const double deviceScale = std::hypot(toDevice.m11(), toDevice.m12());
    const double deviceTurn = std::atan2(toDevice.m12(), toDevice.m11());
    // The pictures' edges are clear: smoothing them as they turn would only hand each picture's rows to the
    // painter's thread pool.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Particle& p : m_particles) {
        if (p.picture.isNull() || p.pictureScale != deviceScale) {
            p.picture = glyphPicture(p.kind, p.colour, kGlyph * p.scale * deviceScale, p.pictureOrigin);
            p.pictureScale = deviceScale;
            p.turned = QImage();
        }
        const QPointF at = toDevice.map(p.pos);
        // A nub is a disc, the same whichever way it is turned: it is only ever copied upright.
        const double turn = p.kind == Kind::Nub ? 0.0 : p.angle + deviceTurn;
        if (turn != 0) {
            const int step = turnStep(turn, std::abs(p.spin) < kSlowSpin ? 1 : fastSpinGrain(p.kind));
            if (step != p.turnedStep || p.turned.isNull()) {
                p.turned = turnedPicture(p.picture, p.pictureOrigin, step, p.turnedOrigin);
                p.turnedStep = step;
            }
            painter.setWorldTransform(QTransform::fromTranslate(std::round(at.x()), std::round(at.y())) * fromDevice);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.setOpacity(std::clamp(p.alpha, 0.0, 1.0));
            painter.drawImage(-p.turnedOrigin, p.turned);
            continue;
        }
        // Unturned, the picture is copied onto the whole pixels nearest to the glyph's place.
        painter.setWorldTransform(QTransform::fromTranslate(std::round(at.x()), std::round(at.y())) * fromDevice);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setOpacity(std::clamp(p.alpha, 0.0, 1.0));
        painter.drawImage(-p.pictureOrigin, p.picture);
    }
    painter.restore();
}

QRectF TargetParticles::bounds() const {
    QRectF covered;
    for (const Particle& p : m_particles) {
        // A glyph lies within 0.7 of its centre on the unit square, whichever way it is turned.
        const double r = 0.7 * kGlyph * std::abs(p.scale) + 1;
        covered |= QRectF(p.pos.x() - r, p.pos.y() - r, 2 * r, 2 * r);
    }
    return covered;
}

}  // namespace ov::ui
