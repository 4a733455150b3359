/*
 * Checks how the controller plays one extra sequence item, built from config.automatePreset and
 * placed behind the presets of the current group. The tests write settings straight into the
 * config, then configure the item or start the metronome, and read the outcome back from the
 * engine: the item at index 4, the loop, the run limits and the tempo. The last two tests compare
 * recorded clicks instead of settings. Engine, config and session are shared through the fixture,
 * so a step sees whatever earlier steps of the same test left behind.
 */
#include <gtest/gtest.h>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

// The controller is declared last because it is built from the members above it, and members are
// constructed in order of declaration.
struct AutomationFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock{10.0};
    ManualWallClock wall{1.7e9};
    MetronomeController controller{metronome, config, session, clock, wall};
    AutomationFixture() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        // The presets take indices 0 to 3. The tests count on that number: index 4 is the
        // automation item when it is there and nothing otherwise.
        for (int i = 0; i < 4; ++i)
            config.getCurrentMetroGroup().addPreset(MetroPreset(203, 104));
        controller.setCurrentMetronomeGroup(0);
    }
    // The return value alone tells whether the index exists; the filled item is dropped.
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
    // The running 250 lies above the maximum of 200, so the requested tempo is 200. The item holds
    // 210, which is 200 − (−10): one adjustment before the start, so that applying −10 to it once
    // gives 200.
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
    // Start and end are the same index, so the loop is the appended item alone and the group's
    // presets stay out of it.
    EXPECT_EQ(metronome.settings().loopStart, 4);
    EXPECT_EQ(metronome.settings().loopEnd, 4);
    EXPECT_TRUE(metronome.settings().loopPresets);
}

TEST_F(AutomationFixture, ItemWithoutTempoKeepsTheWorkingTempo) {
    // The config says 84 and the engine 150, so the result shows which one wins. The item carries
    // 0.0, no tempo of its own, and the engine is set to the config's 84.
    config.tempo.set(84.0);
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
    // A range of 1 to 2 differs both from the whole group, 0 to 3, and from the item's own loop at
    // 4, so the check after removal shows that the group's range was restored.
    g.range_start = 1;
    g.range_end = 2;
    controller.configureAutomatePresetSequenceItem(true, false);
    ASSERT_TRUE(hasItem(4));
    controller.configureAutomatePresetSequenceItem(false);
    EXPECT_FALSE(controller.isAutomatePresetSequenceActive());
    // Index 3 present and index 4 gone together fix the length: just the appended item was cut, no
    // preset with it.
    EXPECT_TRUE(hasItem(3));
    EXPECT_FALSE(hasItem(4));
    EXPECT_EQ(metronome.settings().loopStart, 1);
    EXPECT_EQ(metronome.settings().loopEnd, 2);
}

TEST_F(AutomationFixture, AutomaticDroneRepeatsTheExerciseForEachKey) {
    MetroPreset& a = config.automatePreset;
    a.drone.sequence.auto_trans_mode = 2;  // seven scale steps
    a.drone.marked_bars = {1, 3};
    a.total_bars = 4.0;
    config.tempo.set(72.0);
    controller.setMetronomeEnabled(true, 0, 0, true);
    EXPECT_TRUE(controller.isAutomatePresetAutoDroneActive());
    EXPECT_TRUE(metronome.settings().sequenceActive);
    QuilAudio::MetronomeSequenceItem item;
    ASSERT_TRUE(metronome.getSequenceItem(4, item));
    // Two marked bars in each of seven rounds make 14. Round k, counted from 0, shifts the marks
    // by 4k bars, so the last round has 1 + 24 = 25 and 3 + 24 = 27.
    EXPECT_EQ(item.mDroneMarkedBars.size(), 14u);
    EXPECT_TRUE(item.mDroneMarkedBars.count(1 + 6 * 4)) << "the last round's marks";
    EXPECT_EQ(item.mCountInUnit, 1);
    EXPECT_DOUBLE_EQ(item.mTempo, 72.0);
    EXPECT_FALSE(session.setList->active) << "the item is no set list";

    // Stopping takes the item away and plays the working values again.
    controller.setMetronomeEnabled(false);
    EXPECT_FALSE(controller.isAutomatePresetSequenceActive());
    EXPECT_FALSE(controller.isAutomatePresetAutoDroneActive());
    EXPECT_FALSE(metronome.settings().sequenceActive);
    EXPECT_FALSE(hasItem(4));
}

