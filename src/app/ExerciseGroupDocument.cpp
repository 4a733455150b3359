/*
 * Manages the groups of saved drone exercises in the configuration: choosing, saving, copying,
 * reordering, deleting, combining and exporting them. The working exercise belongs to the caller,
 * who passes it in; saving copies it into a group, loading copies an entry over it. Three things
 * must stay in step: the list of groups, the index of the current group, and each group's own
 * current row, where −1 means no row is chosen. Changes to the stored groups end in edited(),
 * which asks for a save and then tells the listeners; some go on to request a save at once. Every
 * hook may be left empty.
 */
#include "app/ExerciseGroupDocument.h"

#include <algorithm>

#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"

namespace ov {
namespace {

constexpr const char* kCopySuffix = " Copy";
constexpr const char* kJoin = " + ";

/// Distinct rows, highest first, that lie inside a list of `count`.
std::vector<int> rowsFromTheEnd(std::vector<int> rows, int count) {
    // Highest first, so that removing one row leaves the numbers of those still to come valid.
    // Rows {1, 3, 3, 9} in a list of 5 become {3, 1}.
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // std::unique drops only equal neighbours, so it relies on the sort. A row left in twice would
    // also delete the item that moved up into its place.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

/// Where an index stands after the item at `from` moved to `to`.
int followMove(int index, int from, int to) {
    // `to` is the place in the finished list. Moving 1 to 3 turns index 2 into 1 and 3 into 2;
    // moving 3 to 1 turns 1 into 2 and 2 into 3. Indices outside the two ends stay, and so does
    // −1.
    if (index == from) return to;
    if (from < index && index <= to) return index - 1;
    if (to <= index && index < from) return index + 1;
    return index;
}

}  // namespace

ExerciseGroupDocument::ExerciseGroupDocument(OVConfig& config, std::filesystem::path caches, Hooks hooks,
                                             QObject* parent)
    : QObject(parent), m_config(config), m_caches(std::move(caches)), m_hooks(std::move(hooks)) {}

const DroneSequencePresetGroup& ExerciseGroupDocument::group(int group) const {
    // The configuration's look-up makes a first group when there is none: reading sees that group too.
    return const_cast<OVConfig&>(m_config).getDroneGroup(group);
}

int ExerciseGroupDocument::groupCount() const { return m_config.droneGroupCount(); }

// An index outside the list reads as 0 but isn't corrected in the configuration; 0 is also the
// answer when there are no groups.
int ExerciseGroupDocument::currentGroupIndex() const {
    const int index = m_config.current_seq_group;
    return index >= 0 && index < groupCount() ? index : 0;
}

DroneSequencePresetGroup& ExerciseGroupDocument::editable(int group) { return m_config.getDroneGroup(group); }

void ExerciseGroupDocument::edited() {
    if (m_hooks.markForSaving) m_hooks.markForSaving();
    emit changed();
}

// A tap on the chosen row closes only while the working exercise is unchanged; once it is
// modified, the same tap loads the stored entry over it and the changes are gone. In a group other
// than the current one a tap just moves the row.
ExerciseTap ExerciseGroupDocument::tapExercise(int groupIndex, int row, DroneSequencePreset* working) {
    if (!working) return ExerciseTap::Nothing;
    DroneSequencePresetGroup& g = editable(groupIndex);
    if (row == g.current_index && !working->modified) return ExerciseTap::Close;
    g.current_index = row;
    ExerciseTap tap = ExerciseTap::Selected;
    // Compared by address, so this asks whether the look-up led to the current group itself.
    if (&g == &m_config.getCurrentDroneGroup()) {
        *working = g.getPreset(row);
        working->modified = false;
        if (m_hooks.loaded) m_hooks.loaded(*working);
        tap = ExerciseTap::Loaded;
    }
    // Emitted directly, not through edited(), so a tap by itself asks for no save.
    emit changed();
    return tap;
}

// With `askFirst`, a name already in the group stops the save before anything is touched, and the
// first row bearing it is returned. The caller can then replace that row, or call again without
// asking, which adds a second entry of the same name.
ExerciseSave ExerciseGroupDocument::saveAsNew(int groupIndex, const std::string& name, bool askFirst,
                                              DroneSequencePreset& working) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    if (askFirst) {
        for (int i = 0; i < g.count(); ++i)
            if (g.getPreset(i).name == name) return {false, -1, i};
    }
    DroneSequencePreset copy = working;
    copy.name = name;
    g.addPreset(copy);
    g.current_index = g.count() - 1;
    working.modified = false;
    working.name = name;
    // The copy was made while the working exercise could still be marked as modified, so its flag
    // needs clearing as well.
    g.getPreset(g.current_index).modified = false;
    edited();
    if (m_hooks.saveNow) m_hooks.saveNow();
    return {true, g.current_index, -1};
}

// The entry keeps its name and the working exercise takes it over, the reverse of saveAsNew(),
// where the new name goes to both.
bool ExerciseGroupDocument::replaceExercise(int groupIndex, int index, DroneSequencePreset& working) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    if (index < 0 || index >= g.count()) return false;
    DroneSequencePreset& entry = g.getPreset(index);
    const std::string name = entry.name;  // the name the user chose to replace
    entry = working;
    entry.name = name;
    entry.modified = false;
    working.modified = false;
    working.name = name;
    g.current_index = index;
    edited();
    if (m_hooks.saveNow) m_hooks.saveNow();
    return true;
}

