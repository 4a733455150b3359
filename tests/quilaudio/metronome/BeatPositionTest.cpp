#include <gtest/gtest.h>

#include <limits>

#include "quilaudio/metronome/BeatPosition.h"
#include "quilaudio/metronome/MetronomeFixture.h"

namespace QuilAudio::test {
namespace {

// Bars of fewer than three beats under a triplet layout group to one shown beat, never to zero.
TEST(BeatPosition, IndexNeverDividesByZero) {
    struct Case {
        double position;
        int count;
        int expected;
    };
    const Case cases[] = {{2.5, 4, 2},
                          {5.0, 4, 1},
                          {-0.5, 4, 3},
                          {1.7, 0, 0},
                          {1.7, -1, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 4, 0},
                          {0.9, tripletGroupedBeats(2), 0},
                          {4.0, tripletGroupedBeats(12), 0},
                          {3.0, tripletGroupedBeats(12), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(beatIndexInBar(c.position, c.count), c.expected) << c.position << " of " << c.count;
    EXPECT_EQ(tripletGroupedBeats(1), 1);
    EXPECT_EQ(tripletGroupedBeats(0), 1);
}

// The heard position runs on between blocks: a quarter beat after the third beat was heard it is 2.25.
TEST(BeatPosition, ExtrapolatesFromTheLastHeardBeat) {
    Metronome m;
    m.setTempo(120.0);
    m.start();
    ClickRecorder rec(m, 48000.0, {512});
    rec.startHost = 50.0;
    rec.run(std::int64_t(48000 * 1.1));  // beats heard at 50.0, 50.5, 51.0
    const auto s = m.displayState();
    EXPECT_DOUBLE_EQ(s.lastBeatHostTime, 51.0);
    EXPECT_NEAR(heardBeatPosition(s, 51.125), 2.25, 1e-9);
    EXPECT_NEAR(heardBeatPosition(s, 60.0), 3.0, 1e-9);  // never beyond the next beat
}

// A beat is published when it is rendered, an output latency before it is heard: until then the beat before it is
// the one heard, across a bar line and out of a count-in, and nothing before the run's first beat.
TEST(BeatPosition, ABeatRenderedButNotYetHeardLeavesTheOneBefore) {
    struct Case {
        const char* what;
        bool countIn;
        double renderedUntil;  // seconds of the run rendered (beats every 0.5 s from 0)
        double at;             // seconds into the run
        double expected;
    };
    const Case cases[] = {
        {"the third beat is placed, the second is heard", false, 1.01, 0.9, 1.8},
        {"the third beat is heard", false, 1.01, 1.125, 2.25},
        {"the downbeat is placed, the last beat of the bar is heard", false, 2.01, 1.95, 3.9},
        {"the first beat is placed, nothing is heard yet", false, 0.01, -0.02, 0.0},
        {"the downbeat after a count-in is placed, the count-in's last beat is heard", true, 2.01, 1.9, -0.2},
        {"a count-in beat is placed, the one before it is heard", true, 1.01, 0.75, -2.5},
    };
    for (const auto& c : cases) {
        Metronome m;
        m.setTempo(120.0);
        m.setCountInBeatList({-201, -2, -3, -4});
        m.update([&](MetronomeSettings& s) {
            s.countInEnabled = c.countIn;
            s.countInMode = int(CountInUnit::Beats);
            s.countInLength = 4;
        });
        m.start();
        ClickRecorder rec(m, 48000.0, {128});
        rec.startHost = 50.0;
        rec.run(std::int64_t(48000 * c.renderedUntil));
        EXPECT_NEAR(heardBeatPosition(m.displayState(), 50.0 + c.at), c.expected, 1e-6) << c.what;
    }
}

}  // namespace
}  // namespace QuilAudio::test
