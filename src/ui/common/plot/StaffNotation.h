#pragma once

#include <QString>

#include <optional>

namespace ov::ui {

/// How black keys are spelled: the notation's own accidental choice.
enum class Spelling { Mixed = 0, Flats = 1, Sharps = 2 };

/// Where a note sits on a staff, as the staff plots place it.
struct StaffPlace {
    /// Height in the staff area: 0 at the bottom, 1 at the top, 0.5 on the middle line; −1 for no place.
    float offset = -1.0f;
    int accidental = 0;  ///< 0 none, 1 flat, 2 sharp; set only when the note has a place
    int special = 0;     ///< 1 below the clef's range, 2 above it (also when there is no place)
};

/// The place of `note` (a note number, 60 = middle C; rounded) on a staff of `clef` (0 grand staff, 1 treble,
/// 2 bass, 3 alto, 4 tenor). Notes just beyond the staff are drawn an octave up or two octaves down.
StaffPlace staffPlaceForNote(float note, int clef, Spelling spelling);

/// Clef memory for `staffGlyphsForNote`: the clef of the previous note on one line.
enum class GlyphClef { None = -1, Bass = 0, Treble = 1 };
enum class GlyphClefMode { Automatic = 0, Treble = 1, Bass = 2 };

/// The string that writes `note` (already transposed for display) in the staff glyph set: one character per
/// note-head position with its accidental, wrapped in an octave-shift mark beyond the clef's range. `lastClef`
/// carries the clef from note to note (a melody crossing middle C keeps its clef); it is updated also when no
/// string results. Nothing for notes the clef can't write.
std::optional<QString> staffGlyphsForNote(int note, GlyphClef* lastClef, GlyphClefMode mode, Spelling spelling);

}  // namespace ov::ui
