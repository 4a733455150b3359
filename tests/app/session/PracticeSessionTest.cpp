#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "app/PracticeSession.h"

namespace ov {
namespace {

struct PracticeSessionTest : test::SessionFixture, ::testing::Test {
    int page = 0;
    int goalMinutes = 0;
    PracticeSession session{
        stats,     clock,      wall,
        scheduler, &presenter, PracticeSession::Inputs{[this] { return page; }, [this] { return goalMinutes; }}};

    SessionStatsAggrResults today() {
        SessionStatsAggrResults out;
        const double dayStart = localStartOfDay(wall.secondsSince1970());
        EXPECT_TRUE(stats.querySessionSummary(out, dayStart, dayStart + 86400.0));
        return out;
    }
};

TEST_F(PracticeSessionTest, PushesOfOneSessionUpdateOneRowWithPageTimes) {
    session.start();
    advance(30.0);
    session.updatePageDurations();  // before the page changes: the tuner's 30 s are credited
    page = 3;
    advance(45.0);
    session.push();
    advance(5.0);
    session.push();

    const SessionStatsAggrResults t = today();
    EXPECT_EQ(t.count, 1);
    EXPECT_DOUBLE_EQ(t.session.duration, 80.0);
    EXPECT_DOUBLE_EQ(session.pageDuration(MainPage::Tuner), 30.0);
    EXPECT_DOUBLE_EQ(session.pageDuration(MainPage::Metronome), 50.0);
    EXPECT_DOUBLE_EQ(session.lastUpdateTime(), wall.secondsSince1970());
    EXPECT_EQ(session.currentStreakDays(), 1);
}

// A program that is killed loses at most a second of the session: it is written every second without any push,
// until the background ends it.
TEST_F(PracticeSessionTest, TheRunningSessionIsWrittenEverySecondUntilItEnds) {
    session.start();
    for (int second = 0; second < 60; ++second)
        advance(1.0);
    advance(0.9);
    // What is stored lags the truth by less than a second.
    EXPECT_EQ(today().count, 1);
    EXPECT_GT(today().session.duration, 60.9 - 1.0);
    EXPECT_LE(today().session.duration, 60.9 + 1e-9);
    EXPECT_DOUBLE_EQ(today().session.tunerPageDuration, today().session.duration);
    session.end();
    EXPECT_NEAR(today().session.duration, 60.9, 1e-9);
    advance(30.0);
    EXPECT_NEAR(today().session.duration, 60.9, 1e-9) << "an ended session is not written again";
    session.start();
    advance(1.0);
    EXPECT_EQ(today().count, 2);
}

TEST_F(PracticeSessionTest, ANewSessionAddsARowAndTodaysTimeCarriesOver) {
    session.start();
    advance(600.0);
    session.end();
    advance(3600.0);  // an hour in the background
    session.start();
    advance(60.0);
    EXPECT_DOUBLE_EQ(session.currentDayElapsed(), 660.0);
    session.push();
    EXPECT_EQ(today().count, 2);
}

TEST_F(PracticeSessionTest, AnalysisTimeIncludesTheRunningStretch) {
    page = 2;
    session.start();
    advance(12.0);
    EXPECT_DOUBLE_EQ(session.analysisPageDuration(), 12.0);
    session.updatePageDurations();
    page = 7;  // a page outside 0..3 is never credited
    advance(5.0);
    session.updatePageDurations();
    EXPECT_DOUBLE_EQ(session.analysisPageDuration(), 12.0);
    EXPECT_DOUBLE_EQ(session.pageDuration(MainPage::Sounds), 0.0);
    page = 3;
    advance(7.0);
    EXPECT_DOUBLE_EQ(session.metronomePageDuration(), 7.0);  // the running stretch only
}

TEST_F(PracticeSessionTest, GoalMessageShowsOnceWhenCrossed) {
    goalMinutes = 30;
    session.setRandomSource([] { return 4u; });  // 4 % 3 picks the second text
    session.checkUsageGoals();                   // no session yet: nothing is recorded
    session.start();
    advance(29 * 60.0);
    session.checkUsageGoals();
    EXPECT_TRUE(presenter.tips.empty());
    advance(90.0);
    session.checkUsageGoals();
    ASSERT_EQ(presenter.tips.size(), 1u);
    EXPECT_EQ(presenter.tips[0], "You met today's goal! Now back to practicing!");
    advance(600.0);
    session.checkUsageGoals();
    EXPECT_EQ(presenter.tips.size(), 1u);
}

TEST_F(PracticeSessionTest, GoalMetAtLaunchOrDuringOnboardingWaits) {
    goalMinutes = 1;
    session.start();
    advance(120.0);
    session.checkUsageGoals();  // the first check only records the time
    EXPECT_TRUE(presenter.tips.empty());
    session.push();

    PracticeSession later{stats, clock, wall, scheduler, &presenter, {[] { return 0; }, [] { return 10; }}};
    later.start();  // today holds 120 s already
    advance(300.0);
    later.checkUsageGoals();
    later.setOnboardingShowing(true);
    advance(400.0);
    later.checkUsageGoals();  // crossed while the introduction shows: waits
    EXPECT_TRUE(presenter.tips.empty());
    later.setOnboardingShowing(false);
    later.checkUsageGoals();
    EXPECT_EQ(presenter.tips.size(), 1u);
}

TEST(PageIcons, FollowThePageTypes) {
    const std::pair<int, const char*> rows[] = {
        {0, "wheel_icon.png"}, {1, "guitar_icon.png"}, {2, "grandpiano_icon.png"}, {3, "grid_icon2.png"}};
    for (const auto& [type, name] : rows)
        EXPECT_EQ(soundPageIconName(type), QString(name)) << type;
    EXPECT_FALSE(soundPageIconName(4).has_value());
    EXPECT_FALSE(soundPageIconName(-1).has_value());
    EXPECT_EQ(tunerPageIconName(1), "tuningpegs_mono.png");
    EXPECT_EQ(tunerPageIconName(0), "target_tuner_mono_icon.png");
}

}  // namespace
}  // namespace ov
