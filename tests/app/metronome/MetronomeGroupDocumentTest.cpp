#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "app/SettingsStore.h"
#include "base/Clock.h"
#include "base/FileIO.h"
#include "base/Scheduler.h"
#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"
#include "support/TempDir.h"

namespace ov {
namespace {

MetroPreset presetAt(double bpm) {
    MetroPreset p(Meter::kFourFour, Subdivision::kBeats);
    p.usetempo = true;
    p.tempoMap.front().tempo = bpm;
    p.updateTotals();
    return p;
}

std::vector<double> tempos(const MetronomePresetGroup& g) {
    std::vector<double> out;
    for (const MetroPreset& p : g.presets)
        out.push_back(p.tempoMap.front().tempo);
    return out;
}

// Two set lists on a real metronome: the first plays (60 … 100 bpm), the second doesn't (200 … 220 bpm).
struct DocumentFixture : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock{50.0};
    ManualWallClock wall{1.7e9};
    MetronomeController controller{metronome, config, session, clock, wall};
    int saves = 0;
    MetronomeGroupDocument document{config, controller, [this] { ++saves; }};
    std::vector<GroupChange> changes;

    DocumentFixture() {
        controller.setGroupDocument(&document);
        reset();
        QObject::connect(&document, &MetronomeGroupDocument::changed,
                         [this](const GroupChange& c) { changes.push_back(c); });
    }
    void reset() {
        config = OVConfig{};
        for (int g = 0; g < 2; ++g) {
            MetronomePresetGroup& group = config.insertMetroGroup(g);
            group.name = g == 0 ? "Etudes" : "Concert";
            for (double bpm : g == 0 ? std::vector<double>{60, 70, 80, 90, 100} : std::vector<double>{200, 210, 220})
                group.addPreset(presetAt(bpm));
        }
        controller.setCurrentMetronomeGroup(0);
        document.clearUndo();
        changes.clear();
        saves = 0;
    }

    // The tempos of the items the engine holds, in order.
    std::vector<double> engineTempos() const {
        std::vector<double> out;
        QuilAudio::MetronomeSequenceItem item;
        for (int i = 0; metronome.getSequenceItem(i, item); ++i)
            out.push_back(item.mTempo);
        return out;
    }
    MetronomePresetGroup& group(int i) { return config.getMetroGroup(i); }
};

struct EditCase {
    const char* what;
    std::function<void(MetronomeGroupDocument&)> edit;
    GroupEditKind kind;
    std::vector<double> playing;
};

TEST_F(DocumentFixture, EachEditRebuildsWhatPlaysOnceAndMarksSavingOnce) {
    const std::vector<EditCase> cases = {
        {"insert",
         [](auto& d) { d.insertPreset(0, 1, presetAt(150)); },
         GroupEditKind::Structure,
         {60, 150, 70, 80, 90, 100}},
        {"append past the end",
         [](auto& d) { d.insertPreset(0, 99, presetAt(150)); },
         GroupEditKind::Structure,
         {60, 70, 80, 90, 100, 150}},
        {"remove two",
         [](auto& d) { EXPECT_EQ(d.removePresets(0, 1, 2), 2); },
         GroupEditKind::Structure,
         {60, 90, 100}},
        {"remove past the end",
         [](auto& d) { EXPECT_EQ(d.removePresets(0, 3, 9), 2); },
         GroupEditKind::Structure,
         {60, 70, 80}},
        {"move down",
         [](auto& d) { EXPECT_TRUE(d.movePreset(0, 0, 4)); },
         GroupEditKind::Structure,
         {70, 80, 90, 100, 60}},
        {"move up",
         [](auto& d) { EXPECT_TRUE(d.movePreset(0, 3, 1)); },
         GroupEditKind::Structure,
         {60, 90, 70, 80, 100}},
        {"a field",
         [](auto& d) { d.editPreset(0, 2, [](MetroPreset& p) { p.tempoMap.front().tempo = 85; }); },
         GroupEditKind::Presets,
         {60, 70, 85, 90, 100}},
        {"paste from the other group",
         [](auto& d) {
             d.copyPresets(1, 0, 2);
             EXPECT_EQ(d.pastePresets(0, 5), 2);
         },
         GroupEditKind::Structure,
         {60, 70, 80, 90, 100, 200, 210}},
        {"rename", [](auto& d) { d.rename(0, "Scales"); }, GroupEditKind::Name, {60, 70, 80, 90, 100}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        c.edit(document);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].kind, c.kind);
        EXPECT_EQ(changes[0].group, 0);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(tempos(group(0)), c.playing);
        EXPECT_EQ(engineTempos(), c.playing);
        EXPECT_TRUE(group(0).modified);
    }
}

