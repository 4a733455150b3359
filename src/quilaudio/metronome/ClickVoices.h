#pragma once

#include <array>
#include <cstdint>

#include "quilaudio/metronome/ClickSampleSet.h"

namespace QuilAudio {

/// Sounds the clicks and words placed on the output timeline, on a fixed pool of voices that steals the oldest
/// when all are busy. Frames are absolute frames of the output; a sound placed in a later block waits for it.
/// Audio thread only; nothing here allocates.
class ClickVoices {
public:
    static constexpr int kVoices = 32;

    /// Plays a sample whose onset falls on `frame`: its lead-in starts early, so that the attack lands on the
    /// frame; a lead-in that would start before the block (at `blockStart`) is cut, and a sound that is late
    /// (a beat an outside clock placed in the past) plays whole at the block's start.
    void play(const ClickSample& sample, double frame, float gain, std::int64_t blockStart) noexcept;
    /// Plays the low sine pulse of pulse mode for a sound at `frame`: longer and stronger for the bar and
    /// accents, short and light for subdivisions.
    void playPulse(ClickSampleSet::Sound sound, double frame, float gain, double sampleRate,
                   std::int64_t blockStart) noexcept;
    /// Silences the voices whose beat falls at or after `frame` (words leading in, words between beats).
    void dropFrom(std::int64_t frame) noexcept;
    /// Adds the block's part of every sounding voice into `left` and `right` at the given channel gains.
    void mix(float* left, float* right, int frames, float gainLeft, float gainRight) noexcept;

private:
    struct Voice {
        const ClickSample* sample = nullptr;
        int pos = 0;
        std::int64_t delay = 0;      // frames from the block's first frame to the voice's first frame
        std::int64_t beatFrame = 0;  // the frame its onset falls on
        float gain = 0.0f;
        // A pulse is made as it plays instead of read from a sample.
        int pulseFrames = 0;
        int pulseAttack = 1;
        int pulseRelease = 1;
        double pulseStep = 0.0;  // radians a frame
        bool active() const noexcept { return sample != nullptr || pulseFrames > 0; }
        int length() const noexcept { return sample ? int(sample->frames.size()) : pulseFrames; }
        float pulseAt(int i) const noexcept;
    };
    Voice& freeVoice() noexcept;

    std::array<Voice, kVoices> m_voices{};
};

}  // namespace QuilAudio
