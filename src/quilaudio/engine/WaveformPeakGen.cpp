/*
 * Folds samples into numbered peaks and stores each at its number modulo the ring's capacity.
 * Three counters describe the ring: peaks announced, peaks committed and peaks cleared. The writer
 * announces, fills the slot, then commits; readers take the committed count, copy slots, then
 * check the oldest valid number again to discard what was replaced meanwhile. Numbers keep rising
 * through a reset and restart only when the ring is resized.
 */
#include "quilaudio/engine/WaveformPeakGen.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {

// Slots are read while the audio thread may be writing them: atomic references keep that race defined, the
// release stores carry the announcement of a peak to a reader that sees any of its bytes, and the counters tell
// the reader which copies to keep.
void storePeak(float& value, double& time, float v, double t) noexcept {
    std::atomic_ref<float>(value).store(v, std::memory_order_release);
    std::atomic_ref<double>(time).store(t, std::memory_order_release);
}

void loadPeak(const float& value, const double& time, float& v, double& t) noexcept {
    // atomic_ref is built here on a non-const reference, hence the cast; the slot is only loaded.
    v = std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_acquire);
    t = std::atomic_ref<double>(const_cast<double&>(time)).load(std::memory_order_acquire);
}

}  // namespace

WaveformPeakGen::WaveformPeakGen(double sampleRate) : m_ring(256) { setSampleRate(sampleRate); }

void WaveformPeakGen::setSampleRate(double rate) {
    // A zero, negative or non-finite rate leaves the previous one in place, since the rate is used
    // as a divisor.
    if (std::isfinite(rate) && rate > 0.0) m_sampleRate.store(rate);
}

void WaveformPeakGen::setSamplesPerPeak(int samples, bool reset) {
    m_samplesPerPeak.store(std::clamp(samples, 1, kMaxSamplesPerPeak));
    if (reset) m_resetRequest.store(true);
}

void WaveformPeakGen::setPeakCount(int peaks) {
    m_capacity = std::max(1, peaks);
    m_ring.assign(static_cast<std::size_t>(m_capacity), Peak{0.0f, 0.0});
    m_writing.store(0);
    m_written.store(0);
    m_cleared.store(0);
}

std::uint64_t WaveformPeakGen::oldest() const {
    const std::uint64_t w = m_writing.load(std::memory_order_acquire);
    const std::uint64_t cap = static_cast<std::uint64_t>(m_capacity);
    // With 300 announced and a capacity of 256 the result is 44: peak 299 reuses slot 43, so peak
    // 43 already counts as gone. A later clear mark wins.
    return std::max(m_cleared.load(std::memory_order_acquire), w > cap ? w - cap : 0);
}

void WaveformPeakGen::addSamples(int frames, const float* samples, double hostTime, float* rawPeaks, int stride,
                                 int* rawCount) noexcept {
    const int wanted = rawCount ? *rawCount : 0;
    int stored = 0;
    // Zeroed before the early return, so a caller never reads its own request back as a result.
    if (rawCount) *rawCount = 0;
    if (!running.load() || frames <= 0 || !samples) return;
    if (m_resetRequest.exchange(false)) {
        // A reset only moves the clear mark up to the committed count; the slots stay untouched.
        // While input is frozen the request stays pending.
        m_cleared.store(m_written.load(std::memory_order_relaxed), std::memory_order_release);
        m_dropped.store(0);
        m_partialCount = 0;
        m_partialPeak = 0.0f;
    }
    const int perPeak = m_samplesPerPeak.load();
    const double rate = m_sampleRate.load();
    // Below half a millisecond per peak, such as 16 samples at 48000, a peak is the signed first
    // sample of its group instead of the largest magnitude.
    const bool single = perPeak / rate < 0.0005;
    const bool log = logScale.load();
    const float factor = logFactor.load();
    const std::uint64_t cap = static_cast<std::uint64_t>(m_capacity);
    std::uint64_t written = m_written.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        const float v = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        if (m_partialCount == 0) {
            // The partial block survives between calls, so its time is taken when its first sample
            // arrives: index 480 at 48000 gives hostTime plus 10 ms.
            m_partialTime = hostTime + i / rate;
            m_partialPeak = single ? v : 0.0f;
        }
        if (!single) m_partialPeak = std::max(m_partialPeak, std::fabs(v));
        if (++m_partialCount < perPeak) continue;
        m_partialCount = 0;
        float value = m_partialPeak;
        // Raw peaks leave before the log step and stay linear.
        if (rawPeaks && stored < wanted) rawPeaks[static_cast<std::ptrdiff_t>(stored++) * stride] = value;
        // The floor avoids the logarithm of zero; with a factor of 20, 0.5 becomes about -6.02.
        if (log) value = std::fabs(value) > 1e-10f ? factor * std::log10(std::fabs(value)) : -200.0f;
        if (written - m_cleared.load(std::memory_order_relaxed) >= cap) m_dropped.store(m_dropped.load() + 1);
        // Readers learn that the oldest slot is being replaced before it is.
        m_writing.store(written + 1, std::memory_order_relaxed);
        Peak& slot = m_ring[static_cast<std::size_t>(written % cap)];
        storePeak(slot.value, slot.time, value, m_partialTime);
        // Release pairs with the readers' acquire, so a reader that sees this count also sees the
        // filled slot.
        m_written.store(written + 1, std::memory_order_release);
        ++written;
    }
    if (rawCount) *rawCount = stored;
}

