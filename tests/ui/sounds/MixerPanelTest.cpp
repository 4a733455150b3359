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
