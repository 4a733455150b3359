#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ov {

/// Writes `bytes` to `path` the one safe way: a temporary name in the same folder, flushed to disk, then renamed
/// over the old file. On failure the old file stays as it was, the temporary is removed, `error` says why and
/// the result is false.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

/// Removes the temporaries writeFileAtomically() leaves in `folder` when the program is stopped mid-write, and
/// returns how many there were. Only while nothing else writes there (at launch).
int removeLeftoverTemporaries(const std::filesystem::path& folder);

/// Reads a whole file. False, with `error`, when it can't be read.
bool readFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

}  // namespace ov
