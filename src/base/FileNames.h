#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ov {

// File names made from outside text (a preset's name, a title, an archive entry) and free names in a folder.
// Pure functions unless they say otherwise; any thread.

/// The longest file name, in UTF-8 bytes, that Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

struct SafeFileNameOptions {
    /// A leading dot is kept (hidden files, such as side files); otherwise leading dots are dropped.
    bool allowLeadingDot = false;
    std::size_t maxBytes = kMaxFileNameBytes;
    /// The name when nothing is left of the text.
    std::string_view fallback = {};
};

/// One file name from any text: the characters / \ ? % * | " < > : and control characters are removed, as are
/// bytes that are not UTF-8; white space is trimmed at both ends; leading dots go unless allowed; "." and ".."
/// are never the result. A name longer than maxBytes is shortened at a character boundary, keeping a short last
/// extension (".ovtex"). The result is `fallback` (made safe in turn) when nothing is left.
std::string safeFileName(std::string_view text, const SafeFileNameOptions& options = {});

/// How the alternatives of a taken name are formed.
struct FreeNameStyle {
    std::string_view separator = " ";
    int firstNumber = 2;
    /// The number goes before the last extension ("Take 2.wav"); otherwise after the whole name ("Takes-1").
    bool beforeExtension = true;
};

/// `name` when it is not taken, else the first of "Name 2.ext", "Name 3.ext", ... (as `style` has it) that is
/// not. Alternatives are shortened at a character boundary to stay within kMaxFileNameBytes. Empty when a
/// million candidates are all taken.
std::string freeName(std::string_view name, const std::function<bool(const std::string&)>& isTaken,
                     const FreeNameStyle& style = {});

/// The path of `freeName` in `folder`, where a name is taken when anything (a dangling link included) lies at that
/// path. The name can be taken by someone else before it is used: create the file or folder so that it fails when
/// it exists (O_EXCL, mkdir) and ask again then. Touches the file system.
std::filesystem::path freePathIn(const std::filesystem::path& folder, std::string_view name,
                                 const FreeNameStyle& style = {});

/// A free name beside `path` for a file that is set aside: "<name>.<mark>-YYYYMMDD-HHMMSS" (UTC, at
/// `secondsSince1970`), with "-2", "-3", ... when that is taken.
std::filesystem::path datedNameBeside(const std::filesystem::path& path, std::string_view mark,
                                      double secondsSince1970);

}  // namespace ov
