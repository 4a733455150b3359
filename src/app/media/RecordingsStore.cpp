/*
 * Turns requests on takes and folders into file system calls, with one check in front of the work:
 * paths are resolved against the root and names tested against what a listing shows. Moves and
 * renames of takes run in a fixed order: the media file goes first, and only when that succeeds do
 * its side file and its peak and pitch caches follow. The object holds just the two base paths, so
 * each call reads the disk afresh. Failures come back as an empty result or false, with a
 * translated message where the caller passed a string for it. Errors while handling companions are
 * not reported.
 */
#include "app/media/RecordingsStore.h"

#include "app/media/DocumentImporter.h"
#include "app/media/PlaybackSideFile.h"
#include "app/media/TakeNames.h"
#include "base/FileIO.h"
#include "base/FileNames.h"
#include "quilaudio/looper/AudioFileReader.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 2> kUnlistedFolders = {"CompatibleAppsCache", "Inbox"};
constexpr FreeNameStyle kFolderNameStyle{"-", 1, false};

// Names the translation context by hand, because these are plain functions and not members of a
// QObject.
QString tr(const char* text) { return QCoreApplication::translate("RecordingsStore", text); }

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString systemReason(const std::error_code& ec) { return QString::fromStdString(ec.message()); }

// Looks at the name itself and not at what a link points to, so a dangling link counts as
// existing. A path that can't be examined, for instance for lack of permission, also counts, since
// only a definite "not found" means free.
bool existsAtAll(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

/// Renames without replacing anything: a hard link for files, which fails when the name is taken; for folders
/// the free name was just checked and rename(2) refuses a non-empty folder in the way.
bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // For folders this check is what reports a taken name. For files it is an early answer, and
    // link() below still decides if the name is taken in between.
    if (existsAtAll(to)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    std::error_code typeError;
    if (fs::is_directory(fs::symlink_status(from, typeError))) {
        fs::rename(from, to, ec);
        return !ec;
    }
    // Between here and the removal below the file has both names, so its content is reachable
    // throughout. A link can't cross file systems; that failure is handed back like the others.
    if (::link(from.c_str(), to.c_str()) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    fs::remove(from, ec);
    return !ec;
}

/// Moves a cache file or folder along, when there is one; a cache that can't follow is removed, so that nothing
/// stale is ever shown for a later take of that name.
void carryCache(const fs::path& from, const fs::path& to) {
    if (!existsAtAll(from)) return;
    std::error_code ec;
    // The mirrored sub-folder may not exist yet, and the rename would fail without it. Errors of
    // this step and the next are overwritten in ec: only the outcome of the rename counts. The two
    // paths must differ, or clearing the destination would delete the very cache to be moved.
    fs::create_directories(to.parent_path(), ec);
    fs::remove_all(to, ec);
    fs::rename(from, to, ec);
    if (ec) fs::remove_all(from, ec);
}

}  // namespace

const std::vector<std::string>& RecordingsStore::listedExtensions() {
    // Built once, on the first call, and safely so when several threads arrive together; the
    // reference returned stays valid afterwards.
    static const std::vector<std::string> kExtensions = [] {
        std::vector<std::string> listed = soundFileExtensions();
        listed.insert(listed.end(), {"mov", "m4v", "mp4", "txt"});
        return listed;
    }();
    return kExtensions;
}

RecordingsStore::RecordingsStore(fs::path root, fs::path caches)
    : m_root(std::move(root)), m_caches(std::move(caches)) {}

bool RecordingsStore::contains(const fs::path& path) const { return pathIsInside(m_root, path); }

// Containment includes equality, so two folders that each contain the other are the same one,
// however the paths are spelled.
bool RecordingsStore::isRoot(const fs::path& folder) const { return contains(folder) && pathIsInside(folder, m_root); }

std::optional<fs::path> RecordingsStore::relativeFolder(const fs::path& folder) const {
    if (!contains(folder)) return std::nullopt;
    std::error_code ec;
    // Both sides are resolved the same way, so links and ".." don't spoil the comparison: with the
    // root /r, /r/a/../b gives "b". The weak form also accepts a last part that doesn't exist yet
    // or any more.
    const fs::path root = fs::weakly_canonical(m_root, ec);
    const fs::path f = fs::weakly_canonical(folder, ec);
    fs::path relative = f.lexically_relative(root);
    // The root relative to itself comes out as "."; cacheFolderOf relies on an empty path for that
    // case.
    if (relative == ".") relative.clear();
    return relative;
}

bool RecordingsStore::isListedTake(const fs::path& name) {
    std::string ext = name.extension().string();
    // The size test drops names without an extension and those ending in a bare dot. It must come
    // first: an empty name has no extension, so front() is never asked of an empty string.
    if (ext.size() < 2 || name.filename().string().front() == '.') return false;
    ext.erase(0, 1);
    const auto& listed = listedExtensions();
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& e) { return strcasecmp(e.c_str(), ext.c_str()) == 0; });
}

