#include <gtest/gtest.h>

#include <ctime>

#include "stats/StatsTestSupport.h"
#include "ui/shell/DiaryShell.h"

namespace ov::ui {
namespace {

/// A local time as reference seconds (since 1 January 2001), by the C library alone.
double at(int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 5;  // June
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return double(std::mktime(&tm)) - 978307200.0;
}

TEST(StreakGreetingDue, FollowsTheShowModeAndWaitsOutTheFirstDay) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const double firstLaunch = at(1, 9, 0);
    struct Case {
        StreaksMode mode;
        double last, now;
        bool due;
    };
    const Case cases[] = {
        {StreaksMode::Never, 0, at(10, 9, 0), false},
        {StreaksMode::EveryLaunch, at(10, 8, 59), at(10, 9, 0), true},
        // Once a day: the day turns at 02:00.
        {StreaksMode::OnceADay, at(10, 1, 30), at(10, 1, 59), false},
        {StreaksMode::OnceADay, at(10, 1, 30), at(10, 2, 1), true},
        {StreaksMode::OnceADay, at(10, 2, 30), at(10, 23, 0), false},
        {StreaksMode::OnceADay, at(10, 2, 30), at(11, 2, 1), true},
        {StreaksMode::OnceADay, 0, at(10, 9, 0), true},
        // Once a week: a new week begins on Sunday (9 and 16 June 2024).
        {StreaksMode::OnceAWeek, at(10, 9, 0), at(15, 23, 0), false},
        {StreaksMode::OnceAWeek, at(10, 9, 0), at(16, 1, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streakGreetingDue(c.mode, c.last, firstLaunch, c.now), c.due)
            << int(c.mode) << " " << c.last << " " << c.now;
    // In the first day only "Every Launch" shows it.
    EXPECT_FALSE(streakGreetingDue(StreaksMode::OnceADay, 0, firstLaunch, at(1, 20, 0)));
    EXPECT_TRUE(streakGreetingDue(StreaksMode::EveryLaunch, 0, firstLaunch, at(1, 20, 0)));
}

}  // namespace
}  // namespace ov::ui
