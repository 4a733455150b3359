/*
 * Builds a name-keyed catalogue of sample sets from the search folders and unpacks archived sets
 * on demand. A scan starts from an empty map and, folder by folder, reads the XML index before
 * looking through the directory, so the second pass can see which set folders the index has
 * already claimed. Lookups then read that map, so they reflect the last scan. An entry made from
 * an archive may point to a folder that does not exist yet; preparing the set creates its
 * contents.
 */
#include "quilaudio/sampler/SampleSetManager.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/UnzipArchive.h"
#include "base/XmlDocument.h"

namespace QuilAudio {

namespace fs = std::filesystem;

namespace {

/// A folder name taken from an index must name a folder directly inside the index's folder.
bool isPlainName(const std::string& name) {
    // An empty name or "." would resolve to the index's own folder and ".." to its parent. Both
    // kinds of slash are refused on every platform.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

void SampleSetManager::scanSampleSets() {
    // Destroys the entries, so pointers obtained from find() must not be kept across a scan.
    m_sets.clear();
    for (const fs::path& folder : m_folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        if (fs::exists(folder / kIndexFile, ec)) scanIndex(folder);
        scanFolders(folder);
    }
}

void SampleSetManager::scanIndex(const fs::path& folder) {
    ov::XmlDocument doc;
    if (!doc.loadFile(folder / kIndexFile)) {
        std::fprintf(stderr, "Error loading sample set index at %s: %s\n", (folder / kIndexFile).c_str(),
                     doc.error().c_str());
        return;
    }
    const ov::XmlNode* root = doc.rootNamed("SampleSetInfos");
    if (!root) return;
    for (const ov::XmlNode* node : root->findChildren("SampleSet")) {
        SampleSetInfo info;
        info.name = node->getString("name");
        info.category = node->getString("category");
        // Without a folder attribute, a set named "Piano" is looked for in "Piano.vrel".
        const std::string sub = node->getString("folder", info.name + ".vrel");
        if (info.name.empty() || !isPlainName(sub)) {
            std::fprintf(stderr, "Skipping a bad sample set entry in %s\n", (folder / kIndexFile).c_str());
            continue;
        }
        info.folder = folder / sub;
        // Assignment overwrites, so the last entry of a name wins, within one index as well as
        // across folders.
        m_sets[info.name] = std::move(info);
    }
}

void SampleSetManager::scanFolders(const fs::path& folder) {
    std::error_code ec;
    // An error while advancing ends the loop quietly; sets found up to then stay listed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (path.extension() == ".zip" && it->is_regular_file(ec)) {
            // An archived set: unpacked beside it by prepareSampleSet. Its description says its category once
            // unpacked; until then it counts as an instrument.
            const std::string name = path.stem().string();
            // Unlike a folder, an archive never replaces an entry of the same name, whichever
            // search folder that came from.
            if (name.empty() || m_sets.count(name)) continue;
            SampleSetInfo info;
            info.name = name;
            info.category = "Instrument";
            info.folder = folder / (name + ".vrel");
            info.archive = path;
            m_sets[name] = std::move(info);
            continue;
        }
        if (path.extension() != ".vrel" || !it->is_directory(ec)) continue;
        // Matching is by folder, not name: if the index lists "Grand.vrel" as "Piano", its
        // description must not add it again under another name.
        bool known = false;
        for (const auto& [name, info] : m_sets)
            if (info.folder == path) known = true;
        if (known) continue;
        ov::XmlDocument doc;
        if (!doc.loadFile(path / kDescriptionFile)) continue;
        const ov::XmlNode* root = doc.rootNamed("SampleSet");
        if (!root) continue;
        SampleSetInfo info;
        info.name = root->getString("name", path.stem().string());
        info.category = root->getString("category", "Instrument");
        info.folder = path;
        if (!info.name.empty()) m_sets[info.name] = std::move(info);
    }
}

const SampleSetInfo* SampleSetManager::find(std::string_view name) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    const auto it = m_sets.find(name);
    return it == m_sets.end() ? nullptr : &it->second;
}

bool SampleSetManager::getSampleSetsInCategory(std::string_view category, std::vector<std::string>& names) const {
    std::vector<std::string> found;
    for (const auto& [name, info] : m_sets)
        if (info.category == category) found.push_back(name);
    if (found.empty()) return false;
    std::sort(found.begin(), found.end());
    names = std::move(found);
    return true;
}

bool SampleSetManager::prepareSampleSet(const SampleSetInfo& info) const {
    std::error_code ec;
    // A description already on disk settles it, so an unpacked set is not extracted again. Only
    // the file's presence is checked, not its contents.
    if (fs::is_regular_file(info.folder / kDescriptionFile, ec)) return true;
    if (info.archive.empty() || !fs::is_regular_file(info.archive, ec)) return false;
    ov::UnzipArchive zip(info.archive);
    if (!zip.isOpen()) {
        std::fprintf(stderr, "Cannot open sample set archive %s\n", info.archive.c_str());
        return false;
    }
    zip.setDestination(info.folder);
    zip.setKeepPaths(false);
    if (!zip.extractAll()) {
        std::fprintf(stderr, "Cannot unpack sample set archive %s: %s\n", info.archive.c_str(), zip.error().c_str());
        return false;
    }
    // Extraction can succeed on an archive that holds no description, so the file is checked for
    // again.
    return fs::is_regular_file(info.folder / kDescriptionFile, ec);
}

}  // namespace QuilAudio
