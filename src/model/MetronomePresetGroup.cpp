/*
 * Holds an ordered set list of presets and converts it to and from XML text, files and shared
 * JSON. Field tables carry the scalar values, while the helpers in modelxml handle lists, parsing
 * and saving. JSON is first turned into the same element tree a file gives, so both routes meet in
 * `fromXml`. Every edit through the group's own methods ends in `renumberPresets`, because start
 * bars and section numbers depend on all the presets before a given one.
 */
#include "model/MetronomePresetGroup.h"

#include <nlohmann/json.hpp>

#include "model/FieldTable.h"
#include "model/ModelXml.h"

namespace ov {
namespace {

// Each .inc list is expanded twice: in the header as member declarations, here as table rows that
// drop the type and default. A field added to the .inc therefore becomes a member and a stored
// value together.
#define OV_FIELD(type, name, def, ...) field<&MetronomePresetGroup::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<MetronomePresetGroup> kGroupFields[] = {
#include "model/MetronomePresetGroup.inc"
};
#undef OV_FIELD

#define OV_FIELD(type, name, def, ...) field<&MetroCountIn::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<MetroCountIn> kCountInFields[] = {
#include "model/MetroCountIn.inc"
};
#undef OV_FIELD

const FieldTable<MetronomePresetGroup>& groupTable() {
    static const FieldTable<MetronomePresetGroup> table(kGroupFields);
    return table;
}
const FieldTable<MetroCountIn>& countInTable() {
    static const FieldTable<MetroCountIn> table(kCountInFields);
    return table;
}

constexpr const char* kRoot = "MetroPresetGroup";

// Besides the table's values, this writes the low 32 bits of both masks under names without the
// "64" suffix. A beatmask64 of 0x100000003 gives a beatmask of 3. A mask equal to its default gets
// no such attribute.
void writeCountIn(XmlNode& parent, const MetroCountIn& c) {
    static const MetroCountIn kDefaults;
    auto& node = parent.appendChild("MetroCountIn");
    countInTable().write(c, node, &kDefaults);
    if (c.beatmask64 != kDefaults.beatmask64)
        node.setInt64("beatmask", static_cast<std::int64_t>(c.beatmask64 & 0xffffffffu));
    if (c.voicemask64 != kDefaults.voicemask64)
        node.setInt64("voicemask", static_cast<std::int64_t>(c.voicemask64 & 0xffffffffu));
    modelxml::writeIntList(node, "VoiceElements", "VE", c.VoiceElements);
}

MetroCountIn readCountIn(const XmlNode& node) {
    static const MetroCountIn defaults;
    MetroCountIn c = defaults;
    countInTable().read(c, node, defaults);
    const std::pair<const char*, std::uint64_t MetroCountIn::*> cut[] = {{"beatmask", &MetroCountIn::beatmask64},
                                                                         {"voicemask", &MetroCountIn::voicemask64}};
    for (const auto& [name, member] : cut) {
        // The short attribute counts only when the 64-bit one is absent; otherwise its 32 bits
        // would wipe the upper half just read by the table.
        if (node.hasAttribute(std::string(name) + "64")) continue;
        if (const auto* text = node.attribute(name)) {
            std::uint64_t v = 0;
            // Text that doesn't parse leaves the value the table read in place.
            if (parseFieldText(*text, v)) c.*member = v & 0xffffffffu;
        }
    }
    c.VoiceElements = modelxml::readIntList(node, "VoiceElements", "VE");
    return c;
}

// A shared set list's JSON becomes the element tree of the exported file, so that it is read, and checked, by
// the file's own reader: scalar members become attributes, objects and arrays of objects child elements.
constexpr int kMaxJsonDepth = 8;

// Renames the JSON array's key to the element name `fromXml` looks for. The result may point into
// `key`, so it must be used while `key` lives.
const char* childName(const std::string& key) { return key == "MetronomePreset" ? "MetroPreset" : key.c_str(); }

