/*
 * Checks the tuner display options at two levels: ToneCalibration alone, stepped with made-up
 * times and levels, and TargetConfigController in a launched app. The calibrator turns the timbre
 * of a held note into a limit, while the screen is judged by what clicks, choices and played tones
 * do to the shared config.
 */
#include "app/SettingsStore.h"
#include "app/TunerAppDelegate.h"
#include "support/app/AppHarness.h"
#include "ui/SupportUi.h"
#include "ui/kit/Form.h"
#include "ui/kit/Slider.h"
#include "ui/tuner/TargetConfigController.h"
#include "ui/tuner/ToneCalibration.h"

#include <QTest>

using namespace ov;
using namespace ov::ui;

TEST(ToneCalibration, CatchesASteadyNoteAndEndsTwoSecondsOnOrWhenItStops) {
    struct Row {
        int heldTicks, endTick;  // ticks of 0.1 s
    };
    // Both conditions must hold to end. With 10 held ticks the note is caught at tick 0 and gone
    // at tick 10, but tick 20 is exactly 2 s on, so tick 21 is the first one late enough. With 50
    // the time is long up, and the first silent tick, 50, ends it.
    for (Row r : {Row{10, 21}, {50, 50}}) {  // more than 2 s after the catch; or the first tick without the note
        ToneCalibration cal;
        cal.start();
        int ended = -1;
        for (int i = 0; i < 100 && ended < 0; ++i) {
            const bool playing = i < r.heldTicks;
            cal.step(playing ? 3.2f : -1, playing, playing ? 45 : 0, i * 0.1);
            if (!cal.running()) ended = i;
        }
        EXPECT_EQ(ended, r.endTick) << r.heldTicks;
    }
    ToneCalibration silent;
    silent.start();
    for (double t = 0; t < 30; t += 0.1)
        silent.step(-1, false, 0, t);
    EXPECT_TRUE(silent.running());  // nothing played: it waits for the button
}

TEST(ToneCalibration, TheLimitOnlyGrows) {
    ToneCalibration cal;
    cal.start();
    // A fraction goes up to the next whole limit, 3.2 to 4 and 5.5 to 6; nullopt means the limit
    // stays as it is.
    EXPECT_EQ(cal.step(3.2f, true, 40, 0), 4.0f);
    EXPECT_EQ(cal.step(2.0f, true, 40, 0.1), std::nullopt);
    EXPECT_EQ(cal.step(5.5f, true, 40, 0.2), 6.0f);
}

namespace {
class DisplayOptionsTest : public ::testing::Test {
protected:
    DisplayOptionsTest() : scope(h.scheduler) { h.launch(); }
    OVConfig& config() { return h.globals.config; }
    // The caller owns the screen, so it is destroyed at the end of the test body, before the
    // fixture's scope and harness.
    std::unique_ptr<TargetConfigController> open(TunerDisplayOwner owner) {
        auto c = std::make_unique<TargetConfigController>(config(), h.app->mainTuner(), owner);
        c->resize(400, 640);
        c->show();
        return c;
    }
    test::AppHarness h;
    ScopedUiScheduler scope;
};
}  // namespace

TEST_F(DisplayOptionsTest, TheChoiceSetsTheOwnersPairAndSharedRowsAreShared) {
    auto screen = open(TunerDisplayOwner::AnalysisPage);
    screen->setDisplayChoice(2);
    EXPECT_TRUE(config().show_analysis_tuner && config().show_tunerbar_analysis);
    EXPECT_TRUE(config().show_tunerpage_tuner && !config().show_tunerbar_tuner);  // the tuner page's stay
    screen->setDisplayChoice(0);
    EXPECT_FALSE(config().show_analysis_tuner || config().show_tunerbar_analysis);
    EXPECT_EQ(screen->displayChoice(), 0);

    // A click on a face switch writes the one shared setting, which is then saved within a minute.
    h.app->saveAllConfig();
    QWidget* row = screen->form()->rowNamed("Show Smiling Face");
    ASSERT_NE(row, nullptr);
    const bool before = config().show_smile;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_NE(config().show_smile, before);
    EXPECT_TRUE(h.app->settings().savePending());
}

TEST_F(DisplayOptionsTest, SensitivityShowsTheStoredValueOnAWholeSlider) {
    config().timbre_limit.set(6.5f);
    auto screen = open(TunerDisplayOwner::TunerPage);
    // Only the slider's position is rounded; the text below still shows the stored 6.5.
    EXPECT_DOUBLE_EQ(screen->sensitivitySlider()->value(), 6);  // ties to even
    EXPECT_EQ(screen->sensitivityText(), "6.5");
    QTest::mouseDClick(screen->sensitivitySlider(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(config().timbre_limit, 9);  // the declared default
}

TEST_F(DisplayOptionsTest, CalibrationTakesTheLoudNoteAndStopsWithItsScreen) {
    auto run = [this](double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            h.play(220, 0.1, 0.5f);
            h.scheduler.advance(0.1);
        }
    };
    auto screen = open(TunerDisplayOwner::TunerPage);
    config().timbre_limit.set(16.0f);  // above this soft tone's, so a caught note must change it
    screen->toggleCalibration();
    EXPECT_EQ(screen->sensitivityLabel(), "Perform your lowest note loudly...");
    run(1.5);
    // The limit may only grow within one run, but a new run does not start from the stored 16, so
    // it can come out lower.
    EXPECT_LT(config().timbre_limit, 16.0f);
    // The tone has neither stopped nor lasted two seconds since it was caught, so the calibration
    // is still running and this call stops it instead of starting another.
    screen->toggleCalibration();
    EXPECT_FALSE(screen->calibrating());

    screen->toggleCalibration();
    screen->hide();  // leaving the screen ends the calibration
    EXPECT_FALSE(screen->calibrating());
    config().timbre_limit.set(16.0f);
    run(1.5);
    EXPECT_FLOAT_EQ(config().timbre_limit, 16.0f);
}
