/*
 * Runs the string tuner inside a whole application built by a harness and checks what the player
 * would see and hear. The chosen tuning lives in two config values, a group and an item within it,
 * which the tests write directly or through the chooser. From them the tuner takes its button
 * title, its row of strings and, for an orchestral tuning, a temperament of its own. Sound, clock
 * and scheduler are advanced by hand, so a test has to move time on before it looks at a result
 * that needs it.
 */
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/KeyStringGrid.h"
#include "ui/sounds/StringSurface.h"
#include "ui/sounds/StringTuner.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {
/// The first tuning of the catalogue whose category is (or is not) the orchestral one.
std::pair<int, int> findTuning(bool orchestral) {
    // The outer index is the group and the inner one the item within it, the same pair the config
    // stores. The comparison with the flag lets one loop serve both searches: with false, the
    // first tuning of another category matches.
    const auto groups = QuilAudio::QuilUtility::getStringTuningGroups();
    for (int g = 0; g < int(groups.size()); ++g)
        for (int i = 0; i < QuilAudio::QuilUtility::getNumItemsInStringTuningGroup(g); ++i)
            if ((QuilAudio::QuilUtility::getStringTuningByGroup(g, i)->category == tunings::kOrchestral) == orchestral)
                return {g, i};
    // No match gives a negative pair, which must not be used as an index.
    return {-1, -1};
}
}  // namespace

// Follows one tuner through showing, refilling, choosing and hiding, with the temperament read
// back after each step. The steps build on each other: each one starts from the temperament the
// previous one left, so reordering them changes what is proved.
TEST(StringTunerOnApp, OrchestralTuningsBringTheStretchedTemperamentOncePerChoice) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.launch();
    // Declared after the harness, so it is destroyed before the scheduler it refers to.
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    const auto [og, oi] = findTuning(true);
    const auto [pg, pi] = findTuning(false);
    ASSERT_GE(og, 0);
    ASSERT_GE(pg, 0);
    config.selected_tuning_group.set(og);
    config.selected_tuning_group_item.set(oi);
    // The setting and the running theory both start at the same temperament, so the change seen
    // after show() can come from the tuner alone.
    config.custom_temperament.set("Just / Pure");
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    StringTuner tuner(makeStringTunerServices(*h.app));
    tuner.resize(600, 400);
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure") << "hidden, it leaves the temperament alone";
    tuner.show();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    const auto* t = QuilAudio::QuilUtility::getStringTuningByGroup(og, oi);
    EXPECT_EQ(tuner.tuningButton().text(), tunings::title(*t));
    // The grid has one item for each note of the tuning.
    EXPECT_EQ(tuner.surface().grid().items(), t->getNumNotes());
    // A temperament chosen by hand afterwards stays while the strings are filled again...
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    // Refilling the strings goes through updateStrings(), which must not touch the temperament;
    // tuningChosen() is the call that applies it.
    tuner.updateStrings();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    // ...until the orchestral tuning is chosen again.
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    // Any other tuning brings back the settings' temperament.
    config.custom_temperament.set("Just / Pure");
    // The theory still holds the orchestral temperament here, so reading the settings' one
    // afterwards proves that it was really put back.
    config.selected_tuning_group.set(pg);
    config.selected_tuning_group_item.set(pi);
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    const auto* other = QuilAudio::QuilUtility::getStringTuningByGroup(pg, pi);
    EXPECT_EQ(tuner.tuningButton().text(), tunings::title(*other));
    // Going, it gives the other pages the settings' temperament back.
    config.selected_tuning_group.set(og);
    config.selected_tuning_group_item.set(oi);
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    // Hiding restores the temperament although the orchestral tuning stays selected in the config.
    tuner.hide();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    // Coming back keeps it: only choosing the tuning again brings the stretched fifths.
    tuner.show();
    // This differs from the first show(), which did apply the orchestral temperament: the choice
    // has been used up by now.
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
}

TEST(StringTunerTitles, CategoryAndName) {
    QuilAudio::StringTuning t;
    // With the category left empty, the title is the bare name, without a separator.
    t.name = "Standard";
    EXPECT_EQ(tunings::title(t), "Standard");
    t.category = "Guitar";
    EXPECT_EQ(tunings::title(t), "Guitar - Standard");
}

TEST(StringTunerTitles, TheChooserShowsEachTuningsStringNotes) {
    QuilAudio::StringTuning t;
    // The third value shows the rounding: 49.6 becomes 50, a D, where cutting off the fraction
    // would give 49, a C sharp. Every name is followed by two spaces, the last one included.
    t.notes = {40.0f, 45.0f, 49.6f, 55.2f};  // rounded to the nearest note
    EXPECT_EQ(tunings::stringNotes(t), "E  A  D  G  ");
    t.segmentSizes = {2, 2};
    EXPECT_EQ(tunings::stringNotes(t), "");  // courses of a many-stringed instrument name no single notes
}

#include "ui/kit/NavigationController.h"
#include "ui/kit/Presentation.h"
#include "ui/sounds/StringTuningChooser.h"

