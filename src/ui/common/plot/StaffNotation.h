#pragma once

#include <QPointF>
#include <QSizeF>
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

class QPainter;
class QColor;

namespace ov::ui {

/// One written note of a glyph string: its height on the staff (0 the lowest place, C3 in the treble clef and E1
/// in the bass; 9 the bottom line, 17 the top line), its accidental (0 none, 1 flat, 2 sharp), and the octave
/// mark around it (0 none, 1 written an octave higher than it sounds, 2 written two octaves lower).
struct StaffGlyph {
    int position = -1;
    int accidental = 0;
    int octaveMark = 0;
};

/// Reads a string of `staffGlyphsForNote`; position −1 for a string it does not know.
StaffGlyph readStaffGlyphs(const QString& glyphs);

/// The box that `drawStaffGlyphs` fills at `size` (the label's font size), its top-left at (0, 0).
QSizeF staffGlyphsSize(double size);

/// Draws a short five-line staff with the note of `glyphs` on it (head, accidental, ledger lines and octave mark),
/// `size` being the label's font size, its box's top-left at `topLeft`.
void drawStaffGlyphs(QPainter& painter, QPointF topLeft, const QString& glyphs, double size, const QColor& colour);

}  // namespace ov::ui
