/*
 * Unpacks zip archives and writes new ones through the minizip library. Unpacking walks the
 * archive twice: the first walk lists and checks the entries, the second hands them one by one to
 * a writer that fills a temporary file beside the target and renames it into place. When an entry
 * fails, the files and folders newly created are removed again. New archives also grow under a
 * temporary name, and only finish() gives them their real one. Failures return false and leave
 * their reason in m_error.
 */
#include "base/UnzipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "base/FileIO.h"
#include "base/Utf8.h"

namespace ov {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// These three are octal Unix mode bits, which zip keeps in the upper 16 bits of an entry's
// external attributes.
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kLinkType = 0120000;
constexpr std::uint32_t kFolderType = 0040000;
// This bit sits in the low byte of the same attributes, where DOS and Windows writers put it.
constexpr std::uint32_t kDosFolderAttribute = 0x10;
constexpr unsigned kUnixHost = 3;
constexpr unsigned kGeneralFlagEncrypted = 1u << 0;
constexpr unsigned kGeneralFlagUtf8 = 1u << 11;
/// Entries from this size on need the 64-bit extension of the format.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFu;

// The error number is passed in, so a caller can save errno before another call changes it.
std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

std::string randomSuffix() {
    // With a generator for each thread, no lock is needed.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp%08llx", static_cast<unsigned long long>(random() & 0xffffffffULL));
    return suffix;
}

/// The upper half of code page 437, which zip entry names without the UTF-8 flag were traditionally written in.
constexpr std::u8string_view kCodePage437High =
    u8"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u8"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        // A length of 0 counts as malformed here; going on with it would leave the loop standing
        // still.
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Bytes below 0x80 are kept as they are; the others pick a character from the table by their
// distance from 0x80, so 0x81 gives index 1, "ü". The table must therefore hold 128 characters in
// code page order.
std::string fromCodePage437(std::string_view text) {
    // Index the table by character, not byte.
    static const std::vector<std::string_view> high = [] {
        // Built once, at the first call. The views point into the constant table, which lives as
        // long as the program.
        std::vector<std::string_view> characters;
        const std::string_view table(reinterpret_cast<const char*>(kCodePage437High.data()), kCodePage437High.size());
        for (std::size_t i = 0; i < table.size();) {
            char32_t code = 0;
            const std::size_t length = decodeUtf8(table, i, code);
            characters.push_back(table.substr(i, length));
            i += length;
        }
        return characters;
    }();
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            out += high[byte - 0x80];
    }
    return out;
}

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

// Builds a relative path from an entry name part by part, or gives nothing when the name is empty,
// absolute, starts with a drive letter, or holds a control character or a ".." part. Both slashes
// separate parts, and empty or "." parts are dropped: "a\b//./c.txt" becomes a/b/c.txt. A ".." is
// refused even where it would stay inside, as in "a/../b".
std::optional<std::filesystem::path> safeEntryPath(std::string_view entryName) {
    // Where char is signed, UTF-8 bytes from 0x80 on are negative; without the cast they would
    // count as control characters.
    for (const char c : entryName)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (entryName.empty() || entryName.front() == '/' || entryName.front() == '\\') return std::nullopt;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (entryName.size() >= 2 && isLetter(entryName[0]) && entryName[1] == ':') return std::nullopt;
    std::filesystem::path path;
    std::size_t start = 0;
    while (start <= entryName.size()) {
        std::size_t end = entryName.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = entryName.size();
        const std::string_view part = entryName.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") path /= std::string(part);
        // After the last part this passes the size and ends the loop. A name ending in a slash
        // gets one more round with an empty part, which is dropped.
        start = end + 1;
    }
    // Names such as "." or "./" leave no part to create.
    if (path.empty()) return std::nullopt;
    return path;
}

// ---------------------------------------------------------------------------------------------------------------
// UnzipArchive

UnzipArchive::UnzipArchive(const std::filesystem::path& zipPath) : m_zipPath(zipPath) {
    // The library opens the path itself, and would wait on a FIFO: only a regular file is given to it.
    if (!isReadableRegularFile(zipPath, &m_error)) return;
    m_zip = unzOpen64(zipPath.c_str());
    // A null m_zip marks the archive as unusable; listEntries() and extractAll() then fail with
    // the message kept here.
    if (!m_zip) m_error = zipPath.string() + ": not a zip archive or can't be read";
}

UnzipArchive::~UnzipArchive() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
}

bool UnzipArchive::fail(std::string error) {
    m_error = std::move(error);
    return false;
}

