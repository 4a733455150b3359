#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ov {

/// Writes `bytes` to `path` the one safe way: a temporary name in the same folder, flushed to disk, then renamed
/// over the old file. On failure the old file stays as it was, the temporary is removed, `error` says why and
/// the result is false.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

/// writeFileAtomically() for a file the user exports: it ends with exportedFileMode(), as the user's own files do.
bool writeExportedFile(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

/// Copies `from` to `to` the same way: a temporary name beside `to`, flushed to disk, then given the name `to`
/// only if nothing has it, so that `to` is never a part of the file and never replaces another. The copy has the mode
/// of a file the program makes (the process's umask), whatever the original's. False, with
/// `error`, when `to` exists (errno EEXIST) or the copy failed; nothing is left behind then.
bool copyFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::string* error = nullptr);

/// Removes the temporaries writeFileAtomically() and copyFileNoReplace() leave in `folder` when the program is stopped
/// mid-write, and returns how many there were. Only while nothing else writes there (at launch).
int removeLeftoverTemporaries(const std::filesystem::path& folder);

/// From now on, the files and folders the program makes are its user's alone (0600, 0700), whatever the umask it
/// was started with; that umask is kept for what the user exports. First thing in main, before any thread starts.
void keepOwnFilesPrivate();
/// The mode a file that the user exports is given: 0666 less the umask the program was started with.
std::filesystem::perms exportedFileMode();
/// Gives a file written where the user chose (an export) exportedFileMode(). False, with `error`, when it can't.
bool giveExportedMode(const std::filesystem::path& path, std::string* error = nullptr);

/// What readFile() takes at most unless it is given another limit.
inline constexpr std::size_t kDefaultReadLimit = std::size_t{64} << 20;

/// Opens `path` for reading only when it is a regular file (a link to one is followed), and never waits on the
/// way: a folder, a FIFO, a device, a socket or a link to one of them is refused, with `error` naming the file and
/// what it is. The open descriptor, blocking again, for the caller to close; -1 on failure. `size` gets the size
/// the file reports. Any thread.
int openRegularFile(const std::filesystem::path& path, std::string* error = nullptr, std::uint64_t* size = nullptr);

/// Whether `path` is a regular file that can be opened for reading: the check before a library that opens the
/// path itself is given it.
bool isReadableRegularFile(const std::filesystem::path& path, std::string* error = nullptr);

/// Reads a whole regular file (see openRegularFile()) of at most `limit` bytes. False, with `error`, when it
/// can't be opened or read or holds more than `limit` bytes, whatever size it reported.
bool readFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr,
              std::size_t limit = kDefaultReadLimit);

}  // namespace ov
