#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/Clock.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace QuilAudio {
namespace {

constexpr double kRate = 44100.0;
constexpr int kFft = 8192;
constexpr int kHop = 2048;

double freqOf(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

enum class Wave { Sine, Saw, Odd, WeakFundamental };

// Harmonic tone with peak amplitude about `peak`.
std::vector<float> tone(double f, double seconds, Wave wave = Wave::Saw, double rate = kRate, double peak = 0.3) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
    std::vector<double> amps;
    for (int h = 1; h * f < 0.45 * rate && h <= 40; ++h) {
        double a = 0.0;
        switch (wave) {
            case Wave::Sine:
                a = h == 1;
                break;
            case Wave::Saw:
                a = 1.0 / h;
                break;
            case Wave::Odd:
                a = h % 2 ? 1.0 / h : 0.0;
                break;
            case Wave::WeakFundamental:
                a = h == 1 ? 0.028 : 1.0 / h;
                break;
        }
        amps.push_back(a);
    }
    double norm = 0.0;
    for (double a : amps)
        norm += a;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        for (std::size_t h = 0; h < amps.size(); ++h)
            if (amps[h] != 0.0) s += amps[h] * std::sin(2.0 * std::numbers::pi * (h + 1) * f * i / rate + 0.7 * h);
        x[i] = static_cast<float>(peak * s / norm);
    }
    return x;
}

std::vector<float> silence(double seconds, double rate = kRate) {
    return std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f);
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds in blocks of 512, as an audio callback would.
void feed(AudioTuner& t, const std::vector<float>& x) {
    for (std::size_t pos = 0; pos < x.size(); pos += 512)
        t.pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
}

// The application's set-up of its main detector, unthreaded.
std::unique_ptr<AudioTuner> makeTuner(double rate = kRate) {
    auto t = std::make_unique<AudioTuner>(kFft, false, rate);
    t->setMaxFrequency(10000.0f);
    return t;
}

struct NoteCase {
    int note;
    Wave wave;
};

class SteadyNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(SteadyNote, ShowsTheNoteExactly) {
    const NoteCase c = GetParam();
    auto t = makeTuner();
    feed(*t, tone(freqOf(c.note), 1.2, c.wave));
    const TunerState s = t->state();
    ASSERT_TRUE(t->isNoteSteady(false));
    EXPECT_TRUE(t->isNoteSteady(true));
    EXPECT_TRUE(t->hasNote());
    EXPECT_NEAR(s.detectedNote, c.note, 0.0005);  // half a hundredth of a cent... within 0.05 cent
    // The shown mean forgets the attack once the note has settled: within 0.02 cent, like the frame itself.
    EXPECT_NEAR(s.slowNoteStats.mean, c.note, 0.0002);
    EXPECT_GT(s.numPartials, 0);
    EXPECT_GE(s.timbre, 1.0f);
    EXPECT_NEAR(s.analysisRate, kRate, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(LowToHigh, SteadyNote,
                         ::testing::Values(NoteCase{24, Wave::Sine}, NoteCase{24, Wave::Saw}, NoteCase{28, Wave::Odd},
                                           NoteCase{36, Wave::WeakFundamental}, NoteCase{57, Wave::WeakFundamental},
                                           NoteCase{69, Wave::Sine}, NoteCase{69, Wave::Odd}, NoteCase{84, Wave::Saw},
                                           NoteCase{100, Wave::Odd}, NoteCase{107, Wave::Sine},
                                           NoteCase{107, Wave::Saw}));

TEST(AudioTuner, UnthreadedAnalysesExactlyOneStepPerHop) {
    auto t = makeTuner();
    t->resetPitchTrack(0.0, true);
    const std::vector<float> x = tone(440.0, 1.0);
    // Odd block sizes: the step count depends only on the samples fed.
    std::size_t pos = 0;
    for (int block : {1, 100, 2047, 2049, 3000, 5000, 777}) {
        t->pushSamples(block, x.data() + pos);
        pos += static_cast<std::size_t>(block);
    }
    EXPECT_EQ(t->getPitchTrackCount(), static_cast<int>(pos / kHop));
    std::vector<float> out(32);
    EXPECT_EQ(t->readPitchTrack(out.data(), 32, 2, 2, 0), static_cast<int>(pos / kHop));
    EXPECT_EQ(t->getPitchTrackCount(), 0);
    // Step k covers samples [k x hop, (k + 1) x hop): the lookup by time follows the same blocks.
    float pitch = 0.0f;
    EXPECT_TRUE(t->getPitchTrackValueAt(pitch, 0, 4.5 * kHop / kRate));
    EXPECT_NEAR(pitch, 69.0, 0.01);
    EXPECT_FALSE(t->getPitchTrackValueAt(pitch, 0, 7.5 * kHop / kRate));
    EXPECT_FALSE(t->getPitchTrackValueAt(pitch, 0, -0.01));
}

TEST(AudioTuner, ThreadedFeedReachesTheAnalysisThread) {
    AudioTuner t(kFft, true, kRate);
    const std::vector<float> x = tone(freqOf(57), 1.5);
    feed(t, x);
    // Wait, bounded, for the analysis thread to catch up with what was fed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const int steps = static_cast<int>(x.size() / kHop);
    while ((t.getPitchTrackCount() < steps || t.state().analysedSamples < steps * kHop) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const TunerState s = t.state();
    EXPECT_GE(s.analysedSamples, steps * kHop);
    EXPECT_TRUE(t.isNoteSteady(false));
    EXPECT_NEAR(s.slowNoteStats.mean, 57.0, 0.01);
    EXPECT_EQ(t.droppedSamples(), 0);
    // Every hop of the feed became a track step.
    EXPECT_EQ(t.getPitchTrackCount(), steps);
}

// The tracks keep 120 s at the shortest hop (128 samples at 48 kHz); once the ring has wrapped, the steps held
// are the newest ones, in order, each dated and read as it was written.
TEST(AudioTuner, PitchTrackKeepsItsNewestTwoMinutesAcrossTheWrap) {
    constexpr double kRate48 = 48000.0;
    constexpr int kShortHop = 128;
    constexpr int kHeldSteps = 45000;  // 120 s / (128 / 48000 s)
    AudioTuner t(2048, false, kRate48);
    t.setMaxFrequency(10000.0f);
    t.m_overlap.store(16);
    t.resetPitchTrack(0.0, true);
    // Half a second of C6, half a second of silence, over and over: 375 steps a cycle.
    const std::vector<float> cycle = tone(freqOf(84), 0.5, Wave::Sine, kRate48) + silence(0.5, kRate48);
    constexpr int kCycles = 130;  // 48,750 steps: the ring has wrapped
    for (int c = 0; c < kCycles; ++c)
        feed(t, cycle);
    const std::int64_t written =
        static_cast<std::int64_t>(kCycles) * static_cast<std::int64_t>(cycle.size()) / kShortHop;
    ASSERT_EQ(t.getPitchTrackCount(), kHeldSteps);
    EXPECT_EQ(t.pitchTrackSteps(0.0, 1e9), kHeldSteps);

    const double hopSeconds = kShortHop / kRate48;
    std::vector<PitchTrackEntry> steps[2];
    for (int track : {0, 1}) {
        steps[track].resize(kHeldSteps + 10);
        const int n = t.copyPitchTrack(track, 0.0, 1e9, steps[track].data(), static_cast<int>(steps[track].size()));
        ASSERT_EQ(n, kHeldSteps);
        steps[track].resize(static_cast<std::size_t>(n));
    }
    const std::int64_t first = written - kHeldSteps;
    int toneSteps = 0, silentSteps = 0;
    for (int i = 0; i < kHeldSteps; ++i) {
        const double end = static_cast<double>(first + i + 1) * hopSeconds;
        const double inCycle = std::fmod(end, 1.0);
        for (int track : {0, 1}) {
            const PitchTrackEntry& e = steps[track][static_cast<std::size_t>(i)];
            ASSERT_NEAR(e.time, end, 1e-9) << "step " << i;
            if (inCycle > 0.62 && inCycle < 0.98) {
                EXPECT_EQ(e.pitch, 0.0f);
                EXPECT_EQ(e.timbre, -1.0f);
                silentSteps += track == 0;
            } else if (inCycle > 0.15 && inCycle < 0.48 && track == 0) {
                EXPECT_NEAR(e.pitch, 84.0, 0.05) << "step " << i;
                EXPECT_GE(e.timbre, 0.0f);
                ++toneSteps;
            }
        }
        // Both tracks share the step's level.
        EXPECT_EQ(steps[0][static_cast<std::size_t>(i)].level, steps[1][static_cast<std::size_t>(i)].level);
    }
    EXPECT_GT(toneSteps, 10000);
    EXPECT_GT(silentSteps, 10000);
    // A lookup by time finds the step covering it, in the oldest cycle held as in the newest.
    PitchTrackEntry e;
    const double oldestCycle = std::ceil(static_cast<double>(first) * hopSeconds);
    const double newestCycle = std::floor(static_cast<double>(written) * hopSeconds) - 1.0;
    for (double at : {oldestCycle + 0.3, newestCycle + 0.3}) {
        ASSERT_TRUE(t.getPitchTrackEntryAt(e, 0, at)) << at;
        EXPECT_NEAR(e.pitch, 84.0, 0.05) << at;
    }
    // Ten seconds between two step ends hold 3,750 hops; a copy of them also takes the step that ends after the
    // span, and the count says as much beforehand.
    const double from = (static_cast<double>(first) + 100.5) * hopSeconds;
    const double to = from + 3750 * hopSeconds;
    std::vector<PitchTrackEntry> span(5000);
    EXPECT_EQ(t.pitchTrackSteps(from, to), 3751);
    EXPECT_EQ(t.copyPitchTrack(0, from, to, span.data(), 5000), 3751);
    EXPECT_EQ(t.pitchTrackSteps(newestCycle + 5.0, 1e9), 0);
}

struct GroupRecorder : PitchStatsHandler {
    std::vector<TuneGroupStats> groups;
    void handleTuneGroup(TuneGroupStats& g) override { groups.push_back(g); }
};

TEST(AudioTuner, HandsAFinishedTuningGroupToTheHandler) {
    auto t = makeTuner();
    GroupRecorder recorder;
    ov::ManualClock wall(1.7e9);
    t->setStatsHandler(&recorder);
    t->setWallClock(&wall);
    TuneGroupContext context;
    context.mode = 2;
    context.transpose = -2;
    std::snprintf(context.temperament, sizeof context.temperament, "%s", "Vallotti");
    t->setTuneGroupContext(context);
    t->m_minAnalysisTime = 0.3f;
    // 2 s of A4 ten cents sharp, then the gap of 1.5 s closes the group.
    feed(*t, tone(freqOf(69.1), 2.0) + silence(1.4));
    EXPECT_TRUE(recorder.groups.empty());
    feed(*t, silence(0.3));
    ASSERT_EQ(recorder.groups.size(), 1u);
    const TuneGroupStats& g = recorder.groups[0];
    EXPECT_NEAR(g.duration, 2.0, 0.35);
    EXPECT_GT(g.activeDuration, 1.0f);
    EXPECT_NEAR(g.timestamp, 1.7e9, 1.0);
    EXPECT_EQ(g.mode, 2);
    EXPECT_EQ(g.transpose, -2);
    EXPECT_EQ(g.temperament, "Vallotti");
    EXPECT_FLOAT_EQ(g.gapThreshold, 1.5f);
    // Ten cents is outside the wind in-tune window (5.5 cents) and inside the near window (30 cents).
    EXPECT_NEAR(g.outTuneRatio, 1.0, 0.05);
    ASSERT_EQ(g.notes.size(), 1u);
    EXPECT_EQ(g.notes[0].note, 69);
    EXPECT_NEAR(g.notes[0].meanOffset, 10.0, 0.5);
    EXPECT_NEAR(g.notes[0].meanAbsOffset, 10.0, 0.5);
    EXPECT_EQ(g.notes[0].count, 1);

    // A group of less than a second is dropped; a close request ends one at once.
    feed(*t, tone(440.0, 0.7) + silence(2.0));
    EXPECT_EQ(recorder.groups.size(), 1u);
    feed(*t, tone(440.0, 1.6));
    t->m_closeGroupRequest = true;
    feed(*t, silence(0.1));
    EXPECT_EQ(recorder.groups.size(), 2u);
    EXPECT_FALSE(t->m_closeGroupRequest.load());
}

TEST(AudioTuner, TemperamentMovesTheInTuneTarget) {
    auto t = makeTuner();
    GroupRecorder recorder;
    t->setStatsHandler(&recorder);
    t->m_minAnalysisTime = 0.3f;
    // E4 fourteen cents flat is a just major third above C: in tune once the temperament says so.
    std::array<float, 12> just{};
    just[4] = -0.1369f;
    t->setTemperamentOffsets(just);
    t->m_useCustomTemperament = true;
    t->m_temperamentKey = 0.0f;
    feed(*t, tone(freqOf(64 - 0.1369), 2.0) + silence(1.6));
    ASSERT_EQ(recorder.groups.size(), 1u);
    EXPECT_NEAR(recorder.groups[0].inTuneRatio, 1.0, 0.05);
    ASSERT_EQ(recorder.groups[0].notes.size(), 1u);
    EXPECT_NEAR(recorder.groups[0].notes[0].meanOffset, 0.0, 0.5);
}

TEST(AudioTuner, SuppressionKeepsTonesOutOfTheStatistics) {
    auto t = makeTuner();
    GroupRecorder recorder;
    t->setStatsHandler(&recorder);
    t->setSuppressed(true);
    feed(*t, tone(440.0, 2.0) + silence(2.0));
    EXPECT_TRUE(recorder.groups.empty());
    EXPECT_EQ(t->noteHistoryCount(), 0);
    EXPECT_TRUE(t->isSuppressed());
    // Lifted with a delay: still suppressed until the delay has passed.
    t->setSuppressed(false, 1.0);
    feed(*t, silence(0.5));
    EXPECT_TRUE(t->isSuppressed());
    feed(*t, silence(0.6));
    EXPECT_FALSE(t->isSuppressed());
    feed(*t, tone(440.0, 2.0) + silence(2.0));
    EXPECT_EQ(recorder.groups.size(), 1u);
}

struct ChangeCase {
    int from, to;
    Wave wave;
};

class NoteChange : public ::testing::TestWithParam<ChangeCase> {};

// A new note is shown within about a quarter of a second and then held, even when the frames across the change matched
// a lower octave: a sub-octave that none of the sound's partials supports is not kept.
TEST_P(NoteChange, ShowsTheNewNoteSoon) {
    const ChangeCase c = GetParam();
    auto t = makeTuner();
    feed(*t, tone(freqOf(c.from), 1.0, c.wave));
    ASSERT_EQ(std::lround(t->state().slowNoteStats.mean), c.from);
    const std::vector<float> next = tone(freqOf(c.to), 1.0, c.wave);
    const std::size_t soon = static_cast<std::size_t>(0.3 * kRate);  // a quarter second and a hop
    feed(*t, std::vector<float>(next.begin(), next.begin() + soon));
    EXPECT_TRUE(t->isNoteSteady(false));
    EXPECT_EQ(std::lround(t->state().slowNoteStats.mean), c.to);
    feed(*t, std::vector<float>(next.begin() + soon, next.end()));
    EXPECT_EQ(std::lround(t->state().detectedNote), c.to);
    EXPECT_EQ(std::lround(t->state().slowNoteStats.mean), c.to);
}

INSTANTIATE_TEST_SUITE_P(Intervals, NoteChange,
                         ::testing::Values(ChangeCase{100, 105, Wave::WeakFundamental},
                                           ChangeCase{60, 67, Wave::WeakFundamental}, ChangeCase{69, 57, Wave::Saw},
                                           ChangeCase{88, 100, Wave::Odd}));

struct VibratoCase {
    int note;
    double rateHz;      // vibrato rate
    double sampleRate;  // of the input
};

class Vibrato : public ::testing::TestWithParam<VibratoCase> {};

// A singer's or a violinist's vibrato of +-50 cents: the shown mean stays within 3 cents of its centre, whatever the
// vibrato's phase against the analysis frames, and no frame leaves the vibrato's range.
TEST_P(Vibrato, ShowsTheCentre) {
    const VibratoCase c = GetParam();
    auto t = makeTuner(c.sampleRate);
    const double f0 = freqOf(c.note);
    std::vector<float> x(static_cast<std::size_t>(4.0 * c.sampleRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double cents = 50.0 * std::sin(2.0 * std::numbers::pi * c.rateHz * i / c.sampleRate);
        phase += 2.0 * std::numbers::pi * f0 * std::pow(2.0, cents / 1200.0) / c.sampleRate;
        x[i] = static_cast<float>(0.3 * (std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.3 * std::sin(3.0 * phase)));
    }
    const std::size_t settled = static_cast<std::size_t>(2.0 * c.sampleRate);
    feed(*t, std::vector<float>(x.begin(), x.begin() + settled));
    for (std::size_t pos = settled; pos + kHop <= x.size(); pos += kHop) {
        t->pushSamples(kHop, x.data() + pos);
        const TunerState s = t->state();
        ASSERT_TRUE(t->hasNote()) << "at " << pos / c.sampleRate << " s, frame " << s.detectedNote;
        EXPECT_NEAR(s.detectedNote, c.note, 0.6) << "at " << pos / c.sampleRate << " s";
        EXPECT_NEAR(s.slowNoteStats.mean, c.note, 0.03) << "at " << pos / c.sampleRate << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndRegisters, Vibrato,
                         ::testing::Values(VibratoCase{45, 5.5, 44100.0}, VibratoCase{69, 4.5, 44100.0},
                                           VibratoCase{69, 6.5, 48000.0}, VibratoCase{84, 5.5, 48000.0},
                                           VibratoCase{96, 5.5, 44100.0}));

TEST(AudioTuner, NoteHistoryRecordsEachNote) {
    auto t = makeTuner();
    feed(*t, tone(freqOf(60), 0.8) + silence(0.5) + tone(freqOf(67), 0.8) + tone(freqOf(55), 0.8) + silence(0.3));
    ASSERT_EQ(t->noteHistoryCount(), 3);
    NoteHistoryEntry e;
    const float expected[] = {60.0f, 67.0f, 55.0f};
    double lastStart = -1.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t->getNoteHistoryEntry(i, e));
        EXPECT_NEAR(e.note, expected[i], 0.02);
        EXPECT_NEAR(e.startNote, expected[i], 0.1);
        EXPECT_GT(e.peakLevel, 0.0f);
        EXPECT_GT(e.startSample, lastStart);
        lastStart = e.startSample;
    }
    EXPECT_FALSE(t->state().lastNoteRose);  // 67 down to 55
    EXPECT_FALSE(t->getNoteHistoryEntry(3, e));
    EXPECT_EQ(e.startNote, 0.0f);
    EXPECT_EQ(e.note, 0.0f);
    EXPECT_FALSE(t->getNoteHistoryEntry(-1, e));
    t->clearNoteHistory();
    EXPECT_EQ(t->noteHistoryCount(), 0);
    t->setNoteHistoryEnabled(false);
    feed(*t, tone(440.0, 1.0));
    EXPECT_EQ(t->noteHistoryCount(), 0);
}

struct OnsetCase {
    double rate;
    int overlap;
    double frequency;
    Wave wave;
};

class AbruptOnset : public ::testing::TestWithParam<OnsetCase> {};

// A tone that starts abruptly after silence: while the analysis windows still hold the silence before it, no
// frame may name another note, and the first reading the tuner calls steady must already be the tone's pitch,
// shown soon enough to follow a player.
TEST_P(AbruptOnset, FirstSteadyReadingIsTheTone) {
    const OnsetCase c = GetParam();
    const double truth = 69.0 + 12.0 * std::log2(c.frequency / 440.0);
    // Starts spread over a hop, so that the windows meet the tone at different points.
    const int hop = kFft / c.overlap;
    for (int k = 0; k < 4; ++k) {
        const std::size_t start = static_cast<std::size_t>(0.5 * c.rate) + static_cast<std::size_t>(k * hop / 4 + 37);
        std::vector<float> x(start, 0.0f);
        x = x + tone(c.frequency, 0.6, c.wave, c.rate);
        auto t = makeTuner(c.rate);
        t->m_overlap = c.overlap;
        std::int64_t seen = -1;
        bool steadySeen = false;
        for (std::size_t pos = 0; pos < x.size(); pos += 256) {
            t->pushSamples(static_cast<int>(std::min<std::size_t>(256, x.size() - pos)), x.data() + pos);
            const TunerState s = t->state();
            if (s.analysedSamples == seen) continue;
            seen = s.analysedSamples;
            const double since = (static_cast<double>(s.analysedSamples) - start) / s.analysisRate;
            if (s.numPartials > 0) {
                ASSERT_LT(std::abs(s.detectedNote - truth), 1.0) << "start " << k << ", " << since << " s in";
            }
            if (!steadySeen && s.isNoteSteady(InstrumentFamily::Wind, false)) {
                steadySeen = true;
                EXPECT_NEAR(s.slowNoteStats.mean, truth, 0.01) << "start " << k << ", " << since << " s in";
                EXPECT_LE(since, 0.25) << "start " << k;
            }
        }
        EXPECT_TRUE(steadySeen) << "start " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndHops, AbruptOnset,
                         ::testing::Values(OnsetCase{48000.0, 8, 442.0, Wave::Sine},
                                           OnsetCase{48000.0, 4, 442.0, Wave::Sine},
                                           OnsetCase{44100.0, 4, 196.0, Wave::Saw},
                                           OnsetCase{44100.0, 8, 82.41, Wave::Sine},
                                           OnsetCase{44100.0, 4, 1318.5, Wave::Odd}));

class SwellingOnset : public ::testing::TestWithParam<OnsetCase> {};

// A bowed or blown note that swells from silence over 0.15 s: the level rising through the analysis windows must not
// bend the readings (it did, by several cents on low notes, which kept the note from settling), so the note is shown
// as soon as an abrupt one, and right.
TEST_P(SwellingOnset, IsShownSoonAndRight) {
    const OnsetCase c = GetParam();
    const double truth = 69.0 + 12.0 * std::log2(c.frequency / 440.0);
    const int hop = kFft / c.overlap;
    const std::size_t swell = static_cast<std::size_t>(0.15 * c.rate);
    for (int k = 0; k < 4; ++k) {
        const std::size_t start = static_cast<std::size_t>(0.5 * c.rate) + static_cast<std::size_t>(k * hop / 4 + 37);
        std::vector<float> note = tone(c.frequency, 0.6, c.wave, c.rate);
        for (std::size_t i = 0; i < swell; ++i)
            note[i] *= static_cast<float>(static_cast<double>(i) / swell);
        const std::vector<float> x = std::vector<float>(start, 0.0f) + note;
        auto t = makeTuner(c.rate);
        t->m_overlap = c.overlap;
        double shownAfter = -1.0;
        for (std::size_t pos = 0; pos < x.size() && shownAfter < 0.0; pos += 256) {
            t->pushSamples(static_cast<int>(std::min<std::size_t>(256, x.size() - pos)), x.data() + pos);
            const TunerState s = t->state();
            if (!s.isNoteSteady(InstrumentFamily::Wind, false)) continue;
            shownAfter = (static_cast<double>(s.analysedSamples) - start) / s.analysisRate;
            EXPECT_NEAR(s.slowNoteStats.mean, truth, 0.005) << "start " << k << ", " << shownAfter << " s in";
        }
        EXPECT_GE(shownAfter, 0.0) << "start " << k;
        EXPECT_LE(shownAfter, 0.25) << "start " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(LowNotes, SwellingOnset,
                         ::testing::Values(OnsetCase{44100.0, 4, 41.2, Wave::Sine},
                                           OnsetCase{44100.0, 4, 46.25, Wave::Sine},
                                           OnsetCase{48000.0, 4, 98.0, Wave::Sine},
                                           OnsetCase{48000.0, 4, 55.0, Wave::Saw}));

// Sum of sine partials at `ratio` times `f`, each dying at `decay` per second (times its ratio, as a string's
// upper partials die faster), starting abruptly at full level.
struct Layer {
    double ratio, amplitude;
    double decay = 0.0;  ///< of this layer alone (1/s), besides the common decay
};
std::vector<float> layered(double f, const std::vector<Layer>& layers, double seconds, double rate = kRate,
                           double decay = 0.0) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
    double norm = 0.0;
    for (const Layer& l : layers)
        norm += l.amplitude;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        double s = 0.0;
        for (std::size_t k = 0; k < layers.size(); ++k)
            s += layers[k].amplitude * std::exp(-(decay * layers[k].ratio + layers[k].decay) * t) *
                 std::sin(2.0 * std::numbers::pi * layers[k].ratio * f * t + 0.9 * k);
        x[i] = static_cast<float>(0.3 * s / norm);
    }
    return x;
}

struct LayeredCase {
    const char* name;
    int note;  // the note played; the layers' ratios are to its frequency
    std::vector<Layer> layers;
};

class LayeredSpectrum : public ::testing::TestWithParam<LayeredCase> {};

// Which octave a spectrum names when its partials don't form one plain series: every frame from the first
// steady one on names the played note.
TEST_P(LayeredSpectrum, NamesThePlayedOctave) {
    const LayeredCase& c = GetParam();
    auto t = makeTuner();
    const std::vector<float> x = silence(0.2) + layered(freqOf(c.note), c.layers, 1.2);
    bool steadySeen = false;
    std::int64_t seen = -1;
    for (std::size_t pos = 0; pos < x.size(); pos += 512) {
        t->pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
        const TunerState s = t->state();
        if (s.analysedSamples == seen) continue;
        seen = s.analysedSamples;
        steadySeen = steadySeen || s.isNoteSteady(InstrumentFamily::Wind, false);
        if (!steadySeen) continue;
        ASSERT_GT(s.numPartials, 0) << c.name;
        EXPECT_EQ(std::lround(s.detectedNote), c.note) << c.name << " at " << s.analysedSamples / kRate << " s";
        EXPECT_EQ(std::lround(s.slowNoteStats.mean), c.note) << c.name;
    }
    EXPECT_TRUE(steadySeen) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    OrgansAndOvertones, LayeredSpectrum,
    ::testing::Values(
        // An organ's unison, octave and mutations with a quint (5 1/3') and no rank below the unison: the quint
        // alone doesn't make a fundamental an octave down.
        LayeredCase{"quint", 72, {{1, 0.7}, {1.5, 0.4}, {2, 1.0}, {3, 0.2}, {4, 0.6}, {5, 0.1}, {6, 0.2}}},
        // A stopped 16' rank, nearly a sine, under a full 8' chorus: the played key, not the 16' pitch.
        LayeredCase{"sub-octave rank", 60, {{0.5, 1.0}, {1, 1.0}, {2, 0.5}, {3, 0.3}, {4, 0.2}}},
        // A flute's weak octave and twelfth over its fundamental stay overtones.
        LayeredCase{"weak overtones", 72, {{1, 1.0}, {2, 0.3}, {3, 0.05}}},
        // A full series without its fundamental still names the fundamental.
        LayeredCase{"missing fundamental", 48, {{2, 1.0}, {3, 0.8}, {4, 0.6}, {5, 0.4}, {6, 0.3}}}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ' || ch == '-') ch = '_';
        return n;
    });

// A plucked low string whose second partial is the loudest, starting abruptly: while the analysis windows still
// hold the silence before it, its few periods leave the partials too broad to tell the octave by; no frame may
// name the octave above.
TEST(AudioTuner, PluckedOnsetNeverReadsAnOctaveUp) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {31, 46, 49}) {
            std::vector<Layer> layers{{1, 0.4}, {2, 1.0}};
            for (int h = 3; h <= 30; ++h)
                layers.push_back({static_cast<double>(h), 0.6 / h});
            const std::vector<float> pluck = layered(freqOf(note), layers, 1.0, rate, 1.0);
            // Onsets spread over a hop, so that the windows meet the pluck at different points.
            for (int k = 0; k < 8; ++k) {
                auto t = makeTuner(rate);
                const std::vector<float> x = silence(0.3 + k * kHop / 8.0 / rate, rate) + pluck;
                std::int64_t seen = -1;
                int pitched = 0;
                for (std::size_t pos = 0; pos < x.size(); pos += 256) {
                    t->pushSamples(static_cast<int>(std::min<std::size_t>(256, x.size() - pos)), x.data() + pos);
                    const TunerState s = t->state();
                    if (s.analysedSamples == seen) continue;
                    seen = s.analysedSamples;
                    if (s.numPartials == 0) continue;
                    ++pitched;
                    EXPECT_LT(std::abs(s.detectedNote - note), 1.0)
                        << "note " << note << " at " << rate << " Hz, onset " << k << ", " << s.analysedSamples / rate
                        << " s";
                }
                EXPECT_GT(pitched, 10) << note;
            }
        }
    }
}

// A string ringing out whose odd partials die first ends as a plain series an octave up; it is still the note
// that was played, to the last frame with pitch.
TEST(AudioTuner, RingingNoteKeepsItsOctave) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {40, 64}) {
            std::vector<Layer> layers;
            for (int h = 1; h <= 12; ++h)
                layers.push_back({static_cast<double>(h), 1.0 / h, h % 2 ? 4.0 : 0.8});
            auto t = makeTuner(rate);
            const std::vector<float> x = silence(0.2, rate) + layered(freqOf(note), layers, 3.0, rate);
            int pitched = 0;
            std::int64_t seen = -1;
            for (std::size_t pos = 0; pos < x.size(); pos += 512) {
                t->pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
                const TunerState s = t->state();
                if (s.analysedSamples == seen || s.numPartials == 0) continue;
                seen = s.analysedSamples;
                ++pitched;
                EXPECT_EQ(std::lround(s.detectedNote), note)
                    << "note " << note << " at " << rate << " Hz, " << s.analysedSamples / rate << " s";
            }
            EXPECT_GT(pitched, 50) << note;
        }
    }
}

