#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigEnums.h"
#include "model/DroneSequencePreset.h"
#include "model/Field.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/Setting.h"
#include "model/StableList.h"
#include "model/Tempo.h"

namespace ov {

class XmlNode;

/// The range of concert A (the tuning reference) that the setting, its screens and messages keep to, in Hz.
inline constexpr double kMinReferenceHz = 200.0;
inline constexpr double kMaxReferenceHz = 1000.0;

/// Every stored setting of the application, one member per attribute of the configuration file's root, named as
/// the attribute. The list, with defaults and accepted ranges, is OVSettings.inc.
struct OVSettings {
#define OV_SETTING(type, name, def, ...) Setting<type> name{#name, def __VA_OPT__(, ) __VA_ARGS__};
#include "model/OVSettings.inc"
#undef OV_SETTING

    /// The settings' descriptions, in file order.
    static std::span<const Field<OVSettings>> fields();
    /// The description of one setting (its range for an option screen), or null for an unknown name.
    static const Field<OVSettings>* findField(std::string_view attributeName);

    friend bool operator==(const OVSettings&, const OVSettings&) = default;
};

/// The reverb's settings (the `ReverbParams` child of the configuration).
struct ReverbParams {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/ReverbParams.inc"
#undef OV_FIELD
    friend bool operator==(const ReverbParams&, const ReverbParams&) = default;
};

/// The configuration: the stored settings (inherited, so `config.tempo` reads as the attribute), the reverb, the
/// metronome set lists with the basic group and the two automation presets, the exercise groups with the
/// stand-alone exercise, and run-time state that is never written.
///
/// Main thread only: the screens read and write the members in place. Set lists and exercise groups keep their
/// addresses while others are inserted or removed; a load replaces them all.
class OVConfig : public OVSettings {
public:
    /// The most presets, and the most events (an exercise's notes, keys and dynamics, a preset's tempo and meter
    /// map entries), one file may hold, so that what a file builds stays bounded in memory (a preset takes some
    /// 4 kB, an event about 1 kB). Every reader of the model refuses a file with more.
    static constexpr std::size_t kMaxPresetsPerFile = 20000;
    static constexpr std::size_t kMaxEventsPerFile = 200000;

    OVConfig();

    /// Every stored setting to its default (the reverb too); groups, presets and run-time state stay.
    void setDefaults();

    // Files. Each reader parses the whole file first and changes nothing unless it is a document with the
    // expected root; values it can't accept are mended (see docs/file-formats.md). Writers go through
    // ov::writeFileAtomically and report failure.

    /// The configuration file, root "OVConfig": the settings as attributes, `ReverbParams` as a child.
    bool loadConfig(const std::filesystem::path& path);
    bool saveConfig(const std::filesystem::path& path) const;
    bool loadConfigText(std::string_view xml);
    std::string configText() const;

    /// The metronome presets file, root "OVMetronomePresets": the set lists, the basic group and the two
    /// automation presets.
    bool loadMetPresets(const std::filesystem::path& path);
    bool saveMetPresets(const std::filesystem::path& path) const;
    bool loadMetPresetsText(std::string_view xml);
    std::string metPresetsText() const;

    /// The exercise file, root "OVDroneSequencePresets": the exercise groups, the stand-alone exercise and
    /// `current_seq_group`.
    bool loadDronePresets(const std::filesystem::path& path);
    bool saveDronePresets(const std::filesystem::path& path) const;
    bool loadDronePresetsText(std::string_view xml);
    std::string dronePresetsText() const;

    /// The automation presets on their own, root "OVAutomatePresets".
    bool loadAutomatePresets(const std::filesystem::path& path);
    bool saveAutomatePresets(const std::filesystem::path& path) const;
    bool loadAutomatePresetsText(std::string_view xml);
    std::string automatePresetsText() const;

    // Set lists.

    /// The basic group while `use_basic_met` is set, else the group at `current_met_group` (reset to 0 when it is
    /// outside the list; an empty list first gets the group "Default").
    MetronomePresetGroup& getCurrentMetroGroup();
    /// −1 while `use_basic_met` is set gives the basic group, 0..count−1 its group, any other index the first
    /// group (an empty list first gets "Default"); `used` receives the index given back.
    MetronomePresetGroup& getMetroGroup(int index, int* used = nullptr);
    /// Inserts a new group with an empty name at min(index, count) and returns it.
    MetronomePresetGroup& insertMetroGroup(int index);
    bool removeMetroGroup(int index);
    /// The name, or the name with " (n)" for the smallest n ≥ 1 that no group bears.
    std::string uniqueMetroGroupName(std::string_view name) const;
    /// Stores `current_met_group` when the index is inside the list.
    void setCurrentMetroGroupIndex(int index);
    int metroGroupCount() const { return metroGroups.count(); }

