#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/PropertyList.h"
#include "base/UnzipArchive.h"
#include "base/XmlDocument.h"
#include "support/TempDir.h"

namespace {

TEST(FileIO, WritesAndReadsBack) {
    ov::test::TempDir dir;
    const auto path = dir / "a.xml";
    ASSERT_TRUE(ov::writeFileAtomically(path, "first"));
    ASSERT_TRUE(ov::writeFileAtomically(path, "second"));
    std::string bytes;
    ASSERT_TRUE(ov::readFile(path, bytes));
    EXPECT_EQ(bytes, "second");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A name at the file system's limit is written too, though its temporary name would be longer: in ASCII and in
// characters of two bytes (the temporary name is cut at a character).
TEST(FileIO, WritesANameAsLongAsTheFileSystemTakes) {
    for (const std::string& name : {std::string(255, 'n'), std::string(250, 'n') + ".pdf", [] {
                                        std::string s;
                                        for (int i = 0; i < 127; ++i)
                                            s += "\xc3\xa9";
                                        return s + "x";
                                    }()}) {
        ov::test::TempDir dir;
        ASSERT_TRUE(ov::writeFileAtomically(dir / name, "long")) << name.size();
        std::string bytes;
        ASSERT_TRUE(ov::readFile(dir / name, bytes));
        EXPECT_EQ(bytes, "long");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

TEST(FileIO, FailedWriteKeepsOldFileAndSaysWhy) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ov::test::TempDir dir;
    const auto path = dir / "a.xml";
    ASSERT_TRUE(ov::writeFileAtomically(path, "kept"));
    chmod(dir.path().c_str(), 0500);
    std::string error;
    EXPECT_FALSE(ov::writeFileAtomically(path, "lost", &error));
    EXPECT_FALSE(error.empty());
    chmod(dir.path().c_str(), 0700);
    std::string bytes;
    ASSERT_TRUE(ov::readFile(path, bytes));
    EXPECT_EQ(bytes, "kept");
}

TEST(FileIO, MissingFolderIsReported) {
    std::string error;
    EXPECT_FALSE(ov::writeFileAtomically("/nonexistent-folder/x.xml", "data", &error));
    EXPECT_NE(error.find("nonexistent-folder"), std::string::npos);
}

// What a program stopped mid-write leaves goes at the next launch; files that only look alike stay.
TEST(FileIO, LeftoverTemporariesAreRemovedAndNothingElse) {
    ov::test::TempDir dir;
    const char* leftovers[] = {"..met_presets.xml.tmpe0dbbe43", "..config.xml.tmp0000ffff"};
    const char* keep[] = {".met_presets.xml", "notes.tmp01234567", ".take.tmpnothex!", ".a.tmp0123abc", ".tmp"};
    for (const char* name : leftovers)
        ASSERT_TRUE(ov::writeFileAtomically(dir / name, "half"));
    for (const char* name : keep)
        ASSERT_TRUE(ov::writeFileAtomically(dir / name, "mine"));

    EXPECT_EQ(ov::removeLeftoverTemporaries(dir.path()), 2);
    for (const char* name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const char* name : keep)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_EQ(ov::removeLeftoverTemporaries(dir / "missing"), 0);
}

// A copy takes only a free name: it never replaces a file, and whether it is made or not, it leaves nothing else.
TEST(FileIO, ACopyTakesOnlyAFreeNameAndLeavesNothingElse) {
    ov::test::TempDir dir;
    ASSERT_TRUE(ov::writeFileAtomically(dir / "from.wav", "new"));
    ASSERT_TRUE(ov::writeFileAtomically(dir / "taken.wav", "mine"));
    std::string error;
    EXPECT_FALSE(ov::copyFileNoReplace(dir / "from.wav", dir / "taken.wav", &error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_FALSE(ov::copyFileNoReplace(dir / "missing.wav", dir / "free.wav", &error));
    ASSERT_TRUE(ov::copyFileNoReplace(dir / "from.wav", dir / "copy.wav", &error)) << error;
    std::string bytes;
    ASSERT_TRUE(ov::readFile(dir / "copy.wav", bytes));
    EXPECT_EQ(bytes, "new");
    ASSERT_TRUE(ov::readFile(dir / "taken.wav", bytes));
    EXPECT_EQ(bytes, "mine");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy.wav", "from.wav", "taken.wav"}));
}

// What sits where a file is expected may be anything a user or another program put there. Every reader of files
// refuses all but a regular file, at once and with a reason naming it: a FIFO with no writer must not hold it in
// open(), a device must not be read without end, and a folder must not throw out of the stream.
TEST(FileIO, EveryReaderTakesOnlyRegularFiles) {
    ov::test::TempDir dir;
    const auto folder = dir / "folder.xml";
    std::filesystem::create_directory(folder);
    const auto fifo = dir / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = dir / "zero.xml";
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto toFolder = dir / "to-folder.xml";
    std::filesystem::create_directory_symlink(folder, toFolder);
    const std::filesystem::path hostile[] = {folder, fifo, zero, toFolder, "/dev/null"};

    const std::vector<std::pair<const char*, std::function<bool(const std::filesystem::path&, std::string&)>>> readers =
        {
            {"readFile",
             [](const auto& p, std::string& error) {
                 std::string bytes;
                 return ov::readFile(p, bytes, &error);
             }},
            {"XmlDocument",
             [](const auto& p, std::string& error) {
                 ov::XmlDocument document;
                 const bool ok = document.loadFile(p);
                 error = document.error();
                 return ok;
             }},
            {"loadPlist",
             [](const auto& p, std::string& error) {
                 ov::PlistValue value;
                 return ov::loadPlist(p, value, &error);
             }},
            {"UnzipArchive",
             [](const auto& p, std::string& error) {
                 ov::UnzipArchive zip(p);
                 error = zip.error();
                 return zip.isOpen();
             }},
            {"ZipWriter",
             [&dir](const auto& p, std::string& error) {
                 ov::ZipWriter zip(dir / "out.zip");
                 const bool ok = zip.addFile("entry", p);
                 error = zip.error();
                 return ok;
             }},
        };
    for (const auto& [name, read] : readers) {
        for (const auto& path : hostile) {
            std::string error;
            EXPECT_FALSE(read(path, error)) << name << ": " << path;
            EXPECT_NE(error.find(path.string()), std::string::npos) << name << ": " << path << ": " << error;
        }
    }
    std::string error;
    std::string bytes;
    ov::readFile(folder, bytes, &error);
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

// The limit holds whatever size the file reports: a file of the kernel's says 0 and is read only to the limit.
// The program's own files and folders are its user's alone whatever the umask, also a copy of a file everybody may
// read (an import); a file the user exports takes the mode that the umask the program started with gives.
TEST(FileIO, OwnFilesArePrivateAndExportsKeepTheUsersUmask) {
    ov::test::TempDir dir;
    namespace fs = std::filesystem;
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    for (const mode_t user : {mode_t(0), mode_t(022), mode_t(027)}) {
        const mode_t saved = ::umask(user);
        ov::keepOwnFilesPrivate();
        const fs::path own = dir / ("own" + std::to_string(user)), exported = dir / ("exported" + std::to_string(user));
        fs::create_directories(own / "folder");
        ASSERT_TRUE(ov::writeFileAtomically(own / "file", "settings"));
        ASSERT_TRUE(ov::writeExportedFile(exported, "a copy"));
        ASSERT_TRUE(ov::writeExportedFile(dir / ("original" + std::to_string(user)), "a track"));
        fs::permissions(dir / ("original" + std::to_string(user)), fs::perms(0666));
        ASSERT_TRUE(ov::copyFileNoReplace(dir / ("original" + std::to_string(user)), own / "imported"));
        ::umask(saved);
        EXPECT_EQ(mode(own / "folder"), fs::perms::owner_all) << user;
        EXPECT_EQ(mode(own / "file"), fs::perms::owner_read | fs::perms::owner_write) << user;
        EXPECT_EQ(mode(own / "imported"), fs::perms::owner_read | fs::perms::owner_write) << user;
        EXPECT_EQ(mode(exported), fs::perms(0666 & ~user)) << user;
        EXPECT_EQ(ov::exportedFileMode(), fs::perms(0666 & ~user));
    }
}

TEST(FileIO, ReadingStopsAtTheLimit) {
    ov::test::TempDir dir;
    const auto path = dir / "a.xml";
    ASSERT_TRUE(ov::writeFileAtomically(path, std::string(100, 'x')));
    std::string bytes;
    std::string error;
    EXPECT_TRUE(ov::readFile(path, bytes, &error, 100));
    EXPECT_EQ(bytes.size(), 100u);
    bytes = "kept";
    EXPECT_FALSE(ov::readFile(path, bytes, &error, 99));
    EXPECT_NE(error.find("larger than the limit of 99 bytes"), std::string::npos) << error;
    EXPECT_EQ(bytes, "kept");

    ASSERT_EQ(std::filesystem::file_size("/proc/self/maps"), 0u);
    EXPECT_TRUE(ov::readFile("/proc/self/maps", bytes, &error));
    EXPECT_GT(bytes.size(), 64u);
    EXPECT_FALSE(ov::readFile("/proc/self/maps", bytes, &error, 64));
}

}  // namespace
