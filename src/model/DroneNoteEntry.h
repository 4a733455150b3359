#pragma once

#include "model/MetroPreset.h"

namespace ov {

/// Entering a preset's drone on a keyboard: all notes sit at the drone's start. Which drone: the main one, or the
/// count-in's. Main thread.
enum class PresetDrone { Main, CountIn };

DroneSequencePreset& droneOf(MetroPreset& preset, PresetDrone which);
const DroneSequencePreset& droneOf(const MetroPreset& preset, PresetDrone which);

/// A key goes down. Without `addMode` the first key of a chord (no other key held) replaces the drone, and later
/// ones join it; in add mode a key that is already a drone note removes it. The note takes the drone's length, or
/// is held for a sustained drone. The drone's key then follows its notes: a single note's own, or the root of the
/// chord they make (the former key when they make none). Returns false when the key removed a note.
bool pressDroneKey(MetroPreset& preset, PresetDrone which, int note, bool addMode, bool otherKeysHeld);
/// A held key slides to another: the note moves with it (the key stays until the next press).
void slideDroneKey(MetroPreset& preset, PresetDrone which, int from, int to);
/// Removes every note and held note of the drone; its key changes and dynamics stay.
void clearDroneNotes(MetroPreset& preset, PresetDrone which);
/// The drone's notes in their order, rests as −1.
std::vector<int> droneNotes(const MetroPreset& preset, PresetDrone which);

}  // namespace ov
