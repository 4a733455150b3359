/*
 * Checks the count-in from its small rules up to its screens. The pad, label and row functions are
 * tried on plain values, and CountInOverlayState is fed hand-made polls, so neither needs an
 * engine. The fixture tests launch a whole app through AppHarness: an edit goes from the editor
 * into the config's metronome group and, when that group is the playing one, on into the engine's
 * settings, which the tests read back. Tests that play sound have to move the harness clock by the
 * same time, and the overlay has to be polled before its state is read.
 */
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Presentation.h"
#include "ui/metronome/displays/BeatDisplay.h"
#include "ui/metronome/displays/BeatDisplayWiring.h"
#include "ui/metronome/displays/CountInOverlay.h"
#include "ui/metronome/screens/CountInEditing.h"
#include "ui/metronome/screens/CountInEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace ov;
using namespace ov::ui;

// Five pads still share one row, while seven split into 4 and 3. Long bars fill rows of eight and
// leave the rest to the last row, so 17 gives 8, 8, 1. No pads at all still gives one row of one,
// never an empty list.
TEST(CountInPads, RowsOfTheGrids) {
    const struct {
        int pads;
        QList<int> rows;
    } table[] = {{5, {5}},           {7, {4, 3}},     {10, {5, 5}},    {12, {4, 4, 4}},
                 {16, {4, 4, 4, 4}}, {17, {8, 8, 1}}, {24, {8, 8, 8}}, {0, {1}}};
    for (const auto& row : table)
        EXPECT_EQ(countInPadRows(row.pads), row.rows) << row.pads;
}

// Each pad is one bit in two masks, so pad 3 is 1 << 3 = 8. The first step sets the bit in `on`,
// the second sets it in `accent`, and the third clears it in both.
TEST(CountInPads, APadStepsOffOnAccentedOff) {
    std::uint64_t on = 0, accent = 0;
    stepPad(on, accent, 3);
    EXPECT_EQ(on, 8u);
    EXPECT_EQ(accent, 0u);
    stepPad(on, accent, 3);
    EXPECT_EQ(accent, 8u);
    stepPad(on, accent, 3);
    EXPECT_EQ(on | accent, 0u);
    accent = 1;  // accented but off becomes on
    stepPad(on, accent, 0);
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(accent, 0u);
}

TEST(CountInPads, VoiceLabelsAndTypes) {
    // An element of 0 means the pad speaks its own place counted from 1, so index 0 reads "1". A
    // small number such as the 3 at index 4 replaces that place, and 509 selects a word.
    const std::vector<std::int32_t> elements = {0, 0, 0, 0, 3, 509};
    EXPECT_EQ(countInVoiceLabel(elements, 0), "1");
    EXPECT_EQ(countInVoiceLabel(elements, 4), "3");
    EXPECT_EQ(countInVoiceLabel(elements, 5), "Ready");
    EXPECT_EQ(countInVoiceLabel(elements, 9), "10");  // past the list: its own number
    // Rows of the type chooser and the enum are mapped both ways; row 4 is the count-only type
    // that the editor tests below pick by number.
    EXPECT_EQ(countInTypeForRow(4), CountInType::CountOnly);
    EXPECT_EQ(countInTypeForRow(9), CountInType::Start);
    EXPECT_EQ(countInRowForType(CountInType::None), 0);
    EXPECT_EQ(countInTypeText(CountInType::None), "None");
    // A default count-in is four beats long, which the last check relies on. Each unit reads its
    // own length field, so the eighthcount of 1 no longer matters once the unit is Beats.
    MetroCountIn c;
    c.unit = CountUnit::Eighths;
    c.eighthcount = 1;
    EXPECT_EQ(countInLengthText(c), "1 eighth");
    c.unit = CountUnit::Beats;
    EXPECT_EQ(countInLengthText(c), "4 beats");
}

namespace {
// One poll in the middle of a one-bar count-in of four beats. `beat` counts from 1, and `codes`
// holds one entry for each beat of the bar.
CountInPoll barCountIn(int beat) {
    CountInPoll p;
    p.running = p.countInEnabled = p.countingIn = true;
    p.beat = beat;
    p.unit = CountUnit::Bars;
    p.lengthBars = 1;
    p.beatsPerBar = 4;
    p.codes = {-101, -2, -3, -204};
    return p;
}
}  // namespace

