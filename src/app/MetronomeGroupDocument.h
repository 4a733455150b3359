#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/DocumentField.h"
#include "app/UndoHistory.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/StableList.h"

namespace ov {

class MetronomeController;
class OVConfig;

/// What an edit of the set lists touched, and so what of what plays follows it.
enum class GroupEditKind {
    Presets,     ///< fields of the presets [first, first + count): their items are rebuilt
    Structure,   ///< presets added, removed or moved: every item is rebuilt
    Options,     ///< the group's playing options (loop, accents, eighth note, subdivision sound)
    CountIn,     ///< the count-in and the spoken count
    Sounds,      ///< click and voice sounds
    Name,        ///< the name and the sharing fields: nothing plays differently
    Range,       ///< the play range and the current preset (not stored, not undone)
    Groups,      ///< groups added, removed or moved
    Automation,  ///< the automation preset in use
    Restored,    ///< an undo or a redo put back a group or the list of groups
    Played,      ///< the metronome's own keeping of the automation or the basic group as it plays: nothing follows
};

/// One change of the set lists. `group` is the group's index (kBasicGroup for the basic page's group, the first
/// index touched for Groups); `first` and `count` are the presets touched (for Structure, `count` reaches to the
/// group's end).
struct GroupChange {
    GroupEditKind kind = GroupEditKind::Presets;
    int group = 0;
    int first = 0;
    int count = 0;
};

/// What an edit is called in the Edit menu ("Tempo Change"), and the key by which the edits of one field that follow
/// each other make one step (see UndoStep). Empty: the edit's own name, no merging.
struct StepName {
    QString name;
    std::string mergeKey;
};

/// The one way the metronome's set lists, the basic group and the automation presets are edited. It keeps no copy
/// of them: they stay in the configuration, which screens read. Every edit is one call that emits one `changed`,
/// after which what plays has been rebuilt (only for the group the metronome plays) and the presets file is marked
/// for saving. Edits of presets, groups and the list of groups can be undone and redone; the play range, the
/// automation are not recorded, and a drag of the master tempo is recorded as one step. Each recorded edit is one
/// named step of the document's undo history; an undone step restores the group as it was, its play range and
/// current preset included. The history's clean mark follows the presets file: markSaved() once it is written.
/// Main thread.
class MetronomeGroupDocument : public QObject {
    Q_OBJECT
public:
    /// The basic page's group, addressed while the basic metronome is in use.
    static constexpr int kBasicGroup = -1;
    static constexpr int kUndoDepth = UndoHistory::kDefaultDepth;

    /// `markForSaving` is called once after each edit (the settings store saves a while later).
    MetronomeGroupDocument(OVConfig& config, MetronomeController& controller, std::function<void()> markForSaving,
                           QObject* parent = nullptr);

    // ---- reading ----
    /// The group screens address as the current one: kBasicGroup while the basic metronome is in use.
    int currentGroupIndex() const;
    /// The group the metronome plays is this one.
    bool isPlaying(int group) const;
    /// The group, or the first group for an index outside the list (as the configuration gives it).
    const MetronomePresetGroup& group(int group) const;
    /// The group at currentGroupIndex(): the one the metronome plays.
    const MetronomePresetGroup& currentGroup() const { return group(currentGroupIndex()); }
    int groupCount() const;
    /// The automation preset of the page in use (the basic page's while the basic metronome is in use).
    const MetroPreset& automation() const;
    /// The presets copied last, shared by every group; never stored.
    const std::vector<MetroPreset>& clipboard() const;

