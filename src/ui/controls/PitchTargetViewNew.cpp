#include "ui/controls/PitchTargetViewNew.h"

#include "ui/kit/Accessibility.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTargetRatio = 0.890625;  // diameter of the target circle, of the drawing bounds
constexpr double kMargin = 18;             // px around the target for the "Volume" and "Tone" labels
constexpr double kBand = 0.035;            // ring width, of the bounds width
constexpr float kCentreCase = 0.251f;      // ratios up to this show the disc
constexpr double kDiscOpacity = 0.9;
constexpr double kMinDisc = 0.3;  // disc scale at no consistency
constexpr double kOnsetAlpha = 0.8;
constexpr double kSignOpacity = 0.9;
constexpr double kSignSize = 0.15;  // of the target's height
constexpr double kVolumeOpacity = 0.8;
constexpr double kVolumeHeight = 0.75;
constexpr double kLeastVolumeBar = 2;  // px; lower bars are not drawn
constexpr double kTrailStart = 0.95, kTrailSeconds = 0.2;
constexpr double kFaceFade = 0.25, kThinkingFade = 0.2;
constexpr double kLabelDelay = 0.75, kLabelHold = 4.0, kLabelIn = 0.3, kLabelOut = 0.2;
constexpr double kSmileFall = 1500, kConfettiFall = 1400;
constexpr double kEmitterDiameter = 0.9;  // of the width
// The face's spin: a turn about its upright axis every second from 2 s on, one in its plane every 1.3 s from 4 s.
constexpr double kSpinYDelay = 2, kSpinYPeriod = 1, kSpinZDelay = 4, kSpinZPeriod = 1.3;
const QColor kOutline = colors::grey(0.7, 0.25);
const QColor kHighlight = colors::rgb(0.8, 0, 1);
const QColor kLabelText = colors::grey(0.9, 0.6);
const QColor kLabelShadow = colors::grey(0, 0.8);
const QColor kFaceInk = colors::grey(0);

QColor toColour(Rgb c, double alpha = 1) {
    auto lim = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return colors::rgb(lim(c.r), lim(c.g), lim(c.b), alpha);
}

// QPainter angles: degrees counter-clockwise from three o'clock. The sharp ring is the upper half.
void addHalfArc(QPainterPath& path, QPointF centre, double radius, bool sharp) {
    const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcMoveTo(r, sharp ? 180 : 0);
    path.arcTo(r, sharp ? 180 : 0, -180);
}
/// Covers the display's parent beneath all its parts, and paints the display's particles there.
class FlightLayer : public QWidget {
public:
    FlightLayer(const PitchTargetViewNew& view, QWidget* parent) : QWidget(parent), m_view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The page's controls stay clear, even where they are drawn over the page without a background.
        QRegion open(rect());
        for (const QWidget* w : parentWidget()->findChildren<QWidget*>()) {
            if (w == this || w == &m_view || w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(parentWidget()))
                continue;
            open -= QRect(w->mapTo(parentWidget(), QPoint(0, 0)), w->size());
        }
        p.setClipRegion(open);
        p.translate(m_view.pos());
        m_view.paintParticles(p);
    }

private:
    const PitchTargetViewNew& m_view;
};
}  // namespace

PitchTargetViewNew::PitchTargetViewNew(QWidget* parent)
    : QWidget(parent),
      m_spoken(this, [](int note) { return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(note)); }),
      m_repaint(
          this, [this](double now) { return step(now); }, [this](double now) { return repaintArea(now); }) {
    setAccessibleRole(this, QAccessible::Indicator);
    setAccessibleName(tr("Pitch Target in Cents"));
    setFocusPolicy(Qt::TabFocus);
    setThresholds(TunerThresholds{});
}

PitchTargetViewNew::~PitchTargetViewNew() { delete m_flight; }

void PitchTargetViewNew::wakeFlight() {
    m_repaint.wake();
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (!m_flight) {
        m_flight = new FlightLayer(*this, parent);
        // Beneath every part of the page: the particles fly behind its buttons and cards, never over them.
        m_flight->lower();
    }
    if (m_flight->geometry() != parent->rect()) m_flight->setGeometry(parent->rect());
    m_flight->setVisible(isVisible());
    m_flightBusy = true;
}

void PitchTargetViewNew::paintParticles(QPainter& p) const {
    m_brush.paint(p);
    m_particles.paint(p);
}

void PitchTargetViewNew::showEvent(QShowEvent*) {
    if (m_flight) m_flight->show();
}

void PitchTargetViewNew::hideEvent(QHideEvent*) {
    if (m_flight) m_flight->hide();
}

void PitchTargetViewNew::setupCentThresholds(const OVConfig& config, int instrumentMode) {
    m_options.showSmile = config.show_smile;
    m_options.showThinking = config.show_thinking;
    m_options.enableGrowSurprise = config.show_smile_explosion;
    setThresholds(tunerThresholdsFor(config, instrumentMode));
}

void PitchTargetViewNew::setThresholds(const TunerThresholds& t) {
    m_thresholds = t;
    for (int s = 0; s < kSkillLevels; ++s)
        m_tables[s] = {{t.levels[s].fullScale, 1.0f}, {t.levels[s].inTune, 0.25f}, {0, 0}};
    update();
}

