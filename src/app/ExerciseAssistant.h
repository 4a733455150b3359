#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DroneSequencePreset.h"

class QLocale;
class QString;

namespace QuilAudio {
class ScaleInfo;
}

namespace ov {

class ExerciseEditing;
class OVConfig;
class TunerAppDelegate;

/// What an exercise of the assistant walks through: a fixed interval, the current scale, or a harmonic series
/// (lip slurs). Stored as the two switches `tone_transpose_with_scale` and `tone_use_harm_series`.
enum class ExerciseMode { Interval = 0, Scale = 1, HarmonicSeries = 2 };

/// A note that the assistant's sustain started: the voice slot it sounds on (−1 once the voices refused a step)
/// and the written note last sent to it.
struct HeldNote {
    int slot = -1;
    float note = 0.0f;
};

/// The exercise assistant of the sounds page, without its screen. In automatic mode it turns the tone settings
/// and the exercise's own settings into the automation preset's exercise and plays it with the metronome; in
/// manual mode it holds a tone (or a small chord) and moves it by an interval, along the current scale, or with
/// the key. Every setting lives in the configuration or in the exercise; the assistant keeps only the held notes
/// and where manual scale stepping stands. Emits `changed` after each of its own changes. Main thread only.
class ExerciseAssistant : public QObject {
    Q_OBJECT
public:
    explicit ExerciseAssistant(TunerAppDelegate& app, QObject* parent = nullptr);
    ~ExerciseAssistant() override;

    // ---- what is shown ----
    ExerciseMode mode() const;
    bool automatic() const;
    /// The automation preset's exercise, which automatic mode builds, plays and stores.
    const DroneSequencePreset& exercise() const;
    /// The exercise's transposition and drone options, as the exercise option screens edit them: every change is
    /// rebuilt into the exercise and restarts it while it plays (the drones level is taken as it plays).
    ExerciseEditing& editing() const { return *m_editing; }
    /// An exercise, and with it the metronome, runs.
    bool running() const;
    /// Manual mode holds notes: the voices sustain and sound something the assistant started.
    bool holding() const;
    const std::vector<HeldNote>& heldNotes() const { return m_held; }
    /// The scale the sounds page uses now.
    const QuilAudio::ScaleInfo& scale() const;
    /// The sustain plays a chord: the chord switch is on and the scale has fewer than six entries.
    bool chordScale() const;
    /// The semitones between what the player reads and what sounds (the key in moveable-do, else the
    /// instrument's transposition).
    int noteNameOffset() const;
    /// The note the exercise and the sustain begin on, sounding.
    float startNote() const;
    /// The same note as the player reads it, rounded to a whole note.
    int startNoteWritten() const;
    /// The transposition switch is lit: in automatic mode when the exercise transposes or has drones, in manual
    /// mode while steps move the other sounding notes too.
    bool transpositionLit() const;
    int scaleStepIndex() const { return m_stepIndex; }
    int scaleStepDirection() const { return m_stepDir; }

    // ---- both modes ----
    void setAutomatic(bool on);
    void setMode(ExerciseMode mode);
    /// Manual scale stepping starts again from the root (each appearance of the screen).
    void resetScaleSteps();
    /// An interval of the grid (semitones, 1..12): the step of Interval mode; scale stepping starts again.
    void chooseInterval(int semitones);
    /// A scale was chosen for the exercise (the sounds page's scale has changed with it).
    void scaleChosen(const std::string& name);
    /// The application's scale changed: the exercise is built on it and restarted.
    void scaleChanged();

    // ---- automatic mode ----
    /// Rebuilds the exercise from the settings; with `restart` a running exercise starts again from its beginning.
    void commit(bool restart);
    /// Starts the exercise, or stops it while it runs.
    void toggleStart();
    void toggleLoop();
    void toggleCountIn();
    void toggleClicks();
    /// The range: −12 the tonic alone, −1 to the fourth, −2 to the fifth, 0 half an octave, 1..7 octaves.
    void setOctaves(int octaves);
    /// The tempo as typed, read in `locale` (the one it is shown in). An empty text keeps the tempo; a text that is
    /// no finite number is refused (false, nothing changes); a number is held to 0..1000. The metronome ignores 0.
    bool setTypedTempo(const QString& text, const QLocale& locale);
    /// Changes the exercise's builder settings; with `commitRestart`, rebuilds and restarts as a list choice does.
    void editSettings(const std::function<void(AutoScaleSettings&)>& edit, bool commitRestart);
    /// Changes the exercise itself (its transposition options, say), then rebuilds and restarts.
    void editExercise(const std::function<void(DroneSequencePreset&)>& edit);
    /// A note length of the list (a code): alone, it becomes the length; with several in use, a code not among them
    /// is added and one among them taken out, unless it is the last. Rebuilds and restarts.
    void chooseNoteLength(int code);
    /// Several note lengths in turn, beginning with the current one, or back to the current one alone.
    void toggleSeveralNoteLengths();
    /// The first or the last note's own length (−1: the main one); takes effect at the next build.
    void setEdgeNoteLength(bool first, int code);
    /// A rest at the end of `beats`, or (with `completeBar`) the switch that fills the last bar. Rebuilds and restarts.
    void setEndingRest(float beats);
    void toggleCompleteLastBar();
    /// How many times each note sounds (1 … 8). Rebuilds and restarts.
    void setNoteRepeats(int count);
    /// Appends a start key of the lip slurs (a sounding note), or clears them all; takes effect at the next build.
    void addStartKey(int note);
    void clearStartKeys();

    /// Takes a stored exercise as the assistant's: its key, octave, scale, mode and tempo become the settings,
    /// and a running exercise restarts with it.
    void loadStored(const DroneSequencePreset& stored);

    // ---- manual mode ----
    /// Starts the held tone (with its chord on a small scale), or stops it.
    void toggleSustain();
    /// One step up (direction > 0) or down.
    void step(int direction);
    /// Moves the scale degree by `delta` and takes the size of the next scale step as the interval.
    void nextScaleStep(int delta);
    /// Scale stepping starts again at the root.
    void restartScale();
    void toggleKeyFollows();
    void toggleChord();
    void toggleDronesFollow();

    /// The brass family and instrument of the lip slurs, as indexes into the brass table (−1 when the exercise
    /// names none that is in it).
    int brassFamilyIndex() const;
    int brassInstrumentIndex() const;
    /// Chooses the family at `index`: its start keys are cleared, and unless it holds the exercise's instrument
    /// its first instrument becomes the exercise's and its transposition the application's.
    void chooseBrassFamily(int index);
    void chooseBrassInstrument(int index);

signals:
    void changed();

private:
    OVConfig& config() const;
    /// Ends a held tone without a word.
    void releaseHeld();
    void start();
    void stop();
    /// The notes sound and the metronome plays an exercise.
    bool exercisePlaying() const;
    void setKey(float key);
    void changeExercise(const std::function<void(DroneSequencePreset&)>& edit);

    TunerAppDelegate& m_app;
    std::unique_ptr<ExerciseEditing> m_editing;
    std::vector<HeldNote> m_held;
    int m_stepIndex = 0;     ///< degree of manual scale stepping, 0 … degrees − 1
    int m_stepIndexRaw = 0;  ///< steps since the sustain started, unwrapped: gives the octave
    int m_stepDir = 1;       ///< 1 up, −1 down, 0 after an interval was chosen
    int m_stepStartKey = 0;  ///< the key when the sustain started: the root of scale stepping
};

}  // namespace ov
