/*
 * Works out, as plain numbers, where the figures of an animated beat display stand at a given
 * moment. Option changes from taps, the beat's motion and the geometry are kept apart: BeatMotion
 * is the part that remembers something between calls, while the pose functions compute from their
 * arguments alone. Tempo and subdivision set the flash length and the mouth; successive beat
 * positions set the phase and the direction of travel. A caller copies these values into a
 * FigureFrame and hands it to the pose function of the figure on show. Coordinates are plot pixels
 * with y growing downwards.
 */
#include "ui/metronome/displays/AnimatedBeat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

constexpr double kPi = std::numbers::pi;
/// The single-precision constants of the flash rule, widened as the rule computes them.
constexpr double kFlashBase = double(0.2f);
constexpr double kFlashSlope = double(0.01f);

// fmod keeps the sign of its argument, so a negative x gives a result in (-1, 0], not a wrapped
// one. Callers that may hold the -1 phase from before the first beat raise it to 0 first if they
// want a fraction.
double frac(double x) { return std::fmod(x, 1.0); }

}  // namespace

int beatFigureAfterSwipe(int mode, bool leftwards) {
    // The second addition and modulo bring a negative remainder back into range: mode 10 gives 0,
    // and an out-of-range -3 gives -2, then 9.
    if (leftwards) return ((mode + 1) % kBeatFigureCount + kBeatFigureCount) % kBeatFigureCount;
    // Mode 0 wraps to the last figure, and a mode outside the range lands there too.
    return mode <= 0 || mode > kBeatFigureCount - 1 ? kBeatFigureCount - 1 : mode - 1;
}

double beatDisplayStripHeight(double height) {
    if (height > 300) return 38;
    if (height > 120) return 32;
    return 20;
}

BeatTapEffect applyBeatFigureTap(int mode, bool basicPage, BeatFigureOptions& o) {
    switch (static_cast<BeatFigure>(mode)) {
        case BeatFigure::Grids:
            // Off the basic page this figure shows the beat grids, which have no option for a tap
            // to change.
            if (!basicPage) return BeatTapEffect::None;
            o.eyePong = !o.eyePong;
            return BeatTapEffect::Repaint;
        case BeatFigure::Boxes:
            // (flash, pulse): both → flash only → pulse only → both; neither stays neither.
            if (o.boxFlash && o.pulseBeat) {
                o.pulseBeat = false;
            } else if (o.boxFlash) {
                o.boxFlash = false;
                o.pulseBeat = true;
            } else if (o.pulseBeat) {
                o.boxFlash = true;
            } else {
                return BeatTapEffect::None;
            }
            return BeatTapEffect::Repaint;
        case BeatFigure::Wipers:
            o.oneDirection = !o.oneDirection;
            return BeatTapEffect::Repaint;
        case BeatFigure::SmileWiper:
            // bouncerPose reads this option too, so a tap here also dims the bouncer's face
            // slightly.
            o.depthPong = !o.depthPong;
            return BeatTapEffect::Repaint;
        case BeatFigure::SmileBouncer:
            // Boxes uses the same flag. If Boxes stood at flash only, a tap here leaves it with
            // neither option, a state its own taps don't leave.
            o.boxFlash = !o.boxFlash;
            return BeatTapEffect::Repaint;
        case BeatFigure::Pendulum:
            o.pulseSubdiv = !o.pulseSubdiv;
            return BeatTapEffect::Repaint;
        case BeatFigure::Whip:
            o.whipFlip = !o.whipFlip;
            return BeatTapEffect::Repaint;
        case BeatFigure::Shoe:
            if (o.twoShoes) {
                o.blueShoe = !o.blueShoe;
                return BeatTapEffect::Repaint;
            }
            // One shoe: taps alternate between flipping it and, while unflipping, swapping toe and heel.
            if (o.shoeFlip) {
                // Starting unflipped, four taps make a full round: flip, unflip with the toe and
                // heel swapped, flip, unflip with the swap undone.
                o.shoeFlip = false;
                o.heelTap = !o.heelTap;
                return BeatTapEffect::ShoeLayout;
            }
            o.shoeFlip = true;
            return BeatTapEffect::Repaint;
        case BeatFigure::Hands:
            o.handFlip = !o.handFlip;
            return BeatTapEffect::Repaint;
        case BeatFigure::Timer:
            o.timerBoxFlash = !o.timerBoxFlash;
            return BeatTapEffect::Repaint;
        case BeatFigure::Tuner:
            break;
    }
    return BeatTapEffect::None;
}

