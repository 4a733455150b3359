/*
 * Drives the calibration screen inside a launched app, with played tones and a scheduler advanced
 * by hand. A finished measurement stores the reference divided by the measured frequency as the
 * ratio, and the detector then runs at that ratio times the device rate. The tests read both the
 * stored config value and the detector's rate, so a ratio that is saved but not applied shows up.
 */
#include "app/TunerAppDelegate.h"
#include "app/TuningController.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/tuner/CalibrationViewController.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {
class CalibrationTest : public ::testing::Test {
protected:
    CalibrationTest() : scope(h.scheduler) {
        h.launch();
        screen = std::make_unique<CalibrationViewController>(h.globals.config, h.app->tuning(), h.app->mainTuner());
        screen->resize(420, 520);
        screen->show();
    }
    /// Plays a tone (0 Hz: silence) while the screen's timers run.
    void play(double hz, double seconds) {
        // Adding 0.5 rounds to the nearest tick, so 1.5 s gives 15 steps and a product just short
        // of a whole number loses none.
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
            h.play(hz > 0 ? hz : 100, 0.1, hz > 0 ? 0.3f : 0.0f);
            h.scheduler.advance(0.1);
        }
    }
    double detectorRate() const { return h.app->mainTuner().sampleRate(); }
    double deviceRate() const { return h.app->tuning().deviceSampleRate(); }
    double storedRatio() const { return h.globals.config.calibration_ratio; }

    // The order matters: scope is built from h.scheduler, and screen, declared last, is destroyed
    // before the app objects it was constructed with.
    test::AppHarness h;
    ScopedUiScheduler scope;
    std::unique_ptr<CalibrationViewController> screen;
};
}  // namespace

TEST_F(CalibrationTest, ASteadyToneGivesTheRatioOfReferenceToMeasurement) {
    screen->setReferenceFrequency(440);
    screen->startCalibration();
    EXPECT_DOUBLE_EQ(detectorRate(), deviceRate());  // measured at the device's own rate
    play(438, 7);
    EXPECT_FALSE(screen->calibrating());
    EXPECT_NEAR(storedRatio(), 440.0 / 438.0, 2e-5);
    EXPECT_EQ(screen->ratioText(), "1.00457");
    EXPECT_NEAR(detectorRate(), storedRatio() * deviceRate(), 1e-6);
}

TEST_F(CalibrationTest, CancellingOrAToneThatStopsStoresNothingAndPutsTheRatioBack) {
    screen->setRatio(1.01);
    EXPECT_NEAR(detectorRate(), 1.01 * deviceRate(), 1e-6);
    screen->setReferenceFrequency(440);

    screen->startCalibration();
    play(438, 2);  // settling
    screen->calibratePressed();
    EXPECT_FALSE(screen->calibrating());
    EXPECT_DOUBLE_EQ(storedRatio(), 1.01);
    EXPECT_NEAR(detectorRate(), 1.01 * deviceRate(), 1e-6);

    screen->startCalibration();
    play(438, 1.5);
    // Tone and silence add up to 7.5 s, more than the 7 s that complete a measurement of a steady
    // tone, so elapsed time alone must not finish it.
    play(0, 6);  // the tone has stopped when the 5 s are up
    EXPECT_TRUE(screen->calibrating());
    EXPECT_TRUE(screen->waitingForTone());
    EXPECT_DOUBLE_EQ(storedRatio(), 1.01);
    screen->hide();  // leaving ends it and gives the detector its ratio again
    EXPECT_FALSE(screen->calibrating());
    EXPECT_NEAR(detectorRate(), 1.01 * deviceRate(), 1e-6);
}

TEST_F(CalibrationTest, OnlyPositiveValuesAreTaken) {
    screen->setRatio(1.002);
    // NaN fails every ordered comparison, so a guard written as value <= 0 would let it through.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        screen->setRatio(bad);
        screen->setReferenceFrequency(bad);
    }
    EXPECT_DOUBLE_EQ(storedRatio(), 1.002);
    EXPECT_DOUBLE_EQ(screen->referenceFrequency(), 0);
    screen->startCalibration();  // no reference: an alert, no measuring
    EXPECT_FALSE(screen->calibrating());
    EXPECT_NE(Presentation::top(screen.get()), nullptr);
    screen->resetPressed();
    EXPECT_EQ(screen->ratioText(), "1.00000");
    EXPECT_DOUBLE_EQ(detectorRate(), deviceRate());
}
