// Writing zip archives: what goes in comes out through the archive reader, and a failure or a cancel leaves
// nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/UnzipArchive.h"
#include "base/ZipArchive.h"
#include "support/FolderContents.h"
#include "support/TempDir.h"

using namespace ov;
namespace fs = std::filesystem;

// The first test packs two files and reads the archive back to compare names and bytes; the second
// makes four calls that must not finish, then looks at the output folder once for all of them.
TEST(ZipArchive, PacksEachFileUnderItsNameAndNumbersANameMetTwice) {
    test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a" / "Take.wav") << "first take";
    std::ofstream(dir / "b" / "Take.wav") << std::string(200000, 'x');
    // The archive gets a folder of its own, so the listing below would also show a temporary file
    // left beside it.
    fs::create_directories(dir / "out");
    std::vector<double> shares;
    ASSERT_EQ(writeZipArchive(dir / "out" / "Takes.zip", {dir / "a" / "Take.wav", dir / "b" / "Take.wav"},
                              [&](double p) {
                                  shares.push_back(p);
                                  return true;
                              }),
              ZipStatus::Done);
    EXPECT_EQ(test::namesIn(dir / "out"), std::vector<std::string>{"Takes.zip"});
    EXPECT_FALSE(shares.empty());
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);

    UnzipArchive archive(dir / "out" / "Takes.zip");
    std::vector<std::string> entries;
    ASSERT_TRUE(archive.listEntries(entries));
    // Entries keep the order of the input list, and the number goes before the extension so the
    // second file stays a .wav.
    EXPECT_EQ(entries, (std::vector<std::string>{"Take.wav", "Take 2.wav"}));
    archive.setDestination(dir / "unpacked");
    ASSERT_TRUE(archive.extractAll());
    EXPECT_EQ(test::fileContents(dir / "unpacked" / "Take.wav"), "first take");
    EXPECT_EQ(test::fileContents(dir / "unpacked" / "Take 2.wav"), std::string(200000, 'x'));
}

TEST(ZipArchive, AFailureOrACancelLeavesNoArchiveAndNoPartOfOne) {
    test::TempDir dir;
    std::ofstream(dir / "one.wav") << std::string(300000, 'y');
    fs::create_directories(dir / "out");
    std::string error;
    EXPECT_EQ(writeZipArchive(dir / "out" / "x.zip", {}, {}, &error), ZipStatus::Failed);
    // One readable file is not enough: a single missing source fails the whole call.
    EXPECT_EQ(writeZipArchive(dir / "out" / "x.zip", {dir / "one.wav", dir / "missing.wav"}, {}, &error),
              ZipStatus::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(writeZipArchive(dir / "nowhere" / "x.zip", {dir / "one.wav"}, {}, &error), ZipStatus::Failed);
    // The callback answers false from a share of 0.1 on, so 0.05 goes on and 0.1 cancels, which
    // has a status apart from Failed.
    EXPECT_EQ(writeZipArchive(
                  dir / "out" / "x.zip", {dir / "one.wav"}, [](double p) { return p < 0.1; }, &error),
              ZipStatus::Cancelled);
    EXPECT_TRUE(test::namesIn(dir / "out").empty());
    // The source must survive the cancel unchanged.
    EXPECT_EQ(test::fileContents(dir / "one.wav"), std::string(300000, 'y'));
}