TEST(CountInOverlay, ShowsEachBeatOfABarWithItsProgress) {
    CountInOverlayState s;
    for (int beat = 1; beat <= 4; ++beat) {
        // poll() answers true for each of these beats, as each one changes what is shown.
        EXPECT_TRUE(s.poll(barCountIn(beat)));
        EXPECT_TRUE(s.shown());
        EXPECT_EQ(s.label(), QString::number(beat));
        // Progress counts the current beat as done: beat 1 of 4 is 0.25 and beat 4 is 1.0.
        EXPECT_DOUBLE_EQ(s.progress(), beat / 4.0);
    }
    // With the unit set to Beats the length comes from lengthBeats instead of the bar, so the
    // divisor is 2 although beatsPerBar is still 4.
    CountInPoll words = barCountIn(1);
    words.codes = {509, 512};
    words.unit = CountUnit::Beats;
    words.lengthBeats = 2;
    s.poll(words);
    EXPECT_EQ(s.label(), "Ready");
    words.beat = 2;
    s.poll(words);
    EXPECT_EQ(s.label(), "Stop");
    words.beat = 3;  // beyond the list: the label stays, the progress moves
    s.poll(words);
    EXPECT_EQ(s.label(), "Stop");
    // 3 / 2 = 1.5: progress is not held to 1 when the beat runs past the length.
    EXPECT_DOUBLE_EQ(s.progress(), 1.5);
    CountInPoll empty = barCountIn(2);
    empty.beatsPerBar = 0;  // no bar: no division by zero
    empty.codes.clear();
    s.poll(empty);
    // A plain 2 / 0.0 would give infinity, which this check would catch; the empty code list must
    // not be indexed either.
    EXPECT_TRUE(std::isfinite(s.progress()));
}

TEST(CountInOverlay, ATapHidesItUntilTheCountInEndsAndTheOptionCanSwitchItOff) {
    CountInOverlayState s;
    s.poll(barCountIn(1));
    // The hide has to outlast a change of beat, so beat 2 is polled next. Only a poll with
    // countingIn false ends it, after which a new count-in shows again.
    s.touchHide();
    s.poll(barCountIn(2));
    EXPECT_FALSE(s.shown());
    CountInPoll over = barCountIn(2);
    over.countingIn = false;
    s.poll(over);
    s.poll(barCountIn(1));
    EXPECT_TRUE(s.shown());

    // A fresh state, so that the tap above can't be the reason nothing is shown.
    CountInOverlayState off;
    CountInPoll p = barCountIn(1);
    p.visualCountIn = false;
    off.poll(p);
    EXPECT_FALSE(off.shown());
}

// Runs the editor against a launched app with two groups. Group 0 is made current in both the
// config and the controller, so group 1 is the one that can be edited without being played.
class CountInEditorTest : public UiTest {
protected:
    CountInEditorTest() {
        harness.launch();
        config().insertMetroGroup(1).name = "Other";
        config().setCurrentMetroGroupIndex(0);
        harness.app->metronome().setCurrentMetronomeGroup(0);
    }
    OVConfig& config() { return harness.globals.config; }
    // The editor belongs to `window`, so tests need not delete it. Events are processed before
    // returning so that the layout is done and itemRect() gives real places to click.
    CountInEditor* open(int group) {
        auto* editor = new CountInEditor(metronomeContext(*harness.app), group, &window);
        editor->setGeometry(0, 0, 600, 900);
        editor->show();
        QApplication::processEvents();
        return editor;
    }
    // Returns a reference to the live list. Tests that compare before and after store it with
    // `const auto`, which copies; a reference would compare the list with itself.
    const std::vector<std::int32_t>& engineList() { return harness.app->engine().metronome().settings().countInList; }
    test::AppHarness harness;
};

TEST_F(CountInEditorTest, EditingAGroupThatIsNotPlayingLeavesTheEngineAlone) {
    const auto before = engineList();
    CountInEditor* editor = open(1);
    editor->chooseType(4);
    EXPECT_EQ(config().getMetroGroup(1).countin_type, CountInType::CountOnly);
    EXPECT_TRUE(config().getMetroGroup(1).modified);
    EXPECT_EQ(config().getMetroGroup(0).countin_type, CountInType::Start);
    EXPECT_FALSE(harness.app->engine().metronome().settings().countInOnly);

    // Pad index 1 is bit 1 << 1 = 2 in both masks. One click is enough to accent it because it
    // starts out on.
    BeatToggleGrid* grid = editor->beatGrid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());
    EXPECT_EQ(config().getMetroGroup(1).countIn.beatmask64 & 2u, 2u);  // on already: now accented
    EXPECT_EQ(config().getMetroGroup(1).countIn.accentmask & 2u, 2u);
    // The config of group 1 has changed twice by now, yet the engine still holds the list built
    // for group 0.
    EXPECT_EQ(engineList(), before);
}

