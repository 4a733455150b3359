/*
 * Runs a whole launched application and checks that its lifecycle, timed events, metronome and
 * practice diary agree with each other. The harness holds a host clock, a wall clock and a
 * scheduler, which the tests move by hand, each on its own. Time is therefore moved first and the
 * application asked afterwards.
 */
#include <gtest/gtest.h>

#include "app/Lifecycle.h"
#include "app/PracticeSession.h"
#include "app/TimedEvents.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "stats/StatsManager.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

TEST(AppSession, MinimisingClosesTheSessionAndStopsTheEngine) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    ASSERT_TRUE(app.writableStatsManager().isOpen());
    h.clock.advance(120.0);
    // The wall clock is a separate object and gets the same 120 s, or the diary's calendar times
    // would fall behind the host time.
    h.wallClock.set(h.wallClock.secondsSince1970() + 120.0);
    app.resignActive();  // losing the focus stops nothing
    EXPECT_TRUE(app.engine().running.load());

    app.enteredBackground();
    EXPECT_FALSE(app.engine().running.load());
    SessionStatsInfo last;
    // The extra second puts the bound after the session that was closed just now.
    ASSERT_TRUE(app.writableStatsManager().queryLastSessionBefore(last, h.wallClock.secondsSince1970() + 1.0));
    EXPECT_DOUBLE_EQ(last.duration, 120.0);

    h.clock.advance(600.0);
    h.wallClock.set(h.wallClock.secondsSince1970() + 600.0);
    app.enteredForeground();
    EXPECT_TRUE(app.engine().running.load());
    EXPECT_DOUBLE_EQ(app.practiceSession().startTime(), h.wallClock.secondsSince1970());
    // 120 s from the first session and 0 s from the new one; the 600 s in the background don't
    // count.
    EXPECT_DOUBLE_EQ(app.practiceSession().currentDayElapsed(), 120.0);
}

TEST(AppSession, TimedEventWithTargetStopsTheClicksAndIsStored) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.setMetronomeEnabled(true);
    app.timedEvents().start(10.0);
    // The clock goes first, so that a timer run by the scheduler already reads 10 s gone.
    h.clock.advance(10.0);
    h.scheduler.advance(10.0);
    EXPECT_FALSE(app.timedEvents().isStarted());
    EXPECT_FALSE(app.isMetronomeEnabled());
    std::vector<TimedEventInfo> rows;
    ASSERT_TRUE(app.writableStatsManager().queryTimedEvents(rows, 0.0, 0.0));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].eventType, "manual");
}

// The metronome's use in a session is what it played since the session began, as the diary holds it, and the run
// still going; the runs of an earlier session don't count.
TEST(AppSession, MetronomeUseCountsThisSessionsRunsAndTheRunningOne) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    // Moves both clocks but not the scheduler, so the durations below can't depend on a timer
    // having ticked.
    auto pass = [&h](double seconds) {
        h.clock.advance(seconds);
        h.wallClock.set(h.wallClock.secondsSince1970() + seconds);
    };
    pass(5.0);
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 0.0);
    app.setMetronomeEnabled(true);
    pass(40.0);
    app.setMetronomeEnabled(false);
    pass(100.0);
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 40.0);
    app.setMetronomeEnabled(true);
    pass(15.0);
    // 40 s from the finished run and 15 s from the one still going.
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 55.0);
    app.setMetronomeEnabled(false);
    // The run has now passed from running to finished and must count once, neither lost nor
    // doubled.
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 55.0);

    app.enteredBackground();
    pass(600.0);
    app.enteredForeground();
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 0.0);
    app.setMetronomeEnabled(true);
    pass(7.0);
    EXPECT_DOUBLE_EQ(app.currentSessionMetDuration(), 7.0);
    app.setMetronomeEnabled(false);
}

}  // namespace
}  // namespace ov
