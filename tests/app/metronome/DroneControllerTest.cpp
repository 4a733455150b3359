#include <gtest/gtest.h>

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "base/Clock.h"
#include "model/DroneSequencePreset.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

struct DroneFixture : ::testing::Test {
    QuilAudio::AudioMixEngine engine;
    OVConfig config;
    ManualClock clock;
    ManualWallClock wall{1.7e9};
    MetronomeController metronome{engine.metronome(), config, clock, wall};
    int saves = 0;
    MetronomeGroupDocument groups{config, metronome, [this] { ++saves; }};
    int keyChanges = 0;
    int temperamentCalls = 0;
    bool lastTemperament = false;
    DroneController drones{engine, config, metronome, groups,
                           DroneKeyHooks{[this] { ++keyChanges; },
                                         [this](bool on) {
                                             ++temperamentCalls;
                                             lastTemperament = on;
                                         }}};

    static QuilAudio::DroneSequence sequenceInKey(int key, bool sharp, int temperament) {
        QuilAudio::DroneSequence s;
        QuilAudio::DroneKey k;
        k.key = key;
        k.sharp = sharp;
        k.temp_over = temperament;
        s.setKeyAt(QuilAudio::DroneNotePos{}, 4.0, k);
        return s;
    }
};

TEST_F(DroneFixture, SwitchReachesEngineAndConfiguration) {
    drones.setDroneSequenceActive(true);
    EXPECT_TRUE(engine.droneSequenceActive.load());
    EXPECT_TRUE(config.drone_sequence_active);
    drones.setDroneSequenceActive(false);
    EXPECT_FALSE(engine.droneSequenceActive.load());
}

TEST_F(DroneFixture, KeyOfAPresetStartMovesTheKeyNoteWithinItsOctave) {
    config.key_note.set(60.0f);
    config.key_note_sharp.set(false);
    EXPECT_TRUE(drones.changeKeyNoteForPreset(sequenceInKey(7, true, 2)));
    EXPECT_FLOAT_EQ(config.key_note, 67.0f);
    EXPECT_TRUE(config.key_note_sharp);
    EXPECT_EQ(temperamentCalls, 1);
    EXPECT_TRUE(lastTemperament);
    EXPECT_EQ(keyChanges, 1);
    // A key without a temperament choice still moves the key but reports no temperament.
    EXPECT_FALSE(drones.changeKeyNoteForPreset(sequenceInKey(2, true, 0)));
    EXPECT_FLOAT_EQ(config.key_note, 62.0f);
    EXPECT_EQ(temperamentCalls, 1);
    // A sequence without keys changes nothing.
    EXPECT_FALSE(drones.changeKeyNoteForPreset(QuilAudio::DroneSequence{}));
    EXPECT_FLOAT_EQ(config.key_note, 62.0f);
}

TEST_F(DroneFixture, PlayingKeyIsFollowedOnlyWhileTheMetronomePlays) {
    drones.setDroneSequenceActive(true);
    config.key_note.set(61.0f);
    EXPECT_FALSE(drones.updateKeyFromCurrentSequence());
    EXPECT_EQ(keyChanges, 0);
}

TEST_F(DroneFixture, InASequenceOnlyTheCurrentItemIsRebuilt) {
    config.insertMetroGroup(0);
    config.setCurrentMetroGroupIndex(0);
    config.getCurrentMetroGroup().addPreset(MetroPreset(203, 104));
    metronome.setCurrentMetronomeGroup(0);
    metronome.setMetronomeSequenceActive(true);
    config.droneSequencePreset.generated_from_settings = false;
    drones.setDroneSequencerFromCurrent(true);
    EXPECT_FALSE(config.droneSequencePreset.generated_from_settings);
    metronome.setMetronomeSequenceActive(false);
    drones.setDroneSequencerFromCurrent(true);
    EXPECT_TRUE(config.droneSequencePreset.generated_from_settings);
}

TEST(ExerciseNotes, LongestNoteOfThePattern) {
    struct Case {
        std::vector<std::int32_t> pattern;
        int single, first, last;
        int longest, stored;
    };
    const Case cases[] = {
        {{4, 6, 101}, 2, -1, 5, 6, 6},  // rhythms are no single notes
        {{1}, 2, -1, 3, 3, 1},          // the last note is longer
        {{1}, 2, 120, -1, 1, 1},        // a rhythm at the start is passed over
        {{}, 150, -1, -1, 2, 150},      // a rhythm alone counts as the default note
        {{}, 4, -1, -1, 4, 4},
    };
    for (const Case& c : cases) {
        AutoScaleSettings s;
        s.NoteLengthList = c.pattern;
        s.note_length_id = c.single;
        s.first_note_length_id = c.first;
        s.last_note_length_id = c.last;
        EXPECT_EQ(longestNoteLength(s), c.longest) << c.single;
        EXPECT_EQ(s.note_length_id, c.stored) << c.single;
    }
}

