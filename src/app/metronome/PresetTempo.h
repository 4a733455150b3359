#pragma once

#include <optional>

#include "model/Tempo.h"

namespace ov {

struct MetronomePresetGroup;

/// What the tempo of a loaded preset depends on besides the group.
struct PresetTempoContext {
    Tempo tempo;             ///< the running tempo
    int noteBase = 4;        ///< the running meter's note base
    double beatScale = 0.0;  ///< the running beat scale (0: the note base's default)
    bool restorePresetTempo = true;
    bool sequenceActive = false;
};

/// The tempo that loading preset `index` of the group sets, or nothing when the tempo stays: the preset's own
/// absolute tempo, or, in a sequence with linked presets before it, the tempo carried from the current one through
/// presets 0 .. index. Pure.
std::optional<double> tempoForLoadedPreset(const MetronomePresetGroup& group, int index,
                                           const PresetTempoContext& context);

/// The tempo preset `index` of the group begins at when it sets none of its own: the working tempo `working`,
/// carried through the tempos the presets before it set (a relative change adds to it), as it plays in turn.
/// Within the tempo range. Pure.
double tempoInForceBefore(const MetronomePresetGroup& group, int index, double working);

}  // namespace ov