void PitchTargetViewNew::setTable(int skill, std::vector<CentOffsetPair> table) {
    if (skill >= 0 && skill < kSkillLevels) m_tables[skill] = std::move(table);
}

const std::vector<CentOffsetPair>& PitchTargetViewNew::table() const { return m_tables[skillRow(m_thresholds.skill)]; }

float PitchTargetViewNew::centsToRadiusRatio(float cents) const { return centsToRatio(table(), cents); }

Rgb PitchTargetViewNew::radiusRatioToColor(float ratio, bool sharp) const {
    return deflectionColor(ratio, sharp, m_options.multiColor, 0.25f, true);
}

bool PitchTargetViewNew::centsDeservesSmile(float cents) const {
    return std::fabs(cents) < m_thresholds.current().smile;
}

bool PitchTargetViewNew::centsHidesSharpFlat(float cents) const {
    return std::fabs(cents) < m_thresholds.current().hideSign;
}

void PitchTargetViewNew::showReading(const PitchDisplayReading& r) {
    setNote(r.note);
    setTimbre(r.timbre);
    setConsistency(r.consistency);
    setTimbreConsistency(r.timbreConsistency);
    setOnsetOffsetCents(r.onsetCents, r.onsetTimbre);
    setOffsetCents(r.offsetCents, r.magnitude);
    if (r.idle != m_idle) setIdle(r.idle);
}

void PitchTargetViewNew::setNote(int note) { m_spoken.noteChanged(note); }

void PitchTargetViewNew::setOffsetCents(float cents, float magnitude) {
    const float r = centsToRadiusRatio(cents);
    const float previous = m_offsetCents;
    // A level that moves the volume bars by less than a pixel, or while they don't show, changes no picture.
    const bool changed =
        r != m_ratio || m_offsetCents * cents < 0 || volumeBarPixels(magnitude) != volumeBarPixels(m_magnitude);
    // The trail keeps the ring as it stands, though it was not drawn since (nothing is kept for a display that
    // is not seen).
    if (changed && m_ringVisible && !m_ring.valid && m_options.enableTrails && !m_idle && isVisible() &&
        !window()->isMinimized())
        renderRing();
    // The side is read from the stored offset, so it is stored before the redraw.
    m_offsetCents = cents;
    m_magnitude = magnitude;
    if (changed) {
        // A ring that stands where it stood leaves no trail: only the volume bars moved.
        const bool ringMoved = r != m_ratio || previous * cents < 0 || m_options.enableRingGrow;
        m_ratio = r;
        m_rgb = radiusRatioToColor(r, isSharp(cents));
        if (m_enableEmitter && !m_idle) updateEmitterOffsetCents(cents, magnitude);
        updateState(ringMoved);
    }
    m_spoken.offsetChanged(previous, cents, displayNow());
}

void PitchTargetViewNew::setOnsetOffsetCents(float cents, float timbre) {
    const float r = centsToRadiusRatio(cents);
    const bool changed = r != m_onsetRatio || m_onsetCents * cents < 0;
    m_onsetCents = cents;
    if (!changed) return;
    m_onsetRatio = r;
    m_onsetRgb = timbreColor(timbre, m_options.timbreLimit, m_onsetRgb);
    m_onsetAlpha = kOnsetAlpha;
    updateState();
}

void PitchTargetViewNew::setIdle(bool idle) {
    m_idle = idle;
    if (idle) {
        if (m_enableEmitter) m_brush.idle();
        stopBursts(m_consistency < 0.5f ? kSmileFall : 0);
        m_unIdledStamp = 0;
    } else {
        m_unIdledStamp = displayNow();
    }
    updateState();
}

void PitchTargetViewNew::setEnableEmitter(bool enable) {
    m_enableEmitter = enable;
    if (!enable) {
        m_brush.clear();
        update();
        if (m_flight) m_flight->update();
    }
}

void PitchTargetViewNew::setupEmitter(int key) {
    const QRectF b = drawingBounds();
    m_brush.setup(key, b.center(), b.width());
}

void PitchTargetViewNew::updateEmitterOffsetCents(float cents, float) {
    const QRectF b = drawingBounds();
    m_brush.follow(m_currLayerIndex, b.center(), b.width(), toColour(m_rgb), m_ratio, cents >= 0);
    wakeFlight();
}

void PitchTargetViewNew::startSmileSpinAnimationX() {
    stopSmileSpinAnimationX();
    m_spinStart = displayNow();
    m_smileSpinning = true;
    m_repaint.wake();
}

void PitchTargetViewNew::stopSmileSpinAnimationX() {
    if (!m_smileSpinning) return;
    m_smileSpinning = false;
    update();
}

std::pair<double, double> PitchTargetViewNew::smileSpinAngles() const {
    if (!m_smileSpinning) return {0, 0};
    const double t = displayNow() - m_spinStart;
    auto turn = [t](double delay, double period) {
        return t < delay ? 0.0 : 2 * kPi * std::fmod((t - delay) / period, 1.0);
    };
    return {turn(kSpinYDelay, kSpinYPeriod), turn(kSpinZDelay, kSpinZPeriod)};
}

