// The recordings store: what a folder lists, the names a user may type, and how takes, folders and everything
// that belongs to a take move and go together.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "SoundFiles.h"
#include "app/media/PlaybackSideFile.h"
#include "app/media/RecordingsStore.h"
#include "support/FolderContents.h"
#include "support/TempDir.h"

using namespace ov;
namespace fs = std::filesystem;

namespace {

// Writes a small file, making its folders first and replacing old content. An mtime of 0 leaves
// the current time; another value is seconds since the epoch, so a file given 3000 is newer than
// one given 2000.
void touch(const fs::path& path, const std::string& text = "x", std::time_t mtime = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    if (mtime) {
        // Set after the temporary stream has closed at the end of its statement, since a later
        // write would stamp the file with the current time again.
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// Gives each test a fresh store in a temporary folder. The members depend on each other in
// declaration order, dir first and store last. The root sits two levels down, so tests can place
// files beside and above it and check that they stay untouched.
struct Store : ::testing::Test {
    test::TempDir dir;
    fs::path root = dir / "Documents" / "Recordings";
    fs::path caches = dir / "caches";
    RecordingsStore store{root, caches};
    Store() { fs::create_directories(root); }

    /// A take in `folder` with both caches and its side file.
    fs::path takeWithCompanions(const fs::path& folder, const std::string& name) {
        const fs::path take = folder / name;
        // The text names both the kind of file and the take, so a test can tell after a move or
        // rename which file arrived, not merely that one exists.
        touch(take, "audio of " + name);
        touch(store.peakCachePath(take), "peaks of " + name);
        touch(store.pitchCachePath(take), "pitch of " + name);
        touch(sideFilePath(take), "side of " + name);
        return take;
    }
};

}  // namespace

TEST_F(Store, ListsVisibleFoldersAndTakesNewestFirstWithTheirLengths) {
    test::writeWav(root / "b take.WAV", 48000, 2, 1.5);
    touch(root / "a.mp3", "not really audio", 3000);
    touch(root / "C.aiff", "x", 2000);
    // The WAV was just written and would be the newest; the time 1000 puts it behind a.mp3 (3000)
    // and C.aiff (2000).
    utimensat(AT_FDCWD, (root / "b take.WAV").c_str(), std::array<timespec, 2>{{{1000, 0}, {1000, 0}}}.data(), 0);
    // Five takes share the time 500, so they come last and only their names can order them. The
    // list shows that .txt counts as a take here.
    for (const char* name : {"n.aif", "n.caf", "n.m4a", "n.mov", "n.txt"})
        touch(root / name, "x", 500);
    for (const char* name : {"notes.pdf", ".b take.plist", "noextension", ".hidden.wav"})
        touch(root / name);
    // A folder named like a sound belongs to the folders, not the takes; "Inbox" and
    // "CompatibleAppsCache" are left out although they are visible.
    for (const char* folder : {"Takes", ".hidden", "Inbox", "CompatibleAppsCache", "more.wav"})
        fs::create_directory(root / folder);

    const FolderListing listing = store.list(root);
    // Three dated files and the five of time 500 make 8; the pdf, the hidden files and the name
    // without an extension don't count.
    ASSERT_EQ(listing.takes.size(), 8u);
    EXPECT_EQ(listing.takes[0].name, "a.mp3");
    EXPECT_EQ(listing.takes[1].name, "C.aiff");
    EXPECT_EQ(listing.takes[2].name, "b take.WAV");
    EXPECT_EQ(listing.takes[2].path, root / "b take.WAV");
    EXPECT_NEAR(listing.takes[2].seconds, 1.5, 1e-9);
    EXPECT_LT(listing.takes[0].seconds, 0.0) << "a file that can't be read has no length";
    // Sorted in a copy, because this test doesn't fix the order in which folders are listed.
    auto folders = listing.folders;
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"Takes", "more.wav"}));

    std::vector<std::string> sameTime;
    for (std::size_t i = 3; i < listing.takes.size(); ++i)
        sameTime.push_back(listing.takes[i].name);
    EXPECT_TRUE(std::is_sorted(sameTime.begin(), sameTime.end())) << "takes of one time go by name";

    EXPECT_TRUE(store.list(root / "missing").takes.empty());
    touch(dir / "Documents" / "outside.wav");
    EXPECT_TRUE(store.list(dir / "Documents").takes.empty()) << "a folder outside the store lists nothing";
    // This path starts with the root but leads to its parent, where outside.wav now stands, so
    // comparing the beginning of the path would not be enough.
    EXPECT_TRUE(store.list(root / "..").takes.empty());
}

