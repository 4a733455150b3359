#pragma once

#include <vector>

#include "base/Atomics.h"

namespace QuilAudio {

/// A stereo-linked peak limiter with a short look-ahead: the output never exceeds the ceiling, and gain falls
/// before a peak arrives rather than clipping it. Latency: kLookAheadSeconds.
class PeakLimiter {
public:
    static constexpr double kLookAheadSeconds = 0.0015;

    /// Control thread, while the audio is stopped.
    void prepare(double sampleRate);
    /// Audio thread. In place.
    void process(float* left, float* right, int frames) noexcept;
    /// Audio thread.
    void reset() noexcept;
    /// Audio thread: nothing in the look-ahead line, so that a block of silence comes out as silence.
    bool atRest() const noexcept { return m_delayLeft.empty() || m_windowMax == 0.0f; }
    /// Audio thread, at rest: stands for process() on `frames` of silence (the gain recovers).
    void passSilence(int frames) noexcept;

    /// Any thread. Ceiling in dBFS (default -0.3).
    void setCeilingDb(float db) { m_ceilingDb.store(db); }
    /// Any thread. Release time, seconds.
    void setReleaseTime(float seconds) { m_release.store(seconds); }
    /// Any thread: the gain reduction of the last block, dB (0 or less).
    float gainReductionDb() const { return m_reductionDb.load(); }
    /// How many frames later a frame comes out than it went in. Audio thread, or while the audio is stopped.
    int latencyFrames() const noexcept { return static_cast<int>(m_length); }

private:
    ov::Relaxed<float> m_ceilingDb{-0.3f};
    ov::Relaxed<float> m_release{0.06f};
    ov::Relaxed<float> m_reductionDb{0.0f};
    double m_rate = 48000.0;
    std::vector<float> m_delayLeft, m_delayRight;  // look-ahead lines
    std::vector<float> m_peaks;                    // look-ahead window of peak levels
    std::size_t m_write = 0;
    std::size_t m_length = 1;
    float m_gain = 1.0f;
    float m_windowMax = 0.0f;        // largest peak among the frames in the line and the one arriving
    std::size_t m_windowMaxAge = 0;  // frames since it arrived
};

/// A stereo-linked feed-forward compressor (the dynamics processor of the mixes).
class Compressor {
public:
    /// Control thread, while the audio is stopped.
    void prepare(double sampleRate) { m_rate = sampleRate; }
    /// Audio thread. In place.
    void process(float* left, float* right, int frames) noexcept;
    void reset() noexcept { m_envelopeDb = kFloorDb; }
    /// Audio thread: stands for process() on `frames` of silence, which stays silence (the envelope falls).
    void passSilence(int frames) noexcept;

    /// Any thread.
    ov::Relaxed<float> thresholdDb{-12.0f};
    ov::Relaxed<float> ratio{4.0f};
    ov::Relaxed<float> attackTime{0.005f};
    ov::Relaxed<float> releaseTime{0.12f};
    ov::Relaxed<float> makeupDb{0.0f};
    ov::Relaxed<bool> enabled{true};

private:
    static constexpr float kFloorDb = -120.0f;  ///< the level of silence
    double m_rate = 48000.0;
    float m_envelopeDb = kFloorDb;
};

}  // namespace QuilAudio
