/*
 * Checks the numbers that an instrument family, a damping and a skill level put into an audio
 * tuner. Each row of the table is one run: tunerSettingsForDamp turns the configuration and the
 * row's choice into settings, applyTunerSkillSettings writes them to a fresh tuner, and the
 * tuner's fields are compared with the row.
 */
#include <gtest/gtest.h>

#include "app/TunerSkillSettings.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {
namespace {

struct SkillCase {
    // Becomes the last part of the test's name, so it has to be unique among the rows and hold
    // letters and digits only.
    const char* what;
    InstrumentFamily family;
    Damping damping;
    SkillLevel skill;
    int statistic;
    float inTune, near;         // semitones
    double fast, medium, slow;  // decays; the family's own is written, the others keep the detector's
    float spread, consistency, minAnalysis, second;
};

class TunerSkill : public ::testing::TestWithParam<SkillCase> {};

TEST_P(TunerSkill, RowOfTheFamilyDampingAndSkill) {
    const SkillCase& c = GetParam();
    OVConfig config;
    // Wind with Fast damping takes this 0.7 as its slow decay. Voice with Slow damping expects
    // 0.99, so the 0.9 set below must not show up there.
    config.wind_damp_avg.set(0.7f);
    config.voice_damp_avg.set(0.9f);
    QuilAudio::AudioTuner tuner(1024, false, 44100.0);
    // With -1 in all three beforehand, a -1 in a row proves that the decay was left alone.
    tuner.m_fastDecay = -1.0;
    tuner.m_mediumDecay = -1.0;
    tuner.m_slowDecay = -1.0;
    applyTunerSkillSettings(tunerSettingsForDamp(config, c.family, c.damping, c.skill), tuner);
    EXPECT_EQ(tuner.m_instrumentFamily.load(), std::int32_t(c.family));
    EXPECT_EQ(tuner.m_inTuneStatistic.load(), c.statistic);
    EXPECT_FLOAT_EQ(tuner.m_inTuneWindow.load(), c.inTune);
    EXPECT_FLOAT_EQ(tuner.m_nearWindow.load(), c.near);
    // A tolerance is needed because 0.7f widened to double lies about 1.2e-8 away from 0.7.
    EXPECT_NEAR(tuner.m_fastDecay.load(), c.fast, 1e-6);
    EXPECT_NEAR(tuner.m_mediumDecay.load(), c.medium, 1e-6);
    EXPECT_NEAR(tuner.m_slowDecay.load(), c.slow, 1e-6);
    EXPECT_FLOAT_EQ(tuner.m_steadyCentsLimit.load(), c.spread);
    EXPECT_FLOAT_EQ(tuner.m_consistencyTime.load(), c.consistency);
    EXPECT_FLOAT_EQ(tuner.m_minAnalysisTime.load(), c.minAnalysis);
    EXPECT_FLOAT_EQ(tuner.m_secondSteadyLimit.load(), c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Families, TunerSkill,
    ::testing::Values(
        SkillCase{"WindUserDampingUltraFine", InstrumentFamily::Wind, Damping::Fast, SkillLevel::UltraFine, 1, 0.015f,
                  0.16f, -1, -1, 0.7, 3, 15, 0.15f, 0.1f},
        SkillCase{"VoiceSlowDampingWide", InstrumentFamily::Voice, Damping::Slow, SkillLevel::Wide, 0, 0.40f, 0.45f,
                  0.99, -1, -1, 10, 5, 0.75f, 0.25f},
        SkillCase{"StringsNormalDampingFine", InstrumentFamily::Strings, Damping::Normal, SkillLevel::Fine, 2, 0.025f,
                  0.30f, -1, 0.8, -1, 5, 10, 0.3f, 0.15f},
        // A family the tables don't know: the wind rows, statistic 1, no decay written, the family passed on.
        SkillCase{"UnknownFamily", InstrumentFamily(7), Damping::Slow, SkillLevel::Medium, 1, 0.055f, 0.30f, -1, -1, -1,
                  7, 7, 0.5f, 0.2f},
        // A skill outside the table reads the Medium column rather than past the end.
        SkillCase{"SkillOutOfRange", InstrumentFamily::Wind, Damping::Slow, SkillLevel(9), 1, 0.055f, 0.30f, -1, -1,
                  0.9, 7, 7, 0.5f, 0.2f}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace ov
