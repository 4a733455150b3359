/*
 * Computes and paints a round face for practice statistics, surrounded by progress rings for the
 * activities that have a goal. SessionFace::setup() turns the totals into presence flags and
 * progress ratios, layout() turns the ratios into radii and widths, and paint() draws rings, face
 * and icons from both. setup() therefore has to run before painting for the picture to reflect new
 * data. The widget at the end holds one such face and repaints it, scaled about its centre.
 * Activities are identified throughout by their index from the innermost ring outwards.
 */
#include "ui/stats/SessionStatsCircle.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
constexpr double kPi = std::numbers::pi;
// Angles here are in radians with y pointing down, so 0 is at 3 o'clock and growing angles run
// clockwise.
constexpr double kTop = -kPi / 2;

QColor rgb255(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// The activities' colour pairs: the ring runs from the second colour at its start to the first at its tip.
const QColor kHead = rgb255(0.2, 1.0, 0.2);
const QColor kOverall = rgb255(1.0, 240 / 255.0, 0), kOverall2 = rgb255(239 / 255.0, 1.0, 46 / 255.0);
const QColor kMet = rgb255(16 / 255.0, 77 / 255.0, 1.0), kMet2 = rgb255(58 / 255.0, 132 / 255.0, 1.0);
const QColor kRecord = rgb255(1.0, 0, 0), kRecord2 = rgb255(1.0, 83 / 255.0, 0);
const QColor kAnalysis = rgb255(88 / 255.0, 0, 1.0), kAnalysis2 = rgb255(166 / 255.0, 34 / 255.0, 1.0);
const QColor kSound = rgb255(58 / 255.0, 132 / 255.0, 1.0), kSound2 = rgb255(0, 1.0, 1.0);

double degrees(double radians) { return radians * 180.0 / kPi; }

/// An arc path clockwise on screen from angle a to b (radians, −π/2 at 12 o'clock).
QPainterPath arc(QPointF c, double r, double a, double b) {
    QPainterPath path;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Starts the path on the arc; arcTo() alone would first draw a line from the path's origin.
    path.arcMoveTo(box, -degrees(a));
    // Qt measures arc angles in degrees counter-clockwise, hence the negation. A quarter ring from
    // kTop starts at 90 and sweeps -90, ending at 3 o'clock.
    path.arcTo(box, -degrees(a), -degrees(b - a));
    return path;
}

QPointF onCircle(QPointF c, double r, double angle) {
    return {c.x() + r * std::cos(angle), c.y() + r * std::sin(angle)};
}

// Serves as the round end of a ring whose pen has flat caps, so that each end can have its own
// colour. It leaves the painter's pen and brush changed.
void dot(QPainter& p, QPointF at, double width, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, width / 2, width / 2);
}

}  // namespace

// The tip stops at one full lap, and anything beyond that is described by the overlay. Progress
// 0.5 puts the tip at 6 o'clock with no overlay; 1.25 gives a full ring plus an overlay from the
// top to 3 o'clock.
ActivityRingGeometry activityRingGeometry(double progress) {
    ActivityRingGeometry g;
    g.tipAngle = kTop + 2 * kPi * std::min(progress, 1.0);
    // From seven eighths of a lap the tip comes close to the ring's start, so its end is drawn
    // again on top.
    if (progress >= 0.875) {
        g.overlay = true;
        g.overlayEnd = kTop + 2 * kPi * std::fmod(progress, 1.0);
        // fmod() turns 1.0 into 0, which would put the overlay's end a whole lap back and its
        // start with it, so the end is set to the full lap explicitly.
        if (progress <= 1.0 && std::fmod(progress, 1.0) == 0.0) g.overlayEnd = kTop + 2 * kPi;  // exactly one lap
        // Past one lap the overlay is the whole second stretch from the top; before that it is
        // only the last eighth of a lap. At 0.9 it covers 0.775 to 0.9.
        g.overlayStart = progress > 1.0 ? kTop : g.overlayEnd - kPi / 4;
    }
    return g;
}

