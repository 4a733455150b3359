#include "platform/CubebAudioDeviceTiming.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

constexpr int kRate = 48000;

// The stream's frames are heard on the sink's clock, read from its position: what a block is told follows from its
// own frame position, not from the queue at the moment of some earlier reading.
TEST(OutputTimeline, EachBlockIsToldWhenItsFirstFrameIsHeard) {
    OutputTimeline t;
    t.reset(kRate);
    EXPECT_LT(t.latencyAt(0, 10.0), 0.0) << "nothing is known before the first block";

    // Not playing yet: the first block is guessed to be heard at once (no sink latency learnt so far).
    t.noteFirstBlock(10.0);
    EXPECT_DOUBLE_EQ(t.latencyAt(0, 10.0), 0.0);
    EXPECT_NEAR(t.latencyAt(960, 10.001), 0.019, 1e-9);
    EXPECT_FALSE(t.measured());

    struct Reading {
        std::uint64_t position, written;
        double at;
        bool taken;
    };
    // A position of 0 (still filling) or beyond what was written tells nothing.
    for (const Reading& r : {Reading{0, 960, 10.002, false}, Reading{2000, 1920, 10.05, false}}) {
        EXPECT_EQ(t.notePosition(r.position, r.at, r.written), r.taken) << r.position;
    }
    EXPECT_FALSE(t.measured());

    // Frame 1440 is heard at 10.06: frame 0 was heard at 10.03, the sink's latency is 30 ms.
    EXPECT_TRUE(t.notePosition(1440, 10.06, 4800));
    EXPECT_NEAR(t.origin(), 10.03, 1e-9);
    EXPECT_NEAR(t.sinkLatency(), 0.03, 1e-9);
    // A block of frames 4800.. asked for at 10.08 (a queue of 50 ms) and the same one asked for late.
    EXPECT_NEAR(t.latencyAt(4800, 10.08), 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(t.latencyAt(4800, 10.20), 0.0);

    // The sink's clock runs fast against the host's (0.5 % on a timer-driven sink): each reading moves the
    // origin, so that later blocks follow the sink rather than the nominal rate.
    EXPECT_TRUE(t.notePosition(1440 + 48240, 11.06, 60000));
    EXPECT_NEAR(t.latencyAt(52800, 11.08), 10.03 - 0.005 + 1.1 - 11.08, 1e-9);
    EXPECT_NEAR(t.sinkLatency(), 0.03, 1e-9) << "the start's sink latency, not the drift since";
}

// A new stream (the quiet mode's reopening, a restart) starts with the sink latency the last one found, so its
// first beats, placed before the server has told anything, are not early by that much.
TEST(OutputTimeline, ANewStreamGuessesWithTheSinkLatencyTheLastOneFound) {
    OutputTimeline first;
    first.reset(kRate);
    first.noteFirstBlock(5.0);
    ASSERT_TRUE(first.notePosition(4800, 5.125, 9600));  // frame 0 heard at 5.025
    OutputTimeline next;
    next.reset(kRate);
    next.learnSinkLatency(first.sinkLatency());
    next.noteFirstBlock(7.0);
    EXPECT_NEAR(next.latencyAt(0, 7.0), 0.025, 1e-9);
    EXPECT_NEAR(next.latencyAt(480, 7.002), 0.033, 1e-9);
    // What the server then tells replaces the guess.
    ASSERT_TRUE(next.notePosition(960, 7.06, 1920));
    EXPECT_NEAR(next.latencyAt(1920, 7.07), 7.04 + 0.04 - 7.07, 1e-9);
}

// The input's frames are captured at the device's rate whatever the callback does: a block that the server kept
// back while the callback was behind, and handed over late, is told how long ago its first frame was captured, not
// the server's figure alone. Blocks of 128 frames, captured from 100 s on, reach the callback 10 ms after their
// first frame (the server's figure) and up to 0.7 ms later, unless the callback is held up or is too slow for a
// while; every block's capture time (its callback's time less the latency it is told) must be its true one.
TEST(InputTimeline, EachBlockIsToldWhenItsFirstFrameWasCaptured) {
    constexpr int kFrames = 128;
    constexpr double kNominal = 0.010;
    constexpr double kBlockSeconds = double(kFrames) / kRate;
    struct Case {
        const char* name;
        double deviceRate;                   ///< the device's frames a second, by the host's clock
        double heldFrom, heldSeconds;        ///< the callback can't run in this span of the host's clock
        double slowFrom, slowUntil, slowBy;  ///< in this span a block costs this many times its length
        double tolerance;
    };
    const Case cases[] = {
        {"on time", kRate, 0, 0, 0, 0, 0, 1e-3},
        // Meanwhile the origin may drift later by what a slow device would over the frames of the backlog.
        {"held up 0.4 s, then catching up at once", kRate, 101, 0.4, 0, 0, 0,
         1e-3 + 0.4 * InputTimeline::kDriftAllowance},
        {"too slow for two seconds, 0.4 s behind", kRate, 0, 0, 101, 103, 1.2,
         1e-3 + 2.4 * InputTimeline::kDriftAllowance},
        {"a device slower than the clock", kRate * (1 - 0.0005), 0, 0, 0, 0, 0, 1e-3},
        {"a device faster than the clock", kRate * (1 + 0.003), 0, 0, 0, 0, 0, 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputTimeline t;
        t.reset(kRate);
        double free = 0.0;  // when the callback is ready for the next block
        double worst = 0.0, latest = 0.0;
        for (std::uint64_t position = 0; position < std::uint64_t(6 * kRate); position += kFrames) {
            const double captured = 100.0 + double(position) / c.deviceRate;
            const double ready = captured + kNominal + 0.00035 * double(position / kFrames % 3);
            double at = std::max(ready, free);
            if (at >= c.heldFrom && at < c.heldFrom + c.heldSeconds) at = c.heldFrom + c.heldSeconds;
            free = at + (at >= c.slowFrom && at < c.slowUntil ? c.slowBy * kBlockSeconds : 50e-6);
            const double stamp = at - t.latencyAt(position, kFrames, at, kNominal);
            worst = std::max(worst, std::abs(stamp - captured));
            latest = std::max(latest, at - ready);
        }
        EXPECT_LT(worst, c.tolerance) << "the blocks came up to " << latest << " s late";
        if (c.heldSeconds > 0 || c.slowBy > 0) {
            EXPECT_GT(latest, 0.3);
        }
    }
}

}  // namespace
}  // namespace ov