#include <QTest>

namespace {
/// The chooser's navigation stack, open over `window`.
NavigationController* chooserStack(QWidget& window) {
    // Gives null both when nothing is presented over the window and when the content is something
    // other than a navigation stack, so callers assert the result before using it.
    Presentation* top = Presentation::top(&window);
    return top ? qobject_cast<NavigationController*>(top->content()) : nullptr;
}
}  // namespace

TEST(StringTuningChooser, GroupsLeadToTheirTuningsAndAChoiceIsTakenOver) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    const auto groups = QuilAudio::QuilUtility::getStringTuningGroups();
    // The test selects in group 0 and then chooses from group 1, so it needs both.
    ASSERT_GE(groups.size(), 2u);
    config.selected_tuning_group.set(0);
    config.selected_tuning_group_item.set(0);
    QWidget window;
    window.resize(1024, 768);
    // The window owns the tuner as its child. Since the window is declared after the harness, the
    // tuner is gone before the application whose services it uses.
    auto* tuner = new StringTuner(makeStringTunerServices(*h.app), &window);
    tuner->setGeometry(window.rect());
    window.show();
    QTest::mouseClick(&tuner->tuningButton(), Qt::LeftButton);
    ASSERT_TRUE(tuner->chooser());
    EXPECT_EQ(tuner->chooser()->kind(), Presentation::Kind::Popover) << "a regular-size window takes a popover";
    NavigationController* stack = chooserStack(window);
    ASSERT_TRUE(stack);
    auto* groupList = qobject_cast<StringTuningGroupList*>(stack->topController());
    ASSERT_TRUE(groupList);
    EXPECT_EQ(groupList->rowCount(0), int(groups.size()));
    const QuilAudio::StringTuning* selected = QuilAudio::QuilUtility::getStringTuningByGroup(0, 0);
    EXPECT_EQ(groupList->row({0, 0}).accessory, Accessory::Disclosure);
    EXPECT_TRUE(groupList->row({0, 0}).emphasized);
    // The selected group's row also names the tuning selected within it.
    EXPECT_EQ(groupList->row({0, 0}).detail, QString::fromStdString(selected->name));
    EXPECT_EQ(groupList->row({0, 1}).accessory, Accessory::Disclosure);
    EXPECT_FALSE(groupList->row({0, 1}).emphasized);

    // The second group's tunings, titled by its category, each with its strings' notes; none checked there.
    const int g = 1;
    // Tapping a group puts its list of tunings on top of the same stack, so the top controller has
    // to be fetched again.
    groupList->tapRow({0, g});
    auto* items = qobject_cast<StringTuningItemList*>(stack->topController());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->title(), QString::fromStdString(QuilAudio::QuilUtility::getStringTuningCategories().at(g)));
    EXPECT_EQ(items->sections()[0].header, QString::fromStdString(groups[g]));
    ASSERT_EQ(items->rowCount(0), QuilAudio::QuilUtility::getNumItemsInStringTuningGroup(g));
    // The selection is still item 0 of group 0. Item 0 of this group must not be checked merely
    // because the item number agrees.
    for (const ListIndex& i : items->indexes())
        EXPECT_NE(items->row(i).accessory, Accessory::Check);
    const int last = items->rowCount(0) - 1;
    const QuilAudio::StringTuning* chosen = QuilAudio::QuilUtility::getStringTuningByGroup(g, last);
    EXPECT_EQ(items->row({0, last}).detail, tunings::stringNotes(*chosen));

    // A choice is stored, closes the chooser and shows on the strings and their button.
    items->tapRow({0, last});
    EXPECT_EQ(config.selected_tuning_group, g);
    EXPECT_EQ(config.selected_tuning_group_item, last);
    // The choice is stored at once, but the chooser is expected to be gone only after scheduler
    // time has passed.
    h.scheduler.advance(1.0);
    EXPECT_FALSE(tuner->chooser());
    EXPECT_EQ(tuner->tuningButton().text(), tunings::title(*chosen));
    EXPECT_EQ(tuner->surface().grid().items(), chosen->getNumNotes());

    // A selection out of range checks no group.
    config.selected_tuning_group.set(int(groups.size()) + 3);
    // Built directly on the config, without a chooser around it; the second argument is left empty
    // because no row is tapped here.
    StringTuningGroupList none(config, {});
    for (const ListIndex& i : none.indexes())
        EXPECT_FALSE(none.row(i).emphasized);
}

TEST(StringTuningChooser, ACompactWindowShowsItOverTheWholeWindowWithDone) {
    test::AppHarness h;
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    // Narrow enough to count as compact; the 1024 wide window of the test above gets a popover
    // from the same click.
    window.resize(390, 844);
    auto* tuner = new StringTuner(makeStringTunerServices(*h.app), &window);
    tuner->setGeometry(window.rect());
    window.show();
    QTest::mouseClick(&tuner->tuningButton(), Qt::LeftButton);
    ASSERT_TRUE(tuner->chooser());
    EXPECT_EQ(tuner->chooser()->kind(), Presentation::Kind::FullScreen);
    NavigationController* stack = chooserStack(window);
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->rootController()->leftItems().size(), 1);
    // The action is called directly, which takes the place of a tap on the button.
    stack->rootController()->leftItems().first().action();  // Done
    h.scheduler.advance(1.0);
    EXPECT_FALSE(tuner->chooser());
}

