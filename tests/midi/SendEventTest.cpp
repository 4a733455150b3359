/*
 * Checks what OSCManager::sendEvent puts out for a single event, written down as lines of text.
 * The fixture connects a recording sink and switches the outputs on; send() empties the sink,
 * publishes the options, sends the event and returns the lines it caused. A line names its path
 * first (osc, net, midi or clock), then the message, with MIDI bytes in hex. The whole list is
 * compared, so a missing, extra or reordered message fails.
 */
#include <gtest/gtest.h>

#include "MidiTestSupport.h"
#include "midi/OSCManager.h"

namespace QuilAudio {
namespace {

using Lines = std::vector<std::string>;

// The fields not set here, such as local and time, keep the record's own defaults; a test that
// needs them sets them on the returned copy.
RTevent event(RTeventType type, float data1, float data2 = 0.0f, int channel = 0) {
    RTevent e;
    e.type = type;
    e.data1 = data1;
    e.data2 = data2;
    e.channel = channel;
    return e;
}

struct SendCase {
    const char* what;
    RTevent event;
    Lines expected;
};

class SendEvent : public ::testing::Test {
protected:
    SendEvent() {
        manager.setOutputSink(&sink);
        manager.options.send_osc = true;
        manager.options.send_dsmi = true;
        manager.options.send_pan = true;
        manager.options.send_volume = true;
        manager.options.send_key_pressure = true;
        manager.options.send_chan_pressure = true;
        manager.options.send_continuation = true;
        // Off, so that a bend gives just its own message; when on, a changed range goes out ahead
        // of the bend.
        manager.options.send_pitchbend_range = false;
    }
    Lines send(const RTevent& e) {
        sink.lines.clear();
        // Tests change manager.options directly between sends, so the options are published again
        // before the event goes out.
        manager.publishOptions();
        manager.sendEvent(e);
        return sink.lines;
    }
    // Declared before the manager and therefore destroyed after it, so the pointer given to
    // setOutputSink outlives its user.
    test::RecordingSink sink;
    OSCManager manager;
};

TEST_F(SendEvent, EachTypeGoesOutAsOscNetworkMidiAndMidiBytes) {
    // A bend is 14 bits, low seven first: 7f 7f is 127 + 127 * 128 = 16383, and 01 00 is 1. Song
    // position 300 splits the same way into 2c 02, 44 + 2 * 128. Middle pan gives 63 (3f) while
    // half volume gives 64 (40), so the two are not rounded alike.
    const SendCase cases[] = {
        {"note off keeps its fraction in OSC",
         event(RTeventType::NoteOff, 60.4f),
         {"osc /qk/1/note 60.4 0 0", "net 90 3c 00", "midi 90 3c 00"}},
        {"note on",
         event(RTeventType::NoteOn, 61.0f, 0.5f),
         {"osc /qk/1/note 61 0.5 1", "net 90 3d 40", "midi 90 3d 40"}},
        {"notes are clamped",
         event(RTeventType::NoteOn, 200.0f, 2.0f),
         {"osc /qk/1/note 200 2 1", "net 90 7f 7f", "midi 90 7f 7f"}},
        {"bend -1 is value 1",
         event(RTeventType::PitchBend, -1.0f),
         {"osc /qk/1/bend -1", "net e0 01 00", "midi e0 01 00"}},
        {"bend +1 is 16383",
         event(RTeventType::PitchBend, 1.0f),
         {"osc /qk/1/bend 1", "net e0 7f 7f", "midi e0 7f 7f"}},
        {"pan 0 is the middle", event(RTeventType::Pan, 0.0f), {"osc /qk/1/pan 0", "net b0 0a 3f", "midi b0 0a 3f"}},
        {"pan 0.5 is full right",
         event(RTeventType::Pan, 0.5f),
         {"osc /qk/1/pan 0.5", "net b0 0a 7f", "midi b0 0a 7f"}},
        {"pan -0.5 is full left",
         event(RTeventType::Pan, -0.5f),
         {"osc /qk/1/pan -0.5", "net b0 0a 00", "midi b0 0a 00"}},
        {"volume", event(RTeventType::Volume, 0.5f), {"osc /qk/1/vol 0.5", "net b0 07 40", "midi b0 07 40"}},
        {"all notes off", event(RTeventType::AllNotesOff, 0.0f), {"osc /qk/1/alloff", "net b0 7b 00", "midi b0 7b 00"}},
        {"sustain", event(RTeventType::Sustain, 0.3f), {"osc /qk/1/damper 0.3", "net b0 40 7f", "midi b0 40 7f"}},
        {"key pressure",
         event(RTeventType::KeyPressure, 60.0f, 1.0f),
         {"osc /qk/1/pressure 60 1", "net a0 3c 7f", "midi a0 3c 7f"}},
        {"channel pressure has no network message",
         event(RTeventType::ChannelPressure, 1.0f),
         {"osc /qk/1/chanpress 1", "midi d0 7f"}},
        {"voice select is a non-registered parameter",
         event(RTeventType::VoiceSelect, 64.0f),
         {"midi b0 63 09 b0 62 47 b0 06 40"}},
        {"control change takes the raw value",
         event(RTeventType::ControlChange, 74.9f, 100.0f),
         {"osc /qk/1/cc 74.9 100", "net b0 4a 64", "midi b0 4a 64"}},
        {"program change is not sent", event(RTeventType::ProgramChange, 5.0f), {}},
        {"channel level is not sent", event(RTeventType::ChannelLevel, 1.0f), {}},
        {"song position goes on the clock path", event(RTeventType::SongPosition, 300.0f), {"clock f2 2c 02 @0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(send(c.event), c.expected) << c.what;
}

TEST_F(SendEvent, ChannelsAreTheBasePlusTheEventsOwnModuloSixteen) {
    manager.options.send_osc = manager.options.send_dsmi = false;
    // The start channel counts from 0 and wraps: 15 + 3 = 18, modulo 16 is 2, hence status 92.
    manager.options.midi_out_chan_start = 15;
    manager.options.midi_out_voice_chan_start = 4;
    EXPECT_EQ(send(event(RTeventType::NoteOn, 60.0f, 1.0f, 3)), Lines{"midi 92 3c 7f"});
    RTevent local = event(RTeventType::NoteOn, 60.0f, 1.0f, 1);
    // A local event counts from the voice start channel instead: 4 + 1 = 5, hence 95.
    local.local = true;
    EXPECT_EQ(send(local), Lines{"midi 95 3c 7f"});
    manager.options.midi_out_chan_start = 6;
    EXPECT_EQ(send(RTevent{.type = RTeventType::NoteOff}), Lines{"midi 96 00 00"}) << "a fresh record, base channel";
}

TEST_F(SendEvent, TheBendRangeGoesOutBeforeTheFirstBendAfterItChanged) {
    manager.options.send_osc = manager.options.send_dsmi = false;
    manager.options.send_pitchbend_range = true;
    manager.setPitchBendRange(12.0f);
    // Controllers 65 and 64 (hex) select registered parameter 0, the bend range, 06 sets 0c = 12
    // semitones, and the two 7f values deselect it again. The extra parentheses keep the comma in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(send(event(RTeventType::PitchBend, 0.0f)),
              (Lines{"midi b0 65 00 b0 64 00 b0 06 0c b0 65 7f b0 64 7f", "midi e0 00 40"}));
    EXPECT_EQ(send(event(RTeventType::PitchBend, 0.0f)), Lines{"midi e0 00 40"});
}

TEST_F(SendEvent, SwitchedOffOutputsSendNothing) {
    // Replaces the fixture's switches with the defaults; the two flags below are then set by hand,
    // so the result doesn't rest on their defaults.
    manager.options = MidiOscOptions{};
    manager.options.send_core_midi = false;
    manager.options.send_pitchbend_new = false;
    for (const auto type : {RTeventType::ClockTick, RTeventType::Start, RTeventType::Stop, RTeventType::PitchBend,
                            RTeventType::Pan, RTeventType::Volume, RTeventType::KeyPressure})
        EXPECT_EQ(send(event(type, 0.5f)), Lines{}) << int(type);
    manager.options.send_core_midi = true;
    RTevent tick = event(RTeventType::ClockTick, 0.0f);
    // The event's time travels with the clock bytes and shows after the @.
    tick.time = 12.5;
    EXPECT_EQ(send(tick), Lines{"clock f8 @12.5"});
}

}  // namespace
}  // namespace QuilAudio
