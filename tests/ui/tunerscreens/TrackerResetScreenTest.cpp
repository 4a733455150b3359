// Tracker reset: the preset shown and its own time, moved or restored, reaching the detector at once.

#include "ScreenFixture.h"

#include "app/TunerAppDelegate.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Slider.h"
#include "ui/tuner/TrackerResetScreen.h"

namespace ov::test {
namespace {

using ui::TrackerResetScreen;

// Works the reset screen through its segments and slider, and checks that a change lands in the
// setting of the chosen preset and in the main tuner's m_groupGapTime with no further call. Each
// preset keeps a time of its own, so switching presets moves the slider without altering the
// other's time.
TEST_F(ScreenFixture, TheSliderSetsTheTimeOfThePresetInForceOnly) {
    config.pitch_stats_reset_mode.set(PitchStatsReset::Slow);
    config.pitch_stats_slowreset.set(2.0f);
    auto* s = open(new TrackerResetScreen(h.globals.config));
    auto* seg = in<ui::SegmentedControl>(row(s->form(), "Reset"));
    EXPECT_EQ(seg->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(s->slider()->value(), 2.0);

    // Three steps up from the keyboard: 2.3 s.
    s->slider()->setFocus();
    // Each key press adds 0.1, so 2.0 ends at 2.3; the sum is in floating point, hence the
    // tolerance.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(s->slider(), Qt::Key_Right);
    EXPECT_NEAR(config.pitch_stats_slowreset, 2.3f, 1e-5);
    EXPECT_FLOAT_EQ(config.pitch_stats_fastreset, 0.6f);
    EXPECT_NEAR(h.app->mainTuner().m_groupGapTime.load(), 2.3f, 1e-5);
    EXPECT_EQ(in<ui::FitLabel>(row(s->form(), "Time"))->text(), "2.3 sec");

    clickSegment(seg, 0);
    EXPECT_EQ(config.pitch_stats_reset_mode, PitchStatsReset::Fast);
    // The setting is a float, and 0.6f widened to double is not 0.6, so the literal must keep its
    // suffix.
    EXPECT_DOUBLE_EQ(s->slider()->value(), 0.6f);
    EXPECT_NEAR(h.app->mainTuner().m_groupGapTime.load(), 0.6f, 1e-6);
}

TEST_F(ScreenFixture, ADoubleClickRestoresThePresetsDefault) {
    config.pitch_stats_reset_mode.set(PitchStatsReset::Fast);
    config.pitch_stats_fastreset.set(3.0f);
    auto* s = open(new TrackerResetScreen(h.globals.config));
    QTest::mouseDClick(s->slider(), Qt::LeftButton, {}, s->slider()->rect().center());
    EXPECT_FLOAT_EQ(config.pitch_stats_fastreset, 0.6f);
    EXPECT_FLOAT_EQ(h.app->mainTuner().m_groupGapTime.load(), 0.6f);
    EXPECT_DOUBLE_EQ(s->slider()->value(), double(0.6f));
}

}  // namespace
}  // namespace ov::test
