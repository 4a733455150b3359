/*
 * Checks how takes are named: from a date and a title, from text typed by hand, and when a rename
 * meets a name already in use. The first two tests compare returned names only; the last works on
 * real files in a temporary folder and carries their state through one good rename, one failed one
 * and a search for a free name.
 */
#include "app/media/TakeNames.h"

#include "base/FileIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace ov {
namespace {
namespace fs = std::filesystem;

TEST(TakeNamesTest, DatedNamesHoldNoSeparators) {
    const QDateTime when(QDate(2026, 12, 28), QTime(20, 30, 15));
    const std::string name = takeFileName(when, QStringLiteral("Microphone"), QStringLiteral("wav"), QLocale::c());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(':'), std::string::npos);
    EXPECT_NE(name.find("2026"), std::string::npos);
    EXPECT_NE(name.find("20.30.15"), std::string::npos);
    EXPECT_TRUE(name.ends_with(" Microphone.wav")) << name;
}

TEST(TakeNamesTest, TypedNamesBecomeOneSafeName) {
    // A null expectation means the text is refused, as nothing is left of it to use.
    // "../../etc/passwd" loses its slashes and leading dots, and ".wav" becomes the bare name wav
    // before the extension is added.
    const std::pair<const char*, const char*> rows[] = {
        {"Lesson", "Lesson.wav"},
        {"Lesson.WAV", "Lesson.WAV"},
        {"../../etc/passwd", "etcpasswd.wav"},
        {"a/b", "ab.wav"},
        {"  spaced  ", "spaced.wav"},
        {"..", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {".wav", "wav.wav"},
    };
    for (const auto& [typed, expected] : rows) {
        const auto name = typedTakeName(QString::fromUtf8(typed));
        if (!expected)
            EXPECT_FALSE(name) << typed;
        else
            EXPECT_EQ(name.value_or("<none>"), expected) << typed;
    }
}

TEST(TakeNamesTest, RenameNeverReplacesAnotherTake) {
    test::TempDir tmp;
    ASSERT_TRUE(writeFileAtomically(tmp / "take.wav", "new"));
    ASSERT_TRUE(writeFileAtomically(tmp / "Lesson.wav", "old"));
    const auto moved = renameTake(tmp / "take.wav", "Lesson.wav");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, tmp / "Lesson 2.wav");
    std::string bytes;
    ASSERT_TRUE(readFile(tmp / "Lesson.wav", bytes));
    EXPECT_EQ(bytes, "old");
    ASSERT_TRUE(readFile(*moved, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(fs::exists(tmp / "take.wav"));

    std::string error;
    EXPECT_FALSE(renameTake(tmp / "gone.wav", "X.wav", &error));
    EXPECT_FALSE(error.empty()) << "a failed rename is reported";
    // Lesson.wav and Lesson 2.wav both exist by now, so the next free number is 3.
    EXPECT_EQ(freeTakePath(tmp.path(), "Lesson.wav"), tmp / "Lesson 3.wav") << "two takes never share a name";
}

}  // namespace
}  // namespace ov