BeatTapEffect applyBeatFigureTwoFingerTap(int mode, BeatFigureOptions& o) {
    if (mode != int(BeatFigure::Shoe)) return BeatTapEffect::None;
    o.twoShoes = !o.twoShoes;
    return BeatTapEffect::ShoeLayout;
}

// ---- BeatMotion ----

bool BeatMotion::setTempo(double bpm) {
    // An unchanged tempo returns before the flash length is computed, so a new subdivision count
    // must be set before the new tempo to count in it.
    if (bpm == m_tempo) return false;
    m_tempo = bpm;
    const int n = std::max(1, m_subdivisions);
    // This comes to about 0.002 per bpm. At 120 bpm it gives 0.24 of a beat. Two subdivisions
    // allow up to 0.25, so 0.24 stands; four allow 0.125, which then wins. The lower bound is
    // applied last, so the length stays positive and can be divided by.
    const double byTempo = kFlashBase * (1.0 + (bpm - 100.0) * kFlashSlope);
    m_flashLength = std::max(kMinFlashLength, std::min(1.0 / (2.0 * n), byTempo));
    // The number of beats the bouncer takes to cross the plot: 120 bpm gives 5, tempos below 60
    // give 2, and 330 or more give 12.
    m_bounceDivisions = std::clamp(int(bpm / 30.0 + 1.0), 2, 12);
    updateLook();
    return true;
}

bool BeatMotion::setSubdivisions(int pulsesPerBeat) {
    if (pulsesPerBeat == m_subdivisions) return false;
    m_subdivisions = pulsesPerBeat;
    updateLook();
    return true;
}

void BeatMotion::updateLook() {
    if (m_tempo > 0 && m_subdivisions > 0) {
        // At 120 bpm with four subdivisions this is 0.125 s, which opens the mouth and fills the
        // smile. With two it is 0.25 s, which does neither, as the limits are strict.
        m_subdivisionSeconds = double(60.0f / (float(m_tempo) * float(m_subdivisions)));
    } else {
        m_subdivisionSeconds = 0.0;  // not known yet: the calm face
    }
    // Without this test the 0 that stands for an unknown interval would pass as extremely fast.
    const bool known = m_subdivisionSeconds > 0;
    m_openMouth = known && m_subdivisionSeconds < kOpenMouthSeconds;
    m_filledSmile = known && m_subdivisionSeconds < kFilledSmileSeconds;
}

bool BeatMotion::setBeatPosition(double beats, int mode, bool oneDirection) {
    // A NaN stored as the phase would make each later comparison with it false, so it is refused
    // here.
    if (!std::isfinite(beats)) return false;
    double p = std::fmod(beats, 1.0);
    if (p < 0) p += 1.0;  // count-in positions are negative
    // Adding 1 to a tiny negative remainder can round to exactly 1, which belongs to the next
    // beat's start.
    if (p >= 1.0) p = 0.0;
    const double a = m_phase;
    // A drop of more than half a beat is taken as a new beat: 0.95 to 0.05 turns the direction,
    // while 0.6 to 0.3 is a small step back and doesn't. The initial phase of -1 can't drop, so
    // the first beat keeps the direction.
    if (p < a && std::abs(a - p) > 0.5) {
        if (oneDirection && mode == int(BeatFigure::Wipers)) {
            // one way only
        } else if (mode == int(BeatFigure::SmileBouncer) && m_bounceDivisions >= 2) {
            // The bouncer turns after a whole crossing, not at each beat. The test is >= because a
            // slower tempo can lower the number of divisions below the count already reached.
            if (++m_bounceCurrDiv >= m_bounceDivisions) {
                m_bounceCurrDiv = 0;
                m_directionUp = !m_directionUp;
            }
        } else {
            m_directionUp = !m_directionUp;
        }
    }
    const double stored = double(float(p));  // the phase is kept in single precision
    // Both sides have been rounded to single precision, so a movement too small to survive the
    // rounding asks for no repaint.
    if (stored == a) return false;
    m_phase = stored;
    return true;
}

void BeatMotion::resetDirection() {
    m_directionUp = true;
    // No position is below 0, so the first one after a reset can't be mistaken for a new beat and
    // turn the direction.
    m_phase = 0.0;
    m_bounceCurrDiv = 0;
}

