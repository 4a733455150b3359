/*
 * Paints the beat figures in plot coordinates. Most figure methods ask a pose function where
 * things stand at the frame's moment and then only draw that pose; the awake faces all go through
 * paintFace, while the sleeping one comes from the picture cache. layOut must run first and again
 * after each change of size, since the plate and the faces rely on the geometry it stores.
 * Opacities are multiplied onto the painter's own, so a fade set by the caller carries through.
 */
#include "ui/metronome/displays/BeatFigurePainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/metronome/displays/BeatPaint.h"

namespace ov::ui {

using namespace beatpaint;

namespace {

const QColor kPlateColor = colors::grey(0.1, 0.7);
const QColor kLegendColor = colors::rgb(0.7, 0.7, 0.7, 0.4);

constexpr double kPlateRadius = 8;
constexpr double kIdleBoxOpacity = 0.7;
constexpr double kBoxOpacity = 0.9;

}  // namespace

// The face square is placed from the width and height alone, while the painting turns and scales
// about the plot's centre; the two agree for a plot that starts at the origin. A plot of 300 by
// 200 gives a square of 80 at (110, 60), centred on (150, 100).
void BeatFigurePainter::layOut(const QRectF& plot) {
    m_plot = plot;
    const double W = plot.width(), H = plot.height();
    const double S = 0.4 * H;
    const double sx = 0.5 * W - 0.2 * H, sy = 0.5 * H - 0.2 * H;
    m_faceSquare = QRectF(sx, sy, S, S);
    // The face's points are pulled outward a little, as the face is drawn.
    constexpr double out = 1.04;
    // These are float values widened to double, so 0.2f enters as about 0.200000003; plain double
    // literals would move the points very slightly.
    const double f02 = double(0.2f), f06 = double(0.6f), fe1 = double(0.3333f), fe2 = double(0.666667f);
    m_smile = QPainterPath();
    m_smile.moveTo(sx + f02 * S / out, sy + f06 * S * out);
    m_smile.quadTo(sx + 0.5 * S * out, sy + S * out, sx + 0.8 * S * out, sy + f06 * S * out);
    m_eyes[0] = QPointF(sx + fe1 * S / out, sy + fe1 * S / out);
    m_eyes[1] = QPointF(sx + fe2 * S * out, sy + fe1 * S / out);
}

void BeatFigurePainter::paintPlate(QPainter& p) {
    // The plate fills the display, half transparent, with rounded corners. Filled as one path it is the dearest
    // part of a frame; its body is three plain rectangles, and only the corners, prepared for the size, take the
    // antialiased path.
    const double r = kPlateRadius, W = m_plot.width(), H = m_plot.height();
    // Up to 16 pixels in either direction the corners leave no room for the three rectangles, so
    // the plate is one path with its radii held to half the size.
    if (W <= 2 * r || H <= 2 * r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPlateColor);
        p.drawRoundedRect(m_plot, std::min(r, W / 2), std::min(r, H / 2));
        return;
    }
    // The corner path is kept in plot coordinates but renewed only when the size changes, so the
    // plot's top left must stay put while its size does.
    if (m_plateCornersFor != m_plot.size()) {
        QPainterPath rounded, body;
        rounded.addRoundedRect(m_plot, r, r);
        body.addRect(m_plot.adjusted(r, 0, -r, 0));
        body.addRect(m_plot.adjusted(0, r, 0, -r));
        m_plateCorners = rounded.subtracted(body);
        m_plateCornersFor = m_plot.size();
    }
    // The three rectangles must not overlap, because the translucent colour would be denser where
    // they did. For 300 by 200 they are a middle part of 284 by 200 and two sides of 8 by 184. The
    // restore brings antialiasing back as the caller had it before the corners are filled.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    paint::fillRectInBands(p, m_plot.adjusted(r, 0, -r, 0), kPlateColor);
    paint::fillRectInBands(p, QRectF(m_plot.left(), m_plot.top() + r, r, H - 2 * r), kPlateColor);
    paint::fillRectInBands(p, QRectF(m_plot.right() - r, m_plot.top() + r, r, H - 2 * r), kPlateColor);
    p.restore();
    p.fillPath(m_plateCorners, kPlateColor);
}

