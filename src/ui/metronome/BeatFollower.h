#pragma once

#include <cstdint>

namespace QuilAudio {
struct MetronomeDisplayState;
}

namespace ov::ui {

/// Where the listener is in the bar at one moment, taken from the time at which the engine's latest beat is
/// heard (output latency included), so the display follows the sound and not the rendering.
struct HeardPosition {
    bool heard = false;       ///< a main beat of this run has been heard
    bool countingIn = false;  ///< the sound is still in the count-in
    double beats = 0.0;       ///< position in the bar, in (felt) beats, 0 <= beats < count
    double polyBeats = 0.0;   ///< the same on the polyrhythm layer
    int count = 0;            ///< beats of the bar, in thirds for the subdivisions that count that way
    int polyCount = 0;
};

/// The heard position at host time `at`. Pure.
HeardPosition heardPosition(const QuilAudio::MetronomeDisplayState& state, double at, int subdivCode);

/// What one display tick asks of the beat grids and the beat display.
struct BeatFrame {
    HeardPosition position;
    int beat = -1;      ///< the lit pad of the main grid, −1 for none
    int polyBeat = -1;  ///< ... of the polyrhythm grid
    bool mainChanged = false;
    bool polyChanged = false;
    bool mainLoneOff = false;  ///< a one-beat bar's pad goes dark again (0.3 of its beat after it lit)
    bool polyLoneOff = false;
    bool silenced = false;  ///< the bar or the beat is silenced (the grid shows it in its other colour)
};

/// Follows the heard beat from tick to tick (a display link at 60 Hz while running) and says when a pad lights.
/// Main thread only.
class BeatFollower {
public:
    /// Share of a lone beat during which its pad stays lit.
    static constexpr double kLoneBeatLit = 0.3;

    /// `showCurrentBeat` off, the count-in and a stopped metronome light no pad; the position still moves.
    BeatFrame tick(const QuilAudio::MetronomeDisplayState& state, double at, int subdivCode, bool showCurrentBeat);
    /// Forgets what was shown, as after a start or stop.
    void reset();
    int lastBeat() const { return m_lastBeat; }

private:
    int m_lastBeat = -2, m_lastPolyBeat = -2;
    double m_lastBeats = 1e6, m_lastPolyBeats = 1e6;
    bool m_loneLit = false, m_polyLoneLit = false;
};

}  // namespace ov::ui