TEST_F(Store, TypedFolderNamesAreOnePathComponentThatTheListingShows) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    for (const Case& c :
         {Case{"Takes", true}, Case{"  Spring concert ", true}, Case{"Ünïcode ♪", true}, Case{"../x", false},
          Case{"a/b", false}, Case{"a\\b", false}, Case{".hidden", false}, Case{"..", false}, Case{"Inbox", false},
          Case{"CompatibleAppsCache", false}, Case{"", false}, Case{"   ", false}, Case{"tab\there", false}}) {
        QString reason;
        const auto made = store.makeFolder(root, QString::fromUtf8(c.typed), &reason);
        EXPECT_EQ(made.has_value(), c.accepted) << c.typed;
        if (made) {
            // The parent must be the root itself, which shows that the typed text became exactly
            // one path component.
            EXPECT_EQ(made->parent_path(), root) << c.typed;
            EXPECT_TRUE(fs::is_directory(*made));
        } else {
            EXPECT_FALSE(reason.isEmpty()) << c.typed;
        }
    }
    // A refusal must leave nothing behind, not even the first part of "a/b".
    EXPECT_FALSE(fs::exists(dir / "Documents" / "x"));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_FALSE(fs::exists(root / ".hidden"));
    // The three accepted names: Takes, the spring concert and the Unicode one.
    EXPECT_EQ(store.list(root).folders.size(), 3u);
}

// Making a folder never fails over a taken name: the first free number from 1 is appended, and a
// plain file blocks a name just as a folder does.
TEST_F(Store, ATakenFolderNameIsNumberedAfterTheTypedName) {
    EXPECT_EQ(store.makeFolder(root, "Takes"), root / "Takes");
    EXPECT_EQ(store.makeFolder(root, "Takes"), root / "Takes-1");
    EXPECT_EQ(store.makeFolder(root, "Takes"), root / "Takes-2");
    touch(root / "Loose");  // a file takes the name too
    EXPECT_EQ(store.makeFolder(root, "Loose"), root / "Loose-1");
    EXPECT_FALSE(store.makeFolder(dir.path(), "Elsewhere")) << "only folders of the store";
    EXPECT_FALSE(fs::exists(dir / "Elsewhere"));
}

TEST_F(Store, DeletingATakeTakesItsCachesSoThatANewTakeOfThatNameStartsClean) {
    const fs::path take = takeWithCompanions(root / "Lessons", "Take 1.wav");
    const fs::path peak = store.peakCachePath(take);
    // The cache path repeats the take's path below the root, so takes of one name in different
    // folders keep separate caches.
    EXPECT_EQ(peak, caches / "peaks" / "Lessons" / "Take 1.wav.peak");

    ASSERT_TRUE(store.deleteTake(take));
    EXPECT_FALSE(fs::exists(take));
    EXPECT_FALSE(fs::exists(peak));
    EXPECT_FALSE(fs::exists(store.pitchCachePath(take)));
    EXPECT_FALSE(fs::exists(sideFilePath(take)));
    EXPECT_FALSE(store.deleteTake(take)) << "already gone";
}

TEST_F(Store, ASideFileSharedByTakesOfOneNameStaysWhileOneOfThemRemains) {
    const fs::path wav = takeWithCompanions(root, "x.wav");
    const fs::path m4a = root / "x.m4a";
    touch(m4a, "compressed");
    // Both names reduce to ".x.plist", the case this test is about.
    ASSERT_EQ(sideFilePath(wav), sideFilePath(m4a));

    ASSERT_TRUE(store.deleteTake(wav));
    EXPECT_TRUE(fs::exists(sideFilePath(m4a))) << "the m4a still uses it";
    ASSERT_TRUE(store.deleteTake(m4a));
    EXPECT_FALSE(fs::exists(sideFilePath(m4a))) << "the last one takes it";
}

TEST_F(Store, MovingATakeCarriesItsCachesAndSideFileAndNeverReplacesAFile) {
    const fs::path take = takeWithCompanions(root, "Take 2.wav");
    // This sibling shares the side file, so the move has to leave one behind as well as bring one
    // along.
    touch(root / "Take 2.m4a", "sibling");
    fs::create_directory(root / "Lessons");

    const auto moved = store.moveTake(take, root / "Lessons");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, root / "Lessons" / "Take 2.wav");
    EXPECT_EQ(test::fileContents(*moved), "audio of Take 2.wav");
    EXPECT_FALSE(fs::exists(take));
    EXPECT_EQ(test::fileContents(store.peakCachePath(*moved)), "peaks of Take 2.wav");
    EXPECT_EQ(test::fileContents(store.pitchCachePath(*moved)), "pitch of Take 2.wav");
    EXPECT_FALSE(fs::exists(store.peakCachePath(take)));
    EXPECT_EQ(test::fileContents(sideFilePath(*moved)), "side of Take 2.wav");
    EXPECT_TRUE(fs::exists(sideFilePath(root / "Take 2.m4a"))) << "the sibling left behind keeps its side file";

    // Back up to the root, where a file of that name now stands: refused, both files kept.
    touch(root / "Take 2.wav", "newer take");
    QString error;
    EXPECT_FALSE(store.moveTake(*moved, root, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::fileContents(root / "Take 2.wav"), "newer take");
    EXPECT_EQ(test::fileContents(*moved), "audio of Take 2.wav");

    // Nothing moves out of the store or into a folder that isn't there.
    EXPECT_FALSE(store.moveTake(*moved, dir.path()));
    EXPECT_FALSE(store.moveTake(*moved, root / "Missing"));
    touch(dir / "mine.wav");
    EXPECT_FALSE(store.moveTake(dir / "mine.wav", root));
    EXPECT_TRUE(fs::exists(dir / "mine.wav"));
}

