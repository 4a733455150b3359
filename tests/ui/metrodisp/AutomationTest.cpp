/*
 * Checks the rules that keep an automation preset consistent, then the editor that applies them.
 * The first tests call the rule functions on a bare MetroPreset and read the fields back. The
 * later ones launch a whole app in a harness, click and type in the editor's rows, and look for
 * the outcome in the preset inside the app's config, in the scroll position or in the toolbar.
 * Events have to be processed after each input before rows or values are read, and timed behaviour
 * moves on through `advance` or `harness.play`.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "app/RemoteCommands.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Button.h"
#include "ui/kit/Form.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/metronome/screens/AutomationEditing.h"
#include "ui/metronome/screens/AutomationEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

using namespace ov;
using namespace ov::ui;

// Each bound is set past its partner, and the partner has to give way: a lower bound of 200 over a
// maximum of 150 moves that maximum to 200 + 10 = 210.
TEST(AutomationRules, TempoBoundsKeepTheirOrder) {
    MetroPreset p(203, 104);
    p.maxTempoLimit = 150;
    setTempoLowerBound(p, 200);
    EXPECT_DOUBLE_EQ(p.minTempoLimit, 200);
    EXPECT_DOUBLE_EQ(p.maxTempoLimit, 210);
    p.minTempoLimit = 20;
    p.maxTempoLimit = 300;
    setTempoUpperBound(p, 5);
    EXPECT_DOUBLE_EQ(p.maxTempoLimit, 5);
    EXPECT_DOUBLE_EQ(p.minTempoLimit, 1);  // not below the slowest tempo
    // No exact figures here: however far out of range the request is, the pair must stay ordered.
    setTempoLowerBound(p, 5000);
    EXPECT_LE(p.minTempoLimit, p.maxTempoLimit);
}

TEST(AutomationRules, RunLengthsMoveTheirPartner) {
    MetroPreset p(203, 104);
    p.bar_silence_audible_bars = 6;
    p.bar_silence_audible_bars_min = 4;
    setAudibleBars(p, 3);  // a maximum below its minimum lowers the minimum
    EXPECT_EQ(p.bar_silence_audible_bars_min, 3);
    p.bar_silence_silent_bars = 2;
    setSilentBarsMin(p, 5);  // a minimum above its maximum raises the maximum
    EXPECT_EQ(p.bar_silence_silent_bars, 5);
    // Zero bars is not a run length, so the request ends at 1.
    setSilentBars(p, 0);
    EXPECT_EQ(p.bar_silence_silent_bars, 1);
    // The cap is twelve hours: 12 × 3600 = 43200 seconds.
    EXPECT_DOUBLE_EQ(clampAutomationSeconds(50000), 43200);
}

TEST(AutomationRules, ARampFromTheTempoPlayingIsMeasuredAtThatTempo) {
    MetroPreset p(203, 104);
    chooseTempoChange(p, TempoChangeKind::Ramp, 120);
    EXPECT_EQ(tempoChangeKind(p), TempoChangeKind::Ramp);
    p.usetimelimit = true;
    p.timelimit = 60;
    p.tempoMap.front().starting_tempo = 0;  // the tempo playing
    p.tempoMap.front().tempo = 120;
    // The stored start of 0 is a marker and gives no speed to count bars with, so the tempo
    // playing is passed in. At 120 throughout, 60 s hold 120 beats, which is 30 bars of four. The
    // marker itself must survive the calculation, as the next check but one shows.
    recomputeAutomation(p, 120);
    EXPECT_EQ(p.meterMap.front().barcount, 30);  // a minute of 4/4 at 120
    EXPECT_DOUBLE_EQ(p.tempoMap.front().starting_tempo, 0.0);

    // Going back to Step has to clear the transition length too, or the preset would still read as
    // a ramp.
    chooseTempoChange(p, TempoChangeKind::Step, 120);
    EXPECT_EQ(tempoChangeKind(p), TempoChangeKind::Step);
    EXPECT_EQ(p.tempoMap.front().transition_len, 0);
}

class AutomationEditorTest : public UiTest {
protected:
    AutomationEditorTest() {
        // The launch comes first because the editor's context is built from `*harness.app`.
        harness.launch();
        editor = new AutomationEditor(metronomeContext(*harness.app), &window);
        editor->setGeometry(0, 0, 420, 900);
        editor->show();
        QApplication::processEvents();
    }
    // Finds the row by name on each call instead of keeping pointers, since a rebuild puts new
    // rows in place. A missing row records a failure and gives null.
    template <class W>
    W* control(const QString& row) {
        QWidget* r = editor->form()->rowNamed(row);
        EXPECT_TRUE(r) << row.toStdString();
        if (!r) return nullptr;
        // The row may itself be the wanted control; otherwise its first matching descendant is
        // taken.
        if (auto* self = qobject_cast<W*>(r)) return self;
        return r->findChild<W*>();
    }
    // Sets the text and commits it, as finishing an entry would. The ASSERT leaves just this
    // helper, so the calling test runs on after a failure here.
    void type(const QString& row, const QString& text) {
        auto* field = control<NumberField>(row);
        ASSERT_TRUE(field);
        field->setText(text);
        field->commit();
        QApplication::processEvents();
    }
    /// Lets a rebuild run and its new rows show and take their places.
    void settle() {
        // Handling one round of events can queue more, so a single pass might stop before the new
        // rows are laid out.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    test::AppHarness harness;
    AutomationEditor* editor;
};

TEST_F(AutomationEditorTest, AHeldTempoRowWritesTheTempoItShows) {
    QTest::mouseClick(control<Switch>("Automatic Tempo Change"), Qt::LeftButton);
    QApplication::processEvents();
    type("Tempo", "90");
    const MetroPreset& p = harness.globals.config.automatePreset;
    // The typed figure must arrive whole in `tempo`, with no part of it held as an adjustment.
    EXPECT_DOUBLE_EQ(p.tempoMap.front().tempo, 90.0);
    EXPECT_DOUBLE_EQ(p.tempoMap.front().tempo_adj, 0.0);
}

TEST_F(AutomationEditorTest, ATempoRampSetOnTheScreenSpeedsTheMetronomeUp) {
    OVConfig& c = harness.globals.config;
    // Config and app both start at 100, so a reading above 130 later on has to come from the ramp.
    c.tempo.set(100);
    harness.app->setTempo(100);
    QTest::mouseClick(control<Switch>("Automatic Tempo Change"), Qt::LeftButton);
    QApplication::processEvents();
    auto* change = control<SegmentedControl>("Change");
    ASSERT_TRUE(change);
    // Five sixths of the width is the middle of the last third: x = 250 on a control 300 wide.
    QTest::mouseClick(change, Qt::LeftButton, {}, QPoint(change->width() * 5 / 6, change->height() / 2));  // Ramp
    QApplication::processEvents();
    type("Start Tempo", "100");
    type("End Tempo", "160");
    EXPECT_EQ(c.automatePreset.meterMap.front().barcount, 1);
    EXPECT_EQ(c.automatePreset.tempoMap.front().transition_len, 4);

    harness.app->setMetronomeEnabled(true);
    harness.play(0, 3.0, 0.0f);
    // Read before the remote command runs, because the command's result is measured against it.
    const double tempo = harness.app->engine().metronome().displayState().playingTempo;
    EXPECT_GT(tempo, 130.0);
    EXPECT_LE(tempo, 160.0);
    // "Metronome Tempo +1" of the remote control starts from the tempo the ramp has reached.
    harness.app->remoteCommands().execute(28);
    // Counted from the tempo set at the beginning, the result would be 101; from the ramp it lies
    // above 131.
    EXPECT_NEAR(c.tempo->bpm(), tempo + 1.0, 1e-6);
    harness.app->setMetronomeEnabled(false);
    EXPECT_FALSE(harness.app->metronome().isAutomatePresetSequenceActive());
}

TEST_F(AutomationEditorTest, SwitchingAnAreaOnScrollsItsSectionToTheTop) {
    // Far lower than the fixture's 900, so that the form outgrows its view and has somewhere to
    // scroll.
    editor->setGeometry(0, 0, 420, 360);
    QTest::mouseClick(control<Switch>("Automatic Tempo Change"), Qt::LeftButton);  // a long first section
    settle();
    advance(0.5);
    Form* form = editor->form();
    QScrollBar* bar = form->verticalScrollBar();
    QTest::mouseClick(control<Switch>("Time Limit"), Qt::LeftButton);
    settle();
    // The target is known as soon as the rows have settled; the bar itself needs the half second
    // below to get there.
    EXPECT_GT(form->scrollTarget(), 0);
    advance(0.5);
    EXPECT_EQ(bar->value(), form->scrollTarget());
    // The section's header stands at the top of the view, unless the form ends before that.
    const int y = form->rowNamed("Time Limit")->mapTo(form->viewport(), QPoint(0, 0)).y();
    EXPECT_TRUE(bar->value() == bar->maximum() || (y > 0 && y < 60)) << y << " " << bar->value();
    // Switched off, it stays where it is.
    const int at = bar->value();
    QTest::mouseClick(control<Switch>("Time Limit"), Qt::LeftButton);
    settle();
    advance(0.5);
    // Switching off shortens the form, so the old position may no longer exist: at 300 with a new
    // maximum of 240, the bar ends at 240.
    EXPECT_EQ(bar->value(), std::min(at, bar->maximum()));
}

TEST_F(AutomationEditorTest, RampTempiStepByMouseAndRepeatWhileHeld) {
    QTest::mouseClick(control<Switch>("Automatic Tempo Change"), Qt::LeftButton);
    settle();
    auto* change = control<SegmentedControl>("Change");
    ASSERT_TRUE(change);
    QTest::mouseClick(change, Qt::LeftButton, {}, QPoint(change->width() * 5 / 6, change->height() / 2));  // Ramp
    settle();
    // A half tempo tells rounding from adding: "+" must give 98, not 98.5.
    type("Start Tempo", "97.5");
    QWidget* start = editor->form()->rowNamed("Start Tempo");
    QWidget* end = editor->form()->rowNamed("End Tempo");
    ASSERT_TRUE(start && end);
    const auto startButtons = start->findChildren<Button*>(), endButtons = end->findChildren<Button*>();
    ASSERT_EQ(startButtons.size(), 2);
    ASSERT_EQ(endButtons.size(), 2);
    // Taken once Ramp is chosen, and read afresh after each step below.
    const MetroTempoMapInfo& t = harness.globals.config.automatePreset.tempoMap.front();
    // A step lands on whole tempi; "−" stops at 0, the tempo playing.
    QTest::mouseClick(startButtons[1], Qt::LeftButton);
    EXPECT_DOUBLE_EQ(t.starting_tempo, 98.0);
    QTest::mouseClick(endButtons[0], Qt::LeftButton);
    EXPECT_DOUBLE_EQ(t.tempo, 0.0);
    // The tempo playing shows as an empty field that says so, not as a tempo of 0; emptied, a field means it too.
    auto* endField = control<NumberField>("End Tempo");
    EXPECT_TRUE(endField->text().isEmpty());
    EXPECT_EQ(endField->placeholderText(), "Playing");
    type("Start Tempo", "");
    EXPECT_DOUBLE_EQ(t.starting_tempo, 0.0);
    EXPECT_TRUE(control<NumberField>("Start Tempo")->text().isEmpty());
    type("Start Tempo", "98");
    // Held for a second, "+" steps once, then again every 0.06 s after the first 0.4 s.
    QTest::mousePress(endButtons[1], Qt::LeftButton);
    advance(1.0);
    QTest::mouseRelease(endButtons[1], Qt::LeftButton);
    // Counting from 0: one step at the press, then 0.6 s / 0.06 s = 10 repeats, so about 11. The
    // range leaves room for where the ticks fall.
    EXPECT_GE(t.tempo, 10.0);
    EXPECT_LE(t.tempo, 12.0);
    const double held = t.tempo;
    // Another second with the button up shows that the release ended the repeat.
    advance(1.0);
    EXPECT_DOUBLE_EQ(t.tempo, held);
    EXPECT_DOUBLE_EQ(control<NumberField>("End Tempo")->value(), held);
}

TEST_F(AutomationEditorTest, TheToolbarShowsAnAreaSwitchedOnAtOnce) {
    // Asks the editor for its items on each call, so a state from before a click is never reused.
    const auto item = [this](Icon icon) {
        for (const BarItem& b : editor->toolbarItems())
            if (b.icon == icon) return b;
        return BarItem{};
    };
    EXPECT_FALSE(item(Icon::Close).enabled) << "nothing to switch off yet";
    QTest::mouseClick(control<Switch>("Automatic Tempo Change"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(item(Icon::Metronome).checked);
    EXPECT_TRUE(item(Icon::Close).enabled);
}
