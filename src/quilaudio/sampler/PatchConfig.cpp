/*
 * Stores instrument patches as XML, one patch per file, and keeps the loaded ones in two maps, by
 * name and by category. Both loadPatches and savePatch enter patches through add, which keeps the
 * two maps in step. loadPatches must run first, because it sets the folder savePatch writes to and
 * clears whatever was indexed before. The factory order is built there too, and saving a patch
 * leaves it alone.
 */
#include "quilaudio/sampler/PatchConfig.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/XmlDocument.h"

namespace QuilAudio {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoot = "PatchConfig";

// The match is exact and case-sensitive; other text, the empty string included, gives the
// fallback.
DragPitchMode dragModeFromText(const std::string& text, DragPitchMode fallback) {
    if (text == "off") return DragPitchMode::Off;
    if (text == "glide") return DragPitchMode::Glide;
    if (text == "retrigger") return DragPitchMode::Retrigger;
    return fallback;
}

const char* dragModeText(DragPitchMode mode) {
    switch (mode) {
        case DragPitchMode::Off:
            return "off";
        case DragPitchMode::Glide:
            return "glide";
        // Retrigger leaves the switch and shares the last return with values outside the enum, so
        // each path returns a text that dragModeFromText accepts.
        case DragPitchMode::Retrigger:
            break;
    }
    return "retrigger";
}

std::vector<fs::path> patchFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // With an error code in place of exceptions, a folder that can't be opened gives an empty
    // list, and an error midway ends the scan but keeps the files found so far.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == PatchConfigManager::kExtension) files.push_back(it->path());
    // Directory iteration has no defined order. Sorting by path makes it repeatable which of two
    // files with the same patch name is added last and so wins, and how equal orders are resolved.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool PatchConfigManager::readPatch(const fs::path& file, PatchConfig& patch) {
    ov::XmlDocument doc;
    if (!doc.loadFile(file)) return false;
    const ov::XmlNode* root = doc.rootNamed(kRoot);
    if (!root) return false;
    // Values are collected in a local patch and moved out at the end, so the caller's patch is
    // unchanged when this returns false.
    PatchConfig p;
    p.name = root->getString("name");
    // The name is the key of the index, so a file without one counts as unreadable.
    if (p.name.empty()) return false;
    p.sampleset_name = root->getString("sampleset_name");
    root->read("category", p.category);
    root->read("order", p.order);
    root->read("min_pitch", p.min_pitch);
    root->read("max_pitch", p.max_pitch);
    root->read("default_octave", p.default_octave);
    root->read("transpose", p.transpose);
    root->read("attack_time", p.attack_time);
    root->read("release_time", p.release_time);
    root->read("polyphonic", p.polyphonic);
    // The fallback is the struct's own default, so unknown text gives Retrigger.
    p.drag_pitch_mode = dragModeFromText(root->getString("drag_pitch_mode"), p.drag_pitch_mode);
    root->read("master_level", p.master_level);
    root->read("master_min_level", p.master_min_level);
    // Negative times become 0. The argument order matters for NaN: std::max returns its first
    // argument when the comparison is false, so NaN ends as 0 too.
    p.attack_time = std::max(0.0f, p.attack_time);
    p.release_time = std::max(0.0f, p.release_time);
    patch = std::move(p);
    return true;
}

// The root and attribute names must stay the same as in readPatch, or saved values are lost on the
// next load.
bool PatchConfigManager::writePatch(const fs::path& file, const PatchConfig& p) {
    ov::XmlDocument doc;
    ov::XmlNode& root = doc.setRoot(kRoot);
    root.setString("name", p.name);
    root.setString("sampleset_name", p.sampleset_name);
    root.setString("category", p.category);
    root.setInt("order", p.order);
    root.setFloat("min_pitch", p.min_pitch);
    root.setFloat("max_pitch", p.max_pitch);
    root.setFloat("default_octave", p.default_octave);
    root.setFloat("transpose", p.transpose);
    root.setFloat("attack_time", p.attack_time);
    root.setFloat("release_time", p.release_time);
    root.setBool("polyphonic", p.polyphonic);
    root.setString("drag_pitch_mode", dragModeText(p.drag_pitch_mode));
    root.setFloat("master_level", p.master_level);
    root.setFloat("master_min_level", p.master_min_level);
    return doc.saveFile(file);
}

