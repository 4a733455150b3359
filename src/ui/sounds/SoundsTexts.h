#pragma once

#include <QString>

namespace ov::ui::sounds {

/// The transposition button's title for an instrument transposition of `semitones`: the concert note of the
/// instrument's C and the signed number, "C (+0)", "B♭(-2)" (a space only after a one-letter name); the shruti
/// name in the Indian conventions.
QString transpositionTitle(int semitones, int notation);
/// The key's name, `keyNote` in concert pitch less the transposition, folded into the twelve pitch classes;
/// with flats when `flats`.
QString keyName(float keyNote, int transposition, bool flats);

}  // namespace ov::ui::sounds
