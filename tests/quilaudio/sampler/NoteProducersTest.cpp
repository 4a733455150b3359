#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

#include "base/RingBuffer.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"
#include "support/RealtimeGuard.h"

using namespace QuilAudio;
using Producer = SimpleSampleRenderer::NoteProducer;

namespace {

constexpr int kBlock = 64;

double blockRms(SimpleSampleRenderer& r, int frames = kBlock) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    {
        ov::test::RealtimeScope audio;
        r.render(left.data(), right.data(), frames);
    }
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += static_cast<double>(left[static_cast<std::size_t>(i)]) * left[static_cast<std::size_t>(i)] +
               static_cast<double>(right[static_cast<std::size_t>(i)]) * right[static_cast<std::size_t>(i)];
    return std::sqrt(sum / (2.0 * frames));
}

/// Stops a note, waiting for room when the producer's queue is full; false when the note had already ended.
bool stopSurely(SimpleSampleRenderer& r, int voice, Producer from) {
    while (!r.stopNote(voice, false, from))
        if (!r.isVoiceActive(voice))
            return false;
        else
            std::this_thread::yield();
    return true;
}

}  // namespace

// Whichever producer presses a note, the very next block carries it, and the block after its release has
// begun no longer holds it at full level.
TEST(NoteProducers, APressSoundsInTheNextBlock) {
    for (Producer from : {Producer::Control, Producer::Midi}) {
        SCOPED_TRACE(static_cast<int>(from));
        SimpleSampleRenderer r;
        r.loadSampleSet(test::sineSet(440.0), 0);
        ov::test::resetRealtimeViolations();
        EXPECT_EQ(blockRms(r, 256), 0.0);
        const int voice = r.startNote(0, false, -1, 0.0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f, from);
        ASSERT_GE(voice, 0);
        EXPECT_GT(blockRms(r, 256), 0.1);  // a 2 ms attack, then full level
        // Full level: the sine's 0.5 peak, panned centre, is 0.25 RMS.
        EXPECT_NEAR(blockRms(r, 256), 0.25, 0.02);
        EXPECT_TRUE(r.stopNote(voice, true, from));
        blockRms(r, 480);  // the few milliseconds of an interrupt
        EXPECT_EQ(blockRms(r), 0.0);
        EXPECT_FALSE(r.isVoiceActive(voice));
        EXPECT_EQ(ov::test::realtimeViolations().total(), 0u);
    }
}

// One producer may stop a note that another has just started, even when the stop reaches the audio thread
// before the start does (the start waits in a queue drained later).
TEST(NoteProducers, AStopOvertakingItsStartStillEndsTheNote) {
    SimpleSampleRenderer r;
    r.loadSampleSet(test::sineSet(440.0), 0);
    blockRms(r);
    // The control queue is drained before the MIDI one, so a MIDI start stopped through the control queue
    // meets its stop first in the same block.
    const int voice = r.startNote(0, false, -1, 0.0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f, Producer::Midi);
    ASSERT_GE(voice, 0);
    EXPECT_TRUE(r.stopNote(voice, true, Producer::Control));
    EXPECT_EQ(blockRms(r), 0.0);
    EXPECT_FALSE(r.isVoiceActive(voice));
    // The slot plays its next note as usual.
    const int next = r.startNote(0, false, -1, 0.0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f, Producer::Control);
    ASSERT_GE(next, 0);
    EXPECT_NE(next, voice);
    EXPECT_GT(blockRms(r), 0.05);
}

