#pragma once

#include "ui/kit/ViewController.h"

#include <QPointer>

#include <functional>
#include <optional>

#include "app/ExerciseEditing.h"
#include "base/Scheduler.h"
#include "quilaudio/drone/DroneSequence.h"

class QLabel;

namespace ov {
class OVConfig;
}

namespace ov::ui {

class Button;
class ButtonRow;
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
    std::function<QuilAudio::DroneNotePos()> playingPosition;  ///< where the sequencer is, while playing
    Screens* screens = nullptr;
};

/// The note view in the editor's middle: made by one function, so that the editor does not depend on it.
QWidget* makeDroneSequenceNoteView(ExerciseEditing& editing, QWidget* parent);

/// The editor of one exercise's drone sequence: the note view, the palette of note lengths, the edit buttons
/// (clear, rest, fermata, key, transposition, loop, bars or beats, undo and redo), the repeat count and the
/// position, and a short hint after each step. It edits the target's exercise through `editing` (the stand-alone
/// exercise, or a set-list preset's, whose loop button and repeat count are hidden: the set list repeats it), and
/// names that exercise's undo history. Main thread only.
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

    // For tests and the screenshots.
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

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void resizeEvent(QResizeEvent*) override;

private:
    const QuilAudio::DroneSequence& sequence() const;
    bool standAlone() const { return m_target.standAlone(); }
    void placeHint();

    DroneSequenceEditorContext m_context;
    ExerciseTarget m_target;
    ExerciseEditing& m_editing;
    std::unique_ptr<OptionPopover> m_popover;
    QWidget* m_view = nullptr;
    ButtonRow* m_palette = nullptr;
    ButtonRow* m_buttons = nullptr;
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
};

/// The editor of `target`'s exercise, which `context.editing` is set to (for the caller to present or push; it
/// takes ownership).
ViewController* makeDroneSequenceEditor(DroneSequenceEditorContext context, ExerciseTarget target);

}  // namespace ov::ui