// The same edits as above, now on the current group, so they must reach the engine. Two clicks are
// needed to silence a pad that is on, as the accent comes in between.
TEST_F(CountInEditorTest, EditingThePlayingGroupRebuildsTheCountIn) {
    CountInEditor* editor = open(0);
    const auto before = engineList();
    ASSERT_FALSE(before.empty());
    BeatToggleGrid* grid = editor->beatGrid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(1).center());  // accented → off
    EXPECT_EQ(config().getMetroGroup(0).countIn.beatmask64 & 2u, 0u);
    EXPECT_NE(engineList(), before);
    editor->chooseType(4);
    EXPECT_TRUE(harness.app->engine().metronome().settings().countInOnly);
}

// Choosing -1 for pad 0 works as a switch for the whole list: the first time it lets the pads take
// choices, the second time it drops them and the plain numbers return. So 7 on pad 1 is ignored at
// first and "2" stays, then it is taken and reads "7", and at the end "2" is back.
TEST_F(CountInEditorTest, VoicePadsTakeNumbersAndWords) {
    CountInEditor* editor = open(0);
    BeatToggleGrid* voice = editor->voiceGrid();
    // Stops the test here if there are fewer pads, since pad(3) is dereferenced below.
    ASSERT_EQ(voice->items(), 4);
    editor->chooseVoiceElement(1, 7);  // no words yet: a choice for a pad outside the list is ignored
    EXPECT_EQ(editor->voiceGrid()->pad(1)->label, "2");
    editor->chooseVoiceElement(0, -1);
    editor->chooseVoiceElement(1, 7);
    editor->chooseVoiceElement(3, 510);
    EXPECT_EQ(editor->voiceGrid()->pad(1)->label, "7");
    EXPECT_EQ(editor->voiceGrid()->pad(3)->label, "Go");
    editor->chooseVoiceElement(0, -1);
    EXPECT_EQ(editor->voiceGrid()->pad(1)->label, "2");
    EXPECT_EQ(editor->voiceGrid()->pad(3)->label, "4");
}

// Pictures of the screens for a look by eye: run with --gtest_also_run_disabled_tests; they go to /tmp/metrodisp.
TEST_F(CountInEditorTest, DISABLED_Pictures) {
    QDir().mkpath("/tmp/metrodisp");
    const QSize sizes[] = {{1024, 768}, {768, 1024}, {390, 844}, {844, 390}};
    for (const QSize& size : sizes) {
        window.resize(size);
        CountInEditor* editor = open(0);
        // The width is capped at 420, so a 1024 wide window gives a 420 wide editor while a 390
        // wide one is filled.
        editor->setGeometry(QRect(QPoint(0, 0), QSize(std::min(size.width(), 420), size.height())));
        QApplication::processEvents();
        editor->grab().save(QString("/tmp/metrodisp/countin-%1x%2.png").arg(size.width()).arg(size.height()));
        // Deleted in each pass, or the editors would pile up in the window.
        delete editor;
    }
}

TEST_F(CountInEditorTest, TheOverlayFollowsARealCountIn) {
    config().getCurrentMetroGroup().do_countin = true;
    // do_countin was written straight into the config, so the controller has to be told to pass it
    // on to the engine.
    harness.app->metronome().configMetroCountInFromSettings();
    // The overlay lives on the stack though it has a parent: it goes at the end of the test,
    // before the fixture's window, and takes itself off the window's list of children.
    CountInOverlay overlay(
        [this] {
            return CountInOverlay::pollMetronome(config(), harness.app->groups(), harness.app->engine().metronome(),
                                                 &harness.clock);
        },
        &window);
    overlay.pollNow();
    EXPECT_FALSE(overlay.isVisible());
    harness.app->setMetronomeEnabled(true);
    auto play = [&](double seconds) {  // the clock moves with the sound heard
        harness.play(0, seconds, 0.0f);
        harness.clock.advance(seconds);
    };
    play(0.1);
    overlay.pollNow();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.state().label(), "1");
    play(0.5);  // 120 per minute: the second beat
    overlay.pollNow();
    EXPECT_EQ(overlay.state().label(), "2");
    EXPECT_DOUBLE_EQ(overlay.state().progress(), 0.5);
    // A beat lasts 60 / 120 = 0.5 s, so four of them take 2.0 s. With 0.1 + 0.5 + 2.0 = 2.6 s
    // played, the metronome is in the bars after the count-in.
    play(2.0);  // the count-in is over
    overlay.pollNow();
    EXPECT_FALSE(overlay.isVisible());
    harness.app->setMetronomeEnabled(false);
}

