#pragma once

#include "model/MetroPreset.h"

namespace ov {

/// Edits of a preset's tempo map and meter map, as the preset editor and the tempo-map view make them. Each takes
/// the preset as it is and leaves it recalculated (totals, then the normalised tempo map). Indexes outside a map
/// change nothing. Main thread.

/// The tempo mode of the first tempo entry: 0 one steady tempo, 1 a ramp over the first bar, 2 a change of the
/// previous preset's tempo. Any other mode changes nothing.
void setTempoMode(MetroPreset& preset, int mode);
/// The mode as the tempo-mode segments show it.
int tempoModeOf(const MetroTempoMapInfo& entry);

/// The first tempo entry's transition lasts `length` beats or bars, as it counts them, from the preset's first beat
/// (0: the length it has, or a bar when it has none).
void setFirstTransitionLength(MetroPreset& preset, int length);
/// The first tempo entry's transition counts `bars` or beats, keeping its kind (a ramp to a tempo or by a change);
/// a change of unit makes it one bar long. An absolute entry without a transition is left as it is.
void setFirstTransitionUnit(MetroPreset& preset, bool bars);

/// Inserts a tempo change after entry `after`, halfway to the next change (or to the preset's end), with the tempo,
/// style and transition of `after`. Returns the new entry's index, −1 when `after` names none.
int insertTempoEntry(MetroPreset& preset, int after);
/// Removes entry `index` while two or more remain; false when nothing was removed.
bool removeTempoEntry(MetroPreset& preset, int index);
/// Keeps only the first tempo entry, moved to the preset's first beat.
void clearTempoMap(MetroPreset& preset);
/// Entry `index` holds an absolute tempo or a change by `tempo_adj`.
void setTempoEntryStyle(MetroPreset& preset, int index, TempoStyle style);
/// Entry `index` jumps to its tempo or ramps to it from the end of the previous change.
void setTempoEntryRamp(MetroPreset& preset, int index, bool ramp);
/// The tempo (or, for a relative entry, the change) that entry `index` reaches.
void setTempoEntryValue(MetroPreset& preset, int index, double value);
/// Entry `index` reaches its tempo at the 0-based beat `beat`, held after the previous change and before the next.
void setTempoEntryEndBeat(MetroPreset& preset, int index, int beat);

/// Inserts a copy of meter entry `after` right after it, one bar long; returns its index (−1 when none).
int insertMeterEntry(MetroPreset& preset, int after);
/// Removes meter entry `index` while two or more remain; false when nothing was removed.
bool removeMeterEntry(MetroPreset& preset, int index);

/// How tap recording writes: every `every` beats (0: every bar), the tempo rounded to a multiple of `rounding`
/// (0: not rounded).
struct TapRecordOptions {
    int every = 0;
    int rounding = 0;
};

/// Builds a preset's tempo map from the user's taps while the metronome is stopped. Each series of taps (the first,
/// or the first after a pause of more than three seconds) starts at the current tempo entry's end beat and averages
/// the tapped tempo over the beats of a bar (or `every` beats); from then on each bar (or each `every` beats) writes
/// a tempo change where the average differs from the entry's tempo. A series averages the taps alone: the entry's
/// former tempo is not one of them. Main thread.
class TempoTapRecorder {
public:
    static constexpr double kPauseSeconds = 3.0;

    bool armed() const { return m_armed; }
    /// The tempo entry that taps continue from, and that a new series starts at.
    int entry() const { return m_entry; }
    /// Moves to another entry (the editor's previous, next, delete): the next tap starts a new series there.
    void setEntry(const MetroPreset& preset, int entry);
    void stop() { m_armed = false; }

    /// One tap at host time `now` (seconds). `metronomeRunning`: a first press then only moves to the entry's end
    /// beat and does not arm. Returns whether the preset changed; `meterEntry` then names the meter entry that
    /// holds the tap beat.
    bool tap(MetroPreset& preset, double now, bool metronomeRunning, const TapRecordOptions& options);
    int meterEntry() const { return m_meterEntry; }
    /// The beat the next written tempo change lands on.
    int tapBeat() const { return m_tapBeat; }

private:
    bool m_armed = false;
    bool m_pendingFirstBeat = false;
    bool m_inSeries = false;  ///< a tap has started a series, at `m_lastTap`
    double m_lastTap = 0;
    int m_entry = 0;
    int m_tapBeat = 0;
    int m_tapCount = 0;
    int m_meterEntry = 0;
    TempoTransition m_transition = TempoTransition::Jump;
    double m_weight = 0;
    double m_mean = 0;
};

}  // namespace ov