#include "app/voices/ToneVoices.h"
#include "ui/common/NoteReadout.h"

#include <QTest>

#include <cmath>

TEST(StringTunerOnApp, TheNoteHeardLightsTheNearestStringAndHoldingTheReadOutReplaysIt) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    config.transposenote.set(3);  // the strings are concert pitches whatever the instrument's transposition
    const auto [g, i] = findTuning(false);
    config.selected_tuning_group.set(g);
    config.selected_tuning_group_item.set(i);
    QWidget window;
    window.resize(800, 600);
    auto* tuner = new StringTuner(makeStringTunerServices(*h.app), &window);
    tuner->setGeometry(window.rect());
    window.show();
    const auto* t = QuilAudio::QuilUtility::getStringTuningByGroup(g, i);
    ASSERT_GE(t->getNumNotes(), 2);
    const int string = 1;
    // Whole semitones only, so that the cents given to play() count from an exact note.
    const float note = std::trunc(t->notes[string]);
    auto play = [&](double cents, double seconds) {
        // Note 69 is 440 Hz and 100 cents make a semitone. Were the string note 69, 45 cents sharp
        // would give about 451.6 Hz.
        const double hz = 440.0 * std::pow(2.0, (note + cents / 100.0 - 69.0) / 12.0);
        // Audio, clock and scheduler move by the same twentieth of a second, so detection and
        // display see a steady tone in step with time.
        for (double s = 0; s < seconds; s += 0.05) {
            h.play(hz, 0.05);
            h.clock.advance(0.05);
            h.scheduler.advance(0.05);
        }
    };
    // Far sharp of the string, then on it: its pad says so, the other pads stay dark.
    play(45, 1.5);
    EXPECT_EQ(tuner->surface().grid().active(string), KeyStringGrid::kSharpFar);
    play(0, 1.5);
    EXPECT_EQ(tuner->surface().grid().active(string), KeyStringGrid::kInTune);
    for (int k = 0; k < t->getNumNotes(); ++k)
        EXPECT_EQ(tuner->surface().grid().active(k), k == string ? KeyStringGrid::kInTune : KeyStringGrid::kNone) << k;
    // Holding the read-out sounds the note heard, untransposed; letting go stops it.
    QPointingDevice* device = QTest::createTouchDevice();
    // The touch is sent when the temporary sequence dies at the end of the statement, so the voice
    // can be looked up on the next line.
    QTest::touchEvent(&tuner->readout(), device).press(1, tuner->readout().rect().center());
    ASSERT_GE(h.app->voices().voiceIdForIndex(0), 0);
    // The voice holds the written note, and the transposition is added when it sounds. A string at
    // 45 with a transposition of 3 is held as 42, hence the sum.
    EXPECT_NEAR(h.app->voices().noteForIndex(0) + float(config.transposenote), note, 0.05f);
    h.clock.advance(0.3);
    QTest::touchEvent(&tuner->readout(), device).release(1, tuner->readout().rect().center());
    // A negative id means that no voice is held in the slot.
    EXPECT_LT(h.app->voices().voiceIdForIndex(0), 0);
}

#include "ui/common/Screens.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

namespace {
// Fills the navigation interface the tuner page requires with calls that do nothing, so the page
// can stand alone in a window.
struct NoTunerScreens : Screens {
    void showPage(MainPage) override {}
    void dismissTop() override {}
};
}  // namespace

TEST(StringTunerOnApp, ItsTargetButtonTakesTheTunerPageBackToTheTarget) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    // Set before the page is built, so that it opens on the strings.
    config.tuning_page_type.set(TuningPageType::StringTuner);
    StringTuner* strings = nullptr;
    TunerPageParts parts;
    // The page calls this factory to make its string tuner. Keeping the pointer gives the test
    // access to the widget, and a null pointer later means the factory never ran.
    parts.stringTuner = [&](QWidget* parent) {
        return strings = new StringTuner(makeStringTunerServices(*h.app), parent);
    };
    // The page is given a reference to this, so it is declared before the window that owns the
    // page and outlives both.
    NoTunerScreens screens;
    QWidget window;
    window.resize(1024, 768);
    auto* page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    h.scheduler.advance(0.1);
    ASSERT_TRUE(strings);
    ASSERT_TRUE(page->isStringTunerShown());
    Button* target = nullptr;
    // The button has no accessor here, so it is found among the tuner's descendants by its
    // tooltip; changing that text breaks the lookup.
    for (Button* b : strings->findChildren<Button*>())
        if (b->toolTip() == "Target tuner") target = b;
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_FALSE(page->isStringTunerShown());
    // The button changes the stored page type as well as what is shown.
    EXPECT_EQ(config.tuning_page_type, TuningPageType::Target);
}
