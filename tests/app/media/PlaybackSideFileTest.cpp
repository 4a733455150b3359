/*
 * Checks the hidden property list that keeps a recording's playback settings beside it. The
 * settings are written and read by the recording's path, from which the side file's name is
 * derived, so no recording has to exist here. Reading has two levels of failure: no usable
 * dictionary gives no settings at all, while a bad entry just leaves its own field empty. Copy,
 * move and remove calls then keep the side file with its recording.
 */
#include "app/media/PlaybackSideFile.h"

#include "base/FileIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {
namespace fs = std::filesystem;

// Wraps bare key and value entries into a whole property list, so a test row states just what
// differs.
std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

TEST(PlaybackSideFileTest, NameIsHiddenBesideTheRecording) {
    EXPECT_EQ(sideFilePath("/rec/Take 3.wav"), fs::path("/rec/.Take 3.plist"));
    EXPECT_EQ(sideFilePath("/rec/Take 3.mov"), fs::path("/rec/.Take 3.plist"));
    // Only the last extension is dropped, so "a.b.wav" keeps its inner dot. Takes that differ only
    // in extension therefore share one side file.
    EXPECT_EQ(sideFilePath("/rec/a.b.wav"), fs::path("/rec/.a.b.plist"));
}

TEST(PlaybackSideFileTest, WrittenValuesReadBack) {
    test::TempDir tmp;
    const PlaybackSettings s{true, 1.5, 2.25, 4410.0, 88200.0, 1.25, -3.0};
    ASSERT_TRUE(writeSideFile(tmp / "Take.wav", s));
    // Read through another extension on purpose: both paths lead to ".Take.plist".
    const auto read = readSideFile(tmp / "Take.mov");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->looping, true);
    EXPECT_EQ(read->loopStart, 1.5);
    EXPECT_EQ(read->loopLength, 2.25);
    EXPECT_EQ(read->trackStart, 4410.0);
    EXPECT_EQ(read->trackStop, 88200.0);
    EXPECT_EQ(read->stretchRatio, 1.25);
    EXPECT_EQ(read->pitchOffset, -3.0);

    EXPECT_FALSE(writeSideFile(tmp / "missing" / "Take.wav", s)) << "a failed write is reported";
}

TEST(PlaybackSideFileTest, MissingOrUnusableValuesAreNoSetting) {
    test::TempDir tmp;
    struct Row {
        std::string entries;
        bool hasLoop, hasTrack, hasStretch, hasPitch;
    };
    // A loop counts only as a pair with a start of zero or more and a length above zero; a stretch
    // ratio must be a number above zero. A track range of 0 to 0 is still a setting, and an
    // integer serves as well as a real.
    const Row rows[] = {
        {"<key>pitch_offset</key><real>2</real>", false, false, false, true},
        {"<key>loop_start</key><real>1</real>", false, false, false, false},
        {"<key>loop_start</key><real>1</real><key>loop_length</key><real>0</real>", false, false, false, false},
        {"<key>loop_start</key><real>-1</real><key>loop_length</key><real>2</real>", false, false, false, false},
        {"<key>loop_start</key><real>1</real><key>loop_length</key><integer>2</integer>", true, false, false, false},
        {"<key>stretch_ratio</key><real>0</real>", false, false, false, false},
        {"<key>stretch_ratio</key><real>-2</real>", false, false, false, false},
        {"<key>stretch_ratio</key><string>fast</string>", false, false, false, false},
        {"<key>stretch_ratio</key><real>0.5</real>", false, false, true, false},
        {"<key>track_start</key><real>0</real><key>track_stop</key><real>0</real>", false, true, false, false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(writeFileAtomically(tmp / ".Take.plist", plist(row.entries)));
        const auto read = readSideFile(tmp / "Take.wav");
        // A file with no usable entry still reads as settings, just with empty fields.
        ASSERT_TRUE(read) << row.entries;
        EXPECT_EQ(read->loopLength.has_value(), row.hasLoop) << row.entries;
        EXPECT_EQ(read->loopStart.has_value(), row.hasLoop) << row.entries;
        EXPECT_EQ(read->trackStart.has_value(), row.hasTrack) << row.entries;
        EXPECT_EQ(read->stretchRatio.has_value(), row.hasStretch) << row.entries;
        EXPECT_EQ(read->pitchOffset.has_value(), row.hasPitch) << row.entries;
        EXPECT_FALSE(read->looping) << row.entries;
    }
    ASSERT_TRUE(writeFileAtomically(tmp / ".Take.plist", "<?xml version=\"1.0\"?><plist><array/></plist>"));
    EXPECT_FALSE(readSideFile(tmp / "Take.wav")) << "not a dictionary";
    EXPECT_FALSE(readSideFile(tmp / "Other.wav")) << "no side file";
}

TEST(PlaybackSideFileTest, FollowsItsRecording) {
    test::TempDir tmp;
    fs::create_directories(tmp / "sub");
    // Default settings still produce a file, which the following calls need to have something to
    // carry.
    ASSERT_TRUE(writeSideFile(tmp / "Take.wav", {}));
    EXPECT_TRUE(copySideFile(tmp / "Take.wav", tmp / "Copy.wav"));
    EXPECT_TRUE(moveSideFile(tmp / "Take.wav", tmp / "sub" / "Take.wav"));
    EXPECT_FALSE(fs::exists(tmp / ".Take.plist"));
    EXPECT_TRUE(fs::exists(tmp / "sub" / ".Take.plist"));
    EXPECT_TRUE(fs::exists(tmp / ".Copy.plist"));
    EXPECT_TRUE(removeSideFile(tmp / "Copy.wav"));
    EXPECT_FALSE(fs::exists(tmp / ".Copy.plist"));
    EXPECT_TRUE(moveSideFile(tmp / "None.wav", tmp / "sub" / "None.wav")) << "nothing to carry";
}

}  // namespace
}  // namespace ov
