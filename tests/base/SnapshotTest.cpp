/*
 * Exercises three ways of passing data between threads. Snapshot hands out a small value that a
 * writer keeps replacing, RtHandoff passes heap objects to an audio side that retires old ones
 * instead of freeing them, and Wakeup lets a thread sleep until it is signalled. The concurrent
 * tests check relations that hold for any interleaving, such as values that do not go backwards.
 * Settings counts its live objects, which shows when an old one is freed.
 */
#include "base/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Wakeup.h"

namespace {

// The writer derives all three fields from one number, i, -i and i, so a read that mixes two
// publications shows as fields that disagree.
struct Reading {
    double note;
    double cents;
    std::uint64_t serial;
};

TEST(Snapshot, ReadersNeverSeeHalfAPublication) {
    ov::Snapshot<Reading> snapshot(Reading{0, 0, 0});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t i = 1; i < 100000; ++i) {
            snapshot.publish(Reading{static_cast<double>(i), -static_cast<double>(i), i});
        }
        done = true;
    });
    std::uint64_t last = 0;
    while (!done) {
        const Reading r = snapshot.read();
        ASSERT_EQ(r.note, static_cast<double>(r.serial));
        ASSERT_EQ(r.cents, -static_cast<double>(r.serial));
        // Publications may be missed or read twice, but not in reverse order.
        ASSERT_GE(r.serial, last);
        last = r.serial;
    }
    writer.join();
    EXPECT_EQ(snapshot.read().serial, 99999u);
}

struct Settings {
    explicit Settings(int v) : value(v) { ++alive; }
    ~Settings() { --alive; }
    int value;
    // Atomic because objects may be created on one thread and destroyed on another.
    static inline std::atomic<int> alive{0};
};

TEST(RtHandoff, AudioSideTakesNewestAndControlSideFreesOld) {
    {
        ov::RtHandoff<Settings> handoff(4);
        EXPECT_EQ(handoff.acquire(), nullptr);
        handoff.publish(std::make_unique<Settings>(1));
        handoff.publish(std::make_unique<Settings>(2));  // 1 was never taken: freed by the control side
        EXPECT_EQ(Settings::alive, 1);
        EXPECT_EQ(handoff.acquire()->value, 2);
        handoff.publish(std::make_unique<Settings>(3));
        EXPECT_EQ(handoff.acquire()->value, 3);  // 2 is retired, not freed, on the audio side
        // Alive are 3, now in use, and 2, which waits in the retire ring until collect().
        EXPECT_EQ(Settings::alive, 2);
        handoff.collect();
        EXPECT_EQ(Settings::alive, 1);
    }
    EXPECT_EQ(Settings::alive, 0);
}

TEST(RtHandoff, FullRetireRingDefersTheSwap) {
    ov::RtHandoff<Settings> handoff(2);
    handoff.publish(std::make_unique<Settings>(0));
    handoff.acquire();
    // Fill the retire ring without collecting: publish() collects, so push through acquire() directly.
    for (int i = 1; i <= 5; ++i) {
        handoff.publish(std::make_unique<Settings>(i));
        ASSERT_NE(handoff.acquire(), nullptr);
    }
    EXPECT_EQ(handoff.current()->value, 5);
}

TEST(RtHandoff, ConcurrentPublishAndAcquire) {
    ov::RtHandoff<Settings> handoff(8);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int last = -1;
        while (!done) {
            // Null until the first publication arrives. Values may be skipped, as only the newest
            // is taken, so the check is for "not older" and not for "next".
            if (const Settings* s = handoff.acquire()) {
                ASSERT_GE(s->value, last);
                last = s->value;
            }
        }
    });
    for (int i = 0; i < 20000; ++i)
        handoff.publish(std::make_unique<Settings>(i));
    done = true;
    audio.join();
}

TEST(Wakeup, NoSignalIsLost) {
    ov::Wakeup wakeup;
    std::atomic<int> produced{0};
    std::atomic<bool> stop{false};
    int consumed = 0;
    std::thread worker([&] {
        // stop is set after the last increment. Once it reads true, produced stays at 10000, and
        // the loop ends only when consumed has reached it.
        while (!stop || consumed < produced) {
            wakeup.wait(0.5);
            // Signals can merge into one wake-up, so the worker copies the total instead of
            // counting wake-ups. The test reads the plain int consumed only after join().
            consumed = produced.load();
        }
    });
    for (int i = 0; i < 10000; ++i) {
        produced.fetch_add(1);
        wakeup.signal();
    }
    stop = true;
    wakeup.signal();
    worker.join();
    EXPECT_EQ(consumed, 10000);
}

TEST(Wakeup, KeepsAnEarlySignalTimesOutWhenNoneComesAndWakesASleeper) {
    using Clock = std::chrono::steady_clock;
    ov::Wakeup wakeup;
    // A signal given before the wait is taken by it at once, and only by it.
    wakeup.signal();
    // Merges with the first signal: one wait takes both, otherwise the 0.05 s wait below would
    // return true.
    wakeup.signal();
    EXPECT_TRUE(wakeup.wait(30.0));
    // Nothing pending: the wait lasts its time (never less) and says so.
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(wakeup.wait(0.05));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    // A sleeper is woken by a signal long before its time-out.
    std::atomic<bool> woken{false};
    std::thread sleeper([&] { woken = wakeup.wait(60.0); });
    // May come before the sleeper has begun to wait; it is then kept, so both orders pass.
    wakeup.signal();
    sleeper.join();
    EXPECT_TRUE(woken);
}

}  // namespace