double BeatMotion::flashProgress(double p) const { return std::min(frac(p) / m_flashLength, 1.0); }

double BeatMotion::longFlashProgress(double p) const { return std::min(frac(p) / (1.5 * m_flashLength), 1.0); }

bool BeatMotion::flashing(double p, int mode, const BeatFigureOptions& o) const {
    // Boxes uses the flash colour only while both of its options are on; the other figures flash
    // whatever the options say.
    return p < m_flashLength && (mode != int(BeatFigure::Boxes) || (o.boxFlash && o.pulseBeat));
}

TempoBand tempoBand(double bpm) {
    // The limits belong to the slower band: 140 is Medium and 100 is Slow.
    if (bpm > 140) return TempoBand::Fast;
    if (bpm > 100) return TempoBand::Medium;
    return TempoBand::Slow;
}

// ---- figures ----

BoxesPose boxesPose(const FigureFrame& f, const BeatFigureOptions& o, double flashLength) {
    BoxesPose pose;
    double lambda = 0.8 * flashLength;
    double q = frac(f.p);
    if (o.pulseSubdiv) {
        const int n = std::max(1, f.subdivisions);
        // With subdivisions pulsing, q runs from 0 to 1 within one subdivision, so the pulse
        // length is scaled by the same n and lasts as long as before. For a flash length of 0.24
        // and n = 2, lambda is 0.384; at phase 0.096 q is 0.192 and the pulse is half over.
        lambda *= n;
        q = frac(n * f.p);
    }
    const double kappa = lambda > 0 ? std::min(q / lambda, 1.0) : 1.0;
    // With pulseBeat the box fills the plot at the beat and shrinks to an inset of 0.2 H as the
    // flash ends. Without it the box stays put and the face takes the beat's pulse instead.
    const double i = o.pulseBeat ? 0.2 * f.H * f.phi : 0.2 * f.H;
    pose.box = QRectF(i, i, f.W - 2 * i, f.H - 2 * i);
    if (f.openMouth) {
        // The subdivision pulse is left out when subdivisions are this short; only the beat's
        // pulse remains.
        pose.faceScale = o.pulseBeat ? 1.0 : 1.0 + 0.18 * (1.0 - f.phi);
    } else {
        pose.faceScale = 1.0 + 0.12 * (1.0 - kappa) + (o.pulseBeat ? 0.0 : 0.18 * (1.0 - f.phi));
    }
    return pose;
}

WiperPose wiperPose(const FigureFrame& f) {
    WiperPose pose;
    const double e = std::min(0.07 * f.W, 72.0);
    const double t = f.up ? f.p : 1.0 - f.p;
    const double c = std::clamp(e / 2 + (f.W - e) * t, e / 2, std::max(e / 2, f.W - e / 2));
    // The bar loses this much at both ends. Late in the beat, with the flash over, m nears 0.4 H
    // and about a fifth of the height is left.
    const double m = 0.4 * f.p * f.H * f.phi;
    pose.bar = QRectF(c - e / 2, m, e, f.H - 2 * m);
    pose.opacity = 1.0 - 0.4 * f.p * f.phi;
    return pose;
}

SmileWiperPose smileWiperPose(const FigureFrame& f, const BeatFigureOptions& o) {
    SmileWiperPose pose;
    const double fw = 0.5 * f.Hv * (0.5 * f.psi + 0.3);
    const double t = f.up ? f.p : 1.0 - f.p;
    // The face is sized by the display's height, so on a narrow plot fw can exceed W. The inner
    // max then keeps the upper bound from falling below the lower one, which std::clamp doesn't
    // allow.
    const double u = std::clamp(fw / 2 + (f.W - fw) * t, fw / 2, std::max(fw / 2, f.W - fw / 2));
    // With depthPong the face follows half a turn, nearest at mid-beat where the sine peaks, and w
    // swings the gaze from one side to the other. Otherwise fixed values hold one pose.
    const double A = o.depthPong ? std::sin(kPi * f.p) : 0.65;
    const double w = o.depthPong ? std::cos(kPi * f.p) : -0.8;
    const double K = 0.6 + 0.4 * A;
    pose.face.translate = QPointF(u - f.W / 2, 0);
    pose.face.scaleX = K * ((0.3 * A + 0.4) * f.psi + 0.3);
    pose.face.scaleY = K;
    pose.face.opacity = o.depthPong ? 0.3 * A + 0.7 : 1.0;
    const double Q = 0.12 * f.H * w;
    pose.face.gazeShift = f.up ? -Q : Q;
    pose.face.gazeSqueeze = 0.55 + 0.45 * (1.0 - std::abs(w));
    pose.face.eyeScale = f.openMouth ? 1.15 : 1.0;
    const double r = 0.2 * f.H;
    pose.paddleWidth = 0.08 * f.H;
    pose.leftInset = r;
    pose.rightInset = r;
    // The paddle the face is just leaving stretches to full height at the beat. Its inset grows to
    // half of r during the long flash, then returns to r.
    if (f.psi < 1.0) (f.up ? pose.leftInset : pose.rightInset) = 0.5 * f.psi * r;
    pose.leftActive = f.up;
    return pose;
}

