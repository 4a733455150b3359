#include "platform/Folders.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ov {

namespace {

/// A base folder from the environment: the rules accept only absolute paths, anything else means "unset".
std::filesystem::path fromEnvironment(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    if (value && *value && std::filesystem::path(value).is_absolute()) return value;
    return fallback;
}

std::filesystem::path home() {
    const char* value = std::getenv("HOME");
    return value && *value ? std::filesystem::path(value) : std::filesystem::temp_directory_path();
}

constexpr std::string_view kSharedRuntimePrefix = "orvalta-runtime-";

/// Whether `folder` can hold sockets no one else reaches: a real folder (not a link), the user's own, and open
/// to no one else for writing, so that nobody could have put anything in it. Closed to everyone else on the way.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 022) != 0) return false;
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

/// Whether a program listens on the Unix socket at `path`.
bool socketAnswers(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

/// Earlier starts made a fresh private folder of a random name beside a squatted one each time: those of ours
/// that no running program uses any more go.
void removeLeftoverRandomRoots(const std::filesystem::path& wanted) {
    std::error_code ec;
    const std::string prefix = wanted.filename().string() + "-";
    for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // mkdtemp's six characters; the numbered names of today have at most two digits.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6 || !isPrivateFolder(entry.path())) continue;
        bool used = false;
        for (const auto& inside : std::filesystem::recursive_directory_iterator(entry.path(), ec))
            if (inside.is_socket(ec) && socketAnswers(inside.path())) used = true;
        if (!used) std::filesystem::remove_all(entry.path(), ec);
    }
}

/// The runtime root under the shared temporary folder: the usual name when it is ours and private, otherwise the
/// first of a few numbered names beside it that is, so that every start of this user finds the same folder (and
/// with it the running program's socket) even when someone else made the usual name first. Empty when all are
/// taken.
std::filesystem::path privateSharedRoot(const std::filesystem::path& wanted) {
    constexpr int kNumberedNames = 16;
    std::filesystem::path found;
    for (int i = 0; i <= kNumberedNames && found.empty(); ++i) {
        const std::filesystem::path candidate = i == 0 ? wanted.string() : wanted.string() + "-" + std::to_string(i);
        ::mkdir(candidate.c_str(), 0700);
        if (isPrivateFolder(candidate)) found = candidate;
    }
    removeLeftoverRandomRoots(wanted);
    return found;
}

}  // namespace

Folders::Roots Folders::rootsFromEnvironment() {
    Roots roots;
    roots.data = fromEnvironment("XDG_DATA_HOME", home() / ".local" / "share");
    roots.cache = fromEnvironment("XDG_CACHE_HOME", home() / ".cache");
    roots.runtime =
        fromEnvironment("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path() /
                                               (std::string(kSharedRuntimePrefix) + std::to_string(getuid())));
    return roots;
}

Folders::Folders() : Folders(rootsFromEnvironment()) {}

Folders::Folders(Roots roots) : m_roots(std::move(roots)) {
    if (m_roots.runtime.filename().string().starts_with(kSharedRuntimePrefix))
        m_roots.runtime = privateSharedRoot(m_roots.runtime);
}

std::filesystem::path Folders::made(const std::filesystem::path& root, const std::filesystem::path& sub) {
    std::error_code ignored;  // a folder that cannot be made shows itself when a file in it is written
    const std::filesystem::path path = sub.empty() ? root : root / sub;
    std::filesystem::create_directories(path, ignored);
    // The application's folders are its user's alone, whatever the umask, also where an earlier start made them
    // open to others: what is in them (takes, the diary, settings) is personal.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    if (!sub.empty()) std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    return path;
}

std::filesystem::path Folders::documents() const { return made(m_roots.data / kApplicationFolder, "Documents"); }

std::filesystem::path Folders::library() const { return made(m_roots.data / kApplicationFolder, "Library"); }

std::filesystem::path Folders::caches() const { return made(m_roots.cache / kApplicationFolder); }

std::filesystem::path Folders::runtime() const {
    if (m_roots.runtime.empty()) return {};
    return made(m_roots.runtime / kApplicationFolder);
}

}  // namespace ov
