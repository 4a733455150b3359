#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

#include "base/FakeAudioDevice.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"
#include "support/RealtimeGuard.h"
#include "support/ToneAnalysis.h"

using namespace QuilAudio;

namespace {

/// A pitch detector stand-in that keeps what it was fed.
struct RecordingFeed final : PitchFeed {
    void feedSamples(const float* samples, int frames, const EngineBlock&) noexcept override {
        for (int i = 0; i < frames && fed.size() < fed.capacity(); ++i)
            fed.push_back(samples[i]);
        blocks++;
    }
    void resetPitchTrack(bool clear) noexcept override {
        resets++;
        lastClear = clear;
    }
    std::vector<float> fed = [] {
        std::vector<float> v;
        v.reserve(1 << 16);
        return v;
    }();
    int blocks = 0, resets = 0;
    bool lastClear = false;
};

/// A file player stand-in: a constant signal, position advancing one frame per output frame.
struct FakePlayer final : FilePlayerStage {
    double filePosition() const noexcept override { return position; }
    double fileFramesFor(int frames) const noexcept override { return frames; }
    void locateFile(double frame) noexcept override {
        position = frame;
        locates++;
    }
    bool isPlayRequested() const noexcept override { return playing; }
    void setPlayRequested(bool on) noexcept override { playing = on; }
    void renderFile(float* left, float* right, int frames, const EngineBlock&) noexcept override {
        for (int i = 0; i < frames; ++i)
            left[i] += 0.25f, right[i] += 0.25f;
        position += frames;
    }
    double position = 0.0;
    bool playing = false;
    int locates = 0;
};

std::shared_ptr<const ClickSampleSet> clickSet() {
    auto set = std::make_shared<ClickSampleSet>();
    set->name = "Test";
    for (auto& s : set->sounds) {
        s.frames.assign(480, 0.0f);
        for (std::size_t i = 0; i < 480; ++i)
            s.frames[i] = 0.5f * std::exp(-static_cast<float>(i) / 60.0f);
    }
    return set;
}

std::vector<float> channel(const std::vector<float>& interleaved, int channels, int c) {
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(c); i < interleaved.size(); i += static_cast<std::size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

struct Engine : ::testing::Test {
    void SetUp() override {
        device.setInputDevices({{"mic", "Microphone", 2, true}});
        device.setOutputDevices({{"out", "Speakers", 2, true}});
        device.setLatencies(0.004, 0.008);
        engine.setDevice(&device);
        engine.setMixRenderer(&renderer);
        engine.volumeLimiting = false;  // no look-ahead delay: output frames line up with the input
        renderer.loadSampleSet(test::sineSet(440.0), 0);
    }
    /// The left channel of `seconds` of output, rendered in blocks of 256 frames.
    std::vector<float> renderLeft(double seconds) {
        std::vector<float> left;
        for (int i = 0; i < int(seconds * 48000) / 256; ++i) {
            const auto l = channel(device.step(256), 2, 0);
            left.insert(left.end(), l.begin(), l.end());
        }
        return left;
    }
    /// How far, in cents, the pitch of 0.3 s of `left` from `from` seconds lies from `hz`.
    static double centsOffAt(const std::vector<float>& left, double from, double hz) {
        const std::vector<float> window(left.begin() + static_cast<long>(from * 48000),
                                        left.begin() + static_cast<long>((from + 0.3) * 48000));
        return ov::test::centsBetween(ov::test::measureFrequency(window, 48000.0, hz, 60.0), hz);
    }
    ov::FakeAudioDevice device;
    AudioMixEngine engine;
    SimpleSampleRenderer renderer;
};

}  // namespace

TEST_F(Engine, RunsOnTheFakeDeviceInBlocksOfAnySize) {
    engine.setupAudio();
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(engine.running.load());
    EXPECT_EQ(engine.sampleRate.load(), 48000.0);
    EXPECT_NEAR(engine.outputLatency.load(), 0.008 + 512.0 / 48000.0, 1e-6);
    engine.stop();
    engine.volumeLimiting = true;
    ASSERT_TRUE(engine.start());
    EXPECT_NEAR(engine.outputLatency.load(), 0.008 + 512.0 / 48000.0 + PeakLimiter::kLookAheadSeconds, 1e-6);
    EXPECT_TRUE(engine.inputAvailable.load());
    renderer.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, 0.0f, 0.0f);
    const int sizes[] = {127, 256, 1, 4096, 1000, 64};
    std::vector<float> out;
    for (int i = 0; i < 10; ++i) {
        const auto block = device.stepBlocks(sizes);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));  // the fake fills with NaN: every sample was written
    auto left = channel(out, 2, 0);
    left.erase(left.begin(), left.begin() + 24000);
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(left, 48000.0, 440.0, 20.0), 440.0), 0.0, 0.05);
}

