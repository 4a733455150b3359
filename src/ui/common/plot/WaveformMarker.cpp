/*
 * Draws a vertical marker and answers whether a point touches it. paintEvent fills and strokes the
 * path from shape, while hits tests plain bounds instead of that path, so a change to a head's
 * geometry has to be carried into both.
 */
#include "ui/common/plot/WaveformMarker.h"

#include <QPainter>
#include <QPainterPath>

namespace ov::ui {

WaveformMarker::WaveformMarker(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Each outline starts at the bottom centre and closes back to it along the same stem. The stem
// therefore encloses no area, and a fill colours the head alone.
QPainterPath WaveformMarker::shape() const {
    const double W = width(), H = height();
    const double cx = W / 2, m = markHeight / 2.0, M = markHeight, T = topHeight;
    QPainterPath path;
    path.moveTo(cx, H);
    if (noHeadStyle) {
        path.lineTo(cx, T);
    } else if (centerStyle) {
        const double cy = H / 2 + 4;
        // From the diamond's upper tip the path runs up to T and back, which continues the line
        // above the head.
        for (QPointF p : {QPointF(cx, cy + m), QPointF(cx - m, cy), QPointF(cx, cy - m), QPointF(cx, T),
                          QPointF(cx, cy - m), QPointF(cx + m, cy), QPointF(cx, cy + m)})
            path.lineTo(p);
    } else if (diamondStyle) {
        for (QPointF p :
             {QPointF(cx, T + m), QPointF(cx - m, T), QPointF(cx, T - m), QPointF(cx + m, T), QPointF(cx, T + m)})
            path.lineTo(p);
    } else if (triangleStyle) {
        for (QPointF p : {QPointF(cx, T), QPointF(cx - m, 0), QPointF(cx + m, 0), QPointF(cx, T)})
            path.lineTo(p);
    } else {
        // The flag spans the whole widget width; with the default sizes it reaches from y 12 to
        // 34, with its tip at 44.
        for (QPointF p : {QPointF(cx, T + 10), QPointF(0, T), QPointF(0, T - M), QPointF(W, T - M), QPointF(W, T),
                          QPointF(cx, T + 10)})
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

bool WaveformMarker::hits(QPointF point) const {
    if (!rect().contains(point.toPoint())) return false;
    if (centerStyle) {
        const double hc = height() / 2.0, hw = width() / 2.0;
        // A square band around the middle: 200 high and 22 wide, it accepts y from 89 to 111.
        return !(point.y() > hc + hw || point.y() < hc - hw);
    }
    // With the defaults this accepts everything down to y 45, including the space above the head.
    return point.y() <= topHeight + markHeight / 2;
}

void WaveformMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = shape();
    if (filledStyle) p.fillPath(path, markerColor);
    p.strokePath(path, QPen(markerColor, lineWidth));
}

}  // namespace ov::ui
