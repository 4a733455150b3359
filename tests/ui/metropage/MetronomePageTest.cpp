#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MidiParts.h"
#include "midi/MidiEngineBridge.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/common/SidePanels.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PinchBar.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/DropdownMenu.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/ListView.h"
#include "ui/kit/NumberField.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/metronome/MetronomePage.h"
#include "ui/metronome/MetronomePages.h"
#include "ui/metronome/PresetStrip.h"
#include "ui/metronome/RhythmMenu.h"
#include "ui/metronome/displays/BeatDisplay.h"
#include "ui/metronome/screens/AutomationEditing.h"
#include "ui/metronome/screens/MeterSelectorViewController.h"
#include "ui/metronome/screens/TimerDisplayView.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::ui;

namespace {

constexpr int kBlock = 480;  // 10 ms
constexpr double kFrame = 1.0 / 60.0;
constexpr double kOutputLatency = 0.1;

/// A real application on the fake device, and the metronome tab in a window; the device, the clock and the
/// interface's timers move on together.
class MetronomePageTest : public ::testing::Test {
protected:
    MetronomePageTest() {
        h.device.setLatencies(0.0, kOutputLatency);
        h.launch();
        window.resize(1024, 768);
        pages = new MetronomePages(metronomePageContext(*h.app), MetronomePage::Role::Tab, &window);
        pages->setGeometry(window.rect());
        window.show();
        pages->chooseVariant();
        page = pages->current();
    }

    OVConfig& config() { return h.globals.config; }
    QuilAudio::Metronome& metronome() { return h.app->writableEngine().metronome(); }

    /// One block of sound, then the time it took.
    void block() {
        h.device.step(kBlock);
        const double dt = double(kBlock) / test::AppHarness::kRate;
        h.clock.advance(dt);
        h.scheduler.advance(dt);
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += double(kBlock) / test::AppHarness::kRate)
            block();
    }

    static void click(QWidget* w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    MetronomePages* pages = nullptr;
    MetronomePage* page = nullptr;
};

}  // namespace

TEST_F(MetronomePageTest, SevenEightInTwoTwoThreeIsSetByMouseAndPlayed) {
    click(page->meterSelectButton());
    ASSERT_NE(page->meterSelector(), nullptr);
    page->meterSelector()->list(2)->tapRow({0, 3});  // "7/8 (2+2+3)"
    EXPECT_EQ(config().metro_meter_code, 403);
    EXPECT_EQ(page->beatGrid()->segmentSizes(), (QList<int>{2, 2, 3}));
    click(page->startButton());
    EXPECT_TRUE(metronome().isRunning());
    run(4.0);
    EXPECT_EQ(metronome().displayState().beatsPerBar, 7);
    std::vector<QuilAudio::BeatMapInfo> marks(256);
    const int n = metronome().getBeatMarks(marks.data(), int(marks.size()), 0.0, 1e9);
    ASSERT_GT(n, 8);
    // The clicks run through seven beats a bar, evenly spaced.
    for (int i = 1; i < n; ++i) {
        EXPECT_EQ(marks[i].beat, (marks[i - 1].beat + 1) % 7) << i;
        if (i > 1) {
            EXPECT_NEAR(marks[i].time - marks[i - 1].time, marks[i - 1].time - marks[i - 2].time, 1e-6) << i;
        }
    }
    click(page->startButton());
    EXPECT_FALSE(metronome().isRunning());
}

TEST_F(MetronomePageTest, TheLitPadChangesWithinAFrameOfTheClickHeard) {
    // A short click, so that each beat shows in the output.
    auto clicks = std::make_shared<QuilAudio::ClickSampleSet>();
    clicks->name = "test";
    clicks->sounds[QuilAudio::ClickSampleSet::Beat].frames.assign(240, 0.5f);
    ASSERT_TRUE(metronome().loadClickSampleSet(clicks, 0));
    click(page->startButton());
    ASSERT_TRUE(page->beatTimerIsDisplayLink());
    // Clicks are found in the output itself: a sample above the threshold after a stretch of silence. The
    // listener hears a block's first frame one output latency after the block's host time.
    constexpr float kThreshold = 1e-3f;
    constexpr int kSilence = 2400;  // 50 ms
    std::vector<double> heard;
    std::vector<std::pair<double, int>> shown;
    int quiet = kSilence;
    for (int i = 0; i < 300; ++i) {
        const double blockTime = h.clock.now();
        const std::vector<float> out = h.device.step(kBlock);
        const int channels = int(out.size()) / kBlock;
        for (int f = 0; f < kBlock; ++f) {
            const bool loud = std::abs(out[std::size_t(f * channels)]) > kThreshold;
            if (loud && quiet >= kSilence)
                heard.push_back(blockTime + kOutputLatency + double(f) / test::AppHarness::kRate);
            quiet = loud ? 0 : quiet + 1;
        }
        const double dt = double(kBlock) / test::AppHarness::kRate;
        h.clock.advance(dt);
        h.scheduler.advance(dt);
        // The page is asked every 5 ms of host time between blocks.
        for (double t : {h.clock.now() - dt / 2, h.clock.now()}) {
            page->updateBeatDisplay(t);
            shown.push_back({t, page->shownBeat()});
        }
    }
    ASSERT_GE(heard.size(), 5u);
    // Every change of the lit pad lies within a frame of a click heard, and every click heard (before the
    // last moments of the run) lit a pad.
    std::vector<double> changes;
    for (std::size_t k = 1; k < shown.size(); ++k)
        if (shown[k].second != shown[k - 1].second && shown[k].second >= 0) changes.push_back(shown[k].first);
    for (double c : changes) {
        double nearest = 1e9;
        for (double t : heard)
            nearest = std::min(nearest, std::abs(c - t));
        EXPECT_LE(nearest, kFrame) << c;
    }
    std::size_t lit = 0;
    for (double t : heard)
        if (t < shown.back().first - kFrame) ++lit;
    EXPECT_EQ(changes.size(), lit);
}

TEST_F(MetronomePageTest, TypedTempoIsClampedAndNonsenseChangesNothing) {
    struct Case {
        const char* typed;
        double tempo;
    };
    const Case cases[] = {{"1500", 1000}, {"0", 1000}, {"5", 10}, {"132.5", 132.5}, {"99.94", 99.94}};
    for (const Case& c : cases) {
        NumberField* field = page->tempoField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(metronome().requestedTempo(), c.tempo) << c.typed;
        page->setFocus();
        // Whatever it reads, the tempo fits inside the field's border and padding (1 + 8 px a side in the theme)
        // and the line edit's own 2 px: a wider text is scrolled to its end and loses its first digit.
        const int inside = field->width() - 2 * (1 + 8 + 2);
        EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(field->text()), inside) << c.typed;
    }
}