// A note whose start and stop reach the engine within one block (a quick tap, a MIDI note-on and note-off
// arriving together, a drone note shorter than a block) still sounds, at full level, before its release; an
// interrupting stop alone silences a note that has not begun.
TEST_F(Engine, ANoteStartedAndStoppedWithinOneBlockStillSounds) {
    using Producer = SimpleSampleRenderer::NoteProducer;
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    const auto play = [&](Producer from) { return renderer.startNote(0, false, -1, 0, 69.0, 0.0f, 1.0f, 0, 0, from); };
    struct Case {
        const char* name;
        std::function<int()> startAndStop;  // returns the voice
    };
    const Case cases[] = {
        {"control",
         [&] {
             const int v = play(Producer::Control);
             renderer.stopNote(v, false);
             return v;
         }},
        {"midi",
         [&] {
             const int v = play(Producer::Midi);
             renderer.stopNote(v, false, Producer::Midi);
             return v;
         }},
        {"stop overtakes start",
         [&] {
             const int v = play(Producer::Midi);
             renderer.stopNote(v, false);
             return v;
         }},
        {"delayed start",
         [&] {
             const int v = renderer.startNote(0, false, -1, -300.0, 69.0, 0.0f, 1.0f, 0, 0);
             renderer.stopNote(v, false);
             return v;
         }},
        {"audio thread",
         [&] {
             const int v = renderer.startNoteFromAudio(69.0, 0.0f, 1.0f, 0.0f, 100);
             renderer.stopNoteFromAudio(v, 140);
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int voice = c.startAndStop();
        ASSERT_GE(voice, 0);
        const std::vector<float> left = renderLeft(0.3);
        const auto onset = std::find_if(left.begin(), left.end(), [](float x) { return std::fabs(x) > 1e-3f; });
        ASSERT_NE(onset, left.end()) << "the note was dropped";
        ASSERT_GT(left.end() - onset, 6000);
        // From its attack until 25 ms in, the note is at full level (the sine's 0.5 peak, panned centre, is
        // 0.25 RMS); then it is released and ends.
        const double level = std::sqrt(std::inner_product(onset + 240, onset + 1200, onset + 240, 0.0) / 960);
        EXPECT_NEAR(level, 0.25, 0.01);
        float after = 0.0f;
        for (auto it = onset + 4800; it != left.end(); ++it)
            after = std::max(after, std::fabs(*it));
        EXPECT_LT(after, 1e-4f);
        EXPECT_FALSE(renderer.isVoiceActive(voice));
    }
    // Interrupted before it began, a note stays silent.
    const int cut = play(Producer::Control);
    renderer.stopNote(cut, true);
    for (float x : renderLeft(0.1))
        ASSERT_EQ(x, 0.0f);
}

TEST_F(Engine, PreparesAgainAtTheDeviceRate) {
    device.setPreferredSampleRate(44100);
    engine.setupAudio();
    ASSERT_TRUE(engine.start());
    EXPECT_EQ(engine.sampleRate.load(), 44100.0);
    EXPECT_EQ(renderer.sampleRate(), 44100.0);
    EXPECT_TRUE(engine.handleRouteChange(48000));
    EXPECT_FALSE(engine.handleRouteChange(44100));
}

TEST_F(Engine, OutputOnlyAndMonoDevices) {
    device.setInputDevices({});
    device.setOutputDevices({{"mono", "Mono", 1, true}});
    ASSERT_TRUE(engine.start());
    EXPECT_FALSE(engine.inputAvailable.load());
    const auto out = device.step(256);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Engine, InterruptionStreamFailureAndRestart) {
    ASSERT_TRUE(engine.start());
    const int starts = device.startCount();
    engine.handleInterruption(false, true);  // ended, resume: restarted
    EXPECT_TRUE(engine.running.load());
    EXPECT_EQ(device.startCount(), starts + 1);
    EXPECT_FALSE(engine.stoppedByInterruption.load());
    engine.handleInterruption(true, false);
    EXPECT_FALSE(engine.running.load());
    EXPECT_FALSE(device.running());
    EXPECT_TRUE(engine.stoppedByInterruption.load());
    ASSERT_TRUE(engine.start());
    device.failStream("server gone");
    EXPECT_FALSE(engine.running.load());
    EXPECT_TRUE(engine.streamFailedFlag.load());
    EXPECT_EQ(engine.lastError(), "server gone");
    EXPECT_TRUE(engine.rebuild());
    EXPECT_TRUE(engine.running.load());
    device.failNextStart("busy");
    engine.stop();
    EXPECT_FALSE(engine.start());
    EXPECT_EQ(engine.lastError(), "busy");
}

TEST_F(Engine, InputChannelsMeteringFeedsAndMonitor) {
    RecordingFeed main, second;
    engine.setPitchFeeds(&main, &second);
    ASSERT_TRUE(engine.start());
    std::vector<float> input(256 * 2);
    for (int i = 0; i < 256; ++i)
        input[static_cast<std::size_t>(2 * i)] = 0.5f, input[static_cast<std::size_t>(2 * i + 1)] = -0.25f;
    struct Case {
        int channel;
        float expected;
    };
    for (const Case c : {Case{0, 0.5f}, Case{1, -0.25f}, Case{-1, 0.125f}}) {
        engine.inputChannel = c.channel;
        main.fed.clear();
        device.step(256, input);
        ASSERT_EQ(main.fed.size(), 256u);
        EXPECT_FLOAT_EQ(main.fed.back(), c.expected) << c.channel;
    }
    EXPECT_TRUE(engine.inputSignalSeen.load());
    EXPECT_FLOAT_EQ(engine.inputPeak.load(), 0.125f);
    EXPECT_EQ(second.blocks, 0);  // its own switch is off

    // The monitor: hard right after the pan ramp of one block.
    engine.inputChannel = 0;
    engine.inputMonitor = true;
    engine.inputMonitorPan = 1.0f;
    engine.reverb().setActive(false);
    device.step(256, input);
    const auto out = device.step(256, input);
    EXPECT_NEAR(out[1], 0.5f, 1e-4);
    EXPECT_NEAR(out[0], 0.0f, 1e-4);

    // Analysing playback: the microphone no longer feeds the detectors; the file does.
    FakePlayer player;
    engine.stop();
    engine.setFilePlayer(&player);
    ASSERT_TRUE(engine.start());
    engine.analyzePlayback = true;
    engine.setFilePlaying(true, false);
    main.fed.clear();
    device.step(256, input);
    ASSERT_EQ(main.fed.size(), 256u);
    EXPECT_FLOAT_EQ(main.fed.back(), 0.25f);

    // Resets: clear byte first, then the request; both cleared once served.
    const int resets = main.resets;
    engine.pitchTrackResetClear = true;
    engine.pitchTrackResetRequest = true;
    device.step(64, std::vector<float>(128, 0.0f));
    EXPECT_EQ(main.resets, resets + 1);
    EXPECT_TRUE(main.lastClear);
    EXPECT_FALSE(engine.pitchTrackResetRequest.load());
    EXPECT_FALSE(engine.pitchTrackResetClear.load());
}

// The pitch-track reset also forgets the beats played so far: the plot then shows only beats after it.
TEST_F(Engine, PitchTrackResetForgetsTheBeatMarksPlayedBeforeIt) {
    engine.metronome().setTempo(120.0);  // a beat each 0.5 s
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setMetronomeEnabled(true);
    const auto play = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 48000.0 / 256.0); ++i)
            device.step(256);
    };
    play(1.2);
    BeatMapInfo marks[16];
    ASSERT_EQ(engine.metronome().getBeatMarks(marks, 16, 0.0, 1e9), 3);
    const double first = marks[0].time;
    EXPECT_NEAR(marks[2].time - first, 1.0, 1.0 / 48000.0);

    engine.pitchTrackResetRequest = true;
    device.step(256);
    EXPECT_EQ(engine.metronome().getBeatMarks(marks, 16, 0.0, 1e9), 0);
    play(1.4);  // to 2.6 s: the beats at 1.5, 2.0 and 2.5 s
    ASSERT_EQ(engine.metronome().getBeatMarks(marks, 16, 0.0, 1e9), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(marks[i].time - first, 1.5 + 0.5 * i, 1.0 / 48000.0) << i;
}

