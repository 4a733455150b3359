/*
 * Checks timed practice events from start to stored row, along with the statistics menu and the
 * practice timer that control them. TimedEvents reaches the sound, the metronome and the event
 * view through hooks, which the fixture turns into counters and lists. The inherited advance moves
 * host time, calendar time and timers together, so a target is reached just when a test says so.
 * Finished events are read back from a real diary; cancelled or replaced ones must leave no row
 * there.
 */
#include <gtest/gtest.h>

#include "../media/QtApp.h"
#include "SessionFixture.h"
#include "app/TimedEvents.h"

namespace ov {
namespace {

struct TimedEventsTest : test::WithApplication, test::SessionFixture, ::testing::Test {
    int closeGroups = 0;
    int soundStops = 0;
    std::vector<bool> metronomeCalls;
    std::vector<std::int64_t> shownEvents;
    double limit = 0.0;
    // The base class is built first, so the diary, clocks and scheduler exist by now. hooks() runs
    // during construction but only captures this, and the counters it will use are declared above.
    TimedEvents events{stats, clock, wall, scheduler, hooks()};

    TimedEventsTest() {
        // The limit is kept outside TimedEvents, which reads and writes it through these two
        // functions.
        events.setPracticeTimerLimitAccess([this] { return limit; }, [this](double v) { limit = v; });
    }
    TimedEvents::Hooks hooks() {
        TimedEvents::Hooks h;
        h.closeTuneGroup = [this] { ++closeGroups; };
        h.stopSound = [this] { ++soundStops; };
        h.setMetronome = [this](bool on) { metronomeCalls.push_back(on); };
        h.showEvent = [this](std::int64_t id) { shownEvents.push_back(id); };
        return h;
    }
    std::vector<TimedEventInfo> stored() {
        std::vector<TimedEventInfo> out;
        // Two zeros set no bounds: the events lie near 1.8e9 s and are still returned.
        EXPECT_TRUE(stats.queryTimedEvents(out, 0.0, 0.0));
        return out;
    }
};

TEST_F(TimedEventsTest, TargetReachedStoresAtTheFirstTickAndStopsSound) {
    events.start(60.0);
    EXPECT_TRUE(events.timerRunning());
    advance(59.5);
    EXPECT_TRUE(events.isStarted());
    EXPECT_DOUBLE_EQ(events.currentDuration(), 59.5);
    advance(0.5);  // the tick at 60 s
    EXPECT_FALSE(events.isStarted());
    EXPECT_FALSE(events.timerRunning());
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].eventType, "manual");
    EXPECT_DOUBLE_EQ(rows[0].targetDuration, 60.0);
    EXPECT_DOUBLE_EQ(rows[0].endTime - rows[0].startTime, 60.0);
    EXPECT_EQ(closeGroups, 1);
    EXPECT_EQ(soundStops, 1);
    EXPECT_EQ(events.lastEventId(), 0);  // an automatic finish is not remembered for the menu
}

