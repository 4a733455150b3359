#pragma once

#include <QString>

namespace ov::ui::sounds {

/// The transposition button's title for an instrument transposition of `semitones`: the concert note of the
/// instrument's C and the signed number, "C (+0)", "B♭(-2)" (a space only after a one-letter name); the shruti
/// name in the Indian conventions.
QString transpositionTitle(int semitones, int notation);
/// "A = 440.0Hz", with a point whatever the locale.
QString referenceText(double hz);
/// A reference that rounds to 440 Hz is the standard one; any other is shown as a warning.
bool isStandardReference(double hz);
/// The key's name, `keyNote` in concert pitch less the transposition, folded into the twelve pitch classes;
/// with flats when `flats`.
QString keyName(float keyNote, int transposition, bool flats);

}  // namespace ov::ui::sounds