int PitchTargetViewNew::volumeBarPixels(float magnitude) const {
    const bool shown = m_idle ? m_options.showLevelWhenIdle : m_options.showLevel;
    const double height = kVolumeHeight * drawingBounds().height() * magnitude;
    return shown && height > kLeastVolumeBar ? int(std::lround(height)) : 0;
}

double PitchTargetViewNew::discScale() const {
    return m_options.enableCenterGrow ? kMinDisc + (1 - kMinDisc) * m_consistency : kMinDisc;
}

bool PitchTargetViewNew::showsDisc() const { return !m_idle && m_ratio >= 0 && m_ratio <= kCentreCase; }

bool PitchTargetViewNew::showsRing() const { return !m_idle && m_ratio > kCentreCase && m_options.enableBars; }

QRectF PitchTargetViewNew::drawingBounds() const {
    return QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

double PitchTargetViewNew::ringWidth() const {
    const QRectF b = drawingBounds();
    const double band = kBand * b.width() * m_options.bandsize;
    double w = m_ratio > 1 && m_options.showThickEdgeBand ? 2 * band : band;
    if (m_options.enableRingGrow) w += m_consistency * kTargetRatio * b.width() / 2;
    return w;
}

QPainterPath PitchTargetViewNew::ringPath() const {
    const QRectF b = drawingBounds();
    QPainterPath path;
    addHalfArc(path, b.center(), std::min(m_ratio, 1.0f) * kTargetRatio * b.width() / 2, m_offsetCents > 0);
    return path;
}

int PitchTargetViewNew::signShown() const {
    if (m_idle || m_ratio < 0 || !m_options.showSharpFlat || centsHidesSharpFlat(m_offsetCents)) return 0;
    const int skill = skillRow(m_thresholds.skill);
    const bool visible = skill == 0 || skill == 3 || m_thresholds.voice;
    if (!visible) return 0;
    return m_offsetCents > 0 ? 1 : -1;
}

bool PitchTargetViewNew::justThirdShown() const {
    return !m_idle && m_ratio >= 0 && m_options.showJustMarkings && nearJustMajorThird(m_offsetCents);
}

void PitchTargetViewNew::stopBursts(double fall) {
    if (m_smileEmitting) m_particles.stop(fall, displayNow());
    if (m_confettiEmitting) m_particles.stop(kConfettiFall, displayNow());
    m_smileEmitting = m_confettiEmitting = false;
}

void PitchTargetViewNew::updateSurprise(bool centreCase) {
    const bool running = m_smileEmitting || m_confettiEmitting;
    if (centreCase && m_options.enableGrowSurprise && m_consistency >= 1 && !running) {
        const QRectF b = drawingBounds();
        const double w = b.width();
        // Seven times in eight the faces, else confetti.
        if (m_particles.random() & 7u) {
            m_particles.startSmile(b.center(), kEmitterDiameter * w, w, displayNow());
            m_smileEmitting = true;
        } else {
            m_particles.startConfetti(b.center(), kEmitterDiameter * w, w, displayNow());
            m_confettiEmitting = true;
        }
        wakeFlight();
    } else if (running && m_consistency < 0.5f) {
        stopBursts(kSmileFall);
    }
}

void PitchTargetViewNew::updateState(bool ringMoved) {
    const double now = displayNow();
    if (m_idle) {
        for (Trail& t : m_trails)
            t.live = false;
        m_ringVisible = false;
        m_faceOpacity.moveTo(0, kFaceFade, now);
        m_thinkingAlpha.jumpTo(0);
        if (m_labelAlpha.target() > 0) {
            m_labelAlpha.jumpTo(0);
            m_labelHidAtStamp = now;
        }
        stopBursts(m_consistency < 0.5f ? kSmileFall : 0);
        m_repaint.wake();
        update();
        return;
    }

    // The ring as it was fades away behind the new one.
    if (ringMoved && m_options.enableTrails && m_options.enableBars && m_ringVisible) {
        if (!m_ring.valid) renderRing();
        Trail& t = m_trails[std::size_t(m_trailIndex)];
        t.ring = m_ring;
        t.live = true;
        t.opacity.play(kTrailStart, 0, kTrailSeconds, now);
        m_trailIndex = (m_trailIndex + 1) % std::max(1, static_cast<int>(m_options.trailsRatio * 10));
    }
    if (!m_options.enableBars)
        for (Trail& t : m_trails)
            t.live = false;

    const bool centre = showsDisc();
    if (centre) {
        updateSurprise(true);
    } else if (m_ratio > kCentreCase && m_options.enableBars) {
        // A note that has left the in-tune window is celebrated no more, however steady it is.
        stopBursts(kSmileFall);
        stopSmileSpinAnimationX();
    }
    m_ringVisible = showsRing();
    if (ringMoved) m_ring.valid = false;

    m_faceOpacity.moveTo(m_options.showSmile && centsDeservesSmile(m_offsetCents) ? 1 : 0, kFaceFade, now);
    if (m_ratio > 1 && m_options.showThinking)
        m_thinkingAlpha.moveTo(1, kThinkingFade, now);
    else if (m_ratio <= 1)
        m_thinkingAlpha.moveTo(0, kThinkingFade, now);

    const bool anyLabel = m_options.showTimbre || m_options.showLevel;
    if (!m_didShowLabels && m_labelHideStamp == 0 && m_unIdledStamp > 0 && now > m_unIdledStamp + kLabelDelay) {
        if (anyLabel) m_labelAlpha.moveTo(1, kLabelIn, now);
        m_labelHideStamp = now + kLabelHold;
        m_didShowLabels = true;
    } else if (m_labelHideStamp > 0 && now >= m_labelHideStamp) {
        m_labelAlpha.moveTo(0, kLabelOut, now);
        m_labelHidAtStamp = now;
        m_labelHideStamp = 0;
    }
    m_repaint.wake();
    update();
}

bool PitchTargetViewNew::step(double now) {
    if (m_particles.alive()) m_particles.step(now);
    if (m_brush.alive()) m_brush.step(now);
    if (m_flight && m_flightBusy) {
        if (QWidget* parent = parentWidget(); parent && m_flight->geometry() != parent->rect())
            m_flight->setGeometry(parent->rect());  // the parent was resized while they fly
        // Only where they were and where they are now: the layer covers the whole parent, and repainting all of
        // it would repaint the whole page beneath. Once more after the last particle, to clear it.
        const QRect drawn = (m_particles.bounds() | m_brush.bounds()).translated(pos()).toAlignedRect();
        m_flight->update(m_flightDrawn | drawn);
        m_flightDrawn = drawn;
        m_flightBusy = m_particles.alive() || m_brush.alive();
    }
    return animating();
}

QRect PitchTargetViewNew::movingRect(double now) const {
    if (m_smileSpinning || m_labelAlpha.moving(now)) return rect();
    if (!m_flight && (m_particles.alive() || m_brush.alive())) return rect();
    const Frame f = frame();
    QRectF moving;
    if (m_faceOpacity.moving(now)) {
        // The face is laid out on the drawing bounds and scaled with the disc about the centre.
        const double k = discScale();
        moving |= QRectF(f.c.x() - k * f.W / 2, f.c.y() - k * f.H / 2, k * f.W, k * f.H);
    }
    if (m_thinkingAlpha.moving(now)) {
        const double side = 0.4 * kTargetRatio * std::min(f.W, f.H);
        moving |= QRectF(f.c.x() - side / 2, f.c.y() - side / 2, side, side);
    }
    for (const Trail& t : m_trails)
        if (t.live && t.opacity.moving(now) && t.ring.valid)
            moving |= QRectF(t.ring.at, QSizeF(t.ring.image.size()) / t.ring.image.devicePixelRatio());
    return moving.isEmpty() ? QRect() : moving.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

QRect PitchTargetViewNew::repaintArea(double now) {
    const QRect moving = movingRect(now);
    const QRect area = m_moved | moving;
    m_moved = moving;
    return area;
}

bool PitchTargetViewNew::animating() const {
    const double now = displayNow();
    if (m_particles.alive() || m_brush.alive() || m_smileSpinning) return true;
    if (m_faceOpacity.moving(now) || m_thinkingAlpha.moving(now) || m_labelAlpha.moving(now)) return true;
    return std::any_of(m_trails.begin(), m_trails.end(),
                       [now](const Trail& t) { return t.live && t.opacity.moving(now); });
}

void PitchTargetViewNew::resizeEvent(QResizeEvent*) {
    const QRectF b = drawingBounds();
    m_labelFont = Theme::font(FontRole::Caption, 12);
    // The glyph fills less than its em; this makes the sign about as tall as its square.
    m_signFont = Theme::font(FontRole::Music, std::max(1.0, 1.2 * kSignSize * kTargetRatio * b.height()));
    m_ringVisible = false;  // the old ring's geometry no longer fits, nor do its fading trails
    for (Trail& t : m_trails)
        t.live = false;
    m_ring.valid = false;
    m_onsetBand.valid = false;
    m_outline.valid = m_toneTrack.valid = m_toneTrackShape.valid = false;
    m_volume.valid = false;
}

void fillHalfRing(QPainter& p, QPointF centre, double radius, double width, bool upper) {
    const double outer = radius + width / 2, inner = radius - width / 2;
    const auto disc = [centre](double r) { return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r); };
    const int start = upper ? 0 : 180 * 16;  // sixteenths of a degree, counter-clockwise from three o'clock
    p.save();
    p.setPen(Qt::NoPen);
    p.drawPie(disc(outer), start, 180 * 16);
    if (inner > 0) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setBrush(Qt::black);
        p.drawEllipse(disc(inner));
    } else if (inner < 0) {
        p.drawPie(disc(-inner), start + 180 * 16, 180 * 16);
    }
    p.restore();
}

