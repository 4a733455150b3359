#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quilaudio/metronome/Metronome.h"

namespace QuilAudio {

/// The beat position that is heard at a host time, from the last published display state: the latest beat's index
/// plus the time since it was heard, in beats. Extrapolates between blocks, so a display at 60 or 50 frames a second
/// moves smoothly and already includes the output latency. A beat is published as soon as it is rendered, an output
/// latency before it is heard: until then the beat before it is the one heard (the last of the previous bar, the
/// last count of a count-in). Negative while counting in; 0 before a run's first beat is heard. Any thread.
inline double heardBeatPosition(const MetronomeDisplayState& s, double hostNow) noexcept {
    if (!s.running || !(s.beatSeconds > 0.0) || s.beatIndex == 0) return 0.0;
    const double since = (hostNow - s.lastBeatHostTime) / s.beatSeconds;
    const double position = double(s.lastBeatInBar) + std::clamp(since, -1.0, 1.0);
    if (position >= 0.0 || s.lastBeatInBar != 0) return position;
    // The downbeat is yet to be heard. Before the first one the count-in is heard, if one played, or nothing.
    if (s.bar <= 1) return s.beatIndex > 1 ? position : 0.0;
    return position + double(std::max(1, s.beatsPerBar));
}

/// The beat index within a bar of `count` beats for a position in beats. A count below 1 counts as 1, so a bar
/// that a triplet layout divides by three (count / 3 is 0 for fewer than 3 beats) never divides by zero.
inline int beatIndexInBar(double position, int count) noexcept {
    const int n = count < 1 ? 1 : count;
    if (!std::isfinite(position)) return 0;
    const auto whole = static_cast<long long>(std::floor(position));
    return int(((whole % n) + n) % n);
}

/// Beats of a bar as the display groups them under a triplet subdivision: three layer beats make one shown beat.
inline int tripletGroupedBeats(int beatsPerBar) noexcept { return beatsPerBar / 3 < 1 ? 1 : beatsPerBar / 3; }

}  // namespace QuilAudio
