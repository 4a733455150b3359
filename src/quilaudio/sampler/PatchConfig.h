#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace QuilAudio {

/// How a note follows a finger dragged across the keys; stored as "off", "glide", "retrigger".
enum class DragPitchMode { Off = 0, Glide = 1, Retrigger = 2 };

/// An instrument patch: which sample set plays, over what range, with which envelope and levels.
struct PatchConfig {
    std::string name;
    std::string sampleset_name;
    std::string category;
    int order = 0;
    float min_pitch = 12.0f;
    float max_pitch = 120.0f;
    float default_octave = 3.0f;
    float transpose = 0.0f;
    float attack_time = 0.0f;
    float release_time = 0.05f;
    bool polyphonic = true;
    DragPitchMode drag_pitch_mode = DragPitchMode::Retrigger;
    float master_level = 0.0f;
    float master_min_level = -40.0f;

    friend bool operator==(const PatchConfig&, const PatchConfig&) = default;
};

/// Factory patches (from the application's DefaultPresets folder) and the user's (Presets), by name and by
/// category. Control thread only.
class PatchConfigManager {
public:
    static constexpr const char* kExtension = ".vrelpatch";

    /// Reads every patch file in the two folders; a user patch replaces a factory patch of the same name.
    /// Unreadable files are skipped with "Error loading patch xml at %s!".
    void loadPatches(const std::filesystem::path& factoryFolder, const std::filesystem::path& userFolder);

    const PatchConfig* find(std::string_view name) const;
    const std::map<std::string, PatchConfig, std::less<>>& patches() const { return m_patches; }
    /// Category -> names of its patches, in ascending byte order.
    const std::map<std::string, std::set<std::string>, std::less<>>& categories() const { return m_categories; }
    /// Factory patch names by their `order` (equal orders keep the order they were read in).
    const std::vector<std::string>& factoryOrder() const { return m_factoryOrder; }

    /// Writes a patch into the user folder given to loadPatches and indexes it. False when it can't be written.
    bool savePatch(const PatchConfig& patch);

    static bool readPatch(const std::filesystem::path& file, PatchConfig& patch);
    static bool writePatch(const std::filesystem::path& file, const PatchConfig& patch);

private:
    void add(const PatchConfig& patch);

    std::filesystem::path m_userFolder;
    std::map<std::string, PatchConfig, std::less<>> m_patches;
    std::map<std::string, std::set<std::string>, std::less<>> m_categories;
    std::vector<std::string> m_factoryOrder;
};

}  // namespace QuilAudio
