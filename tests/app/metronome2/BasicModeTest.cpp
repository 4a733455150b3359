/*
 * Checks the switch between the normal metronome page and the basic one, which plays
 * config.basicGroup with a single beat to the bar. Switching goes through the controller and
 * touches several places at once: the current group, the working meter and subdivision in the
 * config, the set list flags in the session and the page callback. Each test puts state on one
 * page, switches, and looks at what was copied, cleared or kept, in most cases after the way back
 * as well. The setting basic_keeps_state decides whether the pages share their sounds and
 * subdivision.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

// The normal group gets sounds of its own while the basic group has none, so any sound name found
// in the basic group must have been copied by a switch.
struct BasicFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock{10.0};
    ManualWallClock wall{1.7e9};
    MetronomeController controller{metronome, config, session, clock, wall};
    std::vector<bool> pages;
    BasicFixture() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        config.basicGroup.addPreset(MetroPreset(200, 104));
        MetronomePresetGroup& normal = config.getCurrentMetroGroup();
        normal.samplesetName = "Wood";
        normal.RandomSamplesets = {"Cowbell", "Rim"};
        normal.random_sound = true;
        // Records true for a switch to the basic page and false for one to the normal page, in
        // order.
        controller.onMetronomePageChanged = [this](bool basic) { pages.push_back(basic); };
        // Set through the controller, so 4/4 in triplets are the working values that a switch has
        // to store or carry over.
        controller.setMeter(203);
        controller.setSubdivision(110);
    }
    // Reads the stored preset and not the working value in the config, which shows that a
    // subdivision really reached the basic group.
    int basicSubdiv() { return config.basicGroup.getPreset(0).meterMap.front().subdiv; }
};

TEST_F(BasicFixture, BasicPagePlaysOneBeatABarWithTheNormalGroupsSounds) {
    session.setList.set({true, false});
    session.useVoice.set(true);
    // Started before the switch so that the check after it shows that switching stops a run.
    controller.setMetronomeEnabled(true);
    controller.switchToMetronomeModeBasic();
    EXPECT_FALSE(controller.isMetronomeRunning());
    EXPECT_TRUE(config.use_basic_met);
    EXPECT_EQ(pages, std::vector<bool>{true});
    EXPECT_FALSE(session.setList->active);
    EXPECT_FALSE(controller.isMetronomeSequenceActive());
    // Compares addresses: the current group is the basic group itself, not a copy of it.
    EXPECT_EQ(&config.getCurrentMetroGroup(), &config.basicGroup);
    EXPECT_EQ(config.basicGroup.samplesetName, "Wood");
    EXPECT_EQ(config.basicGroup.RandomSamplesets, (std::vector<std::string>{"Cowbell", "Rim"}));
    EXPECT_TRUE(config.basicGroup.random_sound);
    EXPECT_EQ(basicSubdiv(), 110);
    EXPECT_EQ(config.metro_meter_code, 200);
    EXPECT_EQ(session.beatsPerBar, 1);
    EXPECT_EQ(config.metro_subdiv, 3);  // the triplet stays
    EXPECT_FALSE(session.useVoice);
    EXPECT_EQ(config.basicGroup.countIn.unit, CountUnit::Beats);
    // The normal page's meter is kept for the way back.
    EXPECT_EQ(config.last_main_metro_meter_code, 203);
}

TEST_F(BasicFixture, SecondSwitchCopiesNothingAndKeepsTheClearedFlags) {
    session.setList.set({true, false});
    controller.switchToMetronomeModeBasic();
    // A name unlike the normal group's "Wood", so a second copy would overwrite it and be noticed.
    config.basicGroup.samplesetName = "Clave";
    controller.switchToMetronomeModeBasic();
    EXPECT_EQ(config.basicGroup.samplesetName, "Clave");
    // The second switch kept the basic page's cleared mode for the normal page.
    controller.switchToMetronomeModeNormal();
    // The set list was active before the first switch, but the second switch stored the flags
    // already cleared by the first, so the way back finds them off.
    EXPECT_FALSE(session.setList->active);
}

// The basic page plays no polyrhythm and counts in by its own group's count-in. The way back switches the
// polyrhythm layers on again only by the user's hand, but their rhythms are kept, and the normal group's count-in
// was never touched.
TEST_F(BasicFixture, BasicPageDropsThePolyrhythmAndKeepsItsOwnCountIn) {
    config.polybeat_enabled.set(true);
    config.polysubdiv_enabled.set(true);
    config.polymetercode.set(203);
    config.polysubdiv_code.set(110);
    MetronomePresetGroup& normal = config.getCurrentMetroGroup();
    normal.countIn.unit = CountUnit::Bars;
    normal.countIn.barcount = 2;
    // A copy taken before either switch, to compare the whole count-in afterwards.
    const MetroCountIn normalCountIn = normal.countIn;

    controller.switchToMetronomeModeBasic();
    EXPECT_FALSE(config.polybeat_enabled);
    EXPECT_FALSE(config.polysubdiv_enabled);
    // The normal group counts in bars here, so finding beats shows that the count-in is not copied
    // along with the sounds.
    EXPECT_EQ(config.basicGroup.countIn.unit, CountUnit::Beats);

    controller.switchToMetronomeModeNormal();
    EXPECT_FALSE(config.polybeat_enabled);
    EXPECT_FALSE(config.polysubdiv_enabled);
    EXPECT_EQ(config.polymetercode, 203);
    EXPECT_EQ(config.polysubdiv_code, 110);
    EXPECT_EQ(config.getCurrentMetroGroup().countIn, normalCountIn);
}

TEST_F(BasicFixture, SubdivisionOfTheBasicPageCarriesOverWithoutTheSequence) {
    controller.switchToMetronomeModeBasic();
    controller.setSubdivision(106);
    EXPECT_EQ(basicSubdiv(), 106);
    controller.switchToMetronomeModeNormal();
    EXPECT_FALSE(config.use_basic_met);
    EXPECT_EQ(pages, (std::vector<bool>{true, false}));
    EXPECT_EQ(config.metro_meter_code, 203);
    // basic_keeps_state is left alone here, so the 106 chosen on the basic page replaces the
    // normal page's 110, while the meter still returns to 203.
    EXPECT_EQ(config.metro_subdiv_code, 106);
    EXPECT_EQ(session.beatsPerBar, 4);
    EXPECT_EQ(config.metro_subdiv, 2);
}

TEST_F(BasicFixture, BasicPageThatKeepsItsStateRestoresEachPagesSubdivision) {
    config.basic_keeps_state.set(true);
    // Written into the preset directly, past the controller, so the working value can become 160
    // only by the switch loading it.
    config.basicGroup.getPreset(0).meterMap.front().subdiv = 160;
    controller.switchToMetronomeModeBasic();
    EXPECT_EQ(config.metro_subdiv_code, 160);
    EXPECT_EQ(config.metro_subdiv, 4);
    EXPECT_TRUE(config.basicGroup.samplesetName.empty());  // its own sounds
    controller.switchToMetronomeModeNormal();
    EXPECT_EQ(config.metro_subdiv_code, 110);
    EXPECT_EQ(config.metro_subdiv, 3);
}

TEST_F(BasicFixture, NormalPageOfAnEighthMeterGetsItsOwnSubdivisionBack) {
    controller.setMeter(301);
    // The basic page has its own meter and subdivision, so both codes must be stored on leaving
    // and put back on return.
    controller.setSubdivision(450);
    config.basic_keeps_state.set(true);
    controller.switchToMetronomeModeBasic();
    controller.switchToMetronomeModeNormal();
    EXPECT_EQ(config.metro_meter_code, 301);
    EXPECT_EQ(config.metro_subdiv_code, 450);
}

TEST_F(BasicFixture, SequenceFlagsComeBackWithTheNormalPage) {
    MetronomePresetGroup& normal = config.getCurrentMetroGroup();
    normal.addPreset(MetroPreset(203, 104));
    normal.addPreset(MetroPreset(202, 104));
    // The presets went straight into the model, so the sequence items are updated before the
    // sequence is turned on.
    controller.updateAllMetronomeSequenceItems();
    controller.setMetronomeSequenceActive(true, true);
    controller.switchToMetronomeModeBasic();
    EXPECT_FALSE(controller.isMetronomeSequenceActive());
    controller.switchToMetronomeModeNormal();
    // One switch to the basic page stores both flags and clears them, and the way back restores
    // active and single together.
    EXPECT_TRUE(controller.isMetronomeSequenceActive());
    EXPECT_TRUE(controller.isMetronomeSequenceSingle());
    EXPECT_EQ(session.setList, (SetListMode{true, true}));
}

}  // namespace
}  // namespace ov
