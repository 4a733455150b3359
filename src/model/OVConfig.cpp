/*
 * Turns the settings, the reverb, the metronome and automation presets and the exercises into XML
 * and back, and hands out their groups by index. The list in OVSettings.inc feeds both the reset
 * and the field table that maps members to attributes, so the two stay in step. A load passes
 * through loadText or loadPath, which insist on the expected root name, and then a read function
 * fills the configuration. The group getters first make sure that the list has a group and the
 * index is valid, so asking for a group can itself change the configuration.
 */
#include "model/OVConfig.h"

#include <algorithm>
#include <cstdio>

#include "model/FieldTable.h"
#include "model/ModelXml.h"

namespace ov {
namespace {

// Turns each line of the list into one table entry: the member pointer, the attribute name made
// from the member's name, and whatever follows the default, such as a range. Type and default are
// dropped here. `__VA_OPT__` leaves out the comma when nothing follows the default.
#define OV_SETTING(type, name, def, ...) field<&OVSettings::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<OVSettings> kSettingFields[] = {
#include "model/OVSettings.inc"
};
#undef OV_SETTING

#define OV_FIELD(type, name, def, ...) field<&ReverbParams::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<ReverbParams> kReverbFields[] = {
#include "model/ReverbParams.inc"
};
#undef OV_FIELD

// Built on the first call and kept from then on, so the spans and pointers that
// OVSettings::fields() and findField() pass on don't depend on any one configuration object.
const FieldTable<OVSettings>& settingsTable() {
    static const FieldTable<OVSettings> table(kSettingFields);
    return table;
}
const FieldTable<ReverbParams>& reverbTable() {
    static const FieldTable<ReverbParams> table(kReverbFields);
    return table;
}

constexpr const char* kConfigRoot = "OVConfig";
constexpr const char* kMetPresetsRoot = "OVMetronomePresets";
constexpr const char* kDronePresetsRoot = "OVDroneSequencePresets";
constexpr const char* kAutomateRoot = "OVAutomatePresets";
constexpr const char* kDefaultGroupName = "Default";

// Tries the plain name first, then numbers from 1 until `taken` says no: with "Rock" and "Rock
// (1)" present the result is "Rock (2)". The suffix goes on the original name in each round, so
// suffixes don't pile up. `taken` must turn false for some candidate or the loop doesn't end.
std::string uniqueName(std::string_view name, auto&& taken) {
    std::string candidate(name);
    for (int n = 1; taken(candidate); ++n)
        candidate = std::string(name) + " (" + std::to_string(n) + ")";
    return candidate;
}

template <class Load>
bool loadText(std::string_view xml, const char* rootName, Load&& load) {
    // The document lives until `load` has returned; a callback must copy what it needs and keep no
    // pointer to the nodes.
    XmlDocument doc;
    const auto* root = modelxml::parseRoot(doc, xml, rootName);
    // Leaving before the callback is what keeps the configuration untouched when the text doesn't
    // parse or has another root.
    if (!root) return false;
    load(*root);
    return true;
}

// The file counterpart of loadText, with the same contract: false means that `load` was never
// called.
template <class Load>
bool loadPath(const std::filesystem::path& path, const char* rootName, Load&& load) {
    XmlDocument doc;
    const auto* root = modelxml::loadRoot(doc, path, rootName);
    if (!root) return false;
    load(*root);
    return true;
}

}  // namespace

std::span<const Field<OVSettings>> OVSettings::fields() { return settingsTable().fields(); }

const Field<OVSettings>* OVSettings::findField(std::string_view attributeName) {
    return settingsTable().find(attributeName);
}

OVConfig::OVConfig() = default;

void OVConfig::setDefaults() {
    // Must be in scope before the first reset, so that listeners hear of the change only when the
    // reverb has been reset as well.
    const SettingBatch batch;
// The list is expanded a second time, now into one `reset()` per setting, so a setting added to
// the list is covered here without further work.
#define OV_SETTING(type, name, ...) name.reset();
#include "model/OVSettings.inc"
#undef OV_SETTING
    reverb.reset();
}

// ---- The configuration file.

std::string OVConfig::configText() const {
    XmlNode root(kConfigRoot);
    settingsTable().write(*this, root);
    reverbTable().write(reverb.get(), root.appendChild("ReverbParams"));
    return modelxml::rootText(std::move(root));
}

bool OVConfig::saveConfig(const std::filesystem::path& path) const {
    XmlNode root(kConfigRoot);
    settingsTable().write(*this, root);
    reverbTable().write(reverb.get(), root.appendChild("ReverbParams"));
    return modelxml::saveRoot(std::move(root), path);
}

