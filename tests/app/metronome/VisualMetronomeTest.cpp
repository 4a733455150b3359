/*
 * Checks which ticks of VisualMetronome ask for a flash, which view they light and how it ends, by
 * feeding hand-made bar positions to `tick`. Two drivers do the feeding: `run` steps in seconds by
 * the tick interval, `play` in fractions of a beat. Both start a new model, turn the position into
 * `barRemaining`, which falls from 1 towards 0 across a bar and then jumps back to 1, and keep the
 * ticks whose view is not None. A flash can come up to one step after its beat, so the timing
 * tolerances are about a step wide. The tests of fading skip the drivers and look at the first
 * tick of a new model.
 */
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
    // A new model for each call, so a test can call this repeatedly and no beat carries over from
    // one run to the next. `in` is a copy, so the caller's `barRemaining` stays as it was.
    VisualMetronome vm;
    std::vector<Flash> out;
    const double beat = 60.0 / in.playingTempo;
    const int barBeats = in.beatsPerBar;
    // Time is computed from the tick number rather than summed, so rounding does not build up. The
    // end is excluded: 4.0 seconds at 120 give beats 0 to 7, not a ninth flash at 4.0.
    for (int k = 0; k * kVisualMetronomeTickSeconds < seconds; ++k) {
        const double t = k * kVisualMetronomeTickSeconds;
        const double inBar = std::fmod(t / beat, double(barBeats));
        // The share of the bar still to play. At 120 with four beats, t = 0.75 is 1.5 beats in,
        // which gives 1 - 1.5 / 4 = 0.625.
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

// With a single beat the beat's index in the bar is 0 throughout, so a new beat shows only in
// `barRemaining` jumping back up.
TEST(VisualMetronome, OneBeatABarFlashesOncePerBar) {
    VisualMetronomeInput in;
    in.playingTempo = 60.0;
    in.beatsPerBar = 1;
    const auto flashes = run(in, 3.5);
    ASSERT_EQ(flashes.size(), 4u);
    for (std::size_t k = 1; k < flashes.size(); ++k)
        EXPECT_NEAR(flashes[k].time - flashes[k - 1].time, 1.0, kVisualMetronomeTickSeconds);
}

// One input is reused throughout, so each part must put back what the part before it changed.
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
    // Bit k stands for beat k of the bar, counted from 0, so this silences the third beat. The
    // flashes left are at 0, 0.5 and 1.5 seconds.
    in.silentBeats = 0b0100;
    const auto flashes = run(in, 2.0);
    ASSERT_EQ(flashes.size(), 3u);
    EXPECT_NEAR(flashes[2].time, 1.5, kVisualMetronomeTickSeconds);
    // Cleared first, so that `barSilenced` alone accounts for the dark bar.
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
    // The limit at scale 1 lies between 160 and 161. The last row hides at a tempo well below it
    // because of `slowDevice`. At 160 the fade comes after 0.5 * 60 / 160 = 0.1875 seconds.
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

/// A steady metronome ticked at a fixed step of beats.
struct BeatRun {
    VisualMetronomeInput in;
    int beats = 8;            ///< beats to play
    // Divides a beat into 25 ticks, so whole beats fall on a tick.
    double stepBeats = 0.04;  ///< metronome advance between ticks
};

/// Plays `run` and records the beat position at which each flash came, with the view lit.
std::vector<std::pair<double, View>> play(BeatRun run) {
    VisualMetronome vb;
    std::vector<std::pair<double, View>> out;
    const int bpb = run.in.beatsPerBar;
    for (int k = 0; k * run.stepBeats < run.beats; ++k) {
        const double beats = k * run.stepBeats;
        const double bars = beats / bpb;
        // Keeps only the part within the current bar: 6.5 beats at four a bar are 1.625 bars,
        // which leaves 0.375.
        run.in.barRemaining = 1.0 - (bars - std::floor(bars));
        const auto f = vb.tick(run.in);
        if (f.view != View::None) out.emplace_back(beats, f.view);
    }
    return out;
}

// Beats are numbered through the whole run, not from each bar. The small addition keeps a position
// rounded to just under a whole beat from counting as the beat before.
std::vector<int> flashedBeats(const std::vector<std::pair<double, View>>& flashes) {
    std::vector<int> beats;
    for (auto& [b, v] : flashes)
        beats.push_back(int(std::floor(b + 1e-9)));
    return beats;
}

TEST(VisualMetronome, FourBeatsLightInTurnWithTheBarViewOnTheDownbeat) {
    BeatRun r;
    const auto f = play(r);
    ASSERT_EQ(f.size(), 8u);
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(f[i].first, double(i), 0.041);
        EXPECT_EQ(f[i].second, i % 4 == 0 ? View::Bar : View::Beat);
    }
    r.in.accentAllowed = false;
    for (auto& [b, v] : play(r))
        EXPECT_EQ(v, View::Beat);
}