TEST_F(DocumentFixture, EditsOfAGroupThatDoesNotPlayLeaveTheEngineAlone) {
    document.editPreset(1, 0, [](MetroPreset& p) { p.tempoMap.front().tempo = 205; });
    document.removePresets(1, 2, 1);
    document.editGroup(1, GroupEditKind::Options, [](MetronomePresetGroup& g) { g.eighth_equals_eighth = false; });
    EXPECT_EQ(tempos(group(1)), (std::vector<double>{205, 210}));
    EXPECT_EQ(engineTempos(), (std::vector<double>{60, 70, 80, 90, 100}));
    EXPECT_TRUE(metronome.settings().eighthEqualsEighth);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DocumentFixture, RefusedEditsChangeNothing) {
    EXPECT_FALSE(document.movePreset(0, 2, 2));
    EXPECT_FALSE(document.movePreset(0, 0, 5));
    EXPECT_EQ(document.removePresets(0, 5, 3), 0);
    EXPECT_EQ(document.pastePresets(0, 1), 0);  // an empty clipboard
    EXPECT_FALSE(document.moveGroup(0, 2));
    EXPECT_FALSE(document.removeGroup(2));
    ASSERT_TRUE(document.removeGroup(1));
    EXPECT_FALSE(document.removeGroup(0));  // the last group stays
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(saves, 1);
}

TEST_F(DocumentFixture, GroupOptionsAndCountInReachTheEngine) {
    document.editGroup(0, GroupEditKind::Options, [](MetronomePresetGroup& g) {
        g.accent_allowed = false;
        g.loop_presets = false;
        g.eighth_equals_eighth = false;
    });
    EXPECT_FALSE(metronome.settings().accentAllowed);
    EXPECT_FALSE(metronome.settings().loopPresets);
    EXPECT_FALSE(metronome.settings().eighthEqualsEighth);
    document.editGroup(0, GroupEditKind::CountIn, [](MetronomePresetGroup& g) {
        g.do_countin = true;
        g.countin_type = CountInType::EachPreset;
        g.metro_countin_level = -6.0f;
    });
    EXPECT_TRUE(metronome.settings().countInEnabled);
    EXPECT_TRUE(metronome.settings().countInEachPreset);
    EXPECT_NEAR(metronome.settings().countInGain, std::pow(10.0, -6.0 / 20.0), 1e-6);
}

TEST_F(DocumentFixture, PasteAcrossGroupsKeepsTheClipboardAndTheOrder) {
    EXPECT_EQ(document.copyPresets(0, 1, 2), 2);
    EXPECT_EQ(document.copyPresets(0, 4, 3), 1);  // only what exists is copied
    EXPECT_EQ(document.clipboard().size(), 1u);
    document.copyPresets(0, 1, 2);
    EXPECT_EQ(document.pastePresets(1, 1), 2);
    EXPECT_EQ(tempos(group(1)), (std::vector<double>{200, 70, 80, 210, 220}));
    EXPECT_EQ(document.pastePresets(1, -1), 2);  // appended
    EXPECT_EQ(tempos(group(1)), (std::vector<double>{200, 70, 80, 210, 220, 70, 80}));
    EXPECT_EQ(engineTempos(), (std::vector<double>{60, 70, 80, 90, 100}));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].group, 1);
    EXPECT_EQ(changes[0].first, 1);
    // The start bars follow the new order.
    EXPECT_DOUBLE_EQ(group(1).getPreset(3).start_bar, 4.0);
}