namespace {

// Shared by the text and file loaders. Values are gathered in local copies and handed to the
// configuration at the end, so no listener sees a half-read state.
void readConfig(OVConfig& config, const XmlNode& root) {
    static const OVSettings defaults;
    // Copies only the OVSettings part of the configuration; groups and presets aren't involved.
    OVSettings settings = config;
    settingsTable().read(settings, root, defaults);
    // The daily goal was once stored as `daily_goal_minutes`, with 15 as the preset value meaning none.
    if (!root.hasAttribute("daily_goal_minutes_new")) {
        // The old attribute counts only when the new one is absent, so a file holding both keeps
        // the new value. "30" gives 30, "15" gives 0 for no goal, and "2000" or text that isn't a
        // number changes nothing, as a day has 1440 minutes.
        if (const auto* old = root.attribute("daily_goal_minutes")) {
            std::int32_t minutes = 0;
            if (parseFieldText(*old, minutes) && minutes >= 0 && minutes <= 1440)
                settings.daily_goal_minutes_new.set(minutes == 15 ? 0 : minutes);
        }
    }
    ReverbParams reverb = config.reverb;
    // Without a `ReverbParams` child the reverb keeps its present values; it isn't set to
    // defaults.
    if (const auto* r = root.findChild("ReverbParams")) reverbTable().read(reverb, *r, ReverbParams{});
    // Every value is in place before any listener hears of the change.
    const SettingBatch batch;
    // The cast limits the assignment to the inherited settings, which leaves set lists, exercises
    // and run-time state alone.
    static_cast<OVSettings&>(config) = settings;
    config.reverb.set(reverb);
}

}  // namespace

bool OVConfig::loadConfigText(std::string_view xml) {
    return loadText(xml, kConfigRoot, [this](const XmlNode& root) { readConfig(*this, root); });
}

bool OVConfig::loadConfig(const std::filesystem::path& path) {
    return loadPath(path, kConfigRoot, [this](const XmlNode& root) { readConfig(*this, root); });
}

// ---- Metronome presets.

namespace {

// Builds the tree for both metPresetsText and saveMetPresets, so text and file have the same
// content. The element names must match those in readMetPresets.
XmlNode metPresetsRoot(const OVConfig& c) {
    XmlNode root(kMetPresetsRoot);
    for (const auto& g : c.metroGroups)
        g.writeXml(root, "MetroPresetGroup");
    c.basicGroup.writeXml(root, "BasicMetroPresetGroup");
    c.automatePreset.writeXml(root, "AutomateMetroPreset");
    c.basicAutomatePreset.writeXml(root, "BasicAutomateMetroPreset");
    return root;
}

// The set lists are replaced as a whole, so a file without any `MetroPresetGroup` empties them.
// The basic group and the two automation presets are replaced only when their element is present.
void readMetPresets(OVConfig& c, const XmlNode& root) {
    // Collected apart from the live list and moved in when complete. References to the old groups
    // must not be used after a load.
    StableList<MetronomePresetGroup> groups;
    for (const auto& child : root.children()) {
        if (child.name() == "MetroPresetGroup") groups.append(MetronomePresetGroup::fromXml(child));
    }
    c.metroGroups = std::move(groups);
    if (const auto* b = root.findChild("BasicMetroPresetGroup")) c.basicGroup = MetronomePresetGroup::fromXml(*b);
    if (const auto* a = root.findChild("AutomateMetroPreset")) c.automatePreset = MetroPreset::fromXml(*a);
    if (const auto* a = root.findChild("BasicAutomateMetroPreset")) c.basicAutomatePreset = MetroPreset::fromXml(*a);
}

// Writes the same two elements that the metronome presets file carries, so whichever of the two
// files is read last decides the automation presets.
XmlNode automateRoot(const OVConfig& c) {
    XmlNode root(kAutomateRoot);
    c.automatePreset.writeXml(root, "AutomateMetroPreset");
    c.basicAutomatePreset.writeXml(root, "BasicAutomateMetroPreset");
    return root;
}

void readAutomate(OVConfig& c, const XmlNode& root) {
    if (const auto* a = root.findChild("AutomateMetroPreset")) c.automatePreset = MetroPreset::fromXml(*a);
    if (const auto* a = root.findChild("BasicAutomateMetroPreset")) c.basicAutomatePreset = MetroPreset::fromXml(*a);
}

XmlNode dronePresetsRoot(const OVConfig& c) {
    XmlNode root(kDronePresetsRoot);
    // The index is also one of the inherited settings; storing it beside the groups keeps the
    // choice together with the list it refers to.
    root.setInt("current_seq_group", c.current_seq_group);
    for (const auto& g : c.droneGroups)
        g.writeXml(root, "DroneSequencePresetGroup");
    c.droneSequencePreset.writeXml(root, "DroneSequencePreset");
    return root;
}

void readDronePresets(OVConfig& c, const XmlNode& root) {
    StableList<DroneSequencePresetGroup> groups;
    for (const auto& child : root.children()) {
        if (child.name() == "DroneSequencePresetGroup") groups.append(DroneSequencePresetGroup::fromXml(child));
    }
    c.droneGroups = std::move(groups);
    if (const auto* p = root.findChild("DroneSequencePreset")) c.droneSequencePreset = DroneSequencePreset::fromXml(*p);
    // Text that isn't a number, or a negative number, leaves the present index alone. An index
    // past the last group is accepted here and put back to 0 by getCurrentDroneGroup when it is
    // next used.
    if (const auto* index = root.attribute("current_seq_group")) {
        std::int32_t i = 0;
        if (parseFieldText(*index, i) && i >= 0) c.current_seq_group.set(i);
    }
}

}  // namespace

