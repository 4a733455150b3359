/*
 * Makes changes to the metronome's preset groups and lets what plays follow them. An undoable edit
 * takes a copy of the group or of the whole list, changes the configuration in place, and hands
 * the copy to finish, which records the step, brings the controller in line, asks for saving and
 * emits changed. Range, automation and played changes go through finish without a copy, so they
 * leave no undo step. While the controller follows, m_following is set, so values it writes back
 * through the keepPlayed methods do not start a second round. Undo puts a copy back through
 * restore, which reloads the playing group.
 */
#include "app/MetronomeGroupDocument.h"

#include <algorithm>
#include <utility>

#include "app/MetronomeController.h"
#include "app/metronome/PolyrhythmRules.h"
#include "model/OVConfig.h"
#include "model/PresetMaps.h"

namespace ov {

// The configuration and the controller are held by reference and must outlive the document.
// markForSaving may be empty: it is tested before each call.
MetronomeGroupDocument::MetronomeGroupDocument(OVConfig& config, MetronomeController& controller,
                                               std::function<void()> markForSaving, QObject* parent)
    : QObject(parent), m_config(config), m_controller(controller), m_markForSaving(std::move(markForSaving)) {}

// ---- reading ----

int MetronomeGroupDocument::currentGroupIndex() const {
    // The basic page wins over the stored index, which stays untouched while that page is in use.
    return m_config.use_basic_met ? kBasicGroup : m_config.current_met_group;
}

// While the basic page is in use no group of the list counts as playing, not even the one
// current_met_group names, so edits to it do not reach the engine.
bool MetronomeGroupDocument::isPlaying(int group) const {
    if (m_config.use_basic_met) return group == kBasicGroup;
    return group == m_config.current_met_group;
}

// Casts const away so that reading and editing resolve an index by the same rule in at().
const MetronomePresetGroup& MetronomeGroupDocument::group(int group) const {
    return const_cast<MetronomeGroupDocument*>(this)->at(group);
}

int MetronomeGroupDocument::groupCount() const { return m_config.metroGroupCount(); }

const MetroPreset& MetronomeGroupDocument::automation() const { return m_config.activeAutomatePreset(); }

const std::vector<MetroPreset>& MetronomeGroupDocument::clipboard() const { return m_clipboard; }

// Resolves an index to the group it stands for. kBasicGroup means the basic group only while the
// basic page is in use; otherwise it falls back to the first group of the list. An index of the
// list reaches that group on either page.
MetronomePresetGroup& MetronomeGroupDocument::at(int group) {
    if (group == kBasicGroup && m_config.use_basic_met) return m_config.basicGroup;
    return m_config.getMetroGroup(group == kBasicGroup ? 0 : group);
}

// ---- presets ----

int MetronomeGroupDocument::insertPreset(int group, int at, const MetroPreset& preset) {
    // Each edit captures before it touches the group: finish takes the state after the edit itself
    // and needs this one for comparison in the undo step.
    State before = captureGroup(group);
    const int index = this->at(group).insertPreset(at, preset);
    this->at(group).modified = true;
    // The change runs from the new preset to the end of the list, because every later preset has
    // moved up by one. The index is the one the group returned, which need not be the one asked
    // for.
    finish({GroupEditKind::Structure, group, index, this->at(group).count() - index}, std::move(before),
           {tr("Add Preset"), {}});
    return index;
}

// Replaces the clipboard with the presets of [first, first + count) that exist, and returns how
// many. A negative first shortens the span instead of shifting it: first -1 with count 3 copies
// presets 0 and 1. When none exists the clipboard ends up empty.
int MetronomeGroupDocument::copyPresets(int group, int first, int count) {
    const MetronomePresetGroup& g = at(group);
    std::vector<MetroPreset> copies;
    for (int i = std::max(first, 0); i < first + count && i < g.count(); ++i)
        copies.push_back(g.getPreset(i));
    m_clipboard = std::move(copies);
    return int(m_clipboard.size());
}

// Copies in the order of the given indexes, not of the group; an index given twice is copied twice
// and one outside the list is skipped.
int MetronomeGroupDocument::copyPresets(int group, const std::vector<int>& indexes) {
    const MetronomePresetGroup& g = at(group);
    std::vector<MetroPreset> copies;
    for (int i : indexes)
        if (g.presets.validIndex(i)) copies.push_back(g.getPreset(i));
    m_clipboard = std::move(copies);
    return int(m_clipboard.size());
}

int MetronomeGroupDocument::pastePresets(int group, int at) {
    // A copy: pasting into the group the presets came from leaves the clipboard as it was.
    const std::vector<MetroPreset> pasted = m_clipboard;
    // An empty clipboard leaves before anything is captured, so it makes no undo step and does not
    // mark the group as modified.
    if (pasted.empty()) return 0;
    State before = captureGroup(group);
    MetronomePresetGroup& g = this->at(group);
    // Where the first preset landed decides the places of the others. Two presets pasted at 1 into
    // a group of four go to 1 and 2, and the change then covers five presets from index 1.
    int first = g.insertPreset(at, pasted.front());
    for (std::size_t i = 1; i < pasted.size(); ++i)
        g.insertPreset(first + int(i), pasted[i]);
    g.modified = true;
    finish({GroupEditKind::Structure, group, first, g.count() - first}, std::move(before),
           {pasted.size() == 1 ? tr("Paste Preset") : tr("Paste Presets"), {}});
    return int(pasted.size());
}

int MetronomeGroupDocument::removePresets(int group, int first, int count) {
    MetronomePresetGroup& g = at(group);
    // The span is cut to the presets that exist; if nothing is left of it, nothing is removed or
    // recorded.
    const int start = std::max(first, 0);
    const int end = std::min(first + count, g.count());
    if (end <= start) return 0;
    State before = captureGroup(group);
    // From the back, so that the indexes still to be removed do not shift.
    for (int i = end - 1; i >= start; --i)
        g.removePreset(i);
    // The current preset and the play range keep to the presets that stay: one past the gap moves down with
    // them, one in it goes to the preset now in its place (or the last one), and a range left empty goes.
    const int removed = end - start, last = g.count() - 1;
    // With six presets and 2 and 3 removed, start is 2, end 4, removed 2 and last 3. Index 5
    // becomes 3, and index 3 becomes 2. As the end of a range, index 3 becomes 1, the last preset
    // before the gap, so that the range does not grow over presets that were outside it.
    auto follow = [&](int index, bool rangeEnd) {
        if (index < 0) return index;
        if (index >= end) return index - removed;
        if (index >= start) return rangeEnd ? start - 1 : std::min(start, last);
        return index;
    };
    // The current preset is at least 0, even when the group has become empty.
    g.current_preset = std::max(follow(g.current_preset, false), 0);
    if (g.range_start >= 0) {
        g.range_start = follow(g.range_start, false);
        if (g.range_end >= 0) g.range_end = follow(g.range_end, true);
        // In the same example a range of 1 to 3 shrinks to 1 to 1, while a range of 2 to 3 gives
        // start 2 and end 1 and is cleared. A negative range_end is an open end and is not
        // compared.
        if (last < 0 || g.range_start > last || (g.range_end >= 0 && g.range_end < g.range_start))
            g.range_start = g.range_end = -1;
    }
    g.modified = true;
    finish({GroupEditKind::Structure, group, start, g.count() - start}, std::move(before),
           {end - start == 1 ? tr("Delete Preset") : tr("Delete Presets"), {}});
    return end - start;
}

bool MetronomeGroupDocument::movePreset(int group, int from, int to) {
    MetronomePresetGroup& g = at(group);
    if (from == to || !g.presets.validIndex(from) || !g.presets.validIndex(to)) return false;
    State before = captureGroup(group);
    // A copy, since the preset is taken out of the group before it is put back. The index `to` is
    // its final place, counted after the removal.
    const MetroPreset moved = g.getPreset(from);
    g.removePreset(from);
    g.insertPreset(to, moved);
    // The current preset and the range name presets, not places: they follow the move.
    auto follow = [from, to](int index) {
        // Moving 1 to 3 turns index 1 into 3, 2 into 1 and 3 into 2; negative indexes mean none is
        // set and stay so.
        if (index < 0) return index;
        if (index == from) return to;
        if (from < to && index > from && index <= to) return index - 1;
        if (from > to && index >= to && index < from) return index + 1;
        return index;
    };
    g.current_preset = follow(g.current_preset);
    g.range_start = follow(g.range_start);
    g.range_end = follow(g.range_end);
    // Moving an end of the range past the other turns it round: with a range of 1 to 2, moving 1
    // to 3 gives start 3 and end 1, which becomes 1 to 3.
    if (g.range_start >= 0 && g.range_end >= 0 && g.range_end < g.range_start) std::swap(g.range_start, g.range_end);
    g.modified = true;
    const int first = std::min(from, to);
    finish({GroupEditKind::Structure, group, first, g.count() - first}, std::move(before), {tr("Move Preset"), {}});
    return true;
}

// Applies one edit to each preset of the span as a single undo step. The step's merge key is
// passed on, and a step without a name gets a general one.
void MetronomeGroupDocument::editPresets(int group, int first, int count, const std::function<void(MetroPreset&)>& edit,
                                         const StepName& step) {
    if (count <= 0) return;
    State before = captureGroup(group);
    MetronomePresetGroup& g = at(group);
    // An index outside the list edits the group's spare preset, which stands in for it wherever it is played.
    for (int i = first; i < first + count; ++i)
        edit(g.getPreset(i));
    g.renumberPresets();
    g.modified = true;
    finish({GroupEditKind::Presets, group, first, count}, std::move(before),
           {step.name.isEmpty() ? tr("Preset Change") : step.name, step.mergeKey});
}

// ---- tempo and meter maps ----

int MetronomeGroupDocument::insertTempoEntry(int group, int preset, int after) {
    const MetroPreset& p = this->group(group).getPreset(preset);
    // Checked before editing, so an entry that is not there gives -1 and no undo step.
    if (after < 0 || after >= int(p.tempoMap.size())) return -1;
    int at = -1;
    // The ov:: is needed: inside the class the plain name finds the member function of the same
    // name. The lambda hands the new entry's index out through `at`.
    editPreset(group, preset, [&](MetroPreset& q) { at = ov::insertTempoEntry(q, after); },
               {tr("Add Tempo Change"), {}});
    return at;
}

bool MetronomeGroupDocument::removeTempoEntry(int group, int preset, int index) {
    const MetroPreset& p = this->group(group).getPreset(preset);
    // The last remaining entry cannot be removed, so a map never becomes empty this way.
    if (p.tempoMap.size() < 2 || index < 0 || index >= int(p.tempoMap.size())) return false;
    editPreset(group, preset, [&](MetroPreset& q) { ov::removeTempoEntry(q, index); }, {tr("Remove Tempo Change"), {}});
    return true;
}

void MetronomeGroupDocument::clearTempoMap(int group, int preset) {
    // A map with a single entry has no changes to clear, and leaving here avoids an undo step that
    // does nothing.
    if (this->group(group).getPreset(preset).tempoMap.size() < 2) return;
    editPreset(group, preset, [](MetroPreset& q) { ov::clearTempoMap(q); }, {tr("Remove Tempo Changes"), {}});
}

void MetronomeGroupDocument::editTempoEntry(int group, int preset, int index,
                                            const std::function<void(MetroPreset&, int)>& edit, const StepName& step) {
    const MetroPreset& p = this->group(group).getPreset(preset);
    if (index < 0 || index >= int(p.tempoMap.size())) return;
    // The edit works on a copy, so that one which changes no stored value leaves no undo step, no
    // modified mark and no rebuilt items. The callback may change other fields of the preset too,
    // as the copy replaces it as a whole.
    MetroPreset changed = p;
    edit(changed, index);
    if (changed.sameStoredValues(p)) return;
    editPreset(
        group, preset, [&](MetroPreset& q) { q = changed; }, step);
}

int MetronomeGroupDocument::insertMeterEntry(int group, int preset, int after) {
    const MetroPreset& p = this->group(group).getPreset(preset);
    if (after < 0 || after >= int(p.meterMap.size())) return -1;
    int at = -1;
    editPreset(group, preset, [&](MetroPreset& q) { at = ov::insertMeterEntry(q, after); },
               {tr("Add Meter Change"), {}});
    return at;
}

bool MetronomeGroupDocument::removeMeterEntry(int group, int preset, int index) {
    const MetroPreset& p = this->group(group).getPreset(preset);
    // As with tempo entries, the last meter entry stays.
    if (p.meterMap.size() < 2 || index < 0 || index >= int(p.meterMap.size())) return false;
    editPreset(group, preset, [&](MetroPreset& q) { ov::removeMeterEntry(q, index); }, {tr("Remove Meter Change"), {}});
    return true;
}

// Writes the scale into the presets that the commit mode selects, and plays it only when commit is
// true. It does not go through finish, whose follow step would rebuild the engine's items at every
// position of a drag.
void MetronomeGroupDocument::setTempoScale(double scale, bool commit) {
    const int group = currentGroupIndex();
    MetronomePresetGroup& g = at(group);
    const int current = m_controller.playingSequenceIndex();
    int first = 0, last = -1;  // presets [first, last] take the scale
    // A range starting at 2 with an open end in a group of six gives presets 2 to 5, a count of 4.
    // Without a range, last stays -1 and no preset takes the scale, though a commit still passes
    // the scale on with a count of 0.
    switch (m_config.tempo_adjust_commit_mode) {
        case TempoCommitMode::CurrentPreset:
            first = last = current;
            break;
        case TempoCommitMode::PlayRange:
            if (g.range_start >= 0) {
                first = g.range_start;
                last = g.range_end < 0 ? g.count() - 1 : std::min(g.range_end, g.count() - 1);
            }
            break;
        case TempoCommitMode::WholeGroup:
            last = g.count() - 1;
            break;
    }
    first = std::max(first, 0);
    last = std::min(last, g.count() - 1);
    State before = captureGroup(group);
    for (int i = first; i <= last; ++i)
        g.getPreset(i).tempo_adjust_ratio = scale;
    const int count = std::max(0, last - first + 1);
    // A drag of the master tempo is one step of undo: its later positions replace what the step puts back.
    const std::string key = "tempo scale:" + std::string(before.basic ? "basic" : std::to_string(before.group));
    // Taken before the controller plays the scale, so the step holds only what was written here.
    State after = captureGroup(group);
    record({tr("Master Tempo Change"), key}, std::move(before), std::move(after));
    if (commit) whileFollowing([&] { m_controller.playTempoScale(first, count, scale); });
    if (m_markForSaving) m_markForSaving();
    emit changed({GroupEditKind::Presets, group, first, count});
}

// ---- the group's own fields ----

void MetronomeGroupDocument::editGroup(int group, GroupEditKind kind,
                                       const std::function<void(MetronomePresetGroup&)>& edit, const StepName& step) {
    // The whole group is captured, so the callback may change any of its fields and undo still
    // puts them back.
    State before = captureGroup(group);
    MetronomePresetGroup& g = at(group);
    edit(g);
    g.modified = true;
    QString name = step.name;
    if (name.isEmpty()) {
        switch (kind) {
            case GroupEditKind::CountIn:
                name = tr("Count-In Change");
                break;
            case GroupEditKind::Sounds:
                name = tr("Sound Change");
                break;
            case GroupEditKind::Name:
                name = tr("Rename");
                break;
            default:
                name = tr("Options Change");
                break;
        }
    }
    finish({kind, group, 0, 0}, std::move(before), {name, step.mergeKey});
}

void MetronomeGroupDocument::rename(int group, const std::string& name) {
    // The group's index in the key keeps the renames of two groups apart.
    editGroup(group, GroupEditKind::Name, [&](MetronomePresetGroup& g) { g.name = name; },
              {tr("Rename Group"), "rename:" + std::to_string(group)});
}

// Sets the play range, and the current preset when one is given. This is no undo step and does not
// mark the group as modified, but it is still saved and announced.
void MetronomeGroupDocument::setRange(int group, int start, int end, std::optional<int> current) {
    MetronomePresetGroup& g = at(group);
    g.range_start = start;
    g.range_end = end;
    if (current) g.current_preset = *current;
    finish({GroupEditKind::Range, group, 0, 0}, std::nullopt);
}

// ---- the list of groups ----

int MetronomeGroupDocument::insertGroup(int at, const MetronomePresetGroup& group) {
    State before = captureList();
    // The playing group is remembered by its address, taken before the list changes, because its
    // index may name another group afterwards.
    const MetronomePresetGroup* playing = &this->at(currentGroupIndex());
    // An index outside the list appends.
    const int index = at < 0 || at > groupCount() ? groupCount() : at;
    m_config.insertMetroGroup(index) = group;
    finish({GroupEditKind::Groups, index, 0, 0}, std::move(before), {tr("Add Group"), {}}, playing);
    return index;
}

int MetronomeGroupDocument::importGroup(const MetronomePresetGroup& group) {
    const int index = groupCount();
    m_config.insertMetroGroup(index) = group;
    // The list now differs from the file, and no step leads back to it.
    m_history.clear(false);
    finish({GroupEditKind::Groups, index, 0, 0}, std::nullopt);
    return index;
}

bool MetronomeGroupDocument::removeGroup(int group) {
    // The list keeps at least one group.
    if (groupCount() < 2 || group < 0 || group >= groupCount()) return false;
    State before = captureList();
    // This may be the very group that is removed; the pointer is only compared later, never read
    // through.
    const MetronomePresetGroup* playing = &at(currentGroupIndex());
    m_config.removeMetroGroup(group);
    finish({GroupEditKind::Groups, group, 0, 0}, std::move(before), {tr("Delete Group"), {}}, playing);
    return true;
}

bool MetronomeGroupDocument::moveGroup(int from, int to) {
    const int n = groupCount();
    if (from == to || from < 0 || from >= n || to < 0 || to >= n) return false;
    State before = captureList();
    const MetronomePresetGroup* playing = &at(currentGroupIndex());
    const MetronomePresetGroup moved = m_config.getMetroGroup(from);
    m_config.removeMetroGroup(from);
    m_config.insertMetroGroup(to) = moved;
    // The current index follows the current group: a move never makes another group current.
    if (!m_config.use_basic_met) {
        const int c = m_config.current_met_group;
        // Moving 0 to 2 while 1 is current makes 0 current, and moving 3 to 1 while 1 is current
        // makes 2 current.
        const int now = c == from ? to : (from < c && c <= to) ? c - 1 : (to <= c && c < from) ? c + 1 : c;
        if (now != c) m_config.setCurrentMetroGroupIndex(now);
    }
    finish({GroupEditKind::Groups, std::min(from, to), 0, 0}, std::move(before), {tr("Move Group"), {}}, playing);
    return true;
}

// ---- the automation preset in use ----

void MetronomeGroupDocument::editAutomation(const std::function<void(MetroPreset&)>& edit) {
    // The edit is made in place with no undo step; finish then has the controller apply the
    // automation again.
    edit(m_config.activeAutomatePreset());
    finish({GroupEditKind::Automation, currentGroupIndex(), 0, 0}, std::nullopt);
}

void MetronomeGroupDocument::setMeterPolyrhythm(bool on) {
    bool automationChanged = false;
    {
        // The batch ends with this block, so the settings are out before the automation change is
        // followed below.
        const SettingBatch batch;  // the layer and the subdivision it resets are heard together
        m_config.polybeat_enabled.set(on);
        // Switching the layer off changes only the flag; the subdivisions and the automation that
        // were reset do not come back.
        if (on) {
            resetSubdivisionsForPolyrhythm(m_config);
            automationChanged = clearAutomationForPolyrhythm(m_config.activeAutomatePreset());
        }
    }
    if (automationChanged) finish({GroupEditKind::Automation, currentGroupIndex(), 0, 0}, std::nullopt);
}

// ---- what the metronome itself keeps as it plays ----

void MetronomeGroupDocument::keepPlayedAutomation(const std::function<void(MetroPreset&)>& edit) {
    MetroPreset& automation = m_config.activeAutomatePreset();
    // An edit of this document is being followed: its own finish or restore marks for saving and
    // emits changed afterwards, so only the value is written here.
    if (m_following) return edit(automation);
    const MetroPreset before = automation;
    edit(automation);
    // Saving and the signal are skipped when no stored value differs, so a write that repeats the
    // present values costs nothing more.
    if (!automation.sameStoredValues(before)) finish({GroupEditKind::Played, currentGroupIndex(), 0, 0}, std::nullopt);
}

void MetronomeGroupDocument::keepPlayedBasicGroup(const std::function<void(MetronomePresetGroup&)>& edit) {
    MetronomePresetGroup& basic = m_config.basicGroup;
    // Works as in keepPlayedAutomation: inside a followed edit the outer call does the saving and
    // the signal.
    if (m_following) return edit(basic);
    const MetronomePresetGroup before = basic;
    edit(basic);
    if (!basic.sameStoredValues(before)) finish({GroupEditKind::Played, kBasicGroup, 0, 0}, std::nullopt);
}

// ---- undo ----

MetronomeGroupDocument::State MetronomeGroupDocument::captureGroup(int group) {
    State s;
    s.basic = group == kBasicGroup && m_config.use_basic_met;
    MetronomePresetGroup& g = at(group);
    // Stores the index of the group that at() actually resolved to, so that undo goes back to that
    // group rather than to the index that was asked for.
    s.group = s.basic ? kBasicGroup : std::max(0, m_config.metroGroups.indexOf(&g));
    s.groupValue = g;
    return s;
}

// The current index is kept along with the groups, since adding, removing or moving a group can
// change which group it names.
MetronomeGroupDocument::State MetronomeGroupDocument::captureList() {
    State s;
    s.list = true;
    s.groups = m_config.metroGroups;
    s.current = m_config.current_met_group;
    return s;
}

void MetronomeGroupDocument::restore(const State& s) {
    if (s.list) {
        // Element by element: the list object stays, and so does every group that screens hold by reference.
        StableList<MetronomePresetGroup>& groups = m_config.metroGroups;
        // Surplus groups go from the end; the loop then overwrites those that stay and appends
        // those that are lacking.
        while (groups.count() > s.groups.count())
            groups.erase(groups.count() - 1);
        for (int i = 0; i < s.groups.count(); ++i) {
            if (i < groups.count())
                groups[std::size_t(i)] = s.groups[std::size_t(i)];
            else
                groups.append(s.groups[std::size_t(i)]);
        }
        // Set after the groups are back, so that the index refers to the restored list.
        m_config.current_met_group.set(s.current);
    } else if (s.basic) {
        m_config.basicGroup = s.groupValue;
    } else {
        at(s.group) = s.groupValue;
    }
    const int group = s.list ? 0 : (s.basic ? kBasicGroup : s.group);
    const GroupChange change{GroupEditKind::Restored, group, 0, s.list ? 0 : at(group).count()};
    // Any field may have changed: the group the metronome plays is loaded again as a whole.
    if (s.list || isPlaying(group)) whileFollowing([&] { m_controller.setCurrentMetronomeGroup(currentGroupIndex()); });
    if (m_markForSaving) m_markForSaving();
    emit changed(change);
}

// One function serves undo and redo, since both states are complete copies and restore only needs
// the one to go to.
void MetronomeGroupDocument::record(const StepName& step, State before, State after) {
    m_history.pushState<State>(step.name, step.mergeKey, std::move(before), std::move(after),
                               [this](const State& s) { restore(s); });
}

// ---- after every edit ----

void MetronomeGroupDocument::finish(const GroupChange& change, std::optional<State> before, const StepName& step,
                                    const MetronomePresetGroup* playingBefore) {
    if (before) {
        // The state after is captured before the controller follows, so values it writes back in
        // response do not become part of the undo step. The group comes from the before state,
        // which holds the resolved index.
        State after = before->list ? captureList() : captureGroup(before->basic ? kBasicGroup : before->group);
        record(step, std::move(*before), std::move(after));
    }
    whileFollowing([&] { follow(change, playingBefore); });
    if (m_markForSaving) m_markForSaving();
    emit changed(change);
}

void MetronomeGroupDocument::whileFollowing(const std::function<void()>& step) {
    // The earlier value is put back rather than false, so a nested call does not end the outer
    // one's following.
    const bool outer = std::exchange(m_following, true);
    step();
    m_following = outer;
}

// Chooses the smallest controller call that covers the change. Automation, played and list changes
// are settled first, because they do not depend on whether the changed group is playing.
void MetronomeGroupDocument::follow(const GroupChange& change, const MetronomePresetGroup* playingBefore) {
    if (change.kind == GroupEditKind::Automation) {
        m_controller.applyAutomation();
        return;
    }
    // These values came from the metronome as it played; applying them again would only feed them
    // back.
    if (change.kind == GroupEditKind::Played) return;
    if (change.kind == GroupEditKind::Groups) {
        // The list changed under the current index: the group it names now is loaded when it is another one.
        if (&at(currentGroupIndex()) != playingBefore) m_controller.setCurrentMetronomeGroup(currentGroupIndex());
        return;
    }
    // A group that is not playing needs nothing from the engine; its new values are read when it
    // is selected.
    if (!isPlaying(change.group)) return;
    switch (change.kind) {
        case GroupEditKind::Presets:
            m_controller.updateMetronomeSequenceItems(change.first, change.count);
            break;
        case GroupEditKind::Structure:
            // Adding, removing or moving shifts the presets behind the place, so the items are
            // rebuilt as a whole.
            m_controller.updateAllMetronomeSequenceItems();
            break;
        case GroupEditKind::Options:
            m_controller.applyGroupOptions();
            m_controller.updateAllMetronomeSequenceItems();
            break;
        case GroupEditKind::CountIn:
            m_controller.configMetroCountInFromSettings();
            // The spoken count is set up again as well, as it too is built from the group's
            // settings.
            m_controller.configMetroCountFromSettings();
            break;
        case GroupEditKind::Sounds:
            m_controller.reloadGroupSounds();
            // The options are applied after the sounds have been reloaded, as a change of sounds
            // can come with new sound options.
            m_controller.applyGroupOptions();
            break;
        case GroupEditKind::Range:
            // An empty span: a new range changes no preset, so no single item is named for
            // rebuilding.
            m_controller.updateMetronomeSequenceItems(0, 0);
            break;
        case GroupEditKind::Name:
        case GroupEditKind::Restored:
        case GroupEditKind::Groups:
        case GroupEditKind::Automation:
        case GroupEditKind::Played:
            break;
    }
}

}  // namespace ov
