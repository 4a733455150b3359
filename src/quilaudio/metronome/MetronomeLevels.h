#pragma once

#include <algorithm>
#include <cmath>

namespace QuilAudio {

/// The loudest level a metronome setting may ask for: +24 dB, beyond any level a screen sets.
inline constexpr float kMaxMetronomeGain = 16.0f;

/// A level or mix from outside: a value that is not finite becomes the fallback; then it is held in range.
/// Any thread.
inline float heldLevel(float v, float lo, float hi, float fallback) noexcept {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

/// A level that glides towards its target block by block. Audio thread only.
struct GlidingLevel {
    float current = 1.0f;
    float target = 1.0f;
    void glide(float coef) noexcept { current += (target - current) * coef; }
};

}  // namespace QuilAudio
