/*
 * Checks timers in simulated time: advance() moves the clock and runs what falls due, so nothing
 * waits. A timer lives only as long as its handle, so the handles are kept in named variables.
 */
#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ManualScheduler, RunsDueTimersInTimeOrder) {
    ov::ManualScheduler scheduler;
    std::vector<std::string> calls;
    auto late = scheduler.callAfter(0.3, [&] { calls.push_back("late"); });
    auto early = scheduler.callAfter(0.1, [&] { calls.push_back("early"); });
    auto tick = scheduler.callEvery(0.25, [&] { calls.push_back("tick"); });
    // Due up to 0.6 are early at 0.1, tick at 0.25, late at 0.3 and tick at 0.5; the next tick
    // would come at 0.75.
    scheduler.advance(0.6);
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "tick", "late", "tick"}));
    EXPECT_DOUBLE_EQ(scheduler.now(), 0.6);
}

TEST(ManualScheduler, TimerEndsWithItsHandle) {
    ov::ManualScheduler scheduler;
    int calls = 0;
    {
        auto handle = scheduler.callAfter(1.0, [&] { ++calls; });
        EXPECT_TRUE(handle.active());
    }
    scheduler.advance(2.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(ManualScheduler, HandleOutlivingSchedulerIsHarmless) {
    ov::TimerHandle handle;
    {
        ov::ManualScheduler scheduler;
        handle = scheduler.callAfter(1.0, [] {});
    }
    // The scheduler is gone, so the handle must neither count as active nor reach for it in
    // reset().
    EXPECT_FALSE(handle.active());
    handle.reset();
}

}  // namespace
