#pragma once

#include <cstdint>

namespace ov::ui {

/// What the tab bar's visual metronome reads on each tick.
struct VisualBeatInput {
    double tempo = 120.0;          ///< playing tempo, beats per minute, before beat and master scale
    double outputLatency = 0.0;    ///< seconds
    std::int32_t beatsPerBar = 4;  ///< beats of the bar
    double barRemaining = 1.0;     ///< fraction of the bar still to play
    double beatScale = 1.0;        ///< the metronome's beat scale
    bool barSilenced = false;
    bool beatSilenced = false;
    bool accentAllowed = true;
    std::uint64_t silentBeats = 0;  ///< bit b: beat b is silenced
    std::uint64_t accentBeats = 0;  ///< bit b: beat b is accented
    std::int32_t meterCode = 0;
    std::int32_t subdivCode = 0;
    double configBeatScale = 0.0;  ///< the stored beat scale, which chooses the fade threshold
    bool barOnly = false;          ///< only bar starts flash
};

/// What one tick asks of the flash views.
struct VisualBeatFlash {
    enum class View { None, Beat, Bar };
    View view = View::None;
    /// True: hide both views after `seconds`; false: fade both out over `seconds`.
    bool hideAfterDelay = false;
    double seconds = 0.0;
};

/// The beat tracking of the visual metronome: fed 50 times a second, it answers when a beat or a bar start is
/// heard and should light a view. Main thread only.
class VisualBeat {
public:
    VisualBeatFlash tick(const VisualBeatInput& in);
    void reset();

    static bool isTripletSubdivision(std::int32_t subdivCode);
    /// Whether beat `t` may flash in a grouped meter (beat scale above 1).
    static bool meterAllowsBeat(std::int32_t meterCode, std::int32_t t, std::uint64_t accentBeats);

private:
    std::int32_t m_lastBeat = -1;
    double m_lastPosition = 1000000.0;
    bool m_nextIsBar = false;
};

}  // namespace ov::ui
