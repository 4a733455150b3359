#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigEnums.h"
#include "model/MetroPreset.h"
#include "model/StableList.h"

namespace ov {

class XmlNode;

/// The count-in of a set list.
struct MetroCountIn {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/MetroCountIn.inc"
#undef OV_FIELD
    /// Custom words per count-in pad (as MetroMeterMapInfo::VoiceElements).
    std::vector<std::int32_t> VoiceElements;

    MetroCountIn() = default;
    /// The count-in the settings preset starts with; the codes don't change the defaults.
    MetroCountIn(int /*meterCode*/, int /*subdivCode*/) {}

    friend bool operator==(const MetroCountIn&, const MetroCountIn&) = default;
};

/// A set list: presets in order, with their count-in, click sounds and sharing fields. Presets keep their
/// addresses while others are added or removed. Main thread.
struct MetronomePresetGroup {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/MetronomePresetGroup.inc"
#undef OV_FIELD
    std::vector<std::string> RandomSamplesets;  ///< the random click pool, shared by both layers
    MetroCountIn countIn;
    StableList<MetroPreset> presets;
    /// Stands in for an index outside the list (meter 203, subdivision 104).
    MetroPreset fallback;

    // Run-time, not stored.
    int range_start = -1;  ///< first preset of the play range, −1 = none
    int range_end = -1;    ///< last preset of the range, −1 = to the end
    int current_preset = 0;
    bool modified = false;
    bool random_in_order = false;  ///< random click sounds are taken in list order

    int count() const { return presets.count(); }
    /// The preset at the index, or the fallback preset for one outside the list (negative included).
    MetroPreset& getPreset(int index);
    const MetroPreset& getPreset(int index) const;
    /// True when a preset in [first, end) has its link flag; end < 0 means to the last.
    bool hasLinkedPreset(int first, int end) const;
    /// Gives every preset its start bar, section number and index within its section.
    void renumberPresets();

    void addPreset(const MetroPreset& preset);
    void appendPresets(const MetronomePresetGroup& other);
    /// Inserts a copy at the index, appending for one negative or past the end; renumbers; returns the index.
    int insertPreset(int index, const MetroPreset& preset);
    /// Erases the preset and renumbers; false, with nothing changed, for an index outside the list.
    bool removePreset(int index);

    /// The exported set-list format, root "MetroPresetGroup". False for an empty path or a failed write.
    bool saveToFile(const std::filesystem::path& path) const;
    /// False, with the group unchanged, unless the file holds that root.
    bool loadFromFile(const std::filesystem::path& path);
    bool loadFromText(std::string_view xml);
    std::string toText() const;

    void writeXml(XmlNode& parent, const char* elementName = "MetroPresetGroup") const;
    static MetronomePresetGroup fromXml(const XmlNode& node);
    /// Reads a shared set list, a JSON object whose members are named as the exported file's attributes, with
    /// its presets in the array "MetronomePreset" and its count-in in the object "MetroCountIn", into `group`,
    /// replacing its stored values (run-time state is kept). Every value passes the same checks as a file's.
    static void readJson(const nlohmann::json& object, MetronomePresetGroup& group);
    bool sameStoredValues(const MetronomePresetGroup& other) const;
};

}  // namespace ov
