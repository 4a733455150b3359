#include "quilaudio/effects/Dynamics.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {
/// Digital silence, as a mix is when nothing plays.
bool silent(const float* left, const float* right, int frames) noexcept {
    for (int i = 0; i < frames; ++i)
        if (left[i] != 0.0f || right[i] != 0.0f) return false;
    return true;
}
}  // namespace

void PeakLimiter::prepare(double sampleRate) {
    m_rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    m_length = std::max<std::size_t>(1, static_cast<std::size_t>(kLookAheadSeconds * m_rate));
    m_delayLeft.assign(m_length, 0.0f);
    m_delayRight.assign(m_length, 0.0f);
    m_peaks.assign(m_length, 0.0f);
    m_write = 0;
    m_gain = 1.0f;
    m_windowMax = 0.0f;
    m_windowMaxAge = 0;
}

void PeakLimiter::reset() noexcept {
    std::fill(m_delayLeft.begin(), m_delayLeft.end(), 0.0f);
    std::fill(m_delayRight.begin(), m_delayRight.end(), 0.0f);
    std::fill(m_peaks.begin(), m_peaks.end(), 0.0f);
    m_gain = 1.0f;
    m_windowMax = 0.0f;
    m_windowMaxAge = 0;
}

void PeakLimiter::passSilence(int frames) noexcept {
    if (m_delayLeft.empty() || frames <= 0) return;
    // Silence in and nothing in the line: silence out, and the gain recovers as the frames would make it.
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(0.001f, m_release.load()) * m_rate)));
    const float first = m_gain + (1.0f - m_gain) * release;
    m_gain = 1.0f - (1.0f - m_gain) * static_cast<float>(std::pow(1.0 - release, frames));
    m_write = (m_write + static_cast<std::size_t>(frames)) % m_length;
    m_windowMaxAge = 0;
    m_reductionDb.store(20.0f * std::log10(std::max(first, 1e-6f)));
}

void PeakLimiter::process(float* left, float* right, int frames) noexcept {
    if (m_delayLeft.empty()) return;
    if (frames > 0 && m_windowMax == 0.0f && silent(left, right, frames)) {
        passSilence(frames);
        return;
    }
    const float ceiling = std::pow(10.0f, std::min(0.0f, m_ceilingDb.load()) / 20.0f);
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(0.001f, m_release.load()) * m_rate)));
    float lowest = 1.0f;
    for (int i = 0; i < frames; ++i) {
        float l = left[i], r = right[i];
        if (!std::isfinite(l)) l = 0.0f;
        if (!std::isfinite(r)) r = 0.0f;
        // The loudest of the frames in the look-ahead line (the one leaving it included) and the one arriving
        // sets the gain needed now.
        const float incoming = std::max(std::fabs(l), std::fabs(r));
        // The window's maximum, rescanned only when the frame that held it leaves the window.
        if (incoming >= m_windowMax) {
            m_windowMax = incoming;
            m_windowMaxAge = 0;
        } else if (++m_windowMaxAge > m_length) {
            m_windowMax = incoming;
            m_windowMaxAge = 0;
            for (std::size_t k = 1; k <= m_length; ++k) {
                // The frames in the line, k steps back from the one arriving (k = m_length leaves it now).
                const float p = m_peaks[(m_write + m_length - k) % m_length];
                if (p > m_windowMax) m_windowMax = p, m_windowMaxAge = k;
            }
        }
        const float peak = m_windowMax;
        const float needed = peak > ceiling ? ceiling / peak : 1.0f;
        m_gain = needed < m_gain ? needed : m_gain + (needed - m_gain) * release;
        const float outL = m_delayLeft[m_write] * m_gain, outR = m_delayRight[m_write] * m_gain;
        m_delayLeft[m_write] = l;
        m_delayRight[m_write] = r;
        m_peaks[m_write] = incoming;
        m_write = (m_write + 1) % m_length;
        // The gain covers every peak in the window, so this only trims rounding.
        left[i] = std::clamp(outL, -ceiling, ceiling);
        right[i] = std::clamp(outR, -ceiling, ceiling);
        lowest = std::min(lowest, m_gain);
    }
    m_reductionDb.store(20.0f * std::log10(std::max(lowest, 1e-6f)));
}

void Compressor::passSilence(int frames) noexcept {
    if (!enabled.load() || frames <= 0 || m_envelopeDb == kFloorDb) return;
    // Silence stays silence whatever the gain; the envelope falls towards its floor as the frames would make it.
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(0.001f, releaseTime.load()) * m_rate)));
    m_envelopeDb = kFloorDb + (m_envelopeDb - kFloorDb) * static_cast<float>(std::pow(1.0 - release, frames));
}

void Compressor::process(float* left, float* right, int frames) noexcept {
    if (!enabled.load()) return;
    if (frames > 0 && silent(left, right, frames)) {
        passSilence(frames);
        return;
    }
    const float threshold = thresholdDb.load();
    const float slope = 1.0f - 1.0f / std::max(1.0f, ratio.load());
    const float makeup = makeupDb.load();
    const float attack = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(0.0001f, attackTime.load()) * m_rate)));
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (std::max(0.001f, releaseTime.load()) * m_rate)));
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float db = peak > 1e-6f ? 20.0f * std::log10(peak) : kFloorDb;
        m_envelopeDb += (db - m_envelopeDb) * (db > m_envelopeDb ? attack : release);
        const float over = m_envelopeDb - threshold;
        const float gainDb = (over > 0.0f ? -over * slope : 0.0f) + makeup;
        const float gain = std::pow(10.0f, gainDb / 20.0f);
        left[i] *= gain;
        right[i] *= gain;
    }
}

}  // namespace QuilAudio
