#include <gtest/gtest.h>

#include "StatsTestSupport.h"
#include "stats/StatsManager.h"

namespace ov {
namespace {

using test::RawDb;
using test::ScopedTimeZone;
using test::TempDir;

constexpr double kDay = 86400.0;
constexpr int kToday = 20000;  // days since 1970

/// A streak row's stamp for local day `d` (days since 1970): noon UTC of the day before, as the table keeps it.
double stamp(int d) { return d * kDay - kDay / 2; }

class StatsStreaks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.openDatabase(path)); }
    void sessionOn(int day, double hour = 10.0) {
        ASSERT_TRUE(store.writeSession(SessionStatsInfo{day * kDay + hour * 3600.0, 600, 0, 0, 0, 0, 0, -1}));
    }
    /// The streak rows as "start/end/days" in id order.
    std::vector<std::string> rows() {
        RawDb raw(path);
        std::vector<std::string> out;
        const long long n = raw.integer("SELECT COUNT(*) FROM streaks");
        for (long long i = 0; i < n; ++i)
            out.push_back(
                raw.text("SELECT start_timestamp || '/' || end_timestamp || '/' || day_count || '/' || "
                         "closed || streak_type || CAST(total_value AS INTEGER) FROM streaks ORDER BY id "
                         "LIMIT 1 OFFSET " +
                         std::to_string(i)));
        return out;
    }
    static std::string row(int firstDay, int days) {
        return std::to_string(std::int64_t(stamp(firstDay))) + "/" +
               std::to_string(std::int64_t(stamp(firstDay + days))) + "/" + std::to_string(days) + "/110";
    }

    ScopedTimeZone zone{"UTC"};
    TempDir dir;
    std::filesystem::path path = dir / ".stats.db";
    ManualWallClock clock{kToday * kDay + 12 * 3600.0};
    StatsManager store{false, clock};
};

TEST_F(StatsStreaks, RunsOfConsecutiveDaysBecomeRows) {
    struct Case {
        std::vector<int> days;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{100, 101, 102}, {row(100, 3)}},
        {{100, 101, 103}, {row(100, 2), row(103, 1)}},
        {{100, 100, 101}, {row(100, 2)}},  // a second session on a day changes nothing
        {{102, 100, 101}, {row(100, 3)}},  // rows out of time order still walk in day order
        {{}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store.resetDatabase());
        for (int d : c.days)
            sessionOn(d);
        EXPECT_TRUE(store.rebuildStreaks());
        EXPECT_EQ(rows(), c.expected) << c.days.size();
    }
}

TEST_F(StatsStreaks, UpdateGrowsTheNewestRowAndAddsOneAfterAGap) {
    StreakInfo current;
    sessionOn(kToday - 2);
    sessionOn(kToday - 1);
    ASSERT_TRUE(store.updateStreaks(current));
    ASSERT_TRUE(store.updateStreaks(current));  // nothing new: the same row, the same values
    EXPECT_EQ(rows(), std::vector<std::string>{row(kToday - 2, 2)});
    EXPECT_EQ(current.dayCount, 2);  // ended yesterday: still current
    EXPECT_EQ(current.start, stamp(kToday - 2));

    sessionOn(kToday);
    ASSERT_TRUE(store.updateStreaks(current));
    EXPECT_EQ(rows(), std::vector<std::string>{row(kToday - 2, 3)});
    EXPECT_EQ(current.dayCount, 3);

    clock.set((kToday + 5) * kDay);
    sessionOn(kToday + 5);
    ASSERT_TRUE(store.updateStreaks(current));
    EXPECT_EQ(rows(), (std::vector<std::string>{row(kToday - 2, 3), row(kToday + 5, 1)}));
    EXPECT_EQ(current.dayCount, 1);

    StreakInfo longest, latest;
    ASSERT_TRUE(store.queryLongestStreak(longest));
    EXPECT_EQ(longest.dayCount, 3);
    ASSERT_TRUE(store.queryLatestStreak(latest));
    EXPECT_EQ(latest.dayCount, 1);
}

TEST_F(StatsStreaks, AStreakThatEndedBeforeYesterdayIsNoLongerCurrent) {
    sessionOn(kToday - 4);
    sessionOn(kToday - 3);
    StreakInfo current;
    ASSERT_TRUE(store.updateStreaks(current));
    const double today = kToday * kDay;
    EXPECT_EQ(current.dayCount, 0);
    EXPECT_EQ(current.start, today);
    EXPECT_EQ(current.end, today);
    StreakInfo latest;
    ASSERT_TRUE(store.queryLatestStreak(latest));
    EXPECT_EQ(latest.dayCount, 0);
    EXPECT_EQ(latest.start, today);
}

TEST_F(StatsStreaks, AWalkWhoseFirstDayFollowsAnActiveDayStartsItsRunThere) {
    sessionOn(kToday - 1);
    sessionOn(kToday);
    StreakInfo current;
    ASSERT_TRUE(store.updateStreaks(current));
    // A session appears the morning before (a changed clock): before the newest streak's stamp, so the walk
    // starts at that streak's first day with a gap of 1.
    sessionOn(kToday - 2, 8.0);
    ASSERT_TRUE(store.updateStreaks(current));
    EXPECT_EQ(rows(), std::vector<std::string>{row(kToday - 1, 2)});
    EXPECT_EQ(current.dayCount, 2);
    EXPECT_EQ(current.start, stamp(kToday - 1));
}

TEST_F(StatsStreaks, DaysFollowTheTimeZoneInForce) {
    // 23:30 UTC on day 100 and 00:30 UTC on day 102: two days apart in UTC, consecutive two hours east.
    ASSERT_TRUE(store.writeSession(SessionStatsInfo{100 * kDay + 23.5 * 3600, 60, 0, 0, 0, 0, 0, -1}));
    ASSERT_TRUE(store.writeSession(SessionStatsInfo{102 * kDay + 0.5 * 3600, 60, 0, 0, 0, 0, 0, -1}));
    ASSERT_TRUE(store.rebuildStreaks());
    EXPECT_EQ(rows().size(), 2u);
    {
        ScopedTimeZone east("XST-2");
        ASSERT_TRUE(store.rebuildStreaks());
        const std::vector<std::string> r = rows();
        ASSERT_EQ(r.size(), 1u);
        // Local day 101 begins at 22:00 UTC on day 100; its stamp is noon UTC of the day before its date.
        EXPECT_EQ(r[0], row(101, 2));
    }
}

TEST_F(StatsStreaks, PreviousActiveDaySumsTheLatestDayBeforeToday) {
    for (double hour : {9.0, 15.0})
        sessionOn(kToday - 3, hour);
    sessionOn(kToday - 5);
    sessionOn(kToday);
    SessionStatsAggrResults r;
    ASSERT_TRUE(store.queryPreviousActiveDay(r));
    EXPECT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ(r.session.duration, 1200);
    EXPECT_EQ(r.firstTime, (kToday - 3) * kDay + 9 * 3600);
    EXPECT_EQ(r.lastTime, (kToday - 3) * kDay + 15 * 3600 + 1);
}

}  // namespace
}  // namespace ov