bool RecordingsStore::isListedFolder(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    return std::none_of(kUnlistedFolders.begin(), kUnlistedFolders.end(),
                        [&](const char* hidden) { return name == hidden; });
}

FolderListing RecordingsStore::list(const fs::path& folder, bool withLengths) const {
    FolderListing listing;
    listing.folder = folder;
    if (!contains(folder)) return listing;
    std::error_code ec;
    // An error ends the loop instead of throwing: a missing folder gives an empty listing, and one
    // that fails midway gives what was read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        std::error_code typeError;
        // A link that leads out of the store is not listed: nothing in it could be deleted, moved or renamed, and
        // takes recorded into it would be out of sight.
        if (it->is_symlink(typeError) && !contains(path)) continue;
        // Tested before the extension, so a folder called "x.mp4" is listed as a folder and not as
        // a take.
        if (it->is_directory(typeError)) {
            if (isListedFolder(name)) listing.folders.push_back(name);
            continue;
        }
        if (!isListedTake(name)) continue;
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MTIME | STATX_BTIME, &st) != 0 ||
            !S_ISREG(st.stx_mode))
            continue;
        // Joins both parts into one 64-bit count of nanoseconds: 5 s and 7 ns become
        // 5,000,000,007.
        const auto ns = [](const statx_timestamp& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
        StoredTake take;
        take.path = path;
        take.name = name;
        take.modifiedNs = ns(st.stx_mtime);
        // A take is made when its recording begins and last changed when it ends; a copy that kept its date was
        // made before it was copied.
        take.madeNs = (st.stx_mask & STATX_BTIME) != 0 ? std::min(ns(st.stx_btime), take.modifiedNs) : take.modifiedNs;
        listing.takes.push_back(std::move(take));
    }
    // Takes written within one tick of the file system's clock share a time: those go by name, not by the
    // directory's own order, so that a listing reads the same each time.
    std::sort(listing.takes.begin(), listing.takes.end(), [](const StoredTake& a, const StoredTake& b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.name < b.name;
    });
    // This opens each listed file, which is the costly part of a listing. A file that won't open
    // or has no sample rate keeps its length of -1; 96,000 frames at 48,000 Hz give 2 seconds.
    if (withLengths) {
        for (StoredTake& take : listing.takes) {
            const auto reader = QuilAudio::AudioFileReader::open(take.path);
            if (reader && reader->sampleRate() > 0.0)
                take.seconds = static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
        }
    }
    return listing;
}

std::optional<std::string> RecordingsStore::checkedFolderName(const QString& typed, QString* reason) {
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        setError(reason, tr("The folder needs a name."));
        return std::nullopt;
    }
    // The name is already trimmed, so a tab or line break at either end was dropped; one in the
    // middle is refused here.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
            setError(reason, tr("A folder name can't hold “/” or “\\”."));
            return std::nullopt;
        }
    }
    const std::string utf8 = name.toStdString();
    if (name.startsWith(QLatin1Char('.'))) {
        setError(reason, tr("A folder name can't begin with a full stop."));
        return std::nullopt;
    }
    // Empty and dotted names are already gone, so only the fixed hidden names are caught here. The
    // comparison is exact: "Inbox" is refused, "inbox" is not.
    if (!isListedFolder(utf8)) {
        setError(reason, tr("“%1” is a name the list keeps hidden.").arg(name));
        return std::nullopt;
    }
    // Counts UTF-8 bytes, not letters, so "é" takes two. The eight bytes held back leave room for
    // a number such as "-12" that makeFolder may add.
    if (utf8.size() > kMaxFileNameBytes - 8) {
        setError(reason, tr("The folder name is too long."));
        return std::nullopt;
    }
    return utf8;
}