TEST(VisualMetronome, LaterFlashesComeTheLatencyAfterTheirBeat) {
    BeatRun r;
    r.in.outputLatency = 0.125;  // a quarter beat at 120 per minute
    const auto f = play(r);
    ASSERT_GE(f.size(), 7u);
    // The first flash is the start itself (nothing before it); every later one comes a quarter past its beat.
    for (std::size_t i = 1; i < f.size(); ++i)
        EXPECT_NEAR(f[i].first - std::floor(f[i].first), 0.25, 0.041) << i;
}

TEST(VisualMetronome, WhichBeatsFlash) {
    struct Case {
        const char* name;
        std::int32_t beatsPerBar, meter, subdiv;
        double beatScale;
        std::uint64_t silent;
        bool barOnly;
        std::vector<int> beats;
        // Last and defaulted, so rows that do not depend on accents can leave it out.
        std::uint64_t accents = 0;
    };
    // Each row plays eight beats, so the second bar may be cut short: with six beats a bar, beat 6
    // is the second downbeat and beat 9 is never reached. Silencing beat 2 of a four-beat bar
    // therefore darkens beats 2 and 6.
    const Case cases[] = {
        {"one beat a bar: once a bar", 1, 0, 0, 1.0, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"bar starts only", 4, 0, 0, 1.0, 0, true, {0, 4}},
        {"grouped by three", 6, 300, 0, 2.0, 0, false, {0, 3, 6}},
        {"meter grouping needs a beat scale", 6, 300, 0, 1.0, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"triplets ignore the grouping", 6, 300, 460, 2.0, 0, false, {0, 3, 6}},
        {"meter 405", 8, 405, 0, 2.0, 0, false, {0, 2, 4, 6}},
        {"groups from the accents", 6, 396, 0, 2.0, 0, false, {0, 3, 6}, 0b1001},
        {"no accents, no grouped flash", 6, 396, 0, 2.0, 0, false, {}},
        {"silenced beat 2", 4, 0, 0, 1.0, 0b100, false, {0, 1, 3, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        BeatRun r;
        r.in.beatsPerBar = c.beatsPerBar;
        r.in.meterCode = c.meter;
        r.in.subdivCode = c.subdiv;
        r.in.beatScale = c.beatScale;
        r.in.silentBeats = c.silent;
        r.in.visualBar = c.barOnly;
        r.in.accentBeats = c.accents;
        EXPECT_EQ(flashedBeats(play(r)), c.beats) << c.name;
    }
}

TEST(VisualMetronome, FastTempoHidesAfterADelaySlowerFades) {
    struct Case {
        double tempo, configScale;
        bool hide;
        double beatsOfTime;
    };
    // At scale 2 the limit lies between 106 and 107, so it is not simply half of the limit at
    // scale 1.
    for (const Case c : {Case{161, 1.0, true, 0.3}, Case{160, 1.0, false, 0.5}, Case{107, 2.0, true, 0.3},
                         Case{106, 2.0, false, 0.5}}) {
        VisualMetronome vb;
        VisualMetronomeInput in;
        in.playingTempo = c.tempo;
        in.settingsBeatScale = c.configScale;
        const auto f = vb.tick(in);
        EXPECT_EQ(f.view, View::Bar);
        EXPECT_EQ(!f.fade, c.hide) << c.tempo;
        EXPECT_NEAR(f.afterSeconds, c.beatsOfTime * 60.0 / c.tempo, 1e-6) << c.tempo;
    }
}

}  // namespace
}  // namespace ov