void PitchTargetViewNew::renderRing() {
    const QRectF b = drawingBounds();
    const QPointF c = b.center();
    const double r = std::min(m_ratio, 1.0f) * kTargetRatio * b.width() / 2;
    const double width = ringWidth();
    const double outer = r + width / 2, inner = r - width / 2;
    const bool sharp = m_offsetCents > 0;
    QRectF box(c.x() - outer, sharp ? c.y() - outer : c.y(), 2 * outer, outer);
    if (inner < 0) box |= QRectF(c.x() + inner, c.y() + inner, -2 * inner, -2 * inner);
    const QColor colour = toColour(m_rgb);
    m_ring = renderPicture(box.adjusted(-1, -1, 1, 1), [&](QPainter& p) {
        p.setBrush(colour);
        fillHalfRing(p, c, r, width, sharp);
    });
}

PitchTargetViewNew::RingImage PitchTargetViewNew::renderPicture(const QRectF& area,
                                                                const std::function<void(QPainter&)>& draw) const {
    // On whole pixels, so that the picture lands where the shapes would have been drawn.
    const QRectF box = QRectF(area.toAlignedRect());
    const double dpr = devicePixelRatioF();
    QImage image((box.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-box.topLeft());
    draw(p);
    p.end();
    return {image, box.topLeft(), true};
}

PitchTargetViewNew::RingImage PitchTargetViewNew::renderShape(const QPainterPath& shape, const QColor& colour) const {
    return renderPicture(shape.boundingRect().adjusted(-1, -1, 1, 1), [&](QPainter& p) { p.fillPath(shape, colour); });
}

void PitchTargetViewNew::paintFixedMarks(QPainter& p, const QColor& tone) {
    const auto [b, W, H, c, Dx, Dy, target, band] = frame();
    const MarkKey outlineKey{size(), kOutline, devicePixelRatioF()};
    if (!m_outline.valid || outlineKey != m_outlineKey) {
        m_outline = renderPicture(target.adjusted(-1, -1, 1, 1), [&](QPainter& q) {
            q.setPen(QPen(kOutline, 0.75));
            q.setBrush(Qt::NoBrush);
            q.drawEllipse(target);
        });
        m_outlineKey = outlineKey;
    }
    paint::drawImageInBands(p, m_outline.at, m_outline.image);
    if (!m_options.showTimbre || m_idle) return;
    // The tone arc's track: 45° centred on the bottom. Its shape is kept while the size holds and coloured for
    // each tone, which changes with nearly every reading of a plucked note and would otherwise be stroked again.
    const MarkKey shapeKey{size(), Qt::white, devicePixelRatioF()};
    if (!m_toneTrackShape.valid || shapeKey != m_toneTrackShapeKey) {
        const double r = H / 2, pen = 0.03 * H;
        const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
        const double reach = r * std::sin(kPi / 8) + pen;
        const QRectF box(c.x() - reach, c.y() + r * std::cos(kPi / 8) - pen, 2 * reach,
                         r * (1 - std::cos(kPi / 8)) + 2 * pen);
        m_toneTrackShape = renderPicture(box.adjusted(-1, -1, 1, 1), [&](QPainter& q) {
            q.setOpacity(0.9);
            q.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
            q.drawArc(circle, int(-112.5 * 16), int(45 * 16));
        });
        m_toneTrackShapeKey = shapeKey;
        m_toneTrack.valid = false;
    }
    const MarkKey trackKey{size(), tone, devicePixelRatioF()};
    if (!m_toneTrack.valid || trackKey != m_toneTrackKey) {
        m_toneTrack = m_toneTrackShape;
        m_toneTrack.image.detach();
        QPainter q(&m_toneTrack.image);
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(QRect(QPoint(0, 0), m_toneTrack.image.size() / m_toneTrack.image.devicePixelRatio()), tone);
        m_toneTrackKey = trackKey;
    }
    paint::drawImageInBands(p, m_toneTrack.at, m_toneTrack.image);
}

PitchTargetViewNew::Frame PitchTargetViewNew::frame() const {
    Frame g;
    g.b = drawingBounds();
    g.W = g.b.width();
    g.H = g.b.height();
    g.c = g.b.center();
    g.Dx = kTargetRatio * g.W;
    g.Dy = kTargetRatio * g.H;
    g.target = QRectF(g.c.x() - g.Dx / 2, g.c.y() - g.Dy / 2, g.Dx, g.Dy);
    g.band = kBand * g.W * m_options.bandsize;
    return g;
}

QColor PitchTargetViewNew::toneColour() const {
    Rgb timbreRgb{0, 0, 0};
    timbreRgb = timbreColor(m_timbre, m_options.timbreLimit, timbreRgb);
    // As the screen shows it: a tone that moves by less than a step of the screen's colours redraws nothing.
    return QColor::fromRgba(toColour(timbreRgb).rgba());
}

PitchTargetViewNew::ReadingLayerKey PitchTargetViewNew::readingLayerKey(double now) const {
    ReadingLayerKey k;
    k.size = size();
    k.dpr = devicePixelRatioF();
    k.idle = m_idle;
    k.ratio = m_ratio;
    k.offsetCents = m_offsetCents;
    k.rgb = m_rgb;
    // What the picture doesn't show stays out of the key, so that it holds while only that changes (the
    // steadiness rises for seconds after each note, the tone moves while no tone arc shows).
    if (m_options.showOnset) {
        k.onsetRatio = m_onsetRatio;
        k.onsetCents = m_onsetCents;
        k.onsetRgb = m_onsetRgb;
        k.onsetAlpha = m_onsetAlpha;
    }
    if (m_options.showTimbre) {
        k.timbre = m_timbre;
        k.timbreConsistency = m_timbreConsistency;
    }
    k.options = m_options;
    k.sign = signShown();
    k.ringValid = m_ring.valid;
    k.thinking = m_thinkingAlpha.at(now);
    k.topOver = topFading(now);
    k.face = k.topOver ? -1 : m_faceOpacity.at(now);
    k.labels = k.topOver ? -1 : m_labelAlpha.at(now);
    k.spin = smileSpinAngles();
    // The steadiness sizes the disc and the face on it, and with its option the ring's width.
    if (showsDisc() || m_options.enableRingGrow || k.face > 0) k.consistency = m_consistency;
    return k;
}

void PitchTargetViewNew::paintEvent(QPaintEvent*) {
    ++m_paints;
    const double now = displayNow();
    const auto [b, W, H, c, Dx, Dy, target, band] = frame();
    if (W <= 0 || H <= 0) return;
    const bool active = !m_idle && m_ratio >= 0;
    const QColor tone = toneColour();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Volume bars, outside the target circle only.
    const bool showVolume = m_idle ? m_options.showLevelWhenIdle : m_options.showLevel;
    const double barHeight = kVolumeHeight * H * m_magnitude;
    if (showVolume && barHeight > kLeastVolumeBar && (active || m_idle)) {
        const double radius = std::min(0.3 * barHeight, 0.225 * H);
        const QRectF barsRect(b.left(), c.y() - barHeight / 2, W, barHeight);
        if (barsRect != m_volumeRect || tone != m_volumeColour || !m_volume.valid) {
            // Only the parts outside the target circle show: the circle is cleared out of the bars' picture,
            // which is much cheaper than cutting it out of their outline. The picture is kept while level and
            // tone hold.
            m_volume = renderPicture(barsRect.adjusted(-1, -1, 1, 1), [&](QPainter& bars) {
                bars.setPen(Qt::NoPen);
                bars.setBrush(tone);
                bars.drawRoundedRect(barsRect, radius, radius);
                bars.setCompositionMode(QPainter::CompositionMode_Clear);
                bars.drawEllipse(target);
            });
            m_volumeRect = barsRect;
            m_volumeColour = tone;
        }
        p.setOpacity(kVolumeOpacity);
        paint::drawImageInBands(p, m_volume.at, m_volume.image);
        p.setOpacity(1);
    }

    if (!m_flight) paintParticles(p);

    for (const Trail& t : m_trails) {
        if (!t.live || m_idle || !t.ring.valid) continue;
        const double o = t.opacity.at(now);
        if (o <= 0) continue;
        p.setOpacity(o);
        paint::drawImageInBands(p, t.ring.at, t.ring.image);
    }
    p.setOpacity(1);

    // What lies above the trails changes only with the reading, or while a face or a label fades. It is drawn
    // into a picture of its own, which the frames of a fading trail only copy: drawn afresh, its large
    // antialiased shapes would cost each of those frames most of its time. While the face or the labels fade
    // (each detached note brings its face in and takes it away), they are drawn over the picture instead, so
    // that it holds through the fade rather than being drawn again at every frame.
    const bool topOver = topFading(now);
    if (m_readingLayer.isNull() || readingLayerKey(now) != m_readingKey) {
        const double dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_readingLayer.size() != pixels) m_readingLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_readingLayer.setDevicePixelRatio(dpr);
        m_readingLayer.fill(Qt::transparent);
        QPainter layer(&m_readingLayer);
        layer.setRenderHint(QPainter::Antialiasing);
        paintReading(layer, now, !topOver);
        layer.end();
        m_readingKey = readingLayerKey(now);
        ++m_layerBuilds;
    }
    paint::drawImageInBands(p, QPointF(0, 0), m_readingLayer);
    if (topOver) paintReadingTop(p, now);
    // A Tab stop (the reading is read out to a screen reader): the keyboard's focus shows.
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1));
}

