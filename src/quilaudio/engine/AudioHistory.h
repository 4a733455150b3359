#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/Atomics.h"
#include "base/Snapshot.h"

namespace QuilAudio {

/// The input of the last stretch of time, kept beside the long peak history so that a frozen history can be
/// played back. The audio thread adds, never waiting; a control thread copies a span by host time and keeps only
/// what the audio thread did not overwrite meanwhile. The samples are kept in 16 bits, as a session is saved (half
/// the memory of floats, some 4 MB): what comes back is the input to within 1/32767, clipped to full scale.
class AudioHistory {
public:
    /// Control thread, while the audio thread is not adding. Empties the history.
    void setCapacity(std::size_t frames);
    std::size_t capacity() const { return m_ring.size(); }

    /// Audio thread. `firstSampleTime` is the host time of the first sample; the samples follow at `rate`.
    void add(const float* samples, int frames, double firstSampleTime, double rate) noexcept;

    /// Any thread but the audio thread. Copies the samples held from host time `from` up to `to` into `out`
    /// (resized to fit) and returns the host time of the first one copied (0 when none is held there).
    double copy(double from, double to, std::vector<float>& out) const;
    /// Sample rate of the samples held.
    double sampleRate() const { return m_mark.read().rate; }

    ov::Relaxed<bool> running{true};  ///< cleared: input is not taken (the history is frozen)

private:
    struct Mark {
        double time = 0.0;        // host time of sample `index`
        std::uint64_t index = 0;  // a sample of the latest block
        double rate = 48000.0;
    };
    std::vector<std::int16_t> m_ring;
    std::atomic<std::uint64_t> m_writing{0};  // samples announced (their slots may be in writing)
    std::atomic<std::uint64_t> m_written{0};  // samples complete
    ov::Snapshot<Mark> m_mark;
};

}  // namespace QuilAudio
