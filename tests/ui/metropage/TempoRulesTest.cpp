/*
 * Pins down the number and text rules behind the tempo controls by calling them directly, with no
 * window and no audio device. Most are plain functions whose result depends on the arguments
 * alone, so a table of inputs covers them and the failing input is streamed into the message.
 * TapTempo is the exception: it remembers earlier taps, so results depend on call order. Its tap
 * times are passed in as seconds, which lets a test choose exact intervals instead of waiting.
 */
#include "model/MeterSubdivInfo.h"
#include "ui/metronome/TapTempo.h"
#include "ui/metronome/TempoRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::ui;

TEST(MetronomeTempoRules, TypedTempoIsHeldInRangeAndNonPositiveIsRefused) {
    struct Case {
        double typed;
        bool taken;
        double tempo;
    };
    // Positive values are clamped to 10..1000, so 5 becomes 10, but 0 and -20 are refused rather
    // than raised to 10. The tempo in a refused row is a filler that is not compared.
    const Case cases[] = {{1500, true, 1000}, {0, false, 0}, {-20, false, 0}, {5, true, 10}, {132.5, true, 132.5}};
    for (const Case& c : cases) {
        double t = 0;
        EXPECT_EQ(typedTempo(c.typed, &t), c.taken) << c.typed;
        if (c.taken) {
            EXPECT_DOUBLE_EQ(t, c.tempo) << c.typed;
        }
    }
}

TEST(MetronomeTempoRules, StepsAndRepeatsSnapAndStayInRange) {
    EXPECT_DOUBLE_EQ(steppedTempo(120, 1), 121);
    EXPECT_DOUBLE_EQ(steppedTempo(10, -1), 10);
    EXPECT_DOUBLE_EQ(steppedTempo(1000, 1), 1000);
    EXPECT_DOUBLE_EQ(steppedTempo(120.5, 0), 120);  // ties to even
    // Together with the line above this tells ties-to-even from rounding half up, which would give
    // 121 for 120.5.
    EXPECT_DOUBLE_EQ(steppedTempo(121.5, 0), 122);
    // A held button moves to the next multiple of ten.
    EXPECT_DOUBLE_EQ(repeatedTempo(121, 10), 130);
    // A value already on a multiple of ten moves a whole ten, so a held button does not stick
    // there.
    EXPECT_DOUBLE_EQ(repeatedTempo(130, 10), 140);
    EXPECT_DOUBLE_EQ(repeatedTempo(996, 10), 1000);
    EXPECT_DOUBLE_EQ(repeatedTempo(14, -10), 10);
    // The master tempo of linked presets: whole percents within −90 .. +300 (a scale of 0.1 .. 4).
    EXPECT_DOUBLE_EQ(steppedPercent(300, 1), 300);
    EXPECT_DOUBLE_EQ(steppedPercent(-90, -1), -90);
    EXPECT_DOUBLE_EQ(repeatedPercent(3, 10), 10);
    EXPECT_DOUBLE_EQ(repeatedPercent(-85, -10), -90);
}

TEST(MetronomeTempoRules, VolumeInDecibels) {
    // Silence has no finite decibel value, so -90 stands for it.
    EXPECT_DOUBLE_EQ(gainToDb(0), -90);
    EXPECT_DOUBLE_EQ(gainToDb(1), 0);
    EXPECT_NEAR(gainToDb(2), 6.0206, 1e-4);
    // The floor maps back to exact zero; the plain formula would leave a gain of about 0.00003.
    EXPECT_DOUBLE_EQ(dbToGain(-90), 0);
    EXPECT_NEAR(dbToGain(-6.0206), 0.5, 1e-4);
}