std::optional<fs::path> RecordingsStore::makeFolder(const fs::path& folder, const QString& typed,
                                                    QString* error) const {
    const auto name = checkedFolderName(typed, error);
    if (!name) return std::nullopt;
    if (!contains(folder)) {
        setError(error, tr("The folder is not in the recordings."));
        return std::nullopt;
    }
    std::error_code ec;
    if (isRoot(folder)) fs::create_directories(m_root, ec);  // the store's own folder is made with its first use
    // Another program may take the free name first; ask again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path candidate = freePathIn(folder, *name, kFolderNameStyle);
        if (candidate.empty()) break;
        // mkdir both tests and takes the name in one step. Only EEXIST leads to another search for
        // a free name; other errors, such as a missing parent folder, would not change with the
        // name and end the call.
        if (::mkdir(candidate.c_str(), 0755) == 0) return candidate;
        if (errno != EEXIST) {
            setError(error, QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
    }
    setError(error, tr("No free name is left for that folder."));
    return std::nullopt;
}

std::optional<fs::path> RecordingsStore::renameFolder(const fs::path& folder, const QString& typed,
                                                      QString* error) const {
    const auto name = checkedFolderName(typed, error);
    if (!name) return std::nullopt;
    if (!contains(folder) || isRoot(folder) || !isListedFolder(folder.filename().string())) {
        setError(error, tr("That folder can't be renamed."));
        return std::nullopt;
    }
    const fs::path target = folder.parent_path() / *name;
    // An unchanged name is a success. Going on would find the folder's own name taken and report
    // it as existing already.
    if (target == folder) return folder;
    std::error_code ec;
    if (!renameNoReplace(folder, target, ec)) {
        setError(error,
                 ec == std::errc::file_exists ? tr("“%1” exists already.").arg(typed.trimmed()) : systemReason(ec));
        return std::nullopt;
    }
    carryCache(cacheFolderOf(folder), cacheFolderOf(target));
    return target;
}

bool RecordingsStore::deleteFolder(const fs::path& folder, QString* error) const {
    std::error_code ec;
    // The type is read without following links, so a link to a folder is refused and only a real
    // folder reaches remove_all.
    if (!contains(folder) || isRoot(folder) || !isListedFolder(folder.filename().string()) ||
        !fs::is_directory(fs::symlink_status(folder, ec))) {
        setError(error, tr("That folder can't be deleted."));
        return false;
    }
    // Worked out while the folder still exists, because its place is found by resolving the path
    // on disk.
    const fs::path caches = cacheFolderOf(folder);
    fs::remove_all(folder, ec);
    if (ec) {
        setError(error, systemReason(ec));
        return false;
    }
    fs::remove_all(caches, ec);
    return true;
}

bool RecordingsStore::listedTakeInStore(const fs::path& take) const {
    std::error_code ec;
    return contains(take) && !isRoot(take) && isListedTake(take.filename()) &&
           fs::is_regular_file(fs::symlink_status(take, ec));
}

// Sharing means an equal stem and a listed extension: "a.mov" and "a.mp4" both use ".a.plist". The
// take's own name is skipped, so the answer is the same before and after the take itself is
// removed, as deleteTake needs.
bool RecordingsStore::sideFileShared(const fs::path& take) {
    std::error_code ec;
    const std::string stem = take.stem().string();
    for (fs::directory_iterator it(take.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& other = it->path();
        if (other.filename() == take.filename()) continue;
        if (other.stem().string() == stem && isListedTake(other.filename())) return true;
    }
    return false;
}

// Checks the take and the folder but not whether the name is free there; the move or copy that
// follows finds that out.
std::optional<fs::path> RecordingsStore::destinationFor(const fs::path& take, const fs::path& toFolder,
                                                        const QString& refusal, QString* error) const {
    std::error_code ec;
    if (!listedTakeInStore(take) || !contains(toFolder) || !fs::is_directory(toFolder, ec)) {
        setError(error, refusal);
        return std::nullopt;
    }
    return toFolder / take.filename();
}

namespace {
// Chooses the message by looking at the target after the failure, not by the error code: if
// something stands there, the name is given as the reason.
QString transferFailure(const fs::path& target, const std::error_code& ec) {
    return existsAtAll(target) ? tr("“%1” is in that folder already.").arg(QString::fromStdString(target.filename()))
                               : systemReason(ec);
}
}  // namespace

std::optional<fs::path> RecordingsStore::moveTake(const fs::path& take, const fs::path& toFolder,
                                                  QString* error) const {
    const auto target = destinationFor(take, toFolder, tr("That recording can't be moved there."), error);
    if (!target) return std::nullopt;
    std::error_code ec;
    // Moving a take to the folder it is in succeeds and changes nothing. Without this the take
    // would collide with itself.
    if (fs::weakly_canonical(*target, ec) == fs::weakly_canonical(take, ec)) return take;
    const fs::path peakFrom = peakCachePath(take), pitchFrom = pitchCachePath(take);
    const bool shared = sideFileShared(take);
    if (!renameNoReplace(take, *target, ec)) {
        setError(error, transferFailure(*target, ec));
        return std::nullopt;
    }
    // The side file joins the take unless the destination has one of that name already.
    if (!existsAtAll(sideFilePath(*target))) shared ? copySideFile(take, *target) : moveSideFile(take, *target);
    carryCache(peakFrom, peakCachePath(*target));
    carryCache(pitchFrom, pitchCachePath(*target));
    return target;
}

std::optional<fs::path> RecordingsStore::copyTake(const fs::path& take, const fs::path& toFolder,
                                                  QString* error) const {
    const auto target = destinationFor(take, toFolder, tr("That recording can't be copied there."), error);
    if (!target) return std::nullopt;
    // Whole or not at all: a copy cut short never shows up as a take.
    if (!copyFileNoReplace(take, *target)) {
        // errno is read into the error code before transferFailure runs, as its own look at the
        // disk could change it.
        setError(error, transferFailure(*target, std::error_code(errno, std::generic_category())));
        return std::nullopt;
    }
    // Only the side file goes along; the copy gets no peak or pitch cache here.
    if (!existsAtAll(sideFilePath(*target))) copySideFile(take, *target);
    return target;
}

std::optional<fs::path> RecordingsStore::renameTake(const fs::path& take, const QString& typed, QString* error) const {
    if (!listedTakeInStore(take)) {
        setError(error, tr("That recording can't be renamed."));
        return std::nullopt;
    }
    // A media extension typed with the name gives way to the take's own; any other dot is part of the name
    // ("Session 10.30.15" keeps its ".15").
    QString base = typed.trimmed();
    // "Solo.mp4" typed for a .mov take is cut to "Solo" and ends up as a .mov.
    if (const qsizetype dot = base.lastIndexOf(u'.'); dot > 0 && isListedTake(fs::path(base.toStdString())))
        base.truncate(dot);
    const auto name = typedTakeName(base, QString::fromStdString(take.extension().string()).mid(1));
    if (!name) {
        setError(error, tr("The recording needs a name."));
        return std::nullopt;
    }
    const fs::path peakFrom = peakCachePath(take), pitchFrom = pitchCachePath(take);
    const bool shared = sideFileShared(take);
    std::string reason;
    // The qualifier is needed: inside this member, a bare renameTake would find the member and not
    // the free function.
    const auto renamed = ov::renameTake(take, *name, &reason);
    if (!renamed) {
        setError(error, QString::fromStdString(reason));
        return std::nullopt;
    }
    // With the name unchanged, old and new cache paths are equal, and carryCache would delete the
    // caches.
    if (*renamed == take) return take;
    // When "a.mov" is renamed beside "a.mp4", the side file is copied so that "a.mp4" keeps its
    // own; otherwise it is moved. One already present under the new name is left as it is.
    if (!existsAtAll(sideFilePath(*renamed))) shared ? copySideFile(take, *renamed) : moveSideFile(take, *renamed);
    carryCache(peakFrom, peakCachePath(*renamed));
    carryCache(pitchFrom, pitchCachePath(*renamed));
    return renamed;
}

bool RecordingsStore::deleteTake(const fs::path& take, QString* error) const {
    if (!listedTakeInStore(take)) {
        setError(error, tr("That recording can't be deleted."));
        return false;
    }
    std::error_code ec;
    fs::remove(take, ec);
    if (ec) {
        setError(error, systemReason(ec));
        return false;
    }
    if (!sideFileShared(take)) removeSideFile(take);
    // The take is gone by now, so a cache that is missing or can't be removed doesn't turn the
    // result into a failure.
    fs::remove(peakCachePath(take), ec);
    fs::remove(pitchCachePath(take), ec);
    return true;
}

fs::path RecordingsStore::cacheFolderOf(const fs::path& folder) const {
    const auto relative = relativeFolder(folder);
    if (!relative) return {};
    // The root is handled apart because appending an empty path would leave a trailing separator.
    return relative->empty() ? m_caches / "peaks" : m_caches / "peaks" / *relative;
}

// The whole file name is kept, so "a.mov" and "a.mp4" have separate caches although they share a
// side file: a/x.mov below the root maps to peaks/a/x.mov.peak. A take outside the root gives an
// empty path.
fs::path RecordingsStore::peakCachePath(const fs::path& take) const {
    const fs::path folder = cacheFolderOf(take.parent_path());
    return folder.empty() ? fs::path{} : folder / (take.filename().string() + ".peak");
}

fs::path RecordingsStore::pitchCachePath(const fs::path& take) const {
    const fs::path folder = cacheFolderOf(take.parent_path());
    return folder.empty() ? fs::path{} : folder / (take.filename().string() + ".pitch");
}

}  // namespace ov
