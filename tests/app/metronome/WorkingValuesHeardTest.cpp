#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/MetronomeApplier.h"
#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

using QuilAudio::test::ClickRecorder;
using QuilAudio::test::impulseClicks;
using QuilAudio::test::kBarLevel;
using QuilAudio::test::kBeatLevel;
using QuilAudio::test::kSubdivLevel;
using QuilAudio::test::Onset;

constexpr double kRate = 48000.0;
constexpr std::int64_t kBeat = 24000;  // a beat at 120 bpm

// The free metronome plays 4/4 at 120 with quarter notes; the working values are then written through their
// handles alone, half way through the bar's third beat, and the clicks are heard where the new values put them.
struct WorkingValuesHeard : ::testing::Test {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock;
    ManualWallClock wall;
    MetronomeController controller{metronome, config, session, clock, wall, sounds()};
    MetronomeApplier applier{config, session, metronome, controller};
    std::unique_ptr<ClickRecorder> recorder = std::make_unique<ClickRecorder>(metronome, kRate, kBlocks);
    static inline const std::vector<int> kBlocks = {256, 97, 1024, 31};

    static MetronomeSoundLookup sounds() {
        MetronomeSoundLookup s;
        s.clicks = [](const std::string& name) { return name == "impulses" ? impulseClicks() : nullptr; };
        return s;
    }

    WorkingValuesHeard() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        config.getCurrentMetroGroup().samplesetName = "impulses";
        config.tempo.set(120.0);
        config.metro_meter_code.set(203);
        config.metro_subdiv_code.set(104);
        controller.applyLaunchSettings();
        applier.applyAll();
        controller.setMetronomeEnabled(true);
    }

    /// Stops, sets the working values up as `setUp` says, and starts a new run from frame 0.
    void restart(const std::function<void()>& setUp) {
        controller.setMetronomeEnabled(false);
        setUp();
        recorder = std::make_unique<ClickRecorder>(metronome, kRate, kBlocks);
        controller.setMetronomeEnabled(true);
    }

    /// The onsets of the first `frames`, the working values written by `write` after 2.5 beats.
    std::vector<Onset> play(const std::function<void()>& write, std::int64_t frames) {
        std::vector<Onset> onsets = recorder->run(5 * kBeat / 2);
        write();
        const std::vector<Onset> after = recorder->run(frames - 5 * kBeat / 2);
        onsets.insert(onsets.end(), after.begin(), after.end());
        return onsets;
    }
};

std::vector<std::int64_t> framesAt(const std::vector<Onset>& onsets, float level) {
    std::vector<std::int64_t> out;
    for (const Onset& o : onsets)
        if (o.level == level) out.push_back(o.frame);
    return out;
}

TEST_F(WorkingValuesHeard, ATempoIsHeardFromTheNextClick) {
    const auto onsets = play([&] { config.tempo.set(60.0); }, 10 * kBeat);
    // The third beat's click was at 2 beats; from the fourth on the beats are a second apart.
    std::vector<std::int64_t> beats;
    for (const Onset& o : onsets)
        beats.push_back(o.frame);
    ASSERT_GE(beats.size(), 6u);
    EXPECT_EQ(beats[0], 0);
    EXPECT_EQ(beats[2], 2 * kBeat);
    for (std::size_t k = 4; k < beats.size(); ++k)
        EXPECT_NEAR(double(beats[k] - beats[k - 1]), 2.0 * kBeat, 1.0) << "beat " << k;
}

TEST_F(WorkingValuesHeard, AMeterIsHeardAtOnceOrAtTheNextBar) {
    struct Case {
        const char* what;
        When when;
        std::vector<std::int64_t> downbeats;
    };
    const Case cases[] = {
        // At once: the bar in progress has three beats.
        {"now", When::Now, {0, 3 * kBeat, 6 * kBeat, 9 * kBeat}},
        // At the next bar: the 4/4 bar ends, then bars of three.
        {"next bar", When::NextBar, {0, 4 * kBeat, 7 * kBeat, 10 * kBeat}},
    };
    for (const Case& c : cases) {
        restart([&] { config.metro_meter_code.set(203); });
        const auto onsets = play(
            [&] {
                if (c.when == When::Now)
                    config.metro_meter_code.set(202);
                else
                    applier.write(When::NextBar, [&] { config.metro_meter_code.set(202); });
            },
            10 * kBeat + 1);
        EXPECT_EQ(framesAt(onsets, kBarLevel), c.downbeats) << c.what;
    }
}

TEST_F(WorkingValuesHeard, ASubdivisionIsHeardAtOnceOrAtTheNextBar) {
    for (const When when : {When::Now, When::NextBar}) {
        restart([&] { config.metro_subdiv_code.set(104); });
        const auto onsets = play([&] { applier.write(when, [&] { config.metro_subdiv_code.set(110); }); }, 5 * kBeat);
        // Triplets: two subdivision clicks a third and two thirds of a beat after each beat; at once, from the
        // beat after the write (the fourth), else from the next bar's first beat.
        const std::vector<std::int64_t> subdivs = framesAt(onsets, kSubdivLevel);
        const std::int64_t third = kBeat / 3;
        std::vector<std::int64_t> expected;
        for (std::int64_t beat = when == When::Now ? 3 : 4; beat < 5; ++beat)
            for (std::int64_t k : {1, 2})
                expected.push_back(beat * kBeat + k * third);
        EXPECT_EQ(subdivs, expected) << (when == When::Now ? "now" : "next bar");
        EXPECT_EQ(framesAt(onsets, kBeatLevel).size() + framesAt(onsets, kBarLevel).size(), 5u);
    }
}

}  // namespace
}  // namespace ov
