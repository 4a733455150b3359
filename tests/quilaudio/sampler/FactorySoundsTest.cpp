// The factory instruments as tuning references: every note of every instrument, rendered through the
// renderer, measured by an independent transform.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/ToneAnalysis.h"

using namespace QuilAudio;
namespace fs = std::filesystem;

namespace {

// The fallback is relative to the working directory: with OV_BUILD_DIR unset, the sets are sought
// in build/share/orvalta below wherever the tests are started.
fs::path soundsFolder() {
    const char* build = std::getenv("OV_BUILD_DIR");
    return fs::path(build ? build : "build") / "share" / "orvalta";
}

/// Renders one note for `seconds` (mono: left channel) at `rate`.
std::vector<float> renderNote(std::shared_ptr<const SampleSet> set, double rate, double note, double seconds) {
    SimpleSampleRenderer r;
    r.setSampleRate(rate);
    r.loadSampleSet(std::move(set), 0);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    // A render of zero frames writes no audio but still lets the renderer pick up the loaded set.
    // Without it the set would still be pending when the note is asked for, and startNote would
    // have nothing to play.
    r.render(left.data(), right.data(), 0);  // takes the set
    // This is a non-fatal check because a fatal one cannot be used in a function that returns a
    // value. After a refused note the loop still runs and the caller measures what it gets.
    EXPECT_GE(r.startNote(0, false, -1, 0, note, 0.0f, 1.0f, 0.0f, 0.0f), 0);
    // The last block is cut to what is left, so the buffers are filled exactly. One second at
    // 48000 Hz is 187 blocks of 256 frames and a final one of 128.
    for (std::size_t at = 0; at < frames; at += 256) {
        const int n = static_cast<int>(std::min<std::size_t>(256, frames - at));
        r.render(left.data() + at, right.data() + at, n);
    }
    return left;
}

// Equal temperament from A = 440 Hz at note 69: each 12 notes double the frequency, so note 57
// gives 220 Hz and note 81 gives 880 Hz.
double noteHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// Builds a fresh index of the sets and patches for each test. The empty second folder leaves user
// patches out, so nothing a user saved can stand in for a factory preset. The fatal check in SetUp
// keeps the test body from running when the sounds are not found, so bodies may rely on the index
// being filled.
struct Factory : ::testing::Test {
    void SetUp() override {
        manager.setSearchFolders({soundsFolder() / "SampleSets"});
        manager.scanSampleSets();
        patches.loadPatches(soundsFolder() / "DefaultPresets", {});
        ASSERT_TRUE(manager.find("Sine Wave")) << "factory sounds missing in " << soundsFolder();
    }
    SampleSetManager manager;
    PatchConfigManager patches;
};

// Picks out the instruments held to the stricter standard below: they are also rendered at 44100
// Hz and must be within 0.05 cents instead of 1.
bool isSynth(const std::string& name) { return name == "Sine Wave" || name == "Square Wave" || name == "Saw Wave"; }

}  // namespace

TEST_F(Factory, EveryInstrumentIsIndexedWithItsPatchAndLoads) {
    std::vector<std::string> instruments;
    ASSERT_TRUE(manager.getSampleSetsInCategory("Instrument", instruments));
    EXPECT_EQ(instruments.size(), 25u);
    EXPECT_EQ(patches.factoryOrder().size(), 25u);
    // Walks from patch to sample set, as the later tests do: each name in the factory order must
    // have a patch, and that patch's sampleset_name must be indexed. A pitch range must span more
    // than a single value, since the lower bound has to be strictly less.
    for (const std::string& name : patches.factoryOrder()) {
        const PatchConfig* patch = patches.find(name);
        ASSERT_TRUE(patch);
        EXPECT_LT(patch->min_pitch, patch->max_pitch) << name;
        EXPECT_FALSE(patch->category.empty()) << name;
        ASSERT_TRUE(manager.find(patch->sampleset_name)) << name;
    }
    EXPECT_EQ(patches.find("Bb Clarinet")->transpose, -2.0f);
    EXPECT_EQ(patches.find("Piccolo")->transpose, 12.0f);
    std::vector<std::string> clicks, voices, words;
    ASSERT_TRUE(manager.getSampleSetsInCategory("Metronome", clicks));
    EXPECT_GE(clicks.size(), 8u);
    ASSERT_TRUE(manager.getSampleSetsInCategory("MetronomeCount", voices));
    EXPECT_EQ(voices, (std::vector<std::string>{"Female", "Male"}));
    ASSERT_TRUE(manager.getSampleSetsInCategory("MetronomeWords", words));
    EXPECT_EQ(words, (std::vector<std::string>{"WordsFemale", "WordsMale"}));
}

