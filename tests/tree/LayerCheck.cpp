/*
 * Checks the `#include` lines of a source tree against the layers that the build links, working
 * from plain text without compiling anything. A layer map is read first and passed by const
 * reference to the two checks, one for the sources and one for the programs outside them. Both
 * expand direct links into full reach, assign each file to the deepest folder that holds it, then
 * compare what it includes with that reach. Breaches are collected and returned, so one run
 * reports them together; an exception is thrown only where the map itself can't be opened or
 * parsed.
 */
#include "LayerCheck.h"

#include "TreeText.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace ov::tree {

namespace {

// The character after the prefix must be a slash, so `ui/kitchen/A.h` is not taken for a file of
// `ui/kit`. Equality covers a unit that is a single file, such as `main.cpp`.
bool within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

/// The layer a path from the source root belongs to: the one with the longest folder that holds it.
const Layer* layerOf(const LayerMap& map, const std::string& path) {
    // Units may nest, so the length decides: with both `ui` and `ui/kit` in the map,
    // `ui/kit/Button.h` goes to `ui/kit` whatever their order. The result points into
    // `map.layers`, and is null when no unit holds the path.
    const Layer* best = nullptr;
    for (const Layer& layer : map.layers)
        if (within(path, layer.unit) && (!best || layer.unit.size() > best->unit.size())) best = &layer;
    return best;
}

/// For each layer, itself and every layer it reaches through its links.
std::map<std::string, std::set<std::string>> reachable(const LayerMap& map) {
    std::map<std::string, std::vector<std::string>> links;
    for (const Layer& layer : map.layers)
        links[layer.unit] = layer.links;
    std::map<std::string, std::set<std::string>> result;
    for (const Layer& layer : map.layers) {
        // A depth-first walk with its own stack. A name already in `seen` is not expanded again,
        // which also ends the walk if the links form a cycle.
        std::set<std::string>& seen = result[layer.unit];
        std::vector<std::string> todo{layer.unit};
        while (!todo.empty()) {
            // Copied, because `pop_back` destroys the element.
            const std::string unit = todo.back();
            todo.pop_back();
            if (!seen.insert(unit).second) continue;
            // A link that is no layer gets an empty list here: it lands in the set but never
            // becomes a key of the result.
            for (const std::string& next : links[unit])
                todo.push_back(next);
        }
    }
    return result;
}

// Files with another extension, such as `.inc`, can still be the target of an include, but their
// own includes are not read.
bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp";
}

/// Files that the build's code generator makes and a source may include by a bare name.
bool isGenerated(const std::string& include) { return include.ends_with(".moc") || include.starts_with("moc_"); }

/// The headers and sources under `folder`, in a stable order.
std::vector<fs::path> sourcesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    // A folder that doesn't exist gives no files; the recursive iterator would throw on it.
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of the breaches the same
    // between runs.
    std::sort(files.begin(), files.end());
    return files;
}

struct Include {
    int line = 0;
    bool quoted = false;
    std::string name;
};

/// The #include lines of a file, with their numbers.
std::vector<Include> includesOf(const fs::path& file) {
    // Anchored at the start of the line, so an include behind `//` doesn't match, while spaces
    // around the `#` do. Group 1 tells quotes from angle brackets, group 2 is the name.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> result;
    std::ifstream in(file);
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
        // Counted before the match, so numbers start at 1 and 0 stays free for breaches that have
        // no line.
        ++number;
        if (std::regex_search(line, m, includeLine)) result.push_back({number, m[1] == "\"", m[2]});
    }
    return result;
}

/// The deepest of `units` whose folder holds `path`.
const Layer* deepest(const std::vector<Layer>& units, const std::string& path) {
    // The result points into `units` itself; findUserBreaches relies on this when it compares
    // addresses to see whose file it has.
    const Layer* best = nullptr;
    for (const Layer& unit : units)
        if (within(path, unit.unit) && (!best || unit.unit.size() > best->unit.size())) best = &unit;
    return best;
}

}  // namespace