// The lowest notes, whose partials lie under six bins apart, at both rates: the note, exactly, once the range
// reaches down to them (a piano's A0, under the C1 it starts at unless set).
TEST(AudioTuner, LowestNotesAreHeard) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {21, 22}) {
            for (Wave wave : {Wave::Saw, Wave::WeakFundamental}) {
                auto t = makeTuner(rate);
                t->setPitchRange(freqOf(21), kDefaultHighestPitch);
                feed(*t, tone(freqOf(note), 1.2, wave, rate));
                const TunerState s = t->state();
                ASSERT_TRUE(t->isNoteSteady(false)) << note << " at " << rate << " Hz";
                EXPECT_NEAR(s.detectedNote, note, 0.0005) << note << " at " << rate << " Hz";
                EXPECT_NEAR(s.slowNoteStats.mean, note, 0.0005) << note << " at " << rate << " Hz";
            }
        }
    }
}

TEST(AudioTuner, UnpitchedInputShowsNoNote) {
    std::mt19937 rng(1);
    std::normal_distribution<float> n(0.0f, 0.1f);
    std::vector<float> noise(static_cast<std::size_t>(3 * kRate));
    for (float& v : noise)
        v = n(rng);
    std::vector<float> clicks(static_cast<std::size_t>(3 * kRate), 0.0f);
    for (std::size_t start = 0; start + 2000 < clicks.size(); start += static_cast<std::size_t>(0.25 * kRate))
        for (std::size_t i = 0; i < 2000; ++i)
            clicks[start + i] = static_cast<float>(0.7 * std::exp(-static_cast<double>(i) / 200.0) *
                                                   std::sin(2 * std::numbers::pi * 1500 * i / kRate));
    for (const auto* signal : {&noise, &clicks}) {
        auto t = makeTuner();
        for (std::size_t pos = 0; pos + kHop <= signal->size(); pos += kHop) {
            t->pushSamples(kHop, signal->data() + pos);
            EXPECT_FALSE(t->isNoteSteady(false)) << "at " << pos / kRate << " s";
        }
    }
    auto t = makeTuner();
    feed(*t, silence(1.0));
    EXPECT_EQ(t->getNumPartials(), 0);
    EXPECT_EQ(t->state().level, 0.0f);
}