TEST(MetronomeTempoRules, SubdivisionListFollowsTheMeterFamily) {
    const MeterSubdivInfo info;
    struct Case {
        int meter, noteBase;
        const std::vector<int>* list;
    };
    // The note base alone does not decide: 500 with base 4 gets the eighth list, while 200 with
    // base 4 gets the quarter list. With meter 0 the two rows differ only in note base, and that
    // picks the list.
    const Case cases[] = {{300, 8, &info.eighthSubdivs},     {500, 4, &info.eighthSubdivs},
                          {501, 16, &info.sixteenthSubdivs}, {199, 2, &info.halftimeSubdivs},
                          {200, 4, &info.quarterSubdivs},    {0, 16, &info.sixteenthSubdivs},
                          {0, 8, &info.eighthSubdivs}};
    for (const Case& c : cases)
        EXPECT_EQ(subdivChoicesFor(info, c.meter, c.noteBase, false).codes, c.list) << c.meter;
    EXPECT_EQ(subdivChoicesFor(info, 403, 8, true).codes, &info.basicSubdivs);
}

TEST(MetronomeTempoRules, GridRows) {
    using Rows = std::vector<int>;
    // Twenty pads at 20 px need 400 px, so 300 px splits them into 16 and 4.
    EXPECT_EQ(gridRows(20, true, 300, false, 0), (Rows{16, 4}));  // narrow: rows of 16
    EXPECT_EQ(gridRows(20, true, 401, false, 0), (Rows{20}));     // wide enough for 20 px a pad
    EXPECT_EQ(gridRows(11, false, 300, true, 11), (Rows{8, 3}));  // by count: rows of 8
    EXPECT_EQ(gridRows(16, false, 300, true, 16), (Rows{8, 8}));
    EXPECT_TRUE(gridRows(7, false, 300, false, 7).empty());  // grouped by meter
}

TEST(MetronomeTempoRules, PadCyclesOffOnAccentedOff) {
    std::uint64_t beats = 0, accents = 0;
    // Pad 2 is bit 2, value 4. The masks carry over from one pass to the next, so the rows must
    // stay in this order.
    const std::pair<std::uint64_t, std::uint64_t> expected[] = {{4, 0}, {4, 4}, {0, 0}};
    for (const auto& [b, a] : expected) {
        togglePadInMasks(beats, accents, 2);
        EXPECT_EQ(beats, b);
        EXPECT_EQ(accents, a);
    }
    // An accent bit without its beat shows off, and the next tap makes a plain beat.
    beats = 0;
    accents = 1;
    togglePadInMasks(beats, accents, 0);
    EXPECT_EQ(beats, 1u);
    EXPECT_EQ(accents, 0u);
    // The masks have 64 bits, for pads 0 to 63; shifting by 64 would be undefined in C++.
    togglePadInMasks(beats, accents, 64);  // outside the masks: nothing
    EXPECT_EQ(beats, 1u);
}

TEST(MetronomeTempoRules, MasterTempoButtonAndElapsedText) {
    // A scale this close to 1 counts as unadjusted.
    EXPECT_FALSE(hasTempoAdjustment(1.000005));
    EXPECT_TRUE(hasTempoAdjustment(1.1));
    // The first line keeps the unscaled tempo, 120 and not 132; the second is the scale's signed
    // distance from 1 in percent.
    EXPECT_EQ(masterTempoTitle(120, 1.1), QStringLiteral("120\n+10%"));
    EXPECT_EQ(masterTempoTitle(120, 0.75), QStringLiteral("120\n-25%"));
    // With a time limit the item comes first, then the run.
    EXPECT_EQ(elapsedText(65, 125, true), QStringLiteral("1m 5s / 2m 5s"));
    EXPECT_EQ(elapsedText(65, 125, false), QStringLiteral("1m 5s"));
}

namespace {
/// Taps every `interval` seconds from `start`, `count` times; returns the last result.
TapTempo::Result tapSeries(TapTempo& tap, double start, double interval, int count, double current,
                           const TapTempo::Options& o, std::vector<bool>* applied = nullptr) {
    TapTempo::Result r;
    for (int i = 0; i < count; ++i) {
        // Each time is computed from the start, so rounding errors do not add up. The current
        // tempo stays fixed even when a result says to apply the tapped one.
        r = tap.tap(start + i * interval, current, o);
        if (applied) applied->push_back(r.apply);
    }
    return r;
}
}  // namespace

