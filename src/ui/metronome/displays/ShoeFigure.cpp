/*
 * Draws a tapping shoe, or a pair, over a floor and a contact shadow, from the pose that shoePose
 * gives for the frame and tempo. Both prepareTurns and paint take the frame and pivots from place,
 * so the turns made ahead have the picture size and pivot that paint later asks for. Both also go
 * through m_turned, which starts again when the picture or pivot changes. The floor is laid down
 * first, then each shoe through drawShoe.
 */
#include "ui/metronome/displays/ShoeFigure.h"

#include <QMatrix4x4>
#include <QPainter>

#include "ui/metronome/displays/BeatDisplayPictures.h"
#include "ui/metronome/displays/BeatPaint.h"

namespace ov::ui {

using namespace beatpaint;
using Picture = BeatPictureCache::Picture;

namespace {

constexpr double kMaxShoeLiftDegrees = 18.0;  // the shoe's lift at slow tempos
constexpr int kShoeTurnsATick = 2;            // turns made in one go while the shoe stands still

}  // namespace

ShoeFigure::Place ShoeFigure::place(double W, double H, const BeatFigureOptions& options) {
    Place s;
    const double hs = 0.65 * H, ws = beatpictures::kShoeAspect * hs;
    // In a plot 100 high the shoe is 65 high and starts at 31, which leaves 4 below it.
    s.frame = QRectF((W - ws) / 2, H - hs - 0.04 * H, ws, hs);
    const bool toes = !options.heelTap || options.twoShoes;
    // anchor2 is anchor1 mirrored about the frame's middle (0.02 and 0.98, or 0.8 and 0.2), so in
    // the mirrored shoe the picture's anchor1 falls on anchor2.
    s.anchor1 = QPointF(s.frame.left() + (toes ? 0.02 : 0.8) * ws, s.frame.top() + 0.98 * hs);
    s.anchor2 = QPointF(s.frame.left() + (toes ? 0.98 : 0.2) * ws, s.frame.top() + 0.98 * hs);
    return s;
}

bool ShoeFigure::prepareTurns(const FigureFrame& f, const BeatFigureOptions& options, const BeatPictureCache& pictures,
                              double ratio) {
    const Place s = place(f.W, f.H, options);
    if (s.frame.width() < 1 || s.frame.height() < 1) return true;
    const QImage& image =
        pictures.picture(options.blueShoe ? Picture::ShoeBlue : Picture::ShoePlain, s.frame.size(), ratio);
    // The tap turns the shoe one way by up to the widest lift, the way its options say.
    const double widest = -kMaxShoeLiftDegrees * (options.shoeFlip == options.heelTap ? 1.0 : -1.0);
    // anchor1 is passed for a flipped shoe too, as drawShoe does; a different pivot would make
    // m_turned drop the turns it keeps.
    return m_turned.prepare(image, s.frame, s.anchor1, options.shoeFlip, 0.0, widest, kShoeTurnsATick);
}

void ShoeFigure::paint(QPainter& p, const FigureFrame& f, const BeatMotion& motion, const BeatFigureOptions& options,
                       const BeatPictureCache& pictures, double ratio) {
    const double W = f.W, H = f.H;
    const bool idle = f.idle;
    const ShoePose pose = shoePose(f, motion.tempo());
    const Place place = ShoeFigure::place(W, H, options);
    const QRectF& frame = place.frame;
    const double hs = frame.height(), ws = frame.width();
    const QPointF anchor1 = place.anchor1, anchor2 = place.anchor2;
    const bool beat = f.phi < 1.0;

    // The floor.
    QColor floor;
    double floorOpacity = 1.0;
    if (idle) {
        floor = kIdleColor;
        floorOpacity = 0.8;
    } else if (beat) {
        floor = kActiveColor;
    } else if (options.twoShoes) {
        floor = options.blueShoe ? kIdleColor : kBasicColor;
        floorOpacity = options.blueShoe ? 1.0 : 0.8;
    } else {
        floor = kBasicColor;
    }
    if (options.twoShoes) {
        const QPointF pts[] = {
            {0.04 * H, 0.96 * H}, {0.35 * H, 0.65 * H}, {W - 0.35 * H, 0.65 * H}, {W - 0.04 * H, 0.96 * H}};
        p.setPen(QPen(withAlpha(floor, floorOpacity), 1));
        p.setBrush(withAlpha(floor, floorOpacity));
        p.drawPolygon(pts, 4);
    } else {
        fillRounded(p, QRectF(0.04 * H, 0.96 * H, W - 0.08 * H, 0.04 * H), kBoxRadius, floor, floorOpacity);
    }

    auto drawShoe = [&](const QTransform& t, bool mirrored, double lift, double opacity) {
        p.save();
        p.setOpacity(p.opacity() * opacity);
        // A soft contact shadow that thins as the shoe lifts.
        p.setPen(Qt::NoPen);
        // The shadow is painted before the shoe's transform is set, so it doesn't turn with the
        // shoe; its strength goes from 1.0 at lift 0 to 0.4 at lift 1.
        p.setBrush(withAlpha(kShadow, 1.0 - 0.6 * lift));
        p.drawEllipse(QRectF(frame.left() + 0.1 * ws, frame.bottom() - 0.03 * hs, 0.8 * ws, 0.06 * hs)
                          .translated(0, 2 + 10 * lift));
        p.setTransform(t, true);
        // Combined after t, the mirror acts on the picture first, so the shoe is flipped within
        // its frame and then turned.
        if (mirrored) p.setTransform(about(frame.center(), [](QTransform& m) { m.scale(-1, 1); }), true);
        // The shoe turns about its toe (or heel): its turns are kept, so that a frame only places the picture.
        const Picture which = options.blueShoe ? Picture::ShoeBlue : Picture::ShoePlain;
        // Kept turns serve a shoe that is only turned, mirrored and moved; for others, such as a
        // scaled one, draw returns false and the picture is painted straight from the cache.
        if (frame.width() < 1 || frame.height() < 1 ||
            !m_turned.draw(p, pictures.picture(which, frame.size(), ratio), frame, anchor1, ratio))
            pictures.draw(p, which, frame, ratio);
        p.restore();
    };

    const double mu = pose.lift, s = pose.hump;
    const bool up = motion.directionUp();
    if (options.twoShoes) {
        QMatrix4x4 m1;
        // Each call acts on the shoe before the ones above it, so the shift is scaled as well:
        // with ws at 140 it is 110 × 0.7 = 77.
        m1.scale(0.7f, 0.7f, 1.0f);
        m1.translate(float(11.0 / 14.0 * ws), float(-0.25 * H), 0.0f);
        m1.rotate(float(deg(up ? kPi / 16 + mu : kPi / 16)), -1.0f, 0.0f, 1.0f);
        m1.rotate(float(deg(-kPi / 4)), 0.0f, 1.0f, 0.0f);
        QMatrix4x4 m2;
        m2.scale(0.7f, 0.7f, 1.0f);
        m2.translate(float(-11.0 / 14.0 * ws), float(-0.25 * H), 0.0f);
        m2.rotate(float(deg(up ? -kPi / 16 : -(kPi / 16 + mu))), 1.0f, 0.0f, 1.0f);
        m2.rotate(float(deg(kPi / 4)), 0.0f, 1.0f, 0.0f);
        // The beat's direction picks the shoe that takes mu and s; the other keeps its resting
        // tilt of kPi / 16 (11.25°) and a full shadow.
        drawShoe(about3d(anchor1, m1), false, up ? s : 0.0, 1.0);
        drawShoe(about3d(anchor2, m2), true, up ? 0.0 : s, 1.0);
    } else {
        const bool second = options.shoeFlip;
        // Flipping the shoe and tapping with the heel each reverse the turn, so with both set the
        // angle is mu again, as with neither.
        const double angle = options.shoeFlip == options.heelTap ? mu : -mu;
        const QPointF anchor = second ? anchor2 : anchor1;
        const QTransform t = about(anchor, [&](QTransform& m) { m.rotateRadians(angle); });
        drawShoe(t, second, s, idle ? 0.6 : 1.0);
    }
}

}  // namespace ov::ui