// Paints back to front: start dot, first lap, tip dot, then for an overlay its shadow, arc and
// final dot. The painter's state is restored at the end.
void paintActivityRing(QPainter& p, QPointF c, double radius, double lineWidth, double progress, const QColor& first,
                       const QColor& last) {
    const ActivityRingGeometry g = activityRingGeometry(progress);
    p.save();
    // Conic positions run counter-clockwise from 12 o'clock; the arc runs clockwise, so its tip sits at 1 - p.
    auto gradientFor = [&](double fraction) {
        QConicalGradient grad(c, 90.0);
        // For a fraction of 0.25 the tip stop is 0.75. The arc covers positions 1.0 down to 0.75,
        // so it blends from the last colour at 12 o'clock to the first at its tip; the rest of the
        // cone is never seen.
        const double tip = std::clamp(1.0 - fraction, 0.0, 1.0);
        grad.setColorAt(0.0, first);
        grad.setColorAt(tip, first);
        grad.setColorAt(1.0, last);
        return grad;
    };
    dot(p, onCircle(c, radius, kTop), lineWidth, last);
    if (progress > 0) {
        QPen pen(QBrush(gradientFor(std::min(progress, 1.0))), lineWidth, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc(c, radius, kTop, g.tipAngle));
    }
    dot(p, onCircle(c, radius, g.tipAngle), lineWidth, first);
    if (g.overlay) {
        const QPointF tip = onCircle(c, radius, g.overlayEnd);
        // The shadow under the tip lifts the ring's end off the lap below it.
        QRadialGradient shadow(tip, lineWidth);
        shadow.setColorAt(0.0, QColor(0, 0, 0, 200));
        shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        // The shadow is twice as wide as the ring. Drawing it before the overlay lets the arc and
        // the tip dot cover its near side, so along the ring it shows only ahead of the tip.
        p.drawEllipse(tip, lineWidth, lineWidth);
        const double f = progress > 1.0 ? std::fmod(progress, 1.0) : 1.0;
        QConicalGradient grad(c, 90.0);
        grad.setColorAt(0.0, first);
        grad.setColorAt(std::clamp(1.0 - f, 0.0, 1.0), first);
        grad.setColorAt(1.0, progress > 1.0 ? last : first);
        // Only a second lap gets a gradient of its own. The short overlay of a first lap lies next
        // to the tip and takes the tip's plain colour.
        p.setPen(QPen(QBrush(progress > 1.0 ? QBrush(grad) : QBrush(first)), lineWidth, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc(c, radius, g.overlayStart, g.overlayEnd));
        dot(p, tip, lineWidth, first);
    }
    p.restore();
}

void SessionFace::setup(const SessionStatsAggrResults& s, const MetStatsAggrResults& m, const RecStatsAggrResults& r,
                        const ToneGenSummary* t) {
    // The sound summary may be null, and then counts as no sound and zero progress. A presence
    // flag needs both its switch and some data.
    hasSound = showSound && t && t->count >= 1 && t->group.duration > 0;
    hasAnalysis = showAnalysis && s.session.analysisPageDuration > 0;
    hasUsage = showGeneralUsage && s.session.duration > 0;
    hasMet = showMet && m.totalDuration > 0;
    hasRecording = showRecord && r.totalDuration > 0;
    // A goal of zero or less yields 0, which means no ring. Otherwise 45 against a goal of 60
    // gives 0.75, and values above 1 are kept for the second lap. The switches play no part in
    // these ratios.
    auto ratio = [](double value, double goal) { return goal > 0 ? value / goal : 0.0; };
    progress.overallGoal = ratio(s.session.duration, goals.overallGoal);
    progress.metGoal = ratio(m.totalDuration, goals.metGoal);
    progress.soundGoal = ratio(t ? t->group.duration : 0.0, goals.soundGoal);
    progress.analysisGoal = ratio(s.session.analysisPageDuration, goals.analysisGoal);
    // Recording is measured by the number of recordings, while the other goals compare durations.
    progress.recordGoal = ratio(r.count, goals.recordGoal);
}

bool SessionFace::goalReached() const {
    // The comparison is strict and the float 0.99 lies slightly above the double, so a ratio of
    // exactly 0.99 does not count as reached.
    const double reached = double(0.99f);
    return (hasUsage && progress.overallGoal > reached) || (hasSound && progress.soundGoal > reached) ||
           (hasMet && progress.metGoal > reached) || (hasRecording && progress.recordGoal > reached) ||
           (hasAnalysis && progress.analysisGoal > reached);
}

// Reaching a goal takes precedence over singing, and small icons on the rings rule it out too.
bool SessionFace::singing() const {
    return !goalReached() && hasRecording && !(showGoalProgressBars && showSmallIconsWithBars);
}

SessionFace::Layout SessionFace::layout(QSizeF size) const {
    Layout l;
    // Two pixels are taken off the shorter side, which leaves a margin of one on each side of the
    // circle.
    const double E = float(std::min(size.width() - 2, size.height() - 2));
    l.extent = E;
    if (!showGoalProgressBars) {
        l.headRadius = 0.3 * E;
        return l;
    }
    // Inner to outer: sound, analysis, recording, metronome, overall.
    const struct {
        double progress;
        QColor first, last;
    } order[] = {{progress.soundGoal, kSound2, kSound},
                 {progress.analysisGoal, kAnalysis2, kAnalysis},
                 {progress.recordGoal, kRecord2, kRecord},
                 {progress.metGoal, kMet2, kMet},
                 {progress.overallGoal, kOverall2, kOverall}};
    int n = 0;
    for (const auto& o : order)
        n += o.progress > 0 ? 1 : 0;
    // Rings take a tenth of the extent each until together they would exceed 0.4 of it. For an
    // extent of 200, one ring is 20 wide and five are 16 each.
    const double w = n == 0 ? 0.0 : std::min(0.1 * E, 0.4 * E / n);
    l.ringWidth = w;
    // The head gives way to the rings but always cedes at least 0.2 of the extent. At 200, one
    // ring leaves a radius of 98 - 40 = 58, and five leave 98 - 80 = 18.
    l.headRadius = n == 0 ? 0.3 * E : 0.49 * E - std::max(std::min(n * w, 0.4 * E), 0.2 * E);
    // With five rings at extent 200 the first radius is 18 + 10.4 = 28.4 and the last 92.4. Its
    // line of 14.4 ends at 99.6, just inside the circle of radius 100.
    double r = l.headRadius + (n <= 1 ? 1.2 * w : 0.65 * w);
    for (int i = 0; i < 5; ++i) {
        // Written as a negation so that NaN is skipped as well.
        if (!(order[i].progress > 0)) continue;
        // The line is a tenth narrower than the step between radii, which leaves a gap between
        // neighbours. The index is stored because skipped activities shift positions in the list.
        l.rings.push_back({r, 0.9 * w, order[i].progress, order[i].first, order[i].last, i});
        r += w;
    }
    return l;
}

namespace {

void paintMetronome(QPainter& p, QPointF c, double h, const QColor& color) {
    QPainterPath body;
    body.moveTo(c.x() - 0.55 * h, c.y() + 0.8 * h);
    body.lineTo(c.x() + 0.55 * h, c.y() + 0.8 * h);
    body.lineTo(c.x() + 0.25 * h, c.y() - 0.8 * h);
    body.lineTo(c.x() - 0.25 * h, c.y() - 0.8 * h);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(body);
    p.setPen(QPen(QColor(0, 0, 0, 200), std::max(1.0, 0.12 * h), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x(), c.y() + 0.5 * h), QPointF(c.x() + 0.45 * h, c.y() - 0.7 * h));
}

void paintMicrophone(QPainter& p, QPointF c, double h, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(c.x() - 0.3 * h, c.y() - 0.9 * h, 0.6 * h, 1.1 * h), 0.3 * h, 0.3 * h);
    p.setPen(QPen(color, std::max(1.0, 0.12 * h), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree counter-clockwise, so this is the lower half of
    // the circle, a cradle below the capsule.
    p.drawArc(QRectF(c.x() - 0.5 * h, c.y() - 0.5 * h, h, h), 180 * 16, 180 * 16);
    p.drawLine(QPointF(c.x(), c.y() + 0.5 * h), QPointF(c.x(), c.y() + 0.9 * h));
}

void paintStopwatch(QPainter& p, QPointF c, double h, const QColor& color) {
    p.setPen(QPen(color, std::max(1.0, 0.15 * h)));
    p.setBrush(Qt::NoBrush);
    // The dial sits a little low to make room for the button, whose stem starts at the dial's
    // upper edge, 0.65 h above the centre.
    p.drawEllipse(QPointF(c.x(), c.y() + 0.1 * h), 0.75 * h, 0.75 * h);
    p.drawLine(QPointF(c.x(), c.y() - 0.65 * h), QPointF(c.x(), c.y() - 0.95 * h));
    p.drawLine(QPointF(c.x(), c.y() + 0.1 * h), QPointF(c.x() + 0.35 * h, c.y() - 0.25 * h));
}

void paintHeadphones(QPainter& p, double cx, double y, double k, bool small, const QColor& color) {
    const double e = small ? 0.5 : 0.6, f = small ? 0.35 : 0.3;
    p.setPen(QPen(color, (small ? 0.18 : 0.09) * k, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The band over the top, then the two cups.
    p.drawPath(arc({cx, y}, 2 * e * k, 0.95 * kPi, 2.05 * kPi));
    p.drawPath(arc({cx - 2 * e * k, y - f * k / 2}, f * k, 0.5 * kPi, 1.55 * kPi));
    p.drawPath(arc({cx + 2 * e * k, y - f * k / 2}, f * k, -0.45 * kPi, 0.5 * kPi));
}

void paintGlasses(QPainter& p, double cx, double y, double s, bool small, const QColor& stroke, const QColor& fill) {
    const double G = 2 * s, N = 0.14 * G;
    // With s equal to the head's radius, G / 6 is the distance of the face's eyes from the centre,
    // so each lens surrounds an eye. The lenses reach N inwards and 1.4 N outwards.
    const QRectF left(cx - G / 6 - 1.4 * N, y - N, 2.4 * N, 2 * N);
    const QRectF right(cx + G / 6 - N, y - N, 2.4 * N, 2 * N);
    p.setPen(QPen(stroke, (small ? 0.1 : 0.04) * G));
    p.setBrush(fill);
    p.drawRoundedRect(left, 0.3 * N, 0.3 * N);
    p.drawRoundedRect(right, 0.3 * N, 0.3 * N);
    p.drawLine(QPointF(right.right(), y), QPointF(cx + 0.95 * s, y));
    p.drawLine(QPointF(left.left(), y), QPointF(cx - 0.95 * s, y));
    p.drawLine(QPointF(left.right(), y), QPointF(right.left(), y));
}

/// A face at rest with a question: the thinking face of an empty period.
void paintThinkingFace(QPainter& p, QPointF c, double side, double alpha) {
    p.save();
    p.setOpacity(alpha);
    const double r = side / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 80));
    p.drawEllipse(c, r * 0.8, r * 0.8);
    p.setPen(QPen(Qt::black, std::max(1.0, 0.1 * r), Qt::SolidLine, Qt::RoundCap));
    // A point drawn with a round-capped pen appears as a disc as wide as the pen.
    p.drawPoint(QPointF(c.x() - 0.3 * r, c.y() - 0.2 * r));
    p.drawPoint(QPointF(c.x() + 0.3 * r, c.y() - 0.2 * r));
    p.setPen(QPen(Qt::black, std::max(1.0, 0.06 * r), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - 0.25 * r, c.y() + 0.35 * r), QPointF(c.x() + 0.15 * r, c.y() + 0.28 * r));
    QPainterPath q;
    q.moveTo(c.x() + 0.3 * r, c.y() - 0.75 * r);
    q.cubicTo(c.x() + 0.3 * r, c.y() - 1.05 * r, c.x() + 0.75 * r, c.y() - 1.05 * r, c.x() + 0.75 * r, c.y() - 0.8 * r);
    q.cubicTo(c.x() + 0.75 * r, c.y() - 0.6 * r, c.x() + 0.52 * r, c.y() - 0.6 * r, c.x() + 0.52 * r, c.y() - 0.42 * r);
    p.setPen(QPen(Qt::white, std::max(1.0, 0.08 * r), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(q);
    p.drawPoint(QPointF(c.x() + 0.52 * r, c.y() - 0.28 * r));
    p.restore();
}

}  // namespace

void SessionFace::paint(QPainter& p, const QRectF& rect) const {
    const Layout l = layout(rect.size());
    const double E = l.extent;
    // Returning before save() keeps the painter's state stack balanced.
    if (E <= 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect.center();
    const double cx = c.x(), cy = c.y(), R = l.headRadius, D = 2 * R, w = l.ringWidth;
    const bool rings = showGoalProgressBars;
    const bool smallIcons = rings && showSmallIconsWithBars;
    if (showBgLayer) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(c, E / 2, E / 2);
    }
    // The rings, each with its activity's icon at its top when the icons sit on the rings.
    double iconY[5] = {cy, cy, cy, cy, cy};
    for (const Ring& ring : l.rings) {
        paintActivityRing(p, c, ring.radius, ring.lineWidth, ring.progress, ring.first, ring.last);
        if (smallIcons) iconY[ring.activity] = cy - ring.radius;
    }
    // An icon can be forced on without data; the forced flags affect the icons only, not the face.
    const bool mayMet = alwaysShowMet || hasMet, maySound = alwaysShowSound || hasSound;
    const bool mayAnalysis = alwaysShowAnalysis || hasAnalysis, mayRecord = alwaysShowRecord || hasRecording;

    // The face.
    const bool data = anyData();
    const bool thinking = !data && showQuestionFaceWhenEmpty;
    if (thinking) {
        paintThinkingFace(p, c, 0.8 * E, 0.5);
    } else {
        const double alpha = data ? 1.0 : 0.5;
        p.save();
        p.setOpacity(alpha);
        p.setPen(Qt::NoPen);
        p.setBrush(kHead);
        p.drawEllipse(c, R, R);
        p.setPen(QPen(Qt::black, 0.1 * D, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(cx - D / 6, cy - D / 6));
        p.drawPoint(QPointF(cx + D / 6, cy - D / 6));
        if (singing()) {
            p.setPen(QPen(Qt::black, 0.04 * D));
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(cx - 0.25 * D, cy + 0.075 * D, 0.5 * D, 0.25 * D));
        } else {
            QPainterPath smile;
            smile.moveTo(cx - 0.3 * D, cy + 0.1 * D);
            smile.quadTo(cx, cy + 0.5 * D, cx + 0.3 * D, cy + 0.1 * D);
            p.setPen(QPen(Qt::black, 0.04 * D, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            // The same curve serves two moods: an open line normally, and a closed, filled laugh
            // once a goal is reached.
            p.setBrush(goalReached() ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            if (goalReached()) smile.closeSubpath();
            p.drawPath(smile);
        }
        // Ends the half opacity of an empty period here, so that the icons are drawn in full
        // strength.
        p.restore();
    }
    auto ringProgress = [&](int activity) {
        // The order must match the one in layout(), since both are addressed by the same activity
        // index.
        const double v[5] = {progress.soundGoal, progress.analysisGoal, progress.recordGoal, progress.metGoal,
                             progress.overallGoal};
        return v[activity];
    };
    if (smallIcons) {
        const double h = 0.36 * w;
        if (maySound && ringProgress(0) > 0) paintHeadphones(p, cx, iconY[0], h, true, Qt::white);
        if (mayAnalysis && ringProgress(1) > 0)
            paintGlasses(p, cx, iconY[1], h, true, Qt::white, QColor(179, 179, 179));
        if (mayRecord && ringProgress(2) > 0) paintMicrophone(p, {cx, iconY[2]}, 0.43 * w, Qt::white);
        if (mayMet && ringProgress(3) > 0) paintMetronome(p, {cx, iconY[3]}, h, Qt::white);
        // The overall ring has no switch of its own here; positive progress is enough for its
        // stopwatch.
        if (ringProgress(4) > 0) paintStopwatch(p, {cx, iconY[4]}, 0.36 * w, Qt::black);
    } else if (!thinking) {
        if (maySound) paintHeadphones(p, cx, cy, R, false, kSound2);
        if (mayAnalysis) paintGlasses(p, cx, cy - D / 6, R, false, kAnalysis2, Qt::NoBrush);
        if (mayMet) paintMetronome(p, {cx + 0.4 * D, cy + 0.4 * D}, 0.7 * R, kMet2);
        if (mayRecord) paintMicrophone(p, {cx - 0.5 * D, cy + 0.45 * D}, 0.45 * D, kRecord2);
    }
    p.restore();
}

SessionStatsCircle::SessionStatsCircle(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SessionStatsCircle::setup(const SessionStatsAggrResults& s, const MetStatsAggrResults& m,
                               const RecStatsAggrResults& r, const ToneGenSummary* t) {
    m_face.setup(s, m, r, t);
    update();
}

void SessionStatsCircle::setScale(double scale) {
    if (m_scale == scale) return;
    m_scale = scale;
    update();
}

void SessionStatsCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = rect();
    // The face is laid out anew at the scaled size instead of scaling the painter. A 100 by 80
    // widget at scale 0.5 paints into a centred 50 by 40 rectangle, and minimum pen widths still
    // hold in real units.
    const QSizeF s = r.size() * m_scale;
    m_face.paint(p, QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s));
}

}  // namespace ov::ui
