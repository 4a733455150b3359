#pragma once

#include <cstdint>

namespace ov {

struct AutoScaleSettings;
struct DroneSequencePreset;

// What the exercise builders (DroneSequencePreset::buildScaleExercise and its siblings) and their callers share.
// Pure functions; any thread.

/// Note-length codes from this on are rhythms of the subdivision catalogue, not single notes.
inline constexpr int kFirstRhythmCode = 100;
/// The quarter note: the code that stands in for one that can't be played.
inline constexpr int kQuarterNoteCode = 2;

/// A built exercise holds at most this many events and lasts at most this many units; the first block of notes is
/// always written.
inline constexpr int kExerciseMaxEvents = 20000;
inline constexpr double kExerciseMaxUnits = 100000.0;

/// How many units of a built exercise make a quarter note, for its longest note code: 1, 2, 3, 4 and 6 for the
/// codes 2 (or below) to 6, 1 for any other. One unit is one note of that code.
int unitsPerQuarter(int longestCode);

/// The code that `note_length_id` takes from the note-length list: its first entry (a rhythm code counting as a
/// quarter), raised to every later single-note code that is larger; `note_length_id` itself (a quarter in place
/// of a rhythm code) when the list is empty.
int patternNoteLength(const AutoScaleSettings& settings);
/// The longest note code of an exercise, at least a quarter: patternNoteLength raised to the first and last note
/// lengths where those are single-note codes and larger. It sets the exercise's unit and metronome beat scale.
int longestNoteLength(const AutoScaleSettings& settings);
/// Quarter notes per unit of a built exercise (what a score multiplies its lengths by): 1 / unitsPerQuarter of
/// its longest note.
double exerciseDurationScale(const DroneSequencePreset& exercise);

/// Gives the exercise's drones (its fermatas) the velocity of its drones level; at 0 dB they play as loud as the
/// notes.
void applyDroneLevel(DroneSequencePreset& exercise);

}  // namespace ov
