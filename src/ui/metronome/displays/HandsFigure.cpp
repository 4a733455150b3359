/*
 * Places and paints a palm with the back of a hand moving over it, following the pose that
 * handsPose gives for a frame. The back's turn, scale and tilt take a limited set of steps, so
 * pictures of them can be kept in m_posed. preparePoses fills that store a few pictures at a time,
 * and paint draws from it, falling back to the upright picture under the painter's transform. Both
 * build their transforms with place and backTransform, which keeps the prepared poses matched to
 * the painted ones.
 */
#include "ui/metronome/displays/HandsFigure.h"

#include <QMatrix4x4>
#include <QPainter>

#include <cmath>

#include "ui/metronome/displays/BeatDisplayPictures.h"
#include "ui/metronome/displays/BeatPaint.h"

namespace ov::ui {

using namespace beatpaint;
using Picture = BeatPictureCache::Picture;

namespace {

constexpr int kHandPosesATick = 2;  // the raised hand's poses made in one go while it stands still

}  // namespace

// Both hands take 0.6 of the height, and the rest is split above and below: at H = 200 each is 120
// high, with the palm's top at 0.2 × 80 = 16 and the back's at 0.55 × 80 = 44.
HandsFigure::Place HandsFigure::place(double W, double H, const BeatFigureOptions& options) {
    Place h;
    const double hp = 0.6 * H, wp = beatpictures::kPalmAspect * hp;
    h.palm = QRectF((W - wp) / 2, (H - hp) * 0.2, wp, hp);
    const double hb = 0.6 * H, wb = beatpictures::kBackAspect * hb;
    h.back = QRectF((W - wb) / 2 + 0.15 * wb, (H - hb) * 0.55, wb, hb);
    if (options.handFlip)
        h.palmTransform = about(h.palm.center(), [&](QTransform& m) {
            // The call made last acts first on a point: the palm is mirrored about its centre,
            // then moved right and down.
            m.translate(0.23 * wp, 1);
            m.scale(-1, 1);
        });
    return h;
}

QTransform HandsFigure::backTransform(const HandsPose& pose, const QRectF& back) {
    // Its turn, scale and tilt follow the hump rounded to a step, so that a beat's frames take a few of them and
    // the pictures drawn for them are kept; only its move follows the hump itself.
    const double s = std::round(pose.hump * kPoseSteps) / kPoseSteps;
    const double d = pose.travel, e = pose.angle, g = pose.side, hb = back.height();
    QMatrix4x4 m;
    m.translate(float(d * g * pose.hump), float(d * pose.hump), 1.0f);
    m.scale(float(g * (1 + 0.1 * s)), float(1 + 0.1 * s), 1.0f);
    m.rotate(float(deg(-3 * kPi / 20)), 0, 0, 1);
    // Until the matching shift below, the origin is the middle of the hand's lower edge, so the
    // two tilts pivot there and not about the centre.
    m.translate(0, float(hb / 2), 0);
    m.rotate(float(deg(-e * s)), 1, 0, 0);
    m.rotate(float(deg(0.3 * e * s)), 0, 1, 0);
    m.translate(0, float(-hb / 2), 0);
    return about3d(back.center(), m);
}

// Poses already kept do not count towards the limit. A call that makes the last pose still returns
// false, and the next one, finding nothing to make, returns true. A picture too small to draw or
// one that cannot be prepared also ends the work with true, so a caller does not go on asking.
bool HandsFigure::preparePoses(const FigureFrame& f, double tempo, const BeatFigureOptions& options,
                               const BeatPictureCache& pictures, double ratio) {
    const Place h = place(f.W, f.H, options);
    if (h.back.width() < 1 || h.back.height() < 1) return true;
    const QTransform toDevice = QTransform::fromScale(ratio, ratio);
    int made = 0;
    if (options.handFlip)
        for (Picture which : {Picture::Palm, Picture::PalmLit}) {
            const QImage& image = pictures.picture(which, h.palm.size(), ratio);
            if (m_posed.hasPosed(image, h.palm, h.palmTransform * toDevice)) continue;
            if (!m_posed.preparePosed(image, h.palm, h.palmTransform * toDevice)) return true;
            ++made;
        }
    FigureFrame running = f;
    // The kept pictures serve the running hand, while the frame passed in may be idle.
    running.idle = false;
    const QImage& image = pictures.picture(Picture::Back, h.back.size(), ratio);
    for (int step = 0; step <= kPoseSteps && made < kHandPosesATick; ++step) {
        // The hump that rounds to this step.
        running.p = std::asin(double(step) / kPoseSteps) / kPi;
        const QTransform t = backTransform(handsPose(running, tempo, options), h.back);
        if (m_posed.hasPosed(image, h.back, t * toDevice)) continue;
        if (!m_posed.preparePosed(image, h.back, t * toDevice)) return true;
        ++made;
    }
    return made == 0;
}

void HandsFigure::paint(QPainter& p, const FigureFrame& f, double tempo, const BeatFigureOptions& options,
                        const BeatPictureCache& pictures, double ratio) {
    const HandsPose pose = handsPose(f, tempo, options);
    const Place h = place(f.W, f.H, options);
    const QRectF& back = h.back;
    const double wb = back.width(), hb = back.height(), s = pose.hump;

    p.save();
    // Combined with the painter's present transform, not put in its place, so the caller's placing
    // still holds.
    p.setTransform(h.palmTransform, true);
    const Picture palm = pose.palmLit ? Picture::PalmLit : Picture::Palm;
    // The size tests come first, so no picture is asked for an empty palm. An unmirrored palm
    // stands upright and goes straight to the picture cache.
    if (!options.handFlip || h.palm.width() < 1 || h.palm.height() < 1 ||
        !m_posed.drawPosed(p, pictures.picture(palm, h.palm.size(), ratio), h.palm))
        pictures.draw(p, palm, h.palm, ratio);
    p.restore();

    p.save();
    p.setTransform(backTransform(pose, back), true);
    // The raised hand's shadow falls further as it rises.
    p.save();
    // The offset is in the hand's own turned coordinates and runs from (−2, 4) at hump 0 to (−4,
    // −4) at hump 1.
    p.translate(-2 - 2 * s, 4 - 8 * s);
    // Multiplied into the present opacity, so a fade set by the caller also reaches the shadow.
    p.setOpacity(p.opacity() * 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(back.adjusted(0.1 * wb, 0.55 * hb, -0.1 * wb, -0.05 * hb));
    p.restore();
    // The asleep hand stands still; the raised one takes its kept pictures.
    if (f.idle || back.width() < 1 || back.height() < 1 ||
        !m_posed.drawPosed(p, pictures.picture(Picture::Back, back.size(), ratio), back))
        pictures.draw(p, f.idle ? Picture::BackAsleep : Picture::Back, back, ratio);
    p.restore();
}

}  // namespace ov::ui