    // ---- presets ----
    /// Inserts a copy at `at` (appending for one outside the list); returns the index it took.
    int insertPreset(int group, int at, const MetroPreset& preset);
    /// Copies presets [first, first + count) that exist to the clipboard, replacing it; returns how many.
    int copyPresets(int group, int first, int count);
    /// Copies the presets at `indexes` that exist, in that order, to the clipboard, replacing it; returns how many.
    int copyPresets(int group, const std::vector<int>& indexes);
    /// Inserts the clipboard's presets in order from `at`; returns how many (0, with nothing changed, when empty).
    int pastePresets(int group, int at);
    /// Removes presets [first, first + count) that exist; returns how many went.
    int removePresets(int group, int first, int count);
    /// Moves the preset at `from` to index `to`; false, with nothing changed, unless both are in the list and differ.
    bool movePreset(int group, int from, int to);
    /// Changes presets [first, first + count) of the group in `edit`, called once for each: one step of undo,
    /// named by `step` ("Preset Change" when it gives no name).
    void editPresets(int group, int first, int count, const std::function<void(MetroPreset&)>& edit,
                     const StepName& step = {});
    void editPreset(int group, int index, const std::function<void(MetroPreset&)>& edit, const StepName& step = {}) {
        editPresets(group, index, 1, edit, step);
    }
    /// A field of one preset as an editor row binds to it: get() reads it, set() writes it as one step named
    /// `stepName` (or, without one, "<the row's title> Change"; a run of writes of the same field of the same preset
    /// is one step, and writing the value it has is none), and onChange() hears every change of the document:
    ///     groups.presetField(g, i, &MetroPreset::name)
    template <class T>
    DocumentField<T> presetField(int group, int index, T MetroPreset::*member, const QString& stepName = {}) {
        return presetField<T>(
            group, index, [member](const MetroPreset& p) { return p.*member; },
            [member](MetroPreset& p, const T& v) { p.*member = v; }, stepName);
    }
    /// The same for a value that a preset holds in some other shape (the first tempo entry's tempo, say).
    template <class T>
    DocumentField<T> presetField(int group, int index, std::function<T(const MetroPreset&)> read,
                                 std::function<void(MetroPreset&, const T&)> write, const QString& stepName = {}) {
        return DocumentField<T>(
            [this, group, index, read] { return read(this->group(group).getPreset(index)); },
            [this, group, index, read, write, stepName](const T& v, const QString& title) {
                if (read(this->group(group).getPreset(index)) == v) return;
                const QString name = !stepName.isEmpty() ? stepName
                                     : title.isEmpty()   ? tr("Preset Change")
                                                         : tr("%1 Change").arg(title);
                const std::string key =
                    "preset:" + std::to_string(group) + ":" + std::to_string(index) + ":" + name.toStdString();
                editPreset(group, index, [&](MetroPreset& p) { write(p, v); }, {name, key});
            },
            [this](std::function<void()> listener) {
                return QObject::connect(this, &MetronomeGroupDocument::changed,
                                        [listener = std::move(listener)](const GroupChange&) { listener(); });
            });
    }
    // ---- a preset's tempo map and meter map ----
    // The editor's rows and the tempo-map view make these same steps. Each is one named step; an index that names
    // no entry changes nothing and records nothing.
    /// A tempo change after entry `after`, halfway to the next; returns its index (−1: none added).
    int insertTempoEntry(int group, int preset, int after);
    /// Removes tempo entry `index` while two or more remain.
    bool removeTempoEntry(int group, int preset, int index);
    /// Keeps only the first tempo entry, at the preset's start; a map of one entry is left as it is (no step).
    void clearTempoMap(int group, int preset);
    /// Changes tempo entry `index` in `edit` (a model function of the preset's maps): one step named `step`.
    void editTempoEntry(int group, int preset, int index, const std::function<void(MetroPreset&, int)>& edit,
                        const StepName& step);
    /// A copy of meter entry `after`, one bar long, right after it; returns its index (−1: none added).
    int insertMeterEntry(int group, int preset, int after);
    bool removeMeterEntry(int group, int preset, int index);

    /// The master tempo: the presets' `tempo_adjust_ratio` chosen by the commit mode. Changes that follow each
    /// other make one step of undo; with `commit` their items are rebuilt and the engine plays the scale.
    void setTempoScale(double scale, bool commit);

