/*
 * Checks the mixer panel against the settings it stores, the system volume it mirrors and the
 * choosers its buttons open. The panel gets what it needs from makeMixerServices on a launched
 * harness. Levels are moved through its setters or by synthetic mouse drags, and the results are
 * read from the config, the fake system volume or the sliders. Whether a control is being held
 * matters throughout: it decides what isControlActive reports, and a system volume reported during
 * a drag reaches the slider only after release.
 */
#include "ui/common/MixerPanel.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/SoundsPage.h"

#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "support/app/AppHarness.h"
#include "ui/controls/QuilSlider.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

// Gain is 10^(dB / 20), so -40 gives 0.01 and a gain of 0.5 gives about -6.02 dB. The bottom is a
// special case: -90 dB means a gain of exactly 0, not the 0.00003 of the formula, and a gain of 0
// comes back as -90 instead of minus infinity.
TEST(MixerLevels, MetronomeGainAndDecibels) {
    EXPECT_FLOAT_EQ(mixer::gainFromDb(0), 1.0f);
    EXPECT_NEAR(mixer::gainFromDb(-40), 0.01f, 1e-7);
    EXPECT_FLOAT_EQ(mixer::gainFromDb(-90), 0.0f);
    EXPECT_FLOAT_EQ(mixer::dbFromGain(0), -90.0f);
    EXPECT_NEAR(mixer::dbFromGain(0.5f), -6.0206f, 1e-3);
}

// The panel is declared last, so it is destroyed first, while the scheduler scope and the app it
// was built from still exist.
class MixerOnApp : public ::testing::Test {
protected:
    MixerOnApp() {
        h.launch();
        h.clock.set(100);
        panel = std::unique_ptr<MixerPanel>(makeMixerPanel(makeMixerServices(*h.app)));
    }
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    std::unique_ptr<MixerPanel> panel;
};

TEST_F(MixerOnApp, LevelsAreStoredAndATinyMoveChangesNothing) {
    OVConfig& config = h.globals.config;
    // The two levels are stored in different units: the metronome's as a linear gain, the
    // instrument's as decibels.
    panel->setMetronomeLevel(-40);
    EXPECT_NEAR(config.metro_gain, 0.01f, 1e-7);
    panel->setMetronomeLevel(0);
    EXPECT_FLOAT_EQ(config.metro_gain, 1.0f);
    panel->setInstrumentLevel(-12);
    EXPECT_FLOAT_EQ(config.instrument_volume, -12);
    // The press marks the point from which changedSincePress counts, so it has to come before the
    // small move.
    emit panel->instrumentLevel()->touchDown();
    // Near -12 neighbouring floats lie about 9.5e-7 apart, so this sum lands on the next one: a
    // different value, but too close to count as a change.
    panel->setInstrumentLevel(-12 + 5e-7f);
    EXPECT_FALSE(panel->changedSincePress());
    // Writes the setting behind the panel's back; updateState then has to pull it in and show
    // silence as -90.
    config.metro_gain.set(0);
    panel->updateState();
    EXPECT_FLOAT_EQ(panel->metronomeLevel()->value(), -90);
}

TEST_F(MixerOnApp, AHeldControlCountsAsInUseOnceMovedOrHeldPastASecond) {
    emit panel->instrumentLevel()->touchDown();
    h.clock.advance(1.0);
    EXPECT_FALSE(panel->isControlActive());
    h.clock.advance(0.1);
    EXPECT_TRUE(panel->isControlActive());
    emit panel->instrumentLevel()->touchUpInside();
    EXPECT_FALSE(panel->isControlActive());
    emit panel->instrumentLevel()->touchDown();
    panel->setInstrumentLevel(-3);
    EXPECT_TRUE(panel->isControlActive());
}

#include "quilaudio/sampler/PatchConfig.h"
#include "ui/ListRows.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"

#include <fstream>

TEST(MixerInstrument, TheNameOpensTheChooserAndFollowsTheChoice) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Cello", "ClarinetSet");
    // The preset is written before launch(), so that the app finds Cello with its sample set when
    // it starts.
    std::ofstream(h.dir / "resources" / "DefaultPresets" / "Cello.vrelpatch")
        << "<PatchConfig name=\"Cello\" sampleset_name=\"ClarinetSet\" category=\"Strings\"/>";
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.globals.config.last_used_page.set(MainPage::Sounds);
    QWidget window;
    window.resize(800, 600);
    auto* panel = makeMixerPanel(makeMixerServices(*h.app), &window);
    panel->setGeometry(0, 0, 320, 600);
    window.show();
    // Gives the starting instrument time to load before the button's name is read.
    h.scheduler.advance(0.5);
    panel->updateState();
    EXPECT_EQ(panel->instrumentButton()->text(), "Clarinet Full Range");
    QTest::mouseClick(panel->instrumentButton(), Qt::LeftButton);
    // The chooser opens inside this window, so its list can be found among the window's
    // descendants. Exactly one must be there.
    const auto lists = window.findChildren<ListView*>();
    ASSERT_EQ(lists.size(), 1);
    ListView* list = lists.first();
    const ListIndex cello = listIndexOf(*list, "Cello");
    ASSERT_GE(cello.row, 0);
    list->tapRow(cello);
    EXPECT_EQ(h.globals.config.patchname, "Cello");
    EXPECT_EQ(panel->instrumentButton()->text(), "Cello");  // at once, before the samples have loaded
}

#include "platform/SystemVolume.h"
#include "support/app/FakeSystemVolume.h"
#include "ui/kit/Presentation.h"
#include "ui/metronome/screens/MetronomeScreens.h"
#include "ui/metronome/screens/MetronomeSoundChooser.h"
#include "ui/shell/MetronomeWiring.h"