// The main thread and the MIDI thread press and release notes as fast as they can, each also releasing
// notes the other started, while the audio thread renders and plays drones of its own. Every note started
// gets stopped, none hangs, and the audio thread neither allocates nor blocks.
TEST(NoteProducers, ProducersHammeringTogetherLeaveNoNoteHanging) {
    SimpleSampleRenderer r;
    r.releaseTime.store(0.002f);
    r.loadSampleSet(test::sineSet(440.0), 0);
    r.loadSampleSet(test::sineSet(220.0), 1);
    blockRms(r);
    ov::test::resetRealtimeViolations();

    std::atomic<bool> producing{true}, rendering{true};
    std::atomic<long> rendered{0};
    std::atomic<int> finished{0};
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        ov::test::RealtimeScope scope;
        int drone = -1;
        for (long block = 0; rendering.load(); ++block) {
            if (block % 3 == 0) {
                if (drone >= 0) r.stopNoteFromAudio(drone, 10);
                drone = producing.load() ? r.startNoteFromAudio(57.0, -12.0f, 1.0f, 0.0f, 5) : -1;
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            r.render(left.data(), right.data(), kBlock);
            rendered.fetch_add(1);
        }
        if (drone >= 0) r.stopNoteFromAudio(drone, 0);
    });

    // Each producer hands some of its notes to the other to stop.
    ov::RingBuffer<int> toControl(4096), toMidi(4096);
    constexpr int kPresses = 2000;
    struct Tally {
        std::vector<int> started;
        int stopped = 0, missed = 0;
    };
    auto play = [&](Producer from, ov::RingBuffer<int>& mine, ov::RingBuffer<int>& theirs, Tally& tally) {
        std::deque<int> held;
        auto stop = [&](int voice) {
            if (stopSurely(r, voice, from))
                ++tally.stopped;
            else
                ++tally.missed;
        };
        // Presses until kPresses notes have started: a press finding every voice taken waits for the audio
        // thread to free one.
        for (int i = 0; static_cast<int>(tally.started.size()) < kPresses; ++i) {
            const int layer = i % 2;
            const int voice =
                r.startNote(layer, false, -1, (i % 5) * -16.0, 60.0 + i % 12, -20.0f, 0.8f, 0.0f, 0.0f, from);
            if (voice >= 0) {
                tally.started.push_back(voice);
                const bool handedOver = i % 4 == 0 && theirs.push(voice);
                if (!handedOver) {
                    held.push_back(voice);
                    r.setVoiceNote(voice, 61.0 + i % 7, from);
                    r.setVoicePitchBend(voice, 0.5f, from);
                }
            } else {
                std::this_thread::yield();
            }
            while (held.size() > 3) {
                stop(held.front());
                held.pop_front();
            }
            int passed;
            while (mine.pop(passed))
                stop(passed);
        }
        for (int voice : held)
            stop(voice);
        // Stop what the other hands over until it is done too, so that neither waits for voices forever.
        finished.fetch_add(1);
        while (finished.load() < 2) {
            int passed;
            while (mine.pop(passed))
                stop(passed);
            std::this_thread::yield();
        }
    };
    Tally control, midi;
    std::thread midiThread([&] { play(Producer::Midi, toMidi, toControl, midi); });
    play(Producer::Control, toControl, toMidi, control);
    midiThread.join();
    // What was handed over at the very end.
    int passed;
    while (toControl.pop(passed))
        control.stopped += stopSurely(r, passed, Producer::Control) ? 1 : 0;
    while (toMidi.pop(passed))
        midi.stopped += stopSurely(r, passed, Producer::Midi) ? 1 : 0;
    producing.store(false);
    // Long enough for the last releases (2 ms) and drone to end.
    const long until = rendered.load() + 200;
    while (rendered.load() < until)
        std::this_thread::yield();
    rendering.store(false);
    audio.join();

    EXPECT_EQ(control.missed + midi.missed, 0);  // looping notes end only when stopped
    EXPECT_EQ(static_cast<std::size_t>(control.stopped + midi.stopped), control.started.size() + midi.started.size());
    for (const auto* started : {&control.started, &midi.started})
        for (int voice : *started)
            ASSERT_FALSE(r.isVoiceActive(voice)) << voice;
    EXPECT_EQ(blockRms(r), 0.0);
    EXPECT_EQ(ov::test::realtimeViolations().total(), 0u);
    // Every slot is free again.
    int voices = 0;
    while (r.startNote(0, false, -1, 0.0, 69.0, 0.0f, 1.0f, 0.0f, 0.0f) >= 0)
        ++voices;
    EXPECT_EQ(voices, SimpleSampleRenderer::kMaxVoices);
}
