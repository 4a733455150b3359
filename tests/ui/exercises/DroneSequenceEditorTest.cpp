#include "ui/SupportUi.h"

#include "app/DroneController.h"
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
#include "ui/exercises/NoteLengthPalette.h"
#include "ui/kit/Button.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/Form.h"
#include "ui/kit/Switch.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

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
            harness.app->setMetronomeEnabled(on);
        };
        c.setMetronome = [this](bool on) { harness.app->setMetronomeEnabled(on); };
        c.setSequencerAudible = [this](bool on) {
            audible.push_back(on);
            harness.app->drones().setSequencerAudible(on);
        };
        c.sources = DroneSequenceView::sourcesOf(config(), harness.app->engine(), harness.app->mainTuner(),
                                                 harness.app->drones(), editing());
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
    /// The notes as (start in beats from the start, note, length), in order.
    std::vector<std::array<double, 3>> notes() {
        std::vector<std::array<double, 3>> out;
        for (const auto& [pos, n] : standAlone().events)
            if (!n.fermata) out.push_back({pos.absoluteBeat(4.0), n.note, n.lengthBeats(4.0)});
        return out;
    }
    /// Chooses the row `text` of the menu shown.
    void choose(const QString& text) {
        auto* menu = window.findChild<DropdownMenu*>();
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < menu->count(); ++i)
            if (menu->itemText(i) == text) return menu->choose(i), QApplication::processEvents();
        FAIL() << "no row " << text.toStdString();
    }
    test::AppHarness harness;
    std::vector<bool> audible;  ///< what the drone sequencer was told, in order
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
        editing().setPositions(c.beat, -1.0, -1.0);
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
    editing().setPositions(9.5, -1.0, -1.0);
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

