#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "app/DroneController.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "base/Clock.h"
#include "base/FakeAudioDevice.h"
#include "model/DroneSequencePreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"
#include "stats/WallClock.h"
#include "support/ToneAnalysis.h"

// An exercise built from the tone settings, played by the engine on the fake device and measured at its output:
// where each note begins and what pitch it sounds.

namespace ov {
namespace {

constexpr double kRate = 48000.0;

struct ExercisePlayback : ::testing::Test {
    FakeAudioDevice device;
    QuilAudio::AudioMixEngine engine;
    QuilAudio::SimpleSampleRenderer renderer;
    OVConfig config;
    ManualClock clock;
    ManualWallClock wall{1.7e9};
    MetronomeController metronome{engine.metronome(), config, clock, wall};
    MetronomeGroupDocument groups{config, metronome, [] {}};
    DroneController drones{engine, config, metronome, groups};

    ExercisePlayback() {
        device.setOutputDevices({{"out", "Speakers", 2, true}});
        device.setLatencies(0.004, 0.008);
        engine.setDevice(&device);
        engine.setMixRenderer(&renderer);
        engine.volumeLimiting = false;
        engine.reverb().setActive(false);
        renderer.loadSampleSet(QuilAudio::test::sineSet(440.0), 0);
    }

    /// The left channel of `seconds` of output.
    std::vector<float> play(double seconds) {
        std::vector<float> left;
        for (int i = 0; i < int(seconds * kRate) / 256; ++i) {
            const auto block = device.step(256);
            for (std::size_t f = 0; f < block.size(); f += 2)
                left.push_back(block[f]);
        }
        return left;
    }
};

double hzOf(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

/// Where a note of `hz` that follows one of `previousHz` begins, searched from `from` to `to` seconds: the output
/// is shifted down by `hz` and averaged over one beat period of the two notes, which cancels the note before;
/// the note begins where that level first reaches half the level it holds 0.15 s after `to`.
double onsetOf(const std::vector<float>& x, double previousHz, double hz, double from, double to) {
    const long w = std::lround(kRate / std::abs(hz - previousHz));
    const long a = long(from * kRate) - w;
    const long b = long((to + 0.15) * kRate) + w;
    std::vector<std::complex<double>> sum(std::size_t(b - a + 1));  // prefix sums of the shifted output
    for (long n = a; n < b; ++n) {
        const double phase = -2.0 * std::numbers::pi * hz * double(n) / kRate;
        sum[std::size_t(n - a + 1)] = sum[std::size_t(n - a)] + double(x[std::size_t(n)]) * std::polar(1.0, phase);
    }
    const auto level = [&](long n) {  // centred on sample n
        return std::abs(sum[std::size_t(n - a + w / 2)] - sum[std::size_t(n - a - w + w / 2)]);
    };
    const double held = level(long((to + 0.15) * kRate));
    for (long n = long(from * kRate); n < long(to * kRate); ++n)
        if (level(n) >= 0.5 * held) return double(n) / kRate;
    return -1.0;
}

TEST_F(ExercisePlayback, TwoOctavesOfCMajorInEighthsAtNinetyPlayTheirNotesOnTheirTimes) {
    config.tempo.set(90.0);
    config.key_note.set(60.0f);
    config.tone_octave.set(4);
    config.tone_use_harm_series.set(false);
    config.tone_transpose_with_scale.set(true);
    config.auto_tone_mode.set(true);
    drones.setCurrentScale([] { return QuilAudio::ScaleInfo::defaultScale(); });
    DroneSequencePreset& d = config.automatePreset.drone;
    d.autoScale.octaves = 2;
    d.autoScale.pattern_id = 2;
    d.autoScale.note_length_id = 3;  // eighths
    d.allow_met = false;             // the notes alone at the output
    config.automatePreset.usedrone = true;
    drones.commitDroneSequencerSettings();

    ASSERT_TRUE(engine.start());
    drones.setDroneSequencerFromCurrent(true);
    drones.setDroneSequenceActive(true);
    metronome.setMetronomeEnabled(true, 0, 0, true);
    const std::vector<float> out = play(11.0);

    // Up and down two octaves of C major from C4, the top once: 29 eighths of a third of a second.
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84,
                         83, 81, 79, 77, 76, 74, 72, 71, 69, 67, 65, 64, 62, 60};
    const double eighth = 60.0 / 90.0 / 2.0;
    const auto first = std::find_if(out.begin(), out.end(), [](float v) { return std::fabs(v) > 1e-3f; });
    ASSERT_NE(first, out.end());
    // The first note begins from silence (nothing to cancel: any averaging length will do).
    const double t0 =
        onsetOf(out, hzOf(scale[0]) - 16.0, hzOf(scale[0]), 0.0, double(first - out.begin()) / kRate + 0.03);
    EXPECT_LT(t0, 0.02);  // the notes begin as the metronome starts
    for (int k = 0; k < 29; ++k) {
        SCOPED_TRACE(::testing::Message() << "note " << k << " (" << scale[k] << ")");
        const double onset = t0 + k * eighth;
        // Pitch: the middle of the note, measured on its own.
        const auto mid = out.begin() + long((onset + 0.08) * kRate);
        const std::vector<float> body(mid, mid + long(0.18 * kRate));
        EXPECT_NEAR(test::centsBetween(test::measureFrequency(body, kRate, hzOf(scale[k]), 80.0), hzOf(scale[k])), 0.0,
                    2.0);
        // Time: where that pitch begins, against where the rhythm puts it.
        if (k > 0) {
            EXPECT_NEAR(onsetOf(out, hzOf(scale[k - 1]), hzOf(scale[k]), onset - 0.06, onset + 0.06), onset, 0.001);
        }
    }
    // After the last note the exercise is over: it does not loop by itself.
    const auto tail = out.begin() + long((t0 + 29 * eighth + 0.5) * kRate);
    float peak = 0.0f;
    for (auto it = tail; it < tail + long(0.5 * kRate) && it < out.end(); ++it)
        peak = std::max(peak, std::fabs(*it));
    EXPECT_LT(peak, 1e-3f);
}

}  // namespace
}  // namespace ov
