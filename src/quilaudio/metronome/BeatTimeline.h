#pragma once

#include <cmath>
#include <cstdint>

namespace QuilAudio {

/// Where the beats of the main layer fall, in frames of the output in double precision: beat n since the anchor
/// starts at anchor + n × length, so that clicks never drift whatever the block sizes. A tempo change re-anchors
/// the timeline where it takes over. Audio thread only.
struct BeatTimeline {
    double anchor = 0.0;  ///< frame where beat 0 since the anchor starts
    double length = 0.0;  ///< frames a beat
    std::int64_t beatsSinceAnchor = 0;

    double beatStart() const noexcept { return anchor + double(beatsSinceAnchor) * length; }
    /// The frame of pulse `pulse` of the current beat, which has `pulses` pulses.
    double pulseAt(int pulse, int pulses) const noexcept {
        return beatStart() + length * double(pulse) / double(pulses);
    }
    /// The current beat becomes beat 0 of a timeline that starts at `frame`.
    void anchorAt(double frame, double beatLength) noexcept {
        anchor = frame;
        length = beatLength;
        beatsSinceAnchor = 0;
    }
    /// Re-times the current beat from `now` on with a new beat length, keeping its phase.
    void retime(double now, double beatLength) noexcept {
        const double phase = length > 0.0 ? (now - beatStart()) / length : 0.0;
        anchorAt(now - phase * beatLength, beatLength);
    }
};

/// Where the polyrhythm layer's pulses fall: it divides the main bar evenly, pulse i of the bar at
/// barStart + i × barLength / count. Audio thread only.
struct PolyTimeline {
    double barStart = 0.0;
    double barLength = 0.0;
    int index = 0;  ///< the next pulse of the bar to fire

    /// The next pulse of a bar of `count` pulses, or infinity when the bar has none left.
    double next(int count) const noexcept {
        return count > 0 && index < count ? barStart + barLength * double(index) / double(count) : HUGE_VAL;
    }
    /// A bar begins at `frame`.
    void startBar(double frame, double length) noexcept {
        barStart = frame;
        barLength = length;
        index = 0;
    }
    /// Keeps the bar's phase at `now` with a new bar length.
    void retime(double now, double length) noexcept {
        const double phase = (now - barStart) / barLength;
        barStart = now - phase * length;
        barLength = length;
    }
};

}  // namespace QuilAudio
