#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "model/DroneSequencePreset.h"
#include "ui/exercises/NoteViewHistory.h"
#include "ui/exercises/NoteViewPainter.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioTuner;
}  // namespace QuilAudio

namespace ov {
class DroneController;
class ExerciseEditing;
class MidiNoteInput;
class OVConfig;
}  // namespace ov

namespace ov::ui {

class PinchGesture;

/// The note view of the working exercise: a piano-roll strip of its notes, rests, chords, fermatas (a lane on top)
/// and key changes (a lane at the bottom) with bar marks, the selection, the insertion point and the beat that
/// plays; and the place where it is edited. A click selects a note or places the insertion point, a drag moves a
/// selection edge or the point, the arrow keys move the point, Delete and Backspace delete; notes played on a
/// keyboard, sent by MIDI or sung into the tuner are appended, inserted or replace the selection, and in live
/// recording are placed against the running metronome. Every change is one named step of `ExerciseEditing`'s
/// history, whose undo also puts the selection and the insertion point back. Ctrl + wheel and a pinch zoom.
///
/// The view edits `editing.exercise()` and follows `ExerciseEditing::edited`; it tells `editing` where its
/// insertion point and selection are (what the key options and transposition act on). Positions are beats from the
/// start. Main thread only.
class DroneSequenceView : public QWidget {
    Q_OBJECT
public:
    /// What plays, as the view reads it: to dim labels and show the playing repeat's notes, and to place live
    /// notes against the metronome.
    struct Playback {
        bool metronomeRunning = false;
        bool sequenceActive = false;  ///< the drone sequencer plays along
        double tempo = 120.0;         ///< beats a minute, with the tempo scale
        double position = 0.0;        ///< the metronome's position in beats from its start
        float repeatTranspose = 0.0f;
        int playingBeat = -1;  ///< the beat of this exercise that plays, −1 when it doesn't
    };
    /// The parts of the application the view reads; each may be missing (nothing plays, no tuner, no key).
    struct Sources {
        const OVConfig* config = nullptr;  ///< the transposition and the key flags of the tuner
        std::function<Playback()> playback;
        /// The tuner's note while its detector has one (a fractional note number), else nothing.
        std::function<std::optional<double>()> tunerNote;
        /// Has the tuner take the key in force at the configuration's sequence position.
        std::function<void()> keyFromPosition;
    };
    /// The sources of the running application: its engine, main detector and drone control.
    static Sources sourcesOf(const OVConfig& config, const QuilAudio::AudioMixEngine& engine,
                             const QuilAudio::AudioTuner& tuner, DroneController& drones,
                             const ExerciseEditing& editing);

    /// The note types of the palette: whole, dotted half, half, quarter, eighth, eighth triplet, sixteenth, dotted
    /// quarter, dotted eighth.
    static constexpr int kNoteTypes = 9;
    /// The types from the longest to the shortest, as the palette shows them and the keys 1 to 9 pick them.
    static constexpr int kPaletteOrder[kNoteTypes] = {0, 1, 2, 7, 3, 8, 4, 5, 6};
    /// A note type's length in beats; 0 outside the palette.
    static double durationOfNoteType(int type);
    /// A type's name, for tooltips ("Quarter note").
    static QString nameOfNoteType(int type);

    explicit DroneSequenceView(ExerciseEditing& editing, QWidget* parent = nullptr);
    ~DroneSequenceView() override;

    void setSources(Sources sources);
    /// Keys pressed on an outside MIDI keyboard are played into the view while it is shown.
    void followMidi(MidiNoteInput& keyboard);

    // ---- Shape ----
    /// Beats and whole bars shown: the exercise's fixed length, or its notes' length.
    int beatCount() const { return m_beatCount; }
    int barCount() const { return m_barCount; }
    double beatsPerBar() const { return m_beatsPerBar; }
    double pixelsPerBeat() const { return m_pixelsPerBeat; }
    /// Horizontal scale, limited to 8..400 points a beat; the view's width follows.
    void setPixelsPerBeat(double pixels);
    /// Where beat `beat` is drawn, in the view's coordinates.
    double xForBeat(double beat) const;
    /// The width the view takes beside its beats: the insets at both sides and the gap after the last beat.
    static constexpr double sideRoom() { return 2 * NoteViewMetrics::kInset + NoteViewMetrics::kEndGap; }
    /// Rereads the exercise: the beats shown and the width.
    void updateState();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // ---- Selection and modes ----
    double selectionStart() const { return m_selBeat; }
    double selectionEnd() const { return m_selEndBeat; }
    double insertionBeat() const { return m_insertionBeat; }
    bool insertMode() const { return m_insertMode; }
    bool appendMode() const { return m_appendMode; }
    bool fermataMode() const { return m_fermataMode; }
    void setInsertMode(bool on) { m_insertMode = on; }
    /// On: the selection goes and the insertion point moves to the end.
    void setAppendMode(bool on);
    void setFermataMode(bool on);
    void selectAll();
    void deselectAll();
    /// A click at `point` (the view's coordinates): selects the note there or places the insertion point.
    void tapAt(QPointF point);
    /// Moves the insertion point one note-type step (or to the next note edge) left or right.
    void moveInsertion(int direction);

    // ---- Edits ----
    /// Delete: the note before the insertion point, the selection (as rests, then the space), or the last note.
    void clearSelected();
    /// Removes every note, fermata and key change.
    void clearAll();
    int noteType() const { return m_noteType; }
    /// The length of the current note type, in beats.
    double noteTypeLength() const { return m_noteTypeBeats + m_noteTypeBars * m_beatsPerBar; }
    void setNoteType(int type);
    /// Selects the type `beats` long; false when there is none.
    bool updateNoteTypeWithDuration(double beats);
    /// Gives the selected notes the length of `type`, later notes moving with them; false when nothing changed.
    bool convertSelectedToNoteType(int type);
    /// Adds a rest of the current note length where a played note would go.
    void addRest();
    /// Sets the dynamics mark at the selection or insertion point (1 = full level).
    bool setDynamics(double level);

