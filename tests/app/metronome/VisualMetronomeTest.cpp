#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/metronome/VisualMetronome.h"

namespace ov {
namespace {

struct Flash {
    double time;
    VisualFlash::View view;
};

// Ticks the model for `seconds` against a metronome that plays `beats` beats a bar at a steady tempo from time 0.
std::vector<Flash> run(VisualMetronomeInput in, double seconds) {
    VisualMetronome vm;
    std::vector<Flash> out;
    const double beat = 60.0 / in.playingTempo;
    const int barBeats = in.beatsPerBar;
    for (int k = 0; k * kVisualMetronomeTickSeconds < seconds; ++k) {
        const double t = k * kVisualMetronomeTickSeconds;
        const double inBar = std::fmod(t / beat, double(barBeats));
        in.barRemaining = 1.0 - inBar / barBeats;
        const VisualFlash f = vm.tick(in);
        if (f.view != VisualFlash::View::None) out.push_back({t, f.view});
    }
    return out;
}

using View = VisualFlash::View;

TEST(VisualMetronome, FlashesEachBeatAndTheBarViewOnDownbeats) {
    VisualMetronomeInput in;
    in.playingTempo = 120.0;
    auto flashes = run(in, 4.0);  // two bars
    ASSERT_EQ(flashes.size(), 8u);
    for (std::size_t k = 0; k < flashes.size(); ++k) {
        EXPECT_NEAR(flashes[k].time, 0.5 * double(k), kVisualMetronomeTickSeconds) << k;
        EXPECT_EQ(flashes[k].view, k % 4 == 0 ? View::Bar : View::Beat) << k;
    }
    in.accentAllowed = false;
    EXPECT_EQ(run(in, 2.0).front().view, View::Beat);
    in.accentAllowed = true;
    in.visualBar = true;  // bar starts only
    flashes = run(in, 4.0);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_NEAR(flashes[1].time, 2.0, kVisualMetronomeTickSeconds);
}

TEST(VisualMetronome, LatencyDelaysTheFlashToWhenTheClickIsHeard) {
    VisualMetronomeInput in;
    in.playingTempo = 120.0;
    in.outputLatency = 0.125;  // a quarter beat
    const auto flashes = run(in, 2.1);
    ASSERT_GE(flashes.size(), 4u);
    // The bar's position starts at 0, which counts as the end of the previous bar's last beat until heard.
    for (std::size_t k = 1; k < flashes.size(); ++k)
        EXPECT_NEAR(std::fmod(flashes[k].time, 0.5), 0.125, kVisualMetronomeTickSeconds) << k;
}

TEST(VisualMetronome, OneBeatABarFlashesOncePerBar) {
    VisualMetronomeInput in;
    in.playingTempo = 60.0;
    in.beatsPerBar = 1;
    const auto flashes = run(in, 3.5);
    ASSERT_EQ(flashes.size(), 4u);
    for (std::size_t k = 1; k < flashes.size(); ++k)
        EXPECT_NEAR(flashes[k].time - flashes[k - 1].time, 1.0, kVisualMetronomeTickSeconds);
}

TEST(VisualMetronome, GroupedAndSilencedBeatsStayDark) {
    VisualMetronomeInput in;
    in.playingTempo = 120.0;
    in.beatsPerBar = 6;
    in.meterCode = 301;
    in.beatScale = 3.0;
    EXPECT_EQ(run(in, 3.0).size(), 2u);  // beats 0 and 3
    in.subdivCode = 460;                 // triplets: grouping ignored, two counted beats a bar
    EXPECT_EQ(run(in, 3.0).size(), 2u);
    in.subdivCode = 104;
    in.meterCode = 203;
    in.beatScale = 1.0;
    in.beatsPerBar = 4;
    in.silentBeats = 0b0100;
    const auto flashes = run(in, 2.0);
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_NEAR(flashes[2].time, 1.5, kVisualMetronomeTickSeconds);
    in.silentBeats = 0;
    in.barSilenced = true;
    EXPECT_TRUE(run(in, 2.0).empty());
}

TEST(VisualMetronome, FastTempoHidesLateInsteadOfFading) {
    struct Case {
        double tempo, settingsScale;
        bool slow, fade;
        double after;  // in beats
    };
    const Case cases[] = {{160, 1.0, false, true, 0.5},
                          {161, 1.0, false, false, 0.3},
                          {107, 2.0, false, false, 0.3},
                          {100, 1.0, true, false, 0.3}};
    for (const Case& c : cases) {
        VisualMetronome vm;
        VisualMetronomeInput in;
        in.playingTempo = c.tempo;
        in.settingsBeatScale = c.settingsScale;
        in.slowDevice = c.slow;
        const VisualFlash f = vm.tick(in);
        EXPECT_EQ(f.fade, c.fade) << c.tempo;
        EXPECT_NEAR(f.afterSeconds, c.after * 60.0 / c.tempo, 1e-6) << c.tempo;
    }
    EXPECT_TRUE(VisualMetronome::shouldRun(true, true));
    EXPECT_FALSE(VisualMetronome::shouldRun(true, false));
    EXPECT_FALSE(VisualMetronome::shouldRun(false, true));
}

}  // namespace
}  // namespace ov
