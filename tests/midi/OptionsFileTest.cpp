/*
 * Checks how MIDI options in XML are read into an OSCManager and written out again. Loading takes
 * a path and optionally a pointer to a string that supplies the XML itself. The round trip runs
 * from a string through a first manager to a file, then through a second manager back to a string.
 * Each XML text is loaded into a fresh manager, so options it does not name show their defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "midi/OSCManager.h"
#include "support/TempDir.h"

namespace QuilAudio {
namespace {

std::string withRoot(const std::string& attributes, const std::string& children = {}) {
    return "<?xml version=\"1.0\"?><OscOptions " + attributes + ">" + children + "</OscOptions>";
}

// Holds the root attributes of one case and the three values expected after loading. An option the
// attributes leave out is expected at its default: 0 for the first input channel, 16 for the
// output range, 2.0 for the bend.
struct ClampCase {
    const char* attributes;
    int inChannel;
    int outRange;
    float bendRange;
};

TEST(MidiOptionsFile, ValuesOutOfRangeAreClampedNeverRefused) {
    const ClampCase cases[] = {
        {"midi_in_chan_start=\"20\" midi_out_chan_range=\"0\"", 15, 1, 2.0f},
        {"midi_in_chan_start=\"-3\" midi_out_chan_range=\"99\"", 0, 16, 2.0f},
        // A range of 0 would divide by zero and one above 127 is no data byte.
        {"pitchbend_range=\"0\"", 0, 16, 1.0f},
        {"pitchbend_range=\"300\"", 0, 16, 127.0f},
        {"pitchbend_range=\"12.5\"", 0, 16, 12.5f},
    };
    for (const auto& c : cases) {
        OSCManager manager;
        const std::string text = withRoot(c.attributes);
        ASSERT_TRUE(manager.loadMidiConfig("in-memory", &text)) << c.attributes;
        EXPECT_EQ(manager.options.midi_in_chan_start, c.inChannel) << c.attributes;
        EXPECT_EQ(manager.options.midi_out_chan_range, c.outRange) << c.attributes;
        EXPECT_FLOAT_EQ(manager.options.pitchbend_range, c.bendRange) << c.attributes;
    }
    OSCManager manager;
    // The setter keeps the same lower limit as the loader, so 0 becomes 1 here too.
    manager.setPitchBendRange(0.0f);
    EXPECT_FLOAT_EQ(manager.options.pitchbend_range, 1.0f);
}

TEST(MidiOptionsFile, ABrokenFileOrAnotherRootFailsAndChangesNothing) {
    // The first text never closes its tag, and the second is well formed but has another root.
    // Both ask for values that differ from the defaults, so a partial load would show.
    for (const std::string& text : {std::string("<OscOptions send_osc=\"1\""),
                                    std::string("<OtherOptions send_osc=\"1\" send_core_midi=\"0\"/>")}) {
        OSCManager manager;
        EXPECT_FALSE(manager.loadMidiConfig("in-memory", &text)) << text;
        EXPECT_FALSE(manager.options.send_osc);
        EXPECT_TRUE(manager.options.send_core_midi);
    }
    OSCManager manager;
    EXPECT_FALSE(manager.loadMidiConfig("/nonexistent/.midi_prefs.xml"));
}

TEST(MidiOptionsFile, WhatIsStoredLoadsBackWithRecordsOfEndpointsThatAreGone) {
    ov::test::TempDir dir;
    const auto path = dir.path() / ".midi_prefs.xml";
    const std::string source =
        "<MidiSource uid=\"u1\" name=\"Keys\" active=\"1\" allow_clock=\"0\" allow_voice=\"1\"/>";
    // The flags mirror those of the source, clock on and voice off, so records swapped between the
    // two lists would be noticed.
    const std::string dest = "<MidiDest uid=\"\" name=\"Synth 007\" active=\"1\" allow_clock=\"1\" allow_voice=\"0\"/>";
    const std::string text = withRoot(
        "send_core_midi=\"0\" send_osc=\"1\" osc_dest_port=\"7100\" osc_dest_host=\"studio\" pitchbend_range=\"12\" "
        "midi_out_chan_start=\"3\" thru_mode=\"1\"",
        source + dest);
    OSCManager first;
    ASSERT_TRUE(first.loadMidiConfig("in-memory", &text));
    EXPECT_FALSE(first.options.send_core_midi);
    ASSERT_TRUE(first.storeMidiConfig(path));

    OSCManager second;
    ASSERT_TRUE(second.loadMidiConfig(path));
    EXPECT_FALSE(second.options.send_core_midi);
    EXPECT_TRUE(second.options.send_osc);
    EXPECT_TRUE(second.options.thru_mode);
    EXPECT_EQ(second.options.osc_dest_port, 7100);
    EXPECT_EQ(second.osc_dest_host, "studio");
    EXPECT_EQ(second.options.midi_out_chan_start, 3);
    EXPECT_FLOAT_EQ(second.options.pitchbend_range, 12.0f);
    // Records are found by endpoint name, not by uid; the destination has an empty uid and is
    // still found.
    ASSERT_EQ(second.sourceSettings().count("Keys"), 1u);
    const auto& keys = second.sourceSettings().at("Keys");
    EXPECT_EQ(keys.uid, "u1");
    EXPECT_TRUE(keys.active && keys.allowVoice && !keys.allowClock && keys.isSource);
    ASSERT_EQ(second.destinationSettings().count("Synth 007"), 1u);
    EXPECT_TRUE(second.destinationSettings().at("Synth 007").allowClock);

    std::string written;
    ASSERT_TRUE(second.storeMidiConfig({}, &written));  // an empty path writes nothing and succeeds
    // A missing text gives npos, the largest value, so an absent left-hand name fails the order
    // checks below.
    const auto at = [&](const char* what) { return written.find(what); };
    EXPECT_LT(at("send_dsmi="), at("enable_network_session="));
    EXPECT_LT(at("<MidiSource"), at("<MidiDest"));
    EXPECT_NE(at("pitchbend_range=\"12\""), std::string::npos) << written;
}

TEST(MidiOptionsFile, AFailedWriteSaysSo) {
    ov::test::TempDir dir;
    // A regular file stands where the path needs a directory, so opening anything beneath it must
    // fail.
    std::ofstream(dir.path() / "file") << "x";
    OSCManager manager;
    EXPECT_FALSE(manager.storeMidiConfig(dir.path() / "file" / ".midi_prefs.xml"));
}

}  // namespace
}  // namespace QuilAudio
