/*
 * Feeds raw MIDI bytes into OSCManager and compares the calls that reach its delegate with
 * expected lines of text. Most tests go through the fixture's feed(), which runs a packet from
 * parsing to delivery before it returns, so no waiting is needed. The comparisons take in the
 * whole list, so an extra call fails a test just as a missing one does. The last two tests use a
 * real MidiEngineBridge, one under random input and one to see what its listeners are told.
 */
#include <gtest/gtest.h>

#include <random>

#include "MidiTestSupport.h"
#include "midi/MidiEngineBridge.h"
#include "midi/OSCManager.h"
#include "quilaudio/sampler/PatchConfig.h"

namespace QuilAudio {
namespace {

using Calls = std::vector<std::string>;

class MidiInput : public ::testing::Test {
protected:
    MidiInput() {
        manager.setDelegate(&delegate);
        delegate.patch = &patch;
    }
    // The options are published before each packet so that a test can simply edit manager.options
    // first. The call list is emptied each time, but the manager and the delegate live on: voices
    // and bends from one call still count in the next.
    Calls feed(std::vector<std::uint8_t> bytes, bool allowVoice = true, bool allowClock = true) {
        delegate.calls.clear();
        manager.publishOptions();
        manager.handlePacket(bytes, 1.0, allowVoice, allowClock);
        manager.drainForTesting();
        return delegate.calls;
    }
    PatchConfig patch;
    test::RecordingDelegate delegate;
    // Declared last and so destroyed first, while the delegate and the patch it was given still
    // exist.
    OSCManager manager;
};

struct PacketCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Calls expected;
};

TEST_F(MidiInput, PacketsBecomeEventsForTheEngine) {
    // The rows run in order on one manager, so the note off in the second follows the note on in
    // the first. Velocity 0x40 is 64 / 127 = 0.503937. Bend and song position send the low seven
    // bits first: 0x00 0x40 is 64 * 128 = 8192, the centre, and 0x10 0x01 is 16 + 128 = 144.
    const PacketCase cases[] = {
        {"running status is skipped", {0x90, 0x3C, 0x40, 0x3E, 0x40}, {"startVoice ch0 60 v0.503937 b0"}},
        {"velocity 0 is a note off", {0x90, 0x3C, 0x00}, {"stopVoice 0 release ch0 60"}},
        {"bank select is kept for the program change",
         {0xB2, 0x00, 0x05, 0xB2, 0x20, 0x01, 0xC2, 0x07},
         {"program 5/1 7 ch2"}},
        {"the middle of the bend wheel is 0", {0xE0, 0x00, 0x40}, {"bend ch0 0 r2"}},
        {"the bottom is -1", {0xE0, 0x00, 0x00}, {"bend ch0 -1 r2"}},
        {"system exclusive makes nothing",
         {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xF7, 0xF8},
         {"tick"}},
        {"transport and song position", {0xFA, 0xF2, 0x10, 0x01, 0xFC}, {"start", "songpos 144", "stop"}},
        {"a control change", {0xB1, 74, 127}, {"cc 74 ch1 1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feed(c.bytes), c.expected) << c.what;
}

TEST_F(MidiInput, ASourceThatMayNotSendClockStillSendsNotes) {
    EXPECT_EQ(feed({0xF8, 0x90, 0x3C, 0x7F}, true, false), Calls{"startVoice ch0 60 v1 b0"});
    EXPECT_EQ(feed({0xF8, 0x90, 0x3C, 0x7F}, false, true), Calls{"tick"});
}

TEST_F(MidiInput, OutsideOmniOnlyTheInputChannelIsTakenButClockFromAny) {
    manager.options.omni_in_mode = false;
    // Channels count from 0 here: 2 matches status byte 0x92, while 0x93 is dropped. The clock
    // byte 0xF8 carries no channel.
    manager.options.midi_in_chan_start = 2;
    EXPECT_EQ(feed({0x93, 0x3C, 0x7F, 0xF8}), Calls{"tick"});
    EXPECT_EQ(feed({0x92, 0x3C, 0x7F}), Calls{"startVoice ch2 60 v1 b0"});
}

TEST_F(MidiInput, NotesGoToTheListenersInsteadOfTheRendererWhenThereAreAny) {
    delegate.listeners = true;
    EXPECT_EQ(feed({0x90, 0x3C, 0x00}), Calls{"listeners 1 60 0"});
    EXPECT_EQ(feed({0x90, 0x3C, 0x7F}), Calls{"listeners 2 60 1"});
}

TEST_F(MidiInput, BendsReachTheVoicesOfTheirChannelAndLaterNotesStartBent) {
    feed({0x91, 60, 100, 0x92, 62, 100});
    // The wheel value is 0x60 * 128 = 12288, which is (12288 - 8192) / 8192 = 0.5; with a range of
    // 2 that bends by 1. The note on channel 2 gets no setVoiceBend.
    EXPECT_EQ(feed({0xE1, 0x00, 0x60}), (Calls{"bend ch1 0.5 r2", "setVoiceBend 0 1"}));
    EXPECT_EQ(feed({0x91, 64, 127}), Calls{"startVoice ch1 64 v1 b1"});
}

TEST_F(MidiInput, AMonophonicGlidingPatchMovesItsSoundingVoice) {
    patch.polyphonic = false;
    patch.drag_pitch_mode = DragPitchMode::Glide;
    feed({0x90, 60, 127});
    EXPECT_EQ(feed({0x90, 62, 127}), (Calls{"setVoicePitch 0 62", "setVoiceBend 0 0"}));
    EXPECT_EQ(feed({0x80, 62, 0}), Calls{"stopVoice 0 release ch0 62"});
}

TEST_F(MidiInput, ThruSendsIncomingNotesAgain) {
    test::RecordingSink sink;
    manager.setOutputSink(&sink);
    manager.options.thru_mode = true;
    manager.options.send_pitchbend_range = false;
    // Notes and bends go out again; controllers do not.
    feed({0x90, 60, 127, 0xB0, 74, 10, 0xE0, 0x00, 0x40, 0x80, 60, 0});
    // The note off came in as 0x80 but leaves as a note on with velocity 0.
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"midi 90 3c 7f", "midi e0 00 40", "midi 90 3c 00"}));
}

TEST_F(MidiInput, RandomBytesCrashNothing) {
    MidiEngineBridge bridge(manager, MidiBridgeContext{.patch = &patch});
    manager.setDelegate(&bridge);
    test::RecordingSink sink;
    manager.setOutputSink(&sink);
    manager.options.thru_mode = true;
    manager.publishOptions();
    // A fixed seed repeats the same packets on each run, so a failure can be reproduced. Lengths
    // start at 0, which brings in empty packets as well.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
    for (int packet = 0; packet < 20000; ++packet) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length(random)));
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(byte(random));
        manager.handlePacket(bytes, 0.0, true, true);
        manager.drainForTesting();
        RTevent e;
        // Goes around the packet reader: the parser gets three arbitrary values, and the event is
        // sent on whatever the parser made of it.
        manager.parseMidiMessage(e, byte(random), byte(random), byte(random), -1, 0.0);
        manager.sendEvent(e);
    }
    SUCCEED();
}

