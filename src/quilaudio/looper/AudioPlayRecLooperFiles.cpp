// The recordings store: listing, deleting, moving, copying and importing takes with their side files.

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "base/FileNames.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"

namespace fs = std::filesystem;

namespace QuilAudio {
namespace {

// Kept without the dot and matched without regard to case. Deleting, moving and copying look the
// name up in the listing first, so a type missing here is refused by them too.
constexpr std::array<std::string_view, 8> kListedExtensions = {"wav", "aif", "aiff", "caf", "mp3", "m4a", "mov", "txt"};
// Compared exactly, case included. deleteFolder goes by the same listing, so it refuses these
// names as well.
constexpr std::array<std::string_view, 2> kUnlistedFolders = {"CompatibleAppsCache", "Inbox"};

bool listedExtension(const fs::path& name) {
    std::string ext = name.extension().string();
    // No extension gives "" and a trailing dot gives ".", and neither leaves anything to compare.
    // A file named just ".wav" counts as having no extension, while "take.WAV" goes on as "WAV"
    // and matches.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    return std::any_of(kListedExtensions.begin(), kListedExtensions.end(), [&](std::string_view e) {
        return e.size() == ext.size() && strncasecmp(e.data(), ext.data(), e.size()) == 0;
    });
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Moves or copies one entry, never over an existing one.
bool transfer(const fs::path& from, const fs::path& to, bool copy) {
    std::error_code ec;
    // Looks at the link itself, not at what it points to, so even a dangling link blocks the
    // target. Without this check rename would silently replace an existing file.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return false;
    if (copy) return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    // Another file system: copy, then remove the original.
    if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) return false;
    fs::remove(from, ec);
    return true;
}

}  // namespace

std::string AudioPlayRecLooper::sideFileName(const std::string& mediaName) {
    // "take.wav" gives ".take.plist" and "a.b.wav" gives ".a.b.plist": only the last extension is
    // replaced. As plist is not a listed extension, side files stay out of the listing.
    return "." + fs::path(mediaName).stem().string() + ".plist";
}

// Mode 1 sorts by modification time, newest first; any other mode sorts by name, ignoring case. An
// empty folder name means the session folder, and a folder that can't be opened gives an empty
// list.
void AudioPlayRecLooper::listAudioFiles(std::vector<std::string>& names, const std::string& folder, int mode) const {
    names.clear();
    const fs::path dir = folder.empty() ? fs::path(sessionPath()) : fs::path(folder);
    std::error_code ec;
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const fs::path name = it->path().filename();
        if (!listedExtension(name)) continue;
        Entry entry{name.string(), {}};
        if (mode == 1) {
            struct stat st {};
            // The file may have gone since the directory was read; without a time it can't be
            // sorted, so it is left out.
            if (::stat(it->path().c_str(), &st) != 0) continue;
            entry.modified = st.st_mtim;
        }
        entries.push_back(std::move(entry));
    }
    if (mode == 1) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            // Nanoseconds decide only within the same second: 100 s + 5 ns comes before 100 s + 2
            // ns, and both come before 99 s + 900 ns.
            if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
            return a.modified.tv_nsec > b.modified.tv_nsec;
        });
    } else {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    }
    for (auto& e : entries)
        names.push_back(std::move(e.name));
}

// Names come in the order the directory gives them, unsorted. Hidden folders are left out, which
// also keeps deleteFolder from removing them.
void AudioPlayRecLooper::listFolders(std::vector<std::string>& names, const std::string& folder) const {
    names.clear();
    const fs::path dir = folder.empty() ? fs::path(sessionPath()) : fs::path(folder);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (std::find(kUnlistedFolders.begin(), kUnlistedFolders.end(), name) != kUnlistedFolders.end()) continue;
        names.push_back(name);
    }
}

bool AudioPlayRecLooper::deleteAudioFile(const std::string& name, const std::string& folder) const {
    std::vector<std::string> listed;
    listAudioFiles(listed, folder, 1);
    // The listing holds bare file names, so a name with a path in it, such as "../take.wav", finds
    // no match and nothing is touched.
    if (!contains(listed, name)) return false;
    const fs::path dir = folder.empty() ? fs::path(sessionPath()) : fs::path(folder);
    std::error_code ec;
    // The result is settled before ec is reused for the side file. Many takes may have none, and
    // removing a missing file is no error.
    const bool removed = fs::remove(dir / name, ec) && !ec;
    fs::remove(dir / sideFileName(name), ec);
    return removed;
}

bool AudioPlayRecLooper::deleteFolder(const std::string& name, const std::string& parent) const {
    std::vector<std::string> listed;
    listFolders(listed, parent);
    if (!contains(listed, name)) return false;
    const fs::path dir = (parent.empty() ? fs::path(sessionPath()) : fs::path(parent)) / name;
    std::error_code ec;
    // Removes the folder with all its contents. The count returned isn't used: only ec tells
    // whether something went wrong on the way.
    fs::remove_all(dir, ec);
    return !ec;
}

bool AudioPlayRecLooper::moveAudioFile(const std::string& name, const std::string& from, const std::string& to) const {
    std::vector<std::string> listed;
    listAudioFiles(listed, from, 1);
    // An empty source means the session folder, but an empty destination is refused.
    if (to.empty() || !contains(listed, name)) return false;
    const fs::path source = from.empty() ? fs::path(sessionPath()) : fs::path(from);
    // The take goes first, so a refused move leaves the side file where it was. The side file's
    // own result is not passed on: true speaks for the take alone.
    if (!transfer(source / name, fs::path(to) / name, false)) return false;
    std::error_code ec;
    if (fs::exists(source / sideFileName(name), ec))
        transfer(source / sideFileName(name), fs::path(to) / sideFileName(name), false);
    return true;
}

bool AudioPlayRecLooper::copyAudioFile(const std::string& name, const std::string& from, const std::string& to) const {
    std::vector<std::string> listed;
    listAudioFiles(listed, from, 1);
    if (to.empty() || !contains(listed, name)) return false;
    const fs::path source = from.empty() ? fs::path(sessionPath()) : fs::path(from);
    if (!transfer(source / name, fs::path(to) / name, true)) return false;
    std::error_code ec;
    if (fs::exists(source / sideFileName(name), ec))
        transfer(source / sideFileName(name), fs::path(to) / sideFileName(name), true);
    return true;
}

bool AudioPlayRecLooper::importFile(const std::string& path, bool copy, std::string& newPath) const {
    const fs::path source(path);
    const fs::path root(recordPath());
    std::error_code ec;
    if (root.empty() || !fs::is_regular_file(source, ec)) return false;
    // An error here isn't checked, because a missing folder makes the transfer below fail and the
    // import then returns false.
    fs::create_directories(root, ec);
    const ov::FreeNameStyle style{"-", 1, true};
    // Someone may take the free name first; ask again then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path target = ov::freePathIn(root, source.filename().string(), style);
        if (target.empty()) return false;
        if (transfer(source, target, copy)) {
            newPath = target.string();
            return true;
        }
        // A free target after a failed transfer means that the name wasn't the problem, so another
        // attempt would not help. If something is there now, the name was taken in between and a
        // new one is asked for.
        if (fs::symlink_status(target, ec).type() == fs::file_type::not_found) return false;
    }
    return false;
}

}  // namespace QuilAudio