bool UnzipArchive::listEntries(std::vector<std::string>& names) {
    std::vector<Entry> entries;
    if (!listEntries(entries)) return false;
    names.clear();
    for (Entry& entry : entries)
        names.push_back(std::move(entry.name));
    return true;
}

// Walks the archive's directory and describes its entries in stored order, without reading their
// data. `entries` is replaced only when the walk reaches the end of the list.
bool UnzipArchive::listEntries(std::vector<Entry>& entries) {
    if (!m_zip) return fail(m_error);
    auto* zip = static_cast<unzFile>(m_zip);
    std::vector<Entry> found;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // The format stores a name's length in 16 bits, so 65535 bytes and the closing zero fit.
        char name[65536];
        // Leaving here keeps the status at UNZ_OK, which the check after the loop reports as
        // damage.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        Entry entry;
        // The shorter of the two lengths ends the name at a zero byte inside it.
        entry.name.assign(name, std::min<std::size_t>(info.size_filename, std::strlen(name)));
        // Some writers store UTF-8 without setting the flag, so a name that decodes as UTF-8 is
        // kept. A lone 0x81 does not decode and is read as "ü".
        if ((info.flag & kGeneralFlagUtf8) == 0 && !isUtf8(entry.name)) entry.name = fromCodePage437(entry.name);
        entry.size = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        const auto mode = static_cast<std::uint32_t>(info.external_fa >> 16);
        // The high byte names the system that made the entry: 0x0314 gives 3, Unix.
        const unsigned host = static_cast<unsigned>(info.version >> 8);
        entry.isLink = (mode & kFileTypeMask) == kLinkType;
        // A closing slash, the Unix mode or the DOS attribute can mark a folder. The DOS bit
        // counts only for entries not made on Unix.
        entry.isFolder = (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\')) ||
                         (mode & kFileTypeMask) == kFolderType ||
                         (host != kUnixHost && (info.external_fa & kDosFolderAttribute) != 0);
        entry.isEncrypted = (info.flag & kGeneralFlagEncrypted) != 0;
        found.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) return fail(m_zipPath.string() + ": the zip archive is damaged");
    entries = std::move(found);
    return true;
}

namespace {

/// Creates the folders of `relative` below `root` one by one, refusing any part that is a link or not a folder.
bool makeFolders(const std::filesystem::path& root, const std::filesystem::path& relative,
                 std::vector<std::filesystem::path>& created, std::string& error) {
    std::filesystem::path path = root;
    for (const auto& part : relative) {
        path /= part;
        struct stat info {};
        // lstat() looks at the link itself; stat() would follow it and report the folder behind
        // it.
        if (::lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                error = path.string() + " is a link; nothing is unpacked through links";
                return false;
            }
            if (!S_ISDIR(info.st_mode)) {
                error = path.string() + " exists and is not a folder";
                return false;
            }
            continue;
        }
        if (::mkdir(path.c_str(), 0755) != 0) {
            error = systemError("Can't create the folder", path, errno);
            return false;
        }
        // Parents are listed before their children, which undo() relies on when it removes them in
        // reverse.
        created.push_back(path);
    }
    return true;
}

/// The writing half of unpacking: the archive's current entry into its place, one after the other, remembering
/// all that was created so that a failure can take it away again. The bytes of all entries together are counted
/// against the limit as they are read, whatever sizes the archive claims.
class EntryWriter {
public:
    EntryWriter(unzFile zip, std::filesystem::path destination, bool keepPaths, std::uint64_t maxTotalBytes,
                const std::filesystem::path& zipPath)
        : m_zip(zip),
          m_destination(std::move(destination)),
          m_keepPaths(keepPaths),
          m_maxTotalBytes(maxTotalBytes),
          m_zipPath(zipPath),
          m_buffer(kChunk) {}

    /// Writes the current entry at `relative` below the destination. On failure `error` says why, and undo()
    /// is left to the caller.
    bool write(const UnzipArchive::Entry& entry, const std::filesystem::path& relative, std::string& error) {
        // When paths aren't kept, files all go straight into the destination, so a folder entry
        // counts as done.
        if (entry.isFolder) return !m_keepPaths || makeFolders(m_destination, relative, m_createdFolders, error);
        if (!makeFolders(m_destination, relative.parent_path(), m_createdFolders, error)) return false;
        const std::filesystem::path target = m_destination / relative;
        struct stat existing {};
        // lstat() also finds a link that points nowhere, so that too counts as existing.
        const bool existed = ::lstat(target.c_str(), &existing) == 0;
        if (existed && S_ISDIR(existing.st_mode)) {
            error = target.string() + " exists and is a folder";
            return false;
        }
        // The order matters: each step uses the descriptor and entry that the one before left
        // open. A failing step leaves its state in the members for undo().
        if (!openTemporary(entry, target, error) || !copyBytes(entry, target, error) ||
            !putInPlace(entry, target, error))
            return false;
        // Only a target that wasn't there before is listed, so undo() never deletes a path that
        // existed; one already replaced keeps its new content.
        if (!existed) m_createdFiles.push_back(target);
        m_files.push_back(target);
        return true;
    }

