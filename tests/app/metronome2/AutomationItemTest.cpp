#include <gtest/gtest.h>

#include "app/MetronomeController.h"
#include "base/Clock.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {
namespace {

struct AutomationFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    ManualClock clock{10.0};
    MetronomeController controller{metronome, config, clock};
    AutomationFixture() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        for (int i = 0; i < 4; ++i)
            config.getCurrentMetroGroup().addPreset(MetroPreset(203, 104));
        controller.setCurrentMetronomeGroup(0);
    }
    bool hasItem(int index) {
        QuilAudio::MetronomeSequenceItem item;
        return metronome.getSequenceItem(index, item);
    }
};

TEST_F(AutomationFixture, RelativeRampStartsFromTheRunningTempoWithinTheLimits) {
    MetroPreset& a = config.automatePreset;
    a.usetempo = true;
    a.tempoMap.front().tempo_style = TempoStyle::Relative;
    a.tempoMap.front().tempo_adj = -10.0;
    a.minTempoLimit = 60.0;
    a.maxTempoLimit = 200.0;
    metronome.setTempo(250.0);
    controller.configureAutomatePresetSequenceItem(true, true, false);
    EXPECT_TRUE(controller.isAutomatePresetSequenceActive());
    EXPECT_FALSE(controller.isAutomatePresetAutoDroneActive());
    EXPECT_DOUBLE_EQ(metronome.requestedTempo(), 200.0);  // the maximum, the adjustment being negative
    QuilAudio::MetronomeSequenceItem item;
    ASSERT_TRUE(metronome.getSequenceItem(4, item));  // appended after the group's four presets
    EXPECT_DOUBLE_EQ(item.mTempo, 210.0);
    ASSERT_FALSE(item.mTempoSegments.empty());
    EXPECT_DOUBLE_EQ(item.mTempoSegments.front().startTempo, 210.0);
    EXPECT_DOUBLE_EQ(item.mTempoSegments.front().endTempo, 210.0);
    EXPECT_EQ(metronome.settings().loopStart, 4);
    EXPECT_EQ(metronome.settings().loopEnd, 4);
    EXPECT_TRUE(metronome.settings().loopPresets);
}

TEST_F(AutomationFixture, ItemWithoutTempoKeepsTheWorkingTempo) {
    config.tempo = 84.0;
    config.automatePreset.usetempo = false;
    config.automatePreset.usetimelimit = true;
    metronome.setTempo(150.0);
    controller.configureAutomatePresetSequenceItem(true, true);
    QuilAudio::MetronomeSequenceItem item;
    ASSERT_TRUE(metronome.getSequenceItem(4, item));
    EXPECT_DOUBLE_EQ(item.mTempo, 0.0);
    EXPECT_DOUBLE_EQ(metronome.requestedTempo(), 84.0);
}

TEST_F(AutomationFixture, RemovingCutsTheListBackToTheGroup) {
    MetronomePresetGroup& g = config.getCurrentMetroGroup();
    g.range_start = 1;
    g.range_end = 2;
    controller.configureAutomatePresetSequenceItem(true, false);
    ASSERT_TRUE(hasItem(4));
    controller.configureAutomatePresetSequenceItem(false);
    EXPECT_FALSE(controller.isAutomatePresetSequenceActive());
    EXPECT_TRUE(hasItem(3));
    EXPECT_FALSE(hasItem(4));
    EXPECT_EQ(metronome.settings().loopStart, 1);
    EXPECT_EQ(metronome.settings().loopEnd, 2);
}

}  // namespace
}  // namespace ov
