#include "ui/exercises/DroneSequenceView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/SessionState.h"
#include "app/voices/MidiNoteInput.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/EditMenu.h"
#include "ui/controls/RhythmPicture.h"
#include "ui/exercises/NoteLengthPalette.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

constexpr double kSame = 0.00001;
constexpr int kMaxLiveNotes = 7;
constexpr double kMinPixelsPerBeat = 8.0;
constexpr double kMaxPixelsPerBeat = 400.0;
constexpr int kPollMs = 33;
constexpr double kHoldSeconds = 0.25;
constexpr double kAutoscrollEdge = 40.0;
constexpr double kLabelMargin = 4.0;  ///< room a note label keeps free in its box
/// How long a change of the tuner's note must last before live recording takes it.
constexpr double kTunerSettleSeconds = 0.06;
/// A pinch whose fingers lie within this many degrees of upright is vertical.
constexpr double kUprightPinchDegrees = 30.0;

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

/// Lengths of the palette's note types, in beats.
constexpr double kTypeBeats[DroneSequenceView::kNoteTypes] = {4.0, 3.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.5, 0.75};

/// The accidental a black key is spelt with in a key: sharps when the key says so, else flats.
int overrideFor(int pitchClass, bool sharp, bool withB) {
    const int pc = ((pitchClass % 12) + 12) % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10 || (withB && pc == 11);
    if (!black) return QuilAudio::kOverrideNone;
    return sharp ? QuilAudio::kOverrideSharp : QuilAudio::kOverrideFlat;
}

}  // namespace

double DroneSequenceView::durationOfNoteType(int type) {
    return type >= 0 && type < kNoteTypes ? kTypeBeats[type] : 0.0;
}

QString DroneSequenceView::nameOfNoteType(int type) {
    static const char* const kNames[kNoteTypes] = {
        QT_TR_NOOP("Whole note"),     QT_TR_NOOP("Dotted half note"),    QT_TR_NOOP("Half note"),
        QT_TR_NOOP("Quarter note"),   QT_TR_NOOP("Eighth note"),         QT_TR_NOOP("Eighth-note triplet"),
        QT_TR_NOOP("Sixteenth note"), QT_TR_NOOP("Dotted quarter note"), QT_TR_NOOP("Dotted eighth note")};
    return type >= 0 && type < kNoteTypes ? tr(kNames[type]) : QString();
}

DroneSequenceView::Sources DroneSequenceView::sourcesOf(const OVConfig& config, const QuilAudio::AudioMixEngine& engine,
                                                        const QuilAudio::AudioTuner& tuner, DroneController& drones,
                                                        const ExerciseEditing& editing) {
    Sources s;
    s.config = &config;
    s.playback = [&engine, &editing] {
        Playback p;
        const auto m = engine.metronome().displayState();
        p.metronomeRunning = engine.metronome().isRunning();
        p.sequenceActive = engine.droneSequenceActive.load();
        p.tempo = m.playingTempo * engine.metronome().tempoScale();
        const double bpb = editing.beatsPerBar();
        p.position = (1.0 - m.barRemaining) * m.beatsPerBar + (std::max(m.bar, 1) - 1) * bpb;
        const auto seq = engine.droneSequencer().state();
        p.repeatTranspose = seq.repeatTranspose;
        if (p.metronomeRunning && p.sequenceActive && editing.target().standAlone())
            p.playingBeat = int(std::floor(seq.beat + seq.bar * bpb));
        return p;
    };
    s.tunerNote = [&tuner]() -> std::optional<double> {
        const auto state = tuner.state();
        // A note's first frames still settle: a blip of them after a note has ended is no new note.
        if (state.numPartials > 0 && state.hasNote() && !state.settling) return state.detectedNote;
        return std::nullopt;
    };
    // The tuner follows the stand-alone exercise's keys; a set-list preset's key is taken when the preset plays.
    s.keyFromPosition = [&drones, &editing] {
        if (editing.target().standAlone()) drones.setKeyFromPosition(editing.cursor()->insertion.beat);
    };
    return s;
}

DroneSequenceView::DroneSequenceView(ExerciseEditing& editing, QWidget* parent) : QWidget(parent), m_editing(editing) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAccessibleName(tr("Drone sequence"));
    setAccessibleRole(this, QAccessible::Canvas);
    setMinimumHeight(96);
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
        if (m_pinchIgnored) return;
        if (g.state() == Gesture::State::Began || g.state() == Gesture::State::Changed) {
            const double before = m_pixelsPerBeat;
            setPixelsPerBeat(m_pinchStart * m_pinch->scale());
            if (before != m_pixelsPerBeat) {
                const double beat = (g.position().x() - kInset) / before;
                emit ensureVisible(xForBeat(beat) - g.position().x() + kInset, -1.0);
            }
        }
    };
    connect(&m_editing, &ExerciseEditing::edited, this, [this] {
        if (m_ownEdit) return;
        updateState();
        update();
    });
    followHistory();
    auto* poll = new QTimer(this);
    poll->setInterval(kPollMs);
    connect(poll, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        const Playback p = playback();
        const int beat = p.playingBeat;
        if (beat != m_currentBeat) setCurrentBeat(beat);
        if (m_liveRecMode && m_liveFromTuner) updateDuringLiveRec();
        if ((m_liveRecMode && p.metronomeRunning) || p.sequenceActive) update();
    });
    poll->start();
    setNoteType(3);
    updateState();
}

DroneSequenceView::~DroneSequenceView() = default;

void DroneSequenceView::setSources(Sources sources) {
    m_sources = std::move(sources);
    update();
}

void DroneSequenceView::followMidi(MidiNoteInput& keyboard) {
    connect(&keyboard, &MidiNoteInput::keyPressed, this, [this](float note) {
        if (isVisible()) notePerformedOn(note);
    });
    connect(&keyboard, &MidiNoteInput::keyReleased, this, [this](float note) {
        if (isVisible()) notePerformedOff(note);
    });
}

const DroneSequence& DroneSequenceView::sequence() const { return m_editing.exercise().sequence; }

int DroneSequenceView::kind() const { return m_fermataMode ? QuilAudio::kDroneFermatas : QuilAudio::kDroneNotes; }

DroneSequenceView::Playback DroneSequenceView::playback() const {
    Playback p = m_sources.playback ? m_sources.playback() : Playback{};
    if (m_positionOverride) p.position = *m_positionOverride;
    return p;
}

bool DroneSequenceView::live() const { return m_liveRecMode && playback().metronomeRunning; }

// ---- Shape ----

