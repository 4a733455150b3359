#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/ExerciseEditing.h"
#include "model/ConfigEnums.h"

namespace ov {
struct DroneSequencePreset;
}

namespace ov::ui {

class NoteInput;
class ViewController;

/// How an exercise's score is asked for: its title, the repetitions written and the factor on its lengths.
struct ExerciseScoreRequest {
    QString title;  ///< empty: "Exercise"
    double durationScale = 1.0;
    int repeats = 1;
};

/// The tuner page's option screens that other pages (the settings page) open too.
enum class TunerOptionScreen {
    ModeAndRange,
    KeyAndTemperament,
    Temperaments,
    Transposition,
    NoteNames,
    TrackerReset,
    Calibration,
    KeyboardDisplay,  ///< the tuner displays shown with the sounds page's keyboard
};

/// How pages open each other's screens without knowing each other: the shell implements it and hands it to every
/// page it builds. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    /// Selects a main page as a tap on its tab would (menus are not opened).
    virtual void showPage(MainPage page) = 0;
    /// Closes whatever is presented on top of the window, if anything.
    virtual void dismissTop() = 0;
    /// A new option screen of the tuner page, for the caller to push or present (it takes ownership); null while
    /// the tuner page is not installed.
    virtual ViewController* makeTunerOptionScreen(TunerOptionScreen) { return nullptr; }
    /// A new recordings browser, for the caller to present (it takes ownership); null while there is none.
    virtual ViewController* makeRecordingsBrowser() { return nullptr; }
    /// A new score screen showing `exercise` (copied now) engraved, for the caller to present or push (it takes
    /// ownership); null while the score screen is not installed.
    virtual ViewController* makeExerciseScore(const DroneSequencePreset& exercise,
                                              const ExerciseScoreRequest& request) {
        (void)exercise, (void)request;
        return nullptr;
    }

    /// A new editor of set list `group` (an index of the metronome's groups; the basic page's group for
    /// MetronomeGroupDocument::kBasicGroup) for the caller to present or push (it takes ownership): on a window
    /// 1024 or more wide the set list and its current preset side by side, narrower the set list alone, a tap on
    /// a preset pushing its editor. Null while the editors are not installed.
    virtual ViewController* makeSetListEditor(int group) {
        (void)group;
        return nullptr;
    }
    /// A new editor of preset `preset` of set list `group` alone, for the caller to push or present (it takes
    /// ownership); null while the editors are not installed or for a preset outside the group.
    virtual ViewController* makePresetEditor(int group, int preset) {
        (void)group, (void)preset;
        return nullptr;
    }

    /// A new exercise assistant, for the caller to present (it takes ownership); null while it is not installed.
    virtual ViewController* makeExerciseAssistant() { return nullptr; }

    /// A new drone-sequence editor of `target`'s exercise (the stand-alone one, or a set-list preset's), for the
    /// caller to present or push (it takes ownership); null while the editor is not installed. The notes a finger
    /// plays on `played` (the caller's play surface, shown beside the editor) go into the exercise as MIDI keys do.
    virtual ViewController* makeDroneSequenceEditor(ExerciseTarget target, NoteInput* played = nullptr) {
        (void)target;
        (void)played;
        return nullptr;
    }
    /// A new screen of the key in force at the start of `target`'s exercise (its note, accidentals and temperament
    /// override), for the caller to push (it takes ownership): each change is one step of that exercise's history.
    /// Null while the screen is not installed.
    virtual ViewController* makeExerciseStartKeyOptions(ExerciseTarget target) {
        (void)target;
        return nullptr;
    }
    /// The exercise groups in a navigation stack, for the caller to present (it takes ownership): the list of
    /// groups, opened on the current group's screen. The working exercise that they load into and save from is
    /// `target`'s (the stand-alone exercise by default). Null while the screens are not installed.
    virtual ViewController* makeExerciseGroups(ExerciseTarget target = {}) {
        (void)target;
        return nullptr;
    }
    /// One exercise group's screen in a navigation stack of its own, likewise.
    virtual ViewController* makeExerciseGroup(int group, ExerciseTarget target = {}) {
        (void)group, (void)target;
        return nullptr;
    }

    /// No timed event: the practice calendar alone.
    static constexpr std::int64_t kNoEvent = -1;
    /// Shows the practice calendar, as a popover at `anchor` when one is given, else over the whole window; with
    /// a timed event's id its detail on top, with 0 the running session's live detail. Nothing while the diary
    /// is not installed.
    virtual void showActivityStats(QWidget* anchor, std::int64_t eventId = kNoEvent) { (void)anchor, (void)eventId; }
    /// Shows the streak greeting (at launch, when its show mode says it is due).
    virtual void showStreakGreeting(bool atLaunch) { (void)atLaunch; }
    /// The greeting's share card (600 × 600), saved as a PNG; `done` says whether it was saved, and why not.
    virtual void saveStreakShareCard(const std::filesystem::path& file, std::function<void(bool, QString)> done) {
        (void)file;
        if (done) done(false, {});
    }
    /// The greeting's share card, put on the clipboard.
    virtual void copyStreakShareCard() {}
};

}  // namespace ov::ui