TEST_F(MetronomePageTest, HeldPlusStepsOneThenTensEverFaster) {
    config().tempo_popup_mode.set(TempoPopupMode::StepButtons);
    h.app->setTempo(120);
    QuilButton* plus = page->plusButton();
    QTest::mousePress(plus, Qt::LeftButton, {}, plus->rect().center());
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 121);
    h.scheduler.advance(0.69);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 121);
    h.scheduler.advance(0.02);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 130);
    h.scheduler.advance(0.34);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 140);
    h.scheduler.advance(60);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 1000);
    QTest::mouseRelease(plus, Qt::LeftButton, {}, plus->rect().center());
    // A short press changes by exactly one, and at the bottom the tempo stays at 10.
    h.app->setTempo(10);
    click(page->minusButton());
    h.scheduler.advance(1);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 10);
    click(plus);
    h.scheduler.advance(1);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 11);
}

// Three quick clicks are three steps, however the tempo's buttons are set to work: the window system delivers the
// second click of a quick pair as a double click alone, with no press before it.
TEST_F(MetronomePageTest, QuickClicksOnPlusAndMinusEachStepOnce) {
    for (TempoPopupMode mode : {TempoPopupMode::StepButtons, TempoPopupMode::Wheel}) {
        config().tempo_popup_mode.set(mode);
        h.app->setTempo(120);
        for (auto [button, after] : {std::pair{page->plusButton(), 123.0}, std::pair{page->minusButton(), 120.0}}) {
            const QPoint at = button->rect().center();
            QTest::mouseClick(button, Qt::LeftButton, {}, at);
            QTest::mouseDClick(button, Qt::LeftButton, {}, at);
            QTest::mouseRelease(button, Qt::LeftButton, {}, at);
            QTest::mouseClick(button, Qt::LeftButton, {}, at);
            h.scheduler.advance(1);
            EXPECT_DOUBLE_EQ(metronome().requestedTempo(), after) << int(mode);
        }
    }
}

TEST_F(MetronomePageTest, PadClicksCycleTheMasksAndReachTheMetronome) {
    BeatToggleGrid* grid = page->beatGrid();
    const QPoint pad = grid->itemRect(1).center();
    // Pad 2 starts as a plain beat: accented, off, on again.
    const std::pair<bool, bool> expected[] = {{true, true}, {false, false}, {true, false}};
    for (const auto& [beat, accent] : expected) {
        click(grid, pad);
        EXPECT_EQ((config().beatmask >> 1) & 1, beat ? 1u : 0u);
        EXPECT_EQ((config().accentmask >> 1) & 1, accent ? 1u : 0u);
        EXPECT_EQ(grid->pad(1)->selected, beat);
        EXPECT_EQ(grid->pad(1)->accented, accent);
        const auto& layer = metronome().settings().freeItem.mLayers.at(0);
        EXPECT_EQ(layer.silentBeats.count(1), beat ? 0u : 1u);
        EXPECT_EQ(layer.accentBeats.count(1), accent ? 1u : 0u);
    }
}

// From the keyboard the arrows choose a pad (round from the last to the first) and Space works it as a click does.
TEST_F(MetronomePageTest, TheKeyboardWorksThePadsAsClicksDo) {
    BeatToggleGrid* grid = page->beatGrid();
    ASSERT_NE(grid->focusPolicy() & Qt::TabFocus, 0);
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->keyPad(), grid->items() - 1);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->keyPad(), 1);
    const std::pair<bool, bool> expected[] = {{true, true}, {false, false}, {true, false}};
    for (const auto& [beat, accent] : expected) {
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_EQ((config().beatmask >> 1) & 1, beat ? 1u : 0u);
        EXPECT_EQ((config().accentmask >> 1) & 1, accent ? 1u : 0u);
    }
}

TEST_F(MetronomePageTest, BeatTimerFollowsTheRunningStateAndTheTunerDisplay) {
    EXPECT_DOUBLE_EQ(page->beatTimerInterval(), 0.1);
    config().met_display_mode_adv.set(10);
    page->activate(true);
    EXPECT_DOUBLE_EQ(page->beatTimerInterval(), 0.05);
    h.globals.session.beatsPerBar.set(1);
    page->activate(true);
    EXPECT_DOUBLE_EQ(page->beatTimerInterval(), 0.016);
    // Started elsewhere, the page notices at its next tick and follows every frame.
    h.app->setMetronomeEnabled(true);
    h.scheduler.advance(0.05);
    EXPECT_TRUE(page->startButton()->isSelected());
    EXPECT_TRUE(page->beatTimerIsDisplayLink());
    run(1.0);
    h.app->setMetronomeEnabled(false);
    run(0.2);
    EXPECT_FALSE(page->startButton()->isSelected());
    EXPECT_FALSE(page->beatTimerIsDisplayLink());
    for (int i = 0; i < page->beatGrid()->items(); ++i)
        EXPECT_FALSE(page->beatGrid()->pad(i)->active) << i;
}

// The display looks at the engine before the engine has rendered the start (a large block, as in the engine's
// quiet mode, comes several frames later): it must not take the run for stopped and go to sleep for good.
TEST_F(MetronomePageTest, TheGridsLightEvenWhenTheFirstBlockComesFramesAfterTheStart) {
    page->installBeatDisplay();
    page->activate(true);
    BeatDisplay* display = page->beatDisplay();
    ASSERT_TRUE(display);
    click(page->startButton());
    ASSERT_TRUE(metronome().isRunning());
    for (int frame = 0; frame < 6; ++frame) {  // display frames, no sound rendered yet
        h.clock.advance(1.0 / 60);
        h.scheduler.advance(1.0 / 60);
    }
    bool lit = false;
    for (int i = 0; i < 200 && !lit; ++i) {
        block();
        for (int pad = 0; pad < display->beatGrid()->items(); ++pad)
            lit = lit || display->beatGrid()->pad(pad)->active;
    }
    EXPECT_TRUE(lit);
}

TEST_F(MetronomePageTest, TheTunerFigureShowsTheNoteTheTunerHears) {
    config().met_display_mode_adv.set(10);
    page->installBeatDisplay();
    page->activate(true);
    BeatDisplay* display = page->beatDisplay();
    ASSERT_TRUE(display);
    ASSERT_EQ(display->displayMode(), 10);
    EXPECT_TRUE(h.app->engine().mainTunerFeed.load());
    EXPECT_TRUE(display->pitchTunerBar()->isIdle());
    // A 446 Hz tone: A4, about 23 cents sharp (1200 · log2(446 / 440) = 23.4).
    for (int i = 0; i < 40; ++i) {
        h.play(446.0, 0.05);
        h.clock.advance(0.05);
        h.scheduler.advance(0.05);
    }
    EXPECT_FALSE(display->pitchTunerBar()->isIdle());
    EXPECT_NEAR(display->pitchTunerBar()->offsetCents(), 23.4, 2.0);
}