bool PitchTargetViewNew::topFading(double now) const { return m_faceOpacity.moving(now) || m_labelAlpha.moving(now); }

void PitchTargetViewNew::paintReading(QPainter& p, double now, bool withTop) {
    const Frame f = frame();
    // Read once, so that the disc and the face on it turn together.
    const Spin spin = smileSpinAngles();
    paintFixedMarks(p, toneColour());
    paintRing(p, f);
    paintThinkingFace(p, f, now);
    paintToneArc(p, f);
    paintDisc(p, f, spin);
    paintOnset(p, f);
    if (withTop) paintReadingTop(p, now);
}

void PitchTargetViewNew::paintReadingTop(QPainter& p, double now) {
    const Frame f = frame();
    paintFace(p, f, smileSpinAngles(), now);
    paintSign(p, f);
    paintLabels(p, f, now);
}

void PitchTargetViewNew::paintRing(QPainter& p, const Frame& f) {
    if (showsRing()) {
        if (!m_ring.valid) renderRing();
        paint::drawImageInBands(p, m_ring.at, m_ring.image);
    }
    if (!justThirdShown()) return;
    // Three short strokes across the bottom of the ring or the disc.
    const double y = f.c.y() + f.Dy / 2 * (showsDisc() ? discScale() : std::min(m_ratio, 1.0f));
    p.setPen(QPen(toColour(m_rgb), 0.3 * f.band, Qt::SolidLine, Qt::FlatCap));
    for (double dx : {-0.04, 0.0, 0.04})
        p.drawLine(QPointF(f.c.x() + dx * f.Dy, y - 0.05 * f.Dy), QPointF(f.c.x() + dx * f.Dy, y + 0.05 * f.Dy));
}

