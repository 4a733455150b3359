#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quilaudio/metronome/MetronomeTypes.h"

namespace QuilAudio {

inline constexpr double kMinBeatScale = 1.0 / 16.0;
inline constexpr double kMaxBeatScale = 16.0;

/// A beat scale from outside: a value that is not finite or not positive becomes 1; then it is held in range.
inline double beatScaleOf(double v) noexcept {
    return std::isfinite(v) && v > 0.0 ? std::clamp(v, kMinBeatScale, kMaxBeatScale) : 1.0;
}

/// One rhythmic layer of a meter entry, reduced to what the audio thread needs: its sets are bit masks, so that it
/// copies without allocating. Made on the audio thread from the entry it plays; a plain value.
struct LayerPattern {
    int pulses = 1;
    int beats = 4;
    double beatScale = 1.0;
    double countInScale = 1.0;
    std::uint64_t silentBeats = 0;
    std::uint64_t accentBeats = 0;
    std::uint32_t silentPulses = 0;
    int barCount = 1;
    int noteBase = 4;
    double barShare = 1.0;  ///< bars a pass of this entry counts for: its bar duration when it is a free beat count

    static LayerPattern from(const MetronomeBeatLayer& l) noexcept {
        LayerPattern p;
        p.pulses = std::clamp(l.pulsesPerBeat, 1, kMaxPulsesPerBeat);
        p.beats = std::clamp(l.beatsPerBar, 1, kMaxBeatsPerBar);
        p.beatScale = beatScaleOf(l.beatScale);
        p.countInScale = beatScaleOf(l.countInScale);
        for (int b : l.silentBeats)
            if (b >= 0 && b < kMaxBeatsPerBar) p.silentBeats |= std::uint64_t{1} << b;
        for (int b : l.accentBeats)
            if (b >= 0 && b < kMaxBeatsPerBar) p.accentBeats |= std::uint64_t{1} << b;
        for (int b : l.silentPulses)
            if (b >= 0 && b < kMaxPulsesPerBeat) p.silentPulses |= 1u << b;
        p.barCount = std::max(1, l.barCount);
        p.noteBase = l.noteBase > 0 ? l.noteBase : 4;
        if (l.beatsOnly && std::isfinite(l.barDuration) && l.barDuration > 0.0) p.barShare = l.barDuration;
        return p;
    }
    bool silentBeat(int b) const noexcept { return b >= 0 && b < 64 && ((silentBeats >> b) & 1u); }
    bool accentBeat(int b) const noexcept { return b >= 0 && b < 64 && ((accentBeats >> b) & 1u); }
    bool silentPulse(int p) const noexcept { return p >= 0 && p < 32 && ((silentPulses >> p) & 1u); }
};

}  // namespace QuilAudio
