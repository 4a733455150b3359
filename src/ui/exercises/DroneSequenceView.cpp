/*
 * Keeps the beats, selection, modes and zoom of an editable note strip, and turns keys and played
 * notes into changes of the exercise's sequence. A change runs through edit(), which hands it to
 * the undo history with the view state before and after it, then measures the sequence again,
 * announces the commit and repaints. Places are beats counted from the start, and a selection
 * start of -1 means that nothing is selected. The insertion point and selection are kept here and
 * copied to the ExerciseEditing by storePosition(), which has to run before keyFromPosition(),
 * since the key is looked up from that copy. A timer polls the playback source for the beat that
 * sounds, and painting collects all of this into one scene.
 */
#include "ui/exercises/DroneSequenceView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/SessionState.h"
#include "app/voices/MidiNoteInput.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/common/EditMenu.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"

namespace ov::ui {
namespace {

using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;
using ViewState = NoteViewHistory::ViewState;
using M = NoteViewMetrics;

// Both limits hold for any zoom, as setPixelsPerBeat() clamps to them.
constexpr double kMinPixelsPerBeat = 8.0;
constexpr double kMaxPixelsPerBeat = 400.0;
// About 30 polls a second.
constexpr int kPollMs = 33;

/// Lengths of the palette's note types, in beats.
constexpr double kTypeBeats[DroneSequenceView::kNoteTypes] = {4.0, 3.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.5, 0.75};

}  // namespace

// The index must match the order of kTypeBeats and of the names below; an unknown type has length
// 0, which callers must not take for a real note.
double DroneSequenceView::durationOfNoteType(int type) {
    return type >= 0 && type < kNoteTypes ? kTypeBeats[type] : 0.0;
}

// The names are marked for translation in the table and translated on each call; an unknown type
// gives an empty string.
QString DroneSequenceView::nameOfNoteType(int type) {
    static const char* const kNames[kNoteTypes] = {
        QT_TR_NOOP("Whole note"),     QT_TR_NOOP("Dotted half note"),    QT_TR_NOOP("Half note"),
        QT_TR_NOOP("Quarter note"),   QT_TR_NOOP("Eighth note"),         QT_TR_NOOP("Eighth-note triplet"),
        QT_TR_NOOP("Sixteenth note"), QT_TR_NOOP("Dotted quarter note"), QT_TR_NOOP("Dotted eighth note")};
    return type >= 0 && type < kNoteTypes ? tr(kNames[type]) : QString();
}

// The returned functions hold references, not copies, so the configuration, engine, tuner, drones
// and editing must all outlive the Sources built here.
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
        // The beats done in this bar plus the whole bars before it. In 4/4, bar 3 with a quarter
        // of it remaining gives 0.75 * 4 + 2 * 4 = 11. A bar number of 0 is taken as the first
        // bar, so the second term can't go negative.
        p.position = (1.0 - m.barRemaining) * m.beatsPerBar + (std::max(m.bar, 1) - 1) * bpb;
        const auto seq = engine.droneSequencer().state();
        p.repeatTranspose = seq.repeatTranspose;
        // The sequencer counts bars from 0 here: beat 1.5 of bar 2 in 4/4 is 9.5, so beat 9 plays.
        // A preset's exercise keeps the default playing beat, even while the sequence sounds.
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

// The history calls back with a view state to put back, or with null when there is none; on null
// the positions stay and the rest is refreshed all the same.
DroneSequenceView::DroneSequenceView(ExerciseEditing& editing, QWidget* parent)
    : QWidget(parent), m_editing(editing), m_history(editing, *this, [this](const ViewState* state) {
          if (state) restore(*state);
          updateState();
          emit valueCommitted();
          update();
      }) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAccessibleName(tr("Drone sequence"));
    setAccessibleRole(this, QAccessible::Canvas);
    setMinimumHeight(96);
    installGestures();
    // Edits made through this view's own history are skipped, because edit() refreshes after them
    // itself; this handles changes that come from elsewhere.
    connect(&m_editing, &ExerciseEditing::edited, this, [this] {
        if (m_history.ownEdit()) return;
        updateState();
        update();
    });
    m_history.follow();
    auto* poll = new QTimer(this);
    poll->setInterval(kPollMs);
    // A hidden view does no work. Repainting each tick is limited to live input with a running
    // metronome and to an active sequence, when the picture can change without an edit.
    connect(poll, &QTimer::timeout, this, [this] {
        if (!isVisible()) return;
        const Playback p = playback();
        const int beat = p.playingBeat;
        if (beat != m_currentBeat) setCurrentBeat(beat);
        if (m_liveRecMode && m_liveFromTuner) updateDuringLiveRec();
        if ((m_liveRecMode && p.metronomeRunning) || p.sequenceActive) update();
    });
    poll->start();
    // A new view starts with the quarter note.
    setNoteType(3);
    updateState();
}

