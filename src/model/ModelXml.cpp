#include "model/ModelXml.h"

#include <cstdio>

#include "base/NumberText.h"

namespace ov::modelxml {

void writeIntList(XmlNode& parent, const char* listName, const char* itemName,
                  const std::vector<std::int32_t>& values) {
    if (values.empty()) return;
    auto& list = parent.appendChild(listName);
    for (const auto v : values)
        list.appendChild(itemName).setInt("val", v);
}

std::vector<std::int32_t> readIntList(const XmlNode& parent, const char* listName, const char* itemName) {
    std::vector<std::int32_t> values;
    const auto* list = parent.findChild(listName);
    if (!list) return values;
    for (const auto& item : list->children()) {
        if (item.name() != itemName) continue;
        const auto* text = item.attribute("val");
        if (!text) continue;
        if (const auto v = parseInt(*text)) values.push_back(*v);
    }
    return values;
}

void writeNameList(XmlNode& parent, const char* listName, const char* itemName, const std::vector<std::string>& names) {
    if (names.empty()) return;
    auto& list = parent.appendChild(listName);
    for (const auto& name : names)
        list.appendChild(itemName).setString("name", name);
}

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

const XmlNode* parseRoot(XmlDocument& doc, std::string_view xml, std::string_view rootName) {
    if (!doc.parseMemory(xml)) return nullptr;
    return doc.rootNamed(rootName);
}

const XmlNode* loadRoot(XmlDocument& doc, const std::filesystem::path& path, std::string_view rootName) {
    if (path.empty() || !doc.loadFile(path)) {
        if (!path.empty() && std::filesystem::exists(path))
            std::fprintf(stderr, "Error loading %s: %s\n", path.string().c_str(), doc.error().c_str());
        return nullptr;
    }
    const auto* root = doc.rootNamed(rootName);
    if (!root)
        std::fprintf(stderr, "Error loading %s: the root is not %.*s\n", path.string().c_str(),
                     static_cast<int>(rootName.size()), rootName.data());
    return root;
}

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
