#include "LayerCheck.h"

#include "TreeText.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ov::tree {

namespace {

bool within(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

/// The layer a path from the source root belongs to: the one with the longest folder that holds it.
const Layer* layerOf(const LayerMap& map, const std::string& path) {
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
        std::set<std::string>& seen = result[layer.unit];
        std::vector<std::string> todo{layer.unit};
        while (!todo.empty()) {
            const std::string unit = todo.back();
            todo.pop_back();
            if (!seen.insert(unit).second) continue;
            for (const std::string& next : links[unit])
                todo.push_back(next);
        }
    }
    return result;
}

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".cpp";
}

/// Files that the build's code generator makes and a source may include by a bare name.
bool isGenerated(const std::string& include) { return include.ends_with(".moc") || include.starts_with("moc_"); }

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
        if (colon == std::string::npos || colon == 0)
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": not `layer: links`");
        const std::string head = trimmed(line.substr(0, colon));
        std::istringstream rest(line.substr(colon + 1));
        if (head == "left out") {
            for (std::string folder; rest >> folder;)
                map.leftOut.push_back(folder);
            continue;
        }
        Layer layer{head, {}};
        for (std::string link; rest >> link;)
            layer.links.push_back(link);
        map.layers.push_back(std::move(layer));
    }
    return map;
}

std::vector<Breach> findBreaches(const fs::path& root, const LayerMap& map) {
    std::vector<Breach> breaches;
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < map.layers.size(); ++i)
        position[map.layers[i].unit] = i;
    for (std::size_t i = 0; i < map.layers.size(); ++i)
        for (const std::string& link : map.layers[i].links)
            if (!position.contains(link) || position[link] >= i)
                breaches.push_back(
                    {"CMakeLists.txt", 0,
                     "layer " + map.layers[i].unit + " links " + link + ", which is not a layer added before it"});
    const auto reach = reachable(map);

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const fs::path& file : files) {
        const std::string path = file.lexically_relative(root).generic_string();
        if (std::any_of(map.leftOut.begin(), map.leftOut.end(),
                        [&](const std::string& folder) { return within(path, folder); }))
            continue;
        const Layer* own = layerOf(map, path);
        if (!own) {
            breaches.push_back({path, 0, "belongs to no layer: no layer is added for its folder"});
            continue;
        }
        const std::set<std::string>& allowed = reach.at(own->unit);
        std::ifstream in(file);
        std::string line;
        int number = 0;
        std::smatch m;
        while (std::getline(in, line)) {
            ++number;
            if (!std::regex_search(line, m, includeLine)) continue;
            const bool quoted = m[1] == "\"";
            const std::string include = m[2];
            const bool inTree = fs::is_regular_file(root / include);
            if (!inTree) {
                if (quoted && !isGenerated(include))
                    breaches.push_back(
                        {path, number,
                         "includes \"" + include + "\", which is no file of the tree by its path from there"});
                continue;
            }
            const Layer* target = layerOf(map, include);
            if (!target) {
                breaches.push_back({path, number, "includes " + include + ", which belongs to no layer"});
            } else if (!allowed.contains(target->unit)) {
                const bool later = position[target->unit] > position[own->unit];
                breaches.push_back({path, number,
                                    "includes " + include + " of layer " + target->unit + ", which layer " + own->unit +
                                        (later ? " comes before" : " does not link")});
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
