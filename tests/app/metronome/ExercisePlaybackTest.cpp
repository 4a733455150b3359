#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/DroneController.h"
#include "app/ExerciseEditing.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "base/FakeAudioDevice.h"
#include "model/DroneSequencePreset.h"
#include "model/MetroPreset.h"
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
    SessionState session;
    ManualClock clock;
    ManualWallClock wall{1.7e9};
    MetronomeController metronome{engine.metronome(), config, session, clock, wall};
    MetronomeGroupDocument groups{config, metronome, [] {}};
    DroneController drones{engine, config, session, metronome, groups};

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

/// Where the note of `previousHz` that sounds before `from` seconds stops going on alone: its sine is fitted over
/// the 40 ms before `from`, and the first sample after `from` that leaves the fit by more than four times the fit's
/// own error (at least 1e-3) is where its release or the next note begins.
double endOfToneAfter(const std::vector<float>& x, double previousHz, double from, double to) {
    const double w = 2.0 * std::numbers::pi * previousHz / kRate;
    const long a = long((from - 0.04) * kRate);
    const long b = long(from * kRate);
    double vs = 0, vc = 0, ss = 0, cc = 0, sc = 0;
    for (long n = a; n < b; ++n) {
        const double s = std::sin(w * double(n)), c = std::cos(w * double(n)), v = x[std::size_t(n)];
        vs += v * s, vc += v * c, ss += s * s, cc += c * c, sc += s * c;
    }
    const double det = ss * cc - sc * sc;
    const double ks = (vs * cc - vc * sc) / det, kc = (vc * ss - vs * sc) / det;
    const auto error = [&](long n) {
        return std::abs(double(x[std::size_t(n)]) - ks * std::sin(w * double(n)) - kc * std::cos(w * double(n)));
    };
    double fitError = 0.0;
    for (long n = a; n < b; ++n)
        fitError = std::max(fitError, error(n));
    for (long n = b; n < long(to * kRate); ++n)
        if (error(n) > std::max(4.0 * fitError, 1e-3)) return double(n) / kRate;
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
    const std::vector<float> out = play(10.0);

    // Up and down two octaves of C major from C4, the top once: 29 eighths of a third of a second.
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84,
                         83, 81, 79, 77, 76, 74, 72, 71, 69, 67, 65, 64, 62, 60};
    const double eighth = 60.0 / 90.0 / 2.0;
    // The metronome starts with the first frame; its clicks are heard after its limiter's look-ahead, and the first
    // note with them: the sine's first sample is its zero.
    const long heard = std::lround(QuilAudio::PeakLimiter::kLookAheadSeconds * kRate);
    const auto first = std::find_if(out.begin(), out.end(), [](float v) { return std::fabs(v) > 1e-4f; });
    ASSERT_NE(first, out.end());
    EXPECT_EQ(first - out.begin(), heard + 1);
    for (int k = 0; k < 29; ++k) {
        SCOPED_TRACE(::testing::Message() << "note " << k << " (" << scale[k] << ")");
        const double onset = k * eighth + double(heard) / kRate;
        // Pitch: the middle of the note, measured on its own.
        const auto mid = out.begin() + long((onset + 0.08) * kRate);
        const std::vector<float> body(mid, mid + long(0.18 * kRate));
        EXPECT_NEAR(test::centsBetween(test::measureFrequency(body, kRate, hzOf(scale[k]), 80.0), hzOf(scale[k])), 0.0,
                    2.0);
        // Time: where the note before stops sounding alone, against where the rhythm puts this one.
        if (k > 0) {
            EXPECT_NEAR(endOfToneAfter(out, hzOf(scale[k - 1]), onset - 0.02, onset + 0.02), onset, 0.0002);
        }
    }
}

// A set-list preset's exercise played from its editor takes each edit as it plays, in the same pass: the note and
// the drone that sound at the edit go on unbroken, nothing starts again, and the edited note later on sounds as
// edited.
TEST_F(ExercisePlayback, APresetsExerciseEditedAsItPlaysIsHeardFromTheNextNoteOn) {
    config.tempo.set(120.0);
    config.insertMetroGroup(0);
    MetroPreset p;
    QuilAudio::DroneSequence& s = p.drone.sequence;
    s.pos_mode = 1;
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int k = 0; k < 8; ++k)
        s.addEvent({0, double(k)}, QuilAudio::DroneNote{float(scale[k]), 1.0}, 4, false, false);
    s.addEvent({0, 0.0}, QuilAudio::DroneNote{36.0f, 8.0, 0, -1, -1, -1, false, true}, 4, false, false);
    groups.insertPreset(0, 0, p);
    ExerciseEditing editing(config, session, groups, drones, {});
    editing.setTarget({0, 0});

    ASSERT_TRUE(engine.start());
    editing.play();
    std::vector<float> out = play(1.25);  // into the third note
    ASSERT_TRUE(editing.edit("Change Note", [](DroneSequencePreset& e) {
        for (auto& [pos, n] : e.sequence.events)
            if (n.note == 69.0f) n.note = 70.0f;
        return true;
    }));
    const std::vector<float> rest = play(3.0);
    out.insert(out.end(), rest.begin(), rest.end());

    const auto window = [&out](double from, double seconds) {
        return std::vector<float>(out.begin() + long(from * kRate), out.begin() + long((from + seconds) * kRate));
    };
    const auto level = [&](double from, double note) {
        return 20.0 * std::log10(test::windowedMagnitude(window(from, 0.2), kRate, hzOf(note)));
    };
    // The drone and the third note sound on across the edit as before it.
    EXPECT_NEAR(level(1.3, 36), level(0.6, 36), 1.0);
    EXPECT_NEAR(level(1.28, 64), level(1.04, 64), 1.0);
    // The pass goes on where it was: the fourth note on its beat, then the edited sixth.
    const struct {
        double at;
        int note;
    } heard[] = {{1.5, 65}, {2.0, 67}, {2.5, 70}, {3.0, 71}};
    for (const auto& h : heard) {
        SCOPED_TRACE(::testing::Message() << "at " << h.at << " s");
        EXPECT_NEAR(test::centsBetween(test::measureFrequency(window(h.at + 0.08, 0.3), kRate, hzOf(h.note), 80.0),
                                       hzOf(h.note)),
                    0.0, 2.0);
    }
}

}  // namespace
}  // namespace ov
