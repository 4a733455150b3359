#include "ui/metronome/displays/TimerFramePainter.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "ui/kit/Paint.h"
#include "ui/metronome/displays/BeatPaint.h"

namespace ov::ui {

using namespace beatpaint;

namespace {

/// The part of a rounded rectangle's outline from `fromFraction` of its length to its end, going clockwise from
/// the end of its top-left corner, as a polyline (arcs in a few straight steps).
QPolygonF roundedOutlineTail(const QRectF& r, double radius, double fromFraction) {
    constexpr int kArcSteps = 8;
    const double k = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    const double w = r.width() - 2 * k, h = r.height() - 2 * k, arc = kPi * k / 2;
    // Straight sides and corners in order: top, top-right, right, bottom-right, bottom, bottom-left, left, top-left.
    const double lengths[8] = {w, arc, h, arc, w, arc, h, arc};
    const QPointF corners[4] = {{r.right() - k, r.top() + k},
                                {r.right() - k, r.bottom() - k},
                                {r.left() + k, r.bottom() - k},
                                {r.left() + k, r.top() + k}};
    const QPointF starts[4] = {
        {r.left() + k, r.top()}, {r.right(), r.top() + k}, {r.right() - k, r.bottom()}, {r.left(), r.bottom() - k}};
    const QPointF dirs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    double total = 0;
    for (double l : lengths)
        total += l;
    double skip = std::clamp(fromFraction, 0.0, 1.0) * total;
    QPolygonF out;
    for (int i = 0; i < 8; ++i) {
        const double len = lengths[i];
        const double from = std::clamp(skip, 0.0, len);
        skip -= len;
        if (from >= len && len > 0) continue;
        const int side = i / 2;
        if (i % 2 == 0) {
            out << starts[side] + dirs[side] * from << starts[side] + dirs[side] * len;
        } else {
            const double a0 = -kPi / 2 + side * kPi / 2;  // angle at the corner's start, y downwards
            for (int j = 0; j <= kArcSteps; ++j) {
                const double t = from / std::max(arc, 1e-9) + (1.0 - from / std::max(arc, 1e-9)) * j / kArcSteps;
                const double a = a0 + t * kPi / 2;
                out << corners[side] + QPointF(std::cos(a), std::sin(a)) * k;
            }
        }
    }
    return out;
}

}  // namespace

void TimerFramePainter::prepareCorners(double e, double k) {
    if (m_width == e && m_radius == k) return;
    const double outer = k + e / 2, inner = std::max(0.0, k - e / 2);
    for (int side = 0; side < 4; ++side) {
        QPainterPath ring;
        const double a0 = 90.0 - side * 90.0;  // the corner after the top side, turning clockwise on screen
        ring.arcMoveTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), a0);
        ring.arcTo(QRectF(-outer, -outer, 2 * outer, 2 * outer), a0, -90);
        if (inner > 0)
            ring.arcTo(QRectF(-inner, -inner, 2 * inner, 2 * inner), a0 - 90, 90);
        else
            ring.lineTo(0, 0);
        ring.closeSubpath();
        m_corners[side] = ring;
    }
    m_width = e;
    m_radius = k;
}

void TimerFramePainter::paint(QPainter& p, const FigureFrame& f, const QColor& c, double elapsed, double limit) {
    const TimerFramePose pose = timerFramePose(f, elapsed, limit);
    if (pose.drained >= 1.0) return;
    // An even width keeps the pieces' shared edges on whole pixels, where their antialiasing leaves no seam.
    const double e = std::max(2.0, 2.0 * std::round(pose.lineWidth / 2));
    const QRectF r(e / 2, e / 2, f.W - e, f.H - e);
    const double k = std::max(0.0, std::min({kPaddleRadius, r.width() / 2, r.height() / 2}));
    // The line as it would be stroked with round caps and joins, but laid down as bands and prepared corner
    // pieces: stroking a line round the whole display was the dearest part of every frame that shows it.
    prepareCorners(e, k);
    const QPolygonF tail = roundedOutlineTail(r, k, pose.drained);
    if (tail.isEmpty()) return;
    const QPointF corners[4] = {{r.right() - k, r.top() + k},
                                {r.right() - k, r.bottom() - k},
                                {r.left() + k, r.bottom() - k},
                                {r.left() + k, r.top() + k}};
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Straight runs of the tail are bands; the corner a tail begins in is left to the round cap.
    const double arcLength = kPi * k / 2;
    const double w = r.width() - 2 * k, h = r.height() - 2 * k;
    const double lengths[8] = {w, arcLength, h, arcLength, w, arcLength, h, arcLength};
    double skip = std::clamp(pose.drained, 0.0, 1.0) * (2 * w + 2 * h + 4 * arcLength);
    for (int i = 0; i < 8; ++i) {
        const double len = lengths[i], from = std::clamp(skip, 0.0, len);
        skip -= len;
        if (from >= len) continue;
        const int side = i / 2;
        if (i % 2 == 1) {
            if (from == 0.0) p.drawPath(m_corners[side].translated(corners[side]));
            continue;
        }
        const double a = from, b = len;
        switch (side) {
            case 0:
                p.drawRect(QRectF(r.left() + k + a, r.top() - e / 2, b - a, e));
                break;
            case 1:
                paint::fillRectInBands(p, QRectF(r.right() - e / 2, r.top() + k + a, e, b - a), c);
                break;
            case 2:
                p.drawRect(QRectF(r.right() - k - b, r.bottom() - e / 2, b - a, e));
                break;
            default:
                paint::fillRectInBands(p, QRectF(r.left() - e / 2, r.bottom() - k - b, e, b - a), c);
                break;
        }
    }
    // The round caps where the tail begins (also covering a corner that is partly drained) and where it ends.
    p.drawEllipse(tail.front(), e / 2, e / 2);
    p.drawEllipse(tail.back(), e / 2, e / 2);
    p.restore();
}

}  // namespace ov::ui
