// The recordings store: what is listed, and deleting, moving, copying and importing with side files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/TempDir.h"

using namespace QuilAudio;
namespace fs = std::filesystem;

namespace {

// These tests run the looper's recordings store against real files in a temporary folder and check
// both the returned results and what is left on disk. Each test lays out its files and folders
// with touch, calls the store through the Store fixture, then looks at the folder again with
// fs::exists or contents. The modification time matters only to the listing test, so touch leaves
// the time of writing in place when mtime is 0.
void touch(const fs::path& path, const std::string& text = "x", std::time_t mtime = 0) {
    std::ofstream(path) << text;
    if (mtime) {
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

std::string contents(const fs::path& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Record and session folder are the same directory, so a call with an empty folder argument
// reaches the files that the tests lay out. dir is declared before looper and therefore outlives
// it.
struct Store : ::testing::Test {
    ov::test::TempDir dir;
    AudioPlayRecLooper looper{48000.0, "store"};
    Store() {
        looper.setRecordPath(dir.path().string());
        looper.setSessionPath(dir.path().string());
    }
};

}  // namespace

TEST_F(Store, ListsTheAudioFilesNewestFirstOrByNameAndTheVisibleFolders) {
    touch(dir / "b take.WAV", "x", 1000);
    touch(dir / "a.mp3", "x", 3000);
    touch(dir / "C.aiff", "x", 2000);
    // The shared time of 500 puts these five behind the three dated files. With those three they
    // make the eight entries expected below, so n.txt counts as listed.
    for (const char* name : {"n.aif", "n.caf", "n.m4a", "n.mov", "n.txt"})
        touch(dir / name, "x", 500);
    // Files from here on carry the current time, so if one were listed it would also push a.mp3
    // from first place.
    touch(dir / "notes.pdf");
    touch(dir / ".b take.plist");
    touch(dir / "noextension");
    for (const char* folder : {"Takes", ".hidden", "Inbox", "CompatibleAppsCache", "more.wav"})
        fs::create_directory(dir / folder);

    std::vector<std::string> names;
    looper.listAudioFiles(names, dir.path().string(), 1);
    ASSERT_EQ(names.size(), 8u);
    // Only the first three are compared, because the other five tie on time.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"a.mp3", "C.aiff", "b take.WAV"}));
    looper.listAudioFiles(names, "", 0);  // the session folder, by name in any case
    // A plain byte comparison would put "C.aiff" first, since capitals sort before small letters.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"a.mp3", "b take.WAV", "C.aiff"}));

    looper.listFolders(names, "");
    std::sort(names.begin(), names.end());
    // "more.wav" is a folder despite its extension; the hidden one, Inbox and CompatibleAppsCache
    // are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Takes", "more.wav"}));
    // names still holds two folders here, so the empty result shows that a failed listing clears
    // it.
    looper.listFolders(names, (dir / "missing").string());
    EXPECT_TRUE(names.empty());
}

TEST_F(Store, DeletesMovesAndCopiesAListedFileWithItsSideFile) {
    fs::create_directory(dir / "Takes");
    touch(dir / "Take 3.wav", "audio");
    touch(dir / ".Take 3.plist", "side");
    touch(dir / "Other.wav", "other");

    EXPECT_TRUE(looper.copyAudioFile("Take 3.wav", "", (dir / "Takes").string()));
    EXPECT_EQ(contents(dir / "Takes" / "Take 3.wav"), "audio");
    EXPECT_EQ(contents(dir / "Takes" / ".Take 3.plist"), "side");
    EXPECT_TRUE(fs::exists(dir / "Take 3.wav"));
    // A name already in the destination is never overwritten.
    EXPECT_FALSE(looper.moveAudioFile("Take 3.wav", dir.path().string(), (dir / "Takes").string()));
    EXPECT_TRUE(fs::exists(dir / "Take 3.wav"));

    EXPECT_TRUE(looper.deleteAudioFile("Take 3.wav", dir.path().string()));
    EXPECT_FALSE(fs::exists(dir / "Take 3.wav"));
    EXPECT_FALSE(fs::exists(dir / ".Take 3.plist"));

    // Other.wav has no side file, and the move still succeeds.
    EXPECT_TRUE(looper.moveAudioFile("Other.wav", dir.path().string(), (dir / "Takes").string()));
    EXPECT_EQ(contents(dir / "Takes" / "Other.wav"), "other");
    EXPECT_FALSE(fs::exists(dir / "Other.wav"));
    // The file does exist at that relative path by now; a name containing a folder is refused all
    // the same.
    EXPECT_FALSE(looper.moveAudioFile("Takes/Other.wav", "", ""));
}

TEST_F(Store, RefusesNamesThatAreNotListed) {
    fs::create_directory(dir / "Takes");
    touch(dir / "Takes" / "keep.wav");
    touch(dir / "keep.pdf");
    fs::create_directory(dir / ".hidden");
    EXPECT_FALSE(looper.deleteAudioFile("keep.pdf", dir.path().string()));
    EXPECT_FALSE(looper.deleteAudioFile("Takes/keep.wav", dir.path().string()));
    EXPECT_FALSE(looper.deleteAudioFile("../keep.wav", (dir / "Takes").string()));
    EXPECT_FALSE(looper.deleteFolder(".hidden", dir.path().string()));
    // From Takes, ".." is the test's whole folder, so the checks below would fail if it were
    // followed.
    EXPECT_FALSE(looper.deleteFolder("..", (dir / "Takes").string()));
    EXPECT_TRUE(fs::exists(dir / "keep.pdf"));
    EXPECT_TRUE(fs::exists(dir / "Takes" / "keep.wav"));
    EXPECT_TRUE(fs::exists(dir / ".hidden"));

    // Takes still holds keep.wav: a listed folder goes together with its contents.
    EXPECT_TRUE(looper.deleteFolder("Takes", dir.path().string()));
    EXPECT_FALSE(fs::exists(dir / "Takes"));
}

TEST_F(Store, ImportsUnderTheFirstFreeNameAndCreatesTheRecordFolder) {
    ov::test::TempDir outside;
    touch(outside / "song.mp3", "one");
    const fs::path root = dir / "Documents";
    looper.setRecordPath(root.string());
    std::string first, second;
    // Documents does not exist yet. With true the source stays in place; with false, below, it is
    // gone after the import.
    ASSERT_TRUE(looper.importFile((outside / "song.mp3").string(), true, first));
    EXPECT_EQ(first, (root / "song.mp3").string());
    EXPECT_TRUE(fs::exists(outside / "song.mp3"));
    ASSERT_TRUE(looper.importFile((outside / "song.mp3").string(), false, second));
    // The number goes before the extension, so the import keeps its file type.
    EXPECT_EQ(second, (root / "song-1.mp3").string());
    EXPECT_FALSE(fs::exists(outside / "song.mp3"));
    EXPECT_EQ(contents(second), "one");
    std::string none;
    EXPECT_FALSE(looper.importFile((outside / "missing.wav").string(), true, none));
}
