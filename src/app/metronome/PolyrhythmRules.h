#pragma once

#include "model/Meter.h"
#include "model/Subdivision.h"

namespace ov {

class OVConfig;
struct MetroPreset;

/// The plain-beat subdivision of a meter's family: 102 for half-note meters, 158 for eighth and sixteenth
/// meters, else 104.
Subdivision plainBeatSubdivision(Meter meter);
/// Switching the meter polyrhythm on (or the subdivision polyrhythm off while the meter polyrhythm is on) plays
/// the main layer unsubdivided: the working values' subdivision becomes the meter's plain beat.
void resetSubdivisionsForPolyrhythm(OVConfig& config);
/// A meter polyrhythm ends the automation's tempo change, time limit, bar and beat silencing; true when any
/// was on.
bool clearAutomationForPolyrhythm(MetroPreset& automation);

}  // namespace ov
