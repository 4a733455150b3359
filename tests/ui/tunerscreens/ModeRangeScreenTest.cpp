// Mode and range: segments that don't run in code order, explanations with the built-in widths, and each family
// keeping its own range and damping while the main detector takes the one in force.

#include "ScreenFixture.h"

#include "app/TunerAppDelegate.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/tuner/ModeRangeScreen.h"

namespace ov::test {
namespace {

using ui::ModeRangeScreen;
using ui::SegmentedControl;

// Controls are found by accessible name, matched exactly. An unknown name gives null, which the
// callers don't check, so the names used below must be those the screen sets.
SegmentedControl* control(ModeRangeScreen* s, const QString& name) {
    for (auto* seg : s->form()->findChildren<SegmentedControl*>())
        if (seg->accessibleName() == name) return seg;
    return nullptr;
}

// Explanations are recognised as wrapped, non-empty labels. isVisibleTo(s) leaves out those hidden
// within the screen, so a text that no longer applies isn't counted.
QStringList footers(ModeRangeScreen* s) {
    QStringList out;
    for (auto* l : s->form()->findChildren<QLabel*>())
        if (l->wordWrap() && !l->text().isEmpty() && l->isVisibleTo(s)) out << l->text();
    return out;
}

TEST(ModeRangeRules, SegmentsRunFromWideToFine) {
    const struct {
        int segment;
        SkillLevel range;
    } rows[] = {{0, SkillLevel::Wide}, {1, SkillLevel::Medium}, {2, SkillLevel::Fine}, {3, SkillLevel::UltraFine}};
    // Checking both directions on each row proves that the two functions undo each other, so a
    // stored range always selects the segment that sets it.
    for (const auto& r : rows) {
        EXPECT_EQ(ui::rangeForSegment(r.segment), r.range);
        EXPECT_EQ(ui::segmentForRange(r.range), r.segment);
    }
}

TEST(ModeRangeRules, ExplanationsCarryTheWidthsInWholeCents) {
    const struct {
        InstrumentFamily family;
        SkillLevel range;
        const char* starts;
    } rows[] = {
        {InstrumentFamily::Wind, SkillLevel::Wide, "±5 cents - For beginning"},
        {InstrumentFamily::Wind, SkillLevel::Medium, "±3 cents - For intermediate"},
        {InstrumentFamily::Wind, SkillLevel::UltraFine, "±1 cents - For professional"},
        {InstrumentFamily::Strings, SkillLevel::Wide, "±10 cents"},
        {InstrumentFamily::Strings, SkillLevel::Fine, "±2 cents"},  // 2.5 rounds to even
        {InstrumentFamily::Voice, SkillLevel::Wide, "To identify the correct note"},
    };
    // Only the beginning is compared, which leaves the rest of the wording free to change. A
    // failure prints the whole text.
    for (const auto& r : rows)
        EXPECT_TRUE(ui::rangeExplanation(r.family, r.range).startsWith(QString::fromUtf8(r.starts)))
            << ui::rangeExplanation(r.family, r.range).toStdString();
}

TEST_F(ScreenFixture, ChoosingAFamilyShowsAndAppliesItsOwnRangeAndDamping) {
    // The two families start with different ranges, so showing the wrong family's value can't go
    // unnoticed: Wide is segment 0 and Fine is segment 2.
    config.skill_mode.set(SkillLevel::Wide);
    config.skill_mode_string.set(SkillLevel::Fine);
    config.string_damp_mode.set(Damping::Slow);
    auto* s = open(new ModeRangeScreen(h.globals.config));
    EXPECT_EQ(control(s, "In-Tune Range")->currentIndex(), 0);

    // Changing the mode must reload the other two controls from the strings settings. Slow damping
    // is segment 0.
    clickSegment(control(s, "Mode"), 1);
    EXPECT_EQ(config.damp_mode, InstrumentFamily::Strings);
    EXPECT_EQ(control(s, "In-Tune Range")->currentIndex(), 2);
    EXPECT_EQ(control(s, "Damping")->currentIndex(), 0);
    EXPECT_TRUE(footers(s).contains(ui::rangeExplanation(InstrumentFamily::Strings, SkillLevel::Fine)));
    // The detector works with the strings row at Fine: 1 cent either side.
    EXPECT_EQ(h.app->mainTuner().m_instrumentFamily.load(), 1);
    // The table is in cents and the detector's window in hundreds of cents, hence the division by
    // 100. The first index is the family, 1 for strings, and the second picks the range.
    EXPECT_NEAR(h.app->mainTuner().m_inTuneWindow.load(), OVConfig::intune_cents[1][1] / 100.0f, 1e-6);

    // A new range for strings leaves the wind range alone.
    clickSegment(control(s, "In-Tune Range"), 3);
    // The screen writes to the setting of the family in force, and the detector's window follows
    // at once, now from column 2.
    EXPECT_EQ(config.skill_mode_string, SkillLevel::UltraFine);
    EXPECT_EQ(config.skill_mode, SkillLevel::Wide);
    EXPECT_NEAR(h.app->mainTuner().m_inTuneWindow.load(), OVConfig::intune_cents[1][2] / 100.0f, 1e-6);

    clickSegment(control(s, "Damping"), 2);
    EXPECT_EQ(config.string_damp_mode, Damping::Fast);
    // Wind damping keeps its value, as its range did above.
    EXPECT_EQ(config.wind_damp_mode, Damping::Normal);
    EXPECT_TRUE(footers(s).contains(ui::dampingExplanation(InstrumentFamily::Strings, Damping::Fast)));

    // Going back to wind shows its untouched settings again, Wide at segment 0 and Normal at
    // segment 1, although strings now hold UltraFine and Fast.
    clickSegment(control(s, "Mode"), 0);
    EXPECT_EQ(control(s, "In-Tune Range")->currentIndex(), 0);
    EXPECT_EQ(control(s, "Damping")->currentIndex(), 1);
}

}  // namespace
}  // namespace ov::test