DroneSequenceView::~DroneSequenceView() = default;

void DroneSequenceView::setSources(Sources sources) {
    m_sources = std::move(sources);
    update();
}

// Both connections have this view as their context, so they end with whichever of the two objects
// is destroyed first.
void DroneSequenceView::followMidi(MidiNoteInput& keyboard) {
    connect(&keyboard, &MidiNoteInput::keyPressed, this, [this](float note) {
        if (isVisible()) notePerformedOn(note);
    });
    connect(&keyboard, &MidiNoteInput::keyReleased, this, [this](float note) {
        if (isVisible()) notePerformedOff(note);
    });
}

// Looked up anew on each call, so the view follows whatever exercise the editing holds at the
// time.
const DroneSequence& DroneSequenceView::sequence() const { return m_editing.exercise().sequence; }

// Tells the delete methods which events to remove, so that deleting in fermata mode leaves the
// notes alone.
int DroneSequenceView::kind() const { return m_fermataMode ? QuilAudio::kDroneFermatas : QuilAudio::kDroneNotes; }

// An override replaces the position alone; tempo, running state and playing beat still come from
// the source. Without a source the defaults apply.
DroneSequenceView::Playback DroneSequenceView::playback() const {
    Playback p = m_sources.playback ? m_sources.playback() : Playback{};
    if (m_positionOverride) p.position = *m_positionOverride;
    return p;
}

// Live mode by itself isn't enough: without a running metronome there is no beat to place notes
// against.
bool DroneSequenceView::live() const { return m_liveRecMode && playback().metronomeRunning; }

// ---- Shape ----

void DroneSequenceView::updateState() {
    m_history.follow();
    const DroneSequence& s = sequence();
    m_beatsPerBar = m_editing.beatsPerBar();  // the preset's own meter; never 0
    m_barCount = 0;
    // A fixed length decides the size whatever the notes fill. Its fraction is dropped, and the
    // divisor is held at 1 or more for meters shorter than one beat.
    if (float(s.fixed_length) > 0.0f) {
        m_beatCount = int(float(s.fixed_length));
        m_barCount = int(m_beatCount / std::max(1, int(m_beatsPerBar)));
    } else {
        std::int32_t bars = 0;
        // The small tolerance goes in before the fraction is cut off, so a sum of lengths that
        // lands a hair under 8 still counts as 8 beats, not 7.
        m_beatCount = int(s.getLength(m_beatsPerBar, &bars) + kSame);
        m_barCount = bars;
    }
    m_dragMax = m_beatCount;
    // The width hint is also made the minimum, so a layout can't squeeze the strip below the width
    // its beats need.
    setMinimumWidth(sizeHint().width());
    updateGeometry();
}

// An empty sequence still gets the width of one beat, so there is something to see and click.
QSize DroneSequenceView::sizeHint() const {
    // A strip wider than a widget may be (a note far out, zoomed in) keeps the widest width rather than overflow.
    const double width = std::ceil(2 * M::kInset + m_pixelsPerBeat * std::max(m_beatCount, 1) + M::kEndGap);
    return {int(std::min(width, double(QWIDGETSIZE_MAX))), 160};
}

QSize DroneSequenceView::minimumSizeHint() const { return {int(2 * M::kInset + M::kEndGap + m_pixelsPerBeat), 96}; }

// Clamping comes before the comparison, so zooming further at a limit changes nothing and emits no
// signal.
void DroneSequenceView::setPixelsPerBeat(double pixels) {
    pixels = std::clamp(pixels, kMinPixelsPerBeat, kMaxPixelsPerBeat);
    if (pixels == m_pixelsPerBeat) return;
    m_pixelsPerBeat = pixels;
    updateState();
    update();
    emit pixelsPerBeatChanged(pixels);
}

double DroneSequenceView::xForBeat(double beat) const { return M::kInset + m_pixelsPerBeat * beat; }

