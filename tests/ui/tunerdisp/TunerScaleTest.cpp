/*
 * Pins down the arithmetic shared by the tuner displays: cents to a deflection ratio, the
 * thresholds for an instrument mode and skill, and the colours for a ratio. Thresholds supply the
 * full scale and in-tune limit, a table built from them maps cents to a ratio, and the ratio picks
 * the colour. These are plain functions called with values and a config, so no widget or
 * application is needed.
 */
#include "model/OVConfig.h"
#include "ui/controls/TunerScale.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {
// Rows run from the largest cents down to 0, with the in-tune limit placed at a quarter of the
// deflection.
std::vector<CentOffsetPair> targetTable(const SkillScale& s) { return {{s.fullScale, 1}, {s.inTune, 0.25f}, {0, 0}}; }
}  // namespace

TEST(TunerScale, CentsMapPiecewiseOnTheTableAndBeyondFullScale) {
    OVConfig config;
    const auto table = targetTable(tunerThresholdsFor(config, 0).levels[0]);  // wind, Medium: 20 / 5.5
    struct Row {
        float cents, ratio;
    };
    // The sign is dropped. 12.75 lies half way from 5.5 to 20, so 0.25 + 0.5 * 0.75 = 0.625. Past
    // 20 the last slope goes on: 1 + 10 * 0.75 / 14.5 = 1.5172.
    for (Row r : {Row{0, 0}, {5.5f, 0.25f}, {-5.5f, 0.25f}, {12.75f, 0.625f}, {20, 1}, {30, 1.5172f}, {-2.75f, 0.125f}})
        EXPECT_NEAR(centsToRatio(table, r.cents), r.ratio, 1e-4) << r.cents;
    // With fewer than two rows there is no segment to interpolate in, and the result is 0.
    const std::vector<CentOffsetPair> one{{20, 1}};
    EXPECT_EQ(centsToRatio(one, 15), 0);
    EXPECT_EQ(centsToRatio({}, 15), 0);
}

TEST(TunerScale, ThresholdsComeFromTheModeRowsAndTheSignsFromTheWindRow) {
    OVConfig config;
    // Strings and voice get different skills and wind keeps its default, so a row read with
    // another mode's skill would show.
    config.skill_mode_string.set(SkillLevel::Wide);
    config.skill_mode_voice.set(SkillLevel::Medium);
    struct Row {
        int mode, skill;
        bool voice;
        SkillScale current;
    };
    // The last figure of a row is the sign limit, taken from the wind row of the same skill:
    // strings at Wide have 5.05, as wind has at Wide, although their own smile limit is 2.05.
    for (Row r : {Row{0, 0, false, {20, 5.5f, 3.05f, 3.05f}}, Row{1, 3, false, {30, 10, 2.05f, 5.05f}},
                  Row{2, 0, true, {48, 33, 25, 3.05f}},
                  Row{7, 3, false, {30, 7.5f, 5.05f, 5.05f}}}) {  // unknown mode: wind rows, strings' skill
        const TunerThresholds t = tunerThresholdsFor(config, r.mode);
        EXPECT_EQ(t.skill, r.skill) << r.mode;
        EXPECT_EQ(t.voice, r.voice) << r.mode;
        EXPECT_FLOAT_EQ(t.current().fullScale, r.current.fullScale) << r.mode;
        EXPECT_FLOAT_EQ(t.current().inTune, r.current.inTune) << r.mode;
        EXPECT_FLOAT_EQ(t.current().smile, r.current.smile) << r.mode;
        EXPECT_FLOAT_EQ(t.current().hideSign, r.current.hideSign) << r.mode;
    }
    TunerThresholds odd;
    odd.skill = 9;
    EXPECT_FLOAT_EQ(odd.current().fullScale, 20);  // an unknown skill reads the Medium row
}

TEST(TunerScale, ColoursBySideAndDistance) {
    struct Row {
        float ratio;
        bool sharp, multi, clamp;
        Rgb expected;
    };
    // Beyond the in-tune share, t = (ratio - 0.25) / 0.75 drives linear fades. Sharp at 0.625 has
    // t = 0.5, giving green 0.4 - 0.4 * 0.5 = 0.2. Unclamped at 1.75, t = 2 gives -0.4, so
    // channels may leave the range 0 to 1.
    const Row rows[] = {
        {0.25f, true, true, true, {0, 1, 0}},
        {1.0f, true, true, true, {1, 0, 0.69}},
        {0.625f, true, true, true, {0.85, 0.2, 0.73}},
        {0.625f, false, true, true, {1, 0.35, 0}},
        {0.625f, true, false, true, {1, 0.35, 0}},  // one-sided colours use the flat rule
        {1.75f, false, true, true, {1, 0, 0}},
        {1.75f, true, true, true, {1, 0, 0.69}},  // the target limits the ratio first
        {1.75f, true, true, false, {1.3, -0.4, 0.61}},
    };
    for (const Row& r : rows) {
        const Rgb c = deflectionColor(r.ratio, r.sharp, r.multi, 0.25f, r.clamp);
        EXPECT_NEAR(c.r, r.expected.r, 1e-5) << r.ratio;
        EXPECT_NEAR(c.g, r.expected.g, 1e-5) << r.ratio;
        EXPECT_NEAR(c.b, r.expected.b, 1e-5) << r.ratio;
    }
    // Without multiple colours the bar is green up to its in-tune share.
    EXPECT_EQ(deflectionColor(0.27f, true, false, 0.275f, false), (Rgb{0, 1, 0}));
    // With a share of 0.275, t = (0.6375 - 0.275) / 0.725 = 0.5, and the flat rule gives green 0.7
    // - 0.7 * 0.5 = 0.35.
    EXPECT_NEAR(deflectionColor(0.6375f, true, false, 0.275f, false).g, 0.35, 1e-5);
}

TEST(TunerScale, ClassicTargetRunsFromGreenThroughBlueToRed) {
    struct Row {
        float ratio;
        Rgb expected;
    };
    // The middle rows each catch a fade half way: blue rising at 0.325, green falling at 0.45, red
    // rising at 0.625 and blue falling at 0.875.
    for (Row r : {Row{0.25f, {0, 1, 0}},
                  {0.325f, {0, 1, 0.5}},
                  {0.45f, {0, 0.5, 1}},
                  {0.625f, {0.5, 0, 1}},
                  {0.875f, {1, 0, 0.5}},
                  {1.0f, {1, 0, 0}}}) {
        const Rgb c = classicTargetColor(r.ratio);
        EXPECT_NEAR(c.r, r.expected.r, 1e-5) << r.ratio;
        EXPECT_NEAR(c.g, r.expected.g, 1e-5) << r.ratio;
        EXPECT_NEAR(c.b, r.expected.b, 1e-5) << r.ratio;
    }
}

TEST(TunerScale, TimbreColourKeepsThePreviousAtZeroAndIsGreyWhenUnknown) {
    const Rgb previous{0.1, 0.2, 0.3};
    EXPECT_EQ(timbreColor(0, 9, previous), previous);
    EXPECT_EQ(timbreColor(-1, 9, previous), (Rgb{0.4, 0.4, 0.4}));
    EXPECT_NE(timbreColor(4, 9, previous), previous);
    // A just major third lies 13.686 cents below the equal-tempered one. -13 is 0.686 away and
    // accepted, -12.5 is 1.186 away and refused; the same distance on the sharp side does not
    // count.
    EXPECT_TRUE(nearJustMajorThird(-13.0f));
    EXPECT_FALSE(nearJustMajorThird(-12.5f));
    EXPECT_FALSE(nearJustMajorThird(13.686f));
}
