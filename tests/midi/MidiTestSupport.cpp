/*
 * Turns calls made of a MIDI sink or delegate into lines of text, so that a test can compare lists
 * of strings in the order of the calls. Values go through number() and bytes through hexBytes(),
 * and these two fix the format that expected strings must follow. The delegate also gives out
 * voice numbers, as an engine would.
 */
#include "MidiTestSupport.h"

#include <cstdio>

namespace QuilAudio::test {

namespace {
// Six significant digits, trailing zeros dropped: 60.0 gives "60" and 0.5 gives "0.5", but 1234567
// gives "1.23457e+06", so large values that lie close together can look alike.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) {
        // A separator, two digits and the terminator fill the four bytes exactly. The first byte
        // goes without a separator.
        char text[4];
        std::snprintf(text, sizeof text, "%s%02x", out.empty() ? "" : " ", b);
        out += text;
    }
    return out;
}

void RecordingSink::oscMessage(std::string_view address, std::span<const float> arguments) {
    std::string line = "osc " + std::string(address);
    for (const float a : arguments)
        line += " " + number(a);
    lines.push_back(line);
}

void RecordingSink::networkMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t bytes[3] = {status, data1, data2};
    lines.push_back("net " + hexBytes(bytes));
}

void RecordingSink::midiBytes(std::span<const std::uint8_t> bytes) { lines.push_back("midi " + hexBytes(bytes)); }

void RecordingSink::clockBytes(std::span<const std::uint8_t> bytes, double hostTime) {
    lines.push_back("clock " + hexBytes(bytes) + " @" + number(hostTime));
}

int RecordingDelegate::startVoice(int channel, int, float pitch, float velocity, float, float bend) {
    calls.push_back("startVoice ch" + std::to_string(channel) + " " + number(pitch) + " v" + number(velocity) + " b" +
                    number(bend));
    // The first note gets voice 0, the next voice 1, so a later stopVoice line can be matched to
    // its start.
    return nextVoice++;
}

int RecordingDelegate::setVoicePitch(int voice, float pitch) {
    calls.push_back("setVoicePitch " + std::to_string(voice) + " " + number(pitch));
    return voice;
}

void RecordingDelegate::setVoiceBend(int voice, float semitones) {
    calls.push_back("setVoiceBend " + std::to_string(voice) + " " + number(semitones));
}

void RecordingDelegate::stopVoice(int voice, bool interrupt, int channel, float pitch) {
    calls.push_back("stopVoice " + std::to_string(voice) + (interrupt ? " now" : " release") + " ch" +
                    std::to_string(channel) + " " + number(pitch));
}

void RecordingDelegate::controlChange(int controller, int channel, float value) {
    calls.push_back("cc " + std::to_string(controller) + " ch" + std::to_string(channel) + " " + number(value));
}

void RecordingDelegate::programChange(int msb, int lsb, int program, int channel) {
    calls.push_back("program " + std::to_string(msb) + "/" + std::to_string(lsb) + " " + std::to_string(program) +
                    " ch" + std::to_string(channel));
}

bool RecordingDelegate::pitchBendChannel(int channel, float value, float range) {
    calls.push_back("bend ch" + std::to_string(channel) + " " + number(value) + " r" + number(range));
    return false;
}

void RecordingDelegate::dispatchToListeners(const RTevent& e) {
    // The type is written as its enum number, so reordering the event types changes these strings.
    calls.push_back("listeners " + std::to_string(int(e.type)) + " " + number(e.data1) + " " + number(e.data2));
}

}  // namespace QuilAudio::test
