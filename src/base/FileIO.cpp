#include "base/FileIO.h"

#include "base/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace ov {

namespace {
void setError(std::string* error, const std::string& what, const std::filesystem::path& path, int err) {
    if (error) *error = what + " " + path.string() + ": " + std::strerror(err);
}

constexpr std::string_view kTemporaryMark = ".tmp";
constexpr std::size_t kTemporaryDigits = 8;

bool isTemporaryName(std::string_view name) {
    if (name.size() < 1 + kTemporaryMark.size() + kTemporaryDigits || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - kTemporaryDigits);
    if (tail.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    return name.substr(name.size() - kTemporaryDigits - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark;
}

std::filesystem::path temporaryNameFor(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp%08llx", static_cast<unsigned long long>(random() & 0xffffffffULL));
    // The name is cut (at a character) so that the temporary one fits too: a name at the file system's limit
    // could not be written otherwise.
    std::string name = path.filename().string();
    const std::size_t room = kMaxFileNameBytes - 1 - std::strlen(suffix);
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return path.parent_path() / ("." + name + suffix);
}
}  // namespace

namespace {
// The umask the program was started with; -1 until keepOwnFilesPrivate() has run.
std::atomic<int> g_userUmask{-1};

int currentUmask() {
    // Read without changing it: another thread may be making a file meanwhile.
    FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return int(mask & 0777);
}
}  // namespace

void keepOwnFilesPrivate() {
    const mode_t before = ::umask(077);
    g_userUmask.store(int(before));
}

std::filesystem::perms exportedFileMode() {
    const int kept = g_userUmask.load();
    const int mask = kept >= 0 ? kept : currentUmask();
    return std::filesystem::perms(0666 & ~mask);
}

bool giveExportedMode(const std::filesystem::path& path, std::string* error) {
    if (::chmod(path.c_str(), static_cast<mode_t>(exportedFileMode())) == 0) return true;
    setError(error, "Can't set the permissions of", path, errno);
    return false;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::filesystem::path temp = temporaryNameFor(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, "Can't create", temp, errno);
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int failure = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temp.c_str());
        setError(error, "Can't write", path, failure);
        return false;
    }
    // Make the rename itself durable.
    const int dir =
        ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool copyFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
    const std::filesystem::path temp = temporaryNameFor(to);
    std::error_code ec;
    if (!std::filesystem::copy_file(from, temp, std::filesystem::copy_options::none, ec)) {
        const int failure = ec ? ec.value() : EIO;
        std::filesystem::remove(temp, ec);
        setError(error, "Can't copy to", to, failure);
        errno = failure;
        return false;
    }
    int failure = 0;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    // The copy takes the mode of the files this program makes, not the original's: a copy made into the program's
    // folders is as private as the rest of them.
    if (fd < 0 || ::fchmod(fd, static_cast<mode_t>(0666 & ~currentUmask())) != 0 || ::fsync(fd) != 0) failure = errno;
    if (fd >= 0) ::close(fd);
    // A hard link names the whole copy at once and, unlike a rename, never takes the name of another file.
    if (failure == 0 && ::link(temp.c_str(), to.c_str()) != 0) {
        failure = errno;
        // A file system without hard links: a rename, unless the name was taken in the meantime.
        if ((failure == EPERM || failure == ENOTSUP || failure == EOPNOTSUPP) && !std::filesystem::exists(to, ec))
            failure = ::rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    ::unlink(temp.c_str());
    if (failure != 0) {
        setError(error, "Can't copy to", to, failure);
        errno = failure;
        return false;
    }
    const int dir =
        ::open(to.parent_path().empty() ? "." : to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int removeLeftoverTemporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    int removed = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().string())) continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

int openRegularFile(const std::filesystem::path& path, std::string* error, std::uint64_t* size) {
    // Non-blocking, so that a FIFO with no writer doesn't hold the caller in open(); what the descriptor is, is
    // asked of the descriptor itself, so that nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "Can't open", path, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        setError(error, "Can't read", path, errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = path.string() + (S_ISDIR(info.st_mode) ? " is a folder, not a file" : " is not a regular file");
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

bool isReadableRegularFile(const std::filesystem::path& path, std::string* error) {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool readFile(const std::filesystem::path& path, std::string& bytes, std::string* error, std::size_t limit) {
    std::uint64_t reported = 0;
    const int fd = openRegularFile(path, error, &reported);
    if (fd < 0) return false;
    const auto tooLarge = [&](std::uint64_t size) {
        if (error)
            *error = path.string() + ": file" + (size > limit ? " of " + std::to_string(size) + " bytes" : "") +
                     " is larger than the limit of " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
    };
    if (reported > limit) return tooLarge(reported);
    // The reported size is only a hint: a file that grows, or one of the kernel's that says 0, is read to its end
    // or to the limit, whichever comes first.
    std::string content;
    content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(reported, limit)) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > limit) return tooLarge(0);
            content.resize(std::min(limit + 1, std::max<std::size_t>(content.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, "Can't read", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(filled);
    bytes = std::move(content);
    return true;
}

}  // namespace ov

namespace ov {

bool writeExportedFile(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    return writeFileAtomically(path, bytes, error) && giveExportedMode(path, error);
}

}  // namespace ov