// Each beat is published with the moment its click is heard: the device's latency for the block it is rendered in
// (which changes while the stream runs, and with each new stream) after the look-ahead of the clicks' own limiter
// and, when it is on, of the output's.
TEST_F(Engine, PublishedBeatsAreHeardWhenTheirClicksLeaveTheDevice) {
    engine.metronome().loadClickSampleSet(clickSet(), 0);
    engine.metronome().setTempo(240.0);  // a beat each 0.25 s
    engine.reverb().setActive(false);
    constexpr double kRate = 48000.0;
    device.setStartHostTime(100.0);
    // Runs until the next click leaves the device; returns the moment the listener hears it.
    const auto nextClickHeard = [&](double latency) {
        device.setLatencies(0.004, latency);
        for (int block = 0; block < 200; ++block) {
            const std::uint64_t first = device.framePosition();
            const auto out = channel(device.step(127), 2, 0);
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (std::fabs(out[i]) < 0.05f) continue;
                // The fake device's clock: its start plus the frames handed out.
                return device.startHostTime() + static_cast<double>(first + i) / kRate + latency;
            }
        }
        ADD_FAILURE() << "no click";
        return 0.0;
    };
    const auto quietUntilNextBeat = [&] {
        for (int i = 0; i < 40; ++i)
            device.step(127);  // past the click's tail
    };
    struct Step {
        const char* what;
        bool limiting;
        bool reopen;
        double latency;
    };
    const Step steps[] = {{"the stream's first beat", false, true, 0.012},
                          {"the latency grew while the stream ran", false, false, 0.047},
                          {"and fell again", false, false, 0.006},
                          {"a new stream with its own latency", false, true, 0.085},
                          {"the limiter's look-ahead delays the output", true, true, 0.020}};
    for (const Step& step : steps) {
        if (step.reopen) {
            engine.stop();
            engine.volumeLimiting = step.limiting;
            device.setLatencies(0.004, step.latency);
            ASSERT_TRUE(engine.start());
            engine.setMetronomeEnabled(true);
        }
        const double heard = nextClickHeard(step.latency);
        device.step(1);  // the block that published it is done
        EXPECT_NEAR(engine.metronome().displayState().lastBeatHostTime, heard, 1.5 / kRate) << step.what;
        quietUntilNextBeat();
    }
}

