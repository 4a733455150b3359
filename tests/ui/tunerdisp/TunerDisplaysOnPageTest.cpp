/*
 * Runs the tuner page with its displays inside a launched application and checks that sound and
 * settings reach them. Tones go in through the harness in short blocks while the scheduler is
 * moved on by the same time, so detection and animation keep pace. The tests then read the offset,
 * sign, idle state and thresholds from the target and the bar, which are looked up among the
 * children of the page's display slot. After a setting is written, updateViewStates has to run
 * before the displays are checked.
 */
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/common/Screens.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/tuner/TunerDisplays.h"
#include "ui/tuner/TunerPageParts.h"
#include "ui/tuner/TunerViewController.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {

// The page needs a Screens to refer to; these tests open no other page, so the calls do nothing.
class NoScreens : public Screens {
public:
    void showPage(MainPage) override {}
    void dismissTop() override {}
};

/// The real tuner page with the real displays, on a whole application with a tone coming in.
class TunerDisplaysOnPageTest : public ::testing::Test {
protected:
    TunerDisplaysOnPageTest() {
        // Launching comes first, because the displays and services below are built from h.app.
        h.launch();
        window.resize(1024, 768);
        TunerPageParts parts;
        addTunerDisplays(parts, h.globals.config, h.app->mainTuner());
        page = new TunerViewController(screens, makeTunerServices(*h.app), std::move(parts), &window);
        page->setGeometry(window.rect());
        window.show();
        advance(0.1);
        // findChild gives null when there is no such display, so the first test asserts both
        // pointers before using them.
        target = page->displaySlot()->findChild<PitchTargetViewNew*>();
        bar = page->displaySlot()->findChild<PitchTunerBar*>();
    }
    void play(double hz, double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            // A frequency of 0 plays silence at level 0 while time still passes, which is how a
            // test lets the tone end.
            h.play(hz, 0.05, hz > 0 ? 0.3f : 0.0f);
            advance(0.05);
        }
    }
    void advance(double seconds) {
        QCoreApplication::processEvents();
        // The 1e-9 keeps rounding in the summed t from adding a frame: 0.05 s is exactly three
        // frames of 1/60 s.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
            h.scheduler.advance(1.0 / 60);
    }
    OVConfig& config() { return h.globals.config; }

    // Members are destroyed in reverse order: the window goes first and takes the page with it,
    // while the screens, scheduler and application the page refers to still exist.
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    NoScreens screens;
    QWidget window;
    TunerViewController* page = nullptr;
    PitchTargetViewNew* target = nullptr;
    PitchTunerBar* bar = nullptr;
};

}  // namespace

TEST_F(TunerDisplaysOnPageTest, A442ShowsASharpRingThenTheBarAndRestsWhenSilent) {
    ASSERT_NE(target, nullptr);
    ASSERT_NE(bar, nullptr);
    play(442.0, 2.5);
    EXPECT_NEAR(target->offsetCents(), 7.85, 0.3);  // 1200 log2(442 / 440)
    EXPECT_TRUE(target->showsRing());               // beyond the wind's 5.5 in-tune cents
    EXPECT_EQ(target->signShown(), 1);
    EXPECT_FALSE(target->isIdle());

    config().show_tunerbar_tuner.set(true);
    page->updateViewStates();
    play(438.0, 2.5);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(target->isVisible());
    EXPECT_NEAR(bar->offsetCents(), -7.89, 0.3);
    EXPECT_LT(bar->barCentreX(), bar->width() / 2.0);
    EXPECT_EQ(bar->noteText(), QStringLiteral("A"));

    play(0, 1.0);
    EXPECT_TRUE(bar->isIdle());
    // Frames alone, with no more audio, give running animations time to end.
    advance(1.0);
    EXPECT_FALSE(bar->animating());
}

TEST_F(TunerDisplaysOnPageTest, AChangeOfSkillReachesTheTargetAndTheBar) {
    config().skill_mode.set(SkillLevel::Wide);
    // Showing the bar and then the target makes both the current display once after the change of
    // skill, and the bar must keep its new thresholds after it is hidden.
    config().show_tunerbar_tuner.set(true);
    page->updateViewStates();
    config().show_tunerbar_tuner.set(false);
    page->updateViewStates();
    EXPECT_EQ(target->thresholds().skill, 3);
    EXPECT_EQ(bar->thresholds().skill, 3);
    EXPECT_FLOAT_EQ(bar->legend().tuneCentsMax(), 30);
}
