#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The folder path that an entry name stands for, relative and normalised: separators are '/' (a '\' counts as
/// one), empty and "." parts are dropped. Empty when the name is absolute, has a drive letter, a ".." part, a
/// control character, or names nothing. Any thread.
std::optional<std::filesystem::path> safeEntryPath(std::string_view entryName);

/// Reads a zip archive and unpacks it below a destination folder, never outside it.
///
/// Before anything is written every entry is checked, and the whole archive is refused when one entry is hostile:
/// a name that is absolute or climbs out with "..", a symbolic link, an encrypted entry, more entries or more
/// bytes than the limits allow. While unpacking, no folder on the way may be a link, and each file is written to
/// a temporary name and renamed, so an existing link is replaced and never followed, and the bytes are counted against
/// the limit whatever sizes the archive claims. When extraction fails, the files it created are removed again.
///
/// Not thread-safe; one thread at a time.
class UnzipArchive {
public:
    struct Entry {
        std::string name;  ///< as stored, '/' between folders; folders end with '/'
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        bool isFolder = false;
        bool isLink = false;
        bool isEncrypted = false;
    };

    struct Limits {
        std::uint64_t maxTotalBytes = std::uint64_t{4} << 30;  ///< all entries unpacked together
        std::uint64_t maxEntries = 100'000;
    };

    explicit UnzipArchive(const std::filesystem::path& zipPath);
    ~UnzipArchive();
    UnzipArchive(const UnzipArchive&) = delete;
    UnzipArchive& operator=(const UnzipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    /// Why the last call failed.
    const std::string& error() const { return m_error; }

    /// The names of all entries in archive order. False on a damaged archive.
    bool listEntries(std::vector<std::string>& names);
    bool listEntries(std::vector<Entry>& entries);

    void setDestination(std::filesystem::path folder) { m_destination = std::move(folder); }
    const std::filesystem::path& destination() const { return m_destination; }
    /// With paths kept (the default) entries go to their folders below the destination; without, every file goes
    /// straight into the destination under its last name, and folder entries are skipped.
    void setKeepPaths(bool keep) { m_keepPaths = keep; }
    bool keepPaths() const { return m_keepPaths; }
    void setLimits(const Limits& limits) { m_limits = limits; }

    /// Unpacks every entry below the destination, creating it and its folders as needed. `written` receives the
    /// paths of the files written, in archive order.
    bool extractAll(std::vector<std::filesystem::path>* written = nullptr);

private:
    bool fail(std::string error);
    /// Lists the entries and refuses the archive when one of them is hostile or the limits are passed; gives
    /// each entry's path below the destination.
    bool checkEntries(std::vector<Entry>& entries, std::vector<std::filesystem::path>& relatives);

    void* m_zip = nullptr;
    std::filesystem::path m_zipPath;
    std::filesystem::path m_destination;
    bool m_keepPaths = true;
    Limits m_limits;
    std::string m_error;
};

/// Writes a new zip archive (deflated entries, UTF-8 names) to a temporary name beside its path and renames it
/// over the path when finish() succeeds, so a failed export never leaves a half archive or harms an old one.
/// Not thread-safe; one thread at a time.
class ZipWriter {
public:
    explicit ZipWriter(std::filesystem::path zipPath);
    /// Without a successful finish() the temporary archive is removed.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    const std::string& error() const { return m_error; }

    /// Entry names are relative with '/' between folders (checked with safeEntryPath()).
    bool addFile(std::string_view entryName, const std::filesystem::path& source);
    bool addBytes(std::string_view entryName, std::string_view bytes);
    bool finish();

private:
    bool openEntry(std::string_view entryName, std::int64_t modified, std::uint64_t size);
    bool fail(std::string error);

    void* m_zip = nullptr;
    std::filesystem::path m_path;
    std::filesystem::path m_temporary;
    std::string m_error;
};

}  // namespace ov