TEST_F(Engine, FileLoopRelocatesAndStopAtEndEndsPlayback) {
    FakePlayer player;
    engine.setFilePlayer(&player);
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.fileLoopStartFrame = 1000.0;
    engine.fileLoopLengthFrames = 1000.0;
    engine.fileLoopEnabled = true;
    engine.setFilePlaying(true, false);
    player.position = 1800.0;
    const auto out = device.step(256);  // crosses 2000
    EXPECT_EQ(player.position, 1000.0);
    EXPECT_NEAR(out[2 * 255], 0.0f, 1e-6);  // faded out by the block's end
    EXPECT_TRUE(engine.isFilePlaying(0));

    engine.fileLoopEnabled = false;
    engine.fileEndFrame = 1100.0;
    engine.fileStopAtEnd = true;
    device.step(256);
    EXPECT_FALSE(engine.isFilePlaying(0));
    EXPECT_FALSE(player.playing);

    engine.locateFile(500.0);
    device.step(64);
    EXPECT_EQ(engine.getFilePosition(), 500.0);
}

TEST_F(Engine, DroneSequencePlaysAlongTheMetronomeOnTheRenderer) {
    DroneSequence sequence;
    DroneNote a;
    a.note = 69.0f;
    a.lenBeat = 64.0;
    sequence.addEvent({0, 0.0}, a, 4.0, false, false);
    engine.droneSequencer().setSequence(sequence);
    engine.metronome().setTempo(120.0);
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setDroneSequenceActive(true);
    engine.setMetronomeEnabled(true);
    std::vector<float> out;
    for (int i = 0; i < 200; ++i) {
        const auto block = device.step(256);
        out.insert(out.end(), block.begin(), block.end());
    }
    // The clicks are short; after the first beat's click the sound is the drone's A.
    auto left = channel(out, 2, 0);
    std::vector<float> tail(left.end() - 9600, left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, 48000.0, 440.0, 30.0), 440.0), 0.0, 1.0);
    // Stopping the metronome releases the drone.
    engine.setMetronomeEnabled(false);
    for (int i = 0; i < 40; ++i)
        device.step(256);
    const auto after = device.step(256);
    float peak = 0.0f;
    for (float v : after)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-4f);
}

