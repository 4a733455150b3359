#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/Atomics.h"
#include "base/RingBuffer.h"

namespace QuilAudio {

/// The record of one played click, for plots that line beats up with pitch and peaks.
struct BeatMapInfo {
    double time = 0.0;  ///< host seconds
    std::int32_t bar = 0;
    std::int32_t beat = 0;  ///< beat in bar; 0 = downbeat, negative = count-in beat
    double tempo = 0.0;
    double beatScale = 1.0;
};

/// The clicks played, carried from the audio thread to the control thread, which keeps the latest few thousand.
/// Marks are numbered in the order they enter the ring: the audio thread counts them and notes the count at a
/// reset, and the control thread drops every mark numbered below that. One writer (the audio thread), one reader
/// (the control thread).
class BeatMarks {
public:
    BeatMarks();

    /// Audio thread: a click was played. A full ring drops the mark.
    void push(const BeatMapInfo& mark) noexcept;
    /// Audio thread: forgets the marks pushed so far.
    void reset() noexcept;
    /// Control thread: copies the marks whose times fall in [from, to), oldest first.
    int copy(BeatMapInfo* out, int capacity, double from, double to);

private:
    static constexpr std::size_t kHeld = 4096;
    static constexpr std::size_t kDroppedWhenFull = 1024;
    struct HeldMark {
        std::uint64_t number = 0;
        BeatMapInfo mark;
    };
    ov::RingBuffer<BeatMapInfo> m_ring{1024};
    ov::Relaxed<std::uint64_t> m_pushed{0};   // written by the audio thread only
    std::atomic<std::uint64_t> m_resetAt{0};  // marks numbered below it are forgotten
    std::vector<HeldMark> m_held;             // control thread
    std::uint64_t m_popped = 0;               // control thread
};

}  // namespace QuilAudio
