/*
 * Turns taps, held or mouse drags and pinches into changes of the insertion point, the selection
 * and the horizontal scale. A tap goes to tapAt, while both drag recognizers share one handler
 * that runs startDrag, then dragTo for each movement, then endDrag. startDrag fixes what the drag
 * moves and within which limits; dragTo reads these from members, together with m_pressPoint,
 * which has to be set first. Near an edge of the scroll area a timer repeats dragTo with the last
 * point, so the drag goes on while the pointer rests.
 */
#include "ui/exercises/DroneSequenceView.h"

// Taps, drags and pinches on the note view: where they put the insertion point and the selection.

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/ExerciseEditing.h"
#include "ui/kit/Gestures.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;
using M = NoteViewMetrics;

constexpr double kHoldSeconds = 0.25;
constexpr double kAutoscrollEdge = 40.0;
/// A pinch whose fingers lie within this many degrees of upright is vertical.
constexpr double kUprightPinchDegrees = 30.0;

}  // namespace

void DroneSequenceView::installGestures() {
    auto* tap = new TapGesture(this);
    tap->handler = [this](Gesture& g) {
        if (g.state() != Gesture::State::Ended) return;
        setFocus(Qt::MouseFocusReason);
        tapAt(g.position());
    };
    // A finger held still, then moved, drags (a plain swipe scrolls the strip); the mouse drags at once.
    auto* hold = new LongPressGesture(this, kHoldSeconds);
    auto* pan = new PanGesture(this);
    pan->shouldBegin = [](Gesture& g) { return g.fromMouse(); };
    // Began falls through to Changed, so the first event both sets up the drag and applies it.
    auto drag = [this](Gesture& g, QPointF start) {
        switch (g.state()) {
            case Gesture::State::Began:
                setFocus(Qt::MouseFocusReason);
                m_pressPoint = start;
                startDrag(start);
                [[fallthrough]];
            case Gesture::State::Changed:
                m_lastPoint = g.position();
                dragTo(g.position());
                autoscroll(g.position());
                break;
            case Gesture::State::Ended:
            case Gesture::State::Cancelled:
                endDrag();
                break;
            default:
                break;
        }
    };
    hold->handler = [drag](Gesture& g) { drag(g, g.position()); };
    // Taking the translation off the position gives back the press point, so movement made before
    // the pan was recognized still counts: position 130 with translation 10 starts at 120.
    pan->handler = [drag, pan](Gesture& g) { drag(g, pan->position() - pan->translation()); };
    m_autoscroll.setInterval(50);
    connect(&m_autoscroll, &QTimer::timeout, this, &DroneSequenceView::autoscrollTick);
    m_pinch = new PinchGesture(this);
    for (Gesture* g : {static_cast<Gesture*>(tap), static_cast<Gesture*>(hold), static_cast<Gesture*>(pan)})
        m_pinch->recognizeSimultaneouslyWith(g);
    m_pinch->handler = [this](Gesture& g) {
        if (g.state() == Gesture::State::Began) {
            m_pinchStart = m_pixelsPerBeat;
            // The timeline zooms only sideways: fingers set one above the other pinch nothing for the whole gesture,
            // however they turn later.
            m_pinchIgnored = std::abs(std::abs(m_pinch->angle()) - 90.0) <= kUprightPinchDegrees;
        }
        // An angle of 100 or -100 lies 10 degrees from upright and is ignored; 45 lies 45 away and
        // zooms.
        if (m_pinchIgnored) return;
        if (g.state() == Gesture::State::Began || g.state() == Gesture::State::Changed) {
            const double before = m_pixelsPerBeat;
            // The gesture's scale multiplies the zoom from its start, so updates don't compound:
            // from 48, a scale of 1.5 gives 72 and a later 2.0 gives 96.
            setPixelsPerBeat(m_pinchStart * m_pinch->scale());
            if (before != m_pixelsPerBeat) {
                const double beat = (g.position().x() - M::kInset) / before;
                emit ensureVisible(xForBeat(beat) - g.position().x() + M::kInset, -1.0);
            }
        }
    };
}