// The clicks pass the metronome's own limiter, whose look-ahead delays them by 1.5 ms; the notes of an exercise
// sound with the clicks of their beats all the same, the first beat and a later one. Two runs of the same start on
// two devices: the clicks alone, then the notes alone (no click sounds), each beat's first sound compared.
TEST(EngineTiming, AnExercisesNotesSoundWithTheClicksOfTheirBeats) {
    struct Rig {
        ov::FakeAudioDevice device;
        AudioMixEngine engine;
        SimpleSampleRenderer renderer;
        /// The frames at which sound begins after silence in the first 1.2 s.
        std::vector<std::int64_t> starts(bool clicks, bool notes) {
            device.setOutputDevices({{"out", "Speakers", 2, true}});
            engine.setDevice(&device);
            engine.setMixRenderer(&renderer);
            engine.volumeLimiting = false;
            engine.reverb().setActive(false);
            renderer.loadSampleSet(test::sineSet(440.0), 0);
            renderer.releaseTime = 0.005f;
            if (clicks) engine.metronome().loadClickSampleSet(clickSet(), 0);
            DroneSequence sequence;
            for (const double beat : {0.0, 2.0}) {
                DroneNote n;
                n.note = 69.0f;
                n.lenBeat = 0.5;
                sequence.addEvent({0, beat}, n, 4.0, false, false);
            }
            engine.droneSequencer().setSequence(sequence);
            engine.metronome().setTempo(120.0);
            if (!engine.start()) return {};
            engine.setDroneSequenceActive(notes);
            engine.setMetronomeEnabled(true);
            std::vector<float> left;
            for (int i = 0; i < 48000 * 12 / 10 / 128; ++i) {
                const auto l = channel(device.step(128), 2, 0);
                left.insert(left.end(), l.begin(), l.end());
            }
            std::vector<std::int64_t> out;
            std::int64_t quiet = 4800;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (std::fabs(left[i]) < 1e-6f) {
                    ++quiet;
                    continue;
                }
                if (quiet >= 4800) out.push_back(std::int64_t(i));  // after 0.1 s of silence
                quiet = 0;
            }
            return out;
        }
    };
    Rig clickRig, noteRig;
    const std::vector<std::int64_t> clicks = clickRig.starts(true, false);
    const std::vector<std::int64_t> notes = noteRig.starts(false, true);
    ASSERT_GE(clicks.size(), 3u);  // every beat
    ASSERT_EQ(notes.size(), 2u);   // beats 0 and 2
    EXPECT_NEAR(double(notes[0]), double(clicks[0]), 1.0) << "the first beat";
    EXPECT_NEAR(double(notes[1]), double(clicks[2]), 1.0) << "the third beat";
}

TEST_F(Engine, DroneSequencePlaysAlongAMetronomeStartedOnItsOwn) {
    // The application's metronome controller starts the metronome itself, not through the engine's switch.
    DroneSequence sequence;
    DroneNote a;
    a.note = 69.0f;
    a.lenBeat = 64.0;
    sequence.addEvent({0, 0.0}, a, 4.0, false, false);
    engine.droneSequencer().setSequence(sequence);
    engine.metronome().setTempo(120.0);
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setDroneSequenceActive(true);
    engine.metronome().start();
    std::vector<float> out;
    for (int i = 0; i < 200; ++i) {
        const auto block = device.step(256);
        out.insert(out.end(), block.begin(), block.end());
    }
    auto left = channel(out, 2, 0);
    std::vector<float> tail(left.end() - 9600, left.end());
    EXPECT_NEAR(ov::test::centsBetween(ov::test::measureFrequency(tail, 48000.0, 440.0, 30.0), 440.0), 0.0, 1.0);
    engine.metronome().stop();
}