TEST_F(MetronomePageTest, FirstUseTipsShowOnceEachAWhileAfterThePageAppears) {
    ASSERT_TRUE(page->isTopLevel());
    EXPECT_FALSE(config().shown_mettype_tooltip);
    QApplication::processEvents();  // the page has appeared
    h.scheduler.advance(3.9);
    EXPECT_EQ(Presentation::top(&window), nullptr);
    h.scheduler.advance(0.2);
    Presentation* tip = Presentation::top(&window);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(config().shown_mettype_tooltip);
    EXPECT_FALSE(config().shown_met_poly_tooltip);
    // Shown again, the page offers the polyrhythm tip, and after that none.
    auto showAgain = [&] {
        h.scheduler.advance(25.0);  // the tip before has gone
        window.hide();
        window.show();
        QApplication::processEvents();
        h.scheduler.advance(4.1);
    };
    showAgain();
    EXPECT_TRUE(config().shown_met_poly_tooltip);
    EXPECT_NE(Presentation::top(&window), nullptr);
    showAgain();
    EXPECT_EQ(Presentation::top(&window), nullptr);
}

TEST_F(MetronomePageTest, ThePolyrhythmTipIsNotOfferedToWhoHasTurnedAPolyrhythmOn) {
    config().shown_mettype_tooltip.set(true);
    config().polybeat_enabled.set(true);
    window.hide();
    window.show();
    QApplication::processEvents();
    h.scheduler.advance(4.1);
    EXPECT_EQ(Presentation::top(&window), nullptr) << "the tip pointed at a lit button";
    EXPECT_TRUE(config().shown_met_poly_tooltip);
}

TEST_F(MetronomePageTest, AFirstUseTipWaitsWhileAPopoverIsOpen) {
    QApplication::processEvents();  // the page has appeared
    page->showMeterSelector();
    Presentation* open = Presentation::top(&window);
    ASSERT_NE(open, nullptr);
    h.scheduler.advance(4.1);
    EXPECT_EQ(Presentation::top(&window), open) << "the tip stood over the open popover";
    EXPECT_FALSE(config().shown_mettype_tooltip) << "a tip that was not shown stays owed";
}

TEST_F(MetronomePageTest, StartAndStopReachTheEngineSoThatAnExercisePlaysAlong) {
    // One note of two beats, played twice.
    QuilAudio::DroneSequence s;
    s.pos_mode = 1;
    QuilAudio::DroneNote n;
    n.note = 60;
    n.lenBeat = 2;
    s.addEvent({0, 0.0}, n, 4, false, false);
    s.repeat_count = 2;
    h.app->writableEngine().droneSequencer().setSequence(s);
    h.app->drones().setDroneSequenceActive(true);
    click(page->startButton());
    EXPECT_TRUE(h.app->engine().metronomeRunning.load());
    run(1.0);
    EXPECT_GT(h.app->engine().droneSequencer().state().length, 0.0);  // the sequencer plays
    click(page->startButton());
    EXPECT_FALSE(h.app->engine().metronomeRunning.load());
}

TEST_F(MetronomePageTest, AnExerciseThatHasPlayedToItsEndStopsTheRunAndANewStartPlaysItAgain) {
    // One bar of 4/4 at 240 beats a minute, once: the run is a second long.
    QuilAudio::DroneSequence s;
    s.pos_mode = 1;
    QuilAudio::DroneNote n;
    n.note = 60;
    n.lenBeat = 4;
    s.addEvent({0, 0.0}, n, 4, false, false);
    s.repeat_forever = false;
    s.repeat_count = 1;
    h.app->writableEngine().droneSequencer().setSequence(s);
    h.app->drones().setDroneSequenceActive(true);
    h.app->setTempo(240);
    const auto playFor = [&](double seconds) {
        for (double t = 0; t < seconds && metronome().isRunning(); t += double(kBlock) / test::AppHarness::kRate) {
            block();
            page->updateBeatDisplay(h.clock.now());
        }
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        click(page->startButton());
        page->updateBeatDisplay(h.clock.now());  // before the engine has played a block of the new run
        ASSERT_TRUE(metronome().isRunning());
        playFor(0.8);
        EXPECT_TRUE(metronome().isRunning()) << "stopped before the exercise's end";
        playFor(0.5 + kOutputLatency);
        EXPECT_FALSE(metronome().isRunning()) << "went on after the exercise's end";
        EXPECT_FALSE(page->startButton()->isSelected());
    }
}

TEST_F(MetronomePageTest, MenusChooseAndCloseOnlyWithAutoHide) {
    config().auto_hide_subdiv.set(false);
    click(page->subdivButton());
    RhythmMenu* menu = page->openMenu();
    ASSERT_NE(menu, nullptr);
    QApplication::processEvents();
    auto* scroll = menu->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->viewport()->width(), 200);
    EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());  // the rows span the menu
    menu->choose(2);  // the quarter list: quarters, eighths, triplets ...
    EXPECT_EQ(config().metro_subdiv_code, 110);
    EXPECT_FALSE(menu->presentation()->isDismissing());
    menu->choose(menu->count());  // the auto-hide row
    EXPECT_TRUE(config().auto_hide_subdiv);
    menu->choose(1);
    EXPECT_EQ(config().metro_subdiv_code, 106);
    EXPECT_TRUE(menu->presentation()->isDismissing());

    click(page->meterButton());
    ASSERT_NE(page->openMenu(), nullptr);
    page->openMenu()->choose(1);  // "3/4"
    EXPECT_EQ(config().metro_meter_code, 202);
    EXPECT_EQ(page->beatGrid()->segmentSizes(), (QList<int>{3}));
}

// The meter menu lists the common meters first and then every meter, each part under its caption: a click on a
// row chooses that row (the second 3/4 as the first), and a click on a caption chooses nothing.
TEST_F(MetronomePageTest, TheMeterMenusCommonRowsAndTheWholeListStandUnderCaptionsAndClicksFindTheirRow) {
    config().auto_hide_meter.set(false);
    click(page->meterButton());
    RhythmMenu* menu = page->openMenu();
    ASSERT_NE(menu, nullptr);
    QApplication::processEvents();
    QWidget* canvas = menu->findChild<QScrollArea*>()->widget();
    const QRectF first = menu->rowRect(0);
    ASSERT_GT(first.top(), 10) << "no caption above the common meters";
    EXPECT_EQ(menu->rowAt(first.top() / 2), -1);
    const auto clickRow = [&](int row) {
        const QRectF r = menu->rowRect(row);
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(r.center().x()), int(r.top() + 4)));
        return menu->current();
    };
    // The whole list repeats the common meters after a caption of its own.
    int repeated = -1;
    for (int i = 2; i < menu->count() && repeated < 0; ++i)
        if (menu->rows()[i].text == menu->rows()[1].text) repeated = i;
    ASSERT_GT(repeated, 1) << "the whole list holds 3/4 again";
    int wholeList = -1;  // the first row after the second caption
    for (int i = 1; i <= repeated && wholeList < 0; ++i)
        if (menu->rowRect(i).top() - menu->rowRect(i - 1).bottom() > 10) wholeList = i;
    EXPECT_GT(wholeList, 1) << "no caption before the whole list";
    EXPECT_LE(wholeList, repeated);
    EXPECT_EQ(menu->rowAt(menu->rowRect(wholeList).top() - 5), -1) << "the caption chooses nothing";
    EXPECT_EQ(clickRow(1), 1);
    EXPECT_EQ(config().metro_meter_code, 202);
    EXPECT_EQ(clickRow(0), 0);
    EXPECT_EQ(clickRow(repeated), repeated);
    EXPECT_EQ(config().metro_meter_code, 202);
    EXPECT_EQ(clickRow(menu->count()), repeated) << "the auto-hide row chooses no meter";
    EXPECT_TRUE(config().auto_hide_meter);
}

