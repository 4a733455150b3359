#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio {

/// The index of every sample set the application can play: the factory sets (listed by the folder's
/// SampleSetInfos.xml) and the user's sets (any ".vrel" folder with a description). A later folder's set of the
/// same name replaces an earlier one. Control thread only.
class SampleSetManager {
public:
    static constexpr const char* kIndexFile = "SampleSetInfos.xml";
    static constexpr const char* kDescriptionFile = "SampleSet.xml";

    /// The folders scanned, factory first (each a "SampleSets" folder).
    void setSearchFolders(std::vector<std::filesystem::path> folders) { m_folders = std::move(folders); }
    const std::vector<std::filesystem::path>& searchFolders() const { return m_folders; }

    /// Rebuilds the index from the search folders. A folder that is missing or unreadable adds nothing; a bad
    /// entry is skipped with a message on stderr.
    void scanSampleSets();

    /// The index entry of that name, or null.
    const SampleSetInfo* find(std::string_view name) const;
    const std::map<std::string, SampleSetInfo, std::less<>>& sampleSets() const { return m_sets; }

    /// Fills `names` with the sorted names of the sets of a category; false, `names` untouched, when no set has
    /// that category.
    bool getSampleSetsInCategory(std::string_view category, std::vector<std::string>& names) const;

    /// Makes a set usable: true when its folder holds a readable description.
    bool prepareSampleSet(const SampleSetInfo& info) const;

    /// Loads a set (see SampleSet::load). Any thread but the audio thread.
    static std::shared_ptr<const SampleSet> loadSampleSet(const SampleSetInfo& info, std::string& error) {
        return SampleSet::load(info, error);
    }

private:
    void scanIndex(const std::filesystem::path& folder);
    void scanFolders(const std::filesystem::path& folder);

    std::vector<std::filesystem::path> m_folders;
    std::map<std::string, SampleSetInfo, std::less<>> m_sets;
};

}  // namespace QuilAudio
