/*
 * Converts shares of in-tune, out-of-tune and far-out playing into a disc with two half rings
 * above and two below. setInTuneRatio() and resizes lead to refresh(), which computes a complete
 * Geometry in pixels; paintEvent() draws from that and the scale taken with it, not from the raw
 * ratios. The scaling about the centre happens in the painter, so the geometry stays independent
 * of the size ratio.
 */
#include "ui/controls/PitchStatsCircle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ov::ui {

namespace {
constexpr float kFaceFrom = 0.8f, kGrinAbove = 0.9f;
constexpr double kDimmed = 0.85;

void halfRing(QPainter& p, QPointF c, double radius, double width, bool upper, const QColor& colour, double alpha) {
    // A QPainter pen of width 0 still draws a hairline, so an empty ring has to be skipped here.
    if (width <= 0 || radius <= 0) return;
    p.setOpacity(alpha);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    const QRectF r(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The radius is
    // the middle of the stroke, which covers half the width to either side.
    p.drawArc(r, 0, (upper ? 180 : -180) * 16);
}
}  // namespace

PitchStatsCircle::PitchStatsCircle(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Pitch Statistics"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PitchStatsCircle::setInTuneRatio(float inTune, float outTune, float farOutTune, float sharpOffset,
                                      float flatOffset, int sharpCount, int flatCount) {
    inTune = std::min(inTune, 1.0f);
    outTune = std::min(outTune, 1.0f);
    farOutTune = std::min(farOutTune, 1.0f);
    if (inTune == m_in && outTune == m_out && farOutTune == m_far && sharpOffset == m_sharpOffset &&
        flatOffset == m_flatOffset && sharpCount == m_sharpCount && flatCount == m_flatCount)
        return;
    m_in = inTune, m_out = outTune, m_far = farOutTune;
    m_sharpOffset = sharpOffset, m_flatOffset = flatOffset;
    m_sharpCount = sharpCount, m_flatCount = flatCount;
    refresh();
}

void PitchStatsCircle::resizeEvent(QResizeEvent*) { refresh(); }

void PitchStatsCircle::refresh() {
    // Idle freezes the picture rather than hiding it: paintEvent() goes on drawing the last
    // geometry.
    if (m_idle) return;
    ++m_refreshes;
    // Leaves a pixel free on each side. Below 2 px this turns negative, and the size checks when
    // painting then leave out the disc and rings.
    const float E = std::min(float(width()) - 2, float(height()) - 2);
    float i = m_in * E, o = m_out * E, f = m_far * E;
    const float s = m_in + m_out + m_far;
    if (s > 0) i /= s, o /= s, f /= s;
    float p = 0, q = 0;
    if (m_sharpCount + m_flatCount >= 1) {
        const float total = float(m_sharpCount + m_flatCount);
        p = float(m_sharpCount) / total;
        q = float(m_flatCount) / total;
    }
    // The more frequent side fills its half; the other is scaled by its share.
    const float B = p > q ? 1 : p;
    const float K = p > q ? q : 1;
    // With E = 100, shares 0.5, 0.3 and 0.2, and 3 sharp notes to 1 flat, B is 1 and K is 0.25.
    // The disc's radius is 25; the sharp rings cover 25 to 40 and 40 to 50, the flat ones 25 to
    // 28.75 and 28.75 to 31.25. Each ring must start where the one inside it ends.
    const float t = i / 2;
    Geometry g;
    g.discDiameter = i;
    g.sharpOutRadius = t + o * B / 4;
    g.sharpOutWidth = o * B / 2;
    g.sharpFarRadius = t + o * B / 2 + f * B / 4;
    g.sharpFarWidth = f * B / 2;
    g.flatOutRadius = t + o * K / 4;
    g.flatOutWidth = o * K / 2;
    g.flatFarRadius = t + o * K / 2 + f * K / 4;
    g.flatFarWidth = f * K / 2;
    // Uses the in-tune ratio before normalising: 0.85 gives a face at 85% with an open line for a
    // mouth, 0.95 a filled one.
    g.faceScale = m_in >= kFaceFrom ? m_in : 0;
    g.grin = m_in > kGrinAbove;
    using Em = Geometry::Emphasis;
    g.emphasis = m_in > m_out && m_in > m_far ? Em::InTune : m_out > m_in && m_out > m_far ? Em::OutTune : Em::FarOut;
    m_geometry = g;
    // Taken together with the geometry, so a repaint after setSizeRatio() but before the next
    // refresh keeps the old scale.
    m_appliedScale = m_sizeRatio;
    update();
}

void PitchStatsCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    p.translate(c);
    p.scale(m_appliedScale, m_appliedScale);
    p.translate(-c);
    const Geometry& g = m_geometry;
    using Em = Geometry::Emphasis;
    const double discAlpha = g.emphasis == Em::InTune ? 1 : kDimmed;
    const double outAlpha = g.emphasis == Em::OutTune ? 1 : kDimmed;
    const double farAlpha = g.emphasis == Em::FarOut ? 1 : kDimmed;
    halfRing(p, c, g.flatOutRadius, g.flatOutWidth, false, otherPitchColor, outAlpha);
    halfRing(p, c, g.sharpOutRadius, g.sharpOutWidth, true, otherPitchColor, outAlpha);
    halfRing(p, c, g.flatFarRadius, g.flatFarWidth, false, outTunePitchColor, farAlpha);
    halfRing(p, c, g.sharpFarRadius, g.sharpFarWidth, true, outTunePitchColor, farAlpha);
    if (g.discDiameter > 0) {
        p.setOpacity(discAlpha);
        // The pen reaches half a pixel past the disc, over the inner edge of the rings, which is
        // why the disc comes after them.
        p.setPen(QPen(inTunePitchColor, 1));
        p.setBrush(inTunePitchColor);
        p.drawEllipse(c, g.discDiameter / 2, g.discDiameter / 2);
    }
    if (g.faceScale > 0) {
        // The face is laid out on the centred square and scaled with the in-tune share.
        const double m = std::min(width(), height());
        const QPointF o(c.x() - m / 2, c.y() - m / 2);
        p.setOpacity(1);
        p.translate(c);
        p.scale(g.faceScale, g.faceScale);
        p.translate(-c);
        QPainterPath mouth;
        mouth.moveTo(o + QPointF(0.2 * m, 0.6 * m));
        // The curve dips only halfway to its control point: on a 100 px square the mouth runs from
        // 60 down to 80 and back.
        mouth.quadTo(o + QPointF(0.5 * m, m), o + QPointF(0.8 * m, 0.6 * m));
        p.setPen(QPen(Qt::black, 0.04 * m, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.setBrush(g.grin ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        p.drawPath(mouth);
        p.setPen(QPen(Qt::black, 0.1 * m, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(o + QPointF(0.3333 * m, 0.3333 * m));
        p.drawPoint(o + QPointF(0.666667 * m, 0.3333 * m));
    }
}

}  // namespace ov::ui
