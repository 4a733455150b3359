#include "ui/SupportUi.h"

#include "app/ExerciseEditing.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "support/app/AppHarness.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/QuilButton.h"
#include "ui/exercises/DroneSequenceEditor.h"
#include "ui/exercises/ExerciseOptions.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace ov;
using namespace ov::ui;
using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

namespace {

void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

Button* buttonNamed(QWidget* screen, const QString& name) {
    for (auto* b : screen->findChildren<Button*>())
        if (b->toolTip() == name) return b;
    return nullptr;
}

}  // namespace

class DroneSequenceEditorTest : public UiTest {
protected:
    DroneSequenceEditorTest() {
        harness.launch();
        config().metro_meter_code.set(Meter(203));  // 4/4
        auto& s = config().droneSequencePreset.sequence;
        s.pos_mode = 0;
        for (int i = 0; i < 8; ++i)
            s.events.emplace(DroneNotePos{i / 4, double(i % 4)}, DroneNote{float(60 + i), 1.0});
        editing().setTarget({});
        editing().history().clear();
    }
    ~DroneSequenceEditorTest() override { qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }
    OVConfig& config() { return harness.globals.config; }
    ExerciseEditing& editing() { return harness.app->exerciseEditing(); }
    const QuilAudio::DroneSequence& standAlone() { return config().droneSequencePreset.sequence; }

