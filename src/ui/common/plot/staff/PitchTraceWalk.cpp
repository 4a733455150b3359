/*
 * Turns a frame's pitch readings into note events and coloured line stretches in one pass from
 * left to right. Each point is read, tracked for note events and added to the open segment, and
 * passPoint() then makes it the previous point; that has to come last, because the steps before
 * compare against the previous one. The open segment is kept in plotted points across and
 * fractions of the box height upwards. flush() turns it into pixels and a styled stroke, and
 * finishTrace() closes whatever is still open.
 */
#include "ui/common/plot/staff/PitchTraceWalk.h"

#include <algorithm>
#include <cmath>

#include "ui/common/plot/StaffLayers.h"
#include "ui/common/plot/StaffPlotStyle.h"

namespace ov::ui {

using namespace staffdraw;

// Events and strokes are rebuilt on each call. With the pitch hidden both stay empty and the
// colour in `out` is left as it was.
void PitchTraceWalk::walk(const PlotFrame& f, PlotDerived& out) {
    out.events.clear();
    m_strokes.clear();
    if (!m_s.showPitch) return;
    beginTrace(f);
    for (int i = 0; i < f.window.plotBins; ++i) {
        TracePoint pt;
        if (!readPoint(i, pt)) {
            // A point without a reading drops the candidate and the current note, so the same note
            // afterwards has to last long enough again to become a new event. The open segment is
            // kept, and the line can run across the gap.
            m_walk.candIndex = -1;
            m_walk.eventNote = 0;
            continue;
        }
        trackNoteEvents(out.events, pt);
        addToSegments(pt);
        passPoint(pt);
    }
    finishTrace(f);
    // The colour of the last stretch with a pitch; if none was stroked, as with a hidden trace,
    // the in-tune colour stands in.
    out.traceColour = m_lastColour.isValid() ? m_lastColour : m_s.style->inTune.pick(f.lightTheme);
}

// Must run before any point is read, as readPoint(), value() and flush() use the frame and widths
// set here. The frame is kept by pointer and must last for the whole walk.
void PitchTraceWalk::beginTrace(const PlotFrame& f) {
    m_frame = &f;
    m_width = traceWidth(f, m_s, &m_raw);
    // The trace starts at its first point (not from the left end of the centre line).
    m_points.clear();
    m_flushed = 0;
    m_lastColour = QColor();
    m_mode0 = !m_s.staffMode;
    m_bar = m_s.size == PitchPlotSize::Bar;
    m_sign = 1;
    m_walk = Walk{};
}

/// Reads point `i`; false where it has no time or no reading.
bool PitchTraceWalk::readPoint(int i, TracePoint& pt) const {
    const PlotFrame& f = *m_frame;
    float timbre = -1;
    // The order matters: the time found first is what the pitch is looked up by. A negative pitch
    // is no reading at all, while 0 is a reading without pitch.
    if (!pointTime(f, m_s, i, pt.time) || !pitchAt(f, pt.time, pt.pitch, timbre) || pt.pitch < 0) return false;
    const float pitch = pt.pitch;
    const double tol = m_s.tolerance / 100.0, range = m_s.plotRange / 100.0;
    pt.i = i;
    pt.target = pitch > 0 ? m_s.temper(static_cast<float>(std::nearbyint(pitch))) : 0;
    pt.d = pitch - pt.target;
    // The settings are in cents and the deviation in semitones. With a tolerance of 10 and a range
    // of 50, 60.05 against 60 is in tune, 60.3 is Out and 60.5 is Far, since the upper limit is
    // excluded.
    pt.cat = pitch == 0                ? Category::NoPitch
             : std::fabs(pt.d) <= tol  ? Category::InTune
             : std::fabs(pt.d) < range ? Category::Out
                                       : Category::Far;
    // Losing or regaining the pitch counts as a change too, because 0 rounds to a different note.
    pt.noteChange = m_walk.havePrev && std::nearbyint(pitch) != std::nearbyint(m_walk.prevP);
    pt.y = value(pitch, pt.d, pt.target, m_mode0, m_bar);
    return true;
}

/// A note becomes an event once it has lasted `kNewNoteSeconds`; the event's note is the mean of its
/// readings. Losing the pitch adds a rest.
void PitchTraceWalk::trackNoteEvents(std::vector<StaffNoteEvent>& events, const TracePoint& pt) {
    Walk& w = m_walk;
    const float pitch = pt.pitch;
    const double time = pt.time;
    if (pitch > 0) {
        if (std::nearbyint(pitch) == std::nearbyint(w.eventNote)) {
            if (!events.empty() && w.candIndex < 0) {
                w.meanW += 1;
                // A running mean without a stored sum: after 60.0, a reading of 60.2 makes the
                // weight 2 and the mean 60.1.
                w.mean += (pitch - w.mean) / w.meanW;
                events.back().duration = static_cast<float>(time - events.back().startTime);
                events.back().note = static_cast<float>(w.mean);
            }
        } else if (w.candIndex < 0) {
            w.candIndex = pt.i;
            w.candTime = time;
            w.meanW = 0;
            w.mean = 0;
        } else if (time - w.candTime >= kNewNoteSeconds) {
            // The event is dated back to where the candidate began, so its label stands at the
            // note's start and not where the wait ended.
            events.push_back({w.candIndex, w.candTime, pitch, static_cast<float>(time - w.candTime)});
            w.meanW = 1;
            w.mean = pitch;
            w.candIndex = -1;
            w.eventNote = pitch;
        }
        return;
    }
    // True just at the first point without pitch, so a run of them adds a single rest. Its start
    // is kept for the drop to the centre line.
    const bool lost = w.havePrev && w.prevP > 0;
    w.candIndex = -1;
    w.meanW = w.mean = 0;
    w.eventNote = 0;
    if (lost) {
        events.push_back({pt.i, time, -1.0f, 0.0f});
        w.restIndex = pt.i;
        w.restTime = time;
    }
}

/// Adds the point to the open segment, flushing the segment first where the point's note, category or sign
/// ends it. Repeated readings of one value are joined by one line.
void PitchTraceWalk::addToSegments(const TracePoint& pt) {
    Walk& w = m_walk;
    const int i = pt.i;
    const float pitch = pt.pitch;
    const double y = pt.y;
    const double tol = m_s.tolerance / 100.0;
    bool brk = false;
    if (pt.noteChange) w.pending = w.cut = true;
    if (w.havePrev && m_points.size() > 0) {
        const bool signFlip = pt.cat == w.prevCat && pt.cat != Category::InTune && pt.cat != Category::NoPitch &&
                              (pt.d < 0) != (m_sign < 0);
        // A change of category or side keeps the segments joined, so `cut` is cleared. Between two
        // pitched notes this is skipped and the cut stays, which leaves a gap at the jump.
        if ((pt.cat != w.prevCat || signFlip) && (!pt.noteChange || w.prevP == 0 || pitch == 0)) {
            brk = true;
            w.pending = true;
            w.cut = false;
        }
    }
    // On the centre-line plot, readings out of tolerance can be left out. The extra 0.01 semitone
    // is a margin: with a tolerance of 10 they vanish above 0.11.
    const bool hidden = m_mode0 && !m_s.plotAllPitch && pitch > 0 && std::fabs(pt.d) > tol + 0.01;
    const bool repeated = pitch > 0 && !hidden && w.havePrev && pitch == w.prevP && !brk;
    // Equal readings at points 5 to 8 store just 5 and, once point 9 differs, 8. The held end has
    // to go in before anything else is added, to keep the points in order.
    if (w.held >= 0 && !repeated) {
        m_points.push_back({static_cast<double>(w.held), w.heldY});
        w.held = -1;
    }
    if (repeated) {
        w.held = i;
        w.heldY = y;
    }
    if (hidden) w.pending = w.cut = true;
    if (w.havePrev && pitch == 0 && w.prevP > 0) {
        // Carries the last pitched height level to the point where the pitch was lost.
        m_points.push_back({static_cast<double>(i), w.lastY});
        w.pending = true;
    }
    if (w.havePrev && pitch > 0 && w.prevCat == Category::NoPitch && !m_points.empty() && !pt.noteChange) {
        if (m_mode0 && !m_bar && pt.time - w.restTime > kRestToCentreSeconds) {
            m_points.push_back({static_cast<double>(w.restIndex), 0});
            m_points.push_back({static_cast<double>(i), 0});
        }
        m_points.push_back({static_cast<double>(i), y});
    }
    if (w.pending && !m_points.empty()) {
        // The open points belong to the previous category. The sign is changed after the flush,
        // because flush() still reads the old segment's side from `m_sign`.
        flush(w.prevCat, i);
        m_sign = pt.d < 0 ? -1 : 1;
        if (w.cut) {
            m_points.clear();
        } else {
            // The next segment starts from the old one's last point: if 3 and 4 are in tune and 5
            // is not, the line from 4 to 5 takes the new colour.
            const QPointF carry = m_lastPoint;
            m_points.clear();
            m_points.push_back(carry);
        }
        w.pending = w.cut = false;
    }
    if (pitch > 0 && !hidden && !repeated) {
        if (m_points.empty() || m_points.back() != QPointF(i, y)) m_points.push_back({static_cast<double>(i), y});
    }
}

void PitchTraceWalk::passPoint(const TracePoint& pt) {
    Walk& w = m_walk;
    w.lastTime = pt.time;
    w.lastIndex = pt.i;
    // Points without pitch do not change this height, so it is still there when the pitch is lost.
    if (pt.pitch > 0) w.lastY = pt.y;
    w.prevP = pt.pitch;
    w.prevCat = pt.cat;
    w.havePrev = true;
}

/// Closes the open segment: a long closing rest drops to the centre line; while live, the line runs on to
/// the right margin at the live reading.
void PitchTraceWalk::finishTrace(const PlotFrame& f) {
    Walk& w = m_walk;
    if (w.held >= 0) m_points.push_back({static_cast<double>(w.held), w.heldY});
    if (!w.havePrev) return;
    const double sp = f.window.pointSpacing();
    if (m_mode0 && !m_bar && w.prevCat == Category::NoPitch && w.lastTime - w.restTime > kRestToCentreSeconds) {
        m_points.push_back({static_cast<double>(w.restIndex), 0});
        m_points.push_back({static_cast<double>(std::max(0, f.window.plotBins - 1)), 0});
    }
    // A steady live note extends the line only if the last reading rounds to that same note; when
    // it is not steady, the line goes to the centre.
    if (!f.frozen && m_mode0 && !m_bar && (std::nearbyint(w.prevP) == std::nearbyint(m_s.liveNote) || !m_s.steady)) {
        const double v = m_s.steady ? bandValue(m_s.liveNote - m_s.liveTarget, m_s) : 0.0;
        // In plotted points, and it may fall between two: a width of 800, a right inset of 60, a
        // left edge of 40 and a spacing of 8 give 87.5.
        const double xRight = (f.size.width() - m_s.rightInset - f.plotLeft) / sp;
        if (m_points.empty()) m_points.push_back({static_cast<double>(std::max(w.lastIndex, 0)), w.lastY});
        m_points.push_back({xRight, v});
    }
    // Has to be set before the flush, which reads it when passed the index -1.
    m_finalPhase = m_flushed == 0 ? w.lastTime * f.window.pixelsPerSecond() : 0;
    flush(w.prevCat, -1);
}

double PitchTraceWalk::value(float pitch, double d, double target, bool mode0, bool bar) const {
    if (!mode0) {
        const StaffPlace place =
            staffPlaceForNote(pitch - m_s.positionTranspose - 12.0f * m_s.transposeOctave, m_s.clef, m_s.spelling);
        return place.offset - 0.5;
    }
    if (pitch <= 0) return 0;
    if (bar) {
        const double q = m_width / 4 / m_frame->boxHeight;
        const double a = std::fabs(d);
        const double v = a <= m_s.tolerance / 100 ? 0 : a < m_s.plotRange / 100 ? q : 2 * q;
        return pitch < target ? -v : v;
    }
    return bandValue(d, m_s);
}

// Stores the open segment as a stroke but leaves `m_points` to the caller. The last point and the
// count are updated before the early returns, because the next segment carries that point on even
// when nothing is drawn.
void PitchTraceWalk::flush(Category cat, int atIndex) {
    if (m_points.empty()) return;
    m_lastPoint = m_points.back();
    const PlotFrame& f = *m_frame;
    const double sp = f.window.pointSpacing();
    const double base = f.midY + f.yOffset;
    const bool staffLike = m_s.staffMode || m_s.size == PitchPlotSize::Bar;
    const bool sharp = (m_s.staffMode || m_s.useMultiColor) && m_sign > 0;
    const StaffPlotStyle& st = *m_s.style;
    const bool light = f.lightTheme;
    ++m_flushed;
    if (m_s.hideTrace) return;
    if (cat == Category::NoPitch && staffLike) return;
    TraceStroke& s = m_strokes.emplace_back();
    for (const QPointF& q : m_points) {
        // Heights grow upwards and pixels downwards: with the base at 100 and a box 80 high, 0.25
        // lands at y 80.
        s.poly << QPointF(f.plotLeft + sp * q.x(), base - f.boxHeight * q.y());
        s.at.push_back(q.x());
    }
    s.cat = cat;
    if (cat == Category::NoPitch) {
        // Round dots: 0.6 line widths on and 1.2 off, the pattern kept in step with the scrolling time.
        s.kind = TraceStroke::Kind::Dotted;
        s.width = 0.6 * m_raw;
        // The first segment flushed at index 40 with a spacing of 2 gets a phase of -80; the
        // closing one takes the phase from finishTrace(), and others start at 0.
        s.phase = atIndex > 0 && m_flushed == 1 ? -atIndex * sp : atIndex < 0 ? m_finalPhase : 0.0;
        s.colour = st.noPitch.pick(light);
        return;
    }
    s.colour = cat == Category::InTune ? st.inTune.pick(light)
               : cat == Category::Out  ? (sharp ? st.otherSharp : st.other).pick(light)
                                       : (sharp ? st.outTuneSharp : st.outTune).pick(light);
    m_lastColour = s.colour;
    s.width = m_width;
    s.sharp = sharp;
    s.sign = m_sign;
    s.kind = staffLike && m_s.staffUsesGradient && cat != Category::InTune ? TraceStroke::Kind::Gradient
                                                                           : TraceStroke::Kind::Plain;
}

}  // namespace ov::ui