TEST_F(DocumentFixture, UndoPutsBackEachStepExactlyAndRedoReplaysIt) {
    const auto state = [this] { return config.metPresetsText() + std::to_string(config.current_met_group); };
    std::vector<std::string> states{state()};
    const std::vector<std::function<void()>> steps = {
        [&] { document.insertPreset(0, 2, presetAt(75)); },
        [&] { document.editPreset(0, 0, [](MetroPreset& p) { p.name = "Warm-up"; }); },
        [&] { document.movePreset(0, 0, 3); },
        [&] { document.removePresets(0, 1, 2); },
        [&] { document.rename(0, "Scales"); },
        [&] { document.editGroup(0, GroupEditKind::CountIn, [](MetronomePresetGroup& g) { g.do_countin = true; }); },
        [&] {
            document.copyPresets(1, 0, 3);
            document.pastePresets(0, 0);
        },
        [&] { document.insertGroup(0, group(1)); },
        [&] { document.moveGroup(0, 2); },
        [&] { document.removeGroup(1); },
        [&] {
            document.setTempoScale(1.1, true);
            document.setTempoScale(1.2, true);  // one drag, one step
        },
    };
    for (const auto& step : steps) {
        step();
        states.push_back(state());
    }
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(document.undo()) << i;
        EXPECT_EQ(state(), states[i - 1]) << i;
    }
    EXPECT_FALSE(document.undo());
    // What plays is the restored group.
    EXPECT_EQ(engineTempos(), (std::vector<double>{60, 70, 80, 90, 100}));
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(document.redo()) << i;
        EXPECT_EQ(state(), states[i]) << i;
    }
    EXPECT_FALSE(document.redo());
    EXPECT_EQ(engineTempos(), tempos(config.getCurrentMetroGroup()));

    // A new edit after an undo drops what could have been redone.
    document.undo();
    document.rename(0, "Other");
    EXPECT_FALSE(document.canRedo());
}

TEST_F(DocumentFixture, TheRangeIsNoStepOfUndoAndAnImportClearsTheHistory) {
    document.rename(0, "Scales");
    document.setRange(0, 1, 3, 2);
    EXPECT_EQ(group(0).range_start, 1);
    EXPECT_EQ(group(0).current_preset, 2);
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(group(0).name, "Etudes");
    EXPECT_FALSE(document.canUndo());

    document.rename(0, "Scales");
    MetronomePresetGroup imported = group(1);
    imported.name = "Imported";
    EXPECT_EQ(document.importGroup(imported), 2);
    EXPECT_FALSE(document.canUndo());
    EXPECT_EQ(group(2).name, "Imported");
    EXPECT_EQ(changes.back().kind, GroupEditKind::Groups);
}

TEST_F(DocumentFixture, MasterTempoScaleFollowsTheCommitMode) {
    config.tempo_adjust_commit_mode.set(TempoCommitMode::PlayRange);
    group(0).range_start = 2;
    document.setTempoScale(1.25, true);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(group(0).getPreset(i).tempo_adjust_ratio, i >= 2 ? 1.25 : 1.0) << i;
        QuilAudio::MetronomeSequenceItem item;
        ASSERT_TRUE(metronome.getSequenceItem(i, item));
        EXPECT_DOUBLE_EQ(item.mTempoScale, i >= 2 ? 1.25 : 1.0) << i;
    }
    EXPECT_DOUBLE_EQ(controller.getMasterTempoScale(), 1.25);
    document.setTempoScale(2.0, false);  // without commit nothing reaches the engine
    EXPECT_DOUBLE_EQ(controller.getMasterTempoScale(), 1.25);
    EXPECT_DOUBLE_EQ(group(0).getPreset(4).tempo_adjust_ratio, 2.0);
}

// The preset that plays is edited while the set list runs: the run goes on where it is, and the preset plays as
// edited the next time it comes round.
TEST_F(DocumentFixture, AnEditOfThePlayingPresetTakesOverWithoutRestartingTheRun) {
    document.setRange(0, 0, 1);
    controller.setMetronomeSequenceActive(true);
    controller.setMetronomeEnabled(true);
    QuilAudio::test::ClickRecorder recorder(metronome, 48000.0);
    recorder.run(48000);  // a beat and a bit of the first preset, at 60 bpm
    const int beats = metronome.displayState().beatIndex;
    ASSERT_EQ(metronome.displayState().sequenceIndex, 0);
    document.editPreset(0, 0, [](MetroPreset& p) { p.tempoMap.front().tempo = 120; });
    EXPECT_EQ(engineTempos(), (std::vector<double>{120, 70, 80, 90, 100}));
    recorder.run(24000);
    EXPECT_TRUE(metronome.displayState().running);
    EXPECT_EQ(metronome.displayState().sequenceIndex, 0);
    EXPECT_GT(metronome.displayState().beatIndex, beats);
    // On through the second preset and back to the first.
    bool second = false, back = false;
    for (int i = 0; i < 40 && !back; ++i) {
        recorder.run(12000);
        const int index = metronome.displayState().sequenceIndex;
        second = second || index == 1;
        back = second && index == 0;
    }
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(metronome.displayState().playingTempo, 120.0);
}