// A metronome clicking into the microphone while a note is held: the click's ringing (here by the seventh partial of
// C4, 30 cents below it) is no partial of the note, and the shown mean holds still. It sat cents flat before.
TEST(AudioTuner, ClicksOverASteadyNoteLeaveTheReadingStill) {
    const double truth = 60.0;
    std::vector<float> x = tone(freqOf(truth), 4.0, Wave::Sine, kRate, 0.25);
    for (std::size_t start = static_cast<std::size_t>(1.0 * kRate); start + 3000 < x.size();
         start += static_cast<std::size_t>(0.5 * kRate))
        for (std::size_t i = 0; i < 3000; ++i)
            x[start + i] += static_cast<float>(0.8 * std::exp(-static_cast<double>(i) / 245.0) *
                                               std::sin(2 * std::numbers::pi * 1800.0 * i / kRate));
    auto t = makeTuner();
    const std::size_t settled = static_cast<std::size_t>(0.9 * kRate);
    feed(*t, std::vector<float>(x.begin(), x.begin() + settled));
    for (std::size_t pos = settled; pos + kHop <= x.size(); pos += kHop) {
        t->pushSamples(kHop, x.data() + pos);
        ASSERT_TRUE(t->isNoteSteady(false)) << "at " << pos / kRate << " s";
        EXPECT_NEAR(t->state().slowNoteStats.mean, truth, 0.005) << "at " << pos / kRate << " s";
    }
}

struct HostileCase {
    const char* name;
    float value;
    float offset;
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, DoesNoLastingHarm) {
    const HostileCase c = GetParam();
    auto t = makeTuner();
    std::vector<float> bad(static_cast<std::size_t>(0.5 * kRate), c.value);
    std::vector<float> offsetTone = tone(440.0, 1.0);
    for (float& v : offsetTone)
        v += c.offset;
    feed(*t, tone(440.0, 0.5) + bad + offsetTone);
    const TunerState s = t->state();
    EXPECT_TRUE(std::isfinite(s.slowNoteStats.mean) && std::isfinite(s.slowNoteStats.variance));
    EXPECT_TRUE(std::isfinite(s.level));
    ASSERT_TRUE(t->isNoteSteady(false));
    EXPECT_NEAR(s.slowNoteStats.mean, 69.0, 0.01);
    std::vector<float> spectrum(4097);
    t->getSpectrum(spectrum.data(), 4097);
    for (float p : spectrum)
        ASSERT_TRUE(std::isfinite(p));
}