void DroneSequenceView::updateState() {
    followHistory();
    const DroneSequence& s = sequence();
    m_beatsPerBar = m_editing.beatsPerBar();  // the preset's own meter; never 0
    m_barCount = 0;
    if (float(s.fixed_length) > 0.0f) {
        m_beatCount = int(float(s.fixed_length));
        m_barCount = int(m_beatCount / std::max(1, int(m_beatsPerBar)));
    } else {
        std::int32_t bars = 0;
        m_beatCount = int(s.getLength(m_beatsPerBar, &bars) + kSame);
        m_barCount = bars;
    }
    m_dragMax = m_beatCount;
    setMinimumWidth(sizeHint().width());
    updateGeometry();
}

QSize DroneSequenceView::sizeHint() const {
    // A strip wider than a widget may be (a note far out, zoomed in) keeps the widest width rather than overflow.
    const double width = std::ceil(2 * kInset + m_pixelsPerBeat * std::max(m_beatCount, 1) + kEndGap);
    return {int(std::min(width, double(QWIDGETSIZE_MAX))), 160};
}

QSize DroneSequenceView::minimumSizeHint() const { return {int(2 * kInset + kEndGap + m_pixelsPerBeat), 96}; }

void DroneSequenceView::setPixelsPerBeat(double pixels) {
    pixels = std::clamp(pixels, kMinPixelsPerBeat, kMaxPixelsPerBeat);
    if (pixels == m_pixelsPerBeat) return;
    m_pixelsPerBeat = pixels;
    updateState();
    update();
    emit pixelsPerBeatChanged(pixels);
}

double DroneSequenceView::xForBeat(double beat) const { return kInset + m_pixelsPerBeat * beat; }

void DroneSequenceView::zoomBy(double factor, double anchorX) {
    const double beat = (anchorX - kInset) / m_pixelsPerBeat;
    setPixelsPerBeat(m_pixelsPerBeat * factor);
    emit ensureVisible(xForBeat(beat), xForBeat(beat));
}

void DroneSequenceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void DroneSequenceView::setCurrentBeat(int beat) {
    if (beat == m_currentBeat) return;
    m_currentBeat = beat;
    update();
}

// ---- Positions and history ----

DroneNotePos DroneSequenceView::positionAt(double beat) const { return sequence().positionFor(beat, m_beatsPerBar); }

void DroneSequenceView::storePosition() { m_editing.setPositions(m_insertionBeat, m_selBeat, m_selEndBeat); }

void DroneSequenceView::keyFromPosition() {
    if (m_sources.keyFromPosition) m_sources.keyFromPosition();
}

void DroneSequenceView::selectionMoved() {
    emit selectionChanged();
    update();
}

DroneSequenceView::ViewState DroneSequenceView::viewState() const {
    return {m_insertionBeat, m_selBeat, m_selEndBeat, m_insertMode, m_appendMode, m_fermataMode};
}

void DroneSequenceView::restore(const ViewState& v) {
    m_insertionBeat = v.insertion;
    m_selBeat = v.selStart;
    m_selEndBeat = v.selEnd;
    m_insertMode = v.insert;
    m_appendMode = v.append;
    m_fermataMode = v.fermata;
    m_performingCount = 0;
    storePosition();
}

bool DroneSequenceView::edit(const QString& name, const std::function<bool(DroneSequence&)>& change,
                             const std::string& mergeKey) {
    const ViewState before = m_before ? *m_before : viewState();
    m_before.reset();
    const DroneSequence sequenceBefore = sequence();
    followHistory();
    const bool merging = !mergeKey.empty() && m_steps.count(m_undoCount - 1) &&
                         m_editing.history().undoName() == name && m_chordKey == mergeKey;
    m_ownEdit = true;
    const bool changed = m_editing.edit(
        name.toStdString(), [&](DroneSequencePreset& e) { return change(e.sequence); }, mergeKey);
    m_ownEdit = false;
    if (!changed) return false;
    m_chordKey = mergeKey;
    m_undoCount = m_editing.history().undoCount();
    const int step = m_undoCount - 1;
    StepStates& st = m_steps[step];
    if (!merging) {
        st.before = sequenceBefore;
        st.viewBefore = before;
    }
    st.after = sequence();
    st.viewAfter = viewState();  // the caller's later moves update it through its own edits' ends
    // Steps past this one can no longer be redone.
    m_steps.erase(m_steps.upper_bound(step), m_steps.end());
    updateState();
    emit valueCommitted();
    update();
    return true;
}

void DroneSequenceView::followHistory() {
    // Another target may keep its steps in another history (a set list's preset in the set lists' one).
    UndoHistory* history = &m_editing.history();
    if (history == m_history) return;
    if (m_history) disconnect(m_history, nullptr, this, nullptr);
    m_history = history;
    m_steps.clear();
    connect(m_history, &UndoHistory::changed, this, &DroneSequenceView::historyChanged);
    m_undoCount = m_history->undoCount();
    nameUndoHistory(this, *m_history);
}

void DroneSequenceView::historyChanged() {
    const int count = m_editing.history().undoCount();
    const int was = m_undoCount;
    m_undoCount = count;
    if (m_ownEdit || count == was) return;
    // An undo puts back the state before the step undone, a redo the state after the step redone; only for the
    // view's own steps, recognised by the sequence they left.
    if (count < was) {
        auto it = m_steps.find(count);
        if (it != m_steps.end() && it->second.before == sequence()) restore(it->second.viewBefore);
    } else {
        auto it = m_steps.find(count - 1);
        if (it != m_steps.end() && it->second.after == sequence()) restore(it->second.viewAfter);
    }
    m_chordKey.clear();
    updateState();
    emit valueCommitted();
    update();
}

// ---- Selection and modes ----

double DroneSequenceView::quantize(double position, double resolution) const {
    if (resolution <= 0.0) resolution = 1.0;
    return resolution * std::rint(position / resolution);
}

void DroneSequenceView::setAppendMode(bool on) {
    m_appendMode = on;
    if (!on) return;
    m_selBeat = m_selEndBeat = -1.0;
    m_insertionBeat = m_beatCount;
    m_insertMode = false;
    m_performingCount = 0;
    storePosition();
    keyFromPosition();
    update();
}

void DroneSequenceView::setFermataMode(bool on) {
    m_fermataMode = on;
    update();
}

void DroneSequenceView::selectAll() {
    m_selBeat = 0.0;
    m_selEndBeat = m_beatCount;
    m_insertMode = false;
    m_performingCount = 0;
    storePosition();
}

