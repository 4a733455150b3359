#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "midi/MidiEngineBridge.h"
#include "midi/OSCManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"

namespace QuilAudio {
namespace {

/// Presses and releases notes until `count` have been started, yielding while every voice is taken.
template <typename Start, typename Stop>
std::vector<int> pressAndRelease(int count, Start start, Stop stop) {
    std::vector<int> started;
    while (static_cast<int>(started.size()) < count) {
        const int voice = start(static_cast<int>(started.size()));
        if (voice < 0) {
            std::this_thread::yield();
            continue;
        }
        started.push_back(voice);
        stop(voice);
    }
    return started;
}

// The bridge plays MIDI notes on the MIDI thread while the main thread plays its own on the same renderer and
// the audio thread renders: each has its own way in, every note ends, and none is lost.
TEST(MidiBridge, PlaysOnTheRendererAlongsideTheMainThread) {
    SimpleSampleRenderer renderer;
    renderer.loadSampleSet(test::sineSet(440.0), 0);
    OSCManager manager;
    MidiEngineBridge bridge(manager, MidiBridgeContext{.renderer = &renderer});

    std::atomic<bool> rendering{true};
    std::atomic<long> rendered{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        while (rendering.load()) {
            renderer.render(left.data(), right.data(), 64);
            rendered.fetch_add(1);
        }
    });
    constexpr int kNotes = 1000;
    std::vector<int> midiNotes;
    std::thread midi([&] {
        midiNotes = pressAndRelease(
            kNotes, [&](int i) { return bridge.startVoice(0, 0, 60.0f + i % 12, 0.8f, 0.0f, 0.0f); },
            [&](int voice) { bridge.stopVoice(voice, true, 0, 0.0f); });
    });
    std::vector<int> mainNotes = pressAndRelease(
        kNotes, [&](int i) { return renderer.startNote(0, false, -1, 0.0, 72.0 + i % 12, -6.0f, 1.0f, 0.0f, 0.0f); },
        [&](int voice) { EXPECT_TRUE(renderer.stopNote(voice, true)); });
    midi.join();
    const long until = rendered.load() + 100;  // past the last fade
    while (rendered.load() < until)
        std::this_thread::yield();
    rendering.store(false);
    audio.join();

    ASSERT_EQ(midiNotes.size(), static_cast<std::size_t>(kNotes));
    for (const auto* notes : {&midiNotes, &mainNotes})
        for (int voice : *notes)
            ASSERT_FALSE(renderer.isVoiceActive(voice)) << voice;
}

}  // namespace
}  // namespace QuilAudio
