#include "ui/analysis/plots/TrainerModel.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace ov::ui;
using trainer::Change;

namespace {
std::vector<double> startsFrom(double first, int count) {
    std::vector<double> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

/// Applies a planned change to the cells shown, as the strip does, and gives their count.
int applied(int shownBefore, const Change& c, int count) {
    switch (c.kind) {
        case Change::Kind::None:
        case Change::Kind::ReloadNewest:
            return shownBefore;
        case Change::Kind::Append:
            return shownBefore - c.removeFront + (count - c.insertFrom);
        case Change::Kind::ReloadAll:
            return count;
    }
    return -1;
}
}  // namespace

TEST(TrainerModel, TheStripFollowsTheHistoryAcrossItsLimit) {
    struct Case {
        const char* what;
        int countBefore;
        int arrived;  ///< new notes since the last refresh
        int countAfter;
    };
    // Notes are numbered by their start; a full history of 128 drops as many as arrive.
    for (const Case& c : {Case{"one new note", 10, 1, 11}, Case{"two new notes", 10, 2, 12},
                          Case{"the last room taken and one more", 127, 2, 128}, Case{"a full history", 128, 1, 128},
                          Case{"a full history, three new", 128, 3, 128}}) {
        const int dropped = c.countBefore + c.arrived - c.countAfter;
        const std::vector<double> before = startsFrom(1, c.countBefore);
        const std::vector<double> after = startsFrom(1 + dropped, c.countAfter);
        const trainer::Remembered r{before.back(), 60.0f, c.countBefore};
        const Change change = trainer::planRefresh(r, after, 62.0f, false);
        EXPECT_EQ(change.kind, Change::Kind::Append) << c.what;
        EXPECT_EQ(change.removeFront, dropped) << c.what;
        EXPECT_EQ(change.insertFrom, c.countAfter - c.arrived) << c.what;
        EXPECT_EQ(applied(c.countBefore, change, c.countAfter), c.countAfter) << c.what;
    }
}

TEST(TrainerModel, RefreshKinds) {
    const std::vector<double> s = startsFrom(100, 5);
    const trainer::Remembered r{s.back(), 60.0f, 5};
    EXPECT_EQ(trainer::planRefresh(r, s, 60.0f, false).kind, Change::Kind::None);
    EXPECT_EQ(trainer::planRefresh(r, s, 60.2f, false).kind, Change::Kind::ReloadNewest);
    EXPECT_EQ(trainer::planRefresh(r, s, 60.0f, true).kind, Change::Kind::ReloadAll);
    EXPECT_EQ(trainer::planRefresh({}, s, 60.0f, false).kind, Change::Kind::ReloadAll);  // first refresh
    // Cleared and one note since: the history shrank.
    EXPECT_EQ(trainer::planRefresh(r, startsFrom(200, 1), 64.0f, false).kind, Change::Kind::ReloadAll);
    // Every held note is newer than the last one shown.
    EXPECT_EQ(trainer::planRefresh(r, startsFrom(500, 5), 64.0f, false).kind, Change::Kind::ReloadAll);
    EXPECT_EQ(trainer::planRefresh(r, {}, 0.0f, false).kind, Change::Kind::None);
}

TEST(TrainerModel, CellsNameIntervalsAndBlankTheOldest) {
    trainer::CellSettings s;
    s.noteName = [](int n) { return QString::number(n); };
    QuilAudio::NoteHistoryEntry a, b;
    a.startNote = 60.02f;
    a.note = 60.0f;
    b.startNote = 67.03f;  // a fifth, 3 cents wide at its start
    b.note = 67.1f;
    const trainer::Cell up = trainer::cellFor(b, &a, s);
    EXPECT_TRUE(up.hasInterval);
    EXPECT_EQ(up.interval, QStringLiteral("+P5"));
    EXPECT_EQ(up.deltaCents, QStringLiteral("+3 ¢"));
    EXPECT_TRUE(up.intervalInTune);
    EXPECT_EQ(up.direction, 1);
    EXPECT_NEAR(up.settledCents, 10.0, 1e-3);
    EXPECT_FALSE(up.noteInTune);  // 10 cents off at the wind family's medium limit
    const trainer::Cell down = trainer::cellFor(a, &b, s);
    EXPECT_EQ(down.interval, QStringLiteral("-P5"));
    EXPECT_EQ(down.direction, -1);
    // The oldest note: no interval, and its texts are empty (a reused cell shows nothing stale).
    const trainer::Cell first = trainer::cellFor(a, nullptr, s);
    EXPECT_FALSE(first.hasInterval);
    EXPECT_TRUE(first.interval.isEmpty());
    EXPECT_TRUE(first.deltaCents.isEmpty());
    EXPECT_EQ(first.direction, 0);
    // A B-flat instrument names the written note, two semitones above the concert one.
    s.transposition = -2;
    EXPECT_EQ(trainer::cellFor(b, &a, s).shownNote, 69);
    EXPECT_EQ(trainer::cellFor(b, &a, s).interval, QStringLiteral("+P5"));
}

TEST(TrainerModel, TheNotePlayedIsWrittenSoThatTheConcertNoteSounds) {
    QuilAudio::NoteHistoryEntry e;
    e.note = 66.8f;  // a concert G
    EXPECT_EQ(trainer::writtenNoteToPlay(e, 0), 67.0f);
    EXPECT_EQ(trainer::writtenNoteToPlay(e, -2), 69.0f);  // played as a written A by a B-flat instrument
}

TEST(TrainerModel, CellsAcross) {
    EXPECT_EQ(trainer::cellsAcross(130), 2);
    EXPECT_EQ(trainer::cellsAcross(1000), 4);
    EXPECT_EQ(trainer::cellsAcross(700), 5);
    EXPECT_DOUBLE_EQ(trainer::cellWidth(1000), (1000 - 4 * 5) / 4.0);
}
