#pragma once

#include <memory>
#include <vector>

#include "base/Atomics.h"

namespace QuilAudio {

// The insert effects of the instrument mix, in the order the render callback runs them: decimator, overdrive,
// delay. Each is bypassed while disabled. Settings: any thread. prepare(): control thread while the audio is
// stopped. process(): audio thread, in place, stereo.

/// Lowers resolution in time and amplitude: holds each sample for `rateDivisor` frames and rounds it to `bits`.
class Decimator {
public:
    void prepare(double) {}
    void process(float* left, float* right, int frames) noexcept;
    void reset() noexcept { m_counter = 0, m_heldLeft = m_heldRight = 0.0f; }
    /// Audio thread: bypassed, so that a block of silence would pass it untouched. (Running, it keeps the phase of
    /// its hold moving.)
    bool atRest() const noexcept { return !enabled.load(); }

    ov::Relaxed<bool> enabled{false};
    ov::Relaxed<float> bits{8.0f};         ///< 1..24
    ov::Relaxed<float> rateDivisor{4.0f};  ///< 1..64, frames each value is held
    ov::Relaxed<float> mix{1.0f};

private:
    float m_counter = 0.0f;
    float m_heldLeft = 0.0f, m_heldRight = 0.0f;
};

/// Soft saturation with a tone control: drive into a tanh curve, then a one-pole low-pass, then level.
class Overdrive {
public:
    void prepare(double sampleRate) { m_rate = sampleRate; }
    void process(float* left, float* right, int frames) noexcept;
    void reset() noexcept { m_toneLeft = m_toneRight = 0.0f; }
    /// Audio thread: bypassed, or its tone filter at zero, where a block of silence leaves it.
    bool atRest() const noexcept { return !enabled.load() || (m_toneLeft == 0.0f && m_toneRight == 0.0f); }

    ov::Relaxed<bool> enabled{false};
    ov::Relaxed<float> driveDb{12.0f};  ///< 0..40
    ov::Relaxed<float> toneHz{6000.0f};
    ov::Relaxed<float> levelDb{-6.0f};

private:
    double m_rate = 48000.0;
    float m_toneLeft = 0.0f, m_toneRight = 0.0f;
};

/// A stereo echo with feedback, up to kMaxSeconds, time changes glide without clicks.
class DelayEffect {
public:
    static constexpr double kMaxSeconds = 2.0;

    void prepare(double sampleRate);
    void process(float* left, float* right, int frames) noexcept;
    void reset() noexcept;
    /// Audio thread: bypassed, or every frame in its lines is silence, so that no echo is left to come.
    bool atRest() const noexcept { return !enabled.load() || !m_left || m_silentRun >= m_size; }
    /// Audio thread, at rest: stands for process() on `frames` of silence (the delay time glides on).
    void passSilence(int frames) noexcept;

    ov::Relaxed<bool> enabled{false};
    ov::Relaxed<float> time{0.3f};       ///< seconds
    ov::Relaxed<float> feedback{0.35f};  ///< 0..0.95
    ov::Relaxed<float> mix{0.3f};        ///< 0..1
    ov::Relaxed<bool> pingPong{false};

private:
    struct Free {
        void operator()(float* p) const noexcept;
    };
    // Zeroed by the allocator, so that their pages cost nothing until an echo is first written.
    using Line = std::unique_ptr<float[], Free>;
    double m_rate = 48000.0;
    Line m_left, m_right;
    std::size_t m_size = 0;
    std::size_t m_write = 0;
    double m_delayFrames = 0.0;   // current, gliding towards the setting
    std::size_t m_silentRun = 0;  // frames written in a row, up to now, that were silence in both lines
};

}  // namespace QuilAudio