void DroneSequenceView::deselectAll() {
    m_selBeat = m_selEndBeat = -1.0;
    m_performingCount = 0;
    m_insertMode = false;
    storePosition();
}

void DroneSequenceView::tapAt(QPointF point) {
    const DroneSequence& s = sequence();
    const double x = point.x(), y = point.y();
    const double q = quantize(x / m_pixelsPerBeat, noteTypeLength());
    const double t = x / m_pixelsPerBeat;
    if (y < kFermataLane && !m_fermataMode && s.countFermatas() >= 1) m_fermataMode = true;
    DroneNote found;
    const DroneNotePos at = s.findEventAt(m_beatsPerBar, &found, kind(), t);
    const bool hit = at.bar >= 0 && at.beat >= 0.0;
    const double start = hit ? at.absoluteBeat(m_beatsPerBar) : 0.0;
    const double length = hit ? found.lengthBeats(m_beatsPerBar) : 0.0;
    double d = 0.0, threshold = 0.0;
    if (hit && (!m_fermataMode || y < kFermataLane)) {
        d = std::min(std::abs(t - start), std::abs(t - std::min(start + length, double(m_beatCount))));
        threshold = 0.25 * std::min(length, m_beatCount - start);
    } else {
        d = std::abs(t - std::rint(t));
        threshold = 0.3;
    }
    const bool place = (d < threshold && !m_fermataMode) || (m_fermataMode && y >= kFermataLane);
    if (place) {
        if (!hit || m_fermataMode) {
            m_insertionBeat = q;
        } else {
            const double end = start + length;
            m_insertionBeat = std::abs(t - start) <= std::abs(t - end) ? start : end;
        }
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
        m_selBeat = start;
        m_selEndBeat = std::min(start + length, double(m_beatCount));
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
        m_dragStartValue = m_insertMode ? m_insertionBeat : quantize(t, noteTypeLength());
    }
    m_performingCount = 0;
    keyFromPosition();
}

void DroneSequenceView::dragTo(QPointF point) {
    const double v = m_dragStartValue + (point.x() - m_pressPoint.x()) / m_pixelsPerBeat;
    const double f = std::clamp(v, m_dragMin, m_dragMax);
    const DroneSequence& s = sequence();
    const double k = quantize(std::rint(f), noteTypeLength());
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
    if (m_selEndBeat <= m_selBeat) m_selEndBeat = m_selBeat + 1.0;
    m_insertionBeat = std::clamp(m_insertionBeat, m_selBeat, m_selEndBeat);
    if (m_insertionBeat >= m_selEndBeat) m_insertionBeat = m_selBeat;
    m_insertMode = false;
    if (!m_fermataMode && spanAt(m_insertionBeat, a, b)) updateNoteTypeWithDuration(b - a);
    storePosition();
    selectionMoved();
}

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
    if (dx < kAutoscrollEdge)
        m_scrollDelta = std::min(dx - kAutoscrollEdge, -1.0);
    else if (dx > w - kAutoscrollEdge)
        m_scrollDelta = std::max(dx - (w - kAutoscrollEdge), 1.0);
    else
        m_scrollDelta = 0.0;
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
    const int moved = bar->value() - before;
    if (moved == 0) return;
    // The finger stays where it was on screen: in the content it moved as far as the content scrolled.
    m_lastPoint.rx() += moved;
    dragTo(m_lastPoint);
}

void DroneSequenceView::moveInsertion(int direction) {
    const DroneSequence& s = sequence();
    const double step = noteTypeLength() > 0.0 ? noteTypeLength() : 1.0;
    const double from = m_insertionBeat;
    // Over notes the point goes from edge to edge; over empty beats it steps by the note type, stopping at the
    // next note.
    bool overNote = false;
    double to = from + direction * step;
    for (const auto& [pos, n] : s.events) {
        if (n.fermata != m_fermataMode) continue;
        const double a = pos.absoluteBeat(m_beatsPerBar), b = a + n.lengthBeats(m_beatsPerBar);
        const double probe = from + direction * 0.001;
        if (probe > a && probe < b) {
            const double edge = direction > 0 ? b : a;
            to = overNote ? (direction > 0 ? std::min(to, edge) : std::max(to, edge)) : edge;
            overNote = true;
        }
    }
    if (!overNote)
        for (const auto& [pos, n] : s.events) {
            if (n.fermata != m_fermataMode) continue;
            const double a = pos.absoluteBeat(m_beatsPerBar), b = a + n.lengthBeats(m_beatsPerBar);
            for (double edge : {a, b}) {
                if (direction > 0 && edge > from + kSame && edge < to) to = edge;
                if (direction < 0 && edge < from - kSame && edge > to) to = edge;
            }
        }
    m_insertionBeat = std::clamp(to, 0.0, double(m_beatCount));
    m_selBeat = m_selEndBeat = -1.0;
    m_insertMode = true;
    m_appendMode = false;
    m_performingCount = 0;
    storePosition();
    keyFromPosition();
    emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
    selectionMoved();
}

void DroneSequenceView::keyPressEvent(QKeyEvent* event) {
    if (handleUndoKeys(window(), *event)) return;
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        moveInsertion(key == Qt::Key_Left ? -1 : 1);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        clearSelected();
        update();
    } else if (key == Qt::Key_Escape) {
        deselectAll();
        selectionMoved();
    } else if (key == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        selectAll();
        selectionMoved();
    } else if (plain && key >= Qt::Key_1 && key <= Qt::Key_9) {
        const int type = kPaletteOrder[key - Qt::Key_1];
        if (!convertSelectedToNoteType(type)) update();
        emit noteTypeChanged(m_noteType);
    } else if (plain && key == Qt::Key_R) {
        addRest();
    } else if (plain && key >= Qt::Key_A && key <= Qt::Key_G) {
        // A letter plays its note nearest to the note before the insertion point; Shift raises it a semitone.
        static constexpr int kPitch[] = {9, 11, 0, 2, 4, 5, 7};
        int pc = kPitch[key - Qt::Key_A] + ((event->modifiers() & Qt::ShiftModifier) ? 1 : 0);
        int reference = 60;
        const DroneSequence& s = sequence();
        for (const auto& [pos, n] : s.events)
            if (!n.isRest() && pos.absoluteBeat(m_beatsPerBar) < m_insertionBeat + kSame) reference = int(n.note);
        if (m_appendMode || m_insertionBeat >= m_beatCount)
            for (const auto& [pos, n] : s.events)
                if (!n.isRest()) reference = int(n.note);
        int note = reference - ((reference - pc) % 12 + 12) % 12;
        if (reference - note > 6) note += 12;
        note = std::clamp(note, 0, 127);
        if (!m_appendMode && !m_insertMode && m_selBeat < 0.0) setAppendMode(true);
        notePerformedOn(float(note));
        notePerformedOff(float(note));
    } else {
        QWidget::keyPressEvent(event);
    }
}