    // ---- Played notes ----
    void notePerformedOn(float note);
    void notePerformedOff(float note);
    void resetPerform() { m_performingCount = 0; }
    bool liveRecMode() const { return m_liveRecMode; }
    /// Live recording places notes in time against the running metronome; `fromTuner` takes them from the tuner.
    void setLiveRecMode(bool on, bool fromTuner = false);
    void resetLiveRecMode();
    /// Where a live note would start now (rounded to the metronome's beat with `round`).
    double currentLiveInsertBeat(bool live, bool round = true) const;
    /// Turns the tuner's note into note-on and note-off calls; the view polls it while recording from the tuner.
    void updateDuringLiveRec();

    // ---- Play position ----
    /// The beat that plays, −1 for none.
    void setCurrentBeat(int beat);
    int currentBeat() const { return m_currentBeat; }

    // ---- Quantizers, used for live notes ----
    static double smartQuantizeLength(double beats);
    static double smartQuantizePosition(double beats, double resolution, double tempo, bool ignoreTriplet);

signals:
    /// The exercise was changed by the view.
    void valueCommitted();
    /// The selection or the insertion point moved.
    void selectionChanged();
    /// The edited place should be scrolled into view (its x range in the view's coordinates).
    void ensureVisible(double left, double right);
    void noteTypeChanged(int type);
    void pixelsPerBeatChanged(double pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QuilAudio::DroneSequence& sequence() const;
    int kind() const;
    /// One named step of the history; `mergeKey` joins the notes of one chord into one step.
    bool edit(const QString& name, const std::function<bool(QuilAudio::DroneSequence&)>& change,
              const std::string& mergeKey = {});
    NoteViewHistory::ViewState viewState() const;
    void restore(const NoteViewHistory::ViewState& state);
    void storePosition();
    void keyFromPosition();
    void selectionMoved();
    QuilAudio::DroneNotePos positionAt(double beat) const;
    Playback playback() const;
    bool live() const;
    double quantize(double position, double resolution) const;
    void dragTo(QPointF point);
    void startDrag(QPointF point);
    void endDrag();
    /// Scrolls the scroll area around the view while a drag nears one of its edges.
    void autoscroll(QPointF point);
    void autoscrollTick();
    bool checkForChordsAndChangeKeyAt(QuilAudio::DroneSequence& s, const QuilAudio::DroneNotePos& pos) const;
    void zoomBy(double factor, double anchorX);
    /// Delete in its three places: the note before the insertion point, the selection, the last note.
    void deleteBeforeInsertion();
    void deleteSelection();
    void deleteLastNote();
    /// The letters A to G play their note (0 A … 6 G), Shift a semitone higher.
    void playLetter(int letter, bool raised);
    /// Taps select, a held finger or the mouse drags, a pinch zooms.
    void installGestures();
    /// A played note appended, inserted, or held for live recording.
    void performIntoPlace(float note);
    /// A played note that replaces the selection from the insertion point on.
    void performOverSelection(float note);
    /// The live notes just released, placed where and as long as they were played.
    void placeLiveNotes();
    NoteViewScene scene(const QRect& exposed) const;

    /// Beats this close are one place.
    static constexpr double kSame = 0.00001;

    ExerciseEditing& m_editing;
    Sources m_sources;
    PinchGesture* m_pinch = nullptr;
    double m_pinchStart = 0.0;
    bool m_pinchIgnored = false;  ///< the pinch under way is vertical

    int m_beatCount = 4;
    int m_barCount = 0;
    double m_beatsPerBar = 4.0;
    double m_pixelsPerBeat = 48.0;

    int m_currentBeat = -1;
    double m_selBeat = -1.0;
    double m_selEndBeat = -1.0;
    double m_insertionBeat = 0.0;
    bool m_insertMode = false;
    bool m_appendMode = false;
    bool m_fermataMode = false;
    int m_noteType = 3;
    double m_noteTypeBeats = 1.0;
    int m_noteTypeBars = 0;

    // A drag of the mouse or a finger.
    bool m_dragging = false;
    bool m_dragRangeInsert = false;
    bool m_dragBegin = false;
    double m_dragStartValue = 0.0;
    double m_dragMin = 0.0, m_dragMax = 4.0;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    QTimer m_autoscroll;
    double m_scrollDelta = 0.0;

    // Played notes.
    int m_performingCount = 0;
    QuilAudio::DroneNotePos m_performNext;
    double m_nextInsertionBeat = -1.0;
    double m_liveRefBeat = -1.0;
    double m_liveOrigInsertBeat = 0.0;
    double m_liveInsertBeat = 0.0;
    std::array<float, 8> m_liveNotes{};
    int m_liveNoteCount = 0;
    int m_liveTunerNote = -1;
    int m_tunerCandidate = -1;                 ///< a note the tuner changed to, not yet lasting
    double m_tunerChangeAt = -1.0;             ///< the metronome's beat when it was first heard
    std::optional<double> m_positionOverride;  ///< the metronome's beat a dated change happened at
    bool m_liveRecMode = false;
    bool m_liveFromTuner = false;
    int m_chordSerial = 0;

    NoteViewHistory m_history;
    /// The view as it was when the operation now editing began (it may move the point before it edits).
    std::optional<NoteViewHistory::ViewState> m_before;
};

}  // namespace ov::ui