// What the metronome changes in the automation and the basic group as it plays goes through the document: a change
// of a stored value is saved and announced once, nothing of it can be undone, and inside an edit of the document it
// is that edit's.
TEST_F(DocumentFixture, WhatTheMetronomeKeepsAsItPlaysIsSavedButNeverUndone) {
    config.automatePreset.overrideDuration = true;  // a one-off time limit
    config.automatePreset.disable_limit_after_use = true;
    controller.setMetronomeEnabled(true);
    changes.clear();
    saves = 0;
    controller.setMetronomeEnabled(false);
    EXPECT_FALSE(config.automatePreset.overrideDuration);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, GroupEditKind::Played);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(document.canUndo());

    controller.configMetroFromSettings();
    changes.clear();
    saves = 0;
    controller.configMetroFromSettings();  // the automation shares the bar it already has
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(saves, 0);

    // The working bar becomes 3/4; the automation takes it while it follows an edit of its own.
    config.metro_meter_code.set(202);
    changes.clear();
    saves = 0;
    document.editAutomation([](MetroPreset& a) { a.usetempo = false; });
    EXPECT_EQ(int(config.automatePreset.meterMap.front().meter), 202);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, GroupEditKind::Automation);
    EXPECT_EQ(saves, 1);

    // The switch to the basic page gives the basic group the normal page's click sounds.
    group(0).samplesetName = "Woodblock";
    changes.clear();
    saves = 0;
    controller.switchToMetronomeModeBasic();
    EXPECT_EQ(config.basicGroup.samplesetName, "Woodblock");
    EXPECT_EQ(config.basicGroup.countIn.unit, CountUnit::Beats);
    EXPECT_GE(saves, 1);
    for (const GroupChange& c : changes)
        EXPECT_EQ(c.kind, GroupEditKind::Played);
    EXPECT_FALSE(document.canUndo());
}

// The presets file as the settings store writes it: every recorded edit kind, undone, gives back the file byte for
// byte, its step is named in the Edit menu's texts, and the clean mark follows the file.
TEST_F(DocumentFixture, UndoOfEveryEditKindGivesBackThePresetsFileAndNamesTheStep) {
    test::TempDir dir;
    ManualScheduler scheduler;
    SettingsStore store(config, scheduler, dir.path(), false);
    const auto file = [&] {
        EXPECT_TRUE(store.saveMetPresets());
        document.markSaved();
        std::string bytes;
        EXPECT_TRUE(readFile(store.pathOf(modelfiles::kMetPresets), bytes));
        return bytes;
    };
    struct Case {
        const char* undoText;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"Undo Add Preset", [&] { document.insertPreset(0, 2, presetAt(75)); }},
        {"Undo Tempo Change",
         [&] {
             document
                 .presetField<double>(
                     0, 1, [](const MetroPreset& p) { return p.tempoMap.front().tempo; },
                     [](MetroPreset& p, const double& bpm) { p.tempoMap.front().tempo = bpm; })
                 .set(132, "Tempo");
         }},
        {"Undo Move Preset", [&] { document.movePreset(0, 0, 3); }},
        {"Undo Delete Presets", [&] { document.removePresets(0, 1, 2); }},
        {"Undo Delete Preset", [&] { document.removePresets(0, 0, 1); }},
        {"Undo Rename Group", [&] { document.rename(0, "Scales"); }},
        {"Undo Count-In Change",
         [&] { document.editGroup(0, GroupEditKind::CountIn, [](MetronomePresetGroup& g) { g.do_countin = true; }); }},
        {"Undo Options Change",
         [&] {
             document.editGroup(0, GroupEditKind::Options,
                                [](MetronomePresetGroup& g) { g.eighth_equals_eighth = !g.eighth_equals_eighth; });
         }},
        {"Undo Paste Presets",
         [&] {
             document.copyPresets(1, 0, 3);
             document.pastePresets(0, 0);
         }},
        {"Undo Add Group", [&] { document.insertGroup(0, group(1)); }},
        {"Undo Move Group", [&] { document.moveGroup(0, 1); }},
        {"Undo Delete Group", [&] { document.removeGroup(1); }},
        {"Undo Master Tempo Change", [&] { document.setTempoScale(1.1, true); }},
    };
    for (const Case& c : cases) {
        const std::string before = file();
        EXPECT_FALSE(document.isModified()) << c.undoText;
        c.edit();
        EXPECT_TRUE(document.isModified()) << c.undoText;
        EXPECT_EQ(document.history().undoText(), c.undoText);
        ASSERT_TRUE(document.undo()) << c.undoText;
        EXPECT_FALSE(document.isModified()) << c.undoText;
        EXPECT_EQ(document.history().redoText(), QString(c.undoText).replace("Undo", "Redo"));
        EXPECT_EQ(file(), before) << c.undoText;
        ASSERT_TRUE(document.redo()) << c.undoText;
        EXPECT_TRUE(document.isModified()) << c.undoText;
    }
    // Undoing past the saved point is a change again, and the steps go back as far as the depth allows.
    file();
    document.undo();
    EXPECT_TRUE(document.isModified());
    const int before = document.history().undoCount();
    for (int i = 0; i < 5; ++i)
        document.rename(1, std::string("Scales").substr(0, std::size_t(i + 1)));  // typed: one step
    EXPECT_EQ(document.history().undoCount(), before + 1);
    for (int i = 0; i < MetronomeGroupDocument::kUndoDepth + 10; ++i)
        document.rename(i % 2, "Name " + std::to_string(i));  // two fields in turn: a step each
    int steps = 0;
    while (document.undo())
        ++steps;
    EXPECT_EQ(steps, MetronomeGroupDocument::kUndoDepth);
}