// ---- Edits ----

void DroneSequenceView::clearSelected() {
    const int k = kind();
    const double bpb = m_beatsPerBar;
    if (m_insertMode) {
        if (m_insertionBeat <= 0.0) return;
        double moved = 0.0;
        const double at = m_insertionBeat;
        const ViewState v = viewState();
        edit(tr("Delete Note"), [&](DroneSequence& s) {
            const DroneSequence was = s;
            moved = s.removeEventAt(bpb, false, true, k, at);
            return !(s == was);
        });
        m_insertionBeat += moved;
        if (!m_steps.empty() && v.insertion == at) m_steps.rbegin()->second.viewAfter = viewState();
        storePosition();
        keyFromPosition();
        emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
        update();
    } else if (!m_appendMode) {
        if (m_selBeat < 0.0) return;
        bool shifted = false;
        const double a = m_selBeat, b = m_selEndBeat;
        edit(tr("Delete Note(s)"), [&](DroneSequence& s) {
            const DroneSequence was = s;
            shifted = s.removeRange(bpb, false, true, true, false, k, a, b);
            return !(s == was);
        });
        if (shifted) {
            m_insertionBeat = m_selBeat;
            m_insertMode = true;
            m_selBeat = m_selEndBeat = -1.0;
            m_performingCount = 0;
            if (!m_steps.empty()) m_steps.rbegin()->second.viewAfter = viewState();
        }
        storePosition();
        if (!shifted) emit ensureVisible(xForBeat(m_selBeat), xForBeat(m_selEndBeat));
    } else {
        edit(tr("Delete Last Note"), [&](DroneSequence& s) { return s.removeLastEvent(bpb, k) != 0.0; });
        m_insertionBeat = m_beatCount;
        if (!m_steps.empty()) m_steps.rbegin()->second.viewAfter = viewState();
        storePosition();
        keyFromPosition();
        emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
        update();
    }
}

void DroneSequenceView::clearAll() {
    m_before = viewState();
    m_selBeat = m_selEndBeat = -1.0;
    m_appendMode = true;
    m_insertMode = false;
    m_insertionBeat = 0.0;
    m_performingCount = 0;
    edit(tr("Clear All"), [](DroneSequence& s) {
        if (s.events.empty() && s.keys.empty()) return false;
        s.events.clear();
        s.keys.clear();
        return true;
    });
    m_before.reset();
    storePosition();
}

void DroneSequenceView::setNoteType(int type) {
    m_noteType = type;
    const double length = type == 0 && !sequence().isAbsolute() ? m_beatsPerBar : durationOfNoteType(type);
    if (sequence().isAbsolute()) {
        m_noteTypeBars = 0;
        m_noteTypeBeats = length;
    } else {
        // Counted in bars and beats, so that a length of a bar or more stays whole.
        m_noteTypeBars = int(std::floor(length / m_beatsPerBar + kSame));
        m_noteTypeBeats = std::max(0.0, length - m_noteTypeBars * m_beatsPerBar);
    }
    emit noteTypeChanged(type);
}

bool DroneSequenceView::updateNoteTypeWithDuration(double d) {
    int type = -1;
    if (std::abs(d - m_beatsPerBar) < kSame)
        type = 0;
    else if (std::abs(d - 1.5) < kSame)
        type = 7;
    else if (std::rint(d) == 3.0)
        type = 1;
    else if (std::rint(d) == 2.0)
        type = 2;
    else if (std::abs(d - 0.75) < kSame)
        type = 8;
    else if (std::abs(d - 0.5) < kSame)
        type = 4;
    else if (std::abs(d - 1.0 / 3.0) < kSame)
        type = 5;
    else if (std::abs(d - 0.25) < kSame)
        type = 6;
    else if (std::rint(d) == 1.0)
        type = 3;
    if (type < 0) return false;
    setNoteType(type);
    return true;
}

bool DroneSequenceView::convertSelectedToNoteType(int type) {
    if (m_fermataMode || m_insertMode || m_appendMode || m_selBeat < 0.0) {
        setNoteType(type);
        return false;
    }
    const double bpb = m_beatsPerBar;
    const double newLength = type == 0 && !sequence().isAbsolute() ? bpb : durationOfNoteType(type);
    const float a = float(m_selBeat), b = float(m_selEndBeat);
    double newEnd = m_selEndBeat;
    const bool changed = edit(tr("Convert Note Length(s)"), [&](DroneSequence& s) {
        std::vector<DroneNotePos> selected;  // the selected note positions, in order
        for (const auto& [pos, n] : s.events) {
            const double at = pos.absoluteBeat(bpb);
            if (!n.fermata && at >= a - kSame && at < b - kSame && (selected.empty() || selected.back() != pos))
                selected.push_back(pos);
        }
        if (selected.empty()) return false;
        // Each position moves by the length changes of the selected positions before it.
        std::map<DroneNotePos, double> shiftOf;
        double shift = 0.0;
        for (const DroneNotePos& p : selected) {
            shiftOf[p] = shift;
            shift += newLength - s.events.find(p)->second.lengthBeats(bpb);
        }
        const double selectionEnd = selected.back().absoluteBeat(bpb);
        DroneSequence::EventMap out;
        for (const auto& [pos, n] : s.events) {
            DroneNote note = n;
            double at = pos.absoluteBeat(bpb);
            if (n.fermata) {
                out.emplace(pos, note);
                continue;
            }
            if (auto it = shiftOf.find(pos); it != shiftOf.end()) {
                at += it->second;
                if (s.isAbsolute()) {
                    note.lenBar = 0;
                    note.lenBeat = newLength;
                } else {
                    note.lenBar = int(std::floor(newLength / bpb + kSame));
                    note.lenBeat = std::max(0.0, newLength - note.lenBar * bpb);
                }
                newEnd = at + newLength;
            } else if (at > selectionEnd + kSame) {
                at += shift;
            }
            out.emplace(s.positionFor(std::max(0.0, at), bpb), note);
        }
        s.events = std::move(out);
        return true;
    });
    if (changed) {
        m_selEndBeat = newEnd;
        setNoteType(type);
        if (!m_steps.empty()) m_steps.rbegin()->second.viewAfter = viewState();
        storePosition();
        emit ensureVisible(xForBeat(m_selBeat), xForBeat(m_selEndBeat));
        return true;
    }
    setNoteType(type);
    return false;
}

