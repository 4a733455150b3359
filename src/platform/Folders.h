#pragma once

#include <filesystem>
#include <string>

namespace ov {

/// Where the application keeps its files. Each folder is made, with its parents, when first asked for; the
/// application's folders (not the roots above them) are open to their owner only. The user's own documents folder
/// is never used.
///
/// documents: $XDG_DATA_HOME/orvalta/Documents (configuration, presets, recordings: what the user made)
/// library:   $XDG_DATA_HOME/orvalta/Library (what the application keeps for itself)
/// caches:    $XDG_CACHE_HOME/orvalta (anything that can be made again)
/// runtime:   $XDG_RUNTIME_DIR/orvalta (sockets; open to the owner only). Without $XDG_RUNTIME_DIR the root is
///            /tmp/orvalta-runtime-UID when that is a folder of the user's own that no one else may write to, and
///            otherwise the first of /tmp/orvalta-runtime-UID-1 to -16 that is, so that the next start finds it
///            again; empty when none is.
/// Any thread; the folders do not move while the program runs.
class Folders {
public:
    struct Roots {
        std::filesystem::path data;     ///< $XDG_DATA_HOME, or ~/.local/share
        std::filesystem::path cache;    ///< $XDG_CACHE_HOME, or ~/.cache
        std::filesystem::path runtime;  ///< $XDG_RUNTIME_DIR, or /tmp/orvalta-runtime-UID (checked, see above)
    };

    /// The roots from the environment, as the desktop's base-directory rules give them.
    static Roots rootsFromEnvironment();

    Folders();
    explicit Folders(Roots roots);

    std::filesystem::path documents() const;
    std::filesystem::path library() const;
    std::filesystem::path caches() const;
    std::filesystem::path runtime() const;

    static constexpr const char* kApplicationFolder = "orvalta";

private:
    /// Makes `root`/`sub` and leaves `root` and it open to the owner only.
    static std::filesystem::path made(const std::filesystem::path& root, const std::filesystem::path& sub = {});
    Roots m_roots;
};

}  // namespace ov
