#include "base/FileIO.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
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
    return path.parent_path() / ("." + path.filename().string() + suffix);
}
}  // namespace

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

bool readFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "Can't open", path, errno ? errno : ENOENT);
        return false;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        setError(error, "Can't read", path, errno ? errno : EIO);
        return false;
    }
    bytes = std::move(content);
    return true;
}

}  // namespace ov