void BeatFigurePainter::paintFace(QPainter& p, const FacePose& pose, const QColor& disc,
                                  const BeatMotion& motion) const {
    const QPointF c = m_plot.center();
    const double S = m_faceSquare.width();
    p.save();
    // Qt applies the last call first: the face is scaled, then turned, then moved, so the pose's
    // translation is not scaled along with it.
    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.translate.x(), pose.translate.y());
                             t.rotateRadians(pose.rotationRad);
                             t.scale(pose.scaleX, pose.scaleY);
                         }),
                   true);
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(kShadow);
    // The shadow is drawn before the disc, which covers its middle. With S at 80 it sticks out 2.4
    // at the sides and 4 below.
    p.drawEllipse(m_faceSquare.adjusted(-S * 0.03, -S * 0.01, S * 0.03, S * 0.05));
    p.setPen(QPen(disc, 1));
    p.setBrush(disc);
    p.drawEllipse(m_faceSquare);

    // The inner save lets the smile have its own gaze transform on top of the face's pose. It is
    // undone before the eyes, whose transform also contains the eye scale; otherwise the gaze
    // would be applied twice.
    p.save();
    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.gazeShift, 0);
                             t.scale(pose.gazeSqueeze, 1);
                         }),
                   true);
    QPen smilePen(Qt::black, 0.04 * S, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
    p.setPen(smilePen);
    if (motion.filledSmile()) {
        // Closed on a copy, so that the stored smile stays an open curve for the line drawing.
        QPainterPath closed = m_smile;
        closed.closeSubpath();
        p.setBrush(Qt::black);
        p.drawPath(closed);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawPath(m_smile);
    }
    p.restore();

    p.setTransform(about(c,
                         [&](QTransform& t) {
                             t.translate(pose.gazeShift, 0);
                             t.scale(pose.gazeSqueeze * pose.eyeScale, pose.eyeScale);
                         }),
                   true);
    // A radius, not a diameter: with S at 80 the eyes get 6 while the mouth is open, else 4.
    const double eye = (motion.openMouth() ? 0.15 : 0.1) * S / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPointF& e : m_eyes)
        p.drawEllipse(e, eye, eye);
    p.restore();
}

void BeatFigurePainter::paintBasicFace(QPainter& p, const BeatLook& look) const {
    FacePose pose;
    const BeatMotion& motion = look.motion;
    if (look.options.eyePong) {
        // The eyes and the smile swing with the beat.
        const double H = m_plot.height();
        const double ph = motion.phase();
        const double k = motion.directionUp() ? 0.3 : -0.3;
        const double c = 0.5 * double(std::cos(float(kPi * ph)));
        const double second = 0.25 * H * c * 0.48;
        // A steady drift and a cosine swing add up. Going up, the shift runs from -0.0975 H at
        // phase 0 through 0 at 0.5 to +0.0975 H at 1; going down it runs back, so a change of
        // direction at the beat causes no jump. For H = 200 the ends are at 19.5 pixels.
        pose.gazeShift = 0.25 * H * k * (ph - 0.5) + (motion.directionUp() ? -second : second);
        // Narrowest at both ends of the swing, 0.55 + 0.45 * 0.5 = 0.775, and full width in the
        // middle, as if the head turned aside.
        pose.gazeSqueeze = 0.55 + 0.45 * (1.0 - std::abs(c));
    }
    paintFace(p, pose, kDiscAwake, motion);
}

void BeatFigurePainter::paintSleepingFace(QPainter& p, const BeatLook& look) const {
    if (look.sleepAlpha <= 0.0) return;
    const double W = m_plot.width(), H = m_plot.height();
    const QPointF c = m_plot.center();
    QTransform t;
    // The offsets lead from the plot's centre to the face's place in each figure. For Wipers at
    // 300 by 200 that is (0.2 * 200 + 0.07 * 300, 0.8 * 200) = (61, 160), tilted 45 degrees
    // counterclockwise. Other figures keep the identity transform: centred and H / 2 in size.
    switch (look.figure) {
        case BeatFigure::Wipers:
            t = about(c, [&](QTransform& m) {
                m.translate(0.2 * H + 0.07 * W - 0.5 * W, 0.8 * H - 0.5 * H);
                m.rotateRadians(-kPi / 4);
            });
            break;
        case BeatFigure::SmileWiper:
            t = about(c, [&](QTransform& m) { m.scale(0.85, 0.85); });
            break;
        case BeatFigure::SmileBouncer:
            t = about(c, [&](QTransform& m) {
                m.translate(0.2 * H - 0.5 * W, 0.8 * H - 0.5 * H);
                m.scale(0.85, 0.85);
            });
            break;
        case BeatFigure::Pendulum:
            t = about(c, [&](QTransform& m) {
                m.translate(0, 0.84 * H - 0.5 * H);
                m.scale(0.65, 0.65);
                m.rotateRadians(-5 * kPi / 16);
            });
            break;
        case BeatFigure::Whip:
            t = about(c, [&](QTransform& m) {
                m.translate(W - 0.2 * H - 0.5 * W, 0.75 * H - 0.5 * H);
                m.scale(0.75, 0.75);
            });
            break;
        default:
            break;
    }
    p.save();
    p.setTransform(t, true);
    p.setOpacity(p.opacity() * look.sleepAlpha);
    m_pictures.draw(p, BeatPictureCache::Picture::SleepingFace, QRectF(c.x() - H / 4, c.y() - H / 4, H / 2, H / 2),
                    look.ratio);
    p.restore();
}

