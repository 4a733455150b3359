/*
 * Checks tables of seconds against the exact text of the duration and position formatters, then
 * their use on a ratio of a total.
 */
#include "ui/controls/Formatters.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace ov::ui;

TEST(Formatters, Durations) {
    struct Row {
        double seconds;
        bool fractional, secondsWithHours;
        const char* expected;
    };
    // Durations cut rather than round: 59.9 gives "59s". Tenths show for 2.5 and 3 but no longer
    // for 3.5, and only when asked for.
    const Row rows[] = {
        {3725, true, true, "1h2m5s"}, {3725, true, false, "1h 2m"}, {3600, false, false, "1h 0m"},
        {125, true, false, "2m 5s"},  {45.7, true, false, "45s"},   {59.9, true, false, "59s"},
        {2.5, true, false, "2.5s"},   {2.5, false, false, "2s"},    {3, true, false, "3.0s"},
        {3.5, true, false, "3s"},     {0, true, false, "0.0s"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(
            DurationRatioNumberFormatter::durationToString(r.seconds, r.fractional, r.secondsWithHours).toStdString(),
            r.expected)
            << r.seconds;
}

TEST(Formatters, PositionsCarryRoundedSecondsIntoMinutesAndHours) {
    struct Row {
        double seconds;
        bool fractional;
        const char* expected;
    };
    // Positions round before they are split, so 59.6 becomes 60 and then "01:00". Ties go to the
    // even neighbour: 119.5 gives 120, but 0.5 gives 0.
    const Row rows[] = {
        {65, false, "01:05"},          {65.5, true, "01:05.5"}, {3725, false, "01:02:05"}, {0, false, "00:00"},
        {59.6, false, "01:00"},        {119.5, false, "02:00"}, {59.96, true, "01:00.0"},  {3599.6, false, "01:00:00"},
        {3725.25, true, "01:02:05.2"}, {0.5, false, "00:00"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PositionRatioNumberFormatter::positionToString(r.seconds, r.fractional).toStdString(), r.expected)
            << r.seconds;
}

TEST(Formatters, RatioOfTotal) {
    DurationRatioNumberFormatter d;
    PositionRatioNumberFormatter p;
    EXPECT_EQ(d.stringFromNumber(0.5), QStringLiteral("0.5"));
    // Without a total the ratio itself is printed; with 120 seconds, 0.5 stands for 60.
    d.totalSeconds = p.totalSeconds = 120;
    EXPECT_EQ(d.stringFromNumber(0.5), QStringLiteral("1m 0s"));
    EXPECT_EQ(p.stringFromNumber(0.5), QStringLiteral("01:00"));
}
