#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/XmlDocument.h"

// Helpers shared by the model's readers and writers. Included by the model's sources only.

namespace ov::modelxml {

/// A list of integers as `<list><item val="…"/>…</list>` (nothing for an empty list), and back; items that hold
/// no integer are skipped.
void writeIntList(XmlNode& parent, const char* listName, const char* itemName, const std::vector<std::int32_t>& values);
std::vector<std::int32_t> readIntList(const XmlNode& parent, const char* listName, const char* itemName);

/// A list of names as `<list><item name="…"/>…</list>` (nothing for an empty list), and back.
void writeNameList(XmlNode& parent, const char* listName, const char* itemName, const std::vector<std::string>& names);
std::vector<std::string> readNameList(const XmlNode& parent, const char* listName, const char* itemName);

/// Parses a document; the root when it has the expected name, else null (and `doc` holds what was read).
const XmlNode* parseRoot(XmlDocument& doc, std::string_view xml, std::string_view rootName);
const XmlNode* loadRoot(XmlDocument& doc, const std::filesystem::path& path, std::string_view rootName);

/// Writes a document with `root` through ov::writeFileAtomically; false for an empty path or a failed write.
bool saveRoot(XmlNode root, const std::filesystem::path& path);
std::string rootText(XmlNode root);

}  // namespace ov::modelxml