TEST_F(TimedEventsTest, OpenEndedRunsNoTimerAndLeavesSound) {
    events.start(0.0);
    EXPECT_FALSE(events.timerRunning());
    // Longer than a day, and still running, since without a target nothing ends the event.
    advance(100000.0);
    EXPECT_TRUE(events.isStarted());
    // finish() returns the stored event's id, which is at least 1, while 0 means that nothing was
    // running.
    EXPECT_GE(events.finish(), 1);
    // Only a reached target stops the sound; finishing by hand leaves it on.
    EXPECT_EQ(soundStops, 0);
    EXPECT_EQ(events.finish(), 0);  // nothing runs: nothing stored
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(TimedEventsTest, RestartDropsTheFirstAndAnnouncesAgain) {
    int started = 0;
    QObject::connect(&events, &TimedEvents::timedEventStarted, [&] { ++started; });
    events.start(30.0);
    advance(10.0);
    events.start(50.0);
    EXPECT_EQ(started, 2);
    // 55 s after the first start, beyond its 30 s, but 45 s into the second event of 50 s. A timer
    // left over from the first would end the event here.
    advance(45.0);  // past the first target, short of the second
    EXPECT_TRUE(events.isStarted());
    advance(5.0);
    EXPECT_FALSE(events.isStarted());
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].targetDuration, 50.0);
    events.start(10.0);
    events.cancel();
    // Well past the 10 s target, so a timer that outlived cancel() would have stored a second row.
    advance(20.0);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(TimedEventsTest, MenuFollowsTheState) {
    using I = StatsMenuItem;
    auto ids = [](const StatsMenu& m) {
        std::vector<I> out;
        for (const auto& e : m.entries)
            out.push_back(e.id);
        return out;
    };
    struct Row {
        bool running;
        // An id below 1 means there is no last event to view. While an event runs the item is
        // missing too, even with id 5.
        std::int64_t last;
        std::vector<I> items;
        // Each section lists positions in the entries, so an added item shifts the numbers after
        // it: {2, 3} becomes {3, 4} once the last event can be viewed.
        std::vector<std::vector<int>> sections;
    };
    const Row rows[] = {
        {true, 5, {I::FinishEvent, I::FinishAndView, I::ShowCurrentSession, I::ShowAllActivity}, {{0, 1}, {2, 3}}},
        {false, -1, {I::StartEvent, I::PracticeTimer, I::ShowCurrentSession, I::ShowAllActivity}, {{0, 1}, {2, 3}}},
        {false,
         1,
         {I::StartEvent, I::PracticeTimer, I::ViewLastEvent, I::ShowCurrentSession, I::ShowAllActivity},
         {{0, 1}, {2}, {3, 4}}},
    };
    for (const Row& r : rows) {
        const StatsMenu m = buildStatsMenu(r.running, r.last);
        EXPECT_EQ(ids(m), r.items) << r.running << r.last;
        EXPECT_EQ(m.sections, r.sections) << r.running << r.last;
    }
    EXPECT_EQ(buildStatsMenu(false, 1).entries[2].text, "View Last Timed Event");
}

TEST_F(TimedEventsTest, FinishAndViewOpensTheNewEventLater) {
    events.choose(StatsMenuItem::StartEvent);
    advance(5.0);
    events.choose(StatsMenuItem::FinishAndView);
    // The event is stored and its id known at once; only the view waits, for more than 0.5 s and
    // at most 0.6 s.
    const std::int64_t id = events.lastEventId();
    EXPECT_GE(id, 1);
    advance(0.5);
    EXPECT_TRUE(shownEvents.empty());
    advance(0.1);
    EXPECT_EQ(shownEvents, std::vector<std::int64_t>{id});

    events.start(1.0);  // an automatic finish keeps the menu's last event
    advance(1.0);
    EXPECT_EQ(events.lastEventId(), id);
    events.choose(StatsMenuItem::ViewLastEvent);
    advance(0.6);
    EXPECT_EQ(shownEvents.back(), id);
}

TEST_F(TimedEventsTest, FailedStoreHidesViewLast) {
    events.choose(StatsMenuItem::StartEvent);
    // With the diary closed the finish can't store a row, so there is no valid id and the menu
    // stays at four entries.
    stats.closeDatabase();
    events.choose(StatsMenuItem::FinishEvent);
    EXPECT_LT(events.lastEventId(), 1);
    EXPECT_EQ(buildStatsMenu(false, events.lastEventId()).entries.size(), 4u);
}

TEST_F(TimedEventsTest, PracticeTimer) {
    // The limit is kept within 0 and 86400 s, one day: 100000 becomes 86400 and -5 becomes 0.
    const std::pair<double, double> limits[] = {{100000.0, 86400.0}, {-5.0, 0.0}, {900.0, 900.0}};
    for (const auto& [entered, kept] : limits) {
        events.practiceTimerLimitChanged(entered);
        EXPECT_DOUBLE_EQ(limit, kept) << entered;
    }

    int dismissed = 0;
    QObject::connect(&events, &TimedEvents::practiceTimerDismissed, [&] { ++dismissed; });
    limit = 0.0;
    events.practiceTimerStarted(false);  // nothing to time: starts nothing, closes the panel
    EXPECT_FALSE(events.isStarted());
    EXPECT_EQ(dismissed, 1);
    // The same limit of zero now starts an event, because the clicks give it something to
    // accompany; without a target it needs no timer.
    events.practiceTimerStarted(true);  // with the clicks: an open-ended event
    EXPECT_TRUE(events.isStarted());
    EXPECT_FALSE(events.timerRunning());
    EXPECT_EQ(metronomeCalls, std::vector<bool>{true});

    events.practiceTimerCancelled(true);
    EXPECT_FALSE(events.isStarted());
    events.practiceTimerCancelled(true);  // stops the clicks even when no event ran
    // One true from the start, then a false from each of the two cancels.
    EXPECT_EQ(metronomeCalls, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace ov
