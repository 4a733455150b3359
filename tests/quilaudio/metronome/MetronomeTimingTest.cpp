/*
 * These tests render a metronome through ClickRecorder and compare the frame and level of each
 * recorded onset with timelines worked out separately from tempo and sample rate. Each test loads
 * clicks (except the one for a missing set), applies its settings, starts the metronome and then
 * runs the recorder for a number of frames. A recorder keeps its frame count from one run to the
 * next, so settings can be changed between two runs and the later onsets still be measured from
 * the start. Later cases feed refused, empty and non-finite settings and check only for sound or
 * silence and finite output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"

namespace QuilAudio::test {
namespace {

// One run of the hour-long test: the sample rate in Hz and the clicks per beat passed to
// setSubdivision.
struct PlacementCase {
    double rate;
    int pulses;
};

class PlacementOverAnHour : public ::testing::TestWithParam<PlacementCase> {};

// Every click of an hour at 97.3 bpm lands within a sample of k × period, whatever the block sizes.
TEST_P(PlacementOverAnHour, EveryClickWithinOneSampleOfTheIdeal) {
    const auto [rate, pulses] = GetParam();
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(97.3);
    m.setSubdivision(pulses, 0);
    m.start();
    ClickRecorder rec(m, rate, {127, 256, 1, 999, 64, 4096, 333});
    const std::int64_t hour = std::int64_t(rate * 3600.0);
    const auto onsets = rec.run(hour);

    // The distance between clicks is kept fractional. At 44100 Hz with 2 pulses it is about
    // 13597.12 frames; a metronome that rounded it to 13597 would be some 1,400 frames early by
    // the end of the hour.
    const double pulseFrames = rate * 60.0 / 97.3 / pulses;
    // Counts the clicks whose nearest frame lies inside the hour, the one at frame 0 included.
    // With 2 pulses, click 11676 would fall exactly on the end; the half frame taken off makes the
    // floor 11675, and adding one gives 11676 clicks.
    const auto expected = std::int64_t(std::floor((double(hour) - 0.5) / pulseFrames)) + 1;
    // The count must match before the loop, since one missing or extra click would shift every
    // later index against its ideal position.
    ASSERT_EQ(std::int64_t(onsets.size()), expected);
    double worst = 0.0;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        // Measured against k times the period, not against the previous click, so small errors
        // that add up over the hour show here.
        worst = std::max(worst, std::abs(double(onsets[k].frame) - double(k) * pulseFrames));
        // With 2 pulses and four beats to the bar, every eighth click is a downbeat and every
        // second one a beat. The downbeat is tested first below because it is also a beat.
        const bool downbeat = k % std::size_t(4 * pulses) == 0;
        const bool beat = k % std::size_t(pulses) == 0;
        ASSERT_FLOAT_EQ(onsets[k].level, downbeat ? kBarLevel : beat ? kBeatLevel : kSubdivLevel) << k;
    }
    EXPECT_LE(worst, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, PlacementOverAnHour,
                         ::testing::Values(PlacementCase{44100.0, 2}, PlacementCase{48000.0, 3},
                                           PlacementCase{48000.0, 4}));

// Across item changes each click follows the previous one by exactly the beat of the item it belongs to.
TEST(MetronomeSequence, ItemChangesLeaveNoGapAndNoDoubleClick) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    // The first item gives two bars of four beats at 100 bpm, the second one bar of three at 150
    // bpm, so a full cycle lasts 4.8 + 1.2 = 6 s.
    setItems(m, {simpleItem(100.0, 4, 2), simpleItem(150.0, 3, 1)});
    // Items beyond the count are refused, so these change nothing.
    m.setSequenceItems(2, {simpleItem(60.0, 4, 1)});
    // The first entry repeats what index 1 already holds; the second would land on index 2, past
    // the two items set.
    m.setSequenceItems(1, {simpleItem(150.0, 3, 1), simpleItem(60.0, 4, 1)});
    MetronomeSequenceItem out;
    EXPECT_FALSE(m.getSequenceItem(2, out));
    ASSERT_TRUE(m.getSequenceItem(1, out));
    EXPECT_EQ(out.mTempo, 150.0);
    m.setSequenceActive(true);
    m.start();
    ClickRecorder rec(m, rate, {300, 17, 1024});
    const auto onsets = rec.run(std::int64_t(rate * 30));

    // Independent timeline: 8 beats of 0.6 s, then 3 beats of 0.4 s, repeated.
    std::vector<double> ideal;
    double t = 0.0;
    while (t < 30.0 * rate) {
        for (int i = 0; i < 8; ++i, t += 0.6 * rate)
            ideal.push_back(t);
        for (int i = 0; i < 3; ++i, t += 0.4 * rate)
            ideal.push_back(t);
    }
    // The loop above adds whole cycles, and rounding in the running sum may let one more begin at
    // 30 s. Trimming to the clicks that round to a frame inside the run leaves 5 cycles of 11, or
    // 55, either way.
    while (!ideal.empty() && ideal.back() >= 30.0 * rate - 0.5)
        ideal.pop_back();
    ASSERT_EQ(onsets.size(), ideal.size());
    for (std::size_t k = 0; k < ideal.size(); ++k)
        ASSERT_NEAR(double(onsets[k].frame), ideal[k], 1.0) << "click " << k;
    // Downbeats of each item carry the bar sound.
    EXPECT_FLOAT_EQ(onsets[0].level, kBarLevel);
    // Click 8 is the first after the eight beats of the first item, so it opens the second item's
    // bar; click 9 is that bar's second beat.
    EXPECT_FLOAT_EQ(onsets[8].level, kBarLevel);
    EXPECT_FLOAT_EQ(onsets[9].level, kBeatLevel);
}

// A tempo change in the middle of a run takes effect at the next click; the interval before it is the old one.
TEST(MetronomeTempo, ChangeWhileRunningKeepsOneClickPerInterval) {
    const double rate = 44100.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(120.0);
    m.start();
    ClickRecorder rec(m, rate, {128});
    auto first = rec.run(std::int64_t(rate * 1.1));  // clicks at 0, 0.5, 1.0 s
    ASSERT_EQ(first.size(), 3u);
    m.setTempo(60.0);
    auto second = rec.run(std::int64_t(rate * 5.0));
    ASSERT_FALSE(second.empty());
    // The new tempo is set at 1.1 s, when the click at 1.5 s is already due. That click keeps its
    // place, and the one-second spacing starts from it.
    EXPECT_NEAR(double(second[0].frame), 1.5 * rate, 1.0);
    for (std::size_t k = 1; k < second.size(); ++k)
        EXPECT_NEAR(double(second[k].frame - second[k - 1].frame), rate, 1.0);
}

// A ramp moves the tempo beat by beat: the intervals shrink monotonically to the end tempo.
TEST(MetronomeTempo, AbsoluteRampReachesItsEndTempo) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    // A hundred bars outlast the 12 s run, so the item's end can't disturb the intervals.
    auto item = simpleItem(60.0, 4, 100);
    item.mTempoSegments = {{int(TempoSegmentKind::AbsoluteRamp), 0, 8, 0, 60.0, 120.0, 0.0}};
    m.applyItem(item, true);
    m.start();
    ClickRecorder rec(m, rate);
    const auto onsets = rec.run(std::int64_t(rate * 12));
    ASSERT_GT(onsets.size(), 12u);
    for (int k = 0; k < 8; ++k) {
        // The tempo is taken at the start of each beat and held for it: beat 4 plays at 90 bpm and
        // lasts 32000 frames.
        const double bpm = 60.0 + 60.0 * k / 8.0;
        EXPECT_NEAR(double(onsets[k + 1].frame - onsets[k].frame), rate * 60.0 / bpm, 1.0) << k;
    }
    // Past the eight beats of the ramp the end tempo holds, here 24000 frames a beat.
    EXPECT_NEAR(double(onsets[11].frame - onsets[10].frame), rate * 0.5, 1.0);
}

// A step of the tempo map acts where it begins; a tempo set afterwards is not pulled back to it.
TEST(MetronomeTempo, StepActsOnceThenTheSetTempoStays) {
    const double rate = 48000.0;
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    auto item = simpleItem(100.0, 4, 1);
    item.mTempoSegments = {{int(TempoSegmentKind::Step), 0, 0, 0, 0.0, 120.0, 0.0}};
    m.applyItem(item, true);
    m.start();
    ClickRecorder rec(m, rate, {256});
    auto first = rec.run(std::int64_t(rate * 1.2));
    // Three clicks already show that the step acted: at the item's own 100 bpm the third would be
    // due only at 1.2 s, where this run ends.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(double(first[1].frame), 0.5 * rate, 1.0);  // the step's 120 bpm from the first beat
    m.setTempo(60.0);
    // Long enough to pass the end of the item's single bar, so a step that acted again there would
    // show as an interval of half a second.
    const auto later = rec.run(std::int64_t(rate * 6.0));
    ASSERT_GE(later.size(), 4u);
    for (std::size_t k = 1; k < later.size(); ++k)
        EXPECT_NEAR(double(later[k].frame - later[k - 1].frame), rate, 1.0) << k;
}

// Refused or empty settings give silence or keep what played; nothing crashes, hangs or produces NaN.
TEST(MetronomeEdges, DegenerateSettingsNeverBreakTheOutput) {
    const double rate = 48000.0;
    struct Case {
        const char* what;
        std::function<void(Metronome&)> apply;
        // True when no click may sound during the run; false asks for at least one click and says
        // nothing of its timing.
        bool silent;
    };
    const std::vector<Case> cases = {
        {"tempo 0 is refused", [](Metronome& m) { m.setTempo(0.0); }, false},
        {"NaN tempo is refused", [](Metronome& m) { m.setTempo(std::nan("")); }, false},
        {"tempo scale 0 is refused", [](Metronome& m) { m.setTempoScale(0.0); }, false},
        {"0 beats per bar is refused", [](Metronome& m) { m.setBeatsPerBar(0, true); }, false},
        {"65 beats per bar is refused", [](Metronome& m) { m.setBeatsPerBar(65, true); }, false},
        {"64 beats per bar plays", [](Metronome& m) { m.setBeatsPerBar(64, true); }, false},
        {"subdivision 0 is refused", [](Metronome& m) { m.setSubdivision(0, 0); }, false},
        {"an item without meter entries is silent",
         [](Metronome& m) {
             MetronomeSequenceItem item;
             m.applyItem(item, true);
         },
         true},
        {"an empty sequence plays the free metronome",
         [](Metronome& m) {
             m.setSequenceItemCount(0);
             m.setSequenceActive(true);
         },
         false},
        {"an item with zero counts and limits",
         [](Metronome& m) {
             // Tempo, bar count and time limit are all zero in an active sequence, so the item has
             // no length of its own to advance by, yet the run must return and still click.
             auto item = simpleItem(0.0, 4, 0);
             item.mUseTimeLimit = true;
             item.mTimeLimit = 0.0;
             item.mTempoSegments = {{1, 0, 0, 0, 0.0, 0.0, 0.0}, {5, 0, 0, 0, 0.0, 0.0, -500.0}};
             setItems(m, {item});
             m.setSequenceActive(true);
         },
         false},
        {"a zero-length ramp to tempo 0",
         [](Metronome& m) {
             auto item = simpleItem(120.0, 4, 1);
             item.mTempoSegments = {{3, 0, 0, 0, 0.0, 0.0, 0.0}};
             m.applyItem(item, true);
         },
         false},
        {"levels that are not numbers",
         [](Metronome& m) {
             m.setPan(true, std::nanf(""));
             m.setPolyBeatMix(true, std::nanf(""));
             m.update([](MetronomeSettings& s) { s.countGain = std::numeric_limits<float>::infinity(); });
             MetronomeBeatLayer poly;
             poly.beatsPerBar = 3;
             m.setPolyLayer(poly, true);
         },
         false},
        {"an item with NaN volumes and a huge beat scale",
         [](Metronome& m) {
             auto item = simpleItem(120.0, 4, 1);
             item.mBeatVolume = std::nanf("");
             item.mLayers[0].beatScale = 1e12;
             item.mLayers[0].pulsesPerBeat = 16;
             setItems(m, {item});
             m.setSequenceActive(true);
         },
         false},
        {"a gain that is not a number is silence", [](Metronome& m) { m.setGain(true, std::nanf("")); }, true},
        {"an empty count-in list",
         [](Metronome& m) { m.update([](MetronomeSettings& s) { s.countInEnabled = true; }); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh metronome for each case keeps one case's settings from reaching the next.
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        c.apply(m);
        m.start();
        ClickRecorder rec(m, rate, {64, 500});
        const auto onsets = rec.run(std::int64_t(rate * 3));
        EXPECT_FALSE(rec.sawNonFinite);
        if (c.silent)
            EXPECT_TRUE(onsets.empty());
        else
            EXPECT_FALSE(onsets.empty());
    }
}

// Without any click set loaded the metronome keeps time in silence.
TEST(MetronomeEdges, MissingSampleSetIsSilentButKeepsCounting) {
    Metronome m;
    m.start();
    ClickRecorder rec(m, 48000.0);
    EXPECT_TRUE(rec.run(48000 * 2).empty());
    // No tempo is set in this test, so the expected index rests on the metronome's defaults and
    // changes with them.
    EXPECT_EQ(m.displayState().beatIndex, 4);
}

}  // namespace
}  // namespace QuilAudio::test