// An option row writes the exercise as one named step, reported once; its undo shows in the row at once.
TEST_F(DroneSequenceEditorTest, AnOptionRowIsOneNamedStepThatItsUndoShows) {
    auto* options = show(new ExerciseTransposeOptions(editing(), config(), {}));
    std::vector<QString> reported;
    QObject::connect(options, &ExerciseTransposeOptions::changePerformed,
                     [&reported](const QString& name) { reported.push_back(name); });
    const auto row = [&] { return options->form()->rowNamed("Transpose Every Repeat")->findChild<Switch*>(); };
    ASSERT_EQ(standAlone().auto_trans_mode, 0);
    QTest::mouseClick(row(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(standAlone().auto_trans_mode, 1);
    EXPECT_EQ(reported, std::vector<QString>{"Transpose Options"});
    EXPECT_EQ(editing().history().undoName(), QString("Transpose Options"));
    ASSERT_TRUE(editing().history().undo());
    QApplication::processEvents();
    EXPECT_EQ(standAlone().auto_trans_mode, 0);
    EXPECT_FALSE(row()->isChecked());
    EXPECT_EQ(reported.size(), 1u);  // the undo is no change of the screen's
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
    // Moving the cursor in the preset's exercise leaves the tuner's key alone, whatever key the stand-alone
    // exercise holds there.
    DroneKey g;
    g.key = 7;
    config().droneSequencePreset.sequence.keys[DroneNotePos{}] = g;
    config().key_note.set(60.0f);
    QTest::mouseClick(editor->noteView(), Qt::LeftButton, {},
                      QPoint(int(editor->noteView()->xForBeat(2.5)), editor->noteView()->height() / 2));
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(config().key_note, 60.0f);
}

TEST_F(DroneSequenceEditorTest, PlayStartsTheMetronomeWithTheExercise) {
    DroneSequenceEditor* editor = open();
    click(editor->playButton());
    EXPECT_TRUE(harness.app->isMetronomeEnabled());
    EXPECT_TRUE(harness.globals.session.droneSequenceActive);
    EXPECT_TRUE(editor->playButton()->isChecked());
    click(editor->playButton());
    EXPECT_FALSE(harness.app->isMetronomeEnabled());
}

// The edit buttons work through the note view: the append button after the timeline's end takes typed notes of the
// palette's length, the rest button enters a rest (not while fermatas are placed), a held clear button clears all.
TEST_F(DroneSequenceEditorTest, TheEditButtonsEditTheExerciseThroughTheNoteView) {
    config().droneSequencePreset.sequence.events.clear();
    DroneSequenceEditor* editor = open();
    DroneSequenceView* view = editor->noteView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(editor->appendButton()->isVisible());
    EXPECT_GE(editor->appendButton()->x(), view->geometry().right());
    click(editor->appendButton());
    EXPECT_TRUE(view->appendMode());
    EXPECT_TRUE(editor->recordButton()->isChecked());
    QTest::mouseClick(editor->palette(), Qt::LeftButton, {}, editor->palette()->cellRect(4).center());  // eighths
    view->notePerformedOn(60.0f);
    view->notePerformedOff(60.0f);
    click(editor->restButton());
    click(editor->fermataButton());
    EXPECT_TRUE(view->fermataMode());
    click(editor->restButton());  // ignored while fermatas are placed
    click(editor->fermataButton());
    view->setAppendMode(true);
    view->notePerformedOn(62.0f);
    view->notePerformedOff(62.0f);
    EXPECT_EQ(notes(), (std::vector<std::array<double, 3>>{{0, 60, 0.5}, {0.5, -1, 0.5}, {1.0, 62, 0.5}}));
    EXPECT_EQ(editor->undoButton()->toolTip(), editing().history().undoText());
    // A hold on the clear button clears everything, as one step.
    QTest::mousePress(editor->clearButton(), Qt::LeftButton, {}, editor->clearButton()->rect().center());
    advance(0.6);
    QTest::mouseRelease(editor->clearButton(), Qt::LeftButton, {}, editor->clearButton()->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(standAlone().events.empty());
    EXPECT_EQ(editor->hint()->text(), QString("Clear All"));
    click(editor->undoButton());
    EXPECT_EQ(notes().size(), 3u);
    // Two quick clicks clear everything as well, without a hint of their own.
    advance(1.5);
    ASSERT_EQ(notes().size(), 3u);
    click(editor->clearButton());
    click(editor->clearButton());
    EXPECT_TRUE(standAlone().events.empty());
    EXPECT_NE(editor->hint()->text(), QString("Clear All"));
}

// Notes typed after a click on the editor's buttons land in the exercise: the buttons leave the keyboard to the
// note view.
TEST_F(DroneSequenceEditorTest, LettersTypedAfterAClickOnItsButtonsAreNotes) {
    config().droneSequencePreset.sequence.events.clear();
    DroneSequenceEditor* editor = open();
    window.activateWindow();
    editor->noteView()->setFocus();
    QApplication::processEvents();
    click(editor->appendButton());
    ASSERT_TRUE(editor->noteView()->appendMode());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E);
    click(editor->restButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G);
    EXPECT_EQ(notes(), (std::vector<std::array<double, 3>>{{0, 60, 1}, {1, 64, 1}, {2, -1, 1}, {3, 67, 1}}));
}

// The strip: at least eight beats fill it and a beat is never narrower than 40 points; zooming out stops at that
// first scale, zooming in at one bar filling the strip; the beat that plays is scrolled to the middle.
TEST_F(DroneSequenceEditorTest, TheTimelineFillsTheStripAndZoomsWithinItsBounds) {
    auto& s = config().droneSequencePreset.sequence;
    for (int i = 8; i < 64; ++i)
        s.events.emplace(DroneNotePos{i / 4, double(i % 4)}, DroneNote{float(60 + i % 12), 1.0});
    DroneSequenceEditor* editor = open();
    DroneSequenceView* view = editor->noteView();
    const double first = view->pixelsPerBeat();
    EXPECT_GE(first, 40.0);
    EXPECT_LE(first * 8, editor->strip()->viewport()->width());
    auto wheel = [view](int delta) {
        const QPointF at(50, 50);
        QWheelEvent e(at, view->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(view, &e);
        QApplication::processEvents();
    };
    for (int i = 0; i < 10; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(view->pixelsPerBeat(), first);
    for (int i = 0; i < 60; ++i)
        wheel(120);
    const double bar = editor->strip()->viewport()->width() / 4.0;
    EXPECT_GT(view->pixelsPerBeat(), first);
    EXPECT_LE(view->pixelsPerBeat(), std::max(first * 16, bar) + 1e-9);  // 16 bars: the widest zoom
    for (int i = 0; i < 60; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(view->pixelsPerBeat(), first);
    view->setCurrentBeat(40);
    editor->updateTransportState();
    QScrollBar* bar2 = editor->strip()->horizontalScrollBar();
    const double middle = bar2->value() + editor->strip()->viewport()->width() / 2.0;
    EXPECT_NEAR(middle, view->xForBeat(40.5), 1.0);
}

// Live input from the record button: the menu's "Keyboard or Microphone" starts the metronome and silences the drone
// sequencer; an A3 sung into the tuner at 100 bpm lands as A3 of four beats on the grid; the record button ends live
// input, stops the metronome and lets the drones sound again.
TEST_F(DroneSequenceEditorTest, ASungNoteRecordedLiveThroughTheRecordButtonLandsAsA3) {
    config().droneSequencePreset.sequence.events.clear();
    config().damp_mode.set(InstrumentFamily::Voice);
    harness.app->metronome().setTempo(100.0);
    DroneSequenceEditor* editor = open();
    click(editor->recordButton());
    choose("Keyboard or Microphone");
    EXPECT_TRUE(editor->noteView()->liveRecMode());
    EXPECT_TRUE(harness.app->isMetronomeEnabled());
    EXPECT_FALSE(editor->appendButton()->isVisible());
    ASSERT_EQ(audible, (std::vector<bool>{false}));
    const double beat = 60.0 / 100.0;
    // A beat of silence, four beats of A3 with five harmonics and a 5 Hz vibrato of ±30 cents, silence again.
    harness.sing(220.0, beat, 5 * beat, 7 * beat, [&] { editor->noteView()->updateDuringLiveRec(); });
    EXPECT_EQ(notes(), (std::vector<std::array<double, 3>>{{0, 57, 4}}));
    click(editor->recordButton());
    EXPECT_FALSE(editor->noteView()->liveRecMode());
    EXPECT_FALSE(harness.app->isMetronomeEnabled());
    EXPECT_TRUE(editor->appendButton()->isVisible());
    EXPECT_EQ(audible, (std::vector<bool>{false, true}));
}

// Two fingers pinch the timeline sideways only: set one above the other they zoom nothing for the whole gesture,
// even when they turn sideways later; side by side they zoom.
TEST_F(DroneSequenceEditorTest, OnlyASidewaysPinchZooms) {
    auto& s = config().droneSequencePreset.sequence;
    for (int i = 8; i < 64; ++i)
        s.events.emplace(DroneNotePos{i / 4, double(i % 4)}, DroneNote{float(60 + i % 12), 1.0});
    DroneSequenceEditor* editor = open();
    DroneSequenceView* view = editor->noteView();
    QPointingDevice* device = QTest::createTouchDevice();
    const double first = view->pixelsPerBeat();
    auto pinch = [&](std::initializer_list<std::pair<QPoint, QPoint>> steps) {
        auto at = steps.begin();
        QTest::touchEvent(view, device).press(0, at->first).press(1, at->second);
        for (++at; at != steps.end(); ++at)
            QTest::touchEvent(view, device).move(0, at->first).move(1, at->second);
        const auto last = *std::prev(steps.end());
        QTest::touchEvent(view, device).release(0, last.first).release(1, last.second);
        QApplication::processEvents();
    };
    // Upright, spreading, then turning to lie side by side.
    pinch({{{200, 60}, {200, 120}}, {{200, 40}, {200, 140}}, {{200, 30}, {205, 150}}, {{100, 90}, {330, 95}}});
    EXPECT_DOUBLE_EQ(view->pixelsPerBeat(), first);
    // Side by side, spreading.
    pinch({{{150, 90}, {250, 90}}, {{130, 90}, {270, 90}}, {{100, 92}, {300, 90}}});
    EXPECT_GT(view->pixelsPerBeat(), first);
}

// The edits made through the editor's own buttons and menus are each one step whose undo, by the undo button, puts
// the exercise file back byte for byte: bars or beats, a fermata entered in fermata mode, a rest, a dynamics mark.
TEST_F(DroneSequenceEditorTest, UndoOfTheEditorsOwnEditsRestoresTheFileByteForByte) {
    DroneSequenceEditor* editor = open();
    DroneSequenceView* view = editor->noteView();
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"Convert Time Mode", [&] { click(editor->barsBeatsButton()); }},
        {"Insert Note(s)",
         [&] {
             click(editor->fermataButton());
             view->setAppendMode(true);
             view->notePerformedOn(55.0f);
             view->notePerformedOff(55.0f);
             click(editor->fermataButton());
         }},
        {"Insert Note(s)",
         [&] {
             // The redone fermata brought fermata mode back with it, as it was when the fermata went in.
             EXPECT_TRUE(editor->fermataButton()->isChecked());
             click(editor->fermataButton());
             view->setAppendMode(true);
             click(editor->restButton());
         }},
        {"Change Dynamics",
         [&] {
             view->tapAt({view->xForBeat(1.5), view->height() / 2.0});
             click(editor->dynamicsButton());
             choose("p");
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const std::string before = config().droneSequencePreset.toText();
        s.act();
        const std::string after = config().droneSequencePreset.toText();
        ASSERT_NE(after, before);
        EXPECT_EQ(editing().history().undoName(), QString(s.name));
        click(editor->undoButton());
        EXPECT_EQ(config().droneSequencePreset.toText(), before);
        click(editor->redoButton());
        EXPECT_EQ(config().droneSequencePreset.toText(), after);
    }
}
