#pragma once

#include <array>

#include "model/NotationMetrics.h"
#include "model/Score.h"

/// The engraver's vocabulary: which symbol a clef, a key, a note, a rest or a bar line takes, where on the staff it
/// sits and how wide it is. Lookups only; nothing here places anything.
namespace ov::score::layout {

inline constexpr double kKeyAdvanceGap = 0.15;  ///< between the accidentals of a key signature
inline constexpr double kDotGap = 0.35;         ///< between a head or rest and its dot

/// y (spaces, down from the top line) of a staff position.
inline double yOf(double p) { return (8.0 - p) / 2.0; }

Glyph clefGlyph(ClefKind clef, bool change);
/// The staff position the clef's glyph is drawn at.
int clefLine(ClefKind clef);

/// Staff positions of the key signature's accidentals, in order.
const std::array<int, 7>& keyPositions(ClefKind clef, bool sharps);
/// The alteration a key gives a step (0 C … 6 B).
int keyAlter(int fifths, int step);
/// Width of `count` key accidentals of glyph `g` side by side.
double keyWidth(int count, Glyph g);

/// A key change after a bar line: naturals for what is cancelled, then the new accidentals.
struct KeyChangeShape {
    int naturals = 0;      ///< how many of the old accidentals are cancelled
    int firstNatural = 0;  ///< index of the first cancelled one in the old order
    double width = 0;
};
KeyChangeShape keyChange(int oldFifths, int newFifths);

Glyph accidentalGlyph(int alter);
Glyph restGlyph(NoteType type);
/// The staff position a rest's glyph is drawn at.
int restLine(NoteType type);
Glyph headGlyph(NoteType type);
int flagCount(NoteType type);
double barlineWidth(Barline barline);

}  // namespace ov::score::layout
