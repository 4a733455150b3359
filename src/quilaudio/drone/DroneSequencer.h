#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Atomics.h"
#include "base/Snapshot.h"
#include "quilaudio/drone/DroneSequence.h"

namespace QuilAudio {

/// Where drone notes sound: implemented by the sampler. Audio thread only.
class DroneNoteSink {
public:
    virtual ~DroneNoteSink() = default;
    /// Starts a note (MIDI number, fractional for temperaments) `offset` frames into the block; returns a voice id,
    /// or −1 when none is free.
    virtual int droneNoteOn(float note, float velocity, int offset) = 0;
    /// Releases a voice `offset` frames into the block.
    virtual void droneNoteOff(int voice, int offset) = 0;
};

/// What the sequencer plays from: a sequence and how it is tuned. Built on the control thread.
struct DroneSequencerSettings {
    DroneSequence sequence;
    bool audible = true;
    int transpose = 0;                          ///< semitones
    bool customTemperament = false;             ///< pass notes through `temperamentCents`, rooted at the key in force
    std::array<double, 12> temperamentCents{};  ///< deviation from equal temperament by degree above the key
    float level = 1.0f;
};

/// What the screens show of the playing sequence.
struct DroneSequencerState {
    std::int32_t key = 0;
    bool sharp = false;
    bool minor = false;
    bool temperament = false;  ///< the key in force asks for the custom temperament
    std::int32_t bar = 0;
    float beat = 0.0f;
    double position = 0.0;  ///< beats from the start of the pass that plays, whatever the bars are
    double length = 0.0;
    std::int32_t pass = 0;
    float repeatTranspose = 0.0f;
    /// The sequence has played to its end in the current run (never left over from an earlier one).
    bool finished = false;
    std::uint32_t run = 0;  ///< the restart this state belongs to
};

/// Sounds a drone sequence along the metronome's beat: notes, chords, fermatas, dynamics, key changes, repeats with
/// their transposition. Control methods: one control thread; `render`: the audio thread.
class DroneSequencer {
public:
    DroneSequencer();
    ~DroneSequencer();

    // control thread
    void setSequence(const DroneSequence& sequence);
    void setAudible(bool on);
    void setTranspose(int semitones);
    void setCustomTemperament(bool on, const std::array<double, 12>& cents);
    void setLevel(float level);
    /// Starts again from the beginning at the next render. From this call on, the state reports nothing of the
    /// earlier run as finished, even before the audio thread has taken the restart. Any thread.
    void restart() noexcept {
        m_run.fetch_add(1, std::memory_order_acq_rel);
        m_restart.store(true);
    }

    // any thread
    DroneSequencerState state() const noexcept;

    // audio thread
    /// Plays the part of the sequence between two metronome positions (beats since the start, double precision),
    /// which map linearly onto the block's frames. A backwards or empty span releases nothing and starts nothing.
    void render(double fromBeat, double toBeat, double beatsPerBar, int frames, DroneNoteSink& sink) noexcept;
    /// The same with a sequence of the playing metronome item instead of the one set here (tuning, level and
    /// audibility still come from here). The sequence must stay alive for the block.
    /// `loopBeats` above 0 repeats the sequence every that many beats (an item's drone that repeats each bar).
    void renderSequence(const DroneSequence& sequence, double fromBeat, double toBeat, double beatsPerBar, int frames,
                        DroneNoteSink& sink, double loopBeats = 0.0) noexcept;
    /// Releases every sounding note.
    void releaseAll(DroneNoteSink& sink, int offset = 0) noexcept;

private:
    void publish();
    DroneSequencerSettings m_settings;  // control thread
    ov::RtHandoff<DroneSequencerSettings> m_handoff;
    ov::Snapshot<DroneSequencerState> m_state;
    ov::Relaxed<bool> m_restart{true};
    std::atomic<std::uint32_t> m_run{0};  // restarts asked for

    // audio thread
    /// What an event sounds: its note (transposed and tuned) and velocity.
    struct Sound {
        float note = 0.0f;
        float velocity = 0.0f;
    };
    struct Sounding {
        int voice = -1;
        double startBeat = 0.0;  ///< beats of the run, as the end
        double endBeat = 0.0;
        Sound sound;
    };
    static constexpr int kMaxSounding = 32;
    std::array<Sounding, kMaxSounding> m_sounding{};
    void play(const DroneSequence* sequence, double fromBeat, double toBeat, double beatsPerBar, int frames,
              DroneNoteSink& sink, double loopBeats) noexcept;
    /// The beats of a block, mapped linearly onto its frames.
    struct BlockSpan {
        double fromBeat, span;
        int frames;
        int offsetOf(double beat) const noexcept;
    };
    /// The sequence to play. A restart, or a new sequence or new settings taken where the run jumps, release what
    /// sounds and start the run again; taken as the run goes on (the block starting where the last one ended), the
    /// run keeps its place and the block first carries over what sounds.
    const DroneSequence& follow(const DroneSequencerSettings& cfg, const DroneSequence& which, double fromBeat,
                                DroneNoteSink& sink) noexcept;
    /// After a change as the run goes on: the notes of the sequence that span `from` and sound already, unchanged,
    /// go on; those that don't sound yet (or sound otherwise) start at once; every other note stops.
    void carryOver(const DroneSequence& seq, const DroneSequencerSettings& cfg, double from, double beatsPerBar,
                   double length, DroneNoteSink& sink) noexcept;
    /// What the event at `pos` sounds; false for a rest, a muted note, or while nothing is audible.
    bool soundOf(const DroneSequence& seq, const DroneSequencerSettings& cfg, const DroneNotePos& pos,
                 const DroneNote& n, double beatsPerBar, float repeatShift, bool hasKey, Sound& out) const noexcept;
    /// Where the block's events start: where the last block ended, unless the block jumped away from it.
    double catchUpFrom(double fromBeat) const noexcept;
    /// Releases the notes that end by `toBeat`.
    void releaseEnded(double toBeat, const BlockSpan& block, DroneNoteSink& sink) noexcept;
    /// Plays the events from `from` to `toBeat` of every pass that overlaps them.
    void playPasses(const DroneSequence& seq, const DroneSequencerSettings& cfg, double from, double toBeat,
                    double beatsPerBar, double length, const BlockSpan& block, DroneNoteSink& sink) noexcept;
    /// Takes the key in force at `pos` into the state; false where the sequence has no key.
    bool followKey(const DroneSequence& seq, const DroneSequencerSettings& cfg, const DroneNotePos& pos,
                   double beatsPerBar, float repeatShift) noexcept;
    /// Starts a note and follows it to its end beat.
    void startNote(const Sound& sound, int offset, double startBeat, double endBeat, DroneNoteSink& sink) noexcept;
    const DroneSequencerSettings* m_current = nullptr;
    const DroneSequence* m_playing = nullptr;
    double m_playedTo = -1.0;  // the beat up to which events were played; −1 before the first block
    bool m_carry = false;      // the sequence or settings changed as the run went on
    DroneSequencerState m_play;
};

}  // namespace QuilAudio
