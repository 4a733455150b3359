/*
 * Edits exercises through ExerciseEditing and checks where each edit lands, how it is saved and
 * how it is undone. The target decides the path: an exercise inside a preset is saved and undone
 * with the set lists, the stand-alone one through its own save callback and history. The fixture
 * counts both kinds of save and collects the name sent with each edit, so a test can tell a real
 * edit from one that changed nothing. Key edits take a beat counted from the start and store it as
 * a bar and a beat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

// The members are built in the order they stand in, and each takes references to earlier ones, so
// the order has to be kept: the controller before the groups, both before the drones, and the
// editing after them.
struct ExerciseEditingFixture : ::testing::Test {
    QuilAudio::AudioMixEngine engine;
    OVConfig config;
    SessionState session;
    ManualClock clock;
    ManualWallClock wall{1.7e9};
    MetronomeController metronome{engine.metronome(), config, session, clock, wall};
    int groupSaves = 0, exerciseSaves = 0;
    MetronomeGroupDocument groups{config, metronome, [this] { ++groupSaves; }};
    DroneController drones{engine, config, session, metronome, groups};
    ExerciseEditing editing{config, session, groups, drones, [this] { ++exerciseSaves; }};
    std::vector<QString> steps;

    ExerciseEditingFixture() {
        // Listens before any test edits, so steps holds the names of all edits in the order they
        // were made.
        QObject::connect(&editing, &ExerciseEditing::edited, [this](const QString& name) { steps.push_back(name); });
        config.metro_meter_code.set(Meter(203));
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        MetroPreset sixEight(Meter(301), Subdivision(104));
        config.getCurrentMetroGroup().addPreset(MetroPreset(Meter(203), Subdivision(104)));
        // The set list has a 4/4 preset at index 0 and a 6/8 one at index 1. The differing meters
        // let a test see which preset's bars are being counted.
        config.getCurrentMetroGroup().addPreset(sixEight);
        metronome.setCurrentMetronomeGroup(0);
        auto& s = config.droneSequencePreset.sequence;
        // Eight one-beat notes rise by semitones from 60 to 67 over two bars of four. For i = 5
        // the note is 65, at bar 1, beat 1.
        for (int i = 0; i < 8; ++i)
            s.events.emplace(DroneNotePos{i / 4, double(i % 4)}, DroneNote{float(60 + i), 1.0});
    }
};

TEST_F(ExerciseEditingFixture, ThePresetsExerciseIsEditedInItsOwnMeterAndSavedWithItsSetList) {
    EXPECT_EQ(editing.beatsPerBar(), 4.0);
    // The target is a group and a preset index, here the 6/8 preset. Before this call the
    // stand-alone exercise is the target, with the 4 beats of the configured meter.
    editing.setTarget({0, 1});
    EXPECT_EQ(editing.beatsPerBar(), 6.0);
    ASSERT_TRUE(editing.setRepeats(false, 3));
    EXPECT_EQ(config.getCurrentMetroGroup().getPreset(1).drone.sequence.repeat_count, 3);
    EXPECT_TRUE(config.getCurrentMetroGroup().getPreset(1).drone.modified);
    EXPECT_EQ(config.droneSequencePreset.sequence.repeat_count, 1);  // the stand-alone one is untouched
    EXPECT_EQ(groupSaves, 1);
    EXPECT_EQ(exerciseSaves, 0);
    EXPECT_FALSE(editing.setRepeats(false, 3));  // no change, no step
    EXPECT_EQ(steps.size(), 1u);

    editing.setTarget({0, 7});  // a preset that is gone: the stand-alone exercise
    // A count above the limit is not refused but held to 1000, and the edit goes to the
    // stand-alone exercise, so this time the other save counter moves.
    ASSERT_TRUE(editing.setRepeats(true, 5000));
    EXPECT_TRUE(config.droneSequencePreset.sequence.repeat_forever);
    EXPECT_EQ(config.droneSequencePreset.sequence.repeat_count, 1000);
    EXPECT_EQ(exerciseSaves, 1);
}

// A preset's exercise is part of its set list: an edit of it is one step of the set lists' history, which the preset
// editor names too, and its undo is heard by the exercise's screens.
TEST_F(ExerciseEditingFixture, AnEditOfAPresetsExerciseIsOneStepOfTheSetListsHistory) {
    editing.setTarget({0, 1});
    // The addresses are compared: it must be the very same history object, so that an undo from
    // either screen takes back the same step.
    EXPECT_EQ(&editing.history(), &groups.history());
    int shown = 0;
    QObject::connect(&editing, &ExerciseEditing::exerciseChanged, [&shown] { ++shown; });
    const int before = groups.history().undoCount();
    ASSERT_TRUE(editing.setRepeats(true, 4));
    EXPECT_EQ(groups.history().undoCount(), before + 1);
    EXPECT_EQ(groups.history().undoText(), QString("Undo Repetitions"));
    EXPECT_EQ(shown, 1);
    // The undo is called on the groups' history and not on the editing, yet exerciseChanged must
    // be sent again, which brings the count to 2.
    ASSERT_TRUE(groups.history().undo());
    EXPECT_FALSE(config.getCurrentMetroGroup().getPreset(1).drone.sequence.repeat_forever);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(groups.history().undoCount(), before);

    // An empty target means the stand-alone exercise again.
    editing.setTarget({});
    EXPECT_NE(&editing.history(), &groups.history());
    ASSERT_TRUE(editing.setRepeats(true, 4));
    EXPECT_EQ(groups.history().undoCount(), before);  // the stand-alone exercise keeps its own history
    EXPECT_EQ(editing.history().undoCount(), 1);
}

TEST_F(ExerciseEditingFixture, KeyChangesLandAtTheBarAndBeatOfTheCursor) {
    // With a transposition of 2, the key entered as 10 is stored as 12.
    config.transposenote.set(2);
    // Beat 9.5 from the start of a 4/4 sequence in bars is bar 2, beat 1.5.
    ASSERT_TRUE(editing.setKeyField({0, 9.5}, KeyField::Note, 10));
    ASSERT_EQ(config.droneSequencePreset.sequence.keys.size(), 1u);
    EXPECT_EQ(config.droneSequencePreset.sequence.keys.begin()->first, (DroneNotePos{2, 1.5}));
    EXPECT_EQ(config.droneSequencePreset.sequence.keys.begin()->second.key, 12);  // as written, not reduced
    // Setting the value that is already there returns false and records no step, which is why only
    // two names are listed at the end.
    EXPECT_FALSE(editing.setKeyField({0, 9.5}, KeyField::Note, 10));
    EXPECT_TRUE(editing.setKeyField({0, 9.5}, KeyField::Temperament, 5));
    // Beat 10 is bar 2, beat 2, just past the change at beat 1.5, so the key in force is the one
    // edited above. The temperament entered as 5 has been stored as 2.
    EXPECT_EQ(editing.keyAt({0, 10.0}).temp_over, 2);
    EXPECT_EQ(steps, (std::vector<QString>{"Change Key", "Change Temperament"}));
}

TEST_F(ExerciseEditingFixture, TransposingToAKeyStoredAsANoteMovesByLessThanAnOctave) {
    // The key is stored as note 60 and not as 0. The plain difference to 2 would be -58; reduced
    // to the octave it is +2, so the notes from 60 to 67 become 62 to 69.
    config.droneSequencePreset.sequence.keys[{0, 0.0}] = DroneKey{60, false, false, 0};
    editing.setPositions(0.0, -1.0, -1.0);
    ASSERT_TRUE(editing.transposeToKey(2));
    const auto& events = config.droneSequencePreset.sequence.events;
    EXPECT_EQ(events.begin()->second.note, 62.0f);
    EXPECT_EQ(std::prev(events.end())->second.note, 69.0f);
    // The key itself is replaced by the one asked for, 2, and not moved along to 62.
    EXPECT_EQ(config.droneSequencePreset.sequence.keys.begin()->second.key, 2);
    // What plays follows: the sequencer has the transposed exercise.
    EXPECT_EQ(steps.back(), "Transpose Notes");
}

TEST_F(ExerciseEditingFixture, TheDronesLevelReachesTheDrones) {
    auto& s = config.droneSequencePreset.sequence;
    DroneNote drone{48.0f, 8.0};
    drone.fermata = true;
    s.events.emplace(DroneNotePos{0, 0.0}, drone);
    // The level is rounded to a whole decibel, -6.4 to -6. The drone's velocity then follows as 10
    // to the power of -6/20, about 0.501, while notes without a fermata keep their -1.
    ASSERT_TRUE(editing.setDroneLevel(-6.4f));
    EXPECT_EQ(config.droneSequencePreset.drone_main_level, -6.0f);
    for (const auto& [pos, n] : s.events) {
        if (n.fermata)
            EXPECT_NEAR(n.velocity, std::pow(10.0, -6.0 / 20.0), 1e-6);
        else
            EXPECT_EQ(n.velocity, -1.0f);
    }
    EXPECT_TRUE(config.droneSequencePreset.modified);
    EXPECT_EQ(steps, std::vector<QString>{"Drones Level"});
}

TEST_F(ExerciseEditingFixture, UndoOfEveryEditPutsBackTheExerciseFileByteForByte) {
    session.exerciseCursor.set({{0, 0.0}, {0, 1.0}, {1, 2.0}});
    // The edits run one after another on the same exercise, and each stays in place for the next,
    // so each has to change what the ones before it left. The names are the ones the history shows
    // after "Undo " and "Redo ".
    const std::vector<std::pair<const char*, std::function<bool()>>> edits = {
        {"Change Key",
         [&] {
             return editing.setKeyField({0, 5.0}, KeyField::Note, 7);
         }},
        {"Change Accidental",
         [&] {
             return editing.setKeyField({0, 5.0}, KeyField::Sharp, 1);
         }},
        {"Change Scale",
         [&] {
             return editing.setKeyField({0, 2.0}, KeyField::Minor, 1);
         }},
        {"Change Temperament",
         [&] {
             return editing.setKeyField({0, 0.0}, KeyField::Temperament, 1);
         }},
        {"Repetitions", [&] { return editing.setRepeats(true, 4); }},
        {"Transpose Notes", [&] { return editing.transposeBy(-5); }},
        {"Transpose Notes", [&] { return editing.transposeToKey(9); }},
        {"Drones Level", [&] { return editing.setDroneLevel(-9.0f); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        // The whole stored text is compared and not single fields, so a side effect on any stored
        // value that the undo misses would show up as well.
        const std::string before = config.droneSequencePreset.toText();
        ASSERT_TRUE(edit());
        const std::string after = config.droneSequencePreset.toText();
        EXPECT_NE(after, before);
        EXPECT_EQ(editing.history().undoText(), QString("Undo ") + name);
        ASSERT_TRUE(editing.history().undo());
        EXPECT_EQ(config.droneSequencePreset.toText(), before);
        EXPECT_EQ(editing.history().redoText(), QString("Redo ") + name);  // the step redone is named
        // The redo must give the same text as the edit itself. It also puts the step back on the
        // history, so all eight are there for the loop at the end.
        ASSERT_TRUE(editing.history().redo());
        EXPECT_EQ(config.droneSequencePreset.toText(), after);
    }
    // And back to the start, step by step: no key change was written before.
    while (editing.history().undo()) {
    }
    EXPECT_TRUE(config.droneSequencePreset.sequence.keys.empty());
}

}  // namespace
}  // namespace ov