TEST_F(Engine, EachSetListItemPlaysItsOwnDrone) {
    // Two items of two bars of 4/4 at 120 bpm (4 s each), the first with an A4 drone, the second with an E5.
    auto item = [](float note) {
        MetronomeSequenceItem it;
        it.mTempo = 120.0;
        MetronomeBeatLayer layer;
        layer.beatsPerBar = 4;
        layer.barCount = 2;
        it.mLayers = {layer};
        it.mPolyLayers = {MetronomeBeatLayer{}};
        it.mDroneActive = true;
        DroneNote n;
        n.note = note;
        n.lenBeat = 8.0;
        it.mDrone.addEvent({0, 0.0}, n, 4.0, false, false);
        return it;
    };
    engine.metronome().setSequenceItemCount(2);
    engine.metronome().setSequenceItems(0, {item(69.0f), item(76.0f)});
    engine.metronome().setSequenceActive(true);
    engine.metronome().setSequenceIndex(0, true);
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setMetronomeEnabled(true);
    const std::vector<float> left = renderLeft(7.0);
    // Between clicks, well inside each item: 2.6 to 2.9 s and 6.6 to 6.9 s (clicks fall on every half second).
    const double e5 = 440.0 * std::pow(2.0, 7.0 / 12.0);
    EXPECT_NEAR(centsOffAt(left, 2.6, 440.0), 0.0, 5.0);
    EXPECT_NEAR(centsOffAt(left, 6.6, e5), 0.0, 5.0);
}

// The count-in plays the item's count-in drone along its beats, then the item's own drone takes over.
TEST_F(Engine, CountInDroneThenTheItemsDrone) {
    MetronomeSequenceItem it;
    it.mTempo = 120.0;
    it.mLayers = {MetronomeBeatLayer{}};
    it.mPolyLayers = {MetronomeBeatLayer{}};
    it.mCountInList = {-1000, -1000, -1000, -1000};  // one bar of plain clicks: 2 s
    auto held = [](float note) {
        DroneSequence d;
        DroneNote n;
        n.note = note;
        n.lenBeat = 8.0;
        d.addEvent({0, 0.0}, n, 4.0, false, false);
        return d;
    };
    it.mCountInDroneActive = true;
    it.mCountInDrone = held(69.0f);
    it.mDroneActive = true;
    it.mDrone = held(76.0f);
    engine.metronome().setSequenceItemCount(1);
    engine.metronome().setSequenceItems(0, {it});
    engine.metronome().setSequenceActive(true);
    engine.metronome().update([](MetronomeSettings& s) { s.countInEnabled = true; });
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setMetronomeEnabled(true);
    const std::vector<float> left = renderLeft(4.0);
    const double e5 = 440.0 * std::pow(2.0, 7.0 / 12.0);
    EXPECT_NEAR(centsOffAt(left, 0.6, 440.0), 0.0, 5.0);
    EXPECT_NEAR(centsOffAt(left, 2.6, e5), 0.0, 5.0);
}

// A drone with marked bars sounds in those bars only: here a note at the start of each of four bars, bars 0 and 2
// marked.
TEST_F(Engine, ItemDroneSoundsOnlyInItsMarkedBars) {
    MetronomeSequenceItem it;
    it.mTempo = 120.0;
    MetronomeBeatLayer layer;
    layer.barCount = 4;
    it.mLayers = {layer};
    it.mPolyLayers = {MetronomeBeatLayer{}};
    it.mDroneActive = true;
    for (int bar = 0; bar < 4; ++bar) {
        DroneNote n;
        n.note = 69.0f;
        n.lenBeat = 4.0;
        it.mDrone.addEvent({bar, 0.0}, n, 4.0, false, false);
    }
    it.mDroneMarkedBars = {0, 2};
    engine.metronome().setSequenceItemCount(1);
    engine.metronome().setSequenceItems(0, {it});
    engine.metronome().setSequenceActive(true);
    engine.reverb().setActive(false);
    ASSERT_TRUE(engine.start());
    engine.setMetronomeEnabled(true);
    std::vector<float> left;
    for (int i = 0; i < 8 * 48000 / 256; ++i) {
        const auto l = channel(device.step(256), 2, 0);
        left.insert(left.end(), l.begin(), l.end());
    }
    auto rms = [&](double from) {  // over 0.4 s, well inside a bar of 2 s
        double sum = 0.0;
        const auto a = static_cast<std::size_t>(from * 48000), b = a + 19200;
        for (std::size_t i = a; i < b; ++i)
            sum += double(left[i]) * left[i];
        return std::sqrt(sum / double(b - a));
    };
    EXPECT_GT(rms(1.0), 0.01);
    EXPECT_LT(rms(3.0), 1e-4);
    EXPECT_GT(rms(5.0), 0.01);
    EXPECT_LT(rms(7.0), 1e-4);
}

