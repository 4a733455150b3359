/*
 * Tests the master tempo, a ratio kept on each preset that scales its tempo. The first test works
 * on a bare group; the fixture then launches the application, drives the adjustment screen with
 * keys and mouse and reads the ratio back from the model, moving the scheduler by hand for held
 * buttons. The last tests check that edits made in the interface become single undo steps and that
 * undoing them updates the field.
 */
#include "app/AppGlobals.h"
#include "app/MetronomeGroupDocument.h"
#include "app/UndoHistory.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/common/DocumentBinding.h"
#include "ui/common/EditMenu.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/screens/MasterTempoAdjustController.h"
#include "ui/shell/MetronomeWiring.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {
// Tempos run 100, 101, 102 and so on, so a preset can be told by its tempo.
MetronomePresetGroup groupOf(int presets) {
    MetronomePresetGroup g;
    for (int i = 0; i < presets; ++i) {
        MetroPreset p;
        p.tempoMap.front().tempo = 100.0 + i;
        p.tempo_adjust_ratio = 1.1;
        g.addPreset(p);
    }
    return g;
}
}  // namespace

TEST(MetronomeMasterTempo, PermanentChangeCoversThePresetsOfTheChoice) {
    MetronomePresetGroup g = groupOf(5);
    struct Case {
        TempoCommitMode mode;
        int rangeStart, rangeEnd;
        int first, count;
    };
    // The current preset is index 2 throughout. A range start of -1 means no range even with an
    // end given; 1 to 2 includes both ends, and an open end from 3 in a group of 5 covers 5 - 3 =
    // 2.
    const Case cases[] = {{TempoCommitMode::CurrentPreset, -1, -1, 2, 1},
                          {TempoCommitMode::PlayRange, -1, 3, 0, 0},  // no range: nothing
                          {TempoCommitMode::PlayRange, 1, 2, 1, 2},
                          {TempoCommitMode::PlayRange, 3, -1, 3, 2},  // to the last preset
                          {TempoCommitMode::WholeGroup, -1, -1, 0, 5}};
    for (const Case& c : cases) {
        g.range_start = c.rangeStart;
        g.range_end = c.rangeEnd;
        const PresetSpan s = permanentAdjustmentSpan(g, c.mode, 2);
        EXPECT_EQ(s.first, c.first) << int(c.mode) << c.rangeStart;
        EXPECT_EQ(s.count, c.count) << int(c.mode) << c.rangeStart;
    }
    // Folds the ratio into the tempo, 101 * 1.1 = 111.1, and resets the ratio to 1.0, so the
    // scaled tempo stays the same. Preset 3, outside the loop, must keep both values.
    for (int i = 1; i < 3; ++i)
        makeAdjustmentPermanent(g.getPreset(i));
    EXPECT_NEAR(g.getPreset(1).tempoMap.front().tempo, 101 * 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(g.getPreset(1).tempo_adjust_ratio, 1.0);
    EXPECT_DOUBLE_EQ(g.getPreset(3).tempoMap.front().tempo, 103);
    EXPECT_DOUBLE_EQ(g.getPreset(3).tempo_adjust_ratio, 1.1);
}

class MetronomeMasterTempoScreen : public ::testing::Test {
protected:
    // The launch has to come first, as the screen takes its context from h.app. The added preset
    // makes sure that ratio() has a preset 0 to read.
    MetronomeMasterTempoScreen() {
        h.launch();
        MetronomePresetGroup& g = h.globals.config.getCurrentMetroGroup();
        g.addPreset(MetroPreset());
        screen = std::make_unique<MasterTempoAdjustController>(metronomeContext(*h.app));
        screen->resize(340, 300);
        screen->show();
    }
    double ratio() { return h.globals.config.getCurrentMetroGroup().getPreset(0).tempo_adjust_ratio; }
    void type(const char* text) {
        NumberField* f = screen->percentField();
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, QString::fromLatin1(text));
        QTest::keyClick(f, Qt::Key_Return);
    }

    // Members are destroyed in reverse order: the screen first, then the scheduler scope, then the
    // harness they depend on.
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    std::unique_ptr<MasterTempoAdjustController> screen;
};

