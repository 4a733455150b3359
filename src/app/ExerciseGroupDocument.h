#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ExportFiles.h"

namespace ov {

class OVConfig;
struct DroneSequencePreset;
struct DroneSequencePresetGroup;

/// What a tap on an exercise of a group did.
enum class ExerciseTap {
    Nothing,   ///< no working exercise to load into
    Loaded,    ///< the exercise was loaded into the working exercise (the screen says so)
    Selected,  ///< it became its group's current exercise; its group is not the current one, so nothing loaded
    Close,     ///< the loaded, unchanged exercise was tapped again: the screen closes
};

/// What saving the working exercise under a name did.
struct ExerciseSave {
    bool saved = false;
    int index = -1;     ///< where it was saved
    int existing = -1;  ///< an exercise of that name that would be replaced (nothing saved yet)
};

/// The one way the exercise groups are edited: loading, saving, copying, renaming, moving, deleting and exporting
/// exercises and groups. The groups stay in the configuration, where screens read them. Every edit emits `changed`
/// and marks the exercise file for saving; the steps that the exercise screens save at once say so. The working
/// exercise, the one being edited or played, is passed by the caller (it is no member of any group). Group and
/// exercise indexes outside their lists reach the first group and the group's fallback exercise. Main thread.
class ExerciseGroupDocument : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// The working exercise was loaded from a group: the sequencer plays it now.
        std::function<void(DroneSequencePreset& working)> loaded;
        /// The exercise file is saved now.
        std::function<void()> saveNow;
        /// Everything is saved now.
        std::function<void()> saveAll;
        /// The exercise file is marked for saving (after any edit).
        std::function<void()> markForSaving;
    };
    /// Exports go into `caches`: single files in its "seqgroups" folder, archives directly in it.
    ExerciseGroupDocument(OVConfig& config, std::filesystem::path caches, Hooks hooks, QObject* parent = nullptr);

    const DroneSequencePresetGroup& group(int group) const;
    int groupCount() const;
    /// The current exercise group (an index outside the list reads as the first).
    int currentGroupIndex() const;

    // ---- the exercises of one group ----
    /// Makes the exercise its group's current one and, when that group is the current exercise group, copies it
    /// into the working exercise, unless it already is the loaded one and the working exercise is unchanged.
    ExerciseTap tapExercise(int group, int row, DroneSequencePreset* working);
    /// Appends a copy of the working exercise under `name` and saves. With `askFirst`, an exercise of exactly that
    /// name is not replaced but reported; replaceExercise() then does it.
    ExerciseSave saveAsNew(int group, const std::string& name, bool askFirst, DroneSequencePreset& working);
    /// Overwrites the exercise with the working exercise, keeping the exercise's name, and saves.
    bool replaceExercise(int group, int index, DroneSequencePreset& working);
    /// Overwrites the group's current exercise with the working exercise (keeping its name) and saves.
    bool saveExisting(int group, DroneSequencePreset& working);
    /// Appends a copy named "… Copy" (of the working exercise, or of the group's current one) and saves; returns
    /// its index, now the current one.
    int addCopy(int group, const DroneSequencePreset& source);
    int duplicateCurrent(int group);
    /// Removes the exercises at the rows, keeping at least one; the group has no current exercise afterwards.
    /// Returns how many went.
    int deleteExercises(int group, std::vector<int> rows);
    void renameGroup(int group, const std::string& name);
    void renameExercise(int group, int row, const std::string& name);
    /// Moves an exercise; the group's current exercise stays the same exercise.
    void moveExercise(int group, int from, int to);
    /// Writes the exercises at the rows (in that order) as ".ovtex" files; several together as
    /// "ExportedOVExercises.zip".
    ExportOutcome exportExercises(int group, const std::vector<int>& rows) const;

    // ---- the list of groups ----
    /// Makes the group current, with no current exercise.
    void selectGroup(int group);
    /// Appends "New Group (n)" holding a copy of the stand-alone exercise and makes it current; returns its index.
    int addGroup();
    /// Appends a copy of the current group, named "… Copy", makes it current and saves everything.
    int duplicateCurrentGroup();
    /// Removes a group unless it is the last; the group before it (or the first) becomes current.
    bool deleteGroup(int group);
    /// Removes the groups at the rows, keeping at least one; the first becomes current. Returns how many went.
    int deleteGroups(std::vector<int> rows);
    /// Appends one group holding the exercises of the groups at the rows, in list order, named "A + B"; saves.
    int combineGroups(std::vector<int> rows);
    /// Moves a group; the current group stays the same group.
    void moveGroup(int from, int to);
    /// Writes the groups at the rows as ".ovtexgroup" files; several together as "ExportedExerciseGroups.zip".
    ExportOutcome exportGroups(const std::vector<int>& rows) const;

signals:
    void changed();

private:
    DroneSequencePresetGroup& editable(int group);
    void edited();
    std::filesystem::path exportFolder() const { return m_caches / "seqgroups"; }

    OVConfig& m_config;
    std::filesystem::path m_caches;
    Hooks m_hooks;
};

}  // namespace ov