TEST_F(Factory, ClickAndVoiceSetsHoldEveryRoleAndWord) {
    std::vector<std::string> clicks;
    ASSERT_TRUE(manager.getSampleSetsInCategory("Metronome", clicks));
    for (const std::string& name : clicks) {
        std::string error;
        const auto set = SampleSetManager::loadSampleSet(*manager.find(name), error);
        ASSERT_TRUE(set) << error;
        for (const char* role : {"bar", "beat", "subdiv", "accent"})
            EXPECT_TRUE(set->find(role)) << name << " " << role;
    }
    for (const char* voice : {"Female", "Male"}) {
        std::string error;
        const auto set = SampleSetManager::loadSampleSet(*manager.find(voice), error);
        ASSERT_TRUE(set) << error;
        // Each number word is looked up in each of the four banks, so a voice needs 80 samples,
        // with "1" to "20" complete in bank 0 through bank 3.
        for (int bank = 0; bank < 4; ++bank) {
            for (int n = 1; n <= 20; ++n) {
                const Sample* s = set->find(std::to_string(n), bank);
                ASSERT_TRUE(s) << voice << " " << n;
                // The word starts within a few milliseconds: its attack is at the onset.
                EXPECT_LT(s->onset, 0.01 * s->sampleRate);
            }
        }
    }
    for (const char* words : {"WordsFemale", "WordsMale"}) {
        std::string error;
        const auto set = SampleSetManager::loadSampleSet(*manager.find(words), error);
        ASSERT_TRUE(set) << error;
        int c = 0;
        // The counter advances with the list, so each word is expected in its own bank: "breathe"
        // in 0, "up" in 1 and so on to "stop" in 12. Reordering the list changes what is checked.
        for (const char* w :
             {"breathe", "up", "down", "left", "right", "in", "out", "set", "rest", "ready", "go", "start", "stop"})
            EXPECT_TRUE(set->find(w, c++)) << words << " " << w;
    }
}

// Collects all the notes as jobs first, then lets four threads render and measure them. The job
// list is complete before the first thread starts and is only read after that, so it needs no
// lock; each job renders on a renderer of its own, while the loaded set is shared as const.
TEST_F(Factory, EveryNoteOfEveryInstrumentIsInTune) {
    struct Job {
        std::string name;
        std::shared_ptr<const SampleSet> set;
        int note;
        double rate;
    };
    std::vector<Job> jobs;
    for (const std::string& name : patches.factoryOrder()) {
        const PatchConfig* patch = patches.find(name);
        std::string error;
        auto set = SampleSetManager::loadSampleSet(*manager.find(patch->sampleset_name), error);
        ASSERT_TRUE(set) << error;
        for (int n = static_cast<int>(patch->min_pitch); n <= static_cast<int>(patch->max_pitch); ++n) {
            jobs.push_back({name, set, n, 48000.0});
            if (isSynth(name)) jobs.push_back({name, set, n, 44100.0});
        }
    }
    std::mutex lock;
    std::vector<std::string> failures;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread. A thread stops on
            // drawing an index past the end, so the counter finishes above the number of jobs.
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                const Job& job = jobs[i];
                const bool sustained = job.set->isLooping();
                // Measuring starts after the note's beginning: 1.35 s in for looping sets, but
                // only 0.08 s in for the others, which end by themselves. Either way about 0.5 s
                // remains, or 24000 frames at 48000 Hz.
                const double from = sustained ? 1.35 : 0.08, length = 0.5;
                std::vector<float> x = renderNote(job.set, job.rate, job.note, from + length);
                x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(from * job.rate));
                const double expected = noteHz(job.note);
                const double cents =
                    ov::test::centsBetween(ov::test::measureFrequency(x, job.rate, expected), expected);
                const double tolerance = isSynth(job.name) ? 0.05 : 1.0;
                // Written as a negated "within tolerance" so that a NaN measurement, for which
                // every comparison is false, counts as a failure too. One cent at 440 Hz is about
                // 0.25 Hz.
                if (!(std::fabs(cents) <= tolerance)) {
                    std::lock_guard<std::mutex> g(lock);
                    failures.push_back(job.name + " note " + std::to_string(job.note) + " at " +
                                       std::to_string(static_cast<int>(job.rate)) + " Hz: " + std::to_string(cents) +
                                       " cents");
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Failures are reported from the main thread once the workers have joined, in the order the
    // threads found them, which may differ between runs.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST_F(Factory, SynthesisedWavesHaveNoAliasing) {
    for (const char* name : {"Sine Wave", "Square Wave", "Saw Wave"}) {
        std::string error;
        const auto set = SampleSetManager::loadSampleSet(*manager.find(name), error);
        ASSERT_TRUE(set) << error;
        for (const double rate : {44100.0, 48000.0}) {
            // High notes are where folding shows. Note 107 is about 3951 Hz, so its sixth
            // harmonic, 23706 Hz, would fold at a 44100 Hz rate to about 20394 Hz, which is no
            // multiple of the note and would count as non-harmonic.
            for (const int note : {45, 69, 88, 100, 107}) {
                std::vector<float> x = renderNote(set, rate, note, 1.0);
                x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(0.2 * rate));
                EXPECT_LT(ov::test::strongestNonHarmonicDb(x, rate, noteHz(note)), -70.0)
                    << name << " note " << note << " at " << rate;
            }
        }
    }
}