// Home and End reach the ends of the list: the first rhythm, and the auto-hide row after the last.
TEST_F(MetronomePageTest, MenuKeysHomeAndEndReachTheEnds) {
    config().auto_hide_subdiv.set(false);
    click(page->subdivButton());
    RhythmMenu* menu = page->openMenu();
    ASSERT_NE(menu, nullptr);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Home);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(menu->current(), 0);
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(config().auto_hide_subdiv);
}

TEST_F(MetronomePageTest, BasicPageSubdivisionButtonsChooseTheirSubdivision) {
    click(page->modeButton());
    EXPECT_TRUE(config().use_basic_met);
    MetronomePage* basic = pages->current();
    ASSERT_TRUE(basic->isBasic());
    EXPECT_TRUE(basic->isVisible());
    const int codes[] = {102, 104, 106, 110, 113, 160, 220};
    for (int i = 0; i < 7; ++i) {
        click(basic->subdivisionButtons()[i]);
        EXPECT_EQ(config().metro_subdiv_code, codes[i]) << i;
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(basic->subdivisionButtons()[k]->isSelected(), k == i) << i << k;
    }
    click(basic->modeButton());
    EXPECT_FALSE(config().use_basic_met);
    EXPECT_FALSE(pages->current()->isBasic());
    // Switched from elsewhere (the tab's menu), the tab follows at the page's next tick.
    h.app->metronome().switchToMetronomeModeBasic();
    h.scheduler.advance(0.2);
    EXPECT_TRUE(pages->basicPage()->isVisible());
    EXPECT_FALSE(pages->normalPage()->isVisible());
}

TEST_F(MetronomePageTest, CountInAndAccentSwitchesReachTheGroupAndTheMetronome) {
    click(page->countInButton());
    EXPECT_TRUE(config().getCurrentMetroGroup().do_countin);
    EXPECT_TRUE(metronome().settings().countInEnabled);
    EXPECT_TRUE(page->countInButton()->isSelected());
    click(page->accentButton());
    EXPECT_FALSE(config().getCurrentMetroGroup().accent_allowed);
    EXPECT_FALSE(metronome().settings().accentAllowed);
    EXPECT_FALSE(page->accentButton()->isSelected());
}

TEST_F(MetronomePageTest, AnOutsideClockStartsTheRunOnItsBeatsAndItsTempoChangesAreFollowed) {
    // The clock reaches the real bridge as the MIDI input would hand it over; the page is never touched.
    QuilAudio::MidiEngineBridge& bridge = h.app->midi().bridge();
    const QColor plain = page->tempoField()->palette().color(QPalette::Base);
    double bpm = 100.0, next = h.clock.now() + 0.05;
    const double first = next;
    bridge.clockStart(first - 0.001);
    const auto play = [&](double seconds, bool ticking) {
        for (double t = 0; t < seconds; t += double(kBlock) / test::AppHarness::kRate) {
            for (; ticking && next < h.clock.now() + 0.01; next += 60.0 / bpm / 24.0)
                bridge.clockTick(next);
            block();
            QCoreApplication::processEvents();  // the tempo the bridge adopts reaches the metronome
            page->updateBeatDisplay(h.clock.now());
        }
    };
    const auto beatsSince = [&](double from) {
        std::vector<double> times;
        std::vector<QuilAudio::BeatMapInfo> marks(512);
        const int n = metronome().getBeatMarks(marks.data(), int(marks.size()), from, 1e9);
        for (int i = 0; i < n; ++i)
            if (marks[std::size_t(i)].beat >= 0) times.push_back(marks[std::size_t(i)].time);
        return times;
    };
    play(3.0, true);
    ASSERT_TRUE(metronome().isRunning()) << "the clock's start starts the run";
    EXPECT_TRUE(page->startButton()->isSelected());
    auto beats = beatsSince(0.0);
    ASSERT_GE(beats.size(), 4u);
    // The start's first tick is known only as it arrives, so the first beat is heard an output latency later;
    // from then on the beats are heard on the clock's beats, every 24th tick.
    EXPECT_NEAR(beats[0], first + kOutputLatency, double(kBlock) / test::AppHarness::kRate);
    for (std::size_t k = 1; k < beats.size(); ++k)
        EXPECT_NEAR(beats[k], first + 0.6 * double(k), 0.001) << k;
    EXPECT_EQ(page->tempoField()->text(), "100");
    EXPECT_NE(page->tempoField()->palette().color(QPalette::Base), plain) << "the field shows the tempo is followed";

    // The clock speeds up: the beats and the field follow it, the metronome's tempo becomes the clock's.
    bpm = 125.0;
    play(4.0, true);
    const double changed = h.clock.now();
    play(2.0, true);
    beats = beatsSince(changed);
    ASSERT_GE(beats.size(), 3u);
    for (std::size_t k = 1; k < beats.size(); ++k)
        EXPECT_NEAR(beats[k] - beats[k - 1], 0.48, 0.001) << k;
    EXPECT_EQ(page->tempoField()->text(), "125");
    EXPECT_NEAR(metronome().requestedTempo(), 125.0, 0.05);

    // The clock stops: it is no longer followed, and the run goes on at its tempo.
    bridge.clockStop(h.clock.now());
    play(2.0, false);
    EXPECT_TRUE(metronome().isRunning());
    EXPECT_EQ(page->tempoField()->palette().color(QPalette::Base), plain);
    EXPECT_EQ(page->tempoField()->text(), "125");
    const double stopped = h.clock.now();
    play(2.0, false);
    beats = beatsSince(stopped);
    ASSERT_GE(beats.size(), 3u);
    EXPECT_NEAR(beats.back() - beats[beats.size() - 2], 0.48, 0.001);
}

