/*
 * Works out which tempo a preset starts from, given its group and the tempo running before it.
 * Both functions walk the group's presets in order, applying absolute tempos and relative changes
 * to a running value. The first also converts between meters and leaves its result unclamped; the
 * second ignores meters and clamps at the end.
 */
#include "app/metronome/PresetTempo.h"

#include "model/MeterSubdivInfo.h"
#include "model/MetronomePresetGroup.h"

namespace ov {
namespace {

double beatScaleOf(double scale, int noteBase) {
    return scale != 0.0 ? scale : MeterSubdivInfo::defaultBeatUnitForNotebase(noteBase);
}

}  // namespace

std::optional<double> tempoForLoadedPreset(const MetronomePresetGroup& group, int index,
                                           const PresetTempoContext& context) {
    if (!context.restorePresetTempo) return std::nullopt;
    const MetroPreset& preset = group.getPreset(index);
    const MetroTempoMapInfo& own = preset.tempoMap.front();
    // A preset with its own absolute tempo is settled here and never reaches the carrying below: a
    // jump gives its target, a ramp the tempo it starts from.
    if (preset.usetempo && own.tempo > 0.0 && own.tempo_style == TempoStyle::Absolute) {
        switch (own.transition) {
            case TempoTransition::Jump:
                return own.tempo;
            case TempoTransition::Beats:
            case TempoTransition::Bars:
                if (own.starting_tempo > 0.0) return own.starting_tempo;
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }
    if (!context.sequenceActive || index <= 0 || group.count() == 0 || !group.hasLinkedPreset(0, index))
        return std::nullopt;

    // Carried through the linked presets' changes, so it may leave the tempo range before the caller clamps it.
    double t = context.tempo.bpm();
    int u = context.noteBase;
    double v = beatScaleOf(context.beatScale, u);
    for (int k = 0; k <= index && k < group.count(); ++k) {
        const MetroPreset& p = group.getPreset(k);
        const MetroMeterMapInfo& meter = p.meterMap.front();
        const int base = int(meter.notebase);
        const double c = beatScaleOf(meter.beatscale, base);
        const MetroTempoMapInfo& first = p.tempoMap.front();
        // Tempo counts felt beats, so holding the eighth constant means rescaling it when the beat
        // changes. From 120 with u 4 and v 1 to base 8 and c 3: 120 * 1 * 2 / 3 = 80.
        if (group.eighth_equals_eighth && (!p.usetempo || first.tempo == 0.0)) {
            const double ratio = base != 0 && u != 0 ? double(base) / double(u) : 1.0;
            t *= v * ratio / c;
        } else if (!p.usetempo) {
            // keeps the tempo the previous preset left
        } else if (first.tempo_style == TempoStyle::Relative || first.transition == TempoTransition::RelativeBeats ||
                   first.transition == TempoTransition::RelativeBars) {
            // The loaded preset's own change is still to be played, so only earlier ones are
            // added.
            if (k < index) t += first.tempo_adj;
        } else {
            const MetroTempoMapInfo& last = p.tempoMap.back();
            if (k == index && last.starting_tempo > 0.0)
                t = last.starting_tempo;
            else if (last.tempo > 0.0)
                t = last.tempo;
        }
        // Updated even when the tempo was kept, because the next conversion starts from this
        // preset's meter.
        u = base;
        v = c;
    }
    return t;
}

// From 100, a change of +10, then a preset ending at 140, then +5 give 145. Index 0 gives the
// clamped working tempo.
double tempoInForceBefore(const MetronomePresetGroup& group, int index, double working) {
    double t = working;
    for (int k = 0; k < index && k < group.count(); ++k) {
        const MetroPreset& p = group.getPreset(k);
        if (!p.usetempo) continue;
        const MetroTempoMapInfo& first = p.tempoMap.front();
        if (first.tempo_style == TempoStyle::Relative || first.transition == TempoTransition::RelativeBeats ||
            first.transition == TempoTransition::RelativeBars)
            t += first.tempo_adj;
        else if (const double last = p.tempoMap.back().tempo; last > 0.0)
            t = last;
    }
    return Tempo::clamped(t).bpm();
}

}  // namespace ov