    // Exercise groups.

    DroneSequencePresetGroup& getCurrentDroneGroup();
    DroneSequencePresetGroup& getDroneGroup(int index);
    DroneSequencePresetGroup& insertDroneGroup(int index);
    bool removeDroneGroup(int index);
    std::string uniqueDroneGroupName(std::string_view name) const;
    /// Stores `current_seq_group` when the index is below the group count.
    void setCurrentDroneGroupIndex(int index);
    /// The group named `name` (the localised "Imported Exercises"), appended when there is none.
    DroneSequencePresetGroup& getImportedExercisesGroup(std::string_view name);
    int droneGroupCount() const { return droneGroups.count(); }

    /// The automation preset in use: the basic one while `use_basic_met` is set.
    MetroPreset& activeAutomatePreset() { return use_basic_met ? basicAutomatePreset : automatePreset; }

    // Stored with the configuration: the reverb record as one handle, so that its listeners hear each edit.
    Setting<ReverbParams> reverb{"ReverbParams", ReverbParams{}};

    // Stored in the metronome presets file.
    StableList<MetronomePresetGroup> metroGroups;
    MetronomePresetGroup basicGroup;
    MetroPreset automatePreset{Meter::kFourFour, Subdivision::kBeats};
    MetroPreset basicAutomatePreset{Meter::kFourFour, Subdivision::kBeats};

    // Stored in the exercise file.
    StableList<DroneSequencePresetGroup> droneGroups;
    DroneSequencePreset droneSequencePreset;  ///< the sounds page's own exercise

    /// Not stored; "Reset to Default" of the audio options copies them.
    float autovib_default_depth = 0.27f;
    float autovib_default_rate = 30.0f;
    float autovib_default_onset_delay = 0.0f;

    // Tuner tables by instrument family (rows) and skill level (columns).
    static constexpr std::array<std::array<float, kSkillLevelCount>, kInstrumentFamilyCount> intune_cents{
        {{5.5f, 3.5f, 1.5f, 7.5f}, {5.0f, 2.5f, 1.0f, 10.0f}, {33.0f, 25.0f, 16.0f, 40.0f}}};
    static constexpr std::array<std::array<float, kSkillLevelCount>, kInstrumentFamilyCount> smile_cents{
        {{3.05f, 2.05f, 1.05f, 5.05f}, {2.05f, 1.55f, 1.05f, 2.05f}, {25.0f, 16.0f, 9.0f, 35.0f}}};
    /// Cents at full deflection of the tuner bar.
    static constexpr std::array<std::array<float, kSkillLevelCount>, kInstrumentFamilyCount> bar_range_cents{
        {{20.0f, 20.0f, 16.0f, 30.0f}, {30.0f, 30.0f, 30.0f, 30.0f}, {48.0f, 40.0f, 30.0f, 48.0f}}};
    /// The detector's near window and the plots' pitch band, in cents.
    static constexpr std::array<std::array<float, kSkillLevelCount>, kInstrumentFamilyCount> near_cents{
        {{30.0f, 20.0f, 16.0f, 40.0f}, {30.0f, 30.0f, 30.0f, 30.0f}, {40.0f, 40.0f, 30.0f, 45.0f}}};
    // Family-independent tables by skill level.
    static constexpr std::array<float, kSkillLevelCount> steady_spread_cents{7.0f, 5.0f, 3.0f, 10.0f};
    static constexpr std::array<float, kSkillLevelCount> consistency_seconds{7.0f, 10.0f, 15.0f, 5.0f};
    static constexpr std::array<float, kSkillLevelCount> min_analysis_seconds{0.5f, 0.3f, 0.15f, 0.75f};
    static constexpr std::array<float, kSkillLevelCount> steadiness_limit{0.2f, 0.15f, 0.1f, 0.25f};

    /// Decay of the family's note statistic at a damping; Fast uses the family's stored value.
    float dampDecay(InstrumentFamily family, Damping damping) const;
    /// The skill level and damping of a family.
    SkillLevel skillFor(InstrumentFamily family) const;
    void setSkillFor(InstrumentFamily family, SkillLevel skill);
    Damping dampingFor(InstrumentFamily family) const;

private:
    MetronomePresetGroup& defaultMetroGroupIfEmpty();
    DroneSequencePresetGroup& defaultDroneGroupIfEmpty();
};

}  // namespace ov