// While nothing sounds the engine passes silence on without mixing it; a tail that is still to be heard after
// its note ended (an echo due after a silent gap, the reverb ringing down, the limiter's look-ahead) comes out
// whole all the same.
TEST_F(Engine, TailsOfANoteAreHeardAfterItsMixFallsSilent) {
    const auto rmsOf = [](const std::vector<float>& x, double from, double seconds) {
        const auto a = static_cast<std::size_t>(from * 48000), n = static_cast<std::size_t>(seconds * 48000);
        return std::sqrt(std::inner_product(x.begin() + long(a), x.begin() + long(a + n), x.begin() + long(a), 0.0) /
                         double(n));
    };
    // A 50 ms note after 0.2 s of silence, then `seconds` more.
    const auto playNote = [&](double seconds) {
        std::vector<float> left = renderLeft(0.2);
        const int v = renderer.startNote(0, false, -1, 0, 69.0, -6.0f, 1.0f, 0, 0);
        const auto note = renderLeft(0.05);
        renderer.stopNote(v, false);
        const auto rest = renderLeft(seconds);
        left.insert(left.end(), note.begin(), note.end());
        left.insert(left.end(), rest.begin(), rest.end());
        return left;
    };
    {
        SCOPED_TRACE("echo");
        engine.reverb().setActive(false);
        engine.delay().enabled = true;
        engine.delay().time = 0.5f;
        engine.delay().feedback = 0.5f;
        engine.delay().mix = 0.5f;
        ASSERT_TRUE(engine.start());
        const std::vector<float> left = playNote(2.6);
        const double note = rmsOf(left, 0.21, 0.03);
        ASSERT_GT(note, 0.1);
        // Each echo half a second after the one before, at the mix's share, then halved by the feedback; silence
        // between them.
        for (int k = 1; k <= 4; ++k) {
            EXPECT_NEAR(rmsOf(left, 0.21 + 0.5 * k, 0.03) / note, 0.5 * std::pow(0.5, k - 1), 0.01) << "echo " << k;
            EXPECT_LT(rmsOf(left, 0.35 + 0.5 * k, 0.3), 1e-6) << "after echo " << k;
        }
        engine.stop();
        engine.delay().enabled = false;
    }
    {
        SCOPED_TRACE("reverb");
        engine.reverb().setActive(true);
        ASSERT_TRUE(engine.start());
        const std::vector<float> left = playNote(1.0);
        // The note's release ends about 60 ms after its stop; the room rings on, falling.
        double before = rmsOf(left, 0.35, 0.1);
        EXPECT_GT(before, 1e-3);
        for (double from = 0.45; from < 0.95; from += 0.1) {
            const double now = rmsOf(left, from, 0.1);
            EXPECT_GT(now, 1e-6) << from << " s";
            EXPECT_LT(now, before) << from << " s";
            before = now;
        }
        engine.stop();
    }
    {
        SCOPED_TRACE("limiter");
        // A file faded out over the last block it plays: the limiter's line still holds the fade's last frames
        // when the mix falls silent.
        FakePlayer player;
        engine.setFilePlayer(&player);
        engine.reverb().setActive(false);
        const auto playFile = [&] {
            engine.setFilePlaying(true, false);
            std::vector<float> left = renderLeft(0.05);
            engine.setFilePlaying(false, false);
            const auto rest = renderLeft(0.1);
            left.insert(left.end(), rest.begin(), rest.end());
            return left;
        };
        ASSERT_TRUE(engine.start());
        const std::vector<float> plain = playFile();
        engine.stop();
        engine.volumeLimiting = true;
        ASSERT_TRUE(engine.start());
        const std::vector<float> limited = playFile();
        // Under the ceiling the limiter only delays: every frame of the fade, its last ones too, comes out later.
        const auto delay = static_cast<std::size_t>(std::lround(PeakLimiter::kLookAheadSeconds * 48000));
        for (std::size_t i = 0; i + delay < plain.size(); ++i)
            ASSERT_EQ(limited[i + delay], plain[i]) << "frame " << i;
    }
}