#include <optional>

using test::FakeSystemVolume;

TEST(MixerSystemVolume, FollowsTheMachineAndADragSetsItAndCountsAsHeld) {
    test::AppHarness h;
    FakeSystemVolume machine;
    machine.volume = 0.5;
    // Handed over before launch(), so that the app starts on the fake volume.
    h.systemVolume = &machine;
    h.launch();
    h.clock.set(100);
    ScopedUiScheduler scope{h.scheduler};
    const std::unique_ptr<MixerPanel> owned(makeMixerPanel(makeMixerServices(*h.app)));
    MixerPanel& panel = *owned;
    panel.resize(320, 900);
    panel.show();
    QuilSlider* slider = panel.systemVolumeSlider();
    EXPECT_TRUE(slider->isEnabled());
    // The machine's volume runs from 0 to 1, the slider from 0 to 100.
    EXPECT_FLOAT_EQ(slider->value(), 50);
    machine.report(0.3);  // the volume keys, or another program
    EXPECT_FLOAT_EQ(slider->value(), 30);

    const int y = slider->height() / 2;
    // The drag goes right in steps of 8 pixels, so the requested volume must rise above the 0.3
    // last reported. The last request has to match the slider, whatever volume the pixels come to.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, y));
    for (int x = 104; x <= 160; x += 8)
        QTest::mouseMove(slider, QPoint(x, y));
    ASSERT_FALSE(machine.requested.empty());
    EXPECT_GT(machine.requested.back(), 0.3);
    EXPECT_NEAR(machine.requested.back(), slider->value() / 100.0, 1e-6);
    EXPECT_TRUE(panel.isControlActive()) << "dragging the system volume holds back the page's pulls";
    const float dragged = slider->value();
    machine.report(0.31);  // a late echo of an earlier step does not pull the slider back under the finger
    EXPECT_FLOAT_EQ(slider->value(), dragged);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(160, y));
    EXPECT_FALSE(panel.isControlActive());
    // The 0.31 reported during the drag was held back, not lost: on release it replaces the
    // dragged value.
    EXPECT_FLOAT_EQ(slider->value(), 31) << "let go, it shows where the server put it";

    // The server goes: the slider stays in place, disabled, and a drag asks nothing of it.
    machine.report(std::nullopt);
    EXPECT_FALSE(slider->isEnabled());
    // The count is taken before the drag, because requests from the earlier drag are still in the
    // list.
    const size_t asked = machine.requested.size();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(slider, QPoint(200, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(200, y));
    EXPECT_EQ(machine.requested.size(), asked);
    // A new report is enough to bring the slider back to life with the current value.
    machine.report(0.8);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_FLOAT_EQ(slider->value(), 80);
}

TEST(MixerMetronomeSound, TheButtonOpensTheClickChooserAndNamesTheChosenSound) {
    test::AppHarness h;
    h.addClickSet("Wood Block");
    h.addClickSet("Cowbell");
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    window.resize(800, 900);
    auto* panel = makeMixerPanel(makeMixerServices(*h.app), &window);
    panel->setGeometry(0, 0, 320, 900);
    window.show();
    EXPECT_FALSE(panel->metronomeSoundButton()->isEnabled()) << "nothing to open without the metronome's screens";
    // Captures h by reference, which holds because h is declared before the window and so outlives
    // the panel inside it.
    panel->setMetronomeSoundChooser(
        [&h](QWidget* anchor) { return presentMetronomeSoundChooser(metronomeContext(*h.app), anchor); });
    ASSERT_TRUE(panel->metronomeSoundButton()->isEnabled());

    QTest::mouseClick(panel->metronomeSoundButton(), Qt::LeftButton);
    const auto choosers = window.findChildren<MetronomeSoundChooser*>();
    ASSERT_EQ(choosers.size(), 1);
    const int cowbell = int(choosers.first()->clickSets().indexOf("Cowbell"));
    ASSERT_GE(cowbell, 0);
    // Chooses by index in the chooser's own list, so the test does not depend on how the click
    // sets are ordered.
    choosers.first()->chooseClickSet(cowbell);
    // A second press closes it, and the button names the sound now loaded.
    QTest::mouseClick(panel->metronomeSoundButton(), Qt::LeftButton);
    Presentation* top = Presentation::top(&window);
    // The clock is not advanced after the second press, so a presentation that is still closing is
    // accepted as well as none.
    EXPECT_TRUE(!top || top->isDismissing());
    EXPECT_EQ(panel->metronomeSoundButton()->text(), "Cowbell");
}

TEST_F(MixerOnApp, OnALowWindowTheStripsScrollAndADragStillMovesALevel) {
    panel->resize(320, 300);
    panel->show();
    QuilSlider* level = panel->metronomeLevel();
    ASSERT_TRUE(level->isVisible());
    // The strips keep their height: the later ones lie below the window, to be scrolled to.
    EXPECT_GT(panel->systemVolumeSlider()->mapTo(panel.get(), QPoint(0, 0)).y(), panel->height());
    const float before = level->value();
    const int y = level->height() / 2;
    // The drag runs sideways at the slider's mid-height, 160 pixels to the left in steps of 10.
    // Inside a scrolling area it must still reach the slider, and only the direction of the change
    // is checked, not its size.
    QTest::mousePress(level, Qt::LeftButton, {}, QPoint(200, y));
    for (int x = 190; x >= 40; x -= 10)
        QTest::mouseMove(level, QPoint(x, y));
    QTest::mouseRelease(level, Qt::LeftButton, {}, QPoint(40, y));
    EXPECT_LT(level->value(), before);
}