    /// Closes what is open and removes the temporary, the files created and the folders created.
    void undo() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (m_entryOpen) unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
        m_temporary.clear();
        for (auto it = m_createdFiles.rbegin(); it != m_createdFiles.rend(); ++it)
            ::unlink(it->c_str());
        // Children go before their parents. rmdir() fails on a folder that isn't empty, so one
        // that has gained other files stays.
        for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it)
            ::rmdir(it->c_str());
    }

    /// The files written, in archive order.
    std::vector<std::filesystem::path> takeFiles() { return std::move(m_files); }

private:
    /// Opens the entry in the archive and a new temporary file beside its target; an existing file of that name
    /// is never opened.
    bool openTemporary(const UnzipArchive::Entry& entry, const std::filesystem::path& target, std::string& error) {
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            error = inQuotes(entry.name) + " can't be read from the archive";
            return false;
        }
        m_entryOpen = true;
        // Being in the target's own folder puts it on the same file system, which rename() needs.
        // For docs/a.txt the name is like docs/.a.txt.tmp0012abcd.
        m_temporary = target.parent_path() / ("." + target.filename().string() + randomSuffix());
        // O_EXCL makes the call fail if the name is taken, even by a link.
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            const int err = errno;
            // Nothing was created, so undo() must not unlink a file of that name that belongs to
            // someone else.
            m_temporary.clear();
            error = systemError("Can't create", target, err);
            return false;
        }
        return true;
    }

    /// Copies the entry's bytes from the archive into the temporary file.
    bool copyBytes(const UnzipArchive::Entry& entry, const std::filesystem::path& target, std::string& error) {
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
            if (n < 0) {
                error = inQuotes(entry.name) + " is damaged in the archive";
                return false;
            }
            if (n == 0) return true;
            // The total runs on across entries, because one writer serves the whole archive. It is
            // checked before the chunk is written, so nothing beyond the limit reaches the disk;
            // exactly the limit is allowed.
            m_total += static_cast<std::uint64_t>(n);
            if (m_total > m_maxTotalBytes) {
                error = m_zipPath.string() + ": unpacks to more than " + std::to_string(m_maxTotalBytes) + " bytes";
                return false;
            }
            for (const char* data = m_buffer.data(); data < m_buffer.data() + n;) {
                // write() may take only part of the chunk; the loop goes on with the rest.
                const ssize_t done = ::write(m_fd, data, static_cast<std::size_t>(m_buffer.data() + n - data));
                if (done < 0 && errno == EINTR) continue;
                if (done < 0) {
                    error = systemError("Can't write", target, errno);
                    return false;
                }
                data += done;
            }
        }
    }

    /// Closes the entry, which checks its checksum, and the temporary file, and renames it over the target.
    bool putInPlace(const UnzipArchive::Entry& entry, const std::filesystem::path& target, std::string& error) {
        // Cleared before the call, so that undo() doesn't close the entry a second time when the
        // checksum fails.
        m_entryOpen = false;
        // The library compares the checksum only once the entry has been read to its end, which
        // copyBytes() has done by now.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK) {
            error = inQuotes(entry.name) + " fails its checksum";
            return false;
        }
        const int closed = ::close(m_fd);
        // The descriptor is given up even when close() fails; closing it again could hit a file
        // opened since by another thread.
        m_fd = -1;
        if (closed != 0) {
            error = systemError("Can't write", target, errno);
            return false;
        }
        // rename() replaces whatever is at the target, a link included, and never follows it.
        if (::rename(m_temporary.c_str(), target.c_str()) != 0) {
            error = systemError("Can't write", target, errno);
            return false;
        }
        // The temporary has become the target, so undo() has none left to remove.
        m_temporary.clear();
        return true;
    }

    unzFile m_zip;
    const std::filesystem::path m_destination;
    const bool m_keepPaths;
    const std::uint64_t m_maxTotalBytes;
    // A reference to the archive object's own path; it holds because the writer lives only within
    // extractAll().
    const std::filesystem::path& m_zipPath;
    std::vector<char> m_buffer;
    std::uint64_t m_total = 0;
    bool m_entryOpen = false;
    int m_fd = -1;
    std::filesystem::path m_temporary;
    std::vector<std::filesystem::path> m_createdFolders;
    std::vector<std::filesystem::path> m_createdFiles;
    std::vector<std::filesystem::path> m_files;
};

}  // namespace

