/*
 * Launches the app in a test harness and checks that stored metronome settings reach the engine:
 * when written while the app is up, when read from the configuration file at launch, and for the
 * pan also in the samples that come out. The tests write to the harness's configuration and read
 * the engine's settings back with no call in between. launch() returns a reference, so each
 * harness stays in scope for as long as its app is used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

const QuilAudio::MetronomeSettings& metronomeOf(TunerAppDelegate& app) { return app.engine().metronome().settings(); }

// A stored setting written anywhere reaches the metronome without a further call.
TEST(MetronomeApplier, WrittenSettingsReachTheMetronome) {
    struct Case {
        const char* what;
        std::function<void(OVConfig&)> write;
        std::function<bool(const QuilAudio::MetronomeSettings&)> shows;
    };
    // The stored pan runs from 0 to 1 and the engine's from -1 to 1, so 0 must arrive as -1.
    // Quantized changes arrive inverted, as applyAtOnce being false.
    const Case cases[] = {
        {"level", [](OVConfig& c) { c.metro_gain.set(0.25f); },
         [](const QuilAudio::MetronomeSettings& s) { return s.gain == 0.25f; }},
        {"pan left", [](OVConfig& c) { c.metro_pan.set(0.0f); },
         [](const QuilAudio::MetronomeSettings& s) { return s.pan == -1.0f; }},
        {"pan right", [](OVConfig& c) { c.metro_pan.set(1.0f); },
         [](const QuilAudio::MetronomeSettings& s) { return s.pan == 1.0f; }},
        {"next bar", [](OVConfig& c) { c.quantize_metro_changes.set(true); },
         [](const QuilAudio::MetronomeSettings& s) { return !s.applyAtOnce; }},
        {"pulse mode", [](OVConfig& c) { c.bodybeat_metro.set(true); },
         [](const QuilAudio::MetronomeSettings& s) { return s.pulseMode; }},
    };
    for (const Case& c : cases) {
        // A fresh app for each case keeps one case's setting from making another pass.
        test::AppHarness h;
        TunerAppDelegate& app = h.launch();
        c.write(h.globals.config);
        EXPECT_TRUE(c.shows(metronomeOf(app))) << c.what;
    }
}

// A stopped metronome takes a new level at once; a running one ramps to it, so that no click is cut.
TEST(MetronomeApplier, TheLevelRampsOnlyWhileRunning) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    OVConfig& config = h.globals.config;
    // The counter moves when the level is to jump instead of ramp, so comparing it before and
    // after a write tells the two apart.
    const auto snaps = [&] { return metronomeOf(app).levelSnapGeneration; };
    std::uint64_t before = snaps();
    config.metro_gain.set(0.5f);
    EXPECT_GT(snaps(), before);
    app.setMetronomeEnabled(true);
    // Read again after the start, so that whatever enabling did to the counter stays out of the
    // comparison.
    before = snaps();
    config.metro_gain.set(0.8f);
    EXPECT_EQ(snaps(), before);
    // The settings hold the target level at once, even while the sound is still ramping to it.
    EXPECT_EQ(metronomeOf(app).gain, 0.8f);
}

// The level, the pan and the switches kept from the last session are in force from the launch on.
TEST(MetronomeApplier, StoredSettingsAreInForceFromTheLaunch) {
    test::AppHarness h;
    OVConfig stored;
    stored.metro_gain.set(0.5f);
    stored.metro_pan.set(0.25f);
    stored.quantize_metro_changes.set(true);
    stored.bodybeat_metro.set(true);
    // The file has to be in place before launch(), which is when the stored values are read.
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(stored.saveConfig(h.documents() / ".config.xml"));

    TunerAppDelegate& app = h.launch();
    const QuilAudio::MetronomeSettings& s = metronomeOf(app);
    EXPECT_FLOAT_EQ(s.gain, 0.5f);
    // 0.25 on the stored scale is 2 * 0.25 - 1 = -0.5 on the engine's.
    EXPECT_FLOAT_EQ(s.pan, -0.5f);
    EXPECT_FALSE(s.applyAtOnce);
    EXPECT_TRUE(s.pulseMode);
}

// The mixer's pan runs from left (0) through the middle (0.5) to right (1): heard in the two output channels.
TEST(MetronomeApplier, ThePanIsHeardWhereTheStripPutsIt) {
    struct Case {
        float pan;
        float leftShare;  // of the louder channel's peak
        float rightShare;
    };
    for (const Case c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f}}) {
        test::AppHarness h;
        TunerAppDelegate& app = h.launch();
        app.writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
        h.globals.config.metro_pan.set(c.pan);
        app.setMetronomeEnabled(true);
        float left = 0.0f, right = 0.0f;
        const int block = 512;
        const std::vector<float> silence(std::size_t(block * h.device.info().inputChannels), 0.0f);
        // 120 blocks of 512 make 61440 frames; the peaks are kept over all of them, so it doesn't
        // matter in which block a click falls.
        for (int i = 0; i < 120; ++i) {
            const auto out = h.device.step(block, std::span<const float>(silence));
            ASSERT_EQ(out.size(), std::size_t(block * 2));
            for (int f = 0; f < block; ++f) {
                // The output is interleaved stereo: left at even positions, right at odd ones.
                left = std::max(left, std::abs(out[std::size_t(2 * f)]));
                right = std::max(right, std::abs(out[std::size_t(2 * f + 1)]));
            }
        }
        const float loud = std::max(left, right);
        // Stops here on silence, which would otherwise make the divisions below 0 / 0.
        ASSERT_GT(loud, 0.01f) << "pan " << c.pan;
        // Dividing by the louder peak takes the click's own level out of the check: the middle
        // gives 1 and 1, a hard side 1 and 0.
        EXPECT_NEAR(left / loud, c.leftShare, 0.02f) << "pan " << c.pan;
        EXPECT_NEAR(right / loud, c.rightShare, 0.02f) << "pan " << c.pan;
    }
}

}  // namespace
}  // namespace ov