LayerMap readLayerMap(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the layer map " + file.string());
    LayerMap map;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        const auto colon = line.find(':');
        // A line needs a name before its colon, though nothing has to follow it: `base:` is a
        // layer without links.
        if (colon == std::string::npos || colon == 0)
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": not `layer: links`");
        const std::string head = trimmed(line.substr(0, colon));
        std::istringstream rest(line.substr(colon + 1));
        // Tested before the plain layer case, which would otherwise take `uses tests/model` as the
        // name of a layer. The 5 below is the length of `uses ` with its space.
        if (head.starts_with("uses ")) {
            Layer user{trimmed(head.substr(5)), {}};
            for (std::string link; rest >> link;)
                user.links.push_back(link);
            map.users.push_back(std::move(user));
            continue;
        }
        if (head == "left out") {
            for (std::string folder; rest >> folder;)
                map.leftOut.push_back(folder);
            continue;
        }
        Layer layer{head, {}};
        for (std::string link; rest >> link;)
            layer.links.push_back(link);
        // The order of the lines is kept, since findBreaches takes a layer's index as its place in
        // the build.
        map.layers.push_back(std::move(layer));
    }
    return map;
}

std::vector<Breach> findBreaches(const fs::path& root, const LayerMap& map) {
    std::vector<Breach> breaches;
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < map.layers.size(); ++i)
        position[map.layers[i].unit] = i;
    // `>=` also catches a layer that links itself. With `base`, `ui: base model`, `model: base`,
    // the link from `ui` (1) to `model` (2) is a breach. `contains` comes first so that `[]`
    // doesn't insert an unknown link at position 0.
    for (std::size_t i = 0; i < map.layers.size(); ++i)
        for (const std::string& link : map.layers[i].links)
            if (!position.contains(link) || position[link] >= i)
                breaches.push_back(
                    {"CMakeLists.txt", 0,
                     "layer " + map.layers[i].unit + " links " + link + ", which is not a layer added before it"});
    const auto reach = reachable(map);

    for (const fs::path& file : sourcesUnder(root)) {
        const std::string path = file.lexically_relative(root).generic_string();
        // Must come before the search for a layer: a left out folder has no layer line of its own,
        // so its files would be reported as belonging to none.
        if (std::any_of(map.leftOut.begin(), map.leftOut.end(),
                        [&](const std::string& folder) { return within(path, folder); }))
            continue;
        const Layer* own = layerOf(map, path);
        if (!own) {
            breaches.push_back({path, 0, "belongs to no layer: no layer is added for its folder"});
            continue;
        }
        const std::set<std::string>& allowed = reach.at(own->unit);
        for (const Include& include : includesOf(file)) {
            // Names are resolved from the root only, not beside the including file. An angled name
            // that isn't found is taken as a system or library header and skipped; one that is
            // found is checked like a quoted one.
            if (!fs::is_regular_file(root / include.name)) {
                if (include.quoted && !isGenerated(include.name))
                    breaches.push_back(
                        {path, include.line,
                         "includes \"" + include.name + "\", which is no file of the tree by its path from there"});
                continue;
            }
            const Layer* target = layerOf(map, include.name);
            if (!target) {
                breaches.push_back({path, include.line, "includes " + include.name + ", which belongs to no layer"});
            } else if (!allowed.contains(target->unit)) {
                // Chooses only the wording. In the order base, platform, audio, app, an include of
                // `app` (3) from `platform` (1) reads "comes before"; one of `platform` (1) from
                // `audio` (2) reads "does not link".
                const bool later = position[target->unit] > position[own->unit];
                breaches.push_back({path, include.line,
                                    "includes " + include.name + " of layer " + target->unit + ", which layer " +
                                        own->unit + (later ? " comes before" : " does not link")});
            }
        }
    }
    return breaches;
}

