/*
 * Runs delayed and repeating calls on real Qt timers, and display ticks on a clock moved by hand.
 * The timer tests pump the event loop through runUntil so that callbacks can come, and hold each
 * handle meanwhile, as a handle that goes ends its timer.
 */
#include "platform/QtScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace ov {
namespace {

/// Runs the event loop until `done` or a generous limit: these timers are the real ones.
template <typename F>
bool runUntil(F done, int limitMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met in the last pass counts even if the time is up.
    return done();
}

TEST(QtScheduler, DelayedCallsRunOnceAndCancelledOnesNever) {
    QtScheduler scheduler;
    int once = 0, cancelled = 0;
    TimerHandle a = scheduler.callAfter(0.005, [&] { ++once; });
    TimerHandle b = scheduler.callAfter(0.005, [&] { ++cancelled; });
    EXPECT_TRUE(b.active());
    b.reset();
    EXPECT_FALSE(b.active());
    int later = 0;
    // Due well after the two 5 ms calls, so a cancelled call that was still alive would have run
    // by then.
    TimerHandle c = scheduler.callAfter(0.03, [&] { ++later; });
    ASSERT_TRUE(runUntil([&] { return later == 1; }));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(a.active());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(QtScheduler, RepeatingCallsEndWithTheirHandleEvenFromInside) {
    QtScheduler scheduler;
    int ticks = 0;
    TimerHandle repeat;
    repeat = scheduler.callEvery(0.002, [&] {
        if (++ticks == 3) repeat.reset();
    });
    ASSERT_TRUE(runUntil([&] { return ticks >= 3; }));
    int after = 0;
    // Leaves room for about ten more periods of 2 ms, so a timer that outlived its reset would
    // push `ticks` past 3.
    TimerHandle probe = scheduler.callAfter(0.02, [&] { ++after; });
    ASSERT_TRUE(runUntil([&] { return after == 1; }));
    EXPECT_EQ(ticks, 3);
    {
        // A handle that goes ends its timer.
        TimerHandle scoped = scheduler.callEvery(0.001, [&] { ++ticks; });
    }
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(DisplayLink, TicksAtSixtyHertzOnTheScheduler) {
    ManualScheduler scheduler;
    std::vector<double> frames;
    DisplayLink link(scheduler, [&](double now) { frames.push_back(now); });
    link.start();
    // Half a second holds 30 ticks of 1/60 s; the extra 1e-9 keeps rounding from leaving out the
    // last, due at 0.5.
    scheduler.advance(0.5 + 1e-9);
    EXPECT_EQ(frames.size(), 30u);
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front(), 1.0 / 60.0, 1e-9);
    link.stop();
    scheduler.advance(0.5);
    EXPECT_EQ(frames.size(), 30u);
    EXPECT_FALSE(link.running());
}

}  // namespace
}  // namespace ov