// The beat under the anchor is worked out at the old scale and its x at the new one. At 40 points
// a beat, 200 points past the inset is beat 5; after a factor of 1.5 that beat lies at 300, and
// the strip is asked to show it there.
void DroneSequenceView::zoomBy(double factor, double anchorX) {
    const double beat = (anchorX - M::kInset) / m_pixelsPerBeat;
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

// Call this after each change of the insertion point or selection; others read the places from the
// editing, not from this view.
void DroneSequenceView::storePosition() { m_editing.setPositions(m_insertionBeat, m_selBeat, m_selEndBeat); }

// Takes no beat, because the source reads the stored cursor.
void DroneSequenceView::keyFromPosition() {
    if (m_sources.keyFromPosition) m_sources.keyFromPosition();
}

// Announces and repaints but stores nothing, so the caller stores the position first.
void DroneSequenceView::selectionMoved() {
    emit selectionChanged();
    update();
}

// The values must stay in the order of ViewState's fields, as they are matched by place.
ViewState DroneSequenceView::viewState() const {
    return {m_insertionBeat, m_selBeat, m_selEndBeat, m_insertMode, m_appendMode, m_fermataMode};
}

// Notes still held belong to the state being left, so their count starts over.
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

// A caller that moves the selection or modes before its edit puts the old state in m_before, which
// serves for one edit and is cleared even if that fails. A caller that moves them afterwards must
// correct the recorded state with setLatestAfter(), or redo would bring back the old place. False
// means nothing was changed, refreshed or announced.
bool DroneSequenceView::edit(const QString& name, const std::function<bool(DroneSequence&)>& change,
                             const std::string& mergeKey) {
    const ViewState before = m_before ? *m_before : viewState();
    m_before.reset();
    if (!m_history.edit(name, change, mergeKey, before, viewState())) return false;
    updateState();
    emit valueCommitted();
    update();
    return true;
}

// ---- Selection and modes ----

double DroneSequenceView::quantize(double position, double resolution) const {
    // A resolution of 0 or less would divide by zero or turn the grid round, so whole beats are
    // used. With 0.5, position 1.3 gives 2.6, rounds to 3 and returns 1.5.
    if (resolution <= 0.0) resolution = 1.0;
    return resolution * std::rint(position / resolution);
}

// Turning it on drops the selection and insert mode and moves the insertion point to the end;
// turning it off changes the flag alone and leaves the point where it is.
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

// Besides the drawing, this changes which events the arrow keys stop at and which ones are
// deleted.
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

// The insertion point and append mode stay as they are.
void DroneSequenceView::deselectAll() {
    m_selBeat = m_selEndBeat = -1.0;
    m_performingCount = 0;
    m_insertMode = false;
    storePosition();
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
        // Looks slightly ahead in the direction of travel, so a point exactly on the edge between
        // two notes counts as inside the one it is about to cross.
        const double probe = from + direction * 0.001;
        if (probe > a && probe < b) {
            const double edge = direction > 0 ? b : a;
            // With several notes sounding here the nearest edge wins: going right from beat 2 over
            // notes that end at 3 and 4 stops at 3.
            to = overNote ? (direction > 0 ? std::min(to, edge) : std::max(to, edge)) : edge;
            overNote = true;
        }
    }
    // Edges closer than the tolerance are passed over, or the point would stick to the edge it
    // stands on. From beat 2 with a half-note step, a note starting at 3 stops it at 3 instead of
    // 4.
    if (!overNote)
        for (const auto& [pos, n] : s.events) {
            if (n.fermata != m_fermataMode) continue;
            const double a = pos.absoluteBeat(m_beatsPerBar), b = a + n.lengthBeats(m_beatsPerBar);
            for (double edge : {a, b}) {
                if (direction > 0 && edge > from + kSame && edge < to) to = edge;
                if (direction < 0 && edge < from - kSame && edge > to) to = edge;
            }
        }
    // The end of the sequence is a valid place, one past the last beat.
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

// Undo keys come first. Ctrl+A has to be told from the note A, which is why letters and digits
// need a press without Ctrl, Alt or Meta; Shift is allowed, as it raises the note.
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
        // A successful conversion has repainted already through edit().
        if (!convertSelectedToNoteType(type)) update();
        emit noteTypeChanged(m_noteType);
    } else if (plain && key == Qt::Key_R) {
        addRest();
    } else if (plain && key >= Qt::Key_A && key <= Qt::Key_G) {
        playLetter(key - Qt::Key_A, event->modifiers() & Qt::ShiftModifier);
    } else {
        // Other keys go on to the base class, so that parents can still handle them.
        QWidget::keyPressEvent(event);
    }
}

