#include "platform/Folders.h"

#include <unistd.h>

#include <cstdlib>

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

}  // namespace

Folders::Roots Folders::rootsFromEnvironment() {
    Roots roots;
    roots.data = fromEnvironment("XDG_DATA_HOME", home() / ".local" / "share");
    roots.cache = fromEnvironment("XDG_CACHE_HOME", home() / ".cache");
    roots.runtime = fromEnvironment(
        "XDG_RUNTIME_DIR", std::filesystem::temp_directory_path() / ("orvalta-runtime-" + std::to_string(getuid())));
    return roots;
}

Folders::Folders() : Folders(rootsFromEnvironment()) {}

Folders::Folders(Roots roots) : m_roots(std::move(roots)) {}

std::filesystem::path Folders::made(const std::filesystem::path& path, bool ownerOnly) {
    std::error_code ignored;  // a folder that cannot be made shows itself when a file in it is written
    std::filesystem::create_directories(path, ignored);
    if (ownerOnly) std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    return path;
}

std::filesystem::path Folders::documents() const { return made(m_roots.data / kApplicationFolder / "Documents"); }

std::filesystem::path Folders::library() const { return made(m_roots.data / kApplicationFolder / "Library"); }

std::filesystem::path Folders::caches() const { return made(m_roots.cache / kApplicationFolder); }

std::filesystem::path Folders::runtime() const {
    if (m_roots.runtime.filename().string().rfind("orvalta-runtime-", 0) == 0) made(m_roots.runtime, true);
    return made(m_roots.runtime / kApplicationFolder, true);
}

}  // namespace ov
