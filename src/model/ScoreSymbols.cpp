/*
 * Maps clefs, keys, note types and bar lines to glyphs, staff positions and widths. The functions
 * keep no state and draw nothing; spacing and drawing both call them, which is what keeps reserved
 * room and drawn signs in step. Key signatures rest on one idea: accidentals are added in a fixed
 * order, so a key is a count with a sign, and a key change is a range within that order.
 */
#include "model/ScoreSymbols.h"

#include <algorithm>
#include <cstdlib>

#include "model/ScoreLayout.h"

namespace ov::score {

using namespace engraving;

namespace {

// The diatonic number that falls on the bottom line. A pitch numbered 28 gets 28 − 30 = −2 in
// treble, the first ledger line below, and 28 − 18 = 10 in bass, the first one above.
int diatonicBase(ClefKind clef) {
    switch (clef) {
        case ClefKind::Treble:
            return 30;
        case ClefKind::Bass:
            return 18;
        case ClefKind::Alto:
            return 24;
        case ClefKind::Tenor:
            return 22;
    }
    return 30;
}

}  // namespace

int staffPosition(const Pitch& pitch, ClefKind clef) { return pitch.diatonic() - diatonicBase(clef); }

namespace layout {

Glyph clefGlyph(ClefKind c, bool change) {
    if (c == ClefKind::Treble) return change ? Glyph::GClefChange : Glyph::GClef;
    if (c == ClefKind::Bass) return change ? Glyph::FClefChange : Glyph::FClef;
    // Alto and tenor share the C clef glyph; only the line from clefLine tells them apart.
    return change ? Glyph::CClefChange : Glyph::CClef;
}

int clefLine(ClefKind c) {
    switch (c) {
        case ClefKind::Treble:
            return 2;
        case ClefKind::Bass:
            return 6;
        case ClefKind::Alto:
            return 4;
        case ClefKind::Tenor:
            return 6;
    }
    return 2;
}

const std::array<int, 7>& keyPositions(ClefKind c, bool sharps) {
    static constexpr std::array<std::array<int, 7>, 8> table{{
        {8, 5, 9, 6, 3, 7, 4},
        {4, 7, 3, 6, 2, 5, 1},
        {6, 3, 7, 4, 1, 5, 2},
        {2, 5, 1, 4, 0, 3, -1},
        {7, 4, 8, 5, 2, 6, 3},
        {3, 6, 2, 5, 1, 4, 0},
        {2, 6, 3, 7, 4, 8, 5},
        {5, 8, 4, 7, 3, 6, 2},
    }};
    // Each clef has two rows, sharps then flats, and clef values count from 1: value 2 with flats
    // gives (2 − 1) × 2 + 1 = row 3. Renumbering ClefKind would pick wrong rows.
    const int row = (int(c) - 1) * 2 + (sharps ? 0 : 1);
    return table[std::size_t(row)];
}

// Steps count from 0 at C. With fifths 2, steps 3 and 0 (F and C) return 1 and the others 0; with
// fifths −1, only step 6 (B) returns −1.
int keyAlter(int fifths, int step) {
    static constexpr std::array<int, 7> sharpOrder{3, 0, 4, 1, 5, 2, 6};
    static constexpr std::array<int, 7> flatOrder{6, 2, 5, 1, 4, 0, 3};
    for (int i = 0; i < std::min(7, std::abs(fifths)); ++i)
        if ((fifths > 0 ? sharpOrder : flatOrder)[std::size_t(i)] == step) return fifths > 0 ? 1 : -1;
    return 0;
}

double keyWidth(int count, Glyph g) {
    // Without this, a count of 0 would give a negative width, since n accidentals have n − 1 gaps.
    if (count <= 0) return 0;
    return count * (glyphBox(g).width() + kKeyAdvanceGap) - kKeyAdvanceGap;
}

KeyChangeShape keyChange(int oldFifths, int newFifths) {
    KeyChangeShape k;
    const bool sameSign = (oldFifths > 0 && newFifths > 0) || (oldFifths < 0 && newFifths < 0);
    // A change of sign or to no accidentals cancels the whole old key: 2 to −1 gives two naturals,
    // then one flat. From 0 there is nothing to cancel.
    if (!sameSign || newFifths == 0) {
        k.naturals = std::abs(oldFifths);
    } else if (std::abs(newFifths) < std::abs(oldFifths)) {
        k.naturals = std::abs(oldFifths) - std::abs(newFifths);
        // The accidentals kept come first in the order, so naturals start after them: 3 to 1 gives
        // two naturals from index 1. A key that grows, such as 1 to 3, needs none.
        k.firstNatural = std::abs(newFifths);
    }
    const double natW = keyWidth(k.naturals, Glyph::Natural);
    const double accW = keyWidth(std::abs(newFifths), newFifths > 0 ? Glyph::Sharp : Glyph::Flat);
    // The 0.5 separates naturals from the new key, so it counts only when both are present.
    k.width = natW + (k.naturals > 0 && newFifths != 0 ? 0.5 : 0) + accW;
    return k;
}

Glyph accidentalGlyph(int alter) {
    switch (alter) {
        case -2:
            return Glyph::DoubleFlat;
        case -1:
            return Glyph::Flat;
        case 1:
            return Glyph::Sharp;
        case 2:
            return Glyph::DoubleSharp;
        // Covers 0 and also any alteration beyond two either way.
        default:
            return Glyph::Natural;
    }
}

Glyph restGlyph(NoteType t) {
    switch (t) {
        case NoteType::Whole:
            return Glyph::WholeRest;
        case NoteType::Half:
            return Glyph::HalfRest;
        case NoteType::Quarter:
            return Glyph::QuarterRest;
        case NoteType::Eighth:
            return Glyph::EighthRest;
        case NoteType::Sixteenth:
            return Glyph::SixteenthRest;
        case NoteType::ThirtySecond:
            return Glyph::ThirtySecondRest;
    }
    return Glyph::QuarterRest;
}

// A whole rest hangs from the line above the middle one; the others are placed at the middle line.
int restLine(NoteType t) { return t == NoteType::Whole ? 6 : 4; }

Glyph headGlyph(NoteType t) {
    return t == NoteType::Whole ? Glyph::WholeHead : t == NoteType::Half ? Glyph::HalfHead : Glyph::BlackHead;
}

int flagCount(NoteType t) {
    return t == NoteType::Eighth ? 1 : t == NoteType::Sixteenth ? 2 : t == NoteType::ThirtySecond ? 3 : 0;
}

// Must equal the extent drawBarline covers leftwards from its right edge, as this width is
// reserved in the measure's tail.
double barlineWidth(Barline b) {
    switch (b) {
        case Barline::Regular:
            return kThinBarline;
        case Barline::LightLight:
            return 2 * kThinBarline + kBarlineSeparation;
        case Barline::LightHeavy:
            return kThinBarline + kBarlineSeparation + kThickBarline;
    }
    return kThinBarline;
}

}  // namespace layout

}  // namespace ov::score
