#pragma once

#include <algorithm>
#include <cmath>

namespace QuilAudio {

/// The tempi the audio thread plays, in beats a minute before the beat scale. Any thread.
inline constexpr double kMinPlayingTempo = 1.0;
inline constexpr double kMaxPlayingTempo = 1000.0;
inline constexpr double kDefaultPlayingTempo = 120.0;

inline bool usableTempo(double bpm) noexcept { return std::isfinite(bpm) && bpm > 0.0; }
/// A tempo from outside, held in the range; one that is unusable becomes the default.
inline double clampTempo(double bpm) noexcept {
    return std::clamp(usableTempo(bpm) ? bpm : kDefaultPlayingTempo, kMinPlayingTempo, kMaxPlayingTempo);
}

}  // namespace QuilAudio