// Walks the JSON recursively; objects nested more than kMaxJsonDepth levels below the root are
// dropped with their contents. Null matches no branch and leaves no attribute, so the reader sees
// the member as missing.
void appendJson(XmlNode& node, const nlohmann::json& object, int depth) {
    for (const auto& [key, value] : object.items()) {
        if (value.is_object()) {
            if (depth < kMaxJsonDepth) appendJson(node.appendChild(childName(key)), value, depth + 1);
        } else if (value.is_array()) {
            // Each object in the array becomes a sibling element directly under `node`, with no
            // wrapping list element. Items that aren't objects are skipped.
            for (const auto& item : value)
                if (item.is_object() && depth < kMaxJsonDepth)
                    appendJson(node.appendChild(childName(key)), item, depth + 1);
        } else if (value.is_string()) {
            node.setString(key, value.get_ref<const std::string&>());
        } else if (value.is_boolean()) {
            // Must precede the signed test, since is_number_integer() is also true for unsigned
            // numbers. Going through text keeps values above the int64 range, such as a mask with
            // bit 63 set.
            node.setInt(key, value.get<bool>() ? 1 : 0);
        } else if (value.is_number_unsigned()) {
            node.setString(key, std::to_string(value.get<std::uint64_t>()));
        } else if (value.is_number_integer()) {
            node.setInt64(key, value.get<std::int64_t>());
        } else if (value.is_number_float()) {
            node.setDouble(key, value.get<double>());
        }
    }
}

}  // namespace

// Changes made through the result for an index outside the list land in `fallback`, and later
// calls with such an index see them.
MetroPreset& MetronomePresetGroup::getPreset(int index) {
    return presets.validIndex(index) ? presets[static_cast<std::size_t>(index)] : fallback;
}

const MetroPreset& MetronomePresetGroup::getPreset(int index) const {
    return presets.validIndex(index) ? presets[static_cast<std::size_t>(index)] : fallback;
}

bool MetronomePresetGroup::hasLinkedPreset(int first, int end) const {
    // Bounds are clamped, so first = -2 and end = -1 search the whole list; an empty or reversed
    // range gives false.
    if (end < 0 || end > count()) end = count();
    for (int i = std::max(0, first); i < end; ++i) {
        if (presets[static_cast<std::size_t>(i)].linked) return true;
    }
    return false;
}

void MetronomePresetGroup::renumberPresets() {
    double totalBars = 0.0;
    int section = 0;
    int indexInSection = 0;
    double sectionStart = 1.0;
    for (auto& p : presets) {
        // A preset without the link flag opens a section, and so does the first preset even when
        // linked. Only the opening preset's bars advance the total; linked ones share its start
        // bar. Bars 4, 8 (linked) and 2 give start bars 1, 1, 5, sections 1, 1, 2 and indexes 1,
        // 2, 1.
        if (!p.linked || section == 0) {
            ++section;
            indexInSection = 1;
            sectionStart = 1.0 + totalBars;
            totalBars += p.total_bars;
        } else {
            ++indexInSection;
        }
        p.start_bar = sectionStart;
        p.section_number = section;
        p.section_index = indexInSection;
    }
}

void MetronomePresetGroup::addPreset(const MetroPreset& preset) {
    presets.append(preset);
    renumberPresets();
}

void MetronomePresetGroup::appendPresets(const MetronomePresetGroup& other) {
    // Copied first so that a group can be appended to itself without walking a list that grows
    // underneath.
    const std::vector<MetroPreset> copies(other.presets.begin(), other.presets.end());
    for (const auto& p : copies)
        presets.append(p);
    renumberPresets();
}

int MetronomePresetGroup::insertPreset(int index, const MetroPreset& preset) {
    // The argument may be a reference to a preset of this very list, so it is copied before the
    // list changes.
    const MetroPreset copy = preset;
    if (!presets.validIndex(index)) index = presets.count();
    presets.insert(index, copy);
    renumberPresets();
    return index;
}

bool MetronomePresetGroup::removePreset(int index) {
    if (!presets.validIndex(index)) return false;
    presets.erase(index);
    // If the erased preset opened a section, a linked follower now joins the section before it, or
    // opens the first section when none is left ahead.
    renumberPresets();
    return true;
}

