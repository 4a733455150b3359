#pragma once

#include <QString>

#include <filesystem>
#include <functional>

#include "app/ExerciseEditing.h"
#include "ui/common/PageContext.h"

class QWidget;

namespace ov {
class ExerciseGroupDocument;
}

namespace ov::ui {

class Screens;

/// What the exercise-group screens work with: the groups' document, the working exercise (the one being edited or
/// played: `target` through `editing`, where a load is a step of its undo history), the score and the metronome.
/// The shell fills it from the application. Main thread only.
struct ExerciseGroupsContext {
    ExerciseGroupDocument& groups;
    ExerciseEditing& editing;
    ExerciseTarget target;
    Screens* screens = nullptr;
    Notice groupsChanged;     ///< groups changed from outside the screens (an import)
    Notice metronomeChanged;  ///< the metronome started or stopped
    std::function<bool()> metronomeRunning;
    /// The play and pause items: plays the working exercise with the metronome, or stops.
    std::function<void(bool)> setPlaying;
    /// Offers an exported file to the user (a save dialog) from the screen `over`.
    std::function<void(const std::filesystem::path&, QWidget* over)> offerFile;

    const DroneSequencePreset& working() const {
        editing.setTarget(target);
        return editing.exercise();
    }
};

/// Offers `file` through a save dialog over `over`'s window, in the documents folder under its own name: the copy
/// is written whole or not at all, and a failure is said in an alert.
void offerExportedFile(const std::filesystem::path& file, QWidget* over);

}  // namespace ov::ui