bool WaveformPeakGen::getPeakAndTime(int k, float& out, double& time) {
    const std::uint64_t n = oldest() + static_cast<std::uint64_t>(std::max(k, 0));
    bool held = k >= 0 && n < m_written.load(std::memory_order_acquire);
    if (held) {
        const Peak& slot = m_ring[static_cast<std::size_t>(n % static_cast<std::uint64_t>(m_capacity))];
        loadPeak(slot.value, slot.time, out, time);
        // The slot may have been reused during the load, so the number is tested again and a lost
        // peak is reported as empty.
        held = n >= oldest();
    }
    if (!held) {
        out = emptyValue();
        time = 0.0;
    }
    return held;
}

bool WaveformPeakGen::getPeak(int k, float& out) {
    double time;
    return getPeakAndTime(k, out, time);
}

int WaveformPeakGen::copyPeaks(float* values, double* times, int capacity) const {
    if (!values || capacity <= 0) return 0;
    const std::uint64_t end = m_written.load(std::memory_order_acquire);
    // With 300 written, a ring of 256 and room for 100, copying starts at peak 200, not 44.
    const std::uint64_t first =
        std::max(oldest(), end > static_cast<std::uint64_t>(capacity) ? end - static_cast<std::uint64_t>(capacity) : 0);
    int n = 0;
    for (std::uint64_t i = first; i < end; ++i) {
        const Peak& slot = m_ring[static_cast<std::size_t>(i % static_cast<std::uint64_t>(m_capacity))];
        double t = 0.0;
        loadPeak(slot.value, slot.time, values[n], t);
        if (times) times[n] = t;
        ++n;
    }
    // Peaks the audio thread overwrote while they were copied are dropped from the front.
    const std::uint64_t stillHeld = oldest();
    if (stillHeld > first) {
        // If the oldest valid peak moved from 200 to 203, three entries go; the minimum covers a
        // writer or reset that passed the whole copy.
        const int lost = static_cast<int>(std::min<std::uint64_t>(stillHeld - first, static_cast<std::uint64_t>(n)));
        std::copy(values + lost, values + n, values);
        if (times) std::copy(times + lost, times + n, times);
        n -= lost;
    }
    return n;
}

int WaveformPeakGen::heldPeaks() const {
    const std::uint64_t first = oldest();
    const std::uint64_t end = m_written.load(std::memory_order_acquire);
    // The clear mark or announced count can move between the two loads, so the order is tested
    // before the unsigned subtraction.
    return end > first ? static_cast<int>(end - first) : 0;
}

double WaveformPeakGen::startTime() const {
    const std::uint64_t first = oldest();
    // An empty ring reports 0.0.
    if (first >= m_written.load(std::memory_order_acquire)) return 0.0;
    const Peak& slot = m_ring[static_cast<std::size_t>(first % static_cast<std::uint64_t>(m_capacity))];
    float v = 0.0f;
    double t = 0.0;
    loadPeak(slot.value, slot.time, v, t);
    return t;
}

double WaveformPeakGen::getSpanSeconds(int* count) {
    const int held = heldPeaks();
    if (count) *count = held;
    // Uses the current peak length: 256 peaks of 1024 samples at 48000 span about 5.46 seconds.
    return held * secondsPerPeak();
}

}  // namespace QuilAudio