// Fills `relatives` in step with `entries`, so that one index serves both, and refuses the whole
// archive at the first entry that breaks a rule.
bool UnzipArchive::checkEntries(std::vector<Entry>& entries, std::vector<std::filesystem::path>& relatives) {
    if (!listEntries(entries)) return false;
    if (entries.size() > m_limits.maxEntries)
        return fail(m_zipPath.string() + ": more than " + std::to_string(m_limits.maxEntries) + " entries");
    std::uint64_t declared = 0;
    for (const Entry& entry : entries) {
        if (entry.isLink) return fail(inQuotes(entry.name) + " is a link; archives with links are refused");
        if (entry.isEncrypted) return fail(inQuotes(entry.name) + " is encrypted");
        auto relative = safeEntryPath(entry.name);
        if (!relative) return fail(inQuotes(entry.name) + " would be unpacked outside the destination");
        // Without kept paths, docs/a.txt becomes a.txt. Two entries that end up with the same name
        // share one target, and the later replaces the earlier.
        relatives.push_back(m_keepPaths ? std::move(*relative) : relative->filename());
        declared += entry.size;
        // The entry's own size is tested too because the sum can wrap: 10 plus 2^64 - 5 gives 5,
        // which would pass alone. These are only claimed sizes; EntryWriter counts the real bytes.
        if (declared > m_limits.maxTotalBytes || entry.size > m_limits.maxTotalBytes)
            return fail(m_zipPath.string() + ": unpacks to more than " + std::to_string(m_limits.maxTotalBytes) +
                        " bytes");
    }
    return true;
}

bool UnzipArchive::extractAll(std::vector<std::filesystem::path>* written) {
    if (!m_zip) return fail(m_error);
    if (m_destination.empty()) return fail("no destination folder to unpack into");
    // Check everything before anything is written.
    std::vector<Entry> entries;
    std::vector<std::filesystem::path> relatives;
    if (!checkEntries(entries, relatives)) return false;

    std::error_code code;
    const std::filesystem::path& destination = m_destination;
    if (!std::filesystem::is_directory(destination, code)) {
        // This folder isn't recorded for undo(), so it stays after a failure.
        std::filesystem::create_directories(destination, code);
        if (code) return fail("Can't create the folder " + destination.string() + ": " + code.message());
    }

    auto* zip = static_cast<unzFile>(m_zip);
    EntryWriter writer(zip, destination, m_keepPaths, m_limits.maxTotalBytes, m_zipPath);
    std::string error;
    int status = unzGoToFirstFile(zip);
    // The walk must step exactly as the one in listEntries(), since entries[i] and relatives[i]
    // describe the library's current entry.
    for (std::size_t i = 0; i < entries.size(); ++i, status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK) error = m_zipPath.string() + ": the zip archive is damaged";
        if (status != UNZ_OK || !writer.write(entries[i], relatives[i], error)) {
            writer.undo();
            return fail(std::move(error));
        }
    }
    if (written) *written = writer.takeFiles();
    m_error.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// ZipWriter

ZipWriter::ZipWriter(std::filesystem::path zipPath) : m_path(std::move(zipPath)) {
    // Built in the final folder, so that finish() can rename it without crossing file systems.
    m_temporary = m_path.parent_path() / ("." + m_path.filename().string() + randomSuffix());
    m_zip = zipOpen64(m_temporary.c_str(), APPEND_STATUS_CREATE);
    // The library can fail without setting errno; EIO then stands in.
    if (!m_zip) m_error = systemError("Can't create", m_path, errno ? errno : EIO);
}

// An archive not finished is thrown away, and a file already at the real path stays as it was.
ZipWriter::~ZipWriter() {
    if (m_zip) {
        zipClose(static_cast<zipFile>(m_zip), nullptr);
        ::unlink(m_temporary.c_str());
    }
}

bool ZipWriter::fail(std::string error) {
    m_error = std::move(error);
    return false;
}