TEST_F(MetronomeMasterTempoScreen, TypedPercentagesAreHeldInRangeAndNotRounded) {
    // A percentage p gives the ratio 1 + p / 100, held between 0.1 and 5.0: 500 would give 6.0 and
    // -95 would give 0.05.
    type("500");
    EXPECT_DOUBLE_EQ(ratio(), 5.0);
    type("-95");
    EXPECT_DOUBLE_EQ(ratio(), 0.1);
    type("12.5");
    EXPECT_DOUBLE_EQ(ratio(), 1.125);
    EXPECT_EQ(screen->percentField()->text(), QStringLiteral("+12.5"));
    screen->turnOffButton()->click();
    EXPECT_DOUBLE_EQ(ratio(), 1.0);
}

TEST_F(MetronomeMasterTempoScreen, HeldPlusStepsOneThenTens) {
    h.globals.config.tempo_popup_mode.set(TempoPopupMode::StepButtons);
    type("3");
    QuilButton* plus = screen->plusButton();
    QTest::mousePress(plus, Qt::LeftButton, {}, plus->rect().center());
    EXPECT_NEAR(ratio(), 1.04, 1e-12);
    // Held, the button goes to the next multiple of ten, from 4 to 10 percent and not to 14, and
    // then on by tens.
    h.scheduler.advance(0.71);
    EXPECT_NEAR(ratio(), 1.10, 1e-12);
    h.scheduler.advance(0.34);
    EXPECT_NEAR(ratio(), 1.20, 1e-12);
    QTest::mouseRelease(plus, Qt::LeftButton, {}, plus->rect().center());
    h.scheduler.advance(2);
    EXPECT_NEAR(ratio(), 1.20, 1e-12);
    // With the wheel chosen, a tap changes nothing on the press and one percent on the release.
    h.globals.config.tempo_popup_mode.set(TempoPopupMode::Wheel);
    QTest::mousePress(plus, Qt::LeftButton, {}, plus->rect().center());
    EXPECT_NEAR(ratio(), 1.20, 1e-12);
    QTest::mouseRelease(plus, Qt::LeftButton, {}, plus->rect().center());
    EXPECT_NEAR(ratio(), 1.21, 1e-12);
}

// The screen names the set lists' history: the undo keys take back a run of adjustments as one step, the screen
// shows what was put back, and the Edit menu's texts name the step.
TEST_F(MetronomeMasterTempoScreen, TheUndoKeysTakeBackTheAdjustment) {
    // The ratio passes through 1.03 to 1.07, yet the single undo below returns to 1.0, not to
    // 1.03.
    type("3");
    type("7");
    EXPECT_DOUBLE_EQ(ratio(), 1.07);
    UndoHistory* history = shownUndoHistory(screen.get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->undoText(), "Undo Master Tempo Change");
    // Hands the event straight to the key handler and returns whether it was taken; a plain Z is
    // not.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, modifiers);
        return handleUndoKeys(screen.get(), key);
    };
    EXPECT_TRUE(press(Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(ratio(), 1.0);
    EXPECT_EQ(screen->percentField()->text(), QStringLiteral("+0.0"));
    EXPECT_EQ(history->redoText(), "Redo Master Tempo Change");
    EXPECT_TRUE(press(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(ratio(), 1.07);
    EXPECT_FALSE(press(Qt::NoModifier));
    // Hidden, the screen no longer names the history the keys act on.
    screen->hide();
    EXPECT_EQ(shownUndoHistory(screen.get()), nullptr);
    EXPECT_FALSE(press(Qt::ControlModifier));
}

// An editor row over a preset field is one line: typing in it is one named step, and undo shows in the row.
TEST(DocumentRows, AFormRowBoundToAPresetFieldWritesOneStepAndShowsItsUndo) {
    test::AppHarness h;
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    MetronomeGroupDocument& groups = h.app->groups();
    const int g = groups.insertGroup(-1, MetronomePresetGroup{});
    groups.insertPreset(g, 0, MetroPreset());
    // Declared after the harness, so that the form is destroyed before the document its row is
    // bound to.
    Form form;
    form.section().text("Name", bindField(groups.presetField(g, 0, &MetroPreset::name)));
    form.show();
    auto* field = form.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "Scales");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(groups.group(g).getPreset(0).name, "Scales");
    EXPECT_EQ(groups.history().undoText(), "Undo Name Change");
    // One undo takes back all six letters, and the field follows the document without being bound
    // again.
    groups.undo();
    EXPECT_EQ(groups.group(g).getPreset(0).name, "");
    EXPECT_EQ(field->text(), "");
}
