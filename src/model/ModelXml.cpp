/*
 * Reads and writes the small list elements that model types share, and opens and saves whole
 * documents for them. Loading passes through three gates in turn: the XML must parse, the root
 * must have the expected name, and the record counts must stay within the limits. The root
 * returned points into the caller's document, so that document has to live as long as the root is
 * used.
 */
#include "model/ModelXml.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "model/Field.h"
#include "model/OVConfig.h"

namespace ov::modelxml {

void writeIntList(XmlNode& parent, const char* listName, const char* itemName,
                  const std::vector<std::int32_t>& values) {
    // No element is written for an empty list, and the reader returns an empty list for a missing
    // element, so the two forms match.
    if (values.empty()) return;
    auto& list = parent.appendChild(listName);
    for (const auto v : values)
        list.appendChild(itemName).setInt("val", v);
}

// Skipped items leave no gap: later values move up, so an unreadable second item of three yields
// two values, the third now at index 1.
std::vector<std::int32_t> readIntList(const XmlNode& parent, const char* listName, const char* itemName) {
    std::vector<std::int32_t> values;
    const auto* list = parent.findChild(listName);
    if (!list) return values;
    for (const auto& item : list->children()) {
        if (item.name() != itemName) continue;
        const auto* text = item.attribute("val");
        if (!text) continue;
        if (std::int32_t v = 0; parseFieldText(*text, v)) values.push_back(v);
    }
    return values;
}

void writeNameList(XmlNode& parent, const char* listName, const char* itemName, const std::vector<std::string>& names) {
    if (names.empty()) return;
    auto& list = parent.appendChild(listName);
    for (const auto& name : names)
        list.appendChild(itemName).setString("name", name);
}

// Names are kept in document order, with duplicates and empty strings; only an item lacking the
// attribute is passed over.
std::vector<std::string> readNameList(const XmlNode& parent, const char* listName, const char* itemName) {
    std::vector<std::string> names;
    const auto* list = parent.findChild(listName);
    if (!list) return names;
    for (const auto& item : list->children()) {
        if (item.name() != itemName) continue;
        if (const auto* name = item.attribute("name")) names.push_back(*name);
    }
    return names;
}

namespace {

constexpr std::size_t kMaxPresets = OVConfig::kMaxPresetsPerFile;
constexpr std::size_t kMaxEvents = OVConfig::kMaxEventsPerFile;

/// Why the document holds more records than a file may, or empty.
std::string overLimits(const XmlNode& root) {
    // Counts by element name anywhere below the root, whatever the parent, so the same check
    // serves each kind of document.
    std::size_t presets = 0, events = 0;
    // An explicit stack replaces recursion, so a deeply nested document can't exhaust the call
    // stack. Nodes come off in no particular document order, which doesn't matter for counting.
    std::vector<const XmlNode*> pending{&root};
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        const std::string& name = node->name();
        if (name == "MetroPreset") ++presets;
        // A tempo or meter map entry costs as much as an exercise event, and a preset may hold any number.
        if (name == "Note" || name == "Key" || name == "Dynamics" || name == "MetroTempoMapInfo" ||
            name == "MetroMeterMapInfo")
            ++events;
        for (const auto& child : node->children())
            pending.push_back(&child);
    }
    // A count equal to the limit still passes. When both limits are exceeded, only the presets are
    // reported.
    if (presets > kMaxPresets)
        return "the file holds " + std::to_string(presets) + " presets, more than the " + std::to_string(kMaxPresets) +
               " a file may hold";
    if (events > kMaxEvents)
        return "the file holds " + std::to_string(events) + " notes, marks and map entries, more than the " +
               std::to_string(kMaxEvents) + " a file may hold";
    return {};
}

}  // namespace

// Gives null without any message for each kind of failure, whereas `loadRoot` prints a reason.
const XmlNode* parseRoot(XmlDocument& doc, std::string_view xml, std::string_view rootName) {
    if (!doc.parseMemory(xml)) return nullptr;
    const XmlNode* root = doc.rootNamed(rootName);
    if (root && !overLimits(*root).empty()) return nullptr;
    return root;
}

const XmlNode* loadRoot(XmlDocument& doc, const std::filesystem::path& path, std::string_view rootName) {
    if (path.empty() || !doc.loadFile(path)) {
        // A file that doesn't exist fails silently; the message is for one that is there but can't
        // be read or parsed.
        if (!path.empty() && std::filesystem::exists(path))
            std::fprintf(stderr, "Error loading %s: %s\n", path.string().c_str(), doc.error().c_str());
        return nullptr;
    }
    const auto* root = doc.rootNamed(rootName);
    if (!root) {
        // A string_view need not end in a null character, hence the explicit length.
        std::fprintf(stderr, "Error loading %s: the root is not %.*s\n", path.string().c_str(),
                     static_cast<int>(rootName.size()), rootName.data());
        return nullptr;
    }
    // The limits apply once the whole file is parsed, before any model object is built from it.
    if (const std::string why = overLimits(*root); !why.empty()) {
        std::fprintf(stderr, "Error loading %s: %s\n", path.string().c_str(), why.c_str());
        return nullptr;
    }
    return root;
}

// Takes the tree by value, so a caller can move it in and avoid a deep copy.
bool saveRoot(XmlNode root, const std::filesystem::path& path) {
    if (path.empty()) return false;
    XmlDocument doc(std::move(root));
    if (!doc.saveFile(path)) {
        std::fprintf(stderr, "Failed to store %s: %s\n", path.string().c_str(), doc.error().c_str());
        return false;
    }
    return true;
}

std::string rootText(XmlNode root) { return XmlDocument(std::move(root)).toString(); }

}  // namespace ov::modelxml
