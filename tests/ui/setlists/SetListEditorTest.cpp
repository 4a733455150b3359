/*
 * Runs the set list editor, alone and side by side with the preset editor, on a launched
 * application, and checks what ends up in the stored groups, the metronome's state and the
 * rendered sound. Simulated clicks and keys, or direct calls, change a group through its document,
 * which also keeps the undo history; the tests then read the result back from the configuration.
 * Two groups matter throughout: group 0 is the current one at the start, group 1 is a second list
 * that can be edited without being the one that plays. Qt events are run after input so that
 * pending updates arrive before the checks.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"
#include "ui/kit/BarView.h"
#include "ui/kit/Form.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NavigationController.h"
#include "ui/metronome/setlists/PresetEditor.h"
#include "ui/metronome/setlists/SetListEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace ov;
using namespace ov::ui;

class SetListEditorTest : public UiTest {
protected:
    // Leaves group 0 current and puts the same three presets at 100 bpm in both groups, so a test
    // can tell the groups apart only by index or by what it changes itself.
    SetListEditorTest() {
        harness.launch();
        config().insertMetroGroup(1).name = "Warm-ups";
        config().setCurrentMetroGroupIndex(0);
        harness.app->metronome().setCurrentMetronomeGroup(0);
        for (int g : {0, 1})
            for (const char* name : {"Intro", "Long tones", "Scales"}) {
                MetroPreset p;
                p.name = name;
                p.usetempo = true;
                // front() relies on a newly made preset already holding one tempo entry.
                p.tempoMap.front().tempo = 100;
                // Index 99 lies past the end of the group, and the presets end up in insertion
                // order: it serves as "append".
                groups().insertPreset(g, 99, p);
            }
        // Empties the history, so a test that undoes until nothing is left stops at these presets
        // and does not take them away too.
        groups().clearUndo();
    }
    // The editors go before the application they edit.
    ~SetListEditorTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    MetronomeGroupDocument& groups() { return harness.app->groups(); }
    const MetronomePresetGroup& group(int g) { return config().getMetroGroup(g); }
    std::vector<std::string> names(int g) {
        std::vector<std::string> out;
        for (int i = 0; i < group(g).count(); ++i)
            out.push_back(group(g).getPreset(i).name);
        return out;
    }
    // Hands the editor to the window, which then owns it; the destructor deletes it from there.
    // setParent() hides a widget, so show() has to come after it.
    template <class E>
    E* show(E* editor, QSize size = {390, 844}) {
        editor->setParent(&window);
        editor->setGeometry(QRect(QPoint(0, 0), size));
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    SetListEditor* open(int g) { return show(new SetListEditor(metronomeContext(*harness.app), nullptr, g)); }
    // Clicks the middle of a row in section 0. The event goes to the canvas, as the row's
    // rectangle is used in the canvas's coordinates; pass ControlModifier to add a row to the
    // selection.
    void click(ListView* list, int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->canvas(), Qt::LeftButton, mods, list->rowRect({0, row}).center());
        QApplication::processEvents();
    }
    // Members of this class are destroyed before those of the base, so harness goes before an
    // inherited window would delete its children. That is why the destructor's body has to delete
    // the editors itself.
    test::AppHarness harness;
};

TEST_F(SetListEditorTest, MoveDeleteAndUndoThroughKeys) {
    SetListEditor* editor = open(1);
    ListView* list = editor->presets();
    ASSERT_EQ(list->rowCount(0), 3);
    click(list, 0);
    QTest::keyClick(list->canvas(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(names(1), (std::vector<std::string>{"Long tones", "Intro", "Scales"}));
    // The moved Intro is still selected at row 1, so adding row 2 selects Intro and Scales, and
    // Delete leaves only Long tones.
    click(list, 2, Qt::ControlModifier);
    QTest::keyClick(list->canvas(), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(names(1).size(), 1u);
    // undo() returns false once the history is empty, which ends the loop with both the deletion
    // and the move taken back.
    while (groups().undo()) {
    }
    EXPECT_EQ(names(1), (std::vector<std::string>{"Intro", "Long tones", "Scales"}));
}

TEST_F(SetListEditorTest, CopyPasteAndAddTakeRealPresets) {
    SetListEditor* editor = open(1);
    ListView* list = editor->presets();
    click(list, 0);
    click(list, 2, Qt::ControlModifier);
    editor->copySelected();
    ASSERT_EQ(groups().clipboard().size(), 2u);  // the two chosen, not the run between them
    editor->pasteAfterSelection();
    // The last selected row is 2, so the two copies go in at 3 and 4.
    EXPECT_EQ(names(1), (std::vector<std::string>{"Intro", "Long tones", "Scales", "Intro", "Scales"}));
    list->clearSelection();
    editor->addPreset();
    EXPECT_EQ(group(1).count(), 6);
    // Five presets were there, so with nothing selected the new one is at index 5, and it has the
    // 100 bpm of the others.
    EXPECT_DOUBLE_EQ(group(1).getPreset(5).tempoMap.front().tempo, 100.0);
}

TEST_F(SetListEditorTest, DeletingTheCurrentLastPresetKeepsAPresetCurrent) {
    // The arguments are group, range start, range end and current preset: here the range is 1 to 2
    // and the last preset is current.
    groups().setRange(1, 1, 2, 2);
    groups().removePresets(1, 2, 1);
    EXPECT_EQ(group(1).current_preset, 1);
    EXPECT_EQ(group(1).range_start, 1);
    EXPECT_EQ(group(1).range_end, 1);
    // Takes away both presets that remained. The current index rests at 0, while the range uses -1
    // for "none".
    groups().removePresets(1, 0, 2);
    EXPECT_EQ(group(1).current_preset, 0);
    EXPECT_EQ(group(1).range_start, -1);  // nothing left of the range
    EXPECT_EQ(group(1).range_end, -1);
}

TEST_F(SetListEditorTest, AMoveTakesTheCurrentPresetAndTheRangeAlong) {
    groups().setRange(1, 0, 1, 0);
    // The order becomes Long tones, Scales, Intro. The range's ends were Intro (0) and Long tones
    // (1), now at 2 and 0, so it reads 0 to 2 with the lower index first and takes in Scales.
    groups().movePreset(1, 0, 2);  // Intro, the current one, goes last
    EXPECT_EQ(group(1).getPreset(group(1).current_preset).name, "Intro");
    EXPECT_EQ(group(1).range_start, 0);
    EXPECT_EQ(group(1).range_end, 2);
}

TEST_F(SetListEditorTest, TheMarkFollowsOnlyItsOwnGroup) {
    harness.app->setMetronomeSequenceActive(true);
    harness.app->setMetronomeEnabled(true);
    SetListEditor* other = open(1);
    SetListEditor* own = open(0);
    own->followPlayback();
    other->followPlayback();
    bool ownMarked = false, otherMarked = false;
    // Asks only whether some row is marked, not which one, so the test doesn't depend on the
    // position playback has reached.
    for (int i = 0; i < 3; ++i) {
        ownMarked |= own->presets()->row({0, i}).current;
        otherMarked |= other->presets()->row({0, i}).current;
    }
    EXPECT_TRUE(ownMarked);
    EXPECT_FALSE(otherMarked);
    harness.app->setMetronomeEnabled(false);
}

TEST_F(SetListEditorTest, TheSideBySideEditorShowsTheChosenPresetAndSurvivesItsDeletion) {
    auto* split = show(new SetListSplitEditor(metronomeContext(*harness.app), nullptr, 1), {1024, 768});
    click(split->setList()->presets(), 2);
    EXPECT_EQ(split->preset()->presetIndex(), 2);
    // Removes two presets from index 1, including the one on show at 2; only index 0 is left for
    // the preset editor to go to.
    groups().removePresets(1, 1, 2);
    QApplication::processEvents();
    EXPECT_EQ(split->preset()->presetIndex(), 0);
    ASSERT_TRUE(groups().undo());
}

TEST_F(SetListEditorTest, TheSideBySideButtonsPlayEditAndHideThePresetEditor) {
    auto* split = new SetListSplitEditor(metronomeContext(*harness.app), nullptr, 1);
    auto* nav = new NavigationController(split, &window);
    nav->setGeometry(0, 0, 1024, 768);
    nav->show();
    QApplication::processEvents();
    // The button row's items (the top bar has an Edit menu of its own).
    auto item = [&](const QString& name) -> QAbstractButton* {
        for (auto* bar : nav->findChildren<Toolbar*>())
            for (auto* b : bar->findChildren<QAbstractButton*>())
                if (b->accessibleName() == name && b->isVisible()) return b;
        return nullptr;
    };
    auto press = [&](const QString& name) {
        QAbstractButton* b = item(name);
        // ASSERT_NE needs a function returning void, and a failure leaves only this lambda: the
        // test itself goes on with the next step.
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    };
    // Auto-advance and looping here make this set list the one that plays; the loop is stored with it.
    press("Play the presets in turn");
    // The fixture made group 0 current, so 1 here can only come from the button press.
    EXPECT_EQ(groups().currentGroupIndex(), 1);
    EXPECT_TRUE(harness.app->metronome().isMetronomeSequenceActive());
    // Read before the press, because the check is that the button flips the value, whatever it
    // was.
    const bool loop = group(1).loop_presets;
    press("Loop");
    EXPECT_EQ(group(1).loop_presets, !loop);
    EXPECT_TRUE(group(1).modified);
    press("Start");
    EXPECT_TRUE(harness.app->metronome().isMetronomeRunning());
    press("Stop");
    EXPECT_FALSE(harness.app->metronome().isMetronomeRunning());

    // Edit mode trades the playing buttons for copy, paste and delete; paste waits for something copied.
    press("Edit");
    EXPECT_EQ(item("Start"), nullptr);
    ASSERT_NE(item("Paste"), nullptr);
    EXPECT_FALSE(item("Paste")->isEnabled());
    // Selects Intro at row 0, which fixes both what is copied and where it is pasted: the copy
    // goes in at row 1.
    click(split->setList()->presets(), 0);
    press("Copy");
    EXPECT_TRUE(item("Paste")->isEnabled());
    press("Paste");
    EXPECT_EQ(names(1), (std::vector<std::string>{"Intro", "Intro", "Long tones", "Scales"}));
    press("Done");
    EXPECT_NE(item("Start"), nullptr);

    // Hiding the preset editor gives the list the whole width.
    press("Hide Preset Editor");
    EXPECT_FALSE(split->preset()->isVisible());
    EXPECT_EQ(split->setList()->width(), split->width());
    press("Show Preset Editor");
    EXPECT_TRUE(split->preset()->isVisible());
    EXPECT_LT(split->setList()->width(), split->width());
}

// A tap on a preset makes it the group's current one; in the group that plays it is also what the metronome then
// plays, while another group's list leaves the metronome alone.
TEST_F(SetListEditorTest, ATappedPresetPlaysOnlyInTheGroupThatPlays) {
    harness.app->writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    // 150 and 60 differ from each other and from the fixture's 100, so the tempo read or heard
    // later tells which preset is loaded.
    groups().editPreset(0, 2, [](MetroPreset& p) { p.tempoMap.front().tempo = 150; });
    groups().editPreset(1, 1, [](MetroPreset& p) { p.tempoMap.front().tempo = 60; });
    SetListEditor* own = open(0);
    click(own->presets(), 2);
    EXPECT_EQ(group(0).current_preset, 2);
    EXPECT_DOUBLE_EQ(config().tempo->bpm(), 150.0);
    harness.app->setMetronomeEnabled(true);
    // The length of a beat in samples: 60 / 150 = 0.4 s times the rate. At the other group's 60
    // bpm the clicks would be a full second apart.
    const double beat = test::AppHarness::kRate * 60.0 / 150.0;
    // A stretch of 3.5 beats holds at least three clicks wherever in a beat it starts, which the
    // second listening below needs, as it begins while the metronome is running.
    const auto heard = harness.clickOnsets(std::int64_t(beat * 3.5));
    ASSERT_GE(heard.size(), 3u);
    EXPECT_NEAR(heard[2] - heard[1], beat, 1.0);

    SetListEditor* other = open(1);
    click(other->presets(), 1);
    EXPECT_EQ(group(1).current_preset, 1);
    EXPECT_EQ(groups().currentGroupIndex(), 0);
    EXPECT_DOUBLE_EQ(config().tempo->bpm(), 150.0);
    const auto still = harness.clickOnsets(std::int64_t(beat * 3.5));
    ASSERT_GE(still.size(), 3u);
    EXPECT_NEAR(still[2] - still[1], beat, 1.0);
    harness.app->setMetronomeEnabled(false);
}

// "+" beside the list shows the new preset in the editor at once, as a tap on its row would.
TEST_F(SetListEditorTest, AddShowsTheNewPresetBesideTheList) {
    auto* split = new SetListSplitEditor(metronomeContext(*harness.app), nullptr, 1);
    auto* nav = show(new NavigationController(split), {1024, 768});
    QAbstractButton* add = nullptr;
    for (auto* b : nav->findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Add Preset" && b->isVisible()) add = b;
    ASSERT_NE(add, nullptr);
    // Before anything has played, the tempo button already shows the tempo that will be heard.
    QAbstractButton* tempo = nullptr;
    for (auto* b : nav->findChildren<QAbstractButton*>())
        if (b->toolTip() == "Master tempo" && b->isVisible()) tempo = b;
    ASSERT_NE(tempo, nullptr);
    // The presets of group 1, the list on show, are at 100 bpm, so this figure isn't taken from
    // them.
    EXPECT_EQ(tempo->text(), "120 bpm");
    QTest::mouseClick(add, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(group(1).count(), 4);
    // The fourth preset has index 3; the editor beside the list and the group's current preset
    // must both have moved to it.
    EXPECT_EQ(split->preset()->presetIndex(), 3);
    EXPECT_EQ(group(1).current_preset, 3);
    ASSERT_NE(split->preset()->form(), nullptr);
    auto* name = split->preset()->form()->rowNamed("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisible());
}
