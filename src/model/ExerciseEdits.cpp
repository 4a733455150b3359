/*
 * Finds how many beats a bar of an exercise has and turns a selection in it into a span of beats
 * to transpose. The bar length comes first, because the span and the key lookup both depend on it.
 * The span then goes to the note move, or to the key calculation that supplies the semitones for
 * it.
 */
#include "model/ExerciseEdits.h"

#include <cmath>

#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"

namespace ov {
namespace {

constexpr double kFallbackBeatsPerBar = 4.0;
constexpr int kSemitones = 12;

// The % operator keeps the sign of a negative key, hence the added 12: −1 gives 11, not −1.
int pitchClass(int key) { return ((key % kSemitones) + kSemitones) % kSemitones; }

}  // namespace

double sequenceBeatsPerBar(int meterCode) {
    const int beats = MeterSubdivInfo::getBeatsPerBarForMeterCode(meterCode);
    return beats > 0 ? double(beats) : kFallbackBeatsPerBar;
}

double exerciseBeatsPerBar(const MetroPreset* owner, int workingMeterCode) {
    if (owner && !owner->meterMap.empty()) return sequenceBeatsPerBar(owner->meterMap.front().meter);
    return sequenceBeatsPerBar(workingMeterCode);
}

BeatSpan editSpan(const QuilAudio::DroneSequence& s, const QuilAudio::DroneNotePos& a, const QuilAudio::DroneNotePos& b,
                  double beatsPerBar) {
    const bool selected = a.bar >= 0 && a.beat >= 0.0 && b.bar >= 0 && b.beat >= 0.0 && !(a == b);
    if (selected) return {a.absoluteBeat(beatsPerBar), b.absoluteBeat(beatsPerBar)};
    return {0.0, s.fixed_length > 0.0 ? s.fixed_length : s.getLength(beatsPerBar)};
}

void transposeNotes(QuilAudio::DroneSequence& s, BeatSpan span, int semitones, double beatsPerBar) {
    s.transposeRange(beatsPerBar, !s.auto_trans_lock_key, span.start, span.end, semitones);
}

int semitonesToKey(const QuilAudio::DroneSequence& s, BeatSpan span, int note, float transposeNote,
                   double beatsPerBar) {
    QuilAudio::DroneKey key;  // C major where the sequence has no key
    s.getKeyAt(s.positionFor(span.start, beatsPerBar), beatsPerBar, key);
    // From key 9 to note 2 with no transposition this is 2 − 9 = −7: down 7, not up 5.
    return int(std::lround(float(note) + transposeNote)) - pitchClass(key.key);
}

}  // namespace ov
