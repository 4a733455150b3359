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
constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kLinkType = 0120000;
constexpr std::uint32_t kFolderType = 0040000;
constexpr std::uint32_t kDosFolderAttribute = 0x10;
constexpr unsigned kUnixHost = 3;
constexpr unsigned kGeneralFlagEncrypted = 1u << 0;
constexpr unsigned kGeneralFlagUtf8 = 1u << 11;
/// Entries from this size on need the 64-bit extension of the format.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFu;

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

std::string randomSuffix() {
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
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string fromCodePage437(std::string_view text) {
    // Index the table by character, not byte.
    static const std::vector<std::string_view> high = [] {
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

std::optional<std::filesystem::path> safeEntryPath(std::string_view entryName) {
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
        start = end + 1;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

// ---------------------------------------------------------------------------------------------------------------
// UnzipArchive

UnzipArchive::UnzipArchive(const std::filesystem::path& zipPath) : m_zipPath(zipPath) {
    // The library opens the path itself, and would wait on a FIFO: only a regular file is given to it.
    if (!isReadableRegularFile(zipPath, &m_error)) return;
    m_zip = unzOpen64(zipPath.c_str());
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

bool UnzipArchive::listEntries(std::vector<Entry>& entries) {
    if (!m_zip) return fail(m_error);
    auto* zip = static_cast<unzFile>(m_zip);
    std::vector<Entry> found;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        char name[65536];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        Entry entry;
        entry.name.assign(name, std::min<std::size_t>(info.size_filename, std::strlen(name)));
        if ((info.flag & kGeneralFlagUtf8) == 0 && !isUtf8(entry.name)) entry.name = fromCodePage437(entry.name);
        entry.size = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        const auto mode = static_cast<std::uint32_t>(info.external_fa >> 16);
        const unsigned host = static_cast<unsigned>(info.version >> 8);
        entry.isLink = (mode & kFileTypeMask) == kLinkType;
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
        created.push_back(path);
    }
    return true;
}

}  // namespace

bool UnzipArchive::extractAll(std::vector<std::filesystem::path>* written) {
    if (!m_zip) return fail(m_error);
    if (m_destination.empty()) return fail("no destination folder to unpack into");
    std::vector<Entry> entries;
    if (!listEntries(entries)) return false;
    if (entries.size() > m_limits.maxEntries)
        return fail(m_zipPath.string() + ": more than " + std::to_string(m_limits.maxEntries) + " entries");

    // Check everything before anything is written.
    std::vector<std::filesystem::path> relatives;
    std::uint64_t declared = 0;
    for (const Entry& entry : entries) {
        if (entry.isLink) return fail(inQuotes(entry.name) + " is a link; archives with links are refused");
        if (entry.isEncrypted) return fail(inQuotes(entry.name) + " is encrypted");
        auto relative = safeEntryPath(entry.name);
        if (!relative) return fail(inQuotes(entry.name) + " would be unpacked outside the destination");
        relatives.push_back(m_keepPaths ? std::move(*relative) : relative->filename());
        declared += entry.size;
        if (declared > m_limits.maxTotalBytes || entry.size > m_limits.maxTotalBytes)
            return fail(m_zipPath.string() + ": unpacks to more than " + std::to_string(m_limits.maxTotalBytes) +
                        " bytes");
    }

    std::vector<std::filesystem::path> createdFolders;
    std::vector<std::filesystem::path> createdFiles;
    std::vector<std::filesystem::path> files;
    std::filesystem::path temporary;
    auto* zip = static_cast<unzFile>(m_zip);
    bool entryOpen = false;
    int fd = -1;
    const auto undo = [&](std::string error) {
        if (fd >= 0) ::close(fd);
        if (entryOpen) unzCloseCurrentFile(zip);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        for (auto it = createdFiles.rbegin(); it != createdFiles.rend(); ++it)
            ::unlink(it->c_str());
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it)
            ::rmdir(it->c_str());
        return fail(std::move(error));
    };

    std::string error;
    std::error_code code;
    std::filesystem::path destination = m_destination;
    if (!std::filesystem::is_directory(destination, code)) {
        std::filesystem::create_directories(destination, code);
        if (code) return fail("Can't create the folder " + destination.string() + ": " + code.message());
    }

    std::uint64_t total = 0;
    std::vector<char> buffer(kChunk);
    int status = unzGoToFirstFile(zip);
    for (std::size_t i = 0; i < entries.size(); ++i, status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK) return undo(m_zipPath.string() + ": the zip archive is damaged");
        const Entry& entry = entries[i];
        const std::filesystem::path& relative = relatives[i];
        if (entry.isFolder) {
            if (m_keepPaths && !makeFolders(destination, relative, createdFolders, error)) return undo(error);
            continue;
        }
        if (!makeFolders(destination, relative.parent_path(), createdFolders, error)) return undo(error);
        const std::filesystem::path target = destination / relative;
        struct stat existing {};
        const bool existed = ::lstat(target.c_str(), &existing) == 0;
        if (existed && S_ISDIR(existing.st_mode)) return undo(target.string() + " exists and is a folder");

        if (unzOpenCurrentFile(zip) != UNZ_OK) return undo(inQuotes(entry.name) + " can't be read from the archive");
        entryOpen = true;
        temporary = target.parent_path() / ("." + target.filename().string() + randomSuffix());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            temporary.clear();
            return undo(systemError("Can't create", target, err));
        }
        for (;;) {
            const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n < 0) return undo(inQuotes(entry.name) + " is damaged in the archive");
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (total > m_limits.maxTotalBytes)
                return undo(m_zipPath.string() + ": unpacks to more than " + std::to_string(m_limits.maxTotalBytes) +
                            " bytes");
            for (const char* data = buffer.data(); data < buffer.data() + n;) {
                const ssize_t done = ::write(fd, data, static_cast<std::size_t>(buffer.data() + n - data));
                if (done < 0 && errno == EINTR) continue;
                if (done < 0) return undo(systemError("Can't write", target, errno));
                data += done;
            }
        }
        entryOpen = false;
        if (unzCloseCurrentFile(zip) != UNZ_OK) return undo(inQuotes(entry.name) + " fails its checksum");
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) return undo(systemError("Can't write", target, errno));
        // rename() replaces whatever is at the target, a link included, and never follows it.
        if (::rename(temporary.c_str(), target.c_str()) != 0) return undo(systemError("Can't write", target, errno));
        temporary.clear();
        if (!existed) createdFiles.push_back(target);
        files.push_back(target);
    }
    if (written) *written = std::move(files);
    m_error.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// ZipWriter

