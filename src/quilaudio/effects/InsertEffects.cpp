/*
 * Three stereo effects that rewrite the caller's buffers in place. Each process() loads and clamps
 * its settings once per block, then runs sample by sample on state that carries over from block to
 * block. The delay alone owns memory: until prepare() has made its two ring buffers, its other
 * methods return without effect. While those rings hold only silence, passSilence() can replace
 * process(), moving the delay time alone.
 */
#include "quilaudio/effects/InsertEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

namespace QuilAudio {

namespace {
constexpr double kDelayGlideSeconds = 0.05;
}

void Decimator::process(float* left, float* right, int frames) noexcept {
    if (!enabled.load()) return;
    // Steps on each side of zero: 8 bits give 2^7 = 128, so 0.3 becomes round(38.4) / 128 =
    // 0.296875.
    const float levels = std::exp2(std::clamp(bits.load(), 1.0f, 24.0f) - 1.0f);
    const float divisor = std::clamp(rateDivisor.load(), 1.0f, 64.0f);
    const float wet = std::clamp(mix.load(), 0.0f, 1.0f);
    for (int i = 0; i < frames; ++i) {
        m_counter -= 1.0f;
        if (m_counter <= 0.0f) {
            // Adding the divisor, not assigning it, keeps the fractional remainder, so 2.5 mixes
            // holds of two and three frames.
            m_counter += divisor;
            m_heldLeft = std::round(left[i] * levels) / levels;
            m_heldRight = std::round(right[i] * levels) / levels;
        }
        left[i] += (m_heldLeft - left[i]) * wet;
        right[i] += (m_heldRight - right[i]) * wet;
    }
}

void Overdrive::process(float* left, float* right, int frames) noexcept {
    if (!enabled.load()) return;
    const float drive = std::pow(10.0f, std::clamp(driveDb.load(), 0.0f, 40.0f) / 20.0f);
    const float level = std::pow(10.0f, std::clamp(levelDb.load(), -60.0f, 12.0f) / 20.0f);
    const double hz = std::clamp<double>(toneHz.load(), 200.0, 0.45 * m_rate);
    // One-pole coefficient for the cutoff: 6000 Hz at 48 kHz gives 1 - exp(-0.785), about 0.54.
    const float a = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * hz / m_rate));
    for (int i = 0; i < frames; ++i) {
        const float l = std::tanh(left[i] * drive), r = std::tanh(right[i] * drive);
        m_toneLeft += (l - m_toneLeft) * a;
        m_toneRight += (r - m_toneRight) * a;
        left[i] = m_toneLeft * level;
        right[i] = m_toneRight * level;
    }
}

void DelayEffect::prepare(double sampleRate) {
    m_rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    m_size = static_cast<std::size_t>(kMaxSeconds * m_rate) + 4;
    const auto line = [this] {
        auto* p = static_cast<float*>(std::calloc(m_size, sizeof(float)));
        if (!p) throw std::bad_alloc();
        return Line(p);
    };
    m_left = line();
    m_right = line();
    m_write = 0;
    // A full ring's count of silent frames, so that atRest() holds before anything is written.
    m_silentRun = m_size;
    m_delayFrames = std::clamp<double>(time.load(), 0.001, kMaxSeconds) * m_rate;
}

void DelayEffect::passSilence(int frames) noexcept {
    if (!enabled.load() || !m_left || frames <= 0) return;
    const double target = std::clamp<double>(time.load(), 0.001, kMaxSeconds) * m_rate;
    const double glide = 1.0 - std::exp(-1.0 / (kDelayGlideSeconds * m_rate));
    // Closed form of the per-frame glide in process(): each frame leaves (1 - glide) of the gap,
    // so `frames` of them leave that to the power `frames`.
    m_delayFrames = target + (m_delayFrames - target) * std::pow(1.0 - glide, frames);
    // The lines hold silence throughout, wherever the write position stands.
}

// The lines come from calloc, so they must go back through free, not delete[].
void DelayEffect::Free::operator()(float* p) const noexcept { std::free(p); }

void DelayEffect::reset() noexcept {
    if (!m_left) return;
    std::fill_n(m_left.get(), m_size, 0.0f);
    std::fill_n(m_right.get(), m_size, 0.0f);
    m_silentRun = m_size;
}

void DelayEffect::process(float* left, float* right, int frames) noexcept {
    if (!enabled.load() || !m_left) return;
    const double target = std::clamp<double>(time.load(), 0.001, kMaxSeconds) * m_rate;
    const double glide = 1.0 - std::exp(-1.0 / (kDelayGlideSeconds * m_rate));
    const float fb = std::clamp(feedback.load(), 0.0f, 0.95f);
    const float wet = std::clamp(mix.load(), 0.0f, 1.0f);
    const bool cross = pingPong.load();
    const std::size_t size = m_size;
    for (int i = 0; i < frames; ++i) {
        m_delayFrames += (target - m_delayFrames) * glide;
        // Read between two frames, linearly: the delay time glides.
        const double read = static_cast<double>(m_write) + static_cast<double>(size) - m_delayFrames;
        // With the write position at 10, a size of 96004 and a delay of 14400.5, `read` is
        // 81613.5: halfway between slots 81613 and 81614. The added size keeps it positive for the
        // unsigned cast.
        const auto i0 = static_cast<std::size_t>(read);
        const auto frac = static_cast<float>(read - static_cast<double>(i0));
        const std::size_t a = i0 % size, b = (i0 + 1) % size;
        const float dl = m_left[a] + (m_left[b] - m_left[a]) * frac;
        const float dr = m_right[a] + (m_right[b] - m_right[a]) * frac;
        // A NaN let into the lines would circulate through the feedback without end.
        const float inL = std::isfinite(left[i]) ? left[i] : 0.0f, inR = std::isfinite(right[i]) ? right[i] : 0.0f;
        m_left[m_write] = inL + (cross ? dr : dl) * fb;
        m_right[m_write] = inR + (cross ? dl : dr) * fb;
        // Once the run reaches m_size, every slot has been overwritten with zero.
        m_silentRun = m_left[m_write] == 0.0f && m_right[m_write] == 0.0f ? m_silentRun + 1 : 0;
        m_write = (m_write + 1) % size;
        left[i] = inL + dl * wet;
        right[i] = inR + dr * wet;
    }
}

}  // namespace QuilAudio
