#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "MidiTestSupport.h"
#include "midi/OSCManager.h"
#include "quilaudio/sampler/PatchConfig.h"

namespace QuilAudio {
namespace {

/// Counts what the sender thread sends, by note number.
struct CountingSink final : MidiOutputSink {
    std::mutex mutex;
    std::vector<int> notes;
    void oscMessage(std::string_view, std::span<const float>) override {}
    void networkMidi(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void midiBytes(std::span<const std::uint8_t> bytes) override {
        const std::lock_guard lock(mutex);
        notes.push_back(bytes[1]);
    }
    void clockBytes(std::span<const std::uint8_t>, double) override {}
};

TEST(MidiSenderThread, EveryEventFromEveryProducerIsHandledAndNoneWaitsForTheNext) {
    OSCManager manager;
    CountingSink sink;
    PatchConfig patch;
    test::RecordingDelegate delegate;
    delegate.patch = &patch;
    manager.setDelegate(&delegate);
    manager.setOutputSink(&sink);
    manager.startMidi(nullptr);

    // Rounds of one event per producer, each round drained before the next: a wake-up lost between the
    // sender's last look and its wait would leave an event behind, and the drain would never return.
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round) {
        RTevent note;
        note.type = RTeventType::NoteOn;
        note.data1 = float(round % 100);
        note.data2 = 1.0f;
        std::thread clock([&] { manager.queueClockEvent(note); });
        std::thread input([&] {
            RTevent in;
            manager.parseMidiMessage(in, 0xF8, 0, 0, -1, 1.0);
            manager.queueIncomingEvent(in);
        });
        manager.queueOutgoingEvent(note);
        clock.join();
        input.join();
        manager.drainForTesting();
    }
    manager.stopSenderThread();
    EXPECT_EQ(sink.notes.size(), std::size_t{2 * kRounds});
    EXPECT_EQ(delegate.calls.size(), std::size_t{kRounds});
}

}  // namespace
}  // namespace QuilAudio
