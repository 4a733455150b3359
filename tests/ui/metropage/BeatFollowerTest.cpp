#include "quilaudio/metronome/Metronome.h"
#include "ui/metronome/BeatFollower.h"

#include <gtest/gtest.h>

using namespace ov::ui;
using QuilAudio::MetronomeDisplayState;

namespace {
/// A metronome at 120 BPM whose beat `beat` of bar `bar` is heard at `heardAt`.
MetronomeDisplayState playing(int beat, double heardAt, int beats = 4, int bar = 2) {
    MetronomeDisplayState d;
    d.running = true;
    d.beatsPerBar = beats;
    d.bar = bar;
    d.beatSeconds = 0.5;
    d.lastBeatInBar = beat;
    d.lastBeatHostTime = heardAt;
    return d;
}
}  // namespace

TEST(MetronomeBeatFollower, ShowsTheBeatWhenItIsHeardNotWhenItIsRendered) {
    // Beat 2 is rendered, but the listener hears it only at 10.0 (the output latency lies between).
    const auto d = playing(2, 10.0);
    struct Case {
        double at;
        int beat;
    };
    const Case cases[] = {{9.99, 1}, {10.0, 2}, {10.49, 2}, {10.5, 3}, {11.0, 0}};
    for (const Case& c : cases) {
        BeatFollower f;
        EXPECT_EQ(f.tick(d, c.at, 104, true).beat, c.beat) << c.at;
    }
}

TEST(MetronomeBeatFollower, NothingLightsBeforeTheFirstBeatIsHeardOrDuringTheCountIn) {
    BeatFollower f;
    EXPECT_EQ(f.tick(playing(0, 10.0, 4, 1), 9.9, 104, true).beat, -1);  // the run's first beat, not yet heard
    EXPECT_EQ(f.tick(playing(0, 10.0, 4, 1), 10.0, 104, true).beat, 0);
    const auto countIn = playing(-2, 10.0, 4, 0);
    const BeatFrame c = f.tick(countIn, 10.1, 104, true);
    EXPECT_EQ(c.beat, -1);
    EXPECT_TRUE(c.position.countingIn);
    // Without the current beat shown, the position still moves for the display.
    const BeatFrame hidden = f.tick(playing(1, 10.0), 10.25, 104, false);
    EXPECT_EQ(hidden.beat, -1);
    EXPECT_DOUBLE_EQ(hidden.position.beats, 1.5);
}

TEST(MetronomeBeatFollower, ChangesAreReportedOncePerBeatAndALoneBeatGoesDark) {
    BeatFollower f;
    auto d = playing(0, 10.0, 1);
    EXPECT_TRUE(f.tick(d, 10.0, 104, true).mainChanged);
    EXPECT_FALSE(f.tick(d, 10.1, 104, true).mainChanged);
    const BeatFrame off = f.tick(d, 10.2, 104, true);  // past 0.3 of the beat
    EXPECT_TRUE(off.mainLoneOff);
    EXPECT_FALSE(f.tick(d, 10.3, 104, true).mainLoneOff);
    d = playing(0, 10.5, 1);
    EXPECT_TRUE(f.tick(d, 10.5, 104, true).mainChanged);  // the single beat wrapped
}

TEST(MetronomeBeatFollower, SubdivisionsInThirdsCountFeltBeatsAndPolyFollowsTheBar) {
    BeatFollower f;
    auto d = playing(4, 10.0, 6);
    const BeatFrame thirds = f.tick(d, 10.0, 460, true);
    EXPECT_EQ(thirds.position.count, 2);
    EXPECT_EQ(thirds.beat, 1);
    d.polyBeatsPerBar = 3;
    const BeatFrame poly = f.tick(d, 10.0, 104, true);  // 4 of 6 beats: two thirds of the bar
    EXPECT_EQ(poly.polyBeat, 2);
}