// Starts an entry and leaves it open; addBytes() and addFile() write the data and close it.
bool ZipWriter::openEntry(std::string_view entryName, std::int64_t modified, std::uint64_t size) {
    if (!m_zip) return fail(m_error.empty() ? "the archive is closed" : m_error);
    const auto safe = safeEntryPath(entryName);
    // safeEntryPath() refuses an empty name, so back() has a character to look at. A closing slash
    // would name a folder.
    if (!safe || entryName.back() == '/') return fail(inQuotes(entryName) + " is not a relative file name");
    zip_fileinfo info{};
    const auto seconds = static_cast<std::time_t>(modified);
    std::tm parts{};
    // Zip times carry no time zone and are local by custom.
    localtime_r(&seconds, &parts);
    info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);
    // A regular file with mode 0644, placed where listEntries() looks for the mode.
    info.external_fa = uLong{0100644} << 16;
    const std::string name(entryName);
    constexpr uLong kMadeByUnix = (kUnixHost << 8) | 20;
    constexpr int kMemoryLevel = 8;
    // Negative window bits ask for raw deflate without a zlib header, as zip needs. The 64-bit
    // form must be chosen now, because the entry's header is written ahead of its data.
    if (zipOpenNewFileInZip4_64(static_cast<zipFile>(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                                nullptr, 0, kMadeByUnix, kGeneralFlagUtf8, size >= kZip64Threshold ? 1 : 0) != ZIP_OK)
        return fail("Can't add " + inQuotes(entryName) + " to " + m_path.string());
    return true;
}

bool ZipWriter::addBytes(std::string_view entryName, std::string_view bytes) {
    if (!openEntry(entryName, static_cast<std::int64_t>(std::time(nullptr)), bytes.size())) return false;
    auto* zip = static_cast<zipFile>(m_zip);
    bool ok = true;
    // 150000 bytes go out as 65536, 65536 and 18928. Empty input skips the loop and makes an empty
    // entry.
    for (std::size_t offset = 0; ok && offset < bytes.size(); offset += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - offset);
        ok = zipWriteInFileInZip(zip, bytes.data() + offset, static_cast<unsigned>(length)) == ZIP_OK;
    }
    // The close comes first in the condition, so the entry is closed even after a failed write.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok) {
        // The archive can't be trusted after a half-written entry.
        zipClose(zip, nullptr);
        // With a null handle, later adds and finish() fail, and the destructor has nothing to
        // close.
        m_zip = nullptr;
        ::unlink(m_temporary.c_str());
        return fail("Can't write " + m_path.string());
    }
    return true;
}

bool ZipWriter::addFile(std::string_view entryName, const std::filesystem::path& source) {
    std::string error;
    std::uint64_t size = 0;
    const int fd = openRegularFile(source, &error, &size);
    if (fd < 0) return fail(error);
    // Closes the source on every way out of the function.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The time is taken from the open descriptor, so it belongs to the file being read even if the
    // path is replaced meanwhile.
    const std::int64_t modified = ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
    if (!openEntry(entryName, modified, size)) return false;
    auto* zip = static_cast<zipFile>(m_zip);
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        // Zero is the end of the file; a negative count is a read error and makes the entry fail.
        if (count <= 0) {
            ok = count == 0 && ok;
            break;
        }
        ok = zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(count)) == ZIP_OK;
        if (!ok) break;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok) {
        zipClose(zip, nullptr);
        m_zip = nullptr;
        ::unlink(m_temporary.c_str());
        return fail("Can't add " + source.string() + " to " + m_path.string());
    }
    return true;
}

// Closing writes the archive's directory; the file is then flushed and renamed over the real path.
// On failure the temporary is removed and the real path is left alone. Either way the writer is
// closed afterwards.
bool ZipWriter::finish() {
    if (!m_zip) return fail(m_error.empty() ? "the archive is closed" : m_error);
    const int closed = zipClose(static_cast<zipFile>(m_zip), nullptr);
    m_zip = nullptr;
    // zipClose() returns the library's own codes, not errno values, so a failure is reported as
    // EIO.
    int failure = closed == ZIP_OK ? 0 : EIO;
    if (failure == 0) {
        // The data is flushed before the rename, so that a crash doesn't leave the real name on a
        // half-stored archive.
        const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
        // errno is saved before close() can change it.
        if (fd < 0 || ::fsync(fd) != 0) failure = errno;
        if (fd >= 0) ::close(fd);
    }
    if (failure == 0 && ::rename(m_temporary.c_str(), m_path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(m_temporary.c_str());
        return fail(systemError("Can't write", m_path, failure));
    }
    return true;
}

}  // namespace ov
