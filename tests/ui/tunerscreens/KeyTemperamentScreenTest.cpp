// Key and temperament: the key as the player reads it under a transposition, the accidental that the note names
// follow, and key and switch changes that reach both detectors and the locked reference.

#include "ScreenFixture.h"

#include "app/TemperamentStore.h"
#include "app/TunerAppDelegate.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/QuilButton.h"
#include "ui/kit/Presentation.h"
#include "ui/tuner/KeyTemperamentScreen.h"
#include "ui/tuner/TemperamentListScreen.h"

#include <cmath>

namespace ov::test {
namespace {

using ui::KeyTemperamentScreen;

// Notations that come in sharp and flat spellings switch to the one asked for, and the plain form
// counts as a member: English with sharp false gives EnglishFlat. MoveableDo, NorthernEuropeanEs
// and Carnatic come back unchanged.
TEST(KeyTemperamentRules, NotationFollowsTheAccidentalWithinItsFamily) {
    const struct {
        NotationType from;
        bool sharp;
        NotationType to;
    } rows[] = {
        {NotationType::EnglishFlat, true, NotationType::EnglishSharp},
        {NotationType::English, false, NotationType::EnglishFlat},
        {NotationType::FixedDoSharp, false, NotationType::FixedDoFlat},
        {NotationType::FrenchFlat, true, NotationType::FrenchSharp},
        {NotationType::Japanese1, true, NotationType::Japanese1Sharp},
        {NotationType::Japanese2Sharp, false, NotationType::Japanese2Flat},
        {NotationType::MoveableDo, true, NotationType::MoveableDo},
        {NotationType::NorthernEuropeanEs, true, NotationType::NorthernEuropeanEs},
        {NotationType::Carnatic, false, NotationType::Carnatic},
    };
    // Streaming the starting notation's number tells which row failed, since the loop reports the
    // same source line for each.
    for (const auto& r : rows)
        EXPECT_EQ(ui::notationForAccidental(r.from, r.sharp), r.to) << int(r.from);
}

TEST_F(ScreenFixture, TheKeyIsShownAndStoredThroughTheTransposition) {
    // The shown key is the stored one less the transposition, wrapped into 0 to 11. Here 60 is
    // pitch class 0, and 0 - 2 wraps to 10.
    config.transposenote.set(2);
    config.key_note.set(60.0f);
    auto* s = open(new KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()));
    EXPECT_EQ(s->keyCell()->selectedNote(), 10);

    click(s->keyCell()->button(0));
    // Choosing runs the sum the other way: shown 0 plus transposition 2 stores 2, already folded
    // to a pitch class rather than kept near the old 60.
    EXPECT_FLOAT_EQ(config.key_note, 2.0f);
    EXPECT_EQ(s->keyCell()->selectedNote(), 0);
    // The detectors take the stored key, 2, not the 0 that the player sees.
    EXPECT_FLOAT_EQ(h.app->mainTuner().m_temperamentKey.load(), 2.0f);
    EXPECT_FLOAT_EQ(h.app->secondTuner().m_temperamentKey.load(), 2.0f);

    // The key already in force changes nothing.
    click(s->keyCell()->button(0));
    // A second click must not add the transposition again, which would give 4.
    EXPECT_FLOAT_EQ(config.key_note, 2.0f);
    EXPECT_EQ(s->keyCell()->selectedNote(), 0);
}

TEST_F(ScreenFixture, KeyAndSwitchRetuneTheLockedReference) {
    config.lock_temperament_to_aref.set(true);
    config.key_note.set(9.0f);
    // The later frequencies hold only for this temperament, so the test stops here if it can't be
    // chosen.
    ASSERT_TRUE(h.app->temperaments().choose("Just / Pure"));
    auto* s = open(new KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()));
    // Segment 1 turns the alternate temperament on and segment 0 turns it off.
    clickSegment(in<ui::SegmentedControl>(row(s->form(), "Tuning")), 1);
    EXPECT_TRUE(config.use_custom_temperament);
    EXPECT_TRUE(h.app->mainTuner().m_useCustomTemperament.load());
    EXPECT_TRUE(h.app->secondTuner().m_useCustomTemperament.load());
    // With the key at 9 the root is A itself, ratio 1, so the lock has nothing to correct.
    EXPECT_NEAR(h.app->mainTuner().m_referenceFrequency.load(), 440.0, 1e-3);  // A is the root

