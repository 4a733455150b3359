#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ov {

enum class ZipStatus { Done, Failed, Cancelled };

/// Packs `files` into a new zip archive at `archive`, each under its own file name (a name met twice gets " 2",
/// " 3", ... before its extension), deflated. The archive is written to a hidden temporary name beside it and
/// renamed into place only when every entry was read, written and closed and the archive itself closed; otherwise
/// nothing is left behind. `progress` hears the share done (0..1) between blocks and cancels by returning false.
/// The files are only read. Any thread.
ZipStatus writeZipArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
                          const std::function<bool(double)>& progress = {}, std::string* error = nullptr);

}  // namespace ov
