#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ov::tree {

/// One layer of src/: a folder (or a single file, such as the program's main) and the layers it links directly.
struct Layer {
    std::string unit;
    std::vector<std::string> links;
};

/// The layers in the order in which the build adds them, as written by the build into its layer map.
struct LayerMap {
    std::vector<Layer> layers;
    /// Folders whose layers this build leaves out; their files are not checked.
    std::vector<std::string> leftOut;
    /// The programs and support libraries outside src/ (tests, benchmarks, tools): each unit is a folder from the
    /// repository's root, and its links are layers or other such folders.
    std::vector<Layer> users;
};

/// Reads the map the build writes: `unit: linked units` a line, `left out: folder` for what it doesn't build,
/// `uses folder: linked units` for a program or library outside src/.
/// Throws std::runtime_error with the line where the file can't be read as such.
LayerMap readLayerMap(const std::filesystem::path& file);

/// Something in the tree that goes against the layers. `line` is 0 where the breach is not a line's.
struct Breach {
    std::string file;  ///< the path from the source root
    int line = 0;
    std::string text;  ///< what is wrong, in a sentence that names the include and both layers

    bool operator==(const Breach&) const = default;
};

/// Every #include under `root` (headers and sources) that reaches a layer its own layer doesn't link, directly or
/// through the layers it links; every file that belongs to no layer; every include that names no file under
/// `root` by its path from there; every link to a layer that is added later than the one that links it.
std::vector<Breach> findBreaches(const std::filesystem::path& root, const LayerMap& map);

/// Every #include in the folders of `map.users` under `repository` that reaches a layer which its own folder
/// doesn't link, directly or through what it links, or a file of another such folder that links more than its own
/// folder reaches; and every quoted include that names no file beside it, under src/ or under tests/. A file belongs to
/// the deepest of those folders that holds it; the files of folders that this build makes nothing of are not read.
/// Paths in the breaches are from `repository`.
std::vector<Breach> findUserBreaches(const std::filesystem::path& repository, const LayerMap& map);

/// The breaches, one a line, as `file:line: text`.
std::string describe(const std::vector<Breach>& breaches);

}  // namespace ov::tree
