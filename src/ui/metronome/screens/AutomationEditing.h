#pragma once

#include "model/Tempo.h"

namespace ov {
struct MetroPreset;
}

namespace ov::ui {

/// The three states of the automation's tempo change.
enum class TempoChangeKind {
    Fixed,  ///< one tempo, no change (a new preset)
    Step,   ///< a fixed step every few bars or seconds
    Ramp,   ///< from a start tempo to an end tempo
};
TempoChangeKind tempoChangeKind(const MetroPreset& preset);
/// Chooses a step change (clearing the ramp's extent) or a ramp, then recomputes.
void chooseTempoChange(MetroPreset& preset, TempoChangeKind kind, Tempo currentTempo);

/// Recomputes the ramp's extent and the totals. A start or end tempo of 0 stands for the tempo playing, so that a
/// ramp over a time never divides by it.
void recomputeAutomation(MetroPreset& preset, Tempo currentTempo);

/// The step change's bounds as typed (1..1000): a minimum above the maximum lifts the maximum to 10 above it; a
/// maximum below the minimum lowers the minimum to 10 below it.
void setTempoLowerBound(MetroPreset& preset, double bpm);
void setTempoUpperBound(MetroPreset& preset, double bpm);

/// Run lengths of bar silencing, stepped or typed (1..1000): a maximum lowers its minimum with it, a minimum
/// raises its maximum.
void setAudibleBars(MetroPreset& preset, int bars);
void setSilentBars(MetroPreset& preset, int bars);
void setAudibleBarsMin(MetroPreset& preset, int bars);
void setSilentBarsMin(MetroPreset& preset, int bars);

/// Seconds of a change-over time or time limit, as stored (0..12 hours).
double clampAutomationSeconds(double seconds);

}  // namespace ov::ui