void PitchTargetViewNew::paintThinkingFace(QPainter& p, const Frame& f, double now) const {
    const double a = m_thinkingAlpha.at(now);
    if (a <= 0 || m_idle) return;
    const double side = 0.4 * kTargetRatio * std::min(f.W, f.H);
    p.setOpacity(a);
    paintIcon(p, Icon::FaceThinking, QRectF(f.c.x() - side / 2, f.c.y() - side / 2, side, side), colors::grey(0.9));
    p.setOpacity(1);
}

void PitchTargetViewNew::paintToneArc(QPainter& p, const Frame& f) const {
    // Its track is among the fixed marks; here the steadiness highlight and the pointer.
    if (!m_options.showTimbre || m_idle) return;
    const double r = f.H / 2;
    const QRectF circle(f.c.x() - r, f.c.y() - r, 2 * r, 2 * r);
    if (m_timbreConsistency > 0.1f) {
        const double span = m_timbreConsistency * 45;
        p.setPen(QPen(kHighlight, 0.015 * f.H, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(circle, int((-90 - span / 2) * 16), int(span * 16));
    }
    const double L = m_options.timbreLimit > 0 ? m_options.timbreLimit : 1;
    const double t = std::clamp<double>(m_timbre, 0, L);
    const double turn = -(kPi / 4) * (t - L / 2) / L;  // +π/8 at the arc's left end
    const QPointF dot(f.c.x() - r * std::sin(turn), f.c.y() + r * std::cos(turn));
    p.setPen(QPen(toneColour(), 0.06 * f.H, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(dot);
}

void PitchTargetViewNew::turnWithSpin(QPainter& p, QPointF centre, Spin spin) {
    // About the upright axis (seen edge-on twice a turn) and in its plane.
    const auto [spinY, spinZ] = spin;
    if (spinY == 0 && spinZ == 0) return;
    p.translate(centre);
    const double edge = std::cos(spinY);  // seen edge-on, kept a hair wide so the transform stays invertible
    p.scale(std::abs(edge) < 0.01 ? std::copysign(0.01, edge) : edge, 1);
    p.rotate(spinZ * 180 / kPi);
    p.translate(-centre);
}

void PitchTargetViewNew::paintDisc(QPainter& p, const Frame& f, Spin spin) const {
    if (!showsDisc()) return;
    const double k = discScale();
    const QColor current = toColour(m_rgb);
    // A note that began in tune too rings the disc in the onset's colour.
    const bool onsetOutline = m_options.showOnset && m_onsetRatio <= kCentreCase;
    p.save();
    turnWithSpin(p, f.c, spin);
    const QRectF disc(f.c.x() - k * f.Dx / 2, f.c.y() - k * f.Dy / 2, k * f.Dx, k * f.Dy);
    p.setOpacity(kDiscOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(current);
    p.drawEllipse(disc);
    // The outline over it, as the pen would stroke it: the ring a pen's width wide about the edge, filled (the
    // stroker's outline of a large circle cost the disc most of its time).
    const double half = (onsetOutline ? 3 : 1) / 2.0;
    QPainterPath outline;
    outline.setFillRule(Qt::OddEvenFill);
    outline.addEllipse(disc.adjusted(-half, -half, half, half));
    outline.addEllipse(disc.adjusted(half, half, -half, -half));
    p.fillPath(outline, onsetOutline ? toColour(m_onsetRgb, m_onsetAlpha) : current);
    p.restore();
}

void PitchTargetViewNew::paintOnset(QPainter& p, const Frame& f) {
    if (!m_options.showOnset || m_idle || m_ratio < 0 || m_onsetRatio < 0) return;
    const QColor onset = toColour(m_onsetRgb, m_onsetAlpha);
    if (m_onsetRatio <= kCentreCase) {
        // A note that began in tune: a dot in the middle of the ring (the disc's outline shows it otherwise).
        if (!showsRing()) return;
        QColor fill = onset;
        fill.setAlphaF(0.3f);
        p.setOpacity(0.8);
        p.setPen(QPen(onset, 1));
        p.setBrush(fill);
        p.drawEllipse(f.c, 0.15 * f.Dx, 0.15 * f.Dy);
        p.setOpacity(1);
        return;
    }
    if (!m_options.enableBars || m_onsetCents == 0) return;
    const MarkKey key{size(), onset, std::min(m_onsetRatio, 1.0f), f.band, m_onsetCents > 0};
    if (!m_onsetBand.valid || key != m_onsetBandKey) {
        // The outline of a band on the onset's side, kept until the onset moves.
        QPainterPath arc;
        addHalfArc(arc, f.c, key.a * f.Dx / 2, key.flag);
        QPainterPathStroker stroker;
        stroker.setWidth(f.band);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(1);
        const QPainterPath outline = stroker.createStroke(arc);
        m_onsetBand = renderPicture(outline.boundingRect().adjusted(-2, -2, 2, 2), [&](QPainter& q) {
            q.setPen(QPen(onset, 2));
            q.setBrush(Qt::NoBrush);
            q.drawPath(outline);
        });
        m_onsetBandKey = key;
    }
    paint::drawImageInBands(p, m_onsetBand.at, m_onsetBand.image);
}

void PitchTargetViewNew::drawFace(QPainter& p, const Frame& f, bool fill, bool ink) const {
    const QPointF o = f.b.topLeft();
    QPainterPath mouth;
    mouth.moveTo(o + QPointF(0.2 * f.W, 0.6 * f.H));
    mouth.quadTo(o + QPointF(0.5 * f.W, f.H), o + QPointF(0.8 * f.W, 0.6 * f.H));
    p.setPen(ink ? QPen(kFaceInk, 0.04 * f.W, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin) : QPen(Qt::NoPen));
    p.setBrush(fill ? QBrush(kFaceInk) : QBrush(Qt::NoBrush));
    p.drawPath(mouth);
    if (!ink) return;
    p.setPen(QPen(kFaceInk, 0.1 * f.W, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(o + QPointF(f.W / 3, f.H / 3));
    p.drawPoint(o + QPointF(2 * f.W / 3, f.H / 3));
}

void PitchTargetViewNew::paintFace(QPainter& p, const Frame& f, Spin spin, double now) {
    const double face = m_faceOpacity.at(now);
    if (face <= 0) return;
    // The face is laid out on the whole bounds and scaled with the disc about the centre.
    const double k = discScale();
    const bool filled = m_consistency > 0.5f;
    auto scaled = [&](QPainter& q) {
        q.translate(f.c);
        q.scale(k, k);
        q.translate(-f.c);
    };
    if (spin != Spin{0, 0}) {
        p.save();
        p.setOpacity(face);
        turnWithSpin(p, f.c, spin);
        scaled(p);
        drawFace(p, f, filled, true);
        p.restore();
        return;
    }
    // At rest it is kept as pictures, which the frames of its fades only copy at their opacity: the mouth's
    // fill apart from its outline and the eyes, as the painter lays the two over each other.
    const MarkKey key{size(), kFaceInk, k, devicePixelRatioF(), filled};
    if (!m_faceInk.valid || key != m_faceKey) {
        const QRectF area(f.c.x() - k * f.W / 2, f.c.y() - k * f.H / 2, k * f.W, k * f.H);
        auto picture = [&](bool fill, bool ink) {
            return renderPicture(area.adjusted(-2, -2, 2, 2), [&](QPainter& q) {
                scaled(q);
                drawFace(q, f, fill, ink);
            });
        };
        m_faceFill = filled ? picture(true, false) : RingImage{};
        m_faceInk = picture(false, true);
        m_faceKey = key;
    }
    p.save();
    p.setOpacity(face);
    if (m_faceFill.valid) paint::drawImageInBands(p, m_faceFill.at, m_faceFill.image);
    paint::drawImageInBands(p, m_faceInk.at, m_faceInk.image);
    p.restore();
}

void PitchTargetViewNew::paintSign(QPainter& p, const Frame& f) {
    const int side = signShown();
    if (!side) return;
    // Above the ring or disc when sharp, below it when flat.
    const double offset = f.Dy / 2 * (showsDisc() ? discScale() : std::min(m_ratio, 1.0f));
    const double q = kSignSize * f.Dy;
    const QPointF at(f.c.x(), f.c.y() - side * offset);
    const QRectF box(at.x() - q, at.y() - q, 2 * q, 2 * q);
    const QString sign = side > 0 ? QStringLiteral("\u266F") : QStringLiteral("\u266D");
    p.setOpacity(kSignOpacity * 0.8);
    m_signShadow.draw(p, box.translated(0, 1.5), Qt::AlignCenter, sign, m_signFont, colors::grey(0, 0.8));
    p.setOpacity(kSignOpacity);
    m_sign.draw(p, box, Qt::AlignCenter, sign, m_signFont, colors::grey(1));
    p.setOpacity(1);
}

void PitchTargetViewNew::paintLabels(QPainter& p, const Frame& f, double now) const {
    const double a = m_labelAlpha.at(now);
    if (a <= 0) return;
    p.setFont(m_labelFont);
    p.setOpacity(a);
    auto label = [&p](const QRectF& r, const QString& text) {
        p.setPen(kLabelShadow);
        p.drawText(r.translated(0, 1), Qt::AlignCenter, text);
        p.setPen(kLabelText);
        p.drawText(r, Qt::AlignCenter, text);
    };
    // "Tone" under the tone arc, the volume's name up the left side.
    if (m_options.showTimbre) label(QRectF(f.b.left() + 0.25 * f.W, f.b.bottom(), 0.5 * f.W, kMargin), tr("Tone"));
    if (m_options.showLevel) {
        p.save();
        p.translate(f.b.left() - kMargin / 2, f.c.y());
        p.rotate(-90);
        label(QRectF(-100, -kMargin / 2, 200, kMargin), tr("<- Volume ->"));
        p.restore();
    }
    p.setOpacity(1);
}

}  // namespace ov::ui