INSTANTIATE_TEST_SUITE_P(Values, HostileInput,
                         ::testing::Values(HostileCase{"nan", std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           HostileCase{"inf", std::numeric_limits<float>::infinity(), 0.0f},
                                           HostileCase{"minusinf", -std::numeric_limits<float>::infinity(), 0.0f},
                                           HostileCase{"huge", 1e30f, 0.0f}, HostileCase{"clipped", 1.0f, 0.0f},
                                           HostileCase{"dc", 0.0f, 0.6f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioTuner, SampleRateAndCalibration) {
    auto t = makeTuner(48000.0);
    feed(*t, tone(440.0, 1.0, Wave::Saw, 48000.0));
    EXPECT_NEAR(t->state().slowNoteStats.mean, 69.0, 0.002);
    // A device clock 1 % fast is corrected by telling the detector the true rate: the same samples read higher.
    t->setSampleRate(48000.0 * 1.01);
    feed(*t, tone(440.0, 1.2, Wave::Saw, 48000.0));
    EXPECT_NEAR(t->state().slowNoteStats.mean, 69.0 + 12.0 * std::log2(1.01), 0.002);
    EXPECT_NEAR(t->state().analysisRate, 48480.0, 1e-6);
    // A 96 kHz device is analysed at half rate and still exact.
    auto fast = makeTuner(96000.0);
    feed(*fast, tone(freqOf(33), 1.2, Wave::Saw, 96000.0));
    EXPECT_NEAR(fast->state().analysisRate, 48000.0, 1e-6);
    EXPECT_NEAR(fast->state().slowNoteStats.mean, 33.0, 0.002);
}

TEST(AudioTuner, SpectrumAndPartials) {
    auto t = makeTuner();
    feed(*t, tone(440.0, 0.6, Wave::Saw));
    std::vector<float> spectrum(8192);
    const int valid = t->getSpectrum(spectrum.data(), 8192);
    const double binHz = kRate / kFft;
    EXPECT_EQ(valid, static_cast<int>(10000.0 / binHz) / 4 * 4);
    int peak = 1;
    for (int i = 2; i < valid; ++i)
        if (spectrum[i] > spectrum[peak]) peak = i;
    EXPECT_NEAR(peak * binHz, 440.0, binHz);
    // Unnormalised power: a -10 dBFS tone lies inside the plots' -40 to 70 dB.
    EXPECT_GT(10.0 * std::log10(spectrum[peak]), 30.0);
    EXPECT_LT(10.0 * std::log10(spectrum[peak]), 70.0);
    std::vector<Partial> partials{Partial{}};
    const int n = t->copyPartials(partials);
    ASSERT_GE(n, 10);
    ASSERT_EQ(partials.size(), static_cast<std::size_t>(n) + 1);  // appended, not replaced
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(partials[i].frequency, 440.0 * partials[i].harmonic, 0.01);
}

TEST(AudioTuner, NoiseFilterLearnsTheBackground) {
    std::mt19937 rng(3);
    std::normal_distribution<float> n(0.0f, 0.05f);
    auto noisy = [&](std::vector<float> x) {
        for (float& v : x)
            v += n(rng);
        return x;
    };
    auto t = makeTuner();
    t->setNoiseFilterEnabled(true);
    EXPECT_FALSE(t->state().noiseProfileReady);
    feed(*t, noisy(silence(1.3)));
    EXPECT_TRUE(t->state().noiseProfileReady);
    feed(*t, noisy(tone(freqOf(45), 1.2)));
    EXPECT_TRUE(t->isNoteSteady(false));
    EXPECT_NEAR(t->state().slowNoteStats.mean, 45.0, 0.02);

    // Another range filters the background otherwise: it is measured again before the filter works on.
    t->setPitchRange(100.0, 4400.0);
    feed(*t, noisy(silence(0.2)));
    EXPECT_FALSE(t->state().noiseProfileReady);
    feed(*t, noisy(silence(1.3)));
    EXPECT_TRUE(t->state().noiseProfileReady);
    feed(*t, noisy(tone(freqOf(57), 1.2)));
    EXPECT_TRUE(t->isNoteSteady(false));
    EXPECT_NEAR(t->state().slowNoteStats.mean, 57.0, 0.02);
}

// ---- the range ----

// A sine of `hz` over `seconds`, whose mean square is `power`.
std::vector<float> hum(double hz, double seconds, double power, double rate = kRate) {
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sqrt(2.0 * power) * std::sin(2.0 * std::numbers::pi * hz * i / rate + 0.3));
    return x;
}

std::vector<float> operator*(std::vector<float> a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

double meanSquare(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x)
        s += static_cast<double>(v) * v;
    return s / static_cast<double>(x.size());
}

struct Reading {
    int frames = 0, right = 0, pitched = 0;
    double lowest = 1e9;  ///< the lowest note any frame read
};

// Feeds `x` and tallies the frames from `from` to `to` seconds: how many read `note`, how many read anything.
Reading readFrames(AudioTuner& t, const std::vector<float>& x, int note, double from, double to) {
    Reading r;
    std::int64_t seen = -1;
    for (std::size_t pos = 0; pos < x.size(); pos += 512) {
        t.pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
        const TunerState s = t.state();
        if (s.analysedSamples == seen) continue;
        seen = s.analysedSamples;
        if (s.numPartials > 0) r.lowest = std::min(r.lowest, s.detectedNote);
        const double at = static_cast<double>(s.analysedSamples) / s.analysisRate;
        if (at < from || at > to) continue;
        ++r.frames;
        r.pitched += s.numPartials > 0;
        r.right += s.numPartials > 0 && std::lround(s.detectedNote) == note;
    }
    return r;
}

struct RumbleCase {
    const char* name;
    int note;
    std::vector<Layer> layers;
    double decay;    ///< of the note (1/s)
    double rumble;   ///< Hz, as loud as the note
    int lowestNote;  ///< of the range
};

class RumbleUnderTheRange : public ::testing::TestWithParam<RumbleCase> {};

// Sound under the lowest note of the range as loud as the note (a stand's or a room's rumble, a drone below a
// violin's range) never reaches the period search: the note is read throughout, also a low E whose fundamental
// lies 20 dB under its partials a little more than an octave above the rumble. It read no pitch at all, or the
// rumble's octave.
TEST_P(RumbleUnderTheRange, LeavesTheNote) {
    const RumbleCase& c = GetParam();
    auto t = makeTuner();
    t->setPitchRange(freqOf(c.lowestNote), kDefaultHighestPitch);
    const std::vector<float> note = layered(freqOf(c.note), c.layers, 1.0, kRate, c.decay);
    const std::vector<float> x = silence(0.3) + note;
    const std::vector<float> under = hum(c.rumble, 1.3, meanSquare(note));
    const Reading r = readFrames(*t, x * under, c.note, 0.55, 1.2);
    EXPECT_EQ(r.right, r.frames) << c.name << ": " << r.pitched << " frames with pitch";
    EXPECT_GT(r.frames, 10) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RumbleUnderTheRange,
    ::testing::Values(
        RumbleCase{"plucked_G2", 43, {{1, 1.0}, {2, 0.5}, {3, 0.33}, {4, 0.25}, {5, 0.2}, {6, 0.17}}, 1.5, 21.0, 24},
        RumbleCase{"low_E_weak_fundamental", 28, {{1, 0.1}, {2, 1.0}, {3, 0.7}, {4, 0.5}, {5, 0.3}}, 0.0, 20.5, 24},
        // With the range from E2, an A1 as loud as an A2 is under it.
        RumbleCase{"drone_under_a_higher_range", 45, {{1, 1.0}, {2, 0.4}, {3, 0.2}}, 0.0, 55.0, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// Hum alone, from the moment it comes in, names no note: before its lines were learnt and taken out, the first frames
// read the supply itself, and the read-out showed a G1 or a B1 for a sixth of a second.
TEST(AudioTuner, HumAloneNamesNoNote) {
    for (double mains : {50.0, 60.0}) {
        std::vector<float> hum(static_cast<std::size_t>(2.0 * kRate));
        for (std::size_t i = 0; i < hum.size(); ++i) {
            double v = 0.0;
            for (int k = 1; k <= 3; ++k)
                v += 0.03 / k * std::sin(2.0 * std::numbers::pi * mains * k * i / kRate + k);
            hum[i] = static_cast<float>(v);
        }
        auto t = makeTuner();
        const std::vector<float> x = silence(0.3) + hum;
        for (std::size_t pos = 0; pos + 512 <= x.size(); pos += 512) {
            t->pushSamples(512, x.data() + pos);
            ASSERT_FALSE(t->hasNote()) << mains << " Hz at " << pos / kRate << " s";
        }
    }
}

// A line of 60 Hz hum within cents of the mains' harmonic but 17 cents off where an octave lower series puts its
// seventh partial is the hum's, not that series': with a line of the note's body under its fundamental, it made a
// bass's G#2 read an octave down.
TEST(AudioTuner, HumLineIsNoPartialOfALowerSeries) {
    const double f = freqOf(44);
    const std::vector<Layer> layers = {{55.0 / f, 0.15}, {1, 1.0}, {2, 0.6},  {3, 0.4},
                                       {4, 0.3},         {5, 0.2}, {6, 0.15}, {360.0 / f, 0.02}};
    auto t = makeTuner();
    const Reading r = readFrames(*t, silence(0.3) + layered(f, layers, 1.2), 44, 0.6, 1.4);
    EXPECT_EQ(r.right, r.frames) << r.pitched << " frames with pitch, the lowest " << r.lowest;
    EXPECT_GT(r.frames, 10);
}

// Nothing reads below the range's lowest note (a quarter tone of slack): not a tone under it, nor a low organ pipe
// whose fundamental lies 40 dB under its partials, which read at two thirds of its pitch, under C1.
TEST(AudioTuner, ReadsNothingBelowTheRange) {
    struct Case {
        const char* name;
        std::vector<float> x;
        int lowestNote;
    };
    const Case cases[] = {
        {"a tone under C1", silence(0.3) + tone(freqOf(20), 1.0), 24},
        {"D#1 without its fundamental",
         silence(0.3) +
             layered(freqOf(27), {{1, 0.01}, {2, 1.0}, {3, 0.8}, {4, 0.5}, {5, 0.4}, {6, 0.3}, {7, 0.2}}, 1.0),
         24},
        {"A1 under a range from E2", silence(0.3) + tone(freqOf(33), 1.0), 40},
    };
    for (const Case& c : cases) {
        auto t = makeTuner();
        t->setPitchRange(freqOf(c.lowestNote), kDefaultHighestPitch);
        const Reading r = readFrames(*t, c.x, 0, 0.0, 2.0);
        EXPECT_GE(r.lowest, c.lowestNote - 0.5) << c.name;
    }
}

// Organ and reed notes whose fundamental lies 13 to 26 dB under their strongest partial, from silence: the first
// reading is already the played octave, and so is every one after it. They started an octave up and stayed there.
TEST(AudioTuner, WeakFundamentalReadsItsOctaveFromTheStart) {
    struct Case {
        const char* name;
        int note;
        std::vector<Layer> layers;
    };
    const Case cases[] = {
        {"organ A3, -20 dB", 57, {{1, 0.1}, {2, 1.0}, {3, 0.5}, {4, 0.4}, {5, 0.2}, {6, 0.15}}},
        {"organ C6, -13 dB", 84, {{1, 0.22}, {2, 1.0}, {3, 0.3}, {4, 0.3}, {5, 0.1}}},
        {"harmonium C#2, -26 dB", 37, {{1, 0.05}, {2, 1.0}, {3, 0.8}, {4, 0.6}, {5, 0.4}, {6, 0.3}, {7, 0.2}}},
        {"harmonium C3, -20 dB", 48, {{1, 0.1}, {2, 0.6}, {3, 1.0}, {4, 0.5}, {5, 0.4}, {6, 0.2}}},
    };
    for (const Case& c : cases) {
        auto t = makeTuner();
        const std::vector<float> x = silence(0.3) + layered(freqOf(c.note), c.layers, 1.0);
        std::int64_t seen = -1;
        int pitched = 0;
        for (std::size_t pos = 0; pos < x.size(); pos += 256) {
            t->pushSamples(static_cast<int>(std::min<std::size_t>(256, x.size() - pos)), x.data() + pos);
            const TunerState s = t->state();
            if (s.analysedSamples == seen || s.numPartials == 0) continue;
            seen = s.analysedSamples;
            ++pitched;
            ASSERT_EQ(std::lround(s.detectedNote), c.note)
                << c.name << " at " << (s.analysedSamples / kRate - 0.3) << " s into the note";
            if (s.hasNote()) {
                EXPECT_EQ(std::lround(s.slowNoteStats.mean), c.note) << c.name;
            }
        }
        EXPECT_GT(pitched, 10) << c.name;
    }
}

// A low pipe whose fundamental sounds 20 dB under its octave (a principal's even partials and its twelfth, hardly any
// other odd ones) lies in the range's lowest octave, where the fundamental is within the octave's main lobe in the
// spectrum: it read an octave up for as long as it held. An octave higher the spectrum shows such a fundamental by
// itself, but not beside a line of the mains, which then read the pipe an octave up for the whole note. From a
// quarter second into the note every frame reads the pipe's own octave, at both rates, also as the fundamental
// swells in late; a note an octave higher with a low line near where its lower fundamental would be (the mains, a
// lower string left ringing) keeps its octave.
TEST(AudioTuner, LowOctavesReadAWeakFundamental) {
    const auto pipe = [](double fundamental, double swell) {
        return std::vector<Layer>{{1, fundamental, swell},
                                  {2, 1.0},
                                  {3, 0.6},
                                  {4, 0.45},
                                  {5, 0.01},
                                  {6, 0.3},
                                  {7, 0.005},
                                  {8, 0.2},
                                  {9, 0.005},
                                  {10, 0.1},
                                  {12, 0.08}};
    };
    const auto withLine = [](std::vector<float> x, double hz, double share, double rate) {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += static_cast<float>(share * 0.3 * std::sin(2.0 * std::numbers::pi * hz * i / rate + 0.4));
        return x;
    };
    for (double rate : {44100.0, 48000.0}) {
        struct Case {
            const char* name;
            int note;
            std::vector<float> x;
        };
        const Case cases[] = {
            {"organ C1, -20 dB", 24, layered(freqOf(24), pipe(0.1, 0.0), 1.0, rate)},
            {"organ E1, -20 dB", 28, layered(freqOf(28), pipe(0.1, 0.0), 1.0, rate)},
            // Its fundamental speaks last: 30 dB under its octave at the start, 20 dB 0.8 s into the note.
            {"organ C1 speaking late", 24, layered(freqOf(24), pipe(0.032, -1.4), 1.0, rate)},
            {"G2 over 50 Hz hum", 43, withLine(tone(freqOf(43), 1.0, Wave::Saw, rate), 50.0, 0.1, rate)},
            {"D2 over a ringing E1", 38, withLine(tone(freqOf(38), 1.0, Wave::Saw, rate), freqOf(28), 0.2, rate)},
            {"organ E2 over 60 Hz hum, -20 dB", 40,
             withLine(layered(freqOf(40), pipe(0.1, 0.0), 1.0, rate), 60.0, 0.1, rate)},
            {"organ G2 over 50 Hz hum, -30 dB", 43,
             withLine(layered(freqOf(43), pipe(0.03, 0.0), 1.0, rate), 50.0, 0.1, rate)},
            {"G3 over 100 Hz hum", 55, withLine(tone(freqOf(55), 1.0, Wave::Saw, rate), 100.0, 0.1, rate)},
            {"D3 over a ringing E2", 50, withLine(tone(freqOf(50), 1.0, Wave::Saw, rate), freqOf(40), 0.2, rate)},
        };
        for (const Case& c : cases) {
            auto t = makeTuner(rate);
            const Reading r = readFrames(*t, silence(0.3, rate) + c.x, c.note, 0.55, 1.2);
            EXPECT_EQ(r.right, r.frames) << c.name << " at " << rate << " Hz: " << r.pitched << " with pitch";
            EXPECT_GT(r.frames, 8) << c.name;
        }
    }
}

// The top of the range at both rates: a C8, and a B7 with a pure component an octave under it (a piano's top
// string and its soundboard), which read an octave low.
TEST(AudioTuner, TopNotesReadTheirOctave) {
    for (double rate : {44100.0, 48000.0}) {
        struct Case {
            const char* name;
            int note;
            std::vector<float> x;
        };
        const Case cases[] = {
            {"C8", 108, tone(freqOf(108), 1.2, Wave::Saw, rate)},
            {"C8 sine", 108, tone(freqOf(108), 1.2, Wave::Sine, rate)},
            {"B7 over its lower octave", 107, layered(freqOf(107), {{0.5, 0.4}, {1, 1.0}, {2, 0.2}}, 1.2, rate)},
        };
        for (const Case& c : cases) {
            auto t = makeTuner(rate);
            const Reading r = readFrames(*t, c.x, c.note, 0.4, 1.2);
            EXPECT_EQ(r.right, r.frames) << c.name << " at " << rate << " Hz: " << r.pitched << " with pitch";
        }
    }
}

// A new note from silence is named within a tenth of a second of input from C3 up (the first reading comes from a
// short frame while the long one still holds silence), never as another note on the way.
TEST(AudioTuner, NewNoteIsNamedQuicklyAndRight) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {48, 57, 69, 84, 96}) {
            for (Wave wave : {Wave::Saw, Wave::WeakFundamental, Wave::Sine}) {
                auto t = makeTuner(rate);
                const std::size_t start = static_cast<std::size_t>(0.5 * rate) + 300;
                const std::vector<float> x = std::vector<float>(start, 0.0f) + tone(freqOf(note), 0.5, wave, rate);
                double named = -1.0;
                for (std::size_t pos = 0; pos < x.size(); pos += 128) {
                    t->pushSamples(static_cast<int>(std::min<std::size_t>(128, x.size() - pos)), x.data() + pos);
                    const TunerState s = t->state();
                    if (!s.hasNote()) continue;
                    ASSERT_EQ(std::lround(s.slowNoteStats.mean), note) << note << " at " << rate << " Hz";
                    if (named < 0.0) named = static_cast<double>(pos + 128 - start) / rate;
                }
                EXPECT_GE(named, 0.0) << note << " at " << rate << " Hz";
                EXPECT_LE(named, 0.1) << note << " at " << rate << " Hz";
            }
        }
    }
}

// A note too low for the short frames is named by the first long frame that holds it through its newer half, not
// by the one after it: it waited a hop longer.
TEST(AudioTuner, LowNoteIsNamedByItsFirstLongFrame) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {28, 33, 40, 45}) {
            for (int phase : {0, 700}) {
                auto t = makeTuner(rate);
                const std::size_t start = static_cast<std::size_t>(0.5 * rate) + static_cast<std::size_t>(phase);
                const std::vector<float> x = std::vector<float>(start, 0.0f) + tone(freqOf(note), 0.5, Wave::Saw, rate);
                double named = -1.0;
                for (std::size_t pos = 0; pos < x.size() && named < 0.0; pos += 128) {
                    t->pushSamples(static_cast<int>(std::min<std::size_t>(128, x.size() - pos)), x.data() + pos);
                    const TunerState s = t->state();
                    if (!s.hasNote()) continue;
                    EXPECT_EQ(std::lround(s.slowNoteStats.mean), note) << note << " at " << rate << " Hz";
                    named = static_cast<double>(pos + 128 - start);
                }
                // Half a frame of the note and some, a hop at most to the end of the frame that reads it, the block.
                EXPECT_GE(named, 0.0) << note << " at " << rate << " Hz";
                EXPECT_LE(named, kFft / 2 + 3 * kHop / 2 + 128) << note << " at " << rate << " Hz, phase " << phase;
            }
        }
    }
}