std::string OVConfig::metPresetsText() const { return modelxml::rootText(metPresetsRoot(*this)); }
bool OVConfig::saveMetPresets(const std::filesystem::path& path) const {
    return modelxml::saveRoot(metPresetsRoot(*this), path);
}
bool OVConfig::loadMetPresetsText(std::string_view xml) {
    return loadText(xml, kMetPresetsRoot, [this](const XmlNode& root) { readMetPresets(*this, root); });
}
bool OVConfig::loadMetPresets(const std::filesystem::path& path) {
    return loadPath(path, kMetPresetsRoot, [this](const XmlNode& root) { readMetPresets(*this, root); });
}

std::string OVConfig::automatePresetsText() const { return modelxml::rootText(automateRoot(*this)); }
bool OVConfig::saveAutomatePresets(const std::filesystem::path& path) const {
    return modelxml::saveRoot(automateRoot(*this), path);
}
bool OVConfig::loadAutomatePresetsText(std::string_view xml) {
    return loadText(xml, kAutomateRoot, [this](const XmlNode& root) { readAutomate(*this, root); });
}
bool OVConfig::loadAutomatePresets(const std::filesystem::path& path) {
    return loadPath(path, kAutomateRoot, [this](const XmlNode& root) { readAutomate(*this, root); });
}

std::string OVConfig::dronePresetsText() const { return modelxml::rootText(dronePresetsRoot(*this)); }
bool OVConfig::saveDronePresets(const std::filesystem::path& path) const {
    return modelxml::saveRoot(dronePresetsRoot(*this), path);
}
bool OVConfig::loadDronePresetsText(std::string_view xml) {
    return loadText(xml, kDronePresetsRoot, [this](const XmlNode& root) { readDronePresets(*this, root); });
}
bool OVConfig::loadDronePresets(const std::filesystem::path& path) {
    return loadPath(path, kDronePresetsRoot, [this](const XmlNode& root) { readDronePresets(*this, root); });
}

// ---- Set lists.

MetronomePresetGroup& OVConfig::defaultMetroGroupIfEmpty() {
    if (metroGroups.empty()) {
        MetronomePresetGroup g;
        g.name = kDefaultGroupName;
        metroGroups.append(std::move(g));
    }
    return metroGroups.front();
}

// The reference points at the stored group, so edits through it change the configuration. An index
// outside the list is corrected in the setting itself, not just for this call: with 3 groups, a
// stored 5 becomes 0.
MetronomePresetGroup& OVConfig::getCurrentMetroGroup() {
    if (use_basic_met) return basicGroup;
    defaultMetroGroupIfEmpty();
    if (!metroGroups.validIndex(current_met_group)) current_met_group.set(0);
    return metroGroups[static_cast<std::size_t>(current_met_group)];
}

MetronomePresetGroup& OVConfig::getMetroGroup(int index, int* used) {
    // −1 means the basic group only while `use_basic_met` is set. Otherwise it falls through as an
    // invalid index and yields group 0, with `used` reporting 0.
    if (index == -1 && use_basic_met) {
        if (used) *used = -1;
        return basicGroup;
    }
    defaultMetroGroupIfEmpty();
    // Corrects the local index only; unlike getCurrentMetroGroup, this leaves `current_met_group`
    // as it is.
    if (!metroGroups.validIndex(index)) index = 0;
    if (used) *used = index;
    return metroGroups[static_cast<std::size_t>(index)];
}

// With 3 groups, an index of 10 appends at 3 and −4 inserts at 0. `current_met_group` isn't
// shifted, so after an insertion at or before it, it denotes a different group.
MetronomePresetGroup& OVConfig::insertMetroGroup(int index) {
    return metroGroups.insert(std::clamp(index, 0, metroGroups.count()), MetronomePresetGroup{});
}