    DroneSequenceEditor* open(ExerciseTarget target = {}) {
        DroneSequenceEditorContext c;
        c.editing = &editing();
        c.config = &config();
        c.isPlaying = [this] { return harness.app->isMetronomeEnabled(); };
        c.setPlaying = [this](bool on) {
            harness.app->setDroneSequenceActive(on);
            harness.app->setMetronomeEnabled(on, on);
        };
        auto* editor = new DroneSequenceEditor(std::move(c), target, &window);
        editor->setGeometry(0, 0, 1024, 700);
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    /// An option screen on its own in the window.
    template <class Screen>
    Screen* show(Screen* screen) {
        screen->setParent(&window);
        screen->setGeometry(0, 0, 440, 700);
        screen->show();
        QApplication::processEvents();
        return screen;
    }
    void type(FormScreen* screen, const QString& label, const QString& text) {
        QWidget* row = screen->form()->rowNamed(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        auto* field = row->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    test::AppHarness harness;
};

TEST_F(DroneSequenceEditorTest, TheLoopButtonTogglesRepeatingWithoutAnUndoStep) {
    DroneSequenceEditor* editor = open();
    const bool before = standAlone().repeat_forever;
    click(editor->loopButton());
    EXPECT_NE(standAlone().repeat_forever, before);
    EXPECT_EQ(editor->loopButton()->isChecked(), standAlone().repeat_forever);
    EXPECT_EQ(editor->repeatLabel()->text(), standAlone().repeat_forever ? QString("∞") : QString("1"));
    click(editor->loopButton());
    EXPECT_EQ(standAlone().repeat_forever, before);
    EXPECT_FALSE(editing().history().canUndo());
    EXPECT_FALSE(editor->undoButton()->isEnabled());
}

TEST_F(DroneSequenceEditorTest, BarsAndBeatsConvertsTheSequenceAndUndoBringsBarsBackWithAHint) {
    DroneSequenceEditor* editor = open();
    EXPECT_TRUE(editor->barsBeatsButton()->isChecked());
    EXPECT_EQ(editor->barsBeatsButton()->text(), QString("1|1"));
    click(editor->barsBeatsButton());
    EXPECT_EQ(standAlone().pos_mode, 1);
    EXPECT_EQ(standAlone().events.count(DroneNotePos{0, 5.0}), 1u);  // bar 1, beat 1 of 4/4
    EXPECT_FALSE(editor->barsBeatsButton()->isChecked());
    EXPECT_EQ(editor->barsBeatsButton()->text(), QString("1"));
    ASSERT_TRUE(editor->undoButton()->isEnabled());
    click(editor->undoButton());
    EXPECT_EQ(standAlone().pos_mode, 0);
    EXPECT_EQ(standAlone().events.count(DroneNotePos{1, 1.0}), 1u);
    EXPECT_EQ(editor->hint()->text(), QString("Undo Convert Time Mode"));
    EXPECT_TRUE(editor->hint()->isVisible());
    click(editor->redoButton());
    EXPECT_EQ(editor->hint()->text(), QString("Redo Convert Time Mode"));  // the step redone is named
    advance(1.0);
    EXPECT_TRUE(editor->hint()->isVisible());  // a second hint keeps its full second
    advance(1.0);
    EXPECT_FALSE(editor->hint()->isVisible());
}

TEST_F(DroneSequenceEditorTest, ThePositionReadsInBarsAndBeatsRoundedHalvesToEven) {
    DroneSequenceEditor* editor = open();
    const struct {
        int mode;
        double beat;
        const char* shown;
    } cases[] = {{0, 0.0, "1|1"}, {1, 0.0, "1"}, {0, 2.5, "1|3"}, {0, 3.5, "1|5"}, {0, 9.5, "3|3"}, {1, 9.5, "11"}};
    for (const auto& c : cases) {
        config().droneSequencePreset.sequence.pos_mode = c.mode;
        config().currentSequencePos = DroneNotePos{0, c.beat};
        editor->updateState();
        EXPECT_EQ(editor->positionText(), QString(c.shown)) << c.mode << " " << c.beat;
    }
}

// Keys are written as the player reads them: the shown note plus the transposition, never reduced, at the bar and
// beat of the cursor in a sequence counted in bars.
TEST_F(DroneSequenceEditorTest, KeyOptionsWriteTheKeyAsReadAtTheCursor) {
    config().transposenote.set(2);
    auto& s = config().droneSequencePreset.sequence;
    s.keys[DroneNotePos{0, 0.0}] = DroneKey{};  // C, in force from the start
    config().currentSequencePos = DroneNotePos{0, 9.5};
    auto* keys = show(new ExerciseKeyOptions(editing(), config()));
    ASSERT_NE(keys->keyCell(), nullptr);
    EXPECT_EQ(keys->keyCell()->selectedNote(), 10);
    int changes = 0;
    QObject::connect(keys, &ExerciseKeyOptions::changePerformed, [&changes] { ++changes; });
    click(keys->keyCell()->button(10));
    ASSERT_EQ(s.keys.count(DroneNotePos{2, 1.5}), 1u);
    EXPECT_EQ(s.keys.at(DroneNotePos{2, 1.5}).key, 12);
    click(keys->keyCell()->button(11));
    EXPECT_EQ(s.keys.at(DroneNotePos{2, 1.5}).key, 13);
    click(keys->keyCell()->button(11));  // the key in force: nothing changes
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(editing().history().undoName(), QString("Change Key"));
}

TEST_F(DroneSequenceEditorTest, ATypedRepeatCountIsHeldWithinItsRange) {
    auto* repeats = show(new ExerciseRepeatOptions(editing()));
    const struct {
        const char* typed;
        int stored;
    } cases[] = {{"7", 7}, {"0", 0}, {"-5", 0}, {"2500", 1000}};
    for (const auto& c : cases) {
        type(repeats, "Count", c.typed);
        EXPECT_EQ(standAlone().repeat_count, c.stored) << c.typed;
    }
    EXPECT_TRUE(config().droneSequencePreset.modified);
}

TEST_F(DroneSequenceEditorTest, IntervalButtonsTransposeTheWholeSequenceByTheGroupsInterval) {
    auto* options = show(new ExerciseTransposeOptions(editing(), config(), {}));
    const auto first = [this] { return standAlone().events.begin()->second.note; };
    const struct {
        int group;
        bool toggled, up;
        int semitones;
    } cases[] = {{5, true, true, 5}, {5, false, true, 6}, {12, true, false, -12}, {12, false, false, -13}};
    for (const auto& c : cases) {
        if (options->groupToggled(c.group) != c.toggled) options->toggleGroup(c.group);
        const float before = first();
        options->transposeWithGroup(c.group, c.up);
        EXPECT_EQ(first() - before, float(c.semitones)) << c.group << " " << c.up;
    }
    // Up by a fourth through the buttons, as the screen shows them.
    ASSERT_FALSE(options->groupToggled(5));
    click(buttonNamed(options, "Choose TT or the next interval"));
    const float before = first();
    click(buttonNamed(options, "Transpose up by P4"));
    EXPECT_EQ(first() - before, 5.0f);
}

// Opened from a set-list preset's drone row, the editor edits that preset's exercise, in its own meter, as one step
// of the set lists' history; the loop and repeat count, which the set list decides, are not shown.
TEST_F(DroneSequenceEditorTest, APresetsExerciseIsEditedInPlaceOfTheStandAloneOne) {
    config().insertMetroGroup(0);
    config().setCurrentMetroGroupIndex(0);
    harness.app->metronome().setCurrentMetronomeGroup(0);
    MetroPreset p(Meter(301), Subdivision(104));  // 6/8
    p.drone.sequence.events.emplace(DroneNotePos{1, 2.0}, DroneNote{62.0f, 1.0});
    harness.app->groups().insertPreset(0, 0, p);
    const int steps = harness.app->groups().history().undoCount();
    DroneSequenceEditor* editor = open({0, 0});
    EXPECT_FALSE(editor->loopButton()->isVisible());
    EXPECT_FALSE(editor->repeatLabel()->isVisible());
    click(editor->barsBeatsButton());
    const auto& drone = config().getMetroGroup(0).getPreset(0).drone.sequence;
    EXPECT_EQ(drone.pos_mode, 1);
    EXPECT_EQ(drone.events.count(DroneNotePos{0, 8.0}), 1u);  // 6 beats a bar
    EXPECT_EQ(standAlone().pos_mode, 0);
    EXPECT_EQ(harness.app->groups().history().undoCount(), steps + 1);
    click(editor->undoButton());
    EXPECT_EQ(config().getMetroGroup(0).getPreset(0).drone.sequence.pos_mode, 0);
}

TEST_F(DroneSequenceEditorTest, PlayStartsTheMetronomeWithTheExercise) {
    DroneSequenceEditor* editor = open();
    click(editor->playButton());
    EXPECT_TRUE(harness.app->isMetronomeEnabled());
    EXPECT_TRUE(config().drone_sequence_active);
    EXPECT_TRUE(editor->playButton()->isChecked());
    click(editor->playButton());
    EXPECT_FALSE(harness.app->isMetronomeEnabled());
}