/// The note the read-out first names after `start` (read between 512-sample blocks, as the page would), and after
/// how many seconds; 0 for none.
std::pair<long, double> firstNamed(AudioTuner& t, const std::vector<float>& x, std::size_t start, double rate) {
    for (std::size_t pos = 0; pos < x.size(); pos += 512) {
        t.pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
        const TunerState s = t.state();
        if (pos + 512 > start && s.hasNote())
            return {std::lround(s.slowNoteStats.mean), static_cast<double>(pos + 512 - start) / rate};
    }
    return {0, 0.0};
}

// Sounds whose first periods are not yet the note's: a reed's or a pipe's fundamental and odd partials speaking
// after its octave, and brass attacks rising into the note from a semitone under it. The first note named is
// already the played one. They named the octave above, and the semitone under the note.
TEST(AudioTuner, FirstNoteNamedIsThePlayedOne) {
    // A harmonium's reed, speaking over 30 ms: its odd partials 20 dB under the octave at the start, growing in over
    // half a second.
    const auto reed = [](int note, double rate) {
        std::vector<float> x = layered(
            freqOf(note), {{1, 0.1, -3.0}, {2, 1.0}, {3, 0.1, -3.0}, {4, 0.5}, {5, 0.05, -3.0}, {6, 0.3}}, 0.8, rate);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] *= static_cast<float>(std::min(1.0, i / (0.03 * rate)));
        return x;
    };
    // Six partials whose pitch rises from `flat` semitones under the note to the note over `glide` seconds.
    const auto scoop = [](int note, double flat, double glide, double rate) {
        std::vector<float> x(static_cast<std::size_t>(0.6 * rate));
        double phase = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = i / rate;
            phase += 2.0 * std::numbers::pi * freqOf(note) *
                     std::pow(2.0, -flat * std::max(0.0, 1.0 - t / glide) / 12.0) / rate;
            double s = 0.0;
            for (int h = 1; h <= 6; ++h)
                s += std::sin(h * phase) / h;
            x[i] = static_cast<float>(0.2 * s * std::min(1.0, t / 0.005));
        }
        return x;
    };
    for (double rate : {44100.0, 48000.0}) {
        struct Case {
            const char* name;
            int note;
            std::vector<float> x;
        };
        const Case cases[] = {
            {"reed E2", 40, reed(40, rate)},
            {"reed D3", 50, reed(50, rate)},
            {"trumpet G#4 rising a semitone over 80 ms", 68, scoop(68, 1.0, 0.08, rate)},
            {"trombone D#3 rising a semitone over 60 ms", 51, scoop(51, 1.0, 0.06, rate)},
        };
        for (const Case& c : cases) {
            auto t = makeTuner(rate);
            const std::size_t start = static_cast<std::size_t>(0.5 * rate);
            const auto [named, after] = firstNamed(*t, silence(0.5, rate) + c.x, start, rate);
            EXPECT_EQ(named, c.note) << c.name << " at " << rate << " Hz, after " << after << " s";
            EXPECT_LE(after, 0.35) << c.name << " at " << rate << " Hz";
        }
    }
}