// After a deletion or a change of group no row is chosen (−1), so this answers false and the
// exercise has to be saved as new or over a row picked by hand.
bool ExerciseGroupDocument::saveExisting(int groupIndex, DroneSequencePreset& working) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    if (g.current_index < 0 || g.current_index >= g.count()) return false;
    return replaceExercise(groupIndex, g.current_index, working);
}

int ExerciseGroupDocument::addCopy(int groupIndex, const DroneSequencePreset& source) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    DroneSequencePreset copy = source;
    // The suffix is added without a check for uniqueness: a copy of "Scale Copy" is "Scale Copy
    // Copy".
    copy.name += kCopySuffix;
    g.addPreset(copy);
    g.current_index = g.count() - 1;
    edited();
    if (m_hooks.saveNow) m_hooks.saveNow();
    return g.current_index;
}

int ExerciseGroupDocument::duplicateCurrent(int groupIndex) {
    const DroneSequencePresetGroup& g = editable(groupIndex);
    return addCopy(groupIndex, DroneSequencePreset(g.getPreset(g.current_index)));
}

int ExerciseGroupDocument::deleteExercises(int groupIndex, std::vector<int> rows) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    int removed = 0;
    for (const int r : rowsFromTheEnd(std::move(rows), g.count())) {
        // One exercise stays even when all are chosen: rows 0, 1 and 2 of three lose 2 and 1, and
        // 0 remains. The returned number can therefore be lower than the number of rows asked for.
        if (g.count() <= 1) break;
        g.removePreset(r);
        ++removed;
    }
    // The rows have shifted, so the old index could point at another exercise.
    g.current_index = -1;
    edited();
    return removed;
}

void ExerciseGroupDocument::renameGroup(int groupIndex, const std::string& name) {
    editable(groupIndex).name = name;
    edited();
}

void ExerciseGroupDocument::renameExercise(int groupIndex, int row, const std::string& name) {
    editable(groupIndex).getPreset(row).name = name;
    edited();
}

void ExerciseGroupDocument::moveExercise(int groupIndex, int from, int to) {
    DroneSequencePresetGroup& g = editable(groupIndex);
    if (from < 0 || from >= g.count() || from == to) return;
    // A copy by value, because the entry is removed before it is put back.
    const DroneSequencePreset moved = g.getPreset(from);
    g.removePreset(from);
    // `to` counts in the list without the moved item: moving A in A B C D from 0 to 2 gives B C A
    // D. The index that insertPreset() reports, not the one asked for, is what the current row
    // follows.
    const int at = g.insertPreset(to, moved);
    g.current_index = followMove(g.current_index, from, at);
    edited();
}

ExportOutcome ExerciseGroupDocument::exportExercises(int groupIndex, const std::vector<int>& rows) const {
    const DroneSequencePresetGroup& g = group(groupIndex);
    std::vector<ExportItem> items;
    for (const int r : rows) {
        if (r < 0 || r >= g.count()) continue;
        const DroneSequencePreset* exercise = &g.getPreset(r);
        // The callback holds a pointer into the group, so the group must not change until the
        // export has used it.
        items.push_back({exercise->name, [exercise](const auto& path) { return exercise->saveToFile(path); }});
    }
    return exportDocuments(items, exportFolder(), "ovtex", "Exercise", m_caches / "ExportedOVExercises.zip");
}

void ExerciseGroupDocument::selectGroup(int groupIndex) {
    m_config.setCurrentDroneGroupIndex(groupIndex);
    // With no row chosen, the first tap in the group loads its exercise instead of closing.
    m_config.getCurrentDroneGroup().current_index = -1;
    edited();
}

