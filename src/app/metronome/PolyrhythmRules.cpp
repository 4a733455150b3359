/*
 * Adapts the working configuration and a preset's automation to a meter polyrhythm, replacing the
 * subdivision with a plain beat and switching automation flags off.
 */
#include "app/metronome/PolyrhythmRules.h"

#include "model/MetroPreset.h"
#include "model/OVConfig.h"

namespace ov {

Subdivision plainBeatSubdivision(Meter meter) {
    if (meter >= 100 && meter <= 199) return 102;
    if (meter < 300) return 104;
    return 158;
}

void resetSubdivisionsForPolyrhythm(OVConfig& c) {
    if (!c.polybeat_enabled || c.polysubdiv_enabled) return;
    c.metro_subdiv_code.set(plainBeatSubdivision(c.metro_meter_code));
    c.metro_subdiv.set(1);
}

bool clearAutomationForPolyrhythm(MetroPreset& p) {
    // Must be read before the next line clears the flags, or the result would be false.
    const bool any = p.usetempo || p.overrideDuration || p.bar_silence_enabled || p.random_beat_silence;
    p.usetempo = p.overrideDuration = p.bar_silence_enabled = p.random_beat_silence = false;
    return any;
}

}  // namespace ov
