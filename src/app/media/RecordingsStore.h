#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// A take as a folder listing shows it.
struct StoredTake {
    std::filesystem::path path;  ///< the whole path: two takes of one name in two folders are two takes
    std::string name;            ///< the file name
    std::int64_t modifiedNs = 0;
    /// When the file was made (a take: when its recording began) where the file system keeps it and that is
    /// earlier, else when it was last changed.
    std::int64_t madeNs = 0;
    /// Length in seconds; negative when the listing was asked without lengths or the file can't be read.
    double seconds = -1.0;
};

/// One folder of the store: its sub-folders and its takes.
struct FolderListing {
    std::filesystem::path folder;
    std::vector<std::string> folders;  ///< in the order the file system gives them
    std::vector<StoredTake> takes;     ///< newest first
};

/// The recordings store: the application's own folder of takes, its sub-folders, and every file operation on
/// them. A take's companions go with it: its hidden side file (".<name less extension>.plist", which takes of one
/// name and another extension share) and its waveform and pitch caches under the caches folder's "peaks", in a
/// sub-folder that mirrors the take's folder below the root.
///
/// Every operation refuses paths outside the root and names the listing would not show, so nothing the user keeps
/// elsewhere is ever moved or removed. Names the user types are one path component. Any thread, one call at a time
/// per folder: the calls keep no state of their own.
class RecordingsStore {
public:
    /// The extensions listed, compared without case.
    static const std::vector<std::string>& listedExtensions();

    RecordingsStore(std::filesystem::path root, std::filesystem::path caches);

    const std::filesystem::path& root() const { return m_root; }
    const std::filesystem::path& cachesFolder() const { return m_caches; }
    /// `path` is the root or lies below it, by whole components of the normalised paths.
    bool contains(const std::filesystem::path& path) const;
    bool isRoot(const std::filesystem::path& folder) const;
    /// The folder below the root ("" for the root itself); nothing for a path outside it.
    std::optional<std::filesystem::path> relativeFolder(const std::filesystem::path& folder) const;

    /// The folder's sub-folders (hidden ones, "Inbox" and "CompatibleAppsCache" left out) and its takes (files of
    /// a listed extension, newest first; files whose dates can't be read left out), with lengths when asked. A
    /// folder outside the root lists nothing.
    FolderListing list(const std::filesystem::path& folder, bool withLengths = true) const;
    /// Whether a file name is one the listing shows.
    static bool isListedTake(const std::filesystem::path& name);
    /// Whether a folder name is one the listing shows.
    static bool isListedFolder(const std::string& name);

    /// A typed folder name as one path component: trimmed; refused when empty, when it holds a separator or a
    /// control character, when it begins with a dot or is a name the listing hides. Nothing, with `reason`, then.
    static std::optional<std::string> checkedFolderName(const QString& typed, QString* reason = nullptr);
    /// A new sub-folder of `folder` named `typed`, or "typed-1", "typed-2", ... when taken. Its path; nothing with
    /// `error` when the name is refused or the folder can't be made.
    std::optional<std::filesystem::path> makeFolder(const std::filesystem::path& folder, const QString& typed,
                                                    QString* error = nullptr) const;
    /// Renames a listed sub-folder (never the root) to `typed` in its parent, never over anything; its caches
    /// follow. The new path, or nothing with `error`.
    std::optional<std::filesystem::path> renameFolder(const std::filesystem::path& folder, const QString& typed,
                                                      QString* error = nullptr) const;
    /// Removes a listed sub-folder with everything in it and its caches; never the root.
    bool deleteFolder(const std::filesystem::path& folder, QString* error = nullptr) const;

    /// Moves a listed take into another folder of the store under its own name, never over a file there, with its
    /// caches and its side file (copied instead when another take of that name stays behind). The new path.
    std::optional<std::filesystem::path> moveTake(const std::filesystem::path& take,
                                                  const std::filesystem::path& toFolder,
                                                  QString* error = nullptr) const;
    /// Copies a listed take into another folder of the store under its own name, never over a file there, with
    /// its side file unless the destination has one of that name already. The copy's path.
    std::optional<std::filesystem::path> copyTake(const std::filesystem::path& take,
                                                  const std::filesystem::path& toFolder,
                                                  QString* error = nullptr) const;
    /// Renames a listed take in its own folder to a safe, free form of `typed` (its extension kept), never over
    /// another file; its caches and side file follow. The new path, or nothing with `error`.
    std::optional<std::filesystem::path> renameTake(const std::filesystem::path& take, const QString& typed,
                                                    QString* error = nullptr) const;
    /// Removes a listed take with its caches, and its side file unless another take of that name still uses it.
    bool deleteTake(const std::filesystem::path& take, QString* error = nullptr) const;

    /// Where a take's caches are (nothing is created).
    std::filesystem::path peakCachePath(const std::filesystem::path& take) const;
    std::filesystem::path pitchCachePath(const std::filesystem::path& take) const;
    /// The folder of the caches of the takes of `folder`.
    std::filesystem::path cacheFolderOf(const std::filesystem::path& folder) const;
    /// Other media files beside `take` that share its side file.
    static bool sideFileShared(const std::filesystem::path& take);

private:
    bool listedTakeInStore(const std::filesystem::path& take) const;
    /// Where a take moved or copied to `toFolder` goes; nothing, with `refusal`, when that can't be.
    std::optional<std::filesystem::path> destinationFor(const std::filesystem::path& take,
                                                        const std::filesystem::path& toFolder, const QString& refusal,
                                                        QString* error) const;

    std::filesystem::path m_root;
    std::filesystem::path m_caches;
};

}  // namespace ov
