#pragma once

#include "quilaudio/drone/DroneSequence.h"

namespace ov {

struct MetroPreset;

// What the exercise screens do to a drone sequence besides single notes: where its bars fall and transposing a
// stretch of it. Pure functions on values; any thread.

/// Beats per bar of a meter code, as a drone sequence counts them; 4 for a code without beats, so that nothing
/// divides by 0.
double sequenceBeatsPerBar(int meterCode);
/// The beats per bar of an exercise: a set-list preset's exercise counts in that preset's meter, the stand-alone
/// exercise (no preset) in the working meter `workingMeterCode`.
double exerciseBeatsPerBar(const MetroPreset* owner, int workingMeterCode);

/// A stretch of a sequence in beats from its start.
struct BeatSpan {
    double start = 0.0;
    double end = 0.0;
};
/// What an edit of a selection acts on: the selection when both ends are set (no part negative) and differ, else
/// the whole sequence (its fixed length, or its length from the notes).
BeatSpan editSpan(const QuilAudio::DroneSequence& sequence, const QuilAudio::DroneNotePos& selectionStart,
                  const QuilAudio::DroneNotePos& selectionEnd, double beatsPerBar);

/// Moves the notes that start in the span by `semitones`, and its key changes too unless the sequence locks its
/// keys. A note never leaves 0..127: one that would is moved by octaves back inside.
void transposeNotes(QuilAudio::DroneSequence& sequence, BeatSpan span, int semitones, double beatsPerBar);
/// The semitones that take the span to the key of the written note `note` (0..11, written for an instrument whose
/// sounding pitch is `transposeNote` semitones from it), from the key in force at the span's start (C major when
/// none). Keys count as pitch classes, however they are stored: the answer lies in −11..11 plus the transposition.
int semitonesToKey(const QuilAudio::DroneSequence& sequence, BeatSpan span, int note, float transposeNote,
                   double beatsPerBar);

}  // namespace ov