TEST_F(MetronomePageTest, ARampFromTheTempoPlayingStartsThereAndTheFieldFollowsIt) {
    h.app->setTempo(100);
    MetroPreset& a = config().automatePreset;
    a.usetempo = true;
    chooseTempoChange(a, TempoChangeKind::Ramp, 100);
    a.tempoMap.front().starting_tempo = 0;  // the tempo playing
    a.tempoMap.front().tempo = 160;
    recomputeAutomation(a, 100);
    click(page->startButton());
    ASSERT_TRUE(metronome().isRunning());
    std::vector<double> shown;
    for (int i = 0; i < 400; ++i) {
        block();
        page->updateBeatDisplay(h.clock.now());
        if (shown.empty() || shown.back() != page->tempoField()->value()) shown.push_back(page->tempoField()->value());
    }
    // The first beat is at the tempo playing, the ramp climbs from there to its end, and the field follows.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_DOUBLE_EQ(shown.front(), 100.0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_DOUBLE_EQ(metronome().displayState().playingTempo, 160.0);
    EXPECT_DOUBLE_EQ(page->tempoField()->value(), 160.0);
    click(page->startButton());
    EXPECT_DOUBLE_EQ(page->tempoField()->value(), 100.0);
}

TEST_F(MetronomePageTest, ControlsFitWithoutOverlapAtEverySizeAsTabAndPanel) {
    struct Size {
        int w, h;
    };
    // The four window sizes, and the slide-down panel in each of them.
    const Size sizes[] = {{1024, 768 - 56}, {768, 1024 - 56}, {390, 844 - 56}, {844, 390 - 56}, {1024, 345},
                          {844, 175},       {768, 435},       {390, 354},      {1024, 320},     {844, 240}};
    // The set list's strip and the overlay's switch take room too.
    config().doc_overlay_button_shown.set(true);
    MetronomePresetGroup& group = config().getCurrentMetroGroup();
    for (const char* name : {"Warm-up", "Etude", "Scales"}) {
        MetroPreset preset;
        preset.name = name;
        group.addPreset(preset);
    }
    const int tabs = 4;  // the first sizes are the tab's too
    for (bool basic : {false, true}) {
        for (int n = 0; n < int(std::size(sizes)) + tabs; ++n) {
            const bool tab = n >= int(std::size(sizes));
            const Size& s = sizes[tab ? n - int(std::size(sizes)) : n];
            MetronomePage p(metronomePageContext(*h.app),
                            basic ? MetronomePage::Variant::Basic : MetronomePage::Variant::Normal,
                            tab ? MetronomePage::Role::Tab : MetronomePage::Role::Panel, &window);
            p.setGeometry(0, 0, s.w, s.h);
            p.show();
            // Set ORVALTA_METRONOME_SHOTS to a folder to look at each layout.
            if (const QByteArray dir = qgetenv("ORVALTA_METRONOME_SHOTS"); !dir.isEmpty())
                p.grab().save(
                    QStringLiteral("%1/metronome-%2-%3x%4.png")
                        .arg(QString::fromLocal8Bit(dir), QString(basic ? "basic" : "normal") + (tab ? "-tab" : ""))
                        .arg(s.w)
                        .arg(s.h));
            QList<QWidget*> controls = {p.startButton(), p.plusButton(), p.minusButton(),
                                        p.tapButton(),   p.tempoField(), p.volumeBar(),
                                        p.beatGrid(),    p.modeButton(), p.countInButton()};
            if (!basic) controls << p.meterButton() << p.subdivButton() << p.meterSelectButton() << p.polyButton();
            for (QuilButton* b : {p.accentButton(), p.flashButton(), p.soundButton(), p.assistantButton(),
                                  p.optionsButton(), p.timerButton(), p.overlayButton()})
                if (!b->isHidden()) controls << b;
            if (!basic && !p.gridToggleButton()->isHidden()) controls << p.gridToggleButton();
            if (!basic && tab) {
                EXPECT_FALSE(p.gridToggleButton()->isHidden()) << s.w << "x" << s.h;
            }
            // The overlay's switch gives way in the one-line rows of the short forms, not in the tall tab.
            if (tab && s.h > s.w) {
                EXPECT_FALSE(p.overlayButton()->isHidden()) << s.w << "x" << s.h;
            }
            ASSERT_EQ(p.presetStrip() != nullptr, tab && !basic);
            if (PresetStrip* strip = p.presetStrip()) {
                controls << strip;
                for (QuilButton* b : strip->buttons()) {
                    if (b->isHidden()) continue;
                    EXPECT_TRUE(strip->rect().contains(b->geometry()))
                        << s.w << " " << b->accessibleName().toStdString();
                    EXPECT_GE(std::min(b->width(), b->height()), 44) << s.w << " " << b->accessibleName().toStdString();
                }
                EXPECT_EQ(strip->cellRects().size(), 3) << s.w;
                for (const QRect& cell : strip->cellRects()) {
                    EXPECT_TRUE(strip->rect().contains(cell)) << s.w;
                    for (QuilButton* b : strip->buttons())
                        EXPECT_FALSE(!b->isHidden() && b->geometry().intersects(cell)) << s.w;
                }
            }
            for (QuilButton* b : p.subdivisionButtons())
                controls << b;
            for (QWidget* c : controls) {
                const QRect r = c->geometry();
                EXPECT_TRUE(p.rect().contains(r))
                    << basic << " " << s.w << "x" << s.h << " " << c->accessibleName().toStdString();
                if (c != p.beatGrid() && c != p.volumeBar() && c != p.presetStrip()) {
                    EXPECT_GE(std::min(r.width(), r.height()), 44)
                        << s.w << "x" << s.h << " " << c->accessibleName().toStdString();
                }
            }
            for (int i = 0; i < controls.size(); ++i)
                for (int k = i + 1; k < controls.size(); ++k)
                    EXPECT_FALSE(controls[i]->geometry().intersects(controls[k]->geometry()))
                        << basic << " " << s.w << "x" << s.h << " " << controls[i]->accessibleName().toStdString()
                        << " / " << controls[k]->accessibleName().toStdString();
        }
    }
}

TEST_F(MetronomePageTest, TapsSetTheTempoUnlessLockedAndTheReadoutGoes) {
    h.app->setTempo(100);
    auto tapAt = [&](int taps) {
        for (int i = 0; i < taps; ++i) {
            click(page->tapButton());
            h.clock.advance(0.5);
        }
    };
    page->setTapTempoLocked(true);
    tapAt(5);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 100);
    EXPECT_TRUE(page->tapStatusLabel()->isVisible());
    EXPECT_EQ(page->tapDeviationLabel()->text(), QStringLiteral("+20"));
    h.clock.advance(3);  // a new series
    page->setTapTempoLocked(false);
    tapAt(5);
    EXPECT_NEAR(metronome().requestedTempo(), 120, 1e-3);
    // With the ring shown the readout stays 4 s after the last tap.
    page->updateBeatDisplay(h.clock.now() + 3);
    EXPECT_TRUE(page->tapDeviationLabel()->isVisible());
    page->updateBeatDisplay(h.clock.now() + 4.1);
    EXPECT_FALSE(page->tapDeviationLabel()->isVisible());
}

