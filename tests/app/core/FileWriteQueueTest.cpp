// The worker that writes the stored files: the newest content of each file wins, a flush waits for the disk,
// and a failure is kept for the control thread to report.

#include "app/FileWriteQueue.h"

#include <gtest/gtest.h>

#include <string>

#include "base/FileIO.h"
#include "support/TempDir.h"

namespace ov {
namespace {

TEST(FileWriteQueue, TheNewestContentOfEachFileIsWrittenAndFailuresAreKept) {
    for (const bool threaded : {true, false}) {
        test::TempDir dir;
        FileWriteQueue queue(threaded);
        for (int i = 0; i < 50; ++i) {
            queue.write(dir / "a.xml", "a" + std::to_string(i));
            queue.write(dir / "b.xml", "b" + std::to_string(i));
        }
        std::string failure;
        EXPECT_TRUE(queue.flush(&failure)) << failure;
        std::string a, b;
        ASSERT_TRUE(readFile(dir / "a.xml", a));
        ASSERT_TRUE(readFile(dir / "b.xml", b));
        EXPECT_EQ(a, "a49");
        EXPECT_EQ(b, "b49");

        queue.write(dir / "missing" / "c.xml", "c");
        queue.write(dir / "a.xml", "after");
        EXPECT_FALSE(queue.flush(&failure));
        EXPECT_NE(failure.find("missing"), std::string::npos) << failure;
        EXPECT_TRUE(queue.flush()) << "a failure is told once";
        ASSERT_TRUE(readFile(dir / "a.xml", a));
        EXPECT_EQ(a, "after") << "a failure stops nothing after it";
    }
}

TEST(FileWriteQueue, WhatWaitsIsWrittenBeforeTheWorkerEnds) {
    test::TempDir dir;
    {
        FileWriteQueue queue(true);
        queue.write(dir / "a.xml", std::string(1 << 20, 'x'));
    }
    std::string a;
    ASSERT_TRUE(readFile(dir / "a.xml", a));
    EXPECT_EQ(a.size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace ov