void DroneSequenceView::addRest() {
    if (!m_appendMode && !m_insertMode && m_selBeat < 0.0) setAppendMode(true);
    notePerformedOn(-1.0f);
    notePerformedOff(-1.0f);
}

bool DroneSequenceView::setDynamics(double level) {
    const double at = m_selBeat >= 0.0 ? m_selBeat : m_insertionBeat;
    const DroneNotePos pos = positionAt(std::max(0.0, at));
    const double bpb = m_beatsPerBar;
    return edit(tr("Change Dynamics"), [&](DroneSequence& s) {
        QuilAudio::DroneDynamics d;
        const bool had = s.getDynamicsAt(pos, bpb, d);
        if (had && d.value == level && d.endvalue == level) return false;
        s.dynamics[pos] = {level, level, 0.0};
        return true;
    });
}

// ---- Played notes ----

bool DroneSequenceView::checkForChordsAndChangeKeyAt(DroneSequence& s, const DroneNotePos& pos) const {
    const bool sharp = m_sources.config ? bool(m_sources.config->key_note_sharp) : true;
    const bool minorSetting = m_sources.config ? bool(m_sources.config->key_note_minor) : false;
    if (s.events.size() == 1) {
        const DroneNote& only = s.events.begin()->second;
        if (only.isRest()) return false;  // a rest names no key
        s.setKeyAt({}, m_beatsPerBar, {int(std::rint(only.note)), sharp, minorSetting, 0});
        return true;
    }
    std::set<float> notes;
    auto [from, to] = s.events.equal_range(pos);
    for (auto it = from; it != to; ++it)
        if (it->second.fermata == m_fermataMode && !it->second.isRest()) notes.insert(it->second.note);
    if (notes.size() != 3) return false;
    auto it = notes.begin();
    const float l = *it++, m = *it++, h = *it;
    const int i = int(m - l) % 12, o = int(h - l) % 12;
    float root = 0;
    bool minor = false;
    if (o == 7 && (i == 3 || i == 4))
        root = l, minor = i == 3;
    else if (i == 5 && (o == 8 || o == 9))
        root = m, minor = o == 8;
    else if (i == 3 && o == 8)
        root = h, minor = false;
    else if (i == 4 && o == 9)
        root = h, minor = true;
    else
        return false;
    s.setKeyAt(pos, m_beatsPerBar, {int(std::rint(root)), sharp, minor, 0});
    return true;
}

double DroneSequenceView::currentLiveInsertBeat(bool isLive, bool round) const {
    if (!isLive) return m_liveInsertBeat;
    if (m_liveRefBeat < 0.0) return m_insertionBeat;
    const double p = playback().position;
    return m_liveOrigInsertBeat + ((round ? std::rint(p) : p) - m_liveRefBeat);
}

void DroneSequenceView::notePerformedOn(float n) {
    m_before = viewState();
    const double bpb = m_beatsPerBar;
    const bool isLive = live();
    const int k = kind();
    if (m_appendMode || m_insertMode || m_liveRecMode) {
        const bool first = m_performingCount <= 0;
        if (first) {
            m_chordKey.clear();
            ++m_chordSerial;
            if (isLive) {
                const Playback p = playback();
                const double f = smartQuantizePosition(p.position, 0.25, p.tempo, true);
                m_liveNoteCount = 0;
                if (m_liveRefBeat < 0.0) {
                    m_liveRefBeat = f;
                    const double m = m_insertionBeat >= 0.0 ? m_insertionBeat
                                     : m_selBeat >= 0.0     ? m_selBeat
                                     : m_currentBeat >= 0   ? double(m_currentBeat)
                                                            : double(m_beatCount);
                    m_liveInsertBeat = m_liveOrigInsertBeat = m;
                } else {
                    m_liveInsertBeat = f - m_liveRefBeat + m_liveOrigInsertBeat;
                }
            }
            m_performNext = m_insertMode ? positionAt(m_insertionBeat) : sequence().getNotesEnd(bpb);
            if (!isLive && !m_fermataMode) {
                m_insertionBeat += float(noteTypeLength());
                storePosition();
            }
        }
        if (isLive) {
            if (m_liveNoteCount < kMaxLiveNotes) m_liveNotes[std::size_t(m_liveNoteCount++)] = n;
        } else {
            DroneNote note;
            note.note = n;
            note.lenBeat = float(m_noteTypeBeats);
            note.lenBar = m_noteTypeBars;
            note.fermata = m_fermataMode;
            const DroneNotePos pos = m_performNext;
            edit(
                tr("Insert Note(s)"),
                [&](DroneSequence& s) {
                    const DroneSequence was = s;
                    s.addEvent(pos, note, bpb, first, true);
                    checkForChordsAndChangeKeyAt(s, pos);
                    return !(s == was);
                },
                "chord:" + std::to_string(m_chordSerial));
            emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
        }
    } else if (m_selBeat >= 0.0) {
        if (m_insertionBeat >= m_selEndBeat) m_insertionBeat = m_selBeat;
        double length = noteTypeLength();
        const bool first = m_performingCount <= 0;
        if (first) {
            m_chordKey.clear();
            ++m_chordSerial;
        }
        const DroneNotePos pos = first ? positionAt(m_insertionBeat) : m_performNext;
        DroneNote note;
        note.note = n;
        note.fermata = m_fermataMode;
        const double insertion = m_insertionBeat, selEnd = m_selEndBeat;
        const bool fermata = m_fermataMode;
        edit(
            tr("Replace Note(s)"),
            [&](DroneSequence& s) {
                const DroneSequence was = s;
                if (first) {
                    s.removeRange(bpb, false, !fermata, false, true, k, insertion, selEnd);
                    auto [a, b] = s.events.equal_range(pos);
                    for (auto it = a; it != b; ++it)
                        if (it->second.fermata == fermata) {
                            length = it->second.lengthBeats(bpb);
                            break;
                        }
                    if (!fermata) {
                        // The rests that the note replaces go.
                        std::erase_if(s.events, [&](const auto& e) {
                            const double at = e.first.absoluteBeat(bpb);
                            return !e.second.fermata && at >= insertion - kSame && at < insertion + length - kSame;
                        });
                    }
                }
                if (pos.absoluteBeat(bpb) < selEnd - kSame) {
                    note.lenBar = s.isAbsolute() ? 0 : int(std::floor(length / bpb + kSame));
                    note.lenBeat = std::max(0.0, length - note.lenBar * bpb);
                    s.addEvent(pos, note, bpb, false, true);
                    checkForChordsAndChangeKeyAt(s, pos);
                }
                return !(s == was);
            },
            "chord:" + std::to_string(m_chordSerial));
        if (first) {
            m_performNext = pos;
            if (fermata) {
                m_nextInsertionBeat = -1.0;
            } else {
                m_nextInsertionBeat = insertion + length;
                if (m_nextInsertionBeat >= m_selEndBeat - kSame) m_nextInsertionBeat = m_selBeat;
                m_noteTypeBars = sequence().isAbsolute() ? 0 : int(std::floor(length / bpb + kSame));
                m_noteTypeBeats = std::max(0.0, length - m_noteTypeBars * bpb);
            }
        }
    }
    m_before.reset();
    m_performingCount = m_performingCount < 0 ? 1 : m_performingCount + 1;
    update();
}