TEST_F(MetronomePageTest, TheRecorderSideBarPushesTheControlsAside) {
    ASSERT_NE(page->sidePanels(), nullptr);
    page->sidePanels()->openSidebar();
    run(1.0);
    const int inset = page->sidePanels()->sidebarInset();
    ASSERT_GT(inset, 0);
    for (QWidget* w : QList<QWidget*>{page->startButton(), page->modeButton(), page->beatGrid(), page->meterButton(),
                                      page->countInButton()})
        EXPECT_GE(w->x(), inset) << w->accessibleName().toStdString();
    // In a narrow window the side bar lies over the page, which keeps its layout.
    window.resize(390, 788);
    pages->setGeometry(window.rect());
    run(0.5);
    EXPECT_LT(page->modeButton()->x(), 20);
    window.resize(1024, 768);
    pages->setGeometry(window.rect());
    run(0.5);
    EXPECT_TRUE(page->sidePanels()->closeSidebar());
    run(1.0);
    EXPECT_EQ(page->sidePanels()->sidebarInset(), 0);
    EXPECT_LT(page->modeButton()->x(), 20);
}

TEST_F(MetronomePageTest, AMeterChangeWaitingForTheBarLinePulsesAndKeepsThePadsUntilThen) {
    // "Change on Next Measure".
    config().quantize_metro_changes.set(true);
    metronome().update([](QuilAudio::MetronomeSettings& s) { s.applyAtOnce = false; });
    click(page->startButton());
    run(0.6);  // into the first bar
    click(page->meterButton());
    ASSERT_NE(page->openMenu(), nullptr);
    page->openMenu()->choose(1);  // "3/4", taken at the next bar line
    EXPECT_EQ(page->beatGrid()->segmentSizes(), (QList<int>{4}));
    block();
    page->updateBeatDisplay(h.clock.now());
    EXPECT_TRUE(page->meterButton()->property("pulsing").toBool());
    run(2.5);
    page->updateBeatDisplay(h.clock.now());
    EXPECT_EQ(metronome().displayState().beatsPerBar, 3);
    EXPECT_EQ(metronome().requestedBeatsPerBar(), 3);
    EXPECT_DOUBLE_EQ(metronome().requestedBeatScale(), metronome().displayState().beatScale);
    EXPECT_FALSE(page->meterButton()->property("pulsing").toBool());
    EXPECT_EQ(page->beatGrid()->segmentSizes(), (QList<int>{3}));
}

TEST_F(MetronomePageTest, PresetMeterButtonsApplyAndStoreAndLeaveEmptyMapsAlone) {
    MetronomePresetGroup& g = config().getCurrentMetroGroup();
    MetroPreset seven(403, 104);
    seven.usetempo = true;
    seven.tempoMap.front().tempo = 90;
    g.addPreset(seven);
    MetroPreset empty;
    empty.meterMap.clear();
    empty.tempoMap.clear();
    g.addPreset(empty);
    const int n = g.count();
    config().restore_preset_tempo.set(true);
    EXPECT_TRUE(page->applyPresetMeter(n - 2));
    EXPECT_EQ(config().metro_meter_code, 403);
    EXPECT_DOUBLE_EQ(metronome().requestedTempo(), 90);
    // An empty preset, or one outside the group, changes nothing and reads nothing.
    EXPECT_FALSE(page->applyPresetMeter(n - 1));
    EXPECT_FALSE(page->storeMeterInPreset(n - 1));
    EXPECT_FALSE(page->applyPresetMeter(n));
    EXPECT_EQ(config().metro_meter_code, 403);
    h.app->metronome().setMeter(202);
    EXPECT_TRUE(page->storeMeterInPreset(n - 2));
    EXPECT_EQ(g.getPreset(n - 2).meterMap.front().meter, 202);
}

TEST_F(MetronomePageTest, APlayingSequenceIsFollowedByTheGridAndTheMeter) {
    MetronomePresetGroup& g = config().getCurrentMetroGroup();
    while (g.count() > 0)
        g.removePreset(0);
    MetroPreset four(203, 104), three(202, 104);
    four.meterMap.front().barcount = 1;
    three.meterMap.front().barcount = 1;
    g.addPreset(four);
    g.addPreset(three);
    h.app->metronome().updateAllMetronomeSequenceItems();
    h.app->setMetronomeSequenceActive(true);
    click(page->startButton());
    std::vector<int> meters;
    for (int i = 0; i < 300; ++i) {
        block();
        page->updateBeatDisplay(h.clock.now());
        if (meters.empty() || meters.back() != config().metro_meter_code)
            meters.push_back(config().metro_meter_code->code());
    }
    ASSERT_GE(meters.size(), 2u);
    EXPECT_NE(std::find(meters.begin(), meters.end(), 202), meters.end());
    if (config().metro_meter_code == 202) {
        EXPECT_EQ(page->beatGrid()->segmentSizes(), (QList<int>{3}));
    }
    // Editing is refused while the sequence plays.
    const std::uint64_t mask = config().beatmask;
    click(page->beatGrid(), page->beatGrid()->itemRect(1).center());
    EXPECT_EQ(config().beatmask, mask);
}

TEST_F(MetronomePageTest, OptionButtonsOpenTheirScreensAndTheAnimatedDisplayTakesTheSlot) {
    for (QuilButton* b : {page->soundButton(), page->optionsButton(), page->assistantButton(), page->polyButton()}) {
        ASSERT_TRUE(b->isEnabled()) << b->accessibleName().toStdString();
        click(b);
        Presentation* top = Presentation::top(&window);
        ASSERT_NE(top, nullptr) << b->accessibleName().toStdString();
        top->dismiss(false);
    }
    page->installBeatDisplay();
    ASSERT_NE(page->beatDisplay(), nullptr);
    EXPECT_FALSE(page->beatGrid()->isVisible());
    EXPECT_EQ(page->beatDisplay()->geometry(), page->beatDisplaySlot()->rect());
    EXPECT_GT(page->beatDisplaySlot()->height(), 300);
}

TEST_F(MetronomePageTest, TheVolumeBarSetsTheMetronomeGainInDecibels) {
    config().metro_gain.set(1.0f);
    page->updateState();
    EXPECT_FLOAT_EQ(page->volumeBar()->value(), 0.0f);
    PinchBar* bar = page->volumeBar();
    const QPointF from = bar->rect().center();
    bar->touchesBegan({{1, from}});
    for (int i = 1; i <= 20; ++i)
        bar->touchesMoved({{1, from + QPointF(0, 4.0 * i)}});  // down: quieter
    bar->touchesEnded({{1, from + QPointF(0, 80)}});
    EXPECT_LT(config().metro_gain, 1.0f);
    EXPECT_NEAR(20.0 * std::log10(config().metro_gain), bar->value(), 1e-3);
    EXPECT_FLOAT_EQ(metronome().settings().gain, config().metro_gain);
}