// The second detector at the responsive block (a 2048-sample frame) under notes its frame holds only a period or
// two of, or whose partials it can't tell apart: it reads them or nothing, never a lower note. It read an E2 as E1
// and a D3 as G1 in every frame.
TEST(AudioTuner, ShortFrameReadsNoLowerNote) {
    for (double rate : {44100.0, 48000.0}) {
        for (int note : {28, 40, 45, 50, 55}) {
            AudioTuner t(2048, false, rate);
            t.m_overlap = 8;
            t.setMaxFrequency(10000.0f);
            const Reading r =
                readFrames(t, silence(0.3, rate) + tone(freqOf(note), 1.0, Wave::Saw, rate), note, 0.5, 1.3);
            EXPECT_EQ(r.right, r.pitched) << note << " at " << rate << " Hz";
            EXPECT_GE(r.lowest, note - 0.5) << note << " at " << rate << " Hz";
            if (note >= 50) {
                EXPECT_GT(r.pitched, r.frames / 2) << note << " at " << rate << " Hz";
            }
        }
    }
}

// Tones of a few partials that start within a millisecond and stop dead, 0.7 s apart, each another note than the
// one before: just after a sound, every note is named, and soon, never as another note on the way.
TEST(AudioTuner, NoteAfterASoundIsNamed) {
    const auto partials = [](double f, double seconds, double rate) {
        std::vector<float> x(static_cast<std::size_t>(seconds * rate));
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = i / rate;
            double s = 0.0;
            for (int h = 1; h <= 6 && h * f < 0.45 * rate; ++h)
                s += std::sin(2.0 * std::numbers::pi * h * f * t) / h;
            x[i] = static_cast<float>(0.2 * s * std::min(1.0, t / 0.001));
        }
        return x;
    };
    const int notes[] = {28, 33, 40, 45, 48, 52, 55, 60, 64, 69, 74, 79, 84};
    for (double rate : {44100.0, 48000.0}) {
        for (int block : {128, 441, 1024}) {
            auto t = makeTuner(rate);
            std::vector<float> x;
            std::vector<std::size_t> starts;
            for (int round = 0; round < 2; ++round)
                for (int note : notes) {
                    x = x + silence(0.7, rate);
                    starts.push_back(x.size());
                    x = x + partials(freqOf(note), 1.2, rate);
                }
            x = x + silence(0.5, rate);
            std::vector<double> named(starts.size(), -1.0);
            std::vector<int> wrong(starts.size(), 0);
            int previous = 0;
            std::size_t k = 0;
            for (std::size_t pos = 0; pos < x.size(); pos += block) {
                t->pushSamples(static_cast<int>(std::min<std::size_t>(block, x.size() - pos)), x.data() + pos);
                const std::size_t end = pos + block;
                while (k + 1 < starts.size() && end > starts[k + 1])
                    ++k;
                if (end <= starts[k]) continue;
                const TunerState s = t->state();
                if (!s.hasNote()) continue;
                const int shown = static_cast<int>(std::lround(s.slowNoteStats.mean));
                const int note = notes[k % 13];
                if (shown == note) {
                    if (named[k] < 0.0) named[k] = static_cast<double>(end - starts[k]) / rate;
                } else if (shown != previous || named[k] >= 0.0) {
                    wrong[k] = shown;
                }
                if (end >= starts[k] + static_cast<std::size_t>(1.2 * rate)) previous = note;
            }
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const int note = notes[i % 13];
                EXPECT_GE(named[i], 0.0) << note << " at " << rate << " Hz, blocks of " << block;
                EXPECT_LE(named[i], note >= 48 ? 0.1 : 0.25) << note << " at " << rate << " Hz, blocks of " << block;
                EXPECT_EQ(wrong[i], 0) << note << " at " << rate << " Hz, blocks of " << block;
            }
        }
    }
}

// The frames' own notes, one per step, from `from` seconds on.
std::vector<double> frameNotes(AudioTuner& t, const std::vector<float>& x, double rate, double from) {
    t.resetPitchTrack(0.0, true);
    std::vector<double> notes;
    std::size_t steps = 0;
    for (std::size_t pos = 0; pos < x.size(); pos += 512) {
        t.pushSamples(static_cast<int>(std::min<std::size_t>(512, x.size() - pos)), x.data() + pos);
        float pitch = 0.0f;
        while (t.readPitchTrack(&pitch, 1, 1, 1, 0) == 1)
            if (static_cast<double>(++steps * kHop) / rate >= from) notes.push_back(pitch);
    }
    return notes;
}

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(0.95 * static_cast<double>(v.size() - 1) + 0.5)];
}

// A steady low sine in white noise 20 dB under it: once the note has held for a while, 95 % of its frames read
// within a tenth of a cent. Each frame alone (its phase advance over a quarter frame) left C1 and B1 two tenths
// of a cent off.
TEST(AudioTuner, SteadyNoteInNoiseReadsFinely) {
    struct Case {
        double note, rate;
    };
    for (const Case c : {Case{24.3, 44100.0}, Case{24.0, 48000.0}, Case{35.2, 44100.0}, Case{29.7, 48000.0}}) {
        std::mt19937 rng(11);
        std::normal_distribution<double> gauss(0.0, 1.0);
        auto t = makeTuner(c.rate);
        std::vector<float> x = tone(freqOf(c.note), 3.0, Wave::Sine, c.rate);
        const double noise = std::sqrt(meanSquare(x) / 100.0);
        for (float& v : x)
            v += static_cast<float>(noise * gauss(rng));
        const std::vector<double> notes = frameNotes(*t, x, c.rate, 0.8);
        ASSERT_GT(notes.size(), 20u);
        std::vector<double> cents;
        for (double n : notes)
            cents.push_back(std::abs(n - c.note) * 100.0);
        EXPECT_LE(percentile95(cents), 0.1) << c.note << " at " << c.rate << " Hz";
    }
}

// A steady note that moves by a few cents, in a step or a slow glide, is read where it is, not where it was: from
// the second frame that holds only the new pitch on, the frames read it as exactly as a fresh note, and a glide's
// frames follow it.
TEST(AudioTuner, FineReadingFollowsASmallMove) {
    for (double rate : {44100.0, 48000.0}) {
        for (double step : {3.0, -1.5}) {
            const double f0 = freqOf(45.1), f1 = f0 * std::pow(2.0, step / 1200.0);
            const std::size_t change = static_cast<std::size_t>(1.5 * rate);
            std::vector<float> x(static_cast<std::size_t>(2.5 * rate));
            double phase = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                phase += 2.0 * std::numbers::pi * (i < change ? f0 : f1) / rate;
                x[i] = static_cast<float>(0.3 * (std::sin(phase) + 0.5 * std::sin(2.0 * phase)));
            }
            auto t = makeTuner(rate);
            const std::vector<double> notes = frameNotes(*t, x, rate, 0.0);
            const double target = 45.1 + step / 100.0;
            // Steps whose frame (fft size plus its shift) and the frame before it lie wholly after the change.
            for (std::size_t s = 0; s < notes.size(); ++s) {
                const std::size_t end = (s + 1) * kHop;
                if (end < change + kFft + kFft / 4 + kHop || end > x.size()) continue;
                EXPECT_NEAR(notes[s], target, 0.0005) << step << " ct at " << rate << " Hz, step " << s;
            }
        }
        // A glide of 2 cents a second: each frame within a tenth of a cent of the glide at its frame's centre.
        const double f0 = freqOf(57.0);
        std::vector<float> x(static_cast<std::size_t>(3.0 * rate));
        double phase = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            phase += 2.0 * std::numbers::pi * f0 * std::pow(2.0, 2.0 * (i / rate) / 1200.0) / rate;
            x[i] = static_cast<float>(0.3 * std::sin(phase));
        }
        auto t = makeTuner(rate);
        const std::vector<double> notes = frameNotes(*t, x, rate, 0.0);
        for (std::size_t s = 0; s < notes.size(); ++s) {
            const double end = static_cast<double>((s + 1) * kHop) / rate;
            if (end < 1.0) continue;
            const double centre = end - 0.5 * kFft / rate;
            EXPECT_NEAR(notes[s], 57.0 + 0.02 * centre, 0.001) << "glide at " << rate << " Hz, " << end << " s";
        }
    }
}

TEST(AudioTuner, RequestsResetTheStatistics) {
    auto t = makeTuner();
    feed(*t, tone(440.0, 1.0));
    ASSERT_GT(t->state().slowNoteStats.weight, 2.0);
    t->m_resetStatsRequest = true;
    t->pushSamples(kHop, silence(kHop / kRate + 0.001).data());
    EXPECT_FALSE(t->m_resetStatsRequest.load());
    EXPECT_LT(t->state().slowNoteStats.weight, 1.01);
    t->m_resetHistoryRequest = true;
    t->pushSamples(kHop, silence(kHop / kRate + 0.001).data());
    EXPECT_EQ(t->getPitchTrackCount(), 1);  // only the step after the reset
}

// A note played while the note an octave under it rings on (an open string, a held key) is no low note whose
// fundamental is weak: from a quarter second into it every frame reads the note played, as it did before the held
// note's check of the period existed, the ringing string 14 to 20 dB under the note as it is played and fading.
TEST(AudioTuner, ANoteOverItsRingingLowerOctaveKeepsItsOctave) {
    for (double rate : {44100.0, 48000.0})
        for (int note : {40, 45, 50, 55})  // E2 A2 D3 G3, each over its open string an octave down
            for (double level : {0.1, 0.2}) {
                std::vector<float> x = tone(freqOf(note - 12), 2.4, Wave::Saw, rate, 0.3 * level);
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] *= static_cast<float>(std::exp(-0.7 * static_cast<double>(i) / rate));
                const std::vector<float> played = tone(freqOf(note), 1.4, Wave::Saw, rate, 0.3);
                const auto start = static_cast<std::size_t>(rate);
                for (std::size_t i = 0; i < played.size() && start + i < x.size(); ++i)
                    x[start + i] += played[i];
                auto t = makeTuner(rate);
                const Reading r = readFrames(*t, x, note, 1.25, 1.9);
                EXPECT_EQ(r.right, r.frames) << note << " over its octave at " << level << ", " << rate << " Hz";
                EXPECT_GT(r.frames, 8);
            }
}