void DroneSequenceView::notePerformedOff(float) {
    const bool isLive = live();
    m_performingCount = std::max(m_performingCount, 1) - 1;
    if (m_performingCount > 0) return;
    const double bpb = m_beatsPerBar;
    if (isLive && m_liveRefBeat >= 0.0 && m_liveNoteCount > 0) {
        const Playback p = playback();
        const double e = currentLiveInsertBeat(true, false);
        const double len = smartQuantizeLength(e - m_liveInsertBeat);
        const double start = m_liveInsertBeat;
        const int k = kind();
        const bool fermata = m_fermataMode;
        std::vector<float> notes(m_liveNotes.begin(), m_liveNotes.begin() + m_liveNoteCount);
        m_liveNoteCount = 0;
        (void)p;
        edit(tr("Insert Note(s)"), [&](DroneSequence& s) {
            const DroneSequence was = s;
            // Stored as a bar and a beat in a sequence that counts bars.
            const DroneNotePos pos = s.positionFor(start, bpb);
            s.removeRange(bpb, false, false, false, false, k, start, start + len);
            bool firstNote = true;
            for (float n : notes) {
                if (n < 0.0f) continue;  // a rest is silence, not a note
                DroneNote note;
                note.note = n;
                note.lenBar = s.isAbsolute() ? 0 : int(std::floor(len / bpb + kSame));
                note.lenBeat = std::max(0.0, len - note.lenBar * bpb);
                note.fermata = fermata;
                s.addEvent(pos, note, bpb, firstNote, true);
                firstNote = false;
            }
            checkForChordsAndChangeKeyAt(s, pos);
            return !(s == was);
        });
        emit ensureVisible(xForBeat(start + len) - 20, xForBeat(start + len) + 20);
    }
    m_chordKey.clear();
    if (m_nextInsertionBeat >= 0.0) {
        m_insertionBeat = m_nextInsertionBeat;
        m_nextInsertionBeat = -1.0;
        storePosition();
        DroneNote n;
        const DroneNotePos at = sequence().findEventAt(bpb, &n, kind(), m_insertionBeat);
        if (at.bar >= 0 && at.beat >= 0.0 && !updateNoteTypeWithDuration(noteTypeLength())) {
            m_noteTypeBars = n.lenBar;
            m_noteTypeBeats = n.lenBeat;
        }
    }
    if (!m_steps.empty() && m_steps.rbegin()->first == m_undoCount - 1)
        m_steps.rbegin()->second.viewAfter = viewState();
    update();
}

void DroneSequenceView::setLiveRecMode(bool on, bool fromTuner) {
    m_liveRecMode = on;
    m_liveFromTuner = fromTuner;
    if (on) resetLiveRecMode();
    update();
}

void DroneSequenceView::resetLiveRecMode() {
    m_liveRefBeat = -1.0;
    m_liveNoteCount = 0;
    m_liveTunerNote = -1;
    m_tunerCandidate = -1;
    m_tunerChangeAt = -1.0;
}

void DroneSequenceView::updateDuringLiveRec() {
    if (!m_liveRecMode || !m_liveFromTuner) return;
    const std::optional<double> heard = m_sources.tunerNote ? m_sources.tunerNote() : std::nullopt;
    const int d = heard ? int(std::rint(*heard)) : -1;
    const Playback play = playback();
    if (d == m_liveTunerNote) {
        m_tunerChangeAt = -1.0;
        return;
    }
    // A change counts once it has lasted a moment, dated from when it was first heard: a detector's blip as a
    // note dies away is no note, and a note is not cut by one unpitched frame.
    if (d != m_tunerCandidate || m_tunerChangeAt < 0.0) {
        m_tunerCandidate = d;
        m_tunerChangeAt = play.position;
    }
    if (play.metronomeRunning && play.position - m_tunerChangeAt < kTunerSettleSeconds * play.tempo / 60.0) return;
    m_positionOverride = m_tunerChangeAt;
    m_tunerChangeAt = -1.0;
    if (m_liveTunerNote >= 0) notePerformedOff(float(m_liveTunerNote));
    if (d >= 0) notePerformedOn(float(d));
    m_liveTunerNote = d;
    m_positionOverride.reset();
}

double DroneSequenceView::smartQuantizeLength(double a) {
    double r = 0.0;
    if (a >= 1.75) {
        r = std::rint(a);
    } else if (a >= 0.875) {
        const double dotted = 1.5 * std::rint(a / 1.5), whole = std::rint(a);
        r = std::abs(dotted - a) < std::abs(whole - a) ? dotted : whole;
    } else if (a >= 0.375) {
        r = std::rint(2 * a) / 2;
    } else {
        r = std::rint(4 * a) / 4;
    }
    return std::max(r, 0.25);
}

double DroneSequenceView::smartQuantizePosition(double a, double r, double tempo, bool ignoreTriplet) {
    r = std::max(r, 0.25);
    const double g = r * std::rint(a / r);
    const double w = std::rint(a), h = std::rint(2 * a) / 2, t = std::rint(3 * a) / 3, q = std::rint(4 * a) / 4;
    const double dw = std::abs(w - a), dh = std::abs(h - a), dt = std::abs(t - a), dq = std::abs(q - a);
    if (tempo > 200 || r >= 1) return g;
    if (r >= 0.5) return dh < dw ? h : w;
    const bool fast = tempo > 120 || ignoreTriplet;
    if (fast && tempo > 100) return dh < dw ? h : w;
    if (!fast && !(tempo <= 100 && r < 0.333)) {
        if (dh <= dt && dh < dw) return h;
        if (dt < dw && dt < dh) return t;
        return w;
    }
    if (fast) {
        if (dh <= dq && dh < dw) return h;
        if (dq < dw && dq < dh) return q;
        return w;
    }
    if (dh <= dt && dh <= dq && dh < dw) return h;
    if (dt < dh && dt < dw && dt < dq) return t;
    if (dq <= dt && dq < dw && dq < dh) return q;
    return w;
}

