/*
 * Drives the exercise group document against a real OVConfig and a temporary directory, and checks
 * what ends up in the configuration, the working exercise, the hook counters and on disk. The
 * tests start from two groups whose exercises hold one note each, so that a pitch shows which
 * exercise was loaded, moved or overwritten. The working exercise is the configuration's own
 * droneSequencePreset: tests change it directly, then have the document load over it or store it
 * in a group. The last test sends an exported archive through DocumentImporter into a second
 * configuration and compares the groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ExerciseGroupDocument.h"
#include "app/media/DocumentImporter.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

DroneSequencePreset exercise(const std::string& name, float note) {
    DroneSequencePreset e;
    e.name = name;
    e.sequence.addEvent({0, 0.0}, QuilAudio::DroneNote{note, 2.0}, 4.0, false, false);
    return e;
}

DroneSequencePresetGroup groupOf(const std::string& name, std::vector<DroneSequencePreset> exercises) {
    DroneSequencePresetGroup g;
    g.name = name;
    for (const auto& e : exercises)
        g.addPreset(e);
    return g;
}

// Dereferences begin() unchecked, so the exercise must hold an event; tests that clear the events
// add or reload one before calling this.
float firstNote(const DroneSequencePreset& e) { return e.sequence.events.begin()->second.note; }

// The member order matters: doc takes the configuration and the directory, and its hooks capture
// the counters through this, so all of these are declared ahead of it and outlive it.
struct ExerciseGroups : ::testing::Test {
    test::TempDir tmp;
    OVConfig config;
    int loads = 0, saves = 0, fullSaves = 0, marks = 0;
    // The hooks only count, so a save here writes no file; which counter moved tells which kind of
    // saving the document asked for.
    ExerciseGroupDocument doc{
        config, tmp / "caches",
        ExerciseGroupDocument::Hooks{[this](DroneSequencePreset&) { ++loads; }, [this] { ++saves; },
                                     [this] { ++fullSaves; }, [this] { ++marks; }}};
    DroneSequencePreset& working = config.droneSequencePreset;

    ExerciseGroups() {
        config.insertDroneGroup(0) = groupOf("Scales", {exercise("C", 60), exercise("D", 62), exercise("E", 64)});
        config.insertDroneGroup(1) = groupOf("Slurs", {exercise("Low", 40), exercise("High", 52)});
        // Taps load only from the current group, so the tests that tap in group 0 depend on this
        // index.
        config.setCurrentDroneGroupIndex(0);
    }
};

TEST_F(ExerciseGroups, LoadingOnlyFromTheCurrentGroupAndClosingOnTheLoadedOne) {
    EXPECT_EQ(doc.tapExercise(0, 1, &working), ExerciseTap::Loaded);
    EXPECT_EQ(working.name, "D");
    EXPECT_EQ(firstNote(working), 62.0f);
    EXPECT_EQ(loads, 1);
    // The same one again, unchanged: the screen closes. Changed: it is loaded again, the edit discarded.
    EXPECT_EQ(doc.tapExercise(0, 1, &working), ExerciseTap::Close);
    working.modified = true;
    // Emptying the events makes the discard visible: 62 can be back only if the stored D was
    // copied in again.
    working.sequence.events.clear();
    EXPECT_EQ(doc.tapExercise(0, 1, &working), ExerciseTap::Loaded);
    EXPECT_EQ(firstNote(working), 62.0f);
    EXPECT_FALSE(working.modified);
    // Another group's exercise only becomes that group's current one: nothing is loaded, nothing to announce.
    EXPECT_EQ(doc.tapExercise(1, 0, &working), ExerciseTap::Selected);
    EXPECT_EQ(doc.group(1).current_index, 0);
    EXPECT_EQ(working.name, "D");
    // The first tap and the reload make two; neither closing nor selecting in the other group
    // counts as a load.
    EXPECT_EQ(loads, 2);
    // Without a working exercise to load into, even a tap in the current group does nothing.
    EXPECT_EQ(doc.tapExercise(0, 2, nullptr), ExerciseTap::Nothing);
}

TEST_F(ExerciseGroups, SavingAsksBeforeReplacingAndReplacingKeepsTheName) {
    doc.tapExercise(0, 0, &working);
    // This name matches no stored exercise, so the checks below can tell whether the stored name
    // or the working one survived.
    working.name = "My own working name";
    working.sequence.events.clear();
    working.sequence.addEvent({0, 0.0}, QuilAudio::DroneNote{70.0f, 1.0}, 4.0, false, false);
    working.modified = true;

    // A name differing in case is a new exercise; the exact name asks first.
    ExerciseSave s = doc.saveAsNew(0, "e", true, working);
    EXPECT_TRUE(s.saved);
    // C, D and E hold rows 0 to 2, so the new exercise is appended at 3.
    EXPECT_EQ(s.index, 3);
    EXPECT_EQ(doc.group(0).count(), 4);
    EXPECT_EQ(saves, 1);
    s = doc.saveAsNew(0, "E", true, working);
    EXPECT_FALSE(s.saved);
    // A refused save hands back the row of the exercise with that name, which replaceExercise
    // takes once the user has agreed.
    EXPECT_EQ(s.existing, 2);
    EXPECT_EQ(doc.group(0).count(), 4);

    working.name = "Something else";
    working.modified = true;
    ASSERT_TRUE(doc.replaceExercise(0, s.existing, working));
    const DroneSequencePreset& replaced = doc.group(0).getPreset(2);
    EXPECT_EQ(replaced.name, "E");
    EXPECT_EQ(firstNote(replaced), 70.0f);
    // The name also travels back: the working exercise gives up "Something else" for the name of
    // the row it was stored in.
    EXPECT_EQ(working.name, "E");
    EXPECT_FALSE(working.modified);
    EXPECT_EQ(doc.group(0).current_index, 2);
    // One save for "e" and one for the replacement; the refused "E" asked for none.
    EXPECT_EQ(saves, 2);

    // Saving over the current exercise also keeps its name (renamed in the list meanwhile).
    doc.renameExercise(0, 2, "E major");
    working.sequence.events.begin()->second.note = 71.0f;
    ASSERT_TRUE(doc.saveExisting(0, working));
    EXPECT_EQ(doc.group(0).getPreset(2).name, "E major");
    EXPECT_EQ(firstNote(doc.group(0).getPreset(2)), 71.0f);
}

// The rows run C D E, then D E C, then E D C, then C E D. The current index has to go 0, 2, 2, 0
// to stay on C; left at 2 after the last move, it would make the save overwrite D.
TEST_F(ExerciseGroups, TheCurrentExerciseFollowsAMove) {
    doc.tapExercise(0, 0, &working);  // C is current
    doc.moveExercise(0, 0, 2);
    EXPECT_EQ(doc.group(0).getPreset(2).name, "C");
    EXPECT_EQ(doc.group(0).current_index, 2);
    doc.moveExercise(0, 1, 0);  // E before D; C stays last
    EXPECT_EQ(doc.group(0).current_index, 2);
    doc.moveExercise(0, 2, 0);
    EXPECT_EQ(doc.group(0).current_index, 0);
    // Saving over the current exercise now reaches C, not whatever took its old row.
    working.sequence.events.begin()->second.note = 61.0f;
    ASSERT_TRUE(doc.saveExisting(0, working));
    EXPECT_EQ(doc.group(0).getPreset(0).name, "C");
    EXPECT_EQ(firstNote(doc.group(0).getPreset(0)), 61.0f);
    EXPECT_EQ(firstNote(doc.group(0).getPreset(1)), 64.0f);
}

TEST_F(ExerciseGroups, DeletingKeepsOneExerciseAndOneGroup) {
    // All three are asked for but only two go: the first one listed stays, so that the group is
    // never empty.
    EXPECT_EQ(doc.deleteExercises(0, {0, 1, 2}), 2);
    ASSERT_EQ(doc.group(0).count(), 1);
    EXPECT_EQ(doc.group(0).getPreset(0).name, "C");
    // -1 means that no exercise of the group is current.
    EXPECT_EQ(doc.group(0).current_index, -1);
    EXPECT_EQ(doc.deleteGroups({0, 1}), 1);
    EXPECT_EQ(doc.groupCount(), 1);
    EXPECT_FALSE(doc.deleteGroup(0));
    // Two exercises and one group were removed, yet there are only two marks: they don't count
    // removed items.
    EXPECT_EQ(marks, 2);
}

TEST_F(ExerciseGroups, GroupsAreAddedCopiedCombinedAndMovedWithTheCurrentOne) {
    config.droneSequencePreset = DroneSequencePreset{};
    const int added = doc.addGroup();
    EXPECT_EQ(doc.group(added).name, "New Group (1)");
    ASSERT_EQ(doc.group(added).count(), 1);
    EXPECT_EQ(doc.group(added).getPreset(0).name, "Exercise 1");
    // The new group becomes the current one at once.
    EXPECT_EQ(config.current_seq_group, added);
    EXPECT_EQ(doc.group(doc.addGroup()).name, "New Group (2)");
    EXPECT_EQ(saves + fullSaves, 0);  // an add is saved later, with everything

    config.setCurrentDroneGroupIndex(1);
    const int copy = doc.duplicateCurrentGroup();
    EXPECT_EQ(doc.group(copy).name, "Slurs Copy");
    EXPECT_EQ(doc.group(copy).count(), 2);
    EXPECT_EQ(fullSaves, 1);

    // The groups are given as 1, 0 but combined in list order, which both the joined name and the
    // order of the exercises show.
    const int combined = doc.combineGroups({1, 0});
    EXPECT_EQ(doc.group(combined).name, "Scales + Slurs");
    std::vector<std::string> names;
    for (const auto& e : doc.group(combined).presets)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "D", "E", "Low", "High"}));
    EXPECT_EQ(saves, 1);

    config.setCurrentDroneGroupIndex(1);  // Slurs
    // Scales leaves row 0, so Slurs slides from 1 to 0 and the current index must follow it.
    doc.moveGroup(0, 3);
    EXPECT_EQ(doc.group(config.current_seq_group).name, "Slurs");
    EXPECT_EQ(doc.group(3).name, "Scales");
    // Slurs now stands at row 0, so this moves the current group itself, to the last of the six
    // rows: two from the fixture, two added, one copy and one combination.
    doc.moveGroup(0, 5);
    EXPECT_EQ(doc.group(config.current_seq_group).name, "Slurs");

    doc.selectGroup(2);
    EXPECT_EQ(config.current_seq_group, 2);
    // Selecting a group leaves none of its exercises current.
    EXPECT_EQ(doc.group(2).current_index, -1);
}

TEST_F(ExerciseGroups, ExportNamesNeverCollideHideOrVanish) {
    // Without its slash "A/B" becomes "AB" and collides with the next group, so one of the two
    // files gets a number. The name ".." would mean the parent folder and is replaced by a
    // default.
    config.getDroneGroup(0).name = "A/B";
    config.getDroneGroup(1).name = "AB";
    config.insertDroneGroup(2) = groupOf("..", {exercise("", 60)});
    ExportOutcome out = doc.exportGroups({0, 1, 2});
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out.missing.empty());
    EXPECT_EQ(out.offered, tmp / "caches" / "ExportedExerciseGroups.zip");
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(tmp / "caches" / "seqgroups"))
        files.push_back(f.path().filename().string());
    // A directory iterator gives no fixed order. Sorted, "AB 2" comes before "AB." because a space
    // ranks below a dot.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"AB 2.ovtexgroup", "AB.ovtexgroup", "Exercise Group.ovtexgroup"}));

    // One exercise is offered as its own file; an exercise without a name gets one.
    out = doc.exportExercises(2, {0});
    EXPECT_EQ(out.offered, tmp / "caches" / "seqgroups" / "Exercise.ovtex");

    // A file that can't be written is reported, and the rest still offered.
    fs::create_directories(tmp / "caches" / "seqgroups" / "C.ovtex");  // a folder in the way
    // Of the two, only D can be written, so it is offered as a plain file, just as a single
    // exercise is.
    out = doc.exportExercises(0, {0, 1});
    EXPECT_EQ(out.offered, tmp / "caches" / "seqgroups" / "D.ovtex");
    EXPECT_EQ(out.missing, std::vector<std::string>{"C"});
}

TEST_F(ExerciseGroups, AnArchiveThatCantBeWrittenLeavesNothingAndSaysSo) {
    // A folder with something in it can neither be opened as a file nor be deleted by a plain
    // remove, so writing the archive has to fail.
    fs::create_directories(tmp / "caches" / "ExportedExerciseGroups.zip" / "in the way");
    const ExportOutcome out = doc.exportGroups({0, 1});
    EXPECT_FALSE(out.ok());
    // The groups travel in one archive, so when it fails every group asked for is reported.
    EXPECT_EQ(out.missing, (std::vector<std::string>{"Scales", "Slurs"}));
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(tmp / "caches"))
        left.push_back(f.path().filename().string());
    std::sort(left.begin(), left.end());
    // The zip entry left here is the folder made above.
    EXPECT_EQ(left, (std::vector<std::string>{"ExportedExerciseGroups.zip", "seqgroups"}));  // no half archive
}

TEST_F(ExerciseGroups, TwoExportedGroupsComeBackWithEveryField) {
    DroneSequencePresetGroup& g = config.getDroneGroup(0);
    g._id = "id-1";
    g._collid = "coll";
    g._ownerid = "owner";
    g._ownername = "Ana Ü";
    // This value needs more than 32 bits, so narrowing it on the way out or in would show.
    g._timestamp = 1700000000123;
    DroneSequencePreset& e = g.getPreset(1);
    e.default_tempo = 96.5;
    e.enable_drones = true;
    e.DroneIntervalList = {0, -12, 7};
    e.drone_main_level = -6.0f;
    e.autoScale.octaves = -2;
    e.autoScale.NoteLengthList = {3, 170};
    e.autoScale.HarmonicSeriesStartKeys = {46, 45};
    e.autoScale.end_rest_beats = 1.5f;
    e.buildScaleExercise(true, 3);
    // The key and the dynamics go in after the scale is built, onto the sequence that the build
    // leaves.
    e.sequence.keys[{0, 4.0}] = QuilAudio::DroneKey{7, true, false, 2};
    e.sequence.dynamics[{0, 2.0}] = QuilAudio::DroneDynamics{0.5, 1.0, 4.0};
    e.sequence.auto_trans_mode = 2;
    e.sequence.auto_trans_lock_key = true;
    config.getDroneGroup(1).fallback.name = "Spare";

    const ExportOutcome out = doc.exportGroups({0, 1});
    ASSERT_TRUE(out.ok());

    OVConfig other;
    QuilAudio::QuilUtility temperaments;
    int exerciseSaves = 0;
    // The second hook uses the comma operator to count the save and still report success.
    DocumentImporter importer(other, temperaments, {tmp / "Documents", tmp / "Documents"},
                              {[] { return true; }, [&] { return ++exerciseSaves, true; }, [] { return true; }});
    const ImportResult result = importer.importFile(out.offered);
    ASSERT_TRUE(result.ok);
    // Two groups arrive in one archive, but the exercises are saved once.
    EXPECT_EQ(exerciseSaves, 1);
    // Picking by name passes over whatever else the second configuration holds. The pointers stay
    // valid because its groups don't change after the import.
    std::vector<const DroneSequencePresetGroup*> imported;
    for (const auto& group : other.droneGroups)
        if (group.name == "Scales" || group.name == "Slurs") imported.push_back(&group);
    ASSERT_EQ(imported.size(), 2u);
    // Pairing by position also checks that the groups come back in the order they were exported.
    EXPECT_TRUE(imported[0]->sameStoredValues(config.getDroneGroup(0)));
    EXPECT_TRUE(imported[1]->sameStoredValues(config.getDroneGroup(1)));
}

}  // namespace
}  // namespace ov