// Mains hum 10 dB under the note, the supply with its second and third harmonics at 1/2 and 1/3, there before the
// note as it is in a room: the note is read in every frame, at both rates and on both supplies. The period search
// found the period that the hum and the note share and read a twelfth, an octave or two octaves down (G1 for a
// D3 over 50 Hz, A#1 for an F3 over 60 Hz, G#1 for a G#2 over 50 Hz).
TEST(AudioTuner, MainsHumUnderANoteStaysOutOfItsReading) {
    struct Case {
        int note;
        double supply;
    };
    for (double rate : {44100.0, 48000.0})
        for (const Case c : {Case{50, 50.0}, Case{53, 60.0}, Case{44, 50.0}, Case{47, 60.0}}) {
            const std::vector<float> note = silence(0.5, rate) + tone(freqOf(c.note), 1.0, Wave::Saw, rate, 0.1);
            const double notePower = meanSquare(tone(freqOf(c.note), 1.0, Wave::Saw, rate, 0.1));
            std::vector<float> x = note;
            const double amplitude = std::sqrt(2.0 * 0.1 * notePower / (1.0 + 1.0 / 4 + 1.0 / 9));
            for (std::size_t i = 0; i < x.size(); ++i)
                for (int k = 1; k <= 3; ++k)
                    x[i] += static_cast<float>(amplitude / k *
                                               std::sin(2.0 * std::numbers::pi * k * c.supply * i / rate + 0.8 * k));
            auto t = makeTuner(rate);
            const Reading r = readFrames(*t, x, c.note, 0.75, 1.4);
            EXPECT_EQ(r.right, r.frames) << c.note << " over " << c.supply << " Hz at " << rate << " Hz, lowest "
                                         << r.lowest;
            EXPECT_GT(r.frames, 8);
        }
}

// A note whose partial lies within cents of a harmonic of the mains, held for seconds, is no hum: an F4 (0.2 % under
// 350 Hz, the seventh of 50 Hz), as a pure tone and with its partials.
TEST(AudioTuner, ANoteOnAHarmonicOfTheMainsIsNoHum) {
    for (const Wave wave : {Wave::Sine, Wave::Saw}) {
        auto t = makeTuner();
        const Reading r = readFrames(*t, silence(0.3) + tone(freqOf(65), 4.0, wave), 65, 0.8, 4.2);
        EXPECT_EQ(r.right, r.frames) << (wave == Wave::Sine ? "sine" : "saw") << ", lowest " << r.lowest;
        EXPECT_GT(r.frames, 60);
    }
}

// A plucked note: a sawtooth dying away, cut to exact zeros where it has faded.
std::vector<float> pluck(double f, double seconds, double rate) {
    std::vector<float> x = tone(f, seconds, Wave::Saw, rate);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] *= static_cast<float>(std::exp(-4.0 * static_cast<double>(i) / rate));
    return x;
}

// Every figure of the state that a page or the statistics read; empty when the two are the same to the bit.
std::string differences(const TunerState& a, const TunerState& b) {
    std::string d;
    const auto check = [&d](const char* name, auto x, auto y) {
        if (!(x == y) && !(x != x && y != y)) d += std::string(name) + " ";
    };
    for (const auto& [name, sa, sb] : {std::tuple{"fast", &a.fastNoteStats, &b.fastNoteStats},
                                       std::tuple{"medium", &a.mediumNoteStats, &b.mediumNoteStats},
                                       std::tuple{"slow", &a.slowNoteStats, &b.slowNoteStats}}) {
        check(name, sa->weight, sb->weight);
        check(name, sa->mean, sb->mean);
        check(name, sa->variance, sb->variance);
    }
    check("detectedNote", a.detectedNote, b.detectedNote);
    check("onsetNote", a.onsetNote, b.onsetNote);
    check("onsetTimbre", a.onsetTimbre, b.onsetTimbre);
    check("level", a.level, b.level);
    check("timbre", a.timbre, b.timbre);
    check("consistency", a.consistency, b.consistency);
    check("steadyPitchSamples", a.steadyPitchSamples, b.steadyPitchSamples);
    check("steadyTimbreSamples", a.steadyTimbreSamples, b.steadyTimbreSamples);
    check("noteSamples", a.noteSamples, b.noteSamples);
    check("noteInTuneSamples", a.noteInTuneSamples, b.noteInTuneSamples);
    check("lastNoteRose", a.lastNoteRose, b.lastNoteRose);
    check("settling", a.settling, b.settling);
    check("noiseProfileReady", a.noiseProfileReady, b.noiseProfileReady);
    check("numPartials", a.numPartials, b.numPartials);
    for (int i = 0; i < kMaxPartials; ++i) {
        check("partial", a.partials[i].harmonic, b.partials[i].harmonic);
        check("partial", a.partials[i].frequency, b.partials[i].frequency);
        check("partial", a.partials[i].power, b.partials[i].power);
        check("partialMinPower", a.partialMinPower[i], b.partialMinPower[i]);
        check("partialMaxPower", a.partialMaxPower[i], b.partialMaxPower[i]);
    }
    check("analysedSamples", a.analysedSamples, b.analysedSamples);
    check("hasNote", a.hasNote(), b.hasNote());
    return d;
}

// Silence after notes is taken as read once a frame of it has been analysed: what the detector reports at every
// block, its spectrum and its pitch track are those of one that analyses every frame, through notes that end in
// exact zeros, the silence between them, the background measured in it for the noise filter, and the notes that
// come after it (the same note again, and another).
TEST(AudioTuner, SilenceTakenAsReadReportsWhatItsAnalysisWould) {
    for (const double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        // The input's filters take some 3.5 s to settle to exact zeros after a note; the silences that last longer
        // are taken as read from then on.
        const std::vector<float> x = pluck(freqOf(57), 1.5, rate) + silence(5.0, rate) + pluck(freqOf(57), 1.0, rate) +
                                     silence(4.5, rate) + pluck(freqOf(64), 1.0, rate) + silence(1.0, rate) +
                                     tone(freqOf(45), 0.8, Wave::Sine, rate) + silence(4.2, rate);
        auto analysing = makeTuner(rate), resting = makeTuner(rate);
        analysing->setRestInSilence(false);
        for (AudioTuner* t : {analysing.get(), resting.get()}) {
            t->resetPitchTrack(0.0, true);
            t->setSampleHistorySize(1 << 20);
        }
        std::vector<float> spectrumA(4096), spectrumB(4096);
        int named = 0;
        for (std::size_t pos = 0; pos < x.size(); pos += 512) {
            const int n = static_cast<int>(std::min<std::size_t>(512, x.size() - pos));
            if (pos == static_cast<std::size_t>(5.5 * rate) / 512 * 512)
                for (AudioTuner* t : {analysing.get(), resting.get()})
                    t->setNoiseFilterEnabled(true);
            analysing->pushSamples(n, x.data() + pos);
            resting->pushSamples(n, x.data() + pos);
            const TunerState a = analysing->state(), b = resting->state();
            ASSERT_EQ(differences(a, b), "") << "at " << static_cast<double>(pos) / rate << " s";
            const int binsA = analysing->getSpectrum(spectrumA.data(), 4096);
            ASSERT_EQ(binsA, resting->getSpectrum(spectrumB.data(), 4096));
            ASSERT_TRUE(std::equal(spectrumA.begin(), spectrumA.begin() + binsA, spectrumB.begin()))
                << "at " << static_cast<double>(pos) / rate << " s";
            named += a.detectedNote != 0.0;
        }
        EXPECT_GT(named, 0);
        EXPECT_EQ(analysing->framesTakenAsRead(), 0);
        // The settled part of the three long silences was taken as read.
        EXPECT_GT(resting->framesTakenAsRead(), static_cast<std::int64_t>(2.0 * rate / kHop));
        std::vector<float> trackA(4096 * 2), trackB(4096 * 2);
        const int steps = analysing->readPitchTrack(trackA.data(), 4096, 2, 2, 0);
        ASSERT_EQ(steps, resting->readPitchTrack(trackB.data(), 4096, 2, 2, 0));
        for (int i = 0; i < 2 * steps; ++i)
            ASSERT_TRUE(trackA[i] == trackB[i] || (trackA[i] != trackA[i] && trackB[i] != trackB[i]))
                << "step " << i / 2;
        // The samples kept for saving the session are the same, silences included.
        ASSERT_EQ(analysing->sampleHistoryWritten(), resting->sampleHistoryWritten());
        const std::int64_t held = analysing->sampleHistoryHeld();
        ASSERT_EQ(held, resting->sampleHistoryHeld());
        const std::int64_t first = analysing->sampleHistoryWritten() - held;
        std::vector<std::int16_t> historyA(static_cast<std::size_t>(held)), historyB(historyA.size());
        ASSERT_EQ(analysing->copySampleHistory(first, historyA.data(), static_cast<int>(held)),
                  resting->copySampleHistory(first, historyB.data(), static_cast<int>(held)));
        EXPECT_EQ(historyA, historyB);
    }
}

}  // namespace
}  // namespace QuilAudio