// ---- Drawing ----

void DroneSequenceView::paintEvent(QPaintEvent* event) {
    const DroneSequence& s = sequence();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(event->rect());
    const Playback play = playback();
    const bool playing = play.metronomeRunning;
    const bool transposed = play.metronomeRunning && play.sequenceActive;
    const int transposeNote = m_sources.config ? int(m_sources.config->transposenote) : 0;
    const double x0 = kInset, y0 = kInset, w0 = width() - 2 * kInset, h0 = height() - 2 * kInset;
    const double wd = w0 - kEndGap;
    const bool hasFermatas = s.countFermatas() >= 1;
    const double lane = hasFermatas ? kFermataLane : 0.0;
    const double keyLane = s.keys.empty() ? 0.0 : kKeyLane;
    const double hn = h0 - lane - keyLane;
    const double yb = y0 + lane + hn;
    const double ppb = m_pixelsPerBeat;
    const double visibleLeft = event->rect().left() - 2.0, visibleRight = event->rect().right() + 2.0;

    const QRectF background(x0, y0 + lane, std::max(wd, 0.0), hn);
    {
        // Only the shown stretch of a long strip: its ends, when out of sight, need no corners.
        QRectF shown = background;
        shown.setLeft(std::max(shown.left(), visibleLeft - 8));
        shown.setRight(std::min(shown.right(), visibleRight + 8));
        QPainterPath bg;
        if (shown.width() > 0) bg.addRoundedRect(shown, 6, 6);
        painter.fillPath(bg, rgba(0.1, 0.1, 0.1, 1.0));
    }

    QPainterPath noteBoxes, fermataBoxes, noteBars, fermataBars, barMarks, keyLines, insertion, selection, ghost;
    const QColor textColor = rgba(0.8, 0.8, 0.7, 0.9);
    const QColor dimText = rgba(0.8, 0.8, 0.7, 0.25);
    const QColor inactiveFermata = rgba(0.8, 0.8, 0.7, 0.63);
    const QFont fonts[3] = {Theme::font(FontRole::Body, 8, QFont::Normal), Theme::font(FontRole::Body, 12, QFont::Bold),
                            Theme::font(FontRole::Body, 16, QFont::Bold)};
    auto noteName = [&](float note, const QuilAudio::DroneKey& key, bool onlyClass) {
        int n = int(std::rint(note)) - transposeNote;
        if (transposed) {
            n = int(play.repeatTranspose) + n;
            while (n < 0)
                n += 12;
        }
        if (onlyClass)
            return QString::fromStdString(
                QuilAudio::QuilUtility::getNoteNameOnly(n, true, overrideFor(n, key.sharp, true)));
        return QString::fromStdString(QuilAudio::QuilUtility::getNoteName(n, overrideFor(n, key.sharp, false), false));
    };

    if (!s.events.empty()) {
        float low = 0, high = 0;
        s.getNoteRange(low, high);
        const float range = std::max(high - low, 1.0f);
        const double hb = std::max(hn * 0.25 / range, 3.0);
        const double pps = (hn - hb) / range;
        DroneNotePos prevNote{-1, -1.0}, prevFermata{-1, -1.0};
        int chord = 1, index = 0;
        QString pendingFermata;
        QRectF pendingRect;
        auto drawFermataText = [&] {
            if (pendingFermata.isEmpty()) return;
            painter.setFont(fonts[1]);
            painter.setPen(playing ? dimText : m_fermataMode ? textColor : inactiveFermata);
            painter.drawText(pendingRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pendingFermata);
            pendingFermata.clear();
        };
        for (auto it = s.events.begin(); it != s.events.end(); ++it) {
            const auto& [pos, ev] = *it;
            const float start = float(pos.absoluteBeat(m_beatsPerBar));
            const double len = ev.lengthBeats(m_beatsPerBar);
            double boxHeight = 0;
            if (!ev.fermata) {
                if (prevNote < pos || prevNote.bar < 0) {
                    auto [a, b] = s.events.equal_range(pos);
                    chord = std::max(1, int(std::count_if(a, b, [](const auto& e) { return !e.second.fermata; })));
                    index = 0;
                    prevNote = pos;
                }
                boxHeight = hn / chord;
            } else {
                if ((prevFermata < pos || prevFermata.bar < 0) && !pendingFermata.isEmpty()) drawFermataText();
                boxHeight = lane;
            }
            if (start >= m_beatCount) break;
            const double xl = x0 + ppb * start + 1;
            const double xr = std::min(x0 + ppb * (start + len) - 1, wd - 1);
            const double wb = xr - xl;
            if (xl > visibleRight) break;  // every later event starts further right
            if (xr < visibleLeft) {
                if (ev.fermata)
                    prevFermata = pos;
                else
                    ++index;
                continue;
            }
            const double hbox = boxHeight - 1;
            QuilAudio::DroneKey key;
            s.getKeyAt(pos, m_beatsPerBar, key);
            const double boxY = ev.fermata ? y0 : y0 + lane + index * boxHeight;
            if (ev.fermata)
                fermataBoxes.addRoundedRect(QRectF(xl, y0, wb, hbox), 4, 4);
            else
                noteBoxes.addRoundedRect(QRectF(xl, boxY, wb, hbox), 6, 6);
            QString label = QStringLiteral("-");
            if (!ev.isRest()) {
                (ev.fermata ? fermataBars : noteBars).addRect(QRectF(xl, y0 + lane + (high - ev.note) * pps, wb, hb));
                label = noteName(ev.note, key, false);
            }
            if (ev.fermata) {
                if (prevFermata == pos && !pendingFermata.isEmpty()) {
                    pendingFermata += QLatin1Char(' ') + label;
                } else {
                    pendingFermata = label;
                    pendingRect = QRectF(xl + 3, y0, std::max(wb - 3, 0.0), lane - 1);
                }
                prevFermata = pos;
                continue;
            }
            const bool tiny = boxHeight < 12, small = boxHeight < 18;
            int size = tiny ? 0 : small ? 1 : 2;
            const bool dim = playing || m_fermataMode;
            QColor c = dim ? dimText : textColor;
            QRectF textRect(xl, boxY, wb, boxHeight - 1);
            // A label wider than its box takes a smaller size; a box still too narrow but tall enough (short notes
            // on a narrow window) has it upright; one too small either way shows only the pitch bar.
            const auto fits = [&](int f, double room) {
                return QFontMetricsF(fonts[std::size_t(f)]).horizontalAdvance(label) <= room - kLabelMargin;
            };
            bool upright = false;
            if (!fits(size, wb) && size > 0 && fits(size - 1, wb)) {
                --size;
            } else if (!fits(size, wb)) {
                // Upright in the largest size whose line fits across the box and whose text fits along it.
                for (; size >= 1 && !upright; --size)
                    upright = fits(size, boxHeight - 1) && QFontMetricsF(fonts[std::size_t(size)]).height() <= wb;
                ++size;
                if (!upright) {
                    ++index;
                    continue;
                }
            }
            painter.setFont(fonts[std::size_t(size)]);
            painter.save();
            if (upright) {
                // Turned a quarter to the left, reading upwards, in the middle of the box.
                painter.translate(textRect.center());
                painter.rotate(-90.0);
                textRect = QRectF(-textRect.height() / 2, -textRect.width() / 2, textRect.height(), textRect.width());
            }
            if (size == 2 && !dim) {
                painter.setPen(QColor(0, 0, 0, 204));
                painter.drawText(textRect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, label);
            }
            painter.setPen(c);
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
            painter.restore();
            ++index;
        }
        drawFermataText();
    }

    if (m_barCount > 1) {
        for (int i = 1; i < m_barCount; ++i) {
            const double x = x0 + ppb * m_beatsPerBar * i;
            if (x < visibleLeft - 8 || x > visibleRight + 8) continue;
            QPolygonF top({{x, y0 + 6}, {x - 6, y0 - 4}, {x + 6, y0 - 4}, {x, y0 + 4}});
            QPolygonF bottom({{x, yb - 4}, {x - 6, yb + 4}, {x + 6, yb + 4}, {x, yb - 4}});
            barMarks.addPolygon(top);
            barMarks.closeSubpath();
            barMarks.addPolygon(bottom);
            barMarks.closeSubpath();
        }
    }

    if (!s.keys.empty()) {
        const double yk = y0 + h0 - kKeyLane;
        painter.setFont(fonts[1]);
        for (const auto& [pos, key] : s.keys) {
            const double beat = pos.absoluteBeat(m_beatsPerBar);
            if (beat >= m_beatCount) break;
            const double x = x0 + ppb * beat + 1;
            keyLines.moveTo(x, yk + 1);
            keyLines.lineTo(x, yk + keyLane - 2);
            QString name = noteName(float(key.key), key, true);
            if (key.minor) name += QStringLiteral("m");
            painter.setPen(textColor);
            painter.drawText(QRectF(x + 3, yk, 200, kKeyLane), Qt::AlignLeft | Qt::AlignVCenter, name);
        }
    }

    double p = m_insertionBeat, u = m_insertionBeat;
    const bool liveRunning = m_liveRecMode && play.metronomeRunning;
    if (liveRunning) {
        u = currentLiveInsertBeat(true, true);
        p = m_liveRefBeat >= 0.0 && m_performingCount > 0 ? m_liveInsertBeat : u;
    }
    const double bandTop = m_fermataMode ? y0 : y0 + lane;
    const double bandHeight = m_fermataMode ? lane : hn;
    const bool marker = m_insertMode || m_appendMode || liveRunning;
    if (marker) {
        insertion.addRect(QRectF(x0 + ppb * p - 1, bandTop - 1, std::max((u - p) * ppb, 2.0),
                                 m_fermataMode ? lane + hn + 2 : hn + 2));
    } else if (m_selBeat >= 0.0) {
        const QRectF sel(x0 + ppb * m_selBeat + 1, bandTop, (m_selEndBeat - m_selBeat) * ppb - 1, bandHeight);
        selection.addRoundedRect(sel, 4, 4);
        if (m_selEndBeat > m_selBeat) {
            const double w = m_fermataMode ? sel.width() : noteTypeLength() * ppb;
            ghost.addRoundedRect(QRectF(x0 + ppb * p - 1, bandTop - 1, w, bandHeight + 2), 4, 4);
        }
    }

    if (m_currentBeat >= 0 && m_beatCount > 0) {
        const double x = x0 + ppb * m_currentBeat;
        painter.fillRect(QRectF(x, y0, std::max(ppb, 1.0), yb - y0), rgba(0.4, 0.6, 0.4, 0.25));
    }
    if (marker) {
        painter.setPen(QPen(rgba(0.85, 0.6, 1.0, 0.9), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(insertion);
    } else {
        painter.fillPath(ghost, rgba(0.85, 0.6, 1.0, 0.2));
    }
    painter.setPen(QPen(rgba(0.7, 0.7, 0.7, 0.3), 1));
    painter.drawPath(keyLines);
    painter.fillPath(noteBoxes, rgba(0.6, 0.6, 0.6, 0.25));
    if (hasFermatas)
        painter.fillPath(fermataBoxes, m_fermataMode ? rgba(0.4, 0.8, 0.6, 0.4) : rgba(0.6, 0.75, 0.6, 0.15));
    const double a = playing ? 0.6 : 0.2;
    painter.fillPath(noteBars, rgba(0.4, 0.7, 1.0, a));
    if (hasFermatas) painter.fillPath(fermataBars, rgba(0.4, 0.8, 0.6, m_fermataMode ? a : 0.45 * a));
    if (!s.events.empty()) {
        painter.fillPath(barMarks, rgba(0.4, 1.0, 0.7, 0.4));
        painter.setPen(QPen(rgba(0.8, 0.7, 1.0, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(selection);
    } else {
        QPainterPath bg;
        bg.addRoundedRect(background.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(QPen(rgba(0.7, 0.7, 0.7, 0.6), 1));
        painter.drawPath(bg);
    }
    // The current note type's picture at the insertion point, where the next note goes.
    if (!m_fermataMode && m_insertionBeat >= 0.0 && (m_insertMode || m_appendMode || m_selBeat >= 0.0)) {
        const double r = std::min(0.7 * hn, 44.0);
        paintRhythm(painter, QRectF(x0 + ppb * m_insertionBeat + 2, yb + 1 - r, r * 0.6, r),
                    rhythmOfNoteType(m_noteType), rgba(0.85, 0.6, 1.0, 0.8));
    }
    if (Theme::showsFocus(this)) Theme::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace ov::ui