// False means that the index was outside the list and nothing changed. Removing the last remaining
// group is allowed, as the getters add "Default" again when needed.
bool OVConfig::removeMetroGroup(int index) {
    if (!metroGroups.validIndex(index)) return false;
    metroGroups.erase(index);
    return true;
}

std::string OVConfig::uniqueMetroGroupName(std::string_view name) const {
    return uniqueName(name, [this](const std::string& candidate) {
        return std::any_of(metroGroups.begin(), metroGroups.end(),
                           [&](const MetronomePresetGroup& g) { return g.name == candidate; });
    });
}

void OVConfig::setCurrentMetroGroupIndex(int index) {
    if (metroGroups.validIndex(index)) current_met_group.set(index);
}

// ---- Exercise groups.

DroneSequencePresetGroup& OVConfig::defaultDroneGroupIfEmpty() {
    if (droneGroups.empty()) {
        DroneSequencePresetGroup g;
        g.name = kDefaultGroupName;
        droneGroups.append(std::move(g));
        // A stored index could still refer to the list as it was, so it is set to the one group
        // that now exists.
        current_seq_group.set(0);
    }
    return droneGroups.front();
}

DroneSequencePresetGroup& OVConfig::getCurrentDroneGroup() {
    defaultDroneGroupIfEmpty();
    if (!droneGroups.validIndex(current_seq_group)) current_seq_group.set(0);
    return droneGroups[static_cast<std::size_t>(current_seq_group)];
}

// Reads by index without touching `current_seq_group` unless the list was empty; an invalid index
// gives the first group.
DroneSequencePresetGroup& OVConfig::getDroneGroup(int index) {
    defaultDroneGroupIfEmpty();
    if (!droneGroups.validIndex(index)) index = 0;
    return droneGroups[static_cast<std::size_t>(index)];
}

DroneSequencePresetGroup& OVConfig::insertDroneGroup(int index) {
    return droneGroups.insert(std::clamp(index, 0, droneGroups.count()), DroneSequencePresetGroup{});
}

bool OVConfig::removeDroneGroup(int index) {
    if (!droneGroups.validIndex(index)) return false;
    droneGroups.erase(index);
    return true;
}

std::string OVConfig::uniqueDroneGroupName(std::string_view name) const {
    return uniqueName(name, [this](const std::string& candidate) {
        return std::any_of(droneGroups.begin(), droneGroups.end(),
                           [&](const DroneSequencePresetGroup& g) { return g.name == candidate; });
    });
}

void OVConfig::setCurrentDroneGroupIndex(int index) {
    if (index >= 0 && index < droneGroups.count()) current_seq_group.set(index);
}

// The match is exact, and the first of several groups with the same name wins. The current index
// stays as it was, even when a group is appended.
DroneSequencePresetGroup& OVConfig::getImportedExercisesGroup(std::string_view name) {
    for (auto& g : droneGroups) {
        if (g.name == name) return g;
    }
    DroneSequencePresetGroup g;
    g.name = std::string(name);
    return droneGroups.append(std::move(g));
}

// ---- Tuner tables.

float OVConfig::dampDecay(InstrumentFamily family, Damping damping) const {
    static constexpr float kDecay[kInstrumentFamilyCount][2] = {{0.9f, 0.8f}, {0.9f, 0.8f}, {0.99f, 0.98f}};
    const int f = std::clamp(static_cast<int>(family), 0, kInstrumentFamilyCount - 1);
    const int d = static_cast<int>(damping);
    if (d >= 0 && d < 2) return kDecay[f][d];
    switch (family) {
        case InstrumentFamily::Strings:
            return string_damp_avg;
        case InstrumentFamily::Voice:
            return voice_damp_avg;
        default:
            return wind_damp_avg;
    }
}

// A family other than Strings or Voice shares `skill_mode`. setSkillFor uses the same mapping and
// must be changed with it, or a value would be stored in one setting and read from another.
SkillLevel OVConfig::skillFor(InstrumentFamily family) const {
    switch (family) {
        case InstrumentFamily::Strings:
            return skill_mode_string;
        case InstrumentFamily::Voice:
            return skill_mode_voice;
        default:
            return skill_mode;
    }
}

void OVConfig::setSkillFor(InstrumentFamily family, SkillLevel skill) {
    switch (family) {
        case InstrumentFamily::Strings:
            skill_mode_string.set(skill);
            break;
        case InstrumentFamily::Voice:
            skill_mode_voice.set(skill);
            break;
        default:
            skill_mode.set(skill);
            break;
    }
}

Damping OVConfig::dampingFor(InstrumentFamily family) const {
    switch (family) {
        case InstrumentFamily::Strings:
            return string_damp_mode;
        case InstrumentFamily::Voice:
            return voice_damp_mode;
        default:
            return wind_damp_mode;
    }
}

}  // namespace ov
