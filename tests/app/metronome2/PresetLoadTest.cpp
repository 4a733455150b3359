/*
 * Checks what loading a preset does to the tempo and to the working values. The first half calls
 * tempoForLoadedPreset directly with small groups built from Step lists, and covers a preset's own
 * tempo, the chain through linked presets and the cases where no tempo results. The second half
 * loads a preset through the controller and reads the config, the session and the engine,
 * including the callback that announces a drone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "app/metronome/PresetTempo.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

// One preset of a chain: its tempo entry, whether it uses its tempo and whether it continues the one before.
struct Step {
    // The helpers below fill these members by position, so their order must match the braces
    // there.
    bool usetempo = true;
    TempoStyle style = TempoStyle::Absolute;
    TempoTransition transition = TempoTransition::Jump;
    double tempo = 0.0, starting = 0.0, adj = 0.0;
    bool linked = false;
    Meter meter = 203;
};

Step absolute(double bpm, bool linked = false) {
    return {true, TempoStyle::Absolute, TempoTransition::Jump, bpm, 0, 0, linked};
}
Step relative(double adj, bool linked = false) {
    return {true, TempoStyle::Relative, TempoTransition::Jump, 0, 0, adj, linked};
}
// The first argument is the tempo aimed at, the second the one it starts from; a start of 0 means
// that none is given.
Step ramp(double bpm, double from) { return {true, TempoStyle::Absolute, TempoTransition::Beats, bpm, from, 0, false}; }
// Has no tempo of its own but can still carry a link and a different meter, which lets a chain
// pass through it.
Step free(bool linked = false, Meter meter = 203) {
    return {false, TempoStyle::Absolute, TempoTransition::Jump, 0, 0, 0, linked, meter};
}

MetronomePresetGroup groupOf(const std::vector<Step>& steps) {
    MetronomePresetGroup g;
    for (const Step& s : steps) {
        MetroPreset p(s.meter, 104);
        p.usetempo = s.usetempo;
        MetroTempoMapInfo& t = p.tempoMap.front();
        t.tempo_style = s.style;
        t.transition = s.transition;
        t.tempo = s.tempo;
        t.starting_tempo = s.starting;
        t.tempo_adj = s.adj;
        // The note value is stored beside the meter code, so it is derived from the same code to
        // keep the two in agreement.
        p.meterMap.front().notebase = NoteBase(MeterSubdivInfo::getNoteBaseForMeterCode(s.meter));
        p.linked = s.linked;
        g.addPreset(p);
    }
    return g;
}

// The index is the preset being loaded, and the ones before it are the possible chain. An empty
// expected value means that loading sets no tempo.
struct TempoCase {
    const char* what;
    std::vector<Step> steps;
    int index;
    bool restore, sequence, eighthEqualsEighth;
    std::optional<double> expected;
};

class LoadedPresetTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(LoadedPresetTempo, OwnTempoOrChainThroughLinkedPresets) {
    const TempoCase& c = GetParam();
    MetronomePresetGroup g = groupOf(c.steps);
    g.eighth_equals_eighth = c.eighthEqualsEighth;
    PresetTempoContext context;
    // None of the cases expects 60, so a result that merely returned the current tempo would fail.
    context.tempo = Tempo(60.0);
    context.noteBase = 4;
    context.restorePresetTempo = c.restore;
    context.sequenceActive = c.sequence;
    const auto tempo = tempoForLoadedPreset(g, c.index, context);
    // Once both agree on having a value, a present result also makes it valid to read the expected
    // one.
    ASSERT_EQ(tempo.has_value(), c.expected.has_value());
    if (tempo) {
        EXPECT_NEAR(*tempo, *c.expected, 1e-9);
    }
}

// In the linked chain the result is 100 + 10 = 110: the loaded preset's own step of 5 is not part
// of it. Taking away the link on the middle preset, or the active sequence, leaves no tempo at
// all. A ramp yields its starting tempo of 80, not the 120 it leads to.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedPresetTempo,
    ::testing::Values(
        TempoCase{"OwnAbsolute", {absolute(100)}, 0, true, false, false, 100.0},
        TempoCase{"OwnRampStartsAtItsStartingTempo", {ramp(120, 80)}, 0, true, false, false, 80.0},
        TempoCase{"RampWithoutStartingTempoSetsNothing", {ramp(120, 0)}, 0, true, false, false, std::nullopt},
        TempoCase{"RestoreOffSetsNothing", {absolute(100)}, 0, false, false, false, std::nullopt},
        TempoCase{"LinkedChainAddsTheRelativeSteps",
                  {absolute(100), relative(10, true), relative(5)},
                  2,
                  true,
                  true,
                  false,
                  110.0},
        TempoCase{"AbsolutePresetTakesItsOwnTempoBeforeTheChain",
                  {absolute(100), relative(10, true), absolute(90)},
                  2,
                  true,
                  true,
                  false,
                  90.0},
        TempoCase{"PresetWithoutTempoKeepsWhatTheChainLeft",
                  {absolute(100), relative(10, true), free()},
                  2,
                  true,
                  true,
                  false,
                  110.0},
        TempoCase{"NoChainOutsideTheSequence",
                  {absolute(100), relative(10, true), relative(5)},
                  2,
                  true,
                  false,
                  false,
                  std::nullopt},
        TempoCase{
            "NoChainWithoutALink", {absolute(100), relative(10), relative(5)}, 2, true, true, false, std::nullopt},
        // Quarter = 120 in 4/4, then 6/8 with the eighth kept: 240 eighths a minute, three to a felt beat.
        TempoCase{"EighthEqualsEighthIntoSixEight",
                  {absolute(120), free(true), free(false, 301)},
                  2,
                  true,
                  true,
                  true,
                  80.0}),
    [](const auto& info) { return std::string(info.param.what); });

struct LoadFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock{10.0};
    ManualWallClock wall{1.7e9};
    MetronomeController controller{metronome, config, session, clock, wall};
    LoadFixture() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
    }
    MetronomePresetGroup& group() { return config.getCurrentMetroGroup(); }
};

TEST_F(LoadFixture, PresetBecomesTheWorkingValues) {
    MetroPreset p(202, 106);
    p.usetempo = true;
    p.tempoMap.front().tempo = 96.0;
    p.usePolybeat = true;
    p.polyMeterMap.front().topcount = 5;
    p.polyMeterMap.front().subdiv = 110;
    group().addPreset(p);
    int droneLoads = 0;
    controller.onPresetDroneLoaded = [&] { ++droneLoads; };
    // The index comes from the count, so it is that of the preset just added.
    controller.loadMetronomePresetWithIndex(group().count() - 1);
    EXPECT_EQ(config.metro_meter_code, 202);
    EXPECT_EQ(config.metro_subdiv_code, 106);
    // Code 202 gives three beats to the bar, and subdivision 106 gives two clicks to the beat.
    EXPECT_EQ(session.beatsPerBar, 3);
    EXPECT_EQ(config.metro_subdiv, 2);
    EXPECT_TRUE(config.polybeat_enabled);
    EXPECT_EQ(config.polybeats_per_bar, 5);
    EXPECT_EQ(config.polysubdiv_code, 110);
    EXPECT_DOUBLE_EQ(config.tempo->bpm(), 96.0);
    // The tempo has to arrive in two places, the working value in the config and the engine
    // itself.
    EXPECT_DOUBLE_EQ(metronome.requestedTempo(), 96.0);
    // This preset does not ask for a drone, so the callback must stay silent.
    EXPECT_EQ(droneLoads, 0);
}

TEST_F(LoadFixture, PresetWithoutItsBeatsSilencesTheMasksAndHandsOverItsDrone) {
    MetroPreset p(203, 104);
    // Turning the preset's beats off shows as a value of 0 in both masks, the main one and the
    // polyrhythm's.
    p.usemetbeats = false;
    p.usedrone = true;
    p.drone.length_beats = 16.0;
    p.drone.name = "Fifths";
    group().addPreset(p);
    int droneLoads = 0;
    // The checks run inside the callback because the drone must already be in the config when it
    // is called. The length of 16 beats is not handed over: it arrives as 0, while the name is
    // kept.
    controller.onPresetDroneLoaded = [&] {
        ++droneLoads;
        EXPECT_EQ(config.droneSequencePreset.name, "Fifths");
        EXPECT_DOUBLE_EQ(config.droneSequencePreset.length_beats, 0.0);
    };
    controller.loadMetronomePresetWithIndex(group().count() - 1);
    EXPECT_EQ(config.beatmask, 0u);
    EXPECT_EQ(config.polybeatmask, 0u);
    // Counting the calls also proves that the checks inside the callback ran; without a call they
    // would be skipped unnoticed.
    EXPECT_EQ(droneLoads, 1);
}

}  // namespace
}  // namespace ov
