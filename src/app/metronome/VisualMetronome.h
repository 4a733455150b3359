#pragma once

#include <cstdint>

namespace QuilAudio {
struct MetronomeDisplayState;
}

namespace ov {

class OVConfig;

/// How often the tab bar's visual metronome looks at the engine.
inline constexpr double kVisualMetronomeTickSeconds = 0.02;
inline constexpr float kBeatFlashAlpha = 0.6f;
inline constexpr float kBarFlashAlpha = 0.85f;

/// What the visual metronome reads at a tick: the engine's metronome as it plays, and the settings.
struct VisualMetronomeInput {
    double playingTempo = 120.0;  ///< before the beat scale and the master scale
    double outputLatency = 0.0;   ///< seconds
    int beatsPerBar = 4;          ///< the settings' beats per bar
    double barRemaining = 1.0;    ///< 1 at a bar's start falling to 0 at its end
    double beatScale = 1.0;       ///< the metronome's
    bool barSilenced = false;
    bool beatSilenced = false;
    bool accentAllowed = true;
    std::uint64_t silentBeats = 0;  ///< bit b: beat b is silenced
    std::uint64_t accentBeats = 0;

    bool visualBeat = true;  ///< the visual metronome is wanted
    bool visualBar = false;  ///< only bar starts flash
    int subdivCode = 104;
    int meterCode = 203;
    double settingsBeatScale = 1.0;
    bool slowDevice = false;  ///< a delayed hide instead of the fade

    /// How the displays differ: the tab bar flashes once a group under a triplet subdivision and lights bar
    /// starts less than fully; the external display flashes every beat, fully, and fades for longer.
    bool tripletGrouping = true;
    float barAlpha = kBarFlashAlpha;
    double fadeBeats = 0.5;  ///< the fade's length, in beats
};

/// What a tick reads of the metronome `d` and of the settings at host time `now`, looking `ahead` seconds on (half a
/// tick, so that each beat flashes at the tick nearest to it): the bar as it is heard.
VisualMetronomeInput visualMetronomeInput(const QuilAudio::MetronomeDisplayState& d, const OVConfig& config,
                                          double outputLatency, double now, double ahead);

/// One tick's decision.
struct VisualFlash {
    enum class View { None, Beat, Bar };
    View view = View::None;
    float alpha = 0.0f;
    bool fade = false;  ///< animate both views to transparent over `afterSeconds`, else hide them then
    double afterSeconds = 0.0;
};

/// The tab bar's visual metronome: flashes a view on each beat the listener hears, another on bar starts, leaving
/// out silenced beats and the beats inside the groups of odd and compound meters. Widget-free; the tab bar runs
/// `tick` every `kVisualMetronomeTickSeconds` while `shouldRun` and applies the decision. Main thread.
class VisualMetronome {
public:
    /// Whether the timer should run: the metronome plays and the visual metronome is wanted.
    static bool shouldRun(bool metronomePlaying, bool visualBeat) { return metronomePlaying && visualBeat; }

    VisualFlash tick(const VisualMetronomeInput& in);
    /// Forgets the last beat, as when the timer starts again.
    void reset();

private:
    std::int32_t m_lastBeat = -1;
    double m_lastPosition = 1000000.0;
    bool m_nextIsBar = false;
};

}  // namespace ov