std::vector<Breach> findUserBreaches(const fs::path& repository, const LayerMap& map) {
    const auto reach = reachable(map);
    std::map<std::string, const Layer*> users;
    for (const Layer& user : map.users)
        users[user.unit] = &user;
    // What a folder may include: the layers that its links reach, and the folders it links, theirs too.
    auto allowedFor = [&](const Layer& own) {
        // Links to other user folders are followed in turn, while a link to a layer adds that
        // layer's whole reach at once. A name that is neither adds nothing. `folders` doubles as
        // the visited set and so includes the starting folder.
        std::set<std::string> layers;
        std::set<std::string> folders;
        std::vector<const Layer*> todo{&own};
        while (!todo.empty()) {
            const Layer* unit = todo.back();
            todo.pop_back();
            if (!folders.insert(unit->unit).second) continue;
            for (const std::string& link : unit->links) {
                if (users.contains(link))
                    todo.push_back(users[link]);
                else if (reach.contains(link))
                    layers.insert(reach.at(link).begin(), reach.at(link).end());
            }
        }
        return std::pair{layers, folders};
    };

    std::vector<Breach> breaches;
    const fs::path src = repository / "src";
    std::set<fs::path> read;
    for (const Layer& user : map.users) {
        const auto [layers, folders] = allowedFor(user);
        for (const fs::path& file : sourcesUnder(repository / user.unit)) {
            const std::string path = file.lexically_relative(repository).generic_string();
            // Listing `tests/support` also yields the files of `tests/support/app`. Where that has
            // its own entry, they are skipped here and judged by its links instead.
            if (deepest(map.users, path) != &user || !read.insert(file).second) continue;
            for (const Include& include : includesOf(file)) {
                // Beside the file first, then from the roots the build gives every program.
                std::string target;
                // Normalising matters for `../`: from `tests/app`, `../model/Fixture.h` becomes
                // `tests/model/Fixture.h`. Left as `tests/app/../model/Fixture.h`, it would count
                // as a file of `tests/app`.
                if (fs::is_regular_file(file.parent_path() / include.name))
                    target = (file.parent_path() / include.name)
                                 .lexically_normal()
                                 .lexically_relative(repository)
                                 .generic_string();
                else if (fs::is_regular_file(src / include.name))
                    target = "src/" + include.name;
                else if (fs::is_regular_file(repository / "tests" / include.name))
                    target = "tests/" + include.name;
                if (target.empty()) {
                    if (include.quoted && !isGenerated(include.name))
                        breaches.push_back({path, include.line,
                                            "includes \"" + include.name +
                                                "\", which is no file beside it, under src/ or under tests/"});
                    continue;
                }
                if (target.starts_with("src/")) {
                    // Layer units are paths from src/, so its 4 characters are cut off. A header
                    // that belongs to no layer is passed over here.
                    const Layer* layer = layerOf(map, target.substr(4));
                    if (layer && !layers.contains(layer->unit))
                        breaches.push_back({path, include.line,
                                            "includes " + include.name + " of layer " + layer->unit + ", which " +
                                                user.unit + " does not link"});
                    continue;
                }
                // Another folder's header (a fixture, say) builds here when all that folder reaches is reached
                // from here too.
                const Layer* owner = deepest(map.users, target);
                // A header in no listed folder isn't judged. The file's own folder is in
                // `folders`, so its own headers pass here too.
                if (!owner || folders.contains(owner->unit)) continue;
                const auto [theirLayers, theirFolders] = allowedFor(*owner);
                // `tests/app` reaches app, model and base, so it may use a fixture of
                // `tests/model`, which reaches model and base; the other way round fails on app.
                // std::includes needs sorted ranges, which std::set provides.
                const bool within =
                    std::includes(layers.begin(), layers.end(), theirLayers.begin(), theirLayers.end()) &&
                    std::all_of(theirFolders.begin(), theirFolders.end(), [&](const std::string& folder) {
                        // The owner is excused because the check above has already established
                        // that it isn't linked; without this, no such header could pass.
                        return folder == owner->unit || folders.contains(folder);
                    });
                if (!within)
                    breaches.push_back({path, include.line,
                                        "includes " + include.name + " of " + owner->unit + ", which reaches what " +
                                            user.unit + " does not link"});
            }
        }
    }
    return breaches;
}

std::string describe(const std::vector<Breach>& breaches) {
    std::string text;
    for (const Breach& b : breaches)
        text += b.file + (b.line > 0 ? ":" + std::to_string(b.line) : std::string()) + ": " + b.text + "\n";
    return text;
}

}  // namespace ov::tree
