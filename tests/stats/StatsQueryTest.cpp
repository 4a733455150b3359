/*
 * Fills a fresh statistics database with a few known rows and checks what the summary queries make
 * of them. The fixture opens the store in a temporary directory; the tests write groups, sessions,
 * runs or timed events and then query a time range, where an end of 0 means no upper limit. The
 * expected sums, averages and lists follow from the rows by hand. The kinds of rows don't share
 * one range rule, and several tests exist to pin the differences.
 */
#include <gtest/gtest.h>

#include "StatsTestSupport.h"
#include "stats/StatsManager.h"

namespace ov {
namespace {

using test::TempDir;

class StatsQueries : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running against a closed store.
    void SetUp() override { ASSERT_TRUE(store.openDatabase(dir / ".stats.db")); }

    // The active time is half the duration, so the two can't be confused in a sum. ASSERT needs a
    // function returning void, and when it fails it leaves this helper, not the calling test.
    void tuneGroup(double start, float duration, std::vector<QuilAudio::TuneNoteStats> notes = {}) {
        QuilAudio::TuneGroupStats g;
        g.timestamp = start;
        g.duration = duration;
        g.activeDuration = duration / 2;
        g.inTuneRatio = 0.5f;
        g.notes = std::move(notes);
        ASSERT_TRUE(store.writeTuneGroup(g));
    }
    static QuilAudio::TuneNoteStats note(int number, float meanOffset, float duration, double at = 0.0) {
        QuilAudio::TuneNoteStats n;
        n.note = number;
        n.meanOffset = meanOffset;
        n.meanAbsOffset = std::abs(meanOffset);
        n.duration = duration;
        n.firstTimestamp = at;
        return n;
    }

