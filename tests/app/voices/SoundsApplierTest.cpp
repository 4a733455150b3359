// The sound settings reach the engine through the application: a setting written anywhere is heard at once, and
// the stored ones are in place when the launch is done.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/EngineObjects.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

float db(float value) { return std::pow(10.0f, value / 20.0f); }

struct Loudness {
    double left = 0, right = 0;
};

/// The output's mean square per channel over `blocks` blocks of 512 frames, in silence at the microphone.
Loudness listen(test::AppHarness& h, int blocks) {
    Loudness out;
    const int channels = h.device.info().outputChannels;
    const int inputs = h.device.info().inputChannels;
    const std::vector<float> silence(static_cast<std::size_t>(512 * inputs), 0.0f);
    std::size_t frames = 0;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float> block = h.device.step(512, silence);
        for (std::size_t i = 0; i + 1 < block.size(); i += static_cast<std::size_t>(channels)) {
            out.left += double(block[i]) * block[i];
            out.right += double(block[i + 1]) * block[i + 1];
            ++frames;
        }
    }
    out.left /= double(std::max<std::size_t>(frames, 1));
    out.right /= double(std::max<std::size_t>(frames, 1));
    return out;
}

TEST(SoundsApplier, EachSettingReachesTheEngineAsItIsWritten) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    OVConfig& c = h.globals.config;
    const QuilAudio::AudioMixEngine& engine = app.engine();
    QuilAudio::SimpleSampleRenderer& renderer = app.writableObjects().renderer();
    struct Case {
        std::string name;
        std::function<void()> write;
        std::function<bool()> heard;
    };
    const std::vector<Case> cases = {
        {"reverb send", [&] { c.reverb_send.set(0.65f); }, [&] { return engine.reverbSendLevel.load() == 0.65f; }},
        {"takes with the input's reverb", [&] { c.record_input_reverb.set(true); },
         [&] { return engine.recordInputReverb.load(); }},
        {"monitor pan", [&] { c.inputmon_pan.set(0.1f); }, [&] { return engine.inputMonitorPan.load() == 0.1f; }},
        {"monitor level", [&] { c.inputmon_level.set(-6.0f); },
         [&] { return std::abs(engine.inputMonitorGain.load() - db(-6.0f)) < 1e-5f; }},
        {"vibrato on", [&] { c.autovib_enabled.set(true); }, [&] { return renderer.autoVibratoEnabled(); }},
        {"vibrato depth", [&] { c.autovib_depth.set(0.5f); }, [&] { return renderer.autoVibratoDepth() == 0.5f; }},
        {"vibrato rate", [&] { c.autovib_rate.set(12.0f); }, [&] { return renderer.autoVibratoRate() == 12.0f; }},
        {"vibrato onset", [&] { c.autovib_onset_delay.set(1.5f); },
         [&] { return renderer.autoVibratoOnsetDelay() == 1.5f; }},
        {"vibrato's own rate", [&] { c.autovib_rate_auto.set(false); },
         [&] { return !renderer.autoVibratoRateAuto.load(); }},
        // The playback level keeps to the mixer's ceiling, and that is what is stored.
        {"playback level", [&] { c.fileplayback_level.set(20.0f); },
         [&] { return c.fileplayback_level.get() == 12.0f; }},
    };
    for (const Case& k : cases) {
        ASSERT_FALSE(k.heard()) << k.name << " already in place";
        k.write();
        EXPECT_TRUE(k.heard()) << k.name;
    }
}

TEST(SoundsApplier, StoredSoundsAreInPlaceOnceTheLaunchIsDone) {
    test::AppHarness h;
    OVConfig stored;
    stored.reverb_send.set(0.5f);
    stored.record_input_reverb.set(true);
    stored.autovib_enabled.set(true);
    stored.autovib_depth.set(0.4f);
    stored.autovib_rate.set(20.0f);
    stored.autovib_onset_delay.set(0.5f);
    stored.autovib_rate_auto.set(false);
    stored.fileplayback_level.set(18.0f);
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(stored.saveConfig(h.documents() / ".config.xml"));

    TunerAppDelegate& app = h.launch();
    EXPECT_FLOAT_EQ(app.engine().reverbSendLevel.load(), 0.5f);
    EXPECT_TRUE(app.engine().recordInputReverb.load());
    const QuilAudio::SimpleSampleRenderer& r = app.renderer();
    EXPECT_TRUE(r.autoVibratoEnabled());
    EXPECT_FLOAT_EQ(r.autoVibratoDepth(), 0.4f);
    EXPECT_FLOAT_EQ(r.autoVibratoRate(), 20.0f);
    EXPECT_FLOAT_EQ(r.autoVibratoOnsetDelay(), 0.5f);
    EXPECT_FALSE(r.autoVibratoRateAuto.load());
    EXPECT_FLOAT_EQ(h.globals.config.fileplayback_level, 12.0f);
}

TEST(SoundsApplier, TheInstrumentsPanAndLevelMoveTheNoteThatSounds) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    TunerAppDelegate& app = h.launch();
    OVConfig& c = h.globals.config;
    c.reverb_send.set(0.0f);  // the reverb's return is wide: only the dry note shows the pan
    // The instrument's one sample lasts a tenth of a second: each change is heard within a block or two.
    ASSERT_GE(app.voices().playNote(69.0f), 0);
    listen(h, 2);
    const Loudness centre = listen(h, 1);
    ASSERT_GT(centre.left, 1e-6);
    EXPECT_NEAR(centre.right / centre.left, 1.0, 0.05);

    c.instrument_pan.set(0.0f);
    listen(h, 1);
    const Loudness left = listen(h, 1);
    EXPECT_LT(left.right, left.left * 1e-3) << "panned hard left while it sounds";

    // The level, heard at the same place in a second take.
    app.voices().stopAllNotes();
    c.instrument_pan.set(0.5f);
    c.instrument_volume.set(-20.0f);
    listen(h, 20);
    ASSERT_GE(app.voices().playNote(69.0f), 0);
    listen(h, 2);
    const Loudness quieter = listen(h, 1);
    EXPECT_NEAR(quieter.left / centre.left, db(-20.0f) * db(-20.0f), 0.05 * db(-20.0f) * db(-20.0f));
}

}  // namespace
}  // namespace ov
