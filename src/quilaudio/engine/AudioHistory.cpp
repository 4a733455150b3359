/*
 * A ring of 16-bit samples that one thread fills while others copy spans out of it by host time,
 * without locks. Samples are numbered by a running count, and a sample's slot is that number
 * modulo the capacity. add() announces a block in m_writing, stores it, then counts it in
 * m_written and publishes a mark tying a sample number to a time. copy() turns times into numbers
 * through the mark and afterwards drops what m_writing shows may have been replaced.
 */
#include "quilaudio/engine/AudioHistory.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {
constexpr float kFullScale = 32767.0f;
/// To the nearest whole number, halves away from zero, without a call into the maths library per sample.
int rounded(float x) noexcept { return static_cast<int>(x + (x >= 0.0f ? 0.5f : -0.5f)); }
}  // namespace

void AudioHistory::setCapacity(std::size_t frames) {
    // At least one slot, since the capacity is used as a divisor.
    m_ring.assign(std::max<std::size_t>(frames, 1), 0);
    m_writing.store(0);
    m_written.store(0);
    m_mark.publish(Mark{});
}

void AudioHistory::add(const float* samples, int frames, double firstSampleTime, double rate) noexcept {
    if (!running.load() || frames <= 0 || !samples || m_ring.empty()) return;
    const std::uint64_t start = m_written.load(std::memory_order_relaxed);
    const std::size_t cap = m_ring.size();
    // A reader learns that the oldest slots are being replaced before they are.
    m_writing.store(start + static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    // With a capacity of 1000, four samples from number 998 go to slots 998, 999, 0 and 1. The
    // release stores pair with the acquire loads in copy(): a reader that meets a new sample also
    // sees its announcement.
    for (int i = 0; i < frames; ++i)
        std::atomic_ref<std::int16_t>(m_ring[static_cast<std::size_t>((start + i) % cap)])
            .store(static_cast<std::int16_t>(rounded(std::clamp(samples[i], -1.0f, 1.0f) * kFullScale)),
                   std::memory_order_release);
    m_written.store(start + static_cast<std::uint64_t>(frames), std::memory_order_release);
    m_mark.publish(Mark{firstSampleTime, start, rate});
}

double AudioHistory::copy(double from, double to, std::vector<float>& out) const {
    out.clear();
    const Mark mark = m_mark.read();
    const std::uint64_t end = m_written.load(std::memory_order_acquire);
    const std::uint64_t cap = m_ring.size();
    // Written as a negation so that a NaN time is refused along with an empty or reversed span.
    if (end == 0 || mark.rate <= 0.0 || !(to > from)) return 0.0;
    const std::uint64_t oldest = end > cap ? end - cap : 0;
    // Sample positions of the two times, from the latest block's date.
    auto indexAt = [&](double t) {
        // With sample 48000 marked at 10.0 s and a rate of 48000, 9.5 s gives 24000. Clamping
        // comes before the cast because a negative value has no unsigned equivalent.
        const double i = static_cast<double>(mark.index) + (t - mark.time) * mark.rate;
        return static_cast<std::uint64_t>(
            std::clamp(std::floor(i), static_cast<double>(oldest), static_cast<double>(end)));
    };
    std::uint64_t first = indexAt(from);
    const std::uint64_t last = indexAt(to);
    if (last <= first) return 0.0;
    out.resize(static_cast<std::size_t>(last - first));
    for (std::uint64_t i = first; i < last; ++i)
        out[static_cast<std::size_t>(i - first)] =
            static_cast<float>(
                std::atomic_ref<std::int16_t>(const_cast<std::int16_t&>(m_ring[static_cast<std::size_t>(i % cap)]))
                    .load(std::memory_order_acquire)) /
            kFullScale;
    // What was overwritten while it was copied is dropped from the front.
    const std::uint64_t writing = m_writing.load(std::memory_order_acquire);
    // For a capacity of 1000 and 1600 samples announced, numbers below 600 may be gone; a copy
    // begun at 500 loses its first 100.
    const std::uint64_t stillHeld = writing > cap ? writing - cap : 0;
    if (stillHeld > first) {
        const std::size_t lost = static_cast<std::size_t>(std::min(stillHeld - first, last - first));
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lost));
        // Keeps the returned time that of the first sample left in `out`.
        first += lost;
    }
    if (out.empty()) return 0.0;
    return mark.time + (static_cast<double>(first) - static_cast<double>(mark.index)) / mark.rate;
}

}  // namespace QuilAudio