void MetronomePresetGroup::writeXml(XmlNode& parent, const char* elementName) const {
    static const MetronomePresetGroup kDefaults;
    auto& node = parent.appendChild(elementName);
    groupTable().write(*this, node, &kDefaults);
    modelxml::writeNameList(node, "RandomSamplesets", "SampleSet", RandomSamplesets);
    writeCountIn(node, countIn);
    // Presets are direct children of the group's element, and their order there is the order of
    // the list.
    for (const auto& p : presets)
        p.writeXml(node, "MetroPreset");
}

MetronomePresetGroup MetronomePresetGroup::fromXml(const XmlNode& node) {
    static const MetronomePresetGroup defaults;
    MetronomePresetGroup g;
    groupTable().read(g, node, defaults);
    g.RandomSamplesets = modelxml::readNameList(node, "RandomSamplesets", "SampleSet");
    if (const auto* c = node.findChild("MetroCountIn")) g.countIn = readCountIn(*c);
    for (const auto& child : node.children()) {
        if (child.name() == "MetroPreset") g.presets.append(MetroPreset::fromXml(child));
    }
    // Has to come after the last preset is appended, as sections and start bars run through the
    // whole list.
    g.renumberPresets();
    return g;
}

void MetronomePresetGroup::readJson(const nlohmann::json& object, MetronomePresetGroup& group) {
    XmlNode node(kRoot);
    // A JSON value that isn't an object leaves the node empty, so the group ends up with default
    // values and no presets.
    if (object.is_object()) appendJson(node, object, 0);
    MetronomePresetGroup read = fromXml(node);
    // The play range survives only if both ends fit the new list; a range of 2 to 5 over four
    // presets falls back to -1, -1. An end of -1 passes the test.
    if (group.range_start < read.count() && group.range_end < read.count()) {
        read.range_start = group.range_start;
        read.range_end = group.range_end;
    }
    // The inner max keeps the upper bound from dropping below 0 for an empty list, which
    // std::clamp doesn't allow. Index 7 with three presets becomes 2.
    read.current_preset = std::clamp(group.current_preset, 0, std::max(0, read.count() - 1));
    read.modified = true;
    read.random_in_order = group.random_in_order;
    group = std::move(read);
}

// Compares what is stored; the play range, current preset, `modified` and `random_in_order` don't
// count. Sizes are compared before the loop, so each index is valid in both groups.
bool MetronomePresetGroup::sameStoredValues(const MetronomePresetGroup& other) const {
    if (!groupTable().same(*this, other)) return false;
    if (RandomSamplesets != other.RandomSamplesets || !(countIn == other.countIn) || count() != other.count())
        return false;
    for (int i = 0; i < count(); ++i) {
        if (!getPreset(i).sameStoredValues(other.getPreset(i))) return false;
    }
    return true;
}

std::string MetronomePresetGroup::toText() const {
    // `writeXml` can only append to a parent, so a throwaway node receives the group and its
    // single child is moved out as the root.
    XmlNode holder("holder");
    writeXml(holder, kRoot);
    return modelxml::rootText(std::move(holder.children().front()));
}

bool MetronomePresetGroup::saveToFile(const std::filesystem::path& path) const {
    if (path.empty()) return false;
    XmlNode holder("holder");
    writeXml(holder, kRoot);
    return modelxml::saveRoot(std::move(holder.children().front()), path);
}

bool MetronomePresetGroup::loadFromText(std::string_view xml) {
    XmlDocument doc;
    const auto* root = modelxml::parseRoot(doc, xml, kRoot);
    // Null covers malformed text, another root name and too many records. `root` points into
    // `doc`, which must outlive the `fromXml` call.
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

bool MetronomePresetGroup::loadFromFile(const std::filesystem::path& path) {
    XmlDocument doc;
    // As in `loadFromText`, success replaces the run-time state too: the range, current preset and
    // `modified` go back to their initial values, unlike in `readJson`.
    const auto* root = modelxml::loadRoot(doc, path, kRoot);
    if (!root) return false;
    *this = fromXml(*root);
    return true;
}

}  // namespace ov