void PatchConfigManager::add(const PatchConfig& patch) {
    // An existing patch is first taken out of its old category. Without this, a patch moved from
    // "Winds" to "Solo" would be listed under both.
    if (const auto old = m_patches.find(patch.name); old != m_patches.end()) {
        auto cat = m_categories.find(old->second.category);
        if (cat != m_categories.end()) {
            cat->second.erase(patch.name);
            // Dropping the emptied set keeps categories() free of categories without patches.
            if (cat->second.empty()) m_categories.erase(cat);
        }
    }
    m_patches[patch.name] = patch;
    // A patch with an empty category is reachable by name only.
    if (!patch.category.empty()) m_categories[patch.category].insert(patch.name);
}

void PatchConfigManager::loadPatches(const fs::path& factoryFolder, const fs::path& userFolder) {
    m_patches.clear();
    m_categories.clear();
    m_factoryOrder.clear();
    m_userFolder = userFolder;
    std::vector<PatchConfig> factory;
    for (const fs::path& file : patchFiles(factoryFolder)) {
        PatchConfig p;
        if (!readPatch(file, p)) {
            std::fprintf(stderr, "Error loading patch xml at %s!\n", file.c_str());
            continue;
        }
        // A separate list is needed because m_patches is ordered by name and its entries may be
        // replaced by user patches further down.
        factory.push_back(p);
        add(p);
    }
    // Stability keeps path order among equals: files a, b, c with orders 2, 1, 2 come out as b, a,
    // c.
    std::stable_sort(factory.begin(), factory.end(),
                     [](const PatchConfig& a, const PatchConfig& b) { return a.order < b.order; });
    for (const PatchConfig& p : factory)
        m_factoryOrder.push_back(p.name);
    if (userFolder.empty()) return;
    // The user folder has to come second, since the last add of a name wins.
    for (const fs::path& file : patchFiles(userFolder)) {
        PatchConfig p;
        if (!readPatch(file, p)) {
            std::fprintf(stderr, "Error loading patch xml at %s!\n", file.c_str());
            continue;
        }
        add(p);
    }
}

const PatchConfig* PatchConfigManager::find(std::string_view name) const {
    // The map's std::less<> lets a string_view be looked up without building a string. The
    // returned pointer stays valid until the next loadPatches; saving a patch of that name changes
    // the values behind it.
    const auto it = m_patches.find(name);
    return it == m_patches.end() ? nullptr : &it->second;
}

bool PatchConfigManager::savePatch(const PatchConfig& patch) {
    if (m_userFolder.empty() || patch.name.empty()) return false;
    std::error_code ec;
    // The error is not checked here: if the folder can't be made, writing the file fails and is
    // reported below.
    fs::create_directories(m_userFolder, ec);
    // The file name comes from the patch name; keep it inside the folder.
    std::string fileName = patch.name;
    // Only the file name is altered: "A/B" is stored in a file named A_B, while the patch inside
    // keeps its name.
    for (char& c : fileName)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (fileName == "." || fileName == "..") fileName = "_" + fileName;
    const fs::path file = m_userFolder / (fileName + kExtension);
    if (!writePatch(file, patch)) {
        std::fprintf(stderr, "Failed to store patchfile as %s\n", file.c_str());
        return false;
    }
    std::fprintf(stderr, "Stored patch file as %s\n", file.c_str());
    // Indexing comes after the write, so a failed save leaves the loaded patches as they were.
    add(patch);
    return true;
}

}  // namespace QuilAudio
