#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quilaudio/theory/ScaleInfo.h"

namespace QuilAudio {

/// The scale library: the application's own scales, the user's scales and the user's favourites.
///
/// Scales come from `.sxml` files (root `Scales`, children `Scale` with the attributes `name`, `category`,
/// `description`, `ascending` and optionally `descending`, the lists in cents in the text form of ScaleInfo) and
/// from Scala `.scl` files. The application's folder is read first, its files in name order, then the user's
/// `Scales` folder; user scales without a category get "User". Favourites are names kept in their own `.sxml`
/// file (`favoriteScales.sxml`).
///
/// Main thread; callers on other threads take copies of the ScaleInfo they need.
class ScaleManager {
public:
    static constexpr const char* kUserCategory = "User";
    static constexpr const char* kFavoritesFileName = "favoriteScales.sxml";

    struct Folders {
        /// The application's scales (share/orvalta/scales).
        std::filesystem::path factory;
        /// The user's own scales (the library folder's Scales folder); may be empty.
        std::filesystem::path user;
        /// The favourites file; may be empty.
        std::filesystem::path favorites;
    };

    /// An empty library until load().
    ScaleManager() = default;
    explicit ScaleManager(Folders folders) : m_folders(std::move(folders)) {}

    /// (Re)reads every folder. Files or scales that can't be read are skipped and listed in problems(); the
    /// scales that could be read are kept. False when no scale at all was read.
    bool load();
    /// What the last load() skipped, one line each ("file: why").
    const std::vector<std::string>& problems() const { return m_problems; }

    int size() const { return static_cast<int>(m_scales.size()); }
    const std::vector<ScaleInfo>& scales() const { return m_scales; }
    /// The index of the first scale of that name, 0 when there is none.
    int indexForName(std::string_view name) const;
    /// The scale at the index; the first scale when the index is out of range, ScaleInfo::defaultScale() when the
    /// library is empty. Always a usable scale.
    const ScaleInfo& scaleAt(int index) const;
    /// A copy of the scale of that name; the first scale when no scale has it, the default scale when empty.
    ScaleInfo scaleForName(std::string_view name) const;
    /// Category name -> indexes of its scales in library order, iterated in byte order of the names (so the
    /// application's uncategorised scales, under "", come first).
    const std::map<std::string, std::vector<int>>& categoryIndex() const { return m_categories; }

    /// Adds a user scale, or replaces the user scale of that name, and writes it (atomically): a new scale as
    /// `<name>.sxml` in the user folder, a replaced one in the file it came from. False, with `error`, and nothing
    /// changed when the scale is not valid, there is no user folder or writing failed.
    bool saveUserScale(ScaleInfo scale, std::string* error = nullptr);
    /// Takes a user scale out of the library and out of its file (the file goes when it held only this scale).
    /// False, and nothing changed, when there is no user scale of that name or its file can't be rewritten.
    bool removeUserScale(std::string_view name);

    const std::set<std::string>& favorites() const { return m_favorites; }
    bool isFavorite(std::string_view name) const { return m_favorites.count(std::string(name)) > 0; }
    /// Adds or removes a favourite and writes the favourites file. False when writing failed (the change is kept
    /// in memory).
    bool setFavorite(std::string_view name, bool favorite, std::string* error = nullptr);

    /// Reads the scales of an `.sxml` document; bad scales are skipped with a line in `problems`. False when the
    /// text is no `Scales` document.
    static bool parseScales(std::string_view xml, std::vector<ScaleInfo>& out, std::vector<std::string>& problems,
                            std::string* error = nullptr);
    /// The `.sxml` document of these scales.
    static std::string scalesDocument(const std::vector<ScaleInfo>& scales);
    /// Reads a Scala file: description, count, then one pitch a line (cents with a '.', else a ratio or a whole
    /// number); the root is implicit and the last pitch is the period. False, with `error`, for anything else or
    /// for pitches that do not rise.
    static bool parseScala(std::string_view text, std::string name, ScaleInfo& out, std::string* error = nullptr);

private:
    void readFolder(const std::filesystem::path& folder, bool user);
    void rebuildIndex();
    bool writeFavorites(std::string* error) const;
    /// Writes the user file `file` with the scales that `sources` gives it, or removes it when it has none.
    static bool writeSource(const std::vector<ScaleInfo>& scales, const std::vector<std::filesystem::path>& sources,
                            const std::filesystem::path& file, std::string* error);

    Folders m_folders;
    std::vector<ScaleInfo> m_scales;
    /// The user file each scale was read from or saved to; empty for the application's scales.
    std::vector<std::filesystem::path> m_sources;
    std::map<std::string, std::vector<int>> m_categories;
    std::set<std::string> m_favorites;
    std::vector<std::string> m_problems;
};

}  // namespace QuilAudio
