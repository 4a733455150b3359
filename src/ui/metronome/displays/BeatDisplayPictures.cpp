/*
 * Draws the faces, shoe and hands from fixed coordinates, so a picture keeps its proportions at
 * whatever size is asked for. Each paint function passes its drawing steps to paintInGrid, which
 * maps the 100-unit grid onto the target rectangle and puts the painter's state back afterwards.
 * Both hand pictures share one outline, built on first use and then kept; nothing else is
 * remembered between calls.
 */
#include "ui/metronome/displays/BeatDisplayPictures.h"

#include <QPainter>

#include <functional>

namespace ov::ui::beatpictures {

namespace {

// Each picture is drawn on a grid 100 units wide and as high as its ratio makes it.
constexpr double kGridWidth = 100.0;

// The round ends lie within the length from `from` to `to`, so the tip touches `to` exactly.
// QLineF measures angles counterclockwise and QTransform turns clockwise on screen, hence the
// minus sign: a bar pointing straight up has angle 90 and is turned by -90.
QPainterPath roundedBar(QPointF from, QPointF to, double width) {
    QPainterPath bar;
    const QLineF line(from, to);
    QRectF body(0, -width / 2, line.length(), width);
    bar.addRoundedRect(body, width / 2, width / 2);
    QTransform t;
    t.translate(from.x(), from.y());
    t.rotate(-line.angle());
    return t.map(bar);
}

/// An open hand with the thumb to the left, on a grid 100 wide and 128 high (the hands' ratio).
const QPainterPath& handOutline() {
    static const QPainterPath path = [] {
        QPainterPath palm;
        palm.addRoundedRect(QRectF(22, 56, 64, 60), 18, 18);
        // Fingers, left to right: index, middle, ring, little.
        const struct { double x, top; } fingers[] = {{30, 20}, {45, 12}, {60, 17}, {75, 31}};
        // Each finger starts at y 80, inside the palm (56 to 116), so its lower end vanishes in
        // the union. The index finger's tip is at 20 + 6 = 26. Fingers stand 15 apart and are 14
        // wide; at 15 or wider they would merge.
        for (const auto& f : fingers)
            palm = palm.united(roundedBar({f.x, 80}, {f.x, f.top + 6}, 14));
        palm = palm.united(roundedBar({32, 96}, {6, 62}, 16));  // thumb
        return palm.simplified();
    }();
    return path;
}

void paintInGrid(QPainter& p, const QRectF& r, const std::function<void()>& draw) {
    p.save();
    p.translate(r.topLeft());
    // One scale serves both axes, so line widths shrink evenly: at 50 pixels wide, a 2-unit pen
    // draws 1 pixel. The rectangle's height is not used, so its ratio must suit the picture.
    const double s = r.width() / kGridWidth;
    p.scale(s, s);
    draw();
    p.restore();
}

}  // namespace

void paintSleepingFace(QPainter& p, const QRectF& r) {
    paintInGrid(p, r, [&] {
        p.setPen(QPen(QColor::fromRgbF(0.0f, 0.35f, 0.38f), 2.5));
        p.setBrush(QColor::fromRgbF(0.0f, 0.62f, 0.66f));
        p.drawEllipse(QRectF(6, 6, 88, 88));
        QPen line(QColor::fromRgbF(0.02f, 0.1f, 0.12f), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QPainterPath eyes;
        eyes.moveTo(24, 44);
        eyes.quadTo(32, 52, 40, 44);
        eyes.moveTo(60, 44);
        eyes.quadTo(68, 52, 76, 44);
        p.drawPath(eyes);
        p.setBrush(QColor::fromRgbF(0.02f, 0.1f, 0.12f));
        // The eyelids' 4.5-unit pen is still set and widens the mouth from 10 by 8 to 14.5 by 12.5
        // units.
        p.drawEllipse(QRectF(45, 64, 10, 8));
        // z z: the sleep marks, small and pale.
        p.setPen(QPen(QColor::fromRgbF(0.85f, 0.95f, 1.0f, 0.85f), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        auto zed = [&](double x, double y, double s) {
            const QPointF pts[] = {{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}};
            p.drawPolyline(pts, 4);
        };
        zed(70, 16, 9);
        zed(84, 4, 7);
    });
}

void paintShoe(QPainter& p, const QRectF& r, bool blue) {
    paintInGrid(p, r, [&] {
        // Heights below are on a 100 × 64.5 grid (the shoe's ratio).
        const QColor upper = blue ? QColor::fromRgbF(0.1f, 0.45f, 0.85f) : QColor::fromRgbF(0.72f, 0.72f, 0.74f);
        const QColor sole = blue ? QColor::fromRgbF(0.92f, 0.94f, 0.97f) : QColor::fromRgbF(0.32f, 0.32f, 0.34f);
        const QColor trim = blue ? QColor::fromRgbF(0.05f, 0.25f, 0.55f) : QColor::fromRgbF(0.45f, 0.45f, 0.48f);
        QPainterPath top;
        top.moveTo(3, 52);
        top.cubicTo(3, 40, 14, 36, 30, 32);
        top.cubicTo(42, 29, 52, 20, 58, 10);
        top.lineTo(88, 4);
        top.cubicTo(94, 14, 97, 30, 97, 52);
        top.closeSubpath();
        p.setPen(QPen(trim, 1.6));
        p.setBrush(upper);
        p.drawPath(top);
        // The sole comes after the upper because it covers y 50 to 60 and so hides the upper's
        // straight closing edge at y 52.
        QPainterPath bottom;
        bottom.addRoundedRect(QRectF(1, 50, 98, 10), 5, 5);
        p.setBrush(sole);
        p.drawPath(bottom);
        // Laces and the collar.
        p.setPen(QPen(sole, 2.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(40 + i * 6, 32 - i * 5), QPointF(47 + i * 6, 38 - i * 5));
        p.setPen(QPen(trim, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(60, 11), QPointF(86, 6));
    });
}

void paintPalm(QPainter& p, const QRectF& r, bool lit) {
    paintInGrid(p, r, [&] {
        const QColor fill = lit ? QColor::fromRgbF(0.05f, 0.85f, 0.3f) : QColor::fromRgbF(0.1f, 0.4f, 0.8f);
        p.setPen(QPen(fill.darker(170), 2.0));
        p.setBrush(fill);
        p.drawPath(handOutline());
        p.setPen(QPen(fill.darker(140), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath lines;
        lines.moveTo(28, 70);
        lines.quadTo(44, 64, 62, 66);
        lines.moveTo(30, 82);
        lines.quadTo(42, 76, 56, 84);
        p.drawPath(lines);
    });
}

void paintHandBack(QPainter& p, const QRectF& r, bool asleep) {
    paintInGrid(p, r, [&] {
        const QColor fill = asleep ? QColor::fromRgbF(0.26f, 0.36f, 0.52f) : QColor::fromRgbF(0.2f, 0.52f, 0.92f);
        p.setPen(QPen(fill.darker(170), 2.0));
        p.setBrush(fill);
        // Maps x to 100 - x, which takes the thumb's end from 6 to 94. Only the outline goes
        // through this transform, not the painter, so the knuckles and eyes below are given in
        // plain grid coordinates.
        QTransform t;
        t.translate(kGridWidth, 0);
        t.scale(-1, 1);  // the right hand: the left hand mirrored
        p.drawPath(t.map(handOutline()));
        p.setPen(QPen(fill.darker(135), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Knuckles.
        for (double x : {76.6, 64.9, 53.2, 41.5})
            p.drawLine(QPointF(x - 3, 60), QPointF(x + 3, 60));
        if (asleep) {
            p.setPen(QPen(QColor::fromRgbF(0.85f, 0.92f, 1.0f, 0.7f), 2.6, Qt::SolidLine, Qt::RoundCap));
            // The hand's fill is still the current brush and would otherwise fill the arcs of the
            // eyelids.
            p.setBrush(Qt::NoBrush);
            QPainterPath eyes;
            eyes.moveTo(40, 74);
            eyes.quadTo(45, 78, 50, 74);
            eyes.moveTo(56, 74);
            eyes.quadTo(61, 78, 66, 74);
            p.drawPath(eyes);
        }
    });
}

}  // namespace ov::ui::beatpictures