BouncerPose bouncerPose(const FigureFrame& f, const BeatFigureOptions& o) {
    BouncerPose pose;
    const double z = 0.4 * f.Hv;
    const int D = std::max(1, f.bounceDivisions);
    const int k = f.bounceCurrDiv;
    const double step = (f.W - 0.8 * z) / D;
    const double b = frac(f.p);
    // Going up, the face has covered k + p steps from the left; coming back, D - k - p remain.
    // With D = 4, k = 1 and p = 0.5 that is 1.5 and 2.5 steps.
    double u = f.up ? 0.4 * z + step * (k + f.p) : 0.4 * z + step * (D - 1 - k + 1 - f.p);
    // After a drop in tempo k may still belong to a larger D; the clamp then holds the face inside
    // the plot.
    u = std::clamp(u, 0.4 * z, std::max(0.4 * z, f.W - 0.4 * z));
    const double a = f.H - 0.75 * z;
    const bool even = k % 2 == 0;
    double y;
    if (D == 2) {
        // Two beats per crossing make one bounce: from mid-height to an edge and back, at the top
        // going up and at the bottom coming back.
        y = (a / 2) * (even ? b : 1.0 - b);
        if (f.up) y = -y;
    } else if (D % 2 == 0) {
        y = even ? a * (0.5 - b) : a * (b - 0.5);
    } else {
        // An odd crossing ends at the opposite edge from its start, so the way back begins with
        // the other slope. Otherwise the face would jump from edge to edge at the turn; an even D
        // ends where it began and needs no such swap.
        y = (even == f.up) ? a * (0.5 - b) : a * (b - 0.5);
    }
    pose.face.translate = QPointF(u - f.W / 2, y);
    // These constants match smileWiperPose without depthPong once the long flash is over: 0.86 *
    // (0.595 + 0.3) = 0.7697, and likewise 0.096 for the gaze and 0.64 for its squeeze.
    pose.face.scaleX = 0.7697;
    pose.face.scaleY = 0.86 * (0.7 + 0.3 * f.psi);
    pose.face.opacity = o.depthPong ? 0.895 : 1.0;
    pose.face.gazeShift = f.up ? 0.096 * f.H : -0.096 * f.H;
    pose.face.gazeSqueeze = 0.64;
    pose.face.eyeScale = f.openMouth ? 1.15 : 1.0;
    pose.frameWidth = 0.04 * f.H;
    return pose;
}

PendulumPose pendulumPose(const FigureFrame& f) {
    PendulumPose pose;
    pose.opacity = f.idle ? 0.3 : 1.0;
    pose.discActive = f.phi < 1.0;
    const double yp = 0.84 * f.H;
    pose.pivot = QPointF(f.W / 2, yp);
    pose.rodTop = 0.08 * f.H;
    // The swing is centred on the upright: p from 0 to 1 takes the rod from -5π/16 to 5π/16, or
    // 56.25 degrees to either side.
    pose.angleRad = ((f.up ? f.p : 1.0 - f.p) - 0.5) * (5.0 * kPi / 8.0);
    pose.lineWidth = std::clamp(0.1 * f.H, 4.0, 16.0) * (f.idle ? 1.0 : 1.0 + 1.2 * (1.0 - f.phi));
    const double sigma = f.openMouth ? 0.6 : 0.6 * (1.0 + 0.12 * (1.0 - f.phi));
    // The face's transform starts from the plot's centre, so this offset of 0.34 H moves its
    // origin onto the pivot, about which it then turns.
    pose.face.translate = QPointF(0, yp - 0.5 * f.H);
    pose.face.rotationRad = pose.angleRad;
    pose.face.scaleX = sigma;
    pose.face.scaleY = sigma;
    return pose;
}

