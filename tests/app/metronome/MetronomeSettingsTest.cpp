#include <gtest/gtest.h>

#include <vector>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

struct SettingsFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock{50.0};
    ManualWallClock wall{1.7e9};
    MetronomeController controller{metronome, config, session, clock, wall};
    SettingsFixture() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
    }
};

TEST_F(SettingsFixture, TheTempoHeardIsTheTempoStored) {
    // A tempo asked for beyond the range is kept at its end, and that is also what plays.
    struct Case {
        double asked, kept;
    };
    for (const Case c : {Case{90.0, 90.0}, Case{0.5, Tempo::kMinBpm}, Case{1500.0, Tempo::kMaxBpm}}) {
        controller.setTempo(Tempo::clamped(c.asked));
        EXPECT_DOUBLE_EQ(config.tempo->bpm(), c.kept) << c.asked;
        EXPECT_DOUBLE_EQ(metronome.requestedTempo(), c.kept) << c.asked;
    }
}

TEST_F(SettingsFixture, SpokenCountIsRebuiltWhenTheTempoCrossesTheEighthsLimit) {
    // 6/8 counts every eighth up to the limit and only the groups above it.
    config.metro_meter_code.set(301);
    config.getCurrentMetroGroup().metro_use_count = true;
    controller.setTempo(118.0);
    controller.configMetroCountFromSettings();
    controller.setMetronomeEnabled(true);
    const auto counts = [&] { return metronome.settings().countList; };
    const auto slow = counts();
    ASSERT_EQ(slow.size(), 6u);
    controller.setTempo(125.0);
    const auto fast = counts();
    EXPECT_NE(fast, slow);
    controller.setTempo(130.0);
    EXPECT_EQ(counts(), fast);
    controller.setTempo(120.0);
    EXPECT_EQ(counts(), slow);  // 120 counts as at or below the limit
}

TEST_F(SettingsFixture, MeterChangeResetsMasksAndKeepsTheEighthWithItsLength) {
    config.beatmask.set(0b0111);
    config.accentmask.set(0b0011);
    config.getCurrentMetroGroup().eighth_equals_eighth = true;
    controller.setMeter(301);
    EXPECT_EQ(config.metro_subdiv_code, 400);
    EXPECT_EQ(config.accentmask, 0b1001u);  // the reset mask with the group start added on applying
    EXPECT_EQ(config.beatmask & 0x3f, 0x3fu);
    EXPECT_DOUBLE_EQ(config.tempo->bpm(), 120.0 * 1.0 * (8.0 / 4.0) / 3.0);
    EXPECT_EQ(metronome.requestedBeatsPerBar(), 6);
    EXPECT_FALSE(session.masksReset);

    // 105 on an eighth-note meter silences beats, so it resets the masks; 104 does not.
    config.accentmask.set(0b11);
    controller.setSubdivision(104);
    EXPECT_EQ(config.accentmask, 0b11u);
    controller.setSubdivision(105);
    EXPECT_EQ(config.accentmask, 0b1001u);
}

// The group's count-in reaches the metronome in its unit: eighths of a quarter-note bar, dotted quarters of a 6/8
// bar counted in eighths, or quarters of it with the optional beat. Clicks from the start, at 60 bpm.
TEST(CountInSettings, TheUnitMeasuresTheCountIn) {
    struct Case {
        const char* what;
        Meter meter;
        CountUnit unit;
        bool quarter;
        std::vector<double> clicks;  // seconds: the count-in's, then the first beats of the bar
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        {"six eighths in 4/4", 203, CountUnit::Eighths, false, {0, 0.5, 1, 1.5, 2, 2.5, 3, 4}},
        {"two dotted quarters in 6/8, the eighths between them silent",
         301,
         CountUnit::Beats,
         false,
         {0, 1, 2, 2 + third, 2 + 2 * third, 3}},
        {"two quarters in 6/8", 301, CountUnit::Beats, true, {0, 2 * third, 4 * third, 5 * third, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuilAudio::Metronome metronome;
        OVConfig config;
        SessionState session;
        ManualClock clock{50.0};
        ManualWallClock wall{1.7e9};
        MetronomeController controller{metronome, config, session, clock, wall};
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        metronome.loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
        MetronomePresetGroup& g = config.getCurrentMetroGroup();
        g.do_countin = true;
        g.countIn.unit = c.unit;
        g.countIn.beatcount = 2;
        g.countIn.eighthcount = 6;
        g.countIn.force_beat_quarter = c.quarter;
        controller.setMeter(c.meter);
        controller.setTempo(60.0);
        controller.configMetroFromSettings();
        controller.setMetronomeEnabled(true);
        QuilAudio::test::ClickRecorder rec(metronome, 48000.0, {256});
        std::vector<double> got;
        for (const auto& o : rec.run(std::int64_t(48000.0 * (c.clicks.back() + 0.1))))
            got.push_back(double(o.frame) / 48000.0);
        ASSERT_EQ(got.size(), c.clicks.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.clicks[k], 1.5 / 48000.0) << k;
    }
}

TEST_F(SettingsFixture, StoppingRecordsTheRun) {
    std::vector<MetronomeRun> runs;
    controller.onRunFinished = [&](const MetronomeRun& r) { runs.push_back(r); };
    controller.setMetronomeEnabled(false);
    EXPECT_TRUE(runs.empty());  // no start, no run
    controller.setTempo(96.0);
    wall.set(1.8e9);
    controller.setMetronomeEnabled(true);
    EXPECT_TRUE(controller.isMetronomeRunning());
    clock.advance(90.5);
    wall.set(1.8e9 + 90.5);
    controller.setMetronomeEnabled(false);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0].durationSeconds, 90.5);
    EXPECT_DOUBLE_EQ(runs[0].tempo.bpm(), 96.0);
    EXPECT_EQ(runs[0].meterCode, 203);
    EXPECT_DOUBLE_EQ(runs[0].startWallSeconds, 1.8e9);  // dated when it started, by the clock it was given
    controller.setMetronomeEnabled(false);
    EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
}  // namespace ov