void DroneSequenceView::tapAt(QPointF point) {
    const DroneSequence& s = sequence();
    const double x = point.x(), y = point.y();
    const double q = quantize(x / m_pixelsPerBeat, noteTypeLength());
    const double t = x / m_pixelsPerBeat;
    if (y < M::kFermataLane && !m_fermataMode && s.countFermatas() >= 1) m_fermataMode = true;
    DroneNote found;
    const DroneNotePos at = s.findEventAt(m_beatsPerBar, &found, kind(), t);
    // A negative bar or beat means that no event lies under the tap.
    const bool hit = at.bar >= 0 && at.beat >= 0.0;
    const double start = hit ? at.absoluteBeat(m_beatsPerBar) : 0.0;
    const double length = hit ? found.lengthBeats(m_beatsPerBar) : 0.0;
    double d = 0.0, threshold = 0.0;
    if (hit && (!m_fermataMode || y < M::kFermataLane)) {
        // The outer quarters of an event place the insertion point, its middle selects it. For a
        // one-beat note at 4, a tap at 4.2 is 0.2 from an end, below 0.25, and places; 4.5
        // selects.
        d = std::min(std::abs(t - start), std::abs(t - std::min(start + length, double(m_beatCount))));
        threshold = 0.25 * std::min(length, m_beatCount - start);
    } else {
        // With no event there, nearness to a whole beat counts: 5.2 places the point, 5.5 selects
        // a slot.
        d = std::abs(t - std::rint(t));
        threshold = 0.3;
    }
    // In fermata mode the distance plays no part: a tap below the lane places the point, one in
    // the lane doesn't.
    const bool place = (d < threshold && !m_fermataMode) || (m_fermataMode && y >= M::kFermataLane);
    if (place) {
        if (!hit || m_fermataMode) {
            m_insertionBeat = q;
        } else {
            const double end = start + length;
            m_insertionBeat = std::abs(t - start) <= std::abs(t - end) ? start : end;
        }
        // The selection's end is exclusive: with 4 to 8 selected, a point at 4 keeps the
        // selection, while one at 8 clears it and turns insert mode on.
        if (!m_fermataMode && m_selBeat <= m_insertionBeat && m_insertionBeat < m_selEndBeat) {
            m_insertMode = false;  // replacing goes on from here
        } else {
            m_selBeat = m_selEndBeat = -1.0;
            m_insertMode = true;
        }
        storePosition();
    } else if (!hit && m_fermataMode) {
        m_selBeat = m_selEndBeat = -1.0;
        m_insertMode = true;
        m_insertionBeat = q;
        storePosition();
    } else if (!hit) {
        // An empty place: a slot one note type long on the note-type grid.
        m_selBeat = q;
        m_selEndBeat = q + noteTypeLength();
        m_insertMode = false;
        m_insertionBeat = q;
        storePosition();
    } else if (!(std::abs(m_selBeat - start) <= kSame && !m_insertMode)) {
        // Skipped when the event already starts the selection outside insert mode, so tapping it
        // again leaves a wider selection and the insertion point alone.
        m_selBeat = start;
        m_selEndBeat = std::min(start + length, double(m_beatCount));
        // A length that no note type has is kept as plain beats, so noteTypeLength() still returns
        // the length of the selected event.
        if (!m_fermataMode && !updateNoteTypeWithDuration(m_selEndBeat - m_selBeat)) {
            m_noteTypeBars = 0;
            m_noteTypeBeats = m_selEndBeat - m_selBeat;
        }
        m_insertMode = false;
        m_insertionBeat = start;
        storePosition();
    }
    m_dragMin = 0.0;
    m_dragMax = m_beatCount;
    m_appendMode = false;
    m_performingCount = 0;
    keyFromPosition();
    updateState();
    selectionMoved();
}

void DroneSequenceView::startDrag(QPointF point) {
    const double t = point.x() / m_pixelsPerBeat;
    const double width = m_selEndBeat - m_selBeat;
    m_dragging = true;
    // In a selection of at least 4 beats, the middle half moves the insertion point inside it and
    // the rest moves the nearer edge. With 4 to 12 selected, a press at 8 moves the point, one at
    // 5 the start.
    if (m_selBeat >= 0.0 && width >= 4.0 && t > m_selBeat + 0.25 * width && t < m_selEndBeat - 0.25 * width) {
        m_dragRangeInsert = true;
        m_dragMin = m_selBeat;
        m_dragMax = m_selEndBeat;
        m_dragStartValue = m_insertionBeat;
    } else {
        m_dragBegin = std::abs(t - m_selBeat) < std::abs(t - m_selEndBeat);
        m_dragRangeInsert = false;
        m_dragMin = 0.0;
        m_dragMax = m_beatCount;
        // In insert mode the point moves relative to its old place; otherwise the dragged edge
        // follows the place pressed.
        m_dragStartValue = m_insertMode ? m_insertionBeat : quantize(t, noteTypeLength());
    }
    m_performingCount = 0;
    keyFromPosition();
}