TEST_F(Store, FoldersAreRenamedAndDeletedWithTheirCachesButNeverTheRootOrAnythingOutside) {
    const fs::path take = takeWithCompanions(root / "Old", "Take.wav");
    touch(root / "New" / "keep.wav");

    // Unlike making a folder, renaming one refuses a taken name instead of numbering it.
    EXPECT_FALSE(store.renameFolder(root / "Old", "New")) << "never over another folder";
    EXPECT_FALSE(store.renameFolder(root / "Old", "../Up"));
    const auto renamed = store.renameFolder(root / "Old", "Lessons");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(test::fileContents(*renamed / "Take.wav"), "audio of Take.wav");
    EXPECT_EQ(test::fileContents(store.peakCachePath(*renamed / "Take.wav")), "peaks of Take.wav");
    // The cache folder moves along with the takes; left behind, it would be found by a later
    // folder called "Old".
    EXPECT_FALSE(fs::exists(caches / "peaks" / "Old"));

    ASSERT_TRUE(store.deleteFolder(*renamed));
    EXPECT_FALSE(fs::exists(*renamed));
    EXPECT_FALSE(fs::exists(caches / "peaks" / "Lessons"));

    fs::create_directory(root / ".hidden");
    fs::create_directories(dir / "Music" / "Album");
    // The last path climbs out through the root and comes down in Music, so it names an outside
    // folder while beginning like an inside one.
    for (const fs::path& refused : {root, root / ".hidden", root / "Missing", dir / "Music", dir / "Music" / "Album",
                                    root / ".." / ".." / "Music"})
        EXPECT_FALSE(store.deleteFolder(refused)) << refused;
    EXPECT_TRUE(fs::exists(root / "New" / "keep.wav"));
    EXPECT_TRUE(fs::exists(dir / "Music" / "Album"));
    EXPECT_TRUE(fs::exists(root / ".hidden"));
}

TEST_F(Store, CopyingATakeKeepsTheOriginalAndNeverReplacesAFile) {
    const fs::path take = takeWithCompanions(root, "Take 3.wav");
    fs::create_directory(root / "Takes");
    const auto copy = store.copyTake(take, root / "Takes");
    ASSERT_TRUE(copy);
    EXPECT_EQ(test::fileContents(*copy), "audio of Take 3.wav");
    EXPECT_EQ(test::fileContents(sideFilePath(*copy)), "side of Take 3.wav");
    EXPECT_EQ(test::fileContents(take), "audio of Take 3.wav");
    EXPECT_EQ(test::fileContents(sideFilePath(take)), "side of Take 3.wav");

    // The copy is changed first, so that a second copy written over it would show in its contents.
    touch(*copy, "changed since");
    EXPECT_FALSE(store.copyTake(take, root / "Takes"));
    EXPECT_EQ(test::fileContents(*copy), "changed since");
    EXPECT_FALSE(store.copyTake(take, dir.path())) << "only into the store";
}

TEST_F(Store, OnlyWhatTheListingShowsIsDeleted) {
    touch(root / "keep.pdf");
    touch(root / ".hidden.wav");
    touch(root / "Takes" / "keep.wav");
    fs::create_directories(root / "Takes" / "Inbox");
    // Four reasons to refuse: not a take's extension, a hidden name, a folder instead of a file,
    // and nothing there.
    for (const fs::path& refused : {root / "keep.pdf", root / ".hidden.wav", root / "Takes", root / "missing.wav"})
        EXPECT_FALSE(store.deleteTake(refused)) << refused;
    // The reserved name is refused in a subfolder too, not just directly below the root.
    EXPECT_FALSE(store.deleteFolder(root / "Takes" / "Inbox"));
    // This resolves to the root, which must not be deleted by a roundabout path either.
    EXPECT_FALSE(store.deleteFolder(root / "Takes" / ".."));
    EXPECT_TRUE(fs::exists(root / "keep.pdf"));
    EXPECT_TRUE(fs::exists(root / ".hidden.wav"));
    EXPECT_TRUE(fs::exists(root / "Takes" / "Inbox"));
    EXPECT_TRUE(fs::exists(root / "Takes" / "keep.wav"));
}