TEST_F(Engine, LevelsAreRampedAndSilentAtMinus90) {
    EXPECT_EQ(engine.setInstrumentLevel(-90.0f), 0.0f);
    EXPECT_NEAR(engine.setInstrumentLevel(-6.0f), 0.501187f, 1e-5);
    EXPECT_EQ(engine.setPlaybackLevel(-120.0f), 0.0f);
}

// Settings, instruments and the metronome change on a control thread while the audio thread renders: the
// callback allocates nothing and takes no blocking lock, and (under TSan) races with nothing.
TEST_F(Engine, CallbackNeitherAllocatesNorBlocksWhileEverythingChanges) {
    engine.setupPitchDetectors(4096, 2048);
    engine.secondTunerFeed = true;
    engine.metronome().loadClickSampleSet(clickSet(), 0);
    engine.setDroneSequenceActive(true);
    engine.setupAudio();
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> in(2 * 1024, 0.1f), out(2 * 1024);
        const int sizes[] = {256, 127, 512, 1024, 64};
        std::uint64_t position = 0;
        int k = 0;
        while (!done.load() || blocks.load() < 200) {
            const int n = sizes[k++ % 5];
            ov::AudioBlockTime t;
            t.hostTime = static_cast<double>(position) / 48000.0;
            t.framePosition = position;
            {
                ov::test::RealtimeScope scope;
                engine.process(in.data(), 2, out.data(), 2, n, t);
            }
            position += static_cast<std::uint64_t>(n);
            blocks++;
        }
    });
    ov::test::resetRealtimeViolations();
    for (int round = 0; round < 300; ++round) {
        const int v = renderer.startNote(0, false, -1, 0, 60 + round % 24, -12.0f, 1.0f, 0.0f, 0.0f);
        renderer.setVoiceNote(v, 61 + round % 24);
        if (round % 3 == 0) renderer.stopNote(v, round % 2 == 0);
        engine.setInstrumentLevel(static_cast<float>(-(round % 30)));
        engine.reverbSendLevel = static_cast<float>(round % 10) / 10.0f;
        ReverbParams p;
        p.roomsize = static_cast<float>(round % 10) / 10.0f;
        p.zitamode = round % 2 == 0;
        engine.reverb().setParams(p);
        engine.inputMonitor = round % 2 == 1;
        engine.inputMonitorPan = static_cast<float>(round % 5) / 4.0f;
        if (round % 50 == 0) renderer.loadSampleSet(test::sineSet(220.0 + round), 0);
        if (round % 40 == 0) engine.setMetronomeEnabled(round % 80 == 0);
        engine.metronome().setTempo(60.0 + round);
        engine.pitchTrackResetRequest = round % 25 == 0;
        engine.pitchTrackResetClear = round % 50 == 0;
        if (round % 20 == 0) {
            DroneSequence sequence;
            DroneNote n;
            n.note = static_cast<float>(50 + round % 12);
            n.lenBeat = 0.5;
            for (int beat = 0; beat < 8; ++beat)
                sequence.addEvent({0, beat * 0.5}, n, 4.0, false, false);
            engine.droneSequencer().setSequence(sequence);
        }
        engine.serviceRequests();
        renderer.collect();
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    const auto v = ov::test::realtimeViolations();
    EXPECT_EQ(v.allocations, 0u);
    EXPECT_EQ(v.frees, 0u);
    EXPECT_EQ(v.locks, 0u);
}

TEST(RealtimeGuard, CatchesAllocationsAndLocksInsideTheScope) {
    ov::test::resetRealtimeViolations();
    std::mutex m;
    {
        ov::test::RealtimeScope scope;
        auto* p = new std::vector<int>(100);  // allocates twice
        delete p;
        if (ov::test::realtimeLockChecksAvailable()) {
            m.lock();
            m.unlock();
        }
    }
    auto* outside = new int(3);  // outside the scope: not counted
    delete outside;
    const auto v = ov::test::realtimeViolations();
    EXPECT_EQ(v.allocations, 2u);
    EXPECT_EQ(v.frees, 2u);
    EXPECT_EQ(v.locks, ov::test::realtimeLockChecksAvailable() ? 1u : 0u);
    ov::test::resetRealtimeViolations();
}
