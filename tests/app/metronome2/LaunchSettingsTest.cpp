#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <vector>

#include "app/MetronomeController.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

void saveConfig(test::AppHarness& h) {
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(h.globals.config.saveConfig(h.documents() / ".config.xml"));
}

// The stored tempo and meter reach the engine at launch, before anything on the metronome page is touched.
TEST(MetronomeLaunch, StoredTempoAndMeterPlayFromTheFirstStart) {
    test::AppHarness h;
    h.globals.config.tempo.set(90.0);
    h.globals.config.metro_meter_code.set(202);
    h.globals.config.metro_subdiv_code.set(106);
    saveConfig(h);
    TunerAppDelegate& app = h.launch();
    QuilAudio::Metronome& m = app.writableEngine().metronome();
    EXPECT_DOUBLE_EQ(m.requestedTempo(), 90.0);
    EXPECT_EQ(m.requestedBeatsPerBar(), 3);
    EXPECT_EQ(m.subdivision(), 2);

    m.loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    app.setMetronomeEnabled(true);
    // Eighths at 90 BPM: a click every 48000 × 60 / 90 / 2 = 16000 frames.
    const double pulse = test::AppHarness::kRate * 60.0 / 90.0 / 2.0;
    const auto onsets = h.clickOnsets(std::int64_t(pulse * 8));
    ASSERT_GE(onsets.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(onsets[k] - onsets[0], pulse * double(k), 1.0) << "click " << k;
}

TEST(MetronomeLaunch, BasicPageInUseComesBackAtLaunch) {
    test::AppHarness h;
    h.globals.config.use_basic_met.set(true);
    h.globals.config.tempo.set(100.0);
    saveConfig(h);
    TunerAppDelegate& app = h.launch();
    QuilAudio::Metronome& m = app.writableEngine().metronome();
    EXPECT_TRUE(h.globals.config.use_basic_met);
    EXPECT_EQ(&h.globals.config.getCurrentMetroGroup(), &h.globals.config.basicGroup);
    EXPECT_EQ(m.requestedBeatsPerBar(), 1);
    EXPECT_DOUBLE_EQ(m.requestedTempo(), 100.0);
}

// The pages' entry points on the running application: the one catalogue, published for code without the
// delegate, and the tuner thresholds written into the main detector.
TEST(MetronomeLaunch, CatalogueAndTunerSettingsThroughTheDelegate) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(h.globals.meterSubdivInfo, &app.meterSubdivInfo());
    EXPECT_EQ(app.meterSubdivInfo().meterStringForCode(202), "3/4");
    app.updateSettingsForDamp(InstrumentFamily::Strings, Damping::Slow, SkillLevel::UltraFine);
    EXPECT_EQ(app.mainTuner().m_instrumentFamily.load(), 1);
    EXPECT_FLOAT_EQ(app.mainTuner().m_inTuneWindow.load(), 0.01f);
    EXPECT_NEAR(app.mainTuner().m_mediumDecay.load(), 0.9, 1e-6);
}

}  // namespace
}  // namespace ov
