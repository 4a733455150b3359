/*
 * Turns key presses into the notes of a preset's main or count-in drone and keeps the drone's key
 * in step with them. The functions pick their sequence through droneOf and edit it in place,
 * keeping no state between calls, so the caller must say whether other keys are held. A press ends
 * in followKey, which rewrites the key; sliding and clearing leave the key alone.
 */
#include "model/DroneNoteEntry.h"

#include "quilaudio/theory/QuilUtility.h"

#include <cmath>
#include <iterator>

namespace ov {

namespace {
/// The beats of the first bar, by which the drone places its start.
double firstBarBeats(const MetroPreset& p) { return p.meterMap.empty() ? 4.0 : p.meterMap.front().beatsPerBar(); }

// Reduces the keys to one at the start. The first former key is copied before the clear, so its
// other fields survive, and its root stands when the chord yields none.
void followKey(MetroPreset& preset, QuilAudio::DroneSequence& seq) {
    // Removing the last note therefore keeps the former keys.
    if (seq.events.empty()) return;
    QuilAudio::DroneKey key;
    if (!seq.keys.empty()) key = seq.keys.begin()->second;
    seq.keys.clear();
    if (seq.events.size() == 1) {
        key.key = int(seq.events.begin()->second.note);
    } else {
        std::vector<int> notes;
        for (const auto& [pos, n] : seq.events)
            notes.push_back(int(n.note));
        int root = 0;
        if (QuilAudio::detectChordRoot(notes, root)) key.key = root;
    }
    seq.setKeyAt({}, firstBarBeats(preset), key);
}
}  // namespace

DroneSequencePreset& droneOf(MetroPreset& preset, PresetDrone which) {
    return which == PresetDrone::CountIn ? preset.countInDrone : preset.drone;
}
const DroneSequencePreset& droneOf(const MetroPreset& preset, PresetDrone which) {
    return which == PresetDrone::CountIn ? preset.countInDrone : preset.drone;
}

bool pressDroneKey(MetroPreset& preset, PresetDrone which, int note, bool addMode, bool otherKeysHeld) {
    QuilAudio::DroneSequence& seq = droneOf(preset, which).sequence;
    const bool countIn = which == PresetDrone::CountIn;
    if (!otherKeysHeld && !addMode) seq.events.clear();
    if (addMode) {
        for (auto it = seq.events.begin(); it != seq.events.end(); ++it)
            if (std::lround(it->second.note) == note) {
                // The iterator is invalid after this, so the walk must end here.
                seq.events.erase(it);
                followKey(preset, seq);
                return false;
            }
    }
    QuilAudio::DroneNote n;
    n.note = float(note);
    n.lenBeat = countIn ? preset.dronecountinbeatlen : preset.dronebeatlen;
    n.lenBar = 0;
    n.fermata = countIn ? preset.sustaincountindrone : preset.sustaindrone;
    seq.addEvent({}, n, firstBarBeats(preset), false, true);
    followKey(preset, seq);
    return true;
}

void slideDroneKey(MetroPreset& preset, PresetDrone which, int from, int to) {
    // Only the first match moves. Its position is untouched, so the order of the events holds.
    for (auto& [pos, n] : droneOf(preset, which).sequence.events)
        if (std::lround(n.note) == from) {
            n.note = float(to);
            return;
        }
}

void clearDroneNotes(MetroPreset& preset, PresetDrone which) { droneOf(preset, which).sequence.events.clear(); }

std::vector<int> droneNotes(const MetroPreset& preset, PresetDrone which) {
    std::vector<int> out;
    for (const auto& [pos, n] : droneOf(preset, which).sequence.events)
        out.push_back(n.isRest() ? -1 : int(std::lround(n.note)));
    return out;
}

}  // namespace ov