// A preset field as an editor row holds it: writes of one field of one preset make one step, a write of the value
// it has makes none, and the row hears undo as it hears an edit.
TEST_F(DocumentFixture, APresetFieldWritesOneStepAndHearsUndo) {
    DocumentField<std::string> name = document.presetField(0, 2, &MetroPreset::name, "Name Change");
    int heard = 0;
    const std::shared_ptr<void> listening = name.onChange([&] { ++heard; });
    name.set("S");
    name.set("Sc");
    name.set("Scales");
    name.set("Scales");
    EXPECT_EQ(group(0).getPreset(2).name, "Scales");
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(changes.back().kind, GroupEditKind::Presets);
    EXPECT_EQ(changes.back().first, 2);
    // Another preset's field is a step of its own.
    document.presetField(0, 3, &MetroPreset::name).set("Arpeggios", "Name");
    ASSERT_TRUE(document.undo());
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(name.get(), "");
    EXPECT_EQ(heard, 6);
    EXPECT_FALSE(document.canUndo());
    // The tempo of the preset that plays is heard: its item is rebuilt.
    document
        .presetField<double>(
            0, 0, [](const MetroPreset& p) { return p.tempoMap.front().tempo; },
            [](MetroPreset& p, const double& bpm) { p.tempoMap.front().tempo = bpm; })
        .set(66, "Tempo");
    EXPECT_EQ(engineTempos(), (std::vector<double>{66, 70, 80, 90, 100}));
    EXPECT_EQ(document.history().undoText(), "Undo Tempo Change");
}

TEST_F(DocumentFixture, MovingGroupsKeepsTheCurrentGroupCurrent) {
    document.insertGroup(2, group(1));
    group(2).name = "Recital";
    // Current: "Concert" at 1. Each move leaves it current, wherever it now stands, and what plays stays.
    controller.setCurrentMetronomeGroup(1);
    struct Case {
        int from, to;
        const char* current;
    };
    for (const Case& c : {Case{1, 2, "Concert"}, Case{0, 2, "Concert"}, Case{2, 0, "Concert"}, Case{1, 2, "Concert"}}) {
        ASSERT_TRUE(document.moveGroup(c.from, c.to));
        EXPECT_EQ(document.currentGroup().name, c.current) << c.from << ">" << c.to;
        EXPECT_EQ(engineTempos(), (std::vector<double>{200, 210, 220})) << c.from << ">" << c.to;
    }
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.currentGroup().name, "Concert");
}

// Switching the meter polyrhythm on is one edit of the working values and the automation: the main layer plays its
// plain beat, the automation's tempo change and silences end, the file is marked once, and no undo step is made.
TEST_F(DocumentFixture, TheMeterPolyrhythmSwitchIsOneEditOfTheWorkingValuesAndTheAutomation) {
    config.metro_subdiv_code.set(110);
    config.automatePreset.usetempo = config.automatePreset.random_beat_silence = true;
    const int steps = document.history().undoCount();
    changes.clear();
    saves = 0;
    document.setMeterPolyrhythm(true);
    EXPECT_TRUE(config.polybeat_enabled);
    EXPECT_EQ(config.metro_subdiv_code, 104);
    EXPECT_EQ(config.metro_subdiv, 1);
    EXPECT_FALSE(config.automatePreset.usetempo || config.automatePreset.random_beat_silence);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, GroupEditKind::Automation);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(document.history().undoCount(), steps);

    // Off again, or on with nothing in the automation to end: the working values alone change.
    changes.clear();
    document.setMeterPolyrhythm(false);
    document.setMeterPolyrhythm(true);
    EXPECT_TRUE(config.polybeat_enabled);
    EXPECT_TRUE(changes.empty());
}

}  // namespace
}  // namespace ov