TEST_F(MetronomePageTest, TheGridButtonHidesAndShowsTheGridsAndEveryPageFollows) {
    page->installBeatDisplay();
    BeatToggleGrid* grid = page->beatDisplay()->beatGrid();
    ASSERT_TRUE(config().show_beat_toggle_grid);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(page->gridToggleButton()->isSelected());

    click(page->gridToggleButton());
    h.scheduler.advance(0.5);  // the fade
    EXPECT_FALSE(config().show_beat_toggle_grid);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(page->gridToggleButton()->isSelected());
    // The card is not left empty: the face stands in for the grids, as on the basic page.
    {
        const QImage image = page->beatDisplay()->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() * 3 / 4; y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8);
    }
    // Another figure and back: the grids stay hidden.
    page->beatDisplay()->setDisplayMode(3);
    page->beatDisplay()->setDisplayMode(0);
    EXPECT_FALSE(grid->isVisible());

    // A page made later, and one that was there, follow the stored choice.
    MetronomePage panel(metronomePageContext(*h.app), MetronomePage::Variant::Normal, MetronomePage::Role::Panel,
                        &window);
    panel.installBeatDisplay();
    EXPECT_FALSE(panel.beatDisplay()->gridsShown());
    click(page->gridToggleButton());
    h.scheduler.advance(0.5);
    EXPECT_TRUE(grid->isVisible());
    panel.updateState();
    EXPECT_TRUE(panel.beatDisplay()->gridsShown());
}

TEST_F(MetronomePageTest, LaterWorkStandsInPlaceDisabled) {
    // The overlay's button: only where the settings ask for it; it brings the overlay up and shows that it is up.
    EXPECT_TRUE(page->overlayButton()->isHidden());
    config().doc_overlay_button_shown.set(true);
    page->updateState();
    EXPECT_FALSE(page->overlayButton()->isHidden());
    ASSERT_TRUE(page->overlayButton()->isEnabled());
    page->overlayButton()->click();
    EXPECT_TRUE(config().doc_overlay_enabled);
    EXPECT_TRUE(page->overlayButton()->isSelected());
    config().doc_overlay_enabled.set(false);
    EXPECT_FALSE(page->overlayButton()->isSelected());

    // The set list's strip shows the group and its presets, and every switch is live.
    MetronomePresetGroup& group = config().getCurrentMetroGroup();
    group.name = "Recital";
    MetroPreset preset(202, 104);
    preset.name = "Minuet";
    group.addPreset(preset);
    page->updateState();
    PresetStrip* strip = page->presetStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->isEnabled());
    EXPECT_TRUE(strip->cellText(group.count() - 1).startsWith("Minuet\n3/4")) << strip->cellText(0).toStdString();
    for (QuilButton* b : strip->buttons()) {
        EXPECT_TRUE(b->isEnabled()) << b->accessibleName().toStdString();
        EXPECT_FALSE(b->toolTip().endsWith("not available yet")) << b->accessibleName().toStdString();
        // The assistant's switch opens the automation of the set list at itself.
        if (b->accessibleName() == "Assistant of the set list") {
            b->click();
            Presentation* shown = Presentation::top(page->window());
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->kind(), Presentation::Kind::Popover);
            shown->dismiss(false);
        }
    }
    // A lone preset's cell stands in the middle of the row.
    while (group.count() > 1)
        group.removePreset(0);
    page->updateState();
    ASSERT_EQ(strip->cellRects().size(), 1);
    EXPECT_NEAR(strip->cellRects().front().center().x(), strip->cellArea().center().x(), 2);

    // While a sequence plays, an edit offers the preset's editor (disabled) and turning the sequence off.
    h.app->setMetronomeSequenceActive(true);
    click(page->startButton());
    ASSERT_TRUE(metronome().isRunning());
    click(page->beatGrid(), page->beatGrid()->itemRect(0).center());
    Presentation* top = Presentation::top(&window);
    ASSERT_NE(top, nullptr);
    auto* menu = qobject_cast<DropdownMenu*>(top->content());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 2);
    menu->choose(0);
    EXPECT_TRUE(h.globals.session.setList->active);
    EXPECT_EQ(Presentation::top(&window), top);
    menu->choose(1);
    EXPECT_FALSE(h.globals.session.setList->active);
}

// Stopped, the page shows the last run over the time the metronome played in this session, not the time the page
// was shown.
TEST_F(MetronomePageTest, StoppedTheTimeLabelShowsTheLastRunOverTheSessionsMetronomeTime) {
    auto pass = [this](double seconds) {
        run(seconds);
        h.wallClock.set(h.wallClock.secondsSince1970() + seconds);
    };
    pass(50.0);  // on the page, silent
    for (double seconds : {5.0, 4.0}) {
        click(page->startButton());
        pass(seconds);
        click(page->startButton());
        ASSERT_FALSE(h.app->isMetronomeEnabled());
        pass(3.0);
    }
    page->updateState();
    EXPECT_EQ(page->elapsedLabel()->text(), QStringLiteral("4s / 9s"));
}

// The practice time opens the statistics menu; its practice timer is this page's panel.
TEST_F(MetronomePageTest, ThePracticeTimeOpensTheStatisticsMenuWhosePracticeTimerIsThePagesPanel) {
    click(page->timerButton());
    run(0.3);
    auto* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    auto* list = qobject_cast<ListView*>(top->content());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->row({0, 1}).title, QStringLiteral("Practice Timer"));
    EXPECT_TRUE(list->row({0, 1}).enabled);
    list->tapRow({0, 1});
    run(0.5);
    EXPECT_NE(window.findChild<TimerDisplayView*>(), nullptr);
}

#include "app/TimedEvents.h"
#include "ui/metronome/screens/TimerDisplayView.h"

// The practice timer's page of the display holds the timer panel, running or not, and its buttons start the timed
// practice for the duration picked there.
TEST_F(MetronomePageTest, ThePracticeTimerPageShowsThePanelAndStartsTheTimer) {
    page->installBeatDisplay();
    BeatDisplay* display = page->beatDisplay();
    display->setDisplayMode(9);
    auto* panel = display->findChild<TimerDisplayView*>();
    ASSERT_NE(panel, nullptr);
    click(page->startButton());
    run(0.5);
    ASSERT_TRUE(metronome().isRunning());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(display->rect().contains(panel->geometry()));
    EXPECT_FALSE(panel->timerActive());

    panel->onLimitChanged(120);
    run(0.5);
    EXPECT_DOUBLE_EQ(panel->timeLimit(), 120);
    click(panel->timerOnlyButton());
    run(3.0);
    EXPECT_TRUE(h.app->timedEvents().isStarted());
    EXPECT_DOUBLE_EQ(h.app->timedEvents().targetDuration(), 120);
    EXPECT_TRUE(panel->timerActive());
    EXPECT_GE(panel->elapsedTime(), 2.5);
    display->setDisplayMode(2);
    EXPECT_FALSE(panel->isVisible());
}
// The figures keep to the plot: the tapping shoe, which dips below its floor on the beat, leaves the strip of the
// page dots clear at every size.
TEST_F(MetronomePageTest, TheShoeLeavesThePageDotsClear) {
    page->installBeatDisplay();
    BeatDisplay* display = page->beatDisplay();
    display->setDisplayMode(7);
    click(page->startButton());
    for (QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        window.resize(size);
        pages->setGeometry(window.rect());
        int blue = 0;
        // Frames through a whole beat, the tap and the lift.
        for (int frame = 0; frame < 12; ++frame) {
            run(0.05);
            const QImage image = display->grab().toImage();
            const double ratio = image.devicePixelRatio();
            for (int y = int(std::ceil(display->plotRect().bottom() * ratio)); y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    blue += c.blue() > c.red() + 80 && c.blue() > c.green() + 40;
                }
        }
        EXPECT_EQ(blue, 0) << size.width() << "x" << size.height();
    }
}

