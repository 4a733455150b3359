/*
 * Stands in for both neighbours of the MIDI manager in tests: the sink that takes its output and
 * the delegate that plays its notes. Both keep a public list of strings that grows with the calls
 * until the test clears it. Answers the delegate gives back come from public fields, which a test
 * sets beforehand.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/MidiManagerDelegate.h"
#include "midi/OSCManager.h"

namespace QuilAudio::test {

/// Everything the manager sends, in order, as text ("osc /qk/1/note 60 0.5 1", "net 90 3c 40",
/// "midi 90 3c 40", "clock f8 @1.5").
class RecordingSink final : public MidiOutputSink {
public:
    std::vector<std::string> lines;
    void oscMessage(std::string_view address, std::span<const float> arguments) override;
    void networkMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void midiBytes(std::span<const std::uint8_t> bytes) override;
    void clockBytes(std::span<const std::uint8_t> bytes, double hostTime) override;
};

std::string hexBytes(std::span<const std::uint8_t> bytes);

/// Records the calls the manager makes of its delegate, as text; plays the engine with voices 0, 1, 2, ...
class RecordingDelegate final : public MidiManagerDelegate {
public:
    std::vector<std::string> calls;
    // Not owned, and handed out whatever patch is asked for; it stays null until a test sets it.
    PatchConfig* patch = nullptr;
    bool listeners = false;
    int nextVoice = 0;

    const PatchConfig* getPatchConfig(int) override { return patch; }
    // Pitch equals note, so no tuning alters the numbers that tests expect.
    float mapNoteToPitch(int, float note) override { return note; }
    int startVoice(int channel, int, float pitch, float velocity, float, float bend) override;
    int setVoicePitch(int voice, float pitch) override;
    void setVoiceBend(int voice, float semitones) override;
    void stopVoice(int voice, bool interrupt, int channel, float pitch) override;
    void controlChange(int controller, int channel, float value) override;
    void programChange(int msb, int lsb, int program, int channel) override;
    bool pitchBendChannel(int channel, float value, float range) override;
    // The time argument is dropped, since it would differ from run to run under a real clock.
    void clockTick(double) override { calls.push_back("tick"); }
    void clockStart(double) override { calls.push_back("start"); }
    void clockContinue(double) override { calls.push_back("continue"); }
    void clockStop(double) override { calls.push_back("stop"); }
    void songPosition(int position) override { calls.push_back("songpos " + std::to_string(position)); }
    // Kept in clockOut and left out of calls.
    void setClockOutEnabled(bool on) override { clockOut = on; }
    bool hasListeners() override { return listeners; }
    void dispatchToListeners(const RTevent& event) override;
    bool clockOut = false;
};

}  // namespace QuilAudio::test
