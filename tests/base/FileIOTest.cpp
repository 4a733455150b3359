#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
