#pragma once

#include <cstdint>

namespace QuilAudio {

/// What an event means; the values are those of the event records that cross the MIDI and OSC layer.
enum class RTeventType : std::int32_t {
    None = 0,
    NoteOff = 1,
    NoteOn = 2,
    PitchBend = 3,  ///< data1 -1..1, the fraction of the bend range
    Pan = 4,        ///< output only
    Volume = 5,     ///< data1 0..1
    AllNotesOff = 6,
    Sustain = 7,      ///< data1 > 0: pedal down
    KeyPressure = 9,  ///< data1 note, data2 0..1
    ChannelPressure = 10,
    VoiceSelect = 11,   ///< data1 note whose voice the next note on moves
    ChannelLevel = 13,  ///< data1 linear gain
    ProgramChange = 14,
    ControlChange = 15,  ///< data1 controller; data2 0..1 on input, 0..127 on output
    ClockTick = 16,      ///< 24 a quarter note
    Start = 17,
    Continue = 18,
    Stop = 19,
    SongPosition = 20,  ///< data1 in sixteenth notes
};

/// One note, controller, clock or transport message. A plain value: copied through rings, never shared.
struct RTevent {
    RTeventType type = RTeventType::None;
    double time = 0.0;             ///< host seconds at which it happens; 0 means now
    double queuedTime = 0.0;       ///< host seconds at which it was queued for output or thru
    std::int32_t frameOffset = 0;  ///< -1 for events from the MIDI endpoints
    float data1 = 0.0f;
    float data2 = 0.0f;
    std::int32_t channel = 0;  ///< 0..15
    bool local = false;        ///< made by the application's own keyboards
};

/// Receives the events that the MIDI bridge hands on. `handleEvent` must not block, nor add or remove listeners.
class RTeventListener {
public:
    /// `unclaimed` is true while no listener called earlier for this event consumed it. Returns whether this
    /// listener consumed it. Called on the MIDI sender thread, or on the main thread for on-screen keyboards.
    virtual bool handleEvent(const RTevent& event, bool unclaimed) = 0;

protected:
    ~RTeventListener() = default;
};

}  // namespace QuilAudio
