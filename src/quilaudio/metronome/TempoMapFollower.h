#pragma once

#include <algorithm>

#include "quilaudio/metronome/MetronomeTypes.h"
#include "quilaudio/metronome/PlayingTempo.h"

namespace QuilAudio {

/// Follows the playing item's tempo map beat by beat: a step acts once where it begins, a ramp or a transition
/// until it has arrived, and between them the tempo is the player's to change. Keeps the tempo within the
/// item's limits. Audio thread only.
class TempoMapFollower {
public:
    /// The item begins: no segment is entered yet.
    void restart() noexcept { m_segment = -1; }
    /// Beat `itemBeat` of the item opens (bars of `beatsPerBar`): changes `tempo` as the map asks, and sets
    /// `limitStops` when the item's tempo limit was reached and stops the run.
    void onBeat(const MetronomeSequenceItem& item, int itemBeat, int beatsPerBar, double& tempo,
                bool& limitStops) noexcept;

    /// The segment entered last, −1 before the first.
    int segment() const noexcept { return std::max(m_segment, -1); }
    /// The tempo change a beat of the ramp under way; 0 when none runs.
    double rampBeatStep() const noexcept { return m_rampBeatStep; }
    /// How far the ramp under way has come, 0..1.
    double rampFraction() const noexcept { return m_rampFraction; }

private:
    static constexpr int kBeforeFirst = -2;  // beats before the first segment have begun
    int m_segment = -1;
    double m_entryTempo = kDefaultPlayingTempo;  // the tempo when the segment was entered
    double m_rampBeatStep = 0.0;
    double m_rampFraction = 0.0;
};

}  // namespace QuilAudio
