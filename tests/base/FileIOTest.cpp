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

}  // namespace