#include "ui/controls/RhythmPicture.h"
#include "ui/kit/Theme.h"

#include <QPainter>

// Every name of the subdivision list shows whole beside its picture, at every window size.
TEST_F(MetronomePageTest, TheSubdivisionListShowsEveryNameWhole) {
    for (QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390)}) {
        window.resize(size);
        pages->setGeometry(window.rect());
        click(page->subdivButton());
        RhythmMenu* menu = page->openMenu();
        ASSERT_NE(menu, nullptr);
        QApplication::processEvents();
        auto* scroll = menu->findChild<QScrollArea*>();
        const QRect inWindow(menu->mapTo(&window, QPoint()), menu->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << size.width() << "x" << size.height();
        // A name cut off runs to the end of its room, 12 px before the right edge: each row's ink stops short of it.
        QWidget* canvas = scroll->widget();
        const QImage image = canvas->grab().toImage();
        const double ratio = image.devicePixelRatio();
        for (int row = 0; row < menu->count(); ++row) {
            int rightmost = 0;
            const QRectF rowRect = menu->rowRect(row);
            for (int y = int((rowRect.top() + 8) * ratio); y < int((rowRect.bottom() - 8) * ratio); ++y)
                for (int x = 0; x < int((canvas->width() - 6) * ratio); ++x)  // inside the focus ring
                    if (qGray(image.pixel(x, y)) > 150) rightmost = std::max(rightmost, x);
            EXPECT_LT(rightmost / ratio, canvas->width() - 14)
                << menu->rows()[row].text.toStdString() << " at " << size.width() << "x" << size.height();
        }
        menu->presentation()->dismiss(false);
    }
}

// A tuplet shows its number over its notes, beamed or not: the quarter- and half-note triplets too.
TEST(RhythmPictures, TupletsShowTheirNumberOverTheNotes) {
    struct Case {
        const char* name;
        QList<RhythmNote> notes;
        bool numbered;
    };
    const Case cases[] = {
        {"eighth triplet", {{8, 0, false, 0, 3}, {8, 0, false, 0, 3}, {8, 0, false, 0, 3}}, true},
        {"quarter triplet", {{4, 0, false, -1, 3}, {4, 0, false, -1, 3}, {4, 0, false, -1, 3}}, true},
        {"half triplet", {{2, 0, false, -1, 3}, {2, 0, false, -1, 3}, {2, 0, false, -1, 3}}, true},
        {"plain quarters", {{4, 0, false, -1, 0}, {4, 0, false, -1, 0}, {4, 0, false, -1, 0}}, false},
    };
    for (const Case& c : cases) {
        QImage image(192, 96, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            paintRhythm(p, image.rect(), c.notes, Qt::white);
        }
        // Above the stems (which reach up to 0.23 of the height, under beams and flags) only a number is drawn.
        int ink = 0;
        for (int y = 0; y < int(96 * 0.18); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) > 128;
        EXPECT_EQ(ink > 0, c.numbered) << c.name;
    }
}

#include "app/MetronomeGroupDocument.h"

#include <QLabel>

// With "eighth equals eighth" on, a meter of eighths changes the tempo so that the eighth keeps its length; a tip at
// the tempo says so. A meter of the same note base leaves the tempo, and says nothing.
TEST_F(MetronomePageTest, AMeterThatChangesTheTempoSaysSo) {
    MetronomeGroupDocument& groups = h.app->groups();
    groups.editGroup(groups.currentGroupIndex(), GroupEditKind::Options,
                     [](MetronomePresetGroup& g) { g.eighth_equals_eighth = true; });
    config().tempo.set(120);
    auto choose = [this](const char* meter) {
        click(page->meterButton());
        RhythmMenu* menu = page->openMenu();
        EXPECT_NE(menu, nullptr);
        if (!menu) return;
        for (int i = 0; i < menu->count(); ++i)
            if (menu->rows()[i].text == QLatin1String(meter)) menu->choose(i);
        if (!menu->presentation()->isDismissing()) menu->presentation()->dismiss(false);
        QApplication::processEvents();
    };
    choose("3/4");
    EXPECT_DOUBLE_EQ(config().tempo->bpm(), 120);
    Presentation* top = Presentation::top(&window);
    EXPECT_TRUE(!top || top->kind() != Presentation::Kind::Tip);

    choose("7/8");
    ASSERT_NE(config().tempo->bpm(), 120);
    top = Presentation::top(&window);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->kind(), Presentation::Kind::Tip);
    const QString said = top->content()->findChild<QLabel*>()->text();
    EXPECT_TRUE(said.contains(QStringLiteral("120"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::number(config().tempo->bpm(), 'g', 4))) << said.toStdString();
}

#include <QWheelEvent>

// The mouse wheel over the tempo steps it, focused or not, a notch a beat a minute; small turns of a touchpad add up.
TEST_F(MetronomePageTest, TheMouseWheelStepsTheTempo) {
    struct Turn {
        std::vector<int> deltas;
        double change;
    };
    const Turn turns[] = {{{120}, 1}, {{-120, -120}, -2}, {{60, 60}, 1}, {{40}, 0}};
    for (const bool focused : {false, true}) {
        for (const Turn& t : turns) {
            const double before = metronome().requestedTempo();
            if (focused) page->tempoField()->setFocus();
            QWidget* field = page->tempoField();
            for (int d : t.deltas) {
                const QPointF at = field->rect().center();
                QWheelEvent e(at, field->mapToGlobal(at), {}, {0, d}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
                QApplication::sendEvent(field, &e);
            }
            run(0.1);
            EXPECT_DOUBLE_EQ(metronome().requestedTempo(), before + t.change) << focused << " " << t.deltas.size();
            // What is left of a turn short of a notch is not carried into the next case.
            for (int d : t.deltas)
                if (t.change == 0) {
                    QWheelEvent back(field->rect().center(), field->mapToGlobal(field->rect().center()), {}, {0, -d},
                                     Qt::NoButton, {}, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(field, &back);
                }
        }
    }
}