    // ---- the group's own fields ----
    /// Changes the group's fields in `edit`; `kind` (Options, CountIn, Sounds, Name) says what plays follows and
    /// names the step unless `step` does.
    void editGroup(int group, GroupEditKind kind, const std::function<void(MetronomePresetGroup&)>& edit,
                   const StepName& step = {});
    void rename(int group, const std::string& name);
    /// The play range (−1 unset) and, when `current` is given, the current preset.
    void setRange(int group, int start, int end, std::optional<int> current = std::nullopt);

    // ---- the list of groups ----
    /// Inserts the group at `at` (appending for one outside the list); returns its index.
    int insertGroup(int at, const MetronomePresetGroup& group);
    /// Appends a group read from outside (an import): not recorded, and it clears the undo history.
    int importGroup(const MetronomePresetGroup& group);
    /// False, with nothing changed, for an index outside the list or for the last group.
    bool removeGroup(int group);
    bool moveGroup(int from, int to);

    // ---- the automation preset in use ----
    /// Changes the automation preset of the page in use; the metronome takes it as it plays.
    void editAutomation(const std::function<void(MetroPreset&)>& edit);
    /// Switches the working values' meter polyrhythm, as one edit: switched on, the main layer plays its beats
    /// plainly (unless the subdivision polyrhythm is on) and the automation's options that clash with it end
    /// (`clearAutomationForPolyrhythm`), and the metronome applier hears the working values once. Like every change
    /// of the automation it records no undo step.
    void setMeterPolyrhythm(bool on);

    // ---- what the metronome itself keeps as it plays ----
    /// The metronome controller's and the exercise's own changes of the automation preset in use and of the basic
    /// page's group (in either mode), made while they set up what plays: the automation shares the working bar and
    /// carries the exercise, a stop ends a one-off time limit, the basic page takes the normal page's sounds. Nothing
    /// is rebuilt, as the caller is doing that, and nothing is recorded for undo. An edit that changes a stored value
    /// marks the file for saving and is announced (kind Played); one that changes none is not, nor one made while
    /// what plays follows an edit of the document (that edit's own announcement covers it).
    void keepPlayedAutomation(const std::function<void(MetroPreset&)>& edit);
    void keepPlayedBasicGroup(const std::function<void(MetronomePresetGroup&)>& edit);

    // ---- undo ----
    /// The set lists' one history: what an editor of them names for the Edit menu and its keys.
    UndoHistory& history() { return m_history; }
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    /// Puts back what the latest recorded edit changed; false when there is none.
    bool undo() { return m_history.undo(); }
    bool redo() { return m_history.redo(); }
    /// Forgets every step; what is held now counts as what the file holds.
    void clearUndo() { m_history.clear(); }
    /// The presets file now holds what the document holds.
    void markSaved() { m_history.setClean(); }
    /// Edited since the presets file was last written (undoing back to that point is not modified).
    bool isModified() const { return !m_history.isClean(); }

signals:
    void changed(const ov::GroupChange& change);

private:
    /// What a recorded edit changed: one group, or the whole list with the current group's index.
    struct State {
        bool list = false;
        bool basic = false;
        int group = 0;
        MetronomePresetGroup groupValue;
        StableList<MetronomePresetGroup> groups;
        int current = 0;
    };

    MetronomePresetGroup& at(int group);
    State captureGroup(int group);
    State captureList();
    void restore(const State& state);
    /// Records an undo step from `before` (when recorded) named by `step`, rebuilds what plays, marks saving,
    /// announces.
    void finish(const GroupChange& change, std::optional<State> before, const StepName& step = {},
                const MetronomePresetGroup* playingBefore = nullptr);
    void follow(const GroupChange& change, const MetronomePresetGroup* playingBefore);
    /// Runs `step`, in which what plays follows an edit: the metronome's own changes in it are the edit's.
    void whileFollowing(const std::function<void()>& step);
    void record(const StepName& step, State before, State after);

    OVConfig& m_config;
    MetronomeController& m_controller;
    std::function<void()> m_markForSaving;
    UndoHistory m_history;
    std::vector<MetroPreset> m_clipboard;
    bool m_following = false;  ///< what plays is following an edit
};

}  // namespace ov