int ExerciseGroupDocument::addGroup() {
    m_config.getCurrentDroneGroup();  // mends a current index outside the list
    const int index = m_config.droneGroupCount();
    DroneSequencePresetGroup& g = m_config.insertDroneGroup(index);
    g.name = "New Group";
    g.name = m_config.uniqueDroneGroupName(g.name);  // it bears the name itself: the first is "New Group (1)"
    DroneSequencePreset exercise = m_config.droneSequencePreset;
    if (exercise.name.empty()) exercise.name = "Exercise 1";
    g.addPreset(exercise);
    m_config.setCurrentDroneGroupIndex(index);
    edited();
    return index;
}

int ExerciseGroupDocument::duplicateCurrentGroup() {
    // Copied by value before the list grows; a reference into it might not survive the insertion.
    const DroneSequencePresetGroup source = m_config.getCurrentDroneGroup();
    const int index = m_config.droneGroupCount();
    DroneSequencePresetGroup& g = m_config.insertDroneGroup(index);
    g = source;
    g.name += kCopySuffix;
    m_config.setCurrentDroneGroupIndex(index);
    edited();
    if (m_hooks.saveAll) m_hooks.saveAll();
    return index;
}

bool ExerciseGroupDocument::deleteGroup(int groupIndex) {
    if (m_config.droneGroupCount() < 2 || !m_config.removeDroneGroup(groupIndex)) return false;
    // The group before the deleted one becomes current, whichever was current until then: deleting
    // 3 selects 2, deleting 0 selects the new first one.
    m_config.setCurrentDroneGroupIndex(std::max(0, groupIndex - 1));
    edited();
    return true;
}

int ExerciseGroupDocument::deleteGroups(std::vector<int> rows) {
    int removed = 0;
    for (const int r : rowsFromTheEnd(std::move(rows), m_config.droneGroupCount())) {
        // As with exercises, the last group stays: if all are chosen, the lowest row is the one
        // kept.
        if (m_config.droneGroupCount() <= 1) break;
        m_config.removeDroneGroup(r);
        ++removed;
    }
    m_config.setCurrentDroneGroupIndex(0);
    edited();
    return removed;
}

int ExerciseGroupDocument::combineGroups(std::vector<int> rows) {
    rows = rowsFromTheEnd(std::move(rows), m_config.droneGroupCount());
    if (rows.empty()) return -1;
    // Back to list order, so the order in which rows were chosen doesn't matter: rows {4, 1},
    // named "Scales" and "Warm Up", give "Warm Up + Scales", with the exercises of row 1 first.
    std::reverse(rows.begin(), rows.end());
    // A copy, so the source groups stay as they are; a single row simply yields its duplicate.
    DroneSequencePresetGroup combined = m_config.getDroneGroup(rows.front());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const DroneSequencePresetGroup& other = m_config.getDroneGroup(rows[i]);
        combined.name += kJoin + other.name;
        combined.appendPresets(other);
    }
    // The combined group goes to the end, where it shifts no other index; the current group stays
    // selected.
    const int index = m_config.droneGroupCount();
    m_config.insertDroneGroup(index) = std::move(combined);
    edited();
    if (m_hooks.saveNow) m_hooks.saveNow();
    return index;
}

void ExerciseGroupDocument::moveGroup(int from, int to) {
    const int count = m_config.droneGroupCount();
    if (from < 0 || from >= count || from == to) return;
    // After the removal the list has count − 1 groups, so count − 1 is its end and the last place
    // allowed.
    to = std::clamp(to, 0, count - 1);
    // Read before the removal, since followMove() needs the index as it stood in the old order.
    const int current = m_config.current_seq_group;
    DroneSequencePresetGroup moved = m_config.getDroneGroup(from);
    m_config.removeDroneGroup(from);
    m_config.insertDroneGroup(to) = std::move(moved);
    m_config.setCurrentDroneGroupIndex(followMove(current, from, to));
    edited();
}

ExportOutcome ExerciseGroupDocument::exportGroups(const std::vector<int>& rows) const {
    std::vector<ExportItem> items;
    for (const int r : rows) {
        // Rows outside the list are skipped; the rest are exported in the order given.
        if (r < 0 || r >= m_config.droneGroupCount()) continue;
        const DroneSequencePresetGroup* g = &group(r);
        items.push_back({g->name, [g](const auto& path) { return g->saveToFile(path); }});
    }
    return exportDocuments(items, exportFolder(), "ovtexgroup", "Exercise Group",
                           m_caches / "ExportedExerciseGroups.zip");
}

}  // namespace ov
