#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/Atomics.h"

namespace QuilAudio {

/// Folds a stream of samples into peaks (the largest magnitude of each block of samples) with their times, kept
/// in a ring for the waveform plots. The audio thread adds, never waiting; readers copy and keep what the audio
/// thread did not overwrite meanwhile. Times are host seconds of each peak's first sample.
class WaveformPeakGen {
public:
    static constexpr int kMaxSamplesPerPeak = 8192;

    explicit WaveformPeakGen(double sampleRate = 48000.0);

    /// Control thread.
    void setSampleRate(double rate);
    /// Control thread. Clamped to 1..8192; `reset` empties the ring when the next samples arrive.
    void setSamplesPerPeak(int samples, bool reset);
    /// Control thread. Reallocates the ring (and empties it). Call while the audio thread is not adding.
    void setPeakCount(int peaks);

    /// Audio thread. `hostTime` is the time of the first sample. Raw peaks are also written to `rawPeaks`
    /// (every `stride` floats) while `rawCount` allows; `rawCount` returns the number written.
    void addSamples(int frames, const float* samples, double hostTime, float* rawPeaks = nullptr, int stride = 1,
                    int* rawCount = nullptr) noexcept;

    /// Any thread but the audio thread. Peak k counted from the oldest held.
    bool getPeak(int k, float& out);
    bool getPeakAndTime(int k, float& out, double& time);
    /// Seconds covered by the held peaks, and their number.
    double getSpanSeconds(int* count = nullptr);
    /// Any thread but the audio thread. Copies the held peaks, oldest first, at most `capacity` of the newest of
    /// them (values and, when `times` is given, their times); returns how many were copied.
    int copyPeaks(float* values, double* times, int capacity) const;

    int peakCount() const { return m_capacity; }
    int samplesPerPeak() const { return m_samplesPerPeak.load(); }
    double secondsPerPeak() const { return m_samplesPerPeak.load() / m_sampleRate.load(); }
    double sampleRate() const { return m_sampleRate.load(); }
    bool singleSample() const { return secondsPerPeak() < 0.0005; }
    /// Peaks held (ring write count minus read offset).
    int heldPeaks() const;
    std::uint64_t droppedPeaks() const { return m_dropped.load(); }
    /// Time of the oldest held peak.
    double startTime() const;

    ov::Relaxed<bool> logScale{false};
    ov::Relaxed<float> logFactor{20.0f};
    ov::Relaxed<bool> running{true};  ///< cleared: input is not taken (the history is frozen)

private:
    struct Peak {
        float value;
        double time;
    };
    float emptyValue() const { return logScale.load() ? -200.0f : 0.0f; }
    /// The oldest peak a copy may keep: peaks below it are gone or being overwritten.
    std::uint64_t oldest() const;

    std::vector<Peak> m_ring;  // slots are copied through atomic references
    int m_capacity = 256;
    // Peaks are numbered from the generator's start. The audio thread announces peak n (m_writing = n + 1)
    // before it overwrites the slot of peak n - capacity, and commits it (m_written = n + 1) once written.
    std::atomic<std::uint64_t> m_writing{0};
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_cleared{0};  // peaks numbered below it were dropped by a reset
    ov::Relaxed<double> m_sampleRate{48000.0};
    ov::Relaxed<int> m_samplesPerPeak{1024};
    ov::Relaxed<bool> m_resetRequest{false};
    ov::Relaxed<std::uint64_t> m_dropped{0};
    // Audio thread: the block being folded.
    int m_partialCount = 0;
    float m_partialPeak = 0.0f;
    double m_partialTime = 0.0;
};

}  // namespace QuilAudio