WhipPose whipPose(const FigureFrame& f, const BeatFigureOptions& o) {
    WhipPose pose;
    const double m0 = 0.08 * f.H;
    const double p = f.p;
    // The fourth power makes the outer points trail the inner ones: at p = 0.5 they have covered
    // 0.0625 of the way. Both arrive together at p = 1, exactly where the opposite direction
    // starts, so the whip doesn't jump at the turn.
    const double t = p * p * p * p;
    const bool forward = f.idle || f.up;
    const double L = m0, R = f.W - m0, T = m0, B = f.H - m0;
    if (!o.whipFlip) {
        const double m = f.W - 2 * m0;
        if (forward)
            pose.points = {QPointF(L + t * m, T), QPointF(L + p * m, T), QPointF(L + (1 - p) * m, B),
                           QPointF(R - t * m, B)};
        else
            pose.points = {QPointF(R - t * m, T), QPointF(L + (1 - p) * m, T), QPointF(L + p * m, B),
                           QPointF(L + t * m, B)};
    } else {
        const double m = f.H - 2 * m0;
        if (forward)
            pose.points = {QPointF(L, T + t * m), QPointF(L, T + p * m), QPointF(R, T + (1 - p) * m),
                           QPointF(R, B - t * m)};
        else
            pose.points = {QPointF(L, B - t * m), QPointF(L, T + (1 - p) * m), QPointF(R, T + p * m),
                           QPointF(R, T + t * m)};
    }
    pose.lineWidth = std::clamp(0.1 * f.H, 4.0, 16.0);
    pose.opacity = f.idle ? 0.3 : 1.0;
    return pose;
}

ShoePose shoePose(const FigureFrame& f, double bpm) {
    ShoePose pose;
    double c = kPi / 5;
    switch (tempoBand(bpm)) {
        case TempoBand::Fast:
            c = kPi / 10;
            break;
        case TempoBand::Medium:
            c = 3 * kPi / 20;
            break;
        case TempoBand::Slow:
            break;
    }
    // The hump rises from 0 to 1 at mid-beat and falls back, so the shoe is down on the beat. At a
    // slow tempo the lift peaks at -π/10, or 18 degrees.
    pose.hump = f.idle ? 0.0 : std::sin(kPi * f.p);
    pose.lift = -0.5 * c * pose.hump;
    return pose;
}

HandsPose handsPose(const FigureFrame& f, double bpm, const BeatFigureOptions& o) {
    HandsPose pose;
    switch (tempoBand(bpm)) {
        case TempoBand::Fast:
            pose.travel = 0.04 * f.H;
            pose.angle = kPi / 10;
            break;
        case TempoBand::Medium:
            pose.travel = 0.06 * f.H;
            pose.angle = 3 * kPi / 20;
            break;
        case TempoBand::Slow:
            pose.travel = 0.08 * f.H;
            pose.angle = kPi / 5;
            break;
    }
    pose.side = o.handFlip ? -1.0 : 1.0;
    pose.hump = f.idle ? 0.0 : std::sin(kPi * f.p);
    pose.palmLit = f.phi < 1.0 && !f.idle;
    return pose;
}

TimerFramePose timerFramePose(const FigureFrame& f, double elapsed, double limit) {
    TimerFramePose pose;
    pose.lineWidth = std::clamp(0.02 * f.H, 2.0, 20.0);
    // A limit of 0 or a non-finite elapsed time leaves the outline whole; 30 s of 120 s gives
    // 0.25.
    pose.drained = limit > 0 && std::isfinite(elapsed) ? std::clamp(elapsed / limit, 0.0, 1.0) : 0.0;
    return pose;
}

double practiceTimerLimit(bool timedEventStarted, double timedEventTarget, bool useOverallTimeLimit,
                          double overallTimeLimit, int overallBarLimit, int beatsPerBar, double bpm) {
    if (timedEventStarted) return timedEventTarget;
    if (useOverallTimeLimit) return overallTimeLimit;
    // Eight bars of four beats at 120 bpm give 8 * 4 * 60 / 120 = 16 s. A bar of 0 beats counts as
    // one beat.
    if (overallBarLimit >= 1 && bpm > 0) return overallBarLimit * std::max(1, beatsPerBar) * 60.0 / bpm;
    return 0.0;
}

}  // namespace ov::ui
