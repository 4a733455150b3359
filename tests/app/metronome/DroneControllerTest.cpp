#include <gtest/gtest.h>

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {
namespace {

struct DroneFixture : ::testing::Test {
    QuilAudio::AudioMixEngine engine;
    OVConfig config;
    ManualClock clock;
    MetronomeController metronome{engine.metronome(), config, clock};
    int keyChanges = 0;
    int temperamentCalls = 0;
    bool lastTemperament = false;
    DroneController drones{engine, config, metronome,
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
    config.key_note = 60.0f;
    config.key_note_sharp = false;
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
    config.key_note = 61.0f;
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

}  // namespace
}  // namespace ov