    // Members are destroyed in reverse order, so the store goes before the clock it was given and
    // before the directory that holds its file.
    TempDir dir;
    ManualWallClock clock{1'700'000'000.0};
    StatsManager store{false, clock};
};

TEST_F(StatsQueries, RangesTakeOverlappingGroupsAndRowsThatStartInside) {
    tuneGroup(100, 60);
    store.writeSession(SessionStatsInfo{100, 60, 0, 0, 0, 0, 0, -1});
    // Far later than the other rows and beyond 32 signed bits, so a bounded range below doesn't
    // reach it and the time must be kept in something wider.
    store.writeRecording(RecordingStats{4'000'000'000.0, 5, 0});
    struct Row {
        double start, end;
        int groups, sessions, recordings;
    };
    // The group covers 100 to 160 and counts if it overlaps the range, while the session and the
    // recording count by their start.
    const Row rows[] = {
        {150, 200, 1, 0, 0},                       // the group overlaps; the session started before
        {100, 101, 1, 1, 0}, {161, 200, 0, 0, 0},  // the group ended at 160
        {0, 100, 0, 0, 0},                         // half-open: rows must start before the end
        {0, 0, 1, 1, 1},                           // an end of 0 has no limit
    };
    for (const Row& r : rows) {
        TuneGroupSummary g;
        SessionStatsAggrResults s;
        RecStatsAggrResults rec;
        ASSERT_TRUE(store.queryTuneGroupSummary(g, r.start, r.end));
        ASSERT_TRUE(store.querySessionSummary(s, r.start, r.end));
        ASSERT_TRUE(store.queryRecordingSummary(rec, r.start, r.end));
        EXPECT_EQ(g.count, r.groups) << r.start << " " << r.end;
        EXPECT_EQ(s.count, r.sessions) << r.start << " " << r.end;
        EXPECT_EQ(rec.count, r.recordings) << r.start << " " << r.end;
    }
    TuneGroupSummary g;
    ASSERT_TRUE(store.queryTuneGroupSummary(g, 0, 0));
    EXPECT_FLOAT_EQ(g.group.duration, 60.0f);
    EXPECT_FLOAT_EQ(g.group.activeDuration, 30.0f);
    EXPECT_FLOAT_EQ(g.group.inTuneRatio, 0.5f);
    EXPECT_EQ(g.firstTime, 100.0);
    // One second after the start of the last group, not its end at 160, so that 100 to 101 as a
    // half-open range contains the group.
    EXPECT_EQ(g.lastTime, 101.0);
}

TEST_F(StatsQueries, EmptyRangeGivesZeroSummariesWithOneEmptyListEntry) {
    TuneGroupSummary g;
    ASSERT_TRUE(store.queryTuneGroupSummary(g, 0, 0));
    EXPECT_EQ(g.count, 0);
    // The list holds one element, 0, and isn't empty, so its first entry can be read even when no
    // row matched.
    EXPECT_EQ(g.modes, std::vector<int>{0});
    EXPECT_EQ(g.ranges, std::vector<int>{0});
    EXPECT_EQ(g.outputTypes, std::vector<int>{0});
    EXPECT_EQ(g.firstTime, 0.0);
    EXPECT_EQ(g.lastTime, 1.0);
    ToneGenSummary t;
    ASSERT_TRUE(store.queryToneGenSummary(t, 0, 0));
    EXPECT_EQ(t.instruments, std::vector<std::string>{""});
    EXPECT_EQ(t.temperaments, std::vector<std::string>{""});
    EXPECT_EQ(t.aRefs, std::vector<double>{0.0});
    MetStatsAggrResults m;
    ASSERT_TRUE(store.queryMetronomeSummary(m, 0, 0));
    EXPECT_EQ(m.runCount, 0);
    // -1 marks that there is no share to give, which a plain 0 would hide.
    EXPECT_EQ(m.sessionShare, -1.0);
}

TEST_F(StatsQueries, DistinctValuesAreListed) {
    // The first and third rows are the same, so they add to the count and the duration but give
    // the lists just one entry.
    for (const auto& [instrument, aRef, transpose] :
         {std::tuple{"Piano", 440.0, -2}, {"Strings, warm", 442.5, 3}, {"Piano", 440.0, -2}}) {
        ToneGenGroupStats t;
        t.timestamp = 500;
        t.duration = 2;
        t.instrument = instrument;
        t.temperament = "Equal";
        t.aRefHz = aRef;
        t.transpose = transpose;
        ASSERT_TRUE(store.writeToneGenGroup(t));
    }
    ToneGenSummary t;
    ASSERT_TRUE(store.queryToneGenSummary(t, 0, 0));
    EXPECT_EQ(t.count, 3);
    EXPECT_FLOAT_EQ(t.group.duration, 6.0f);
    // A comma inside a name splits it, as the list is one joined text.
    EXPECT_EQ(t.instruments, (std::vector<std::string>{"Piano", "Strings", " warm"}));
    EXPECT_EQ(t.temperaments, std::vector<std::string>{"Equal"});
    EXPECT_EQ(t.aRefs, (std::vector<double>{440.0, 442.5}));
    EXPECT_EQ(t.transposes, (std::vector<int>{-2, 3}));
}

TEST_F(StatsQueries, NoteSummaryAveragesPerNoteAndHonoursTheMinimumDuration) {
    tuneGroup(1000, 10,
              {note(60, 0.0f, 0.5f, 1000.5), note(60, 10.0f, 0.5f, 1001), note(60, -20.0f, 1.0f, 1003.7),
               note(62, 4.0f, 0.99f, 1002)});
    tuneGroup(5000, 10, {note(64, 1.0f, 5.0f, 5000)});  // outside the range
    NoteSummaryList all;
    ASSERT_TRUE(store.queryNoteSummary(all, 900, 2000, 0.0f));
    ASSERT_EQ(all.notes.size(), 2u);
    const QuilAudio::TuneNoteStats& c = all.byNote.at(60);
    EXPECT_EQ(c.count, 3);
    EXPECT_FLOAT_EQ(c.duration, 2.0f);
    // A plain mean over the three notes, (0 + 10 - 20) / 3. Weighting by duration would give (0 +
    // 5 - 20) / 2 = -7.5.
    EXPECT_NEAR(c.meanOffset, -10.0f / 3, 1e-5);
    EXPECT_EQ(c.sharpCount, 2);  // an offset of exactly 0 counts as sharp ...
    EXPECT_EQ(c.flatCount, 1);
    // Counting the 0 into this average would make it 5.
    EXPECT_FLOAT_EQ(c.sharpOffset, 10.0f);  // ... but not into the sharp average
    EXPECT_FLOAT_EQ(c.flatOffset, -20.0f);
    EXPECT_EQ(all.firstTime, 1000.0);
    // Whole seconds: 1000.5 goes down to 1000 for the first time, and the last note at 1003.7
    // gives 1003 + 1.
    EXPECT_EQ(all.lastTime, 1004.0);

    NoteSummaryList longOnes;
    // Note 62 lasts 0.99 and drops out. Note 60 stays, with one stretch of exactly 1.0 and 2.0 in
    // total, so the limit itself still counts.
    ASSERT_TRUE(store.queryNoteSummary(longOnes, 900, 2000, 1.0f));
    ASSERT_EQ(longOnes.notes.size(), 1u);
    EXPECT_EQ(longOnes.notes[0].note, 60);
}

TEST_F(StatsQueries, MetronomeShareIsOverTheContainingSessions) {
    store.writeSession(SessionStatsInfo{1000, 400, 0, 0, 0, 0, 0, -1});
    store.writeMetronomeRun(MetroRunStats{1100, 100, 120, "4/4", 1, 1, false});
    store.writeMetronomeRun(MetroRunStats{1200, 100, 60, "3/4", 2, 1, true});
    MetStatsAggrResults m;
    ASSERT_TRUE(store.queryMetronomeSummary(m, 0, 0));
    EXPECT_EQ(m.runCount, 2);
    EXPECT_DOUBLE_EQ(m.totalDuration, 200);
    EXPECT_DOUBLE_EQ(m.averageTempo, 90);
    // Both runs lie in the one session of 400 seconds, which therefore enters the divisor twice:
    // 200 / (400 + 400) = 0.25 and not 0.5.
    EXPECT_DOUBLE_EQ(m.sessionShare, 200.0 / 800.0);  // each run joins the session once
}

TEST_F(StatsQueries, TimedEventsKeepEveryFieldAndAnUnknownIdIsNotFound) {
    // Ten and eleven o'clock as seconds, the scale of the ranges queried further down.
    const double ten = 36000, eleven = 39600;
    TimedEventInfo e;
    e.startTime = ten;
    e.endTime = eleven;
    e.targetDuration = 600;
    e.eventType = "manual";
    e.templateGroupId = 4;
    const std::int64_t id = store.storeTimedEvent(e);
    ASSERT_GT(id, 0);

    TimedEventInfo back;
    ASSERT_TRUE(store.queryTimedEvent(id, back));
    EXPECT_EQ(back.targetDuration, 600);
    EXPECT_EQ(back.eventType, "manual");
    EXPECT_EQ(back.templateGroupId, 4);
    // It wasn't set above, so the default has to come back and not a 0.
    EXPECT_EQ(back.templateItemId, -1);

    // A rename stores the record it read; nothing else may change.
    back.name = "Scales";
    // back carries the id it was read with, so this updates the row and returns the same id; e had
    // none and got a new row.
    EXPECT_EQ(store.storeTimedEvent(back), id);
    TimedEventInfo renamed;
    ASSERT_TRUE(store.queryTimedEvent(id, renamed));
    EXPECT_EQ(renamed.name, "Scales");
    EXPECT_EQ(renamed.targetDuration, 600);
    EXPECT_EQ(renamed.eventType, "manual");

    TimedEventInfo untouched;
    untouched.name = "keep";
    // When nothing is found the caller's record must stay as it was.
    EXPECT_FALSE(store.queryTimedEvent(id + 100, untouched));
    EXPECT_EQ(untouched.name, "keep");

    std::vector<TimedEventInfo> inside, partly;
    // From nine to twelve the event lies inside. The second range begins at half past ten, after
    // the event's start, and an overlap isn't enough here, unlike for tune groups.
    ASSERT_TRUE(store.queryTimedEvents(inside, 32400, 43200));
    ASSERT_TRUE(store.queryTimedEvents(partly, 37800, 43200));
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_TRUE(partly.empty());

    EXPECT_TRUE(store.deleteTimedEvent(id));
    EXPECT_FALSE(store.queryTimedEvent(id, untouched));
}

}  // namespace
}  // namespace ov
