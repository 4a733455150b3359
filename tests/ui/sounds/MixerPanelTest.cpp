#include "ui/common/MixerPanel.h"
#include "ui/kit/UiScheduler.h"

#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "support/app/AppHarness.h"
#include "ui/controls/QuilSlider.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

TEST(MixerLevels, MetronomeGainAndDecibels) {
    EXPECT_FLOAT_EQ(mixer::gainFromDb(0), 1.0f);
    EXPECT_NEAR(mixer::gainFromDb(-40), 0.01f, 1e-7);
    EXPECT_FLOAT_EQ(mixer::gainFromDb(-90), 0.0f);
    EXPECT_FLOAT_EQ(mixer::dbFromGain(0), -90.0f);
    EXPECT_NEAR(mixer::dbFromGain(0.5f), -6.0206f, 1e-3);
}

class MixerOnApp : public ::testing::Test {
protected:
    MixerOnApp() {
        h.launch();
        h.clock.set(100);
        panel = std::make_unique<MixerPanel>(*h.app);
    }
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    std::unique_ptr<MixerPanel> panel;
};

TEST_F(MixerOnApp, LevelsAreStoredAndATinyMoveChangesNothing) {
    OVConfig& config = h.globals.config;
    panel->setMetronomeLevel(-40);
    EXPECT_NEAR(config.metro_gain, 0.01f, 1e-7);
    panel->setMetronomeLevel(0);
    EXPECT_FLOAT_EQ(config.metro_gain, 1.0f);
    panel->setInstrumentLevel(-12);
    EXPECT_FLOAT_EQ(config.instrument_volume, -12);
    emit panel->instrumentLevel()->touchDown();
    panel->setInstrumentLevel(-12 + 5e-7f);
    EXPECT_FALSE(panel->changedSincePress());
    config.metro_gain = 0;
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
#include "ui/controls/ArrayChoiceTableViewController.h"
#include "ui/kit/Button.h"

#include <fstream>

TEST(MixerInstrument, TheNameOpensTheChooserAndFollowsTheChoice) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Cello", "ClarinetSet");
    std::ofstream(h.dir / "resources" / "DefaultPresets" / "Cello.vrelpatch")
        << "<PatchConfig name=\"Cello\" sampleset_name=\"ClarinetSet\" category=\"Strings\"/>";
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.globals.config.last_used_page = MainPage::Sounds;
    QWidget window;
    window.resize(800, 600);
    auto* panel = new MixerPanel(*h.app, &window);
    panel->setGeometry(0, 0, 320, 600);
    window.show();
    h.scheduler.advance(0.5);
    panel->updateState();
    EXPECT_EQ(panel->instrumentButton()->text(), "Clarinet Full Range");
    QTest::mouseClick(panel->instrumentButton(), Qt::LeftButton);
    const auto lists = window.findChildren<ArrayChoiceTableViewController*>();
    ASSERT_EQ(lists.size(), 1);
    ArrayChoiceTableViewController* list = lists.first();
    const int cello = int(list->elements.indexOf("Cello"));
    ASSERT_GE(cello, 0);
    emit list->selected(cello);
    EXPECT_EQ(h.globals.config.patchname, "Cello");
    EXPECT_EQ(panel->instrumentButton()->text(), "Cello");  // at once, before the samples have loaded
}
