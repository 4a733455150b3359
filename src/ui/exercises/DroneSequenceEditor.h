#pragma once

#include "ui/kit/ViewController.h"

#include <QPointer>

#include <functional>
#include <optional>

#include "app/ExerciseEditing.h"
#include "base/Scheduler.h"
#include "quilaudio/drone/DroneSequence.h"
#include "ui/exercises/DroneSequenceView.h"

class QLabel;
class QScrollArea;

namespace ov {
class MidiNoteInput;
class OVConfig;
}  // namespace ov

namespace ov::ui {

class Button;
class ButtonRow;
class NoteInput;
class NoteLengthPalette;
class OptionPopover;
class Screens;

/// What the drone-sequence editor needs of the program: the exercise's edits, the configuration, and the
/// metronome that the sequence sounds with.
struct DroneSequenceEditorContext {
    ExerciseEditing* editing = nullptr;
    OVConfig* config = nullptr;
    std::function<bool()> isPlaying;       ///< the metronome runs
    std::function<void(bool)> setPlaying;  ///< starts or stops the metronome with the drone sequence
    std::function<int()> sequencePass;     ///< the sequencer's current pass through the sequence, from 0
    /// Live input: starts or stops the metronome alone (the notes played are placed against it).
    std::function<void(bool)> setMetronome;
    /// Silences the drone sequencer while notes are played in live, and lets it sound again after.
    std::function<void(bool)> setSequencerAudible;
    /// What the note view reads of the program: what plays, the tuner's note, the key at the cursor.
    DroneSequenceView::Sources sources;
    /// An outside MIDI keyboard whose keys are played into the note view; may be missing.
    MidiNoteInput* midi = nullptr;
    /// The play surface shown beside the editor, whose notes are played into the note view as well; may be missing.
    NoteInput* played = nullptr;
    Screens* screens = nullptr;
};

/// The editor of one exercise's drone sequence: the note view in a strip that scrolls sideways with an append
/// button at its end, the palette of note lengths, the edit buttons (play, clear, rest, fermata, dynamics, insert
/// or record, key, transposition, exercise groups, bars or beats, loop, repetitions, undo and redo), the repeat
/// count and the position, and a short hint after each step. It edits the target's exercise through `editing` (the
/// stand-alone exercise, or a set-list preset's, whose loop button and repeat count are hidden: the set list
/// repeats it), and names that exercise's undo history. Main thread only.
class DroneSequenceEditor : public ViewController {
    Q_OBJECT
public:
    DroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target, QWidget* parent = nullptr);
    ~DroneSequenceEditor() override;

    /// Full refresh of the buttons, labels and note view from the exercise.
    void updateState();
    /// The playing position, the repeat count while playing.
    void updateTransportState();
    /// Shows `text` in the hint for one second; a later hint replaces it and gets its full second.
    void showHint(const QString& text);
    /// Scrolls the strip so that the place being edited, the beat that plays or the live note shows; `centered`
    /// puts it in the middle, else it is scrolled just into view.
    void ensureCurrentIsVisible(bool centered = false, bool hintEnd = false);

    // For tests and the screenshots.
    DroneSequenceView* noteView() const { return m_view; }
    NoteLengthPalette* palette() const { return m_palette; }
    QScrollArea* strip() const { return m_strip; }
    Button* appendButton() const { return m_append; }
    Button* clearButton() const { return m_clear; }
    Button* restButton() const { return m_rest; }
    Button* fermataButton() const { return m_fermata; }
    Button* dynamicsButton() const { return m_dynamics; }
    Button* recordButton() const { return m_record; }
    Button* groupsButton() const { return m_groups; }
    Button* loopButton() const { return m_loop; }
    Button* barsBeatsButton() const { return m_barsBeats; }
    Button* undoButton() const { return m_undo; }
    Button* redoButton() const { return m_redo; }
    Button* keyButton() const { return m_key; }
    Button* transposeButton() const { return m_transpose; }
    QLabel* repeatLabel() const { return m_repeatLabel; }
    QLabel* hint() const { return m_hint; }
    Button* playButton() const { return m_play; }
    /// The title the position button shows.
    QString positionText() const;

    void toggleLoop();
    void convertTimeMode();
    void undo();
    void redo();
    void showTransposeOptions();
    void showKeyOptions();
    void showRepeatOptions();
    void showDynamicsOptions();
    void showExerciseGroups();
    /// The insert-or-record button: ends the editing in progress (a selection, insert, append or live input),
    /// else offers live input.
    void toggleRecording();
    /// Starts live input: from the keyboards alone, or from the tuner too.
    void startLiveInput(bool fromTuner);
    void toggleAppend();
    void toggleFermata();
    void addRest();
    void clearAll();

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QuilAudio::DroneSequence& sequence() const;
    bool standAlone() const { return m_target.standAlone(); }
    void placeHint();
    /// The timeline's height for the window's shape.
    void fitStripToWindow();
    /// Sizes the note view to the strip: at least eight beats fill it, a beat never narrower than 40 points at the
    /// first zoom, times the zoom.
    void layoutStrip();
    /// The view was zoomed (Ctrl + wheel, a pinch): the zoom is kept between the first one and a bar a strip.
    void zoomed(double pixelsPerBeat);
    double basePixelsPerBeat() const;
    void scrollTo(double left, double right, bool centered);
    /// Live input ended or started: the append button and the drone sequencer follow.
    void liveInputChanged();

    DroneSequenceEditorContext m_context;
    ExerciseTarget m_target;
    ExerciseEditing& m_editing;
    std::unique_ptr<OptionPopover> m_popover;
    DroneSequenceView* m_view = nullptr;
    QScrollArea* m_strip = nullptr;
    QWidget* m_stripContent = nullptr;
    NoteLengthPalette* m_palette = nullptr;
    ButtonRow* m_buttons = nullptr;
    Button* m_append = nullptr;
    Button* m_clear = nullptr;
    Button* m_rest = nullptr;
    Button* m_fermata = nullptr;
    Button* m_dynamics = nullptr;
    Button* m_record = nullptr;
    Button* m_groups = nullptr;
    Button* m_loop = nullptr;
    Button* m_barsBeats = nullptr;
    Button* m_undo = nullptr;
    Button* m_redo = nullptr;
    Button* m_key = nullptr;
    Button* m_transpose = nullptr;
    Button* m_play = nullptr;
    Button* m_repeats = nullptr;
    QLabel* m_repeatLabel = nullptr;
    QLabel* m_hint = nullptr;
    TimerHandle m_hintTimer;
    TimerHandle m_transportTimer;
    double m_zoom = 1.0;
    bool m_layingOut = false;
    int m_shownBeat = -1;  ///< the playing beat last scrolled to
};

/// The editor of `target`'s exercise, which `context.editing` is set to (for the caller to present or push; it
/// takes ownership).
ViewController* makeDroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target);

}  // namespace ov::ui