TEST(MetronomeTapTempo, SteadyTapsAtTheRunningTempoAreAllInTune) {
    TapTempo tap;
    const auto r = tapSeries(tap, 10.0, 0.5, 8, 120.0, {});
    EXPECT_TRUE(r.apply);
    EXPECT_NEAR(r.tapped, 120.0f, 1e-3);
    EXPECT_EQ(TapTempo::deviationText(r.deviation), QStringLiteral("=="));
    EXPECT_EQ(TapTempo::percentText(r.deviation, 120.0), QStringLiteral("%\n +0.0"));
    const auto ring = tap.ring();
    EXPECT_DOUBLE_EQ(ring.inTune, 1.0);
    EXPECT_DOUBLE_EQ(ring.out + ring.farOut, 0.0);
}

TEST(MetronomeTapTempo, WithoutUpdateEveryTheTempoFollowsOnceAWindow) {
    TapTempo tap;
    std::vector<bool> applied;
    // A window is four intervals, not four taps: the first tap has no interval before it, so 13
    // taps make 12 intervals and three windows.
    tapSeries(tap, 10.0, 0.5, 13, 120.0, {4, false, false}, &applied);
    // The first tap opens the series; then taps 5, 9 and 13 close a window.
    const std::vector<bool> expected = {false, false, false, false, true,  false, false,
                                        false, true,  false, false, false, true};
    EXPECT_EQ(applied, expected);
}

TEST(MetronomeTapTempo, PausesAndBouncesStartOverOrAreIgnored) {
    TapTempo tap;
    tapSeries(tap, 10.0, 0.5, 4, 120.0, {});
    EXPECT_FALSE(tap.tap(13.5, 120.0, {}).counted);   // 2 s of silence: a new series
    EXPECT_FALSE(tap.tap(13.55, 120.0, {}).counted);  // a bounce
    // The bounce still moved the last tap: the next interval counts from it.
    const auto r = tap.tap(14.05, 120.0, {});
    // From the bounce at 13.55 to 14.05 is 0.5 s, which is 120; counted from 13.5 it would be 0.55
    // s, about 109.
    EXPECT_TRUE(r.counted);
    EXPECT_NEAR(r.tapped, 120.0f, 1e-3);
}

TEST(MetronomeTapTempo, ClassifiesDeviationsAtTheirLimits) {
    struct Case {
        double current;  // the tapped tempo is 120
        double inTune, out, farOut;
    };
    // The tapped tempo differs from these by 2, 5, 6 and -5, so tapping too slowly is classed like
    // tapping too fast.
    const Case cases[] = {{118, 1, 0, 0}, {115, 0, 1, 0}, {114, 0, 0, 1}, {125, 0, 1, 0}};
    for (const Case& c : cases) {
        TapTempo tap;
        // Two taps give a single interval, so one class holds the whole ring. A new TapTempo for
        // each case keeps earlier deviations out of it.
        tapSeries(tap, 10.0, 0.5, 2, c.current, {});
        const auto ring = tap.ring();
        EXPECT_DOUBLE_EQ(ring.inTune, c.inTune) << c.current;
        EXPECT_DOUBLE_EQ(ring.out, c.out) << c.current;
        EXPECT_DOUBLE_EQ(ring.farOut, c.farOut) << c.current;
    }
}

TEST(MetronomeTempoRules, SequenceBarText) {
    EXPECT_EQ(sequenceBarText(3, 2, true, 17), QStringLiteral("#3-2 M:17"));
    // Without the flag the second number is dropped, though it is still passed.
    EXPECT_EQ(sequenceBarText(3, 2, false, 17), QStringLiteral("#3 M:17"));
}