void BeatFigurePainter::paintRestingBox(QPainter& p) const {
    const double e = double(float(0.2 * m_plot.height()));
    fillRounded(p, m_plot.adjusted(e, e, -e, -e), kBoxRadius, kBasicColor, kIdleBoxOpacity);
}

void BeatFigurePainter::paintBoxes(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const {
    const BoxesPose pose = boxesPose(f, look.options, look.motion.flashLength());
    fillRounded(p, pose.box, kBoxRadius, c, kBoxOpacity);
    FacePose face;
    face.scaleX = face.scaleY = pose.faceScale;
    paintFace(p, face, kDiscAwake, look.motion);
}

void BeatFigurePainter::paintWiper(QPainter& p, const FigureFrame& f, const QColor& c) const {
    const WiperPose pose = wiperPose(f);
    fillRounded(p, pose.bar, kBoxRadius, c, pose.opacity);
}

void BeatFigurePainter::paintLegend(QPainter& p, const BeatLook& look) const {
    const int n = look.motion.subdivisions();
    // One pulse has no inner boundary to mark, and returning here also keeps a count of zero out
    // of the division below.
    if (n < 2) return;
    const double Wl = m_plot.width(), Hl = m_plot.height();
    const double c = 1.5 * double(std::min(float(0.15 * Hl), 10.0f));
    const double step = double(float(Wl / n));
    p.setPen(Qt::NoPen);
    p.setBrush(kLegendColor);
    for (int i = 1; i < n; ++i) {
        // Each mark is 2 wide and centred on its boundary: 4 pulses over 300 give boundaries at
        // 75, 150 and 225, the first drawn from 74 to 76. The length c stops growing at 15.
        const double x = step * i - 1;
        p.drawRect(QRectF(x, 1, 2, c));
        p.drawRect(QRectF(x, Hl - c - 1, 2, c));
    }
}

void BeatFigurePainter::paintSmileWiper(QPainter& p, const FigureFrame& f, const QColor& c,
                                        const BeatLook& look) const {
    const SmileWiperPose pose = smileWiperPose(f, look.options);
    const double W = f.W, H = f.H, b = pose.paddleWidth;
    fillRounded(p, QRectF(1, pose.leftInset, b, H - 2 * pose.leftInset), kPaddleRadius,
                pose.leftActive ? c : kBasicColor, 1.0);
    fillRounded(p, QRectF(W - b, pose.rightInset, b, H - 2 * pose.rightInset), kPaddleRadius,
                pose.leftActive ? kBasicColor : c, 1.0);
    // The awake face is left out when idle, so that it cannot appear together with the one from
    // paintSleepingFace.
    if (!look.idle) paintFace(p, pose.face, kDiscAwake, look.motion);
}

void BeatFigurePainter::paintBouncer(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const {
    const BouncerPose pose = bouncerPose(f, look.options);
    const double e = pose.frameWidth;
    p.setPen(QPen(look.idle || !look.options.boxFlash ? kBasicColor : c, e));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so insetting by half the width keeps it inside the plot:
    // with e = 8 the path runs at 4 and the stroke covers 0 to 8.
    p.drawRoundedRect(QRectF(e / 2, e / 2, f.W - e, f.H - e), kPaddleRadius, kPaddleRadius);
    if (!look.idle) paintFace(p, pose.face, kDiscAwake, look.motion);
}

void BeatFigurePainter::paintPendulum(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const {
    const PendulumPose pose = pendulumPose(f);
    p.save();
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(QPen(c, pose.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The origin moves to the pivot before the turn, so the rod swings about its end at (0, 0).
    // With the pivot at y 180 and the rod's top at 30, it is drawn from -150 to 0.
    p.translate(pose.pivot);
    p.rotate(deg(pose.angleRad));
    p.drawLine(QPointF(0, pose.rodTop - pose.pivot.y()), QPointF(0, 0));
    p.restore();
    // Drawn after the restore, so the rod's turn and opacity do not affect the face.
    if (!look.idle) paintFace(p, pose.face, pose.discActive ? kDiscAwake : kDiscAsleep, look.motion);
}

void BeatFigurePainter::paintWhip(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const {
    const WhipPose pose = whipPose(f, look.options);
    p.save();
    p.setOpacity(p.opacity() * pose.opacity);
    p.setPen(QPen(c, pose.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // One polyline instead of single segments: at partial opacity, separate strokes would show
    // denser spots where their round ends overlap.
    p.drawPolyline(pose.points.data(), int(pose.points.size()));
    p.restore();
}

}  // namespace ov::ui