std::vector<std::uint64_t> beatMasks(const MetroPreset& p) {
    std::vector<std::uint64_t> masks;
    for (const auto& e : p.meterMap)
        masks.push_back(e.beatmask64);
    return masks;
}

TEST(ExerciseNotes, ClicksPlayAlongTheExercise) {
    MetroPreset a;
    DroneSequencePreset d;
    d.allow_met = true;
    setExerciseClicks(a, d, 6, 24.0);
    ASSERT_EQ(a.meterMap.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k) {
        EXPECT_EQ(a.meterMap[k].beatmask64, k % 6 == 0 ? 1u : 0u) << k;
        EXPECT_EQ(a.meterMap[k].accentmask64, k == 0 ? 1u : 0u) << k;
        EXPECT_DOUBLE_EQ(a.meterMap[k].beatscale, 6.0);
        EXPECT_EQ(a.meterMap[k].topcount, 1);
    }
    EXPECT_EQ(a.total_bars, 24.0);
    EXPECT_DOUBLE_EQ(d.length_beats, 24.0);
    EXPECT_TRUE(d.sequence.isAbsolute());

    // Repeated for each key the transposition visits.
    d.sequence.auto_trans_mode = 1;
    d.sequence.auto_trans_value = -5;
    d.sequence.auto_trans_octlimit = 2;
    setExerciseClicks(a, d, 4, 8.0);
    EXPECT_EQ(a.meterMap.size(), 40u);
    EXPECT_DOUBLE_EQ(a.meterMap.front().beatscale, 3.0);

    // Short notes: one bar as long as the exercise, clicking at its start; no clicks when they are not allowed.
    setExerciseClicks(a, d, 2, 10.5);
    ASSERT_EQ(a.meterMap.size(), 1u);
    EXPECT_EQ(beatMasks(a), std::vector<std::uint64_t>{1});
    EXPECT_DOUBLE_EQ(a.meterMap.front().bardur, 10.5);
    EXPECT_EQ(a.meterMap.front().meter, 200);
    EXPECT_EQ(a.meterMap.front().barcount, 10);
    d.allow_met = false;
    setExerciseClicks(a, d, 6, 24.0);
    EXPECT_EQ(beatMasks(a), std::vector<std::uint64_t>{0});
}

TEST_F(DroneFixture, CommittedExerciseIsBuiltByTheToneSettingsAndBecomesTheStandAloneOne) {
    std::vector<std::string> built;
    ExerciseBuilders builders;
    const auto record = [&](const char* kind) {
        return [&built, kind](DroneSequencePreset& d, bool, int longest) {
            built.push_back(std::string(kind) + " " + std::to_string(longest));
            d.sequence.addEvent(QuilAudio::DroneNotePos{}, QuilAudio::DroneNote{60.0f, 4.0}, 4.0, false, false);
        };
    };
    builders.harmonicSeries = record("harmonic");
    builders.scale = record("scale");
    builders.interval = record("interval");
    drones.setExerciseBuilders(builders);
    config.tempo.set(96.0);
    config.key_note.set(62.0f);  // D
    config.tone_use_harm_series.set(false);
    config.tone_transpose_with_scale.set(false);
    config.tone_transpose_interval.set(5);
    config.auto_tone_mode.set(false);
    config.automatePreset.drone.autoScale.note_length_id = 4;

    drones.commitDroneSequencerSettings();
    EXPECT_EQ(built, std::vector<std::string>{"interval 4"});
    EXPECT_EQ(saves, 1);  // the automation preset carries the exercise, and is stored
    const DroneSequencePreset& d = config.automatePreset.drone;
    EXPECT_EQ(d.autoScale.override_interval, 5);
    EXPECT_EQ(d.root_key, 2);
    EXPECT_TRUE(d.manual_mode);
    EXPECT_DOUBLE_EQ(d.default_tempo, 96.0);
    EXPECT_TRUE(config.droneSequencePreset.generated_from_settings);
    EXPECT_EQ(config.droneSequencePreset.sequence, d.sequence);
    EXPECT_DOUBLE_EQ(config.droneSequencePreset.length_beats, 4.0);

    config.tone_use_harm_series.set(true);
    drones.commitDroneSequencerSettings();
    EXPECT_EQ(built.back(), "harmonic 4");
}

}  // namespace
}  // namespace ov
