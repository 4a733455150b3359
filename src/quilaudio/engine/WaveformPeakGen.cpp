#include "quilaudio/engine/WaveformPeakGen.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

WaveformPeakGen::WaveformPeakGen(double sampleRate) : m_ring(256) { setSampleRate(sampleRate); }

void WaveformPeakGen::setSampleRate(double rate) {
    if (std::isfinite(rate) && rate > 0.0) m_sampleRate.store(rate);
}

void WaveformPeakGen::setSamplesPerPeak(int samples, bool reset) {
    m_samplesPerPeak.store(std::clamp(samples, 1, kMaxSamplesPerPeak));
    if (reset) m_resetRequest.store(true);
}

void WaveformPeakGen::setPeakCount(int peaks) {
    std::lock_guard<std::mutex> g(m_lock);
    m_capacity = std::max(1, peaks);
    m_ring.assign(static_cast<std::size_t>(m_capacity), Peak{0.0f, 0.0});
    m_written = m_read = 0;
}

void WaveformPeakGen::addSamples(int frames, const float* samples, double hostTime, float* rawPeaks, int stride,
                                 int* rawCount) noexcept {
    const int wanted = rawCount ? *rawCount : 0;
    int stored = 0;
    if (rawCount) *rawCount = 0;
    if (!running.load() || frames <= 0 || !samples) return;
    if (!m_lock.try_lock()) return;
    const bool reset = m_resetRequest.exchange(false);
    if (reset) {
        m_written = m_read = 0;
        m_dropped.store(0);
        m_partialCount = 0;
        m_partialPeak = 0.0f;
    }
    const int perPeak = m_samplesPerPeak.load();
    const double rate = m_sampleRate.load();
    const bool single = perPeak / rate < 0.0005;
    const bool log = logScale.load();
    const float factor = logFactor.load();
    for (int i = 0; i < frames; ++i) {
        const float v = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        if (m_partialCount == 0) {
            m_partialTime = hostTime + i / rate;
            m_partialPeak = single ? v : 0.0f;
        }
        if (!single) m_partialPeak = std::max(m_partialPeak, std::fabs(v));
        if (++m_partialCount < perPeak) continue;
        m_partialCount = 0;
        float value = m_partialPeak;
        if (rawPeaks && stored < wanted) rawPeaks[static_cast<std::ptrdiff_t>(stored++) * stride] = value;
        if (log) value = std::fabs(value) > 1e-10f ? factor * std::log10(std::fabs(value)) : -200.0f;
        if (m_written - m_read >= static_cast<std::uint64_t>(m_capacity)) {
            ++m_read;
            m_dropped.store(m_dropped.load() + 1);
        }
        if (m_written == m_read) m_startTime = m_partialTime;
        m_ring[static_cast<std::size_t>(m_written % static_cast<std::uint64_t>(m_capacity))] = {value, m_partialTime};
        ++m_written;
        m_startTime = m_ring[static_cast<std::size_t>(m_read % static_cast<std::uint64_t>(m_capacity))].time;
    }
    m_lock.unlock();
    if (rawCount) *rawCount = stored;
}

bool WaveformPeakGen::getPeakAndTime(int k, float& out, double& time) {
    std::lock_guard<std::mutex> g(m_lock);
    if (k < 0 || static_cast<std::uint64_t>(k) >= m_written - m_read) {
        out = emptyValue();
        time = 0.0;
        return false;
    }
    const Peak& p = m_ring[static_cast<std::size_t>((m_read + static_cast<std::uint64_t>(k)) %
                                                    static_cast<std::uint64_t>(m_capacity))];
    out = p.value;
    time = p.time;
    return true;
}

bool WaveformPeakGen::getPeak(int k, float& out) {
    double time;
    return getPeakAndTime(k, out, time);
}

int WaveformPeakGen::heldPeaks() {
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_written - m_read);
}

double WaveformPeakGen::startTime() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_startTime;
}

double WaveformPeakGen::getSpanSeconds(int* count) {
    const int held = heldPeaks();
    if (count) *count = held;
    return held * secondsPerPeak();
}

}  // namespace QuilAudio