TEST(MidiBridge, ListenersSeeEveryEventAndWhetherSomeoneTookIt) {
    struct Listener final : RTeventListener {
        bool consume = false;
        std::vector<std::pair<RTevent, bool>> got;
        bool handleEvent(const RTevent& e, bool unclaimed) override {
            got.emplace_back(e, unclaimed);
            return consume;
        }
    } a, b;
    OSCManager manager;
    std::atomic<bool> activity{false};
    MidiEngineBridge bridge(manager, MidiBridgeContext{.activity = &activity});
    a.consume = true;
    bridge.addListener(&a);
    bridge.addListener(&b);
    // `a` is added twice on purpose; three events received for three sent show that it is
    // registered once.
    bridge.addListener(&a);
    ASSERT_TRUE(bridge.hasListeners());
    bridge.controlChange(64, 3, 1.0f);
    bridge.controlChange(7, 3, 0.5f);
    bridge.programChange(3, 0, 9, 2);
    // The set is ordered by address; whichever comes second sees the event as claimed only if `a` came first.
    const bool aFirst = std::less<RTeventListener*>()(&a, &b);
    ASSERT_EQ(a.got.size(), 3u);
    ASSERT_EQ(b.got.size(), 3u);
    EXPECT_EQ(b.got[0].second, !aFirst);
    // `b` claims nothing, so `a` sees the event as unclaimed in either order.
    EXPECT_TRUE(a.got[0].second);
    // Controller 64 arrives as its own type with the value in data1, whereas other controllers
    // carry their number in data1 and the value in data2.
    EXPECT_EQ(a.got[0].first.type, RTeventType::Sustain);
    EXPECT_FLOAT_EQ(a.got[0].first.data1, 1.0f);
    EXPECT_EQ(a.got[1].first.type, RTeventType::ControlChange);
    EXPECT_FLOAT_EQ(a.got[1].first.data1, 7.0f);
    EXPECT_FLOAT_EQ(a.got[1].first.data2, 0.5f);
    EXPECT_EQ(a.got[2].first.type, RTeventType::ProgramChange);
    EXPECT_FLOAT_EQ(a.got[2].first.data1, 9.0f);
    EXPECT_EQ(a.got[2].first.channel, 2);
    EXPECT_TRUE(activity.load());
    bridge.removeListener(&a);
    bridge.removeListener(&b);
    EXPECT_FALSE(bridge.hasListeners());
}

}  // namespace
}  // namespace QuilAudio