// The value comes from the whole distance since the press, not from steps, so repeated calls with
// one point don't add up.
void DroneSequenceView::dragTo(QPointF point) {
    const double v = m_dragStartValue + (point.x() - m_pressPoint.x()) / m_pixelsPerBeat;
    const double f = std::clamp(v, m_dragMin, m_dragMax);
    const DroneSequence& s = sequence();
    const double k = quantize(std::rint(f), noteTypeLength());
    // Looks up notes only, and leaves start and end untouched when it returns false.
    auto spanAt = [&](double beat, double& start, double& end) {
        DroneNote n;
        const DroneNotePos at = s.findEventAt(m_beatsPerBar, &n, QuilAudio::kDroneNotes, beat);
        if (at.bar < 0 || at.beat < 0.0) return false;
        start = at.absoluteBeat(m_beatsPerBar);
        end = start + n.lengthBeats(m_beatsPerBar);
        return true;
    };
    if (m_insertMode || m_dragRangeInsert) {
        if (std::abs(k - m_insertionBeat) <= kSame) return;
        m_insertionBeat = k;
        if (m_dragRangeInsert) m_insertionBeat = std::clamp(m_insertionBeat, m_selBeat, m_selEndBeat);
        double a = 0, b = 0;
        if (!m_fermataMode && spanAt(m_insertionBeat, a, b)) {
            m_insertionBeat = std::abs(m_insertionBeat - a) <= std::abs(m_insertionBeat - b) ? a : b;
            // Looked up again because the point may have snapped to an edge where another note
            // begins.
            if (m_dragRangeInsert && spanAt(m_insertionBeat, a, b)) updateNoteTypeWithDuration(b - a);
        }
        m_editing.setPositions(m_insertionBeat, m_insertionBeat, m_insertionBeat);
        keyFromPosition();
        emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
        selectionMoved();
        return;
    }
    if (m_selBeat < 0.0) {
        // A drag from nothing selected starts a selection at the press.
        m_selBeat = m_selEndBeat = m_dragStartValue;
        m_dragBegin = false;
    }
    // When the dragged edge crosses the other one, the drag takes over that other edge: dragging
    // the end of 4 to 6 back to 3 gives 3 to 6.
    if (!m_dragBegin && k < m_selBeat)
        m_dragBegin = true;
    else if (m_dragBegin && k >= m_selEndBeat)
        m_dragBegin = false;
    double start = k, end = k + 1.0;
    double a = 0, b = 0;
    if (!m_fermataMode && spanAt(k, a, b)) {
        start = a;
        end = std::trunc(b);
    }
    if (m_selBeat == start && m_selEndBeat == end) return;
    if (m_dragBegin)
        m_selBeat = start;
    else
        m_selEndBeat = end;
    // Truncating the end can leave nothing: a note from 4 to 4.5 gives 4 to 4, widened here to 4
    // to 5.
    if (m_selEndBeat <= m_selBeat) m_selEndBeat = m_selBeat + 1.0;
    m_insertionBeat = std::clamp(m_insertionBeat, m_selBeat, m_selEndBeat);
    // The point has to lie before the exclusive end, so one clamped onto the end goes back to the
    // start.
    if (m_insertionBeat >= m_selEndBeat) m_insertionBeat = m_selBeat;
    m_insertMode = false;
    if (!m_fermataMode && spanAt(m_insertionBeat, a, b)) updateNoteTypeWithDuration(b - a);
    storePosition();
    selectionMoved();
}

// Also runs on cancellation; what dragTo has already moved stays moved.
void DroneSequenceView::endDrag() {
    m_dragging = false;
    m_dragRangeInsert = false;
    m_autoscroll.stop();
    update();
}

void DroneSequenceView::autoscroll(QPointF point) {
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area) return;
    // Near an edge of the scroll area the content scrolls under the finger, at least a point a tick.
    const double dx = point.x() - area->horizontalScrollBar()->value();
    const double w = area->viewport()->width();
    // The step grows with the depth into the edge zone: 10 pixels from the left edge scrolls by
    // -30 a tick.
    if (dx < kAutoscrollEdge)
        m_scrollDelta = std::min(dx - kAutoscrollEdge, -1.0);
    else if (dx > w - kAutoscrollEdge)
        m_scrollDelta = std::max(dx - (w - kAutoscrollEdge), 1.0);
    else
        m_scrollDelta = 0.0;
    // A running timer is left alone, since starting it again would restart its interval and
    // frequent moves could hold off the tick.
    if (m_scrollDelta == 0.0)
        m_autoscroll.stop();
    else if (!m_autoscroll.isActive())
        m_autoscroll.start();
}

void DroneSequenceView::autoscrollTick() {
    QScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea*>(w);
    if (!area || !m_dragging) return m_autoscroll.stop();
    QScrollBar* bar = area->horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(std::clamp(int(std::lround(before + m_scrollDelta)), 0, bar->maximum()));
    // Read back from the bar, so at either end of its range this is 0 and the drag isn't advanced.
    const int moved = bar->value() - before;
    if (moved == 0) return;
    // The finger stays where it was on screen: in the content it moved as far as the content scrolled.
    m_lastPoint.rx() += moved;
    dragTo(m_lastPoint);
}

}  // namespace ov::ui