TEST_F(Factory, SustainedInstrumentsLoopWithoutClickOrWobble) {
    for (const std::string& name : patches.factoryOrder()) {
        const PatchConfig* patch = patches.find(name);
        std::string error;
        const auto set = SampleSetManager::loadSampleSet(*manager.find(patch->sampleset_name), error);
        ASSERT_TRUE(set) << error;
        if (!set->isLooping()) continue;
        const double rate = 48000.0;
        for (const Sample& s : set->samples) {
            // Through three loop passes, at the sample's own pitch.
            const double loopSeconds = static_cast<double>(s.frames - s.loopStart) / s.sampleRate;
            const double seconds = (static_cast<double>(s.frames) / s.sampleRate + 3.0 * loopSeconds) * 1.1;
            // At the note of its range nearest its root, so that this sample is the one that plays.
            const double note = std::clamp(s.rootNote, static_cast<double>(s.lowNote), static_cast<double>(s.highNote));
            std::vector<float> x = renderNote(set, rate, note, seconds);
            const double speed = std::exp2((note - s.rootNote) / 12.0) * s.sampleRate / rate;
            const auto steadyFrom =
                static_cast<std::size_t>(static_cast<double>(s.loopStart) / s.sampleRate * rate / speed) + 64;
            // Loudness over windows of whole periods (about 20 ms) through the looping part stays steady.
            const double hz = noteHz(note);
            // Whole periods keep the window's position within the wave from moving its level. At
            // 440 Hz, 0.02 s is 8.8 periods, rounded up to 9, or 982 frames. Below 50 Hz the
            // minimum of two periods applies, making the window longer than 20 ms.
            const auto window = static_cast<std::size_t>(std::lround(std::max(2.0, std::ceil(0.02 * hz)) * rate / hz));
            double minDb = 1e9, maxDb = -1e9;
            for (std::size_t at = steadyFrom; at + window <= x.size(); at += window) {
                double sum = 0.0;
                for (std::size_t i = at; i < at + window; ++i)
                    sum += static_cast<double>(x[i]) * x[i];
                // The tiny addend keeps the logarithm finite: a silent window reads -200 dB
                // instead of minus infinity, and so shows up as a huge spread.
                const double db = 10.0 * std::log10(sum / static_cast<double>(window) + 1e-20);
                minDb = std::min(minDb, db);
                maxDb = std::max(maxDb, db);
            }
            EXPECT_LT(maxDb - minDb, 3.0) << name << " sample " << s.name;
            // Matched loudness: every sustained sample plays at the same level, -18 dB RMS at 0 dB.
            double sum = 0.0;
            for (std::size_t i = steadyFrom; i < x.size(); ++i)
                sum += static_cast<double>(x[i]) * x[i];
            const double level = 10.0 * std::log10(sum / static_cast<double>(x.size() - steadyFrom));
            // The renderer's centre pan gives each channel -3 dB.
            EXPECT_NEAR(level, -18.0 - 3.01, 1.5) << name << " sample " << s.name;
            // No step at the loop's wrap larger than the sound's own largest step.
            double largestStep = 0.0;
            for (std::size_t i = steadyFrom + 1; i < x.size(); ++i)
                largestStep = std::max(largestStep, static_cast<double>(std::fabs(x[i] - x[i - 1])));
            const auto wrap = static_cast<std::size_t>(static_cast<double>(s.frames) / s.sampleRate * rate / speed);
            for (std::size_t i = wrap - 8; i < wrap + 8 && i < x.size(); ++i)
                EXPECT_LE(std::fabs(x[i] - x[i - 1]), largestStep * 1.0 + 1e-6) << name << " " << s.name;
        }
    }
}