void DroneSequenceView::playLetter(int letter, bool raised) {
    // The note nearest to the note before the insertion point (the last one when appending).
    static constexpr int kPitch[] = {9, 11, 0, 2, 4, 5, 7};
    // Semitones above C; a raised B gives 12, which the remainder below brings back to C.
    int pc = kPitch[letter] + (raised ? 1 : 0);
    int reference = 60;
    const DroneSequence& s = sequence();
    // Events run in order of position, so the last match is the closest one before the point.
    // Rests have no pitch to measure from, and with no note at all middle C, 60, stays.
    for (const auto& [pos, n] : s.events)
        if (!n.isRest() && pos.absoluteBeat(m_beatsPerBar) < m_insertionBeat + kSame) reference = int(n.note);
    if (m_appendMode || m_insertionBeat >= m_beatCount)
        for (const auto& [pos, n] : s.events)
            if (!n.isRest()) reference = int(n.note);
    // First the nearest such pitch at or below the reference, then an octave up if that is more
    // than 6 semitones away. From 60, A gives 57 and stays; E gives 52, 8 below, and becomes 64.
    // Adding 12 before the second remainder keeps it from being negative when the reference is
    // below the pitch class.
    int note = reference - ((reference - pc) % 12 + 12) % 12;
    if (reference - note > 6) note += 12;
    note = std::clamp(note, 0, 127);
    // With no place chosen for the note, it goes to the end.
    if (!m_appendMode && !m_insertMode && m_selBeat < 0.0) setAppendMode(true);
    // Pressed and released at once, the note takes the same path as one from a MIDI keyboard.
    notePerformedOn(float(note));
    notePerformedOff(float(note));
}

// ---- Edits ----

void DroneSequenceView::clearSelected() {
    // Insert mode is tested first, then append mode; what is left works on the selection, and does
    // nothing if there is none.
    if (m_insertMode)
        deleteBeforeInsertion();
    else if (!m_appendMode)
        deleteSelection();
    else
        deleteLastNote();
}

void DroneSequenceView::deleteBeforeInsertion() {
    if (m_insertionBeat <= 0.0) return;
    const int k = kind();
    const double bpb = m_beatsPerBar;
    double moved = 0.0;
    const double at = m_insertionBeat;
    const ViewState v = viewState();
    edit(tr("Delete Note"), [&](DroneSequence& s) {
        // The copy shows whether the removal changed anything; if not, false makes edit() leave
        // out the refresh and the signal.
        const DroneSequence was = s;
        moved = s.removeEventAt(bpb, false, true, k, at);
        return !(s == was);
    });
    // The removal returns how far the point has to move, and 0 stays if nothing ran. The history
    // took its after state before this move, so it is given the new one.
    m_insertionBeat += moved;
    if (v.insertion == at) m_history.setLatestAfter(viewState());
    storePosition();
    keyFromPosition();
    emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
    update();
}

void DroneSequenceView::deleteSelection() {
    if (m_selBeat < 0.0) return;
    const int k = kind();
    const double bpb = m_beatsPerBar;
    bool shifted = false;
    const double a = m_selBeat, b = m_selEndBeat;
    edit(tr("Delete Note(s)"), [&](DroneSequence& s) {
        const DroneSequence was = s;
        shifted = s.removeRange(bpb, false, true, true, false, k, a, b);
        return !(s == was);
    });
    // If the removal reports a shift, the selected span is gone and collapses to an insertion
    // point at its start. Otherwise the selection stays where it was and is scrolled into view.
    if (shifted) {
        m_insertionBeat = m_selBeat;
        m_insertMode = true;
        m_selBeat = m_selEndBeat = -1.0;
        m_performingCount = 0;
        m_history.setLatestAfter(viewState());
    }
    storePosition();
    if (!shifted) emit ensureVisible(xForBeat(m_selBeat), xForBeat(m_selEndBeat));
}

void DroneSequenceView::deleteLastNote() {
    const int k = kind();
    const double bpb = m_beatsPerBar;
    edit(tr("Delete Last Note"), [&](DroneSequence& s) { return s.removeLastEvent(bpb, k) != 0.0; });
    // edit() has measured the sequence again by now, so this is the end without the removed note.
    m_insertionBeat = m_beatCount;
    m_history.setLatestAfter(viewState());
    storePosition();
    keyFromPosition();
    emit ensureVisible(xForBeat(m_insertionBeat) - 20, xForBeat(m_insertionBeat) + 20);
    update();
}