TEST_F(AutomationFixture, StartPlaysWhatTheSettingsAskFor) {
    std::vector<bool> told;
    // The lambda refers to a local vector while the controller lives in the fixture and outlasts
    // the test body, so each run started here is also stopped here.
    controller.onRunningChanged = [&](bool on) { told.push_back(on); };

    // Nothing automated: the working values, no extra item.
    controller.setMetronomeEnabled(true);
    EXPECT_FALSE(controller.isAutomatePresetSequenceActive());
    EXPECT_FALSE(metronome.settings().sequenceActive);
    controller.setMetronomeEnabled(false);

    // A run limit of 90 s: the automation item plays, limited; a limit meant once is off after the run.
    MetroPreset& a = config.automatePreset;
    a.overrideDuration = true;
    a.useOverallTimeLimit = true;
    a.overallTimeLimit = 90.0;
    a.disable_limit_after_use = true;
    controller.setMetronomeEnabled(true);
    EXPECT_TRUE(controller.isAutomatePresetSequenceActive());
    EXPECT_DOUBLE_EQ(metronome.settings().runTimeLimit, 90.0);
    EXPECT_EQ(metronome.settings().runBarLimit, 0);
    controller.setMetronomeEnabled(false);
    EXPECT_FALSE(a.overrideDuration);

    // A bar limit instead.
    a.overrideDuration = true;
    // overallTimeLimit still holds 90 from the run before. This flag picks which limit reaches the
    // engine, and the other one arrives as 0.
    a.useOverallTimeLimit = false;
    a.overallBarLimit = 12;
    a.disable_limit_after_use = false;
    controller.setMetronomeEnabled(true);
    EXPECT_EQ(metronome.settings().runBarLimit, 12);
    EXPECT_DOUBLE_EQ(metronome.settings().runTimeLimit, 0.0);
    controller.setMetronomeEnabled(false);
    // With disable_limit_after_use off, the override survives the stop, unlike after the first
    // limited run.
    EXPECT_TRUE(a.overrideDuration);

    // The set list: its own items, not the automation item.
    controller.setMetronomeSequenceActive(true);
    controller.setMetronomeEnabled(true);
    // The bar limit is still switched on at this point, so the missing item shows that an active
    // set list takes precedence over the automation.
    EXPECT_FALSE(hasItem(4));
    EXPECT_TRUE(metronome.settings().sequenceActive);
    controller.setMetronomeEnabled(false);
    // Four runs give four pairs. Changing the limits or turning the set list on adds no report of
    // its own.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

TEST_F(AutomationFixture, FollowingAnOutsideClockTheStartWaitsForItsBarAndSendsNoClock) {
    std::vector<double> sent;
    // Captured by reference below, so flipping it later changes what the same controller sees
    // without building a new one.
    bool external = true;
    MetronomeSync sync;
    sync.externalClock = [&] { return external; };
    sync.lastBarTime = [] { return 42.0; };
    sync.clockOut = [&](double bpm, double) { sent.push_back(bpm); };
    MetronomeController synced{metronome, config, session, clock, wall, {}, std::move(sync)};
    // The fixture selected the group on its own controller; this second one, on the same engine
    // and config, needs the call too.
    synced.setCurrentMetronomeGroup(0);
    synced.setMetronomeEnabled(true, 3, 2);
    synced.setMetronomeEnabled(false);
    EXPECT_TRUE(sent.empty());

    external = false;
    config.tempo.set(100.0);
    metronome.setTempo(100.0);
    synced.setMetronomeEnabled(true, 3, 2);
    synced.setTempo(110.0);
    synced.setMetronomeEnabled(false);
    // The start sends the tempo, the change sends the new one, and the stop sends 0.
    EXPECT_EQ(sent, (std::vector<double>{100.0, 110.0, 0.0}));
}

// The clicks of a run's first `seconds`, as levels and frames counted from the first click.
std::vector<QuilAudio::test::Onset> clicksOfARun(MetronomeController& controller, QuilAudio::Metronome& metronome,
                                                 double seconds) {
    QuilAudio::test::ClickRecorder rec(metronome, 48000.0, {256});
    // The run is started and stopped in here, so callers set up meter, tempo and automation first
    // and arrive with the metronome stopped.
    controller.setMetronomeEnabled(true);
    auto clicks = rec.run(std::int64_t(48000.0 * seconds));
    controller.setMetronomeEnabled(false);
    // Two runs may reach their first click at different frames; removing that offset makes them
    // comparable. A run without clicks gives 0 and the loop has nothing to shift.
    const std::int64_t first = clicks.empty() ? 0 : clicks.front().frame;
    for (auto& c : clicks)
        c.frame -= first;
    return clicks;
}

TEST_F(AutomationFixture, TheAutomationPlaysTheMeterAndAccentsThatAreSet) {
    using namespace QuilAudio::test;
    metronome.loadClickSampleSet(impulseClicks(), 0);
    controller.setMeter(403);  // 7/8 grouped 2+2+3
    controller.setTempo(60.0);
    const auto plain = clicksOfARun(controller, metronome, 4.9);

    // A tempo held at the tempo playing: the automation plays its own item, which must sound the same.
    MetroPreset& a = config.automatePreset;
    a.usetempo = true;
    a.tempoMap.front().tempo_style = TempoStyle::Absolute;
    a.tempoMap.front().transition = TempoTransition::Jump;
    a.tempoMap.front().tempo = 0.0;
    controller.configMetroFromSettings();
    const auto automated = clicksOfARun(controller, metronome, 4.9);

    // Seven eighths a bar, the groups of 2, 2 and 3 opening with the bar sound and two accents.
    const float bar[] = {kBarLevel, kBeatLevel, kAccentLevel, kBeatLevel, kAccentLevel, kBeatLevel, kBeatLevel};
    // Fourteen clicks are two full bars of seven. This has to be an ASSERT, since the loop below
    // indexes that far.
    ASSERT_GE(plain.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(plain[i].level, bar[i % 7]) << "click " << i;
    // Equal lengths are required before the loop reads both vectors by the same index.
    ASSERT_EQ(automated.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_FLOAT_EQ(automated[i].level, plain[i].level) << "click " << i;
        EXPECT_EQ(automated[i].frame, plain[i].frame) << "click " << i;
    }
}

TEST_F(AutomationFixture, SilentBarsAloneSilenceTheFreeMetronome) {
    using namespace QuilAudio::test;
    metronome.loadClickSampleSet(impulseClicks(), 0);
    controller.setTempo(120.0);  // 4/4: a bar every 2 s
    MetroPreset& a = config.automatePreset;
    a.bar_silence_enabled = true;
    a.bar_silence_mode = BarSilenceMode::Fixed;
    a.bar_silence_audible_bars = 1;
    a.bar_silence_silent_bars = 1;
    controller.configMetroFromSettings();
    // Four bars last 8 s. Stopping at 7.9 s keeps the first click of a fifth bar out of the list.
    const auto clicks = clicksOfARun(controller, metronome, 7.9);
    std::vector<int> bars;
    // A bar is 96000 frames, so integer division turns a frame into a bar number: a click at
    // 216000 belongs to bar 2.
    for (const auto& c : clicks)
        bars.push_back(int(c.frame / (2 * 48000)));
    EXPECT_EQ(bars, (std::vector<int>{0, 0, 0, 0, 2, 2, 2, 2})) << "one bar heard, one silent";
}

}  // namespace
}  // namespace ov
