#include "platform/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

/// The runtime root under the shared temporary folder: the usual name when it is ours and private, otherwise a
/// fresh private folder beside it, since anyone may create that name before us.
std::filesystem::path privateSharedRoot(const std::filesystem::path& wanted) {
    ::mkdir(wanted.c_str(), 0700);
    if (isPrivateFolder(wanted)) return wanted;
    std::string pattern = wanted.string() + "-XXXXXX";
    if (::mkdtemp(pattern.data())) return pattern;
    return {};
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
