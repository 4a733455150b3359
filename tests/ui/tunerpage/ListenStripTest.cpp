/*
 * Drives the listen strip with real mouse and key events inside a launched application and checks
 * both what it shows and what it changes. A click on the listen button starts pitch tracking and
 * fades in the guide controls; the interval buttons then switch guides in the session, or open a
 * wheel picker that sets their intervals. Time moves only when a test advances the scheduler, so
 * fades and wheel movements need an advance before their end state is read.
 */
#include "app/TunerAppDelegate.h"
#include "app/voices/ListenMode.h"
#include "model/OVConfig.h"
#include "support/app/AppHarness.h"
#include "ui/common/ListenStrip.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/kit/WheelPicker.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

class ListenStripTest : public ::testing::Test {
protected:
    ListenStripTest() {
        // The strip is built from the application's globals, listen mode, audio policy and voices,
        // so the launch has to come before it.
        h.launch();
        window.resize(400, 600);
        strip = new ListenStrip(h.app->globals().config, h.app->globals().session, h.app->listenMode(),
                                h.app->audioPolicy(), h.app->voices(), &window);
        strip->setGeometry(0, 0, 120, 560);
        window.show();
    }
    void advance(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
            h.scheduler.advance(1.0 / 60);
    }
    OVConfig& config() { return h.globals.config; }
    SessionState& session() { return h.globals.session; }

    // The window is destroyed before the scheduler scope and the harness, so the strip, its child,
    // goes while the objects it was given still exist.
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    ListenStrip* strip = nullptr;
};

TEST_F(ListenStripTest, ListeningShowsTheGuideControlsWhichSwitchTheirVoices) {
    EXPECT_EQ(opacityOf(strip->controls()), 0.0);
    QTest::mouseClick(strip->listenButton(), Qt::LeftButton);
    EXPECT_TRUE(h.app->listenMode().pitchTrackerListening());
    EXPECT_TRUE(strip->listenButton()->isChecked());
    // Tracking starts with the click itself, but the controls reach full opacity only after the
    // fade has had its time.
    advance(0.5);
    EXPECT_EQ(opacityOf(strip->controls()), 1.0);
    // Without headphones the hint says they help.
    EXPECT_TRUE(strip->headphoneHintShown());
    // "Follow key" only matters with another temperament.
    EXPECT_FALSE(strip->keyFollowButton()->isVisibleTo(&window));
    EXPECT_TRUE(strip->holdFirstButton()->isVisibleTo(&window));

    // Defaults: the first guide on at a unison, the others off at a third and a fifth.
    EXPECT_EQ(strip->intervalButton(0)->text(), QStringLiteral("U"));
    EXPECT_EQ(strip->intervalButton(2)->text(), QStringLiteral("+P5"));
    // This guide starts off, so the first click turns it on and the second off again. Session and
    // button are both checked, since they must agree.
    QTest::mouseClick(strip->intervalButton(1), Qt::LeftButton);
    EXPECT_TRUE(session().listenGuides->on[1]);
    EXPECT_TRUE(strip->intervalButton(1)->isChecked());
    QTest::mouseClick(strip->intervalButton(1), Qt::LeftButton);
    EXPECT_FALSE(session().listenGuides->on[1]);

    QTest::mouseClick(strip->listenButton(), Qt::LeftButton);
    EXPECT_FALSE(h.app->listenMode().pitchTrackerListening());
    advance(0.5);
    EXPECT_EQ(opacityOf(strip->controls()), 0.0);
}

TEST_F(ListenStripTest, ThePickerSetsTheIntervals) {
    QTest::mouseClick(strip->listenButton(), Qt::LeftButton);
    advance(0.5);
    // A right click is the mouse's long press.
    QTest::mouseClick(strip->intervalButton(0), Qt::RightButton);
    advance(0.5);
    WheelPicker* picker = strip->intervalPicker();
    // ASSERT stops the test here, because the picker is dereferenced from the next line on.
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->columnCount(), 3);
    // Rows start an octave below the unison: row 12 is 0 semitones, so a major third of 4
    // semitones is row 16. Columns follow the guides, so column 1 is the second guide.
    EXPECT_EQ(picker->selectedRow(1), 4 + 12);  // the major third of the second guide
    picker->setFocus();
    // One step down in the first column goes from the unison to 1 semitone.
    QTest::keyClick(picker, Qt::Key_Down);
    // The wheel gets time to settle on its new row before the session is read.
    advance(1.0);
    EXPECT_EQ(session().listenGuides->interval[0], 1.0f);
    EXPECT_EQ(strip->intervalButton(0)->text(), QStringLiteral("+m2"));
}
