#include <gtest/gtest.h>

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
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
    SessionState session;
    ManualClock clock;
    ManualWallClock wall{1.7e9};
    MetronomeController metronome{engine.metronome(), config, session, clock, wall};
    int saves = 0;
    MetronomeGroupDocument groups{config, metronome, [this] { ++saves; }};
    int keyChanges = 0;
    int temperamentCalls = 0;
    bool lastTemperament = false;
    DroneController drones{engine,
                           config,
                           session,
                           metronome,
                           groups,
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
    EXPECT_TRUE(session.droneSequenceActive);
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

// The editor's cursor is a beat from the start; in a sequence counted in bars the key changes stand at a bar and a
// beat, and the key in force there is the one the tuner takes, with its temperament choice.
TEST_F(DroneFixture, TheKeyAtTheCursorIsFoundInASequenceCountedInBars) {
    config.metro_meter_code.set(Meter(203));  // 4/4
    config.key_note.set(60.0f);
    config.use_custom_temperament.set(true);
    QuilAudio::DroneSequence& s = config.droneSequencePreset.sequence;
    s = sequenceInKey(0, false, 1);
    s.pos_mode = 0;
    QuilAudio::DroneKey g;
    g.key = 7;
    g.sharp = true;
    g.temp_over = 2;
    s.keys[QuilAudio::DroneNotePos{1, 0.0}] = g;
    struct Case {
        double cursor;
        float keyNote;
        bool sharp, custom;
    };
    for (const Case c :
         {Case{2.0, 60.0f, false, false}, Case{5.0, 67.0f, true, true}, Case{3.5, 60.0f, false, false}}) {
        drones.setKeyFromPosition(c.cursor);
        EXPECT_FLOAT_EQ(config.key_note, c.keyNote) << c.cursor;
        EXPECT_EQ(bool(config.key_note_sharp), c.sharp) << c.cursor;
        EXPECT_EQ(bool(config.use_custom_temperament), c.custom) << c.cursor;
    }
    EXPECT_EQ(keyChanges, 3);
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

    // Repeated for each key the transposition visits: fourths down within two octaves, 0, −5, −10 and −15.
    d.sequence.auto_trans_mode = 1;
    d.sequence.auto_trans_value = -5;
    d.sequence.auto_trans_octlimit = 2;
    setExerciseClicks(a, d, 4, 8.0);
    EXPECT_EQ(a.meterMap.size(), 32u);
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

TEST_F(DroneFixture, APlayedExerciseIsStoredAsItPlays) {
    // An exercise with no notes gives its bar no length, a long one a bar of more beats than a meter counts and one
    // of more than a thousand beats a bar longer than a file keeps; the set lists that hold each read back as written.
    DroneSequencePreset empty;
    DroneSequencePreset slow;
    slow.sequence.pos_mode = 1;
    for (int i = 0; i < 40; ++i)
        slow.sequence.events.emplace(QuilAudio::DroneNotePos{0, 2.0 * i}, QuilAudio::DroneNote{60.0f + i % 12, 2.0});
    DroneSequencePreset endless;
    endless.sequence.pos_mode = 1;
    endless.sequence.events.emplace(QuilAudio::DroneNotePos{0, 1500.0}, QuilAudio::DroneNote{60.0f, 1.0});
    for (const DroneSequencePreset* exercise : {&empty, &slow, &endless}) {
        drones.playExercise(*exercise, 4.0);
        OVConfig reread;
        ASSERT_TRUE(reread.loadMetPresetsText(config.metPresetsText()));
        EXPECT_EQ(reread.metPresetsText(), config.metPresetsText());
        EXPECT_TRUE(reread.automatePreset.sameStoredValues(config.automatePreset));
    }
    EXPECT_EQ(config.automatePreset.meterMap.size(), 1u);
}

TEST_F(DroneFixture, CommittedExerciseIsBuiltByTheToneSettingsAndBecomesTheStandAloneOne) {
    config.tempo.set(96.0);
    config.key_note.set(62.0f);  // D
    config.tone_octave.set(4);
    config.tone_use_harm_series.set(false);
    config.tone_transpose_with_scale.set(false);
    config.tone_transpose_interval.set(5);
    config.auto_tone_mode.set(false);
    DroneSequencePreset& d = config.automatePreset.drone;
    d.autoScale.note_length_id = 4;
    d.autoScale.pattern_id = 0;
    d.sequence.auto_trans_mode = 3;  // the user's transposition survives the build

    drones.commitDroneSequencerSettings();
    EXPECT_EQ(saves, 1);  // the automation preset carries the exercise, and is stored
    EXPECT_EQ(d.autoScale.override_interval, 5);
    EXPECT_EQ(d.root_key, 2);
    EXPECT_TRUE(d.manual_mode);
    EXPECT_DOUBLE_EQ(d.default_tempo, 96.0);
    // Fourths up from D4 in triplet eighths: D G C, and F is past the octave.
    std::vector<float> notes;
    for (const auto& [pos, n] : d.sequence.events)
        notes.push_back(n.note);
    EXPECT_EQ(notes, (std::vector<float>{62, 67, 72}));
    EXPECT_EQ(d.sequence.auto_trans_mode, 3);
    EXPECT_EQ(d.sequence.repeat_count, 12);
    EXPECT_TRUE(config.droneSequencePreset.generated_from_settings);
    EXPECT_EQ(config.droneSequencePreset.sequence, d.sequence);
    EXPECT_DOUBLE_EQ(config.droneSequencePreset.length_beats, 3.0);
    EXPECT_DOUBLE_EQ(config.automatePreset.meterMap.front().beatscale, 3.0);

    // A scale exercise takes the scale chosen on the sounds page; lip slurs need neither.
    drones.setCurrentScale([] { return QuilAudio::ScaleInfo::fromSemitones("Minor Pentatonic", {0, 3, 5, 7, 10}); });
    config.tone_transpose_with_scale.set(true);
    drones.commitDroneSequencerSettings();
    notes.clear();
    for (const auto& [pos, n] : d.sequence.events)
        notes.push_back(n.note);
    EXPECT_EQ(notes, (std::vector<float>{62, 65, 67, 69, 72, 74}));
    EXPECT_EQ(d.autoScale.scale_name, "Minor Pentatonic");  // stored under the scale it was built on
    config.tone_use_harm_series.set(true);
    drones.commitDroneSequencerSettings();
    EXPECT_EQ(d.sequence.events.begin()->second.note, 52.0f);  // the trumpet's lowest fundamental, an octave up
}

}  // namespace
}  // namespace ov