TEST_F(CountInEditorTest, ABeatDisplayFollowsTheMetronomeAsHeard) {
    BeatDisplay display(config(), harness.globals.session, &window);
    display.setGeometry(0, 0, 600, 300);
    display.show();
    connectBeatDisplay(display, metronomePageContext(*harness.app));
    harness.app->setMetronomeEnabled(true);
    display.setIdle(false);
    harness.play(0, 0.3, 0.0f);
    harness.clock.advance(0.3);
    advance(0.05);
    EXPECT_DOUBLE_EQ(display.motion().tempo(), 120.0);
    // 0.3 s at 0.5 s a beat is 0.6 of a beat; the tolerance of 0.05 beat is 25 ms.
    EXPECT_NEAR(display.motion().phase(), 0.6, 0.05);
    harness.app->setMetronomeEnabled(false);
    harness.play(0, 0.05, 0.0f);  // the engine publishes the stop with its next block
    advance(0.05);
    EXPECT_TRUE(display.isIdle());

    // Cleared by hand first, so that a true afterwards can only come from choosing mode 10.
    harness.app->writableEngine().mainTunerFeed.store(false);
    display.setDisplayMode(10);
    EXPECT_TRUE(harness.app->engine().mainTunerFeed.load());
}

TEST(CountInOverlay, TheRoomBesideTheCardsTakesTheLargestSquareThatFits) {
    const QRect window(0, 0, 1024, 768);
    const struct {
        QRect cards;
        std::optional<QRect> beside;
    } table[] = {
        // An options sheet and its menu on the left: the room on their right, as large as it allows.
        {QRect(8, 70, 835, 530), QRect(851, 301, 165, 165)},
        // A small card at the top: the full side, in the middle of the first room that takes it whole.
        {QRect(400, 0, 200, 100), QRect(89, 273, 220, 220)},
        // A card over nearly all of the window: none.
        {QRect(40, 40, 944, 688), std::nullopt},
    };
    for (const auto& row : table) {
        // 220 is the side wished for. The third card leaves strips only 40 wide around it, far
        // below the 120 passed as the other limit, so there is no result. For the second card the
        // 400 wide room on the left wins although the right one has 424.
        const std::optional<QRect> beside = countInBeside(window, row.cards, 220, 120);
        EXPECT_EQ(beside, row.beside) << row.cards.x() << "," << row.cards.y();
        if (beside) {
            EXPECT_FALSE(beside->intersects(row.cards));
        }
    }
}

TEST(CountInOverlay, StandsClearOfTheCardsOverTheWindowAndUnderThemWhereNoRoomIsLeft) {
    // The scheduler and its scope come before the window, so they are destroyed after it and all
    // its children.
    ManualScheduler clock{100.0};
    ScopedUiScheduler scope(clock);
    QWidget window;
    window.resize(1024, 768);
    window.show();
    // The poll always reports the same beat, so only the cards can change where the overlay
    // stands.
    auto* overlay = new CountInOverlay([] { return barCountIn(1); }, &window);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(20, 20, 44, 44);
    anchor->show();
    auto present = [&](QSize size) {
        auto* card = new ViewController;
        card->setPreferredContentSize(size);
        PopoverOptions o;
        o.anchor = anchor;
        return Presentation::popover(card, o);
    };
    // The overlay's geometry is in window coordinates, so the frame's corner is mapped there
    // before the two are compared.
    const auto frameOf = [&](Presentation* p) {
        return QRect(p->frame()->mapTo(&window, QPoint()), p->frame()->size());
    };

    overlay->pollNow();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry().center(), window.rect().center());

    Presentation* sheet = present({500, 500});
    overlay->pollNow();
    EXPECT_FALSE(overlay->geometry().intersects(frameOf(sheet)));

    // No room left beside it: the count-in stays under the card, which the window still shows whole.
    sheet->content()->setPreferredContentSize({1000, 740});
    overlay->pollNow();
    EXPECT_TRUE(overlay->geometry().intersects(frameOf(sheet)));
    // Qt keeps sibling widgets in stacking order, the lowest first, so a smaller index means the
    // overlay lies under the sheet.
    EXPECT_LT(window.children().indexOf(overlay), window.children().indexOf(sheet));
    const QRect both = overlay->geometry().intersected(frameOf(sheet));
    QWidget* seen = window.childAt(both.center());
    // childAt() gives the innermost widget at the point, which may be something inside the sheet
    // rather than the sheet itself.
    EXPECT_TRUE(seen == sheet || sheet->isAncestorOf(seen));
}