void DroneSequenceView::clearAll() {
    // The view is reset before the edit here, so the state to return to on undo has to be saved
    // first.
    m_before = viewState();
    m_selBeat = m_selEndBeat = -1.0;
    m_appendMode = true;
    m_insertMode = false;
    m_insertionBeat = 0.0;
    m_performingCount = 0;
    edit(tr("Clear All"), [](DroneSequence& s) {
        // With no events and no keys there is nothing to undo later, so no edit is made.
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
    // In a sequence counted in bars the whole note means a full bar, so in 3/4 it lasts 3 beats,
    // not 4.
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

// The order of the tests matters. The bar comes first, so 3 beats in 3/4 is the whole note and not
// the dotted half. The exact 1.5 and 0.75 come before the rounded tests, which would take them for
// 2 and 1. A length that fits none, such as 5 beats in 4/4, returns false and leaves the type as
// it was.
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
    // Without a selection to convert, the key or button just picks the type for the next note.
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
        // Notes of a chord share one position, which is listed once so that its length change
        // isn't counted for each note.
        for (const auto& [pos, n] : s.events) {
            const double at = pos.absoluteBeat(bpb);
            if (!n.fermata && at >= a - kSame && at < b - kSame && (selected.empty() || selected.back() != pos))
                selected.push_back(pos);
        }
        if (selected.empty()) return false;
        // Each position moves by the length changes of the selected positions before it.
        std::map<DroneNotePos, double> shiftOf;
        // Two quarter notes at 0 and 1 made into eighths: the first shifts by 0, the second by
        // -0.5 to 0.5, and the total of -1 moves a note at 2 to 1.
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
            // Fermatas keep their place and length.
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
                // Events come in order, so the last selected one leaves the new end of the
                // selection here.
                newEnd = at + newLength;
            } else if (at > selectionEnd + kSame) {
                at += shift;
            }
            out.emplace(s.positionFor(std::max(0.0, at), bpb), note);
        }
        // The positions are the map's keys and can't be changed in place, so a new map was filled
        // and now replaces the old one.
        s.events = std::move(out);
        return true;
    });
    if (changed) {
        // Only now is the new end known to be valid; the history's after state still has the old
        // end and is corrected below.
        m_selEndBeat = newEnd;
        setNoteType(type);
        m_history.setLatestAfter(viewState());
        storePosition();
        emit ensureVisible(xForBeat(m_selBeat), xForBeat(m_selEndBeat));
        return true;
    }
    // The selection held no notes, so the type is still picked but nothing was converted.
    setNoteType(type);
    return false;
}

// A rest is played like a note, with -1 as its pitch, and goes to the end if no place is chosen.
void DroneSequenceView::addRest() {
    if (!m_appendMode && !m_insertMode && m_selBeat < 0.0) setAppendMode(true);
    notePerformedOn(-1.0f);
    notePerformedOff(-1.0f);
}

// Applies at the start of the selection, else at the insertion point. Returns false if that place
// already has this steady level, so choosing it again adds no undo step.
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

// ---- Drawing ----

NoteViewScene DroneSequenceView::scene(const QRect& exposed) const {
    // Read once, so that the running, transposed and live fields of one picture agree with each
    // other.
    const Playback play = playback();
    NoteViewScene scene;
    // The scene points at the sequence rather than copying it, so it must be used before the
    // exercise changes.
    scene.sequence = &sequence();
    scene.beatsPerBar = m_beatsPerBar;
    scene.beatCount = m_beatCount;
    scene.barCount = m_barCount;
    scene.pixelsPerBeat = m_pixelsPerBeat;
    scene.size = QSizeF(width(), height());
    scene.exposed = exposed;
    scene.playing = play.metronomeRunning;
    // The transposition of repeats is shown just while the sequence sounds; otherwise the notes
    // appear as written.
    scene.transposed = play.metronomeRunning && play.sequenceActive;
    scene.repeatTranspose = play.repeatTranspose;
    scene.transposeNote = m_sources.config ? int(m_sources.config->transposenote) : 0;
    scene.insertion = m_insertionBeat;
    scene.selStart = m_selBeat;
    scene.selEnd = m_selEndBeat;
    scene.insertMode = m_insertMode;
    scene.appendMode = m_appendMode;
    scene.fermataMode = m_fermataMode;
    scene.liveRunning = m_liveRecMode && play.metronomeRunning;
    if (scene.liveRunning) {
        // The span of the notes held, or where the next would start.
        scene.liveTo = currentLiveInsertBeat(true, true);
        // With no note held, both ends are the same beat and the span is empty.
        scene.liveFrom = m_liveRefBeat >= 0.0 && m_performingCount > 0 ? m_liveInsertBeat : scene.liveTo;
    }
    scene.currentBeat = m_currentBeat;
    scene.noteType = m_noteType;
    scene.noteTypeLength = noteTypeLength();
    return scene;
}

void DroneSequenceView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(event->rect());
    paintNoteView(painter, scene(event->rect()));
    // Painted last, over the notes, and one point inside the edge so that the widget's border
    // doesn't cut it off.
    if (Theme::showsFocus(this)) Theme::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace ov::ui
