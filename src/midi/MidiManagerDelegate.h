#pragma once

#include "midi/RTevent.h"

namespace QuilAudio {

struct PatchConfig;

/// What the MIDI and OSC manager needs of the engine. `slot` is the manager's channel slot, always 0. Called on
/// the MIDI sender thread unless stated.
class MidiManagerDelegate {
public:
    virtual ~MidiManagerDelegate() = default;
    /// The patch that interprets notes; null refuses the event.
    virtual const PatchConfig* getPatchConfig(int slot) = 0;
    /// Negative refuses the note.
    virtual float mapNoteToPitch(int slot, float note) = 0;
    /// Returns the voice index, or negative.
    virtual int startVoice(int channel, int frameOffset, float pitch, float velocity, float levelDb,
                           float bendSemitones) = 0;
    /// Returns the voice now sounding the note.
    virtual int setVoicePitch(int voice, float pitch) = 0;
    virtual void setVoiceBend(int voice, float semitones) = 0;
    virtual void stopVoice(int voice, bool interrupt, int channel, float pitch) = 0;
    virtual void controlChange(int controller, int channel, float value) = 0;
    virtual void programChange(int bankMsb, int bankLsb, int program, int channel) = 0;
    /// Returns whether the bend was applied.
    virtual bool pitchBendChannel(int channel, float value, float range) = 0;
    virtual void clockTick(double hostTime) = 0;
    virtual void clockStart(double hostTime) = 0;
    virtual void clockContinue(double hostTime) = 0;
    virtual void clockStop(double hostTime) = 0;
    virtual void songPosition(int position) = 0;
    /// Main thread.
    virtual void setClockOutEnabled(bool on) = 0;
    virtual bool hasListeners() = 0;
    virtual void dispatchToListeners(const RTevent& event) = 0;
};

}  // namespace QuilAudio