ZipWriter::ZipWriter(std::filesystem::path zipPath) : m_path(std::move(zipPath)) {
    m_temporary = m_path.parent_path() / ("." + m_path.filename().string() + randomSuffix());
    m_zip = zipOpen64(m_temporary.c_str(), APPEND_STATUS_CREATE);
    if (!m_zip) m_error = systemError("Can't create", m_path, errno ? errno : EIO);
}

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

bool ZipWriter::openEntry(std::string_view entryName, std::int64_t modified, std::uint64_t size) {
    if (!m_zip) return fail(m_error.empty() ? "the archive is closed" : m_error);
    const auto safe = safeEntryPath(entryName);
    if (!safe || entryName.back() == '/') return fail(inQuotes(entryName) + " is not a relative file name");
    zip_fileinfo info{};
    const auto seconds = static_cast<std::time_t>(modified);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);
    info.external_fa = uLong{0100644} << 16;
    const std::string name(entryName);
    constexpr uLong kMadeByUnix = (kUnixHost << 8) | 20;
    constexpr int kMemoryLevel = 8;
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
    for (std::size_t offset = 0; ok && offset < bytes.size(); offset += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - offset);
        ok = zipWriteInFileInZip(zip, bytes.data() + offset, static_cast<unsigned>(length)) == ZIP_OK;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok) {
        // The archive can't be trusted after a half-written entry.
        zipClose(zip, nullptr);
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
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    const std::int64_t modified = ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
    if (!openEntry(entryName, modified, size)) return false;
    auto* zip = static_cast<zipFile>(m_zip);
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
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

bool ZipWriter::finish() {
    if (!m_zip) return fail(m_error.empty() ? "the archive is closed" : m_error);
    const int closed = zipClose(static_cast<zipFile>(m_zip), nullptr);
    m_zip = nullptr;
    int failure = closed == ZIP_OK ? 0 : EIO;
    if (failure == 0) {
        const int fd = ::open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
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