    // In C the just A is a fifth and a major third from the root, 5/3: the reference follows.
    click(s->keyCell()->button(0));
    // The expected value is 440 divided by the just A's offset from equal temperament. Equal A
    // lies 2^0.75 above C and just A 5/3, so the factor is 2^0.75 * 3/5, about 1.00908, and the
    // reference rises to about 443.99 Hz. Against that reference the just A, some 15.6 cents below
    // the equal one, still sounds at 440.
    EXPECT_NEAR(h.app->mainTuner().m_referenceFrequency.load(), 440.0 * std::pow(2.0, 0.75) * 0.6, 1e-3);
    EXPECT_NEAR(h.app->secondTuner().m_referenceFrequency.load(), 440.0 * std::pow(2.0, 0.75) * 0.6, 1e-3);

    clickSegment(in<ui::SegmentedControl>(row(s->form(), "Tuning")), 0);
    EXPECT_FALSE(h.app->mainTuner().m_useCustomTemperament.load());
    // The lock is still set and the key is still C, yet switching the temperament off must bring
    // back exactly 440, with no correction left over.
    EXPECT_DOUBLE_EQ(h.app->mainTuner().m_referenceFrequency.load(), 440.0);
}

TEST_F(ScreenFixture, TheAccidentalRespellsTheKeyAndTheNoteNames) {
    // Both settings start on the flat side, so the checks below can pass only if the click changes
    // them.
    config.key_note_sharp.set(false);
    config.notation_type.set(NotationType::EnglishFlat);
    config.key_note.set(3.0f);
    auto* s = open(new KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()));
    EXPECT_EQ(s->keyCell()->button(3)->text(), QString::fromUtf8("E♭"));
    clickSegment(in<ui::SegmentedControl>(row(s->form(), "Accidentals")), 1);
    EXPECT_TRUE(config.key_note_sharp);
    EXPECT_EQ(config.notation_type, NotationType::EnglishSharp);
    // The notation's display name is a setting of its own and has to change together with the
    // type.
    EXPECT_EQ(config.notation_type_name, "English (♯)");
    // The same button is read again without reopening the screen: only the spelling of pitch class
    // 3 changes, not its position.
    EXPECT_EQ(s->keyCell()->button(3)->text(), QString::fromUtf8("D♯"));
}

TEST_F(ScreenFixture, TheAlternateTemperamentRowOpensTheListAndShowsTheChoiceOnReturn) {
    auto* s = open(new KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()));
    click(row(s->form(), "Alternate Temperament"));
    settle();
    // The cast gives null if some other screen is on top, and the assertion then stops the test
    // before the list is used.
    auto* list = qobject_cast<ui::TemperamentListScreen*>(nav->topController());
    ASSERT_NE(list, nullptr);
    list->activate(ui::TemperamentListScreen::Section::Factory, 5);
    // The name is read back from the settings, so the test doesn't depend on which temperament is
    // at index 5.
    const std::string chosen = config.custom_temperament;
    nav->pop(false);
    settle();
    EXPECT_EQ(in<ui::SegmentedControl>(row(s->form(), "Tuning"))->count(), 2);
    QWidget* link = row(s->form(), "Alternate Temperament");
    // The row may hold several labels, its title among them, so one label with exactly the chosen
    // name is enough.
    bool shown = false;
    for (auto* l : link->findChildren<QLabel*>())
        shown = shown || l->text() == QString::fromStdString(chosen);
    EXPECT_TRUE(shown);
}

TEST_F(ScreenFixture, InAPopoverTheScreenFillsItAgainAfterTheListGoes) {
    // The key screen is the root of its own navigation stack here, apart from the fixture's, so
    // the list is pushed inside the popover.
    auto* stack =
        new ui::NavigationController(new KeyTemperamentScreen(h.globals.config, h.app->temperaments(), h.documents()));
    ui::PopoverOptions o;
    o.anchor = &window;
    o.anchorRect = QRect(10, 10, 40, 40);
    ui::Presentation::popover(stack, o);
    settle();
    click(row(static_cast<KeyTemperamentScreen*>(stack->rootController())->form(), "Alternate Temperament"));
    settle();
    // Without the list on the stack the pop below would test nothing.
    ASSERT_EQ(stack->depth(), 2);
    stack->pop(true);  // the popover takes the key screen's size while the list slides out
    settle();
    // The width is compared once the slide has settled, so a screen left at an earlier size fails.
    EXPECT_EQ(stack->topController()->geometry().width(), stack->width());
}

}  // namespace
}  // namespace ov::test