TEST_F(Store, RenamingATakeKeepsItInItsFolderWithItsCompanions) {
    const fs::path take = takeWithCompanions(root, "Take 4.wav");
    touch(root / "Etude.wav", "another take");
    // The typed path is reduced to "Etude". As Etude.wav exists, the take becomes "Etude 2.wav"
    // and keeps its own extension.
    const auto renamed = store.renameTake(take, "../Etude");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, root / "Etude 2.wav") << "one safe name in its own folder, never over another take";
    EXPECT_EQ(test::fileContents(root / "Etude.wav"), "another take");
    EXPECT_EQ(test::fileContents(*renamed), "audio of Take 4.wav");
    EXPECT_EQ(test::fileContents(sideFilePath(*renamed)), "side of Take 4.wav");
    EXPECT_EQ(test::fileContents(store.peakCachePath(*renamed)), "peaks of Take 4.wav");
    EXPECT_FALSE(fs::exists(store.peakCachePath(take)));
    EXPECT_FALSE(fs::exists(sideFilePath(take)));
    EXPECT_FALSE(store.renameTake(*renamed, "   "));
}

TEST_F(Store, ARenameDropsOnlyATypedMediaExtension) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    // In "Session 10.30.15" the ending ".15" is no media extension and stays. A typed ".mp3" or
    // ".WAV" is dropped, and the take's own ".wav" is added, since a rename doesn't convert the
    // sound.
    for (const Case& c : {Case{"Session 10.30.15", "Session 10.30.15.wav"}, Case{"Etude.mp3", "Etude.wav"},
                          Case{"Etude.WAV", "Etude.wav"}, Case{"v1.2 final", "v1.2 final.wav"}}) {
        const fs::path take = root / "Take.wav";
        touch(take);
        const auto renamed = store.renameTake(take, c.typed);
        ASSERT_TRUE(renamed) << c.typed;
        EXPECT_EQ(renamed->filename(), c.expected) << c.typed;
        // Two cases expect "Etude.wav"; if the first result stayed, the second would be numbered.
        fs::remove(*renamed);
    }
}

TEST_F(Store, NothingReachedThroughASymlinkOutsideTheStoreIsRenamedMovedOrDeleted) {
    const fs::path outside = dir / "Elsewhere";
    touch(outside / "Keep.wav", "kept");
    fs::create_symlink(outside, root / "Linked");
    // The link itself lies in the root under a valid take name, so only following it shows that
    // the file is elsewhere.
    fs::create_symlink(outside / "Keep.wav", root / "Alias.wav");
    touch(root / "Lessons" / "Take.wav");

    EXPECT_FALSE(store.deleteTake(root / "Linked" / "Keep.wav"));
    EXPECT_FALSE(store.deleteTake(root / "Alias.wav"));
    EXPECT_FALSE(store.renameTake(root / "Linked" / "Keep.wav", "Gone"));
    EXPECT_FALSE(store.moveTake(root / "Linked" / "Keep.wav", root));
    // The destination is checked like the source: a real take must not leave through a linked
    // folder.
    EXPECT_FALSE(store.moveTake(root / "Lessons" / "Take.wav", root / "Linked"));
    EXPECT_FALSE(store.copyTake(root / "Lessons" / "Take.wav", root / "Linked"));
    // Two steps up from Lessons is the folder above the root.
    EXPECT_FALSE(store.moveTake(root / "Lessons" / "Take.wav", root / "Lessons" / ".." / ".."));
    EXPECT_FALSE(store.deleteFolder(root / "Linked"));
    EXPECT_FALSE(store.renameFolder(root / "Linked", "Mine"));
    EXPECT_TRUE(store.list(root / "Linked").takes.empty());
    // Nor are the links listed, so the browser never walks (and records) out of the store.
    const FolderListing listing = store.list(root);
    EXPECT_EQ(listing.folders, std::vector<std::string>{"Lessons"});
    EXPECT_TRUE(listing.takes.empty());
    // An exact listing catches a file brought in as well as one taken away.
    EXPECT_EQ(test::namesIn(outside), std::vector<std::string>{"Keep.wav"});
    EXPECT_EQ(test::fileContents(outside / "Keep.wav"), "kept");
    EXPECT_TRUE(fs::exists(root / "Lessons" / "Take.wav"));
}
