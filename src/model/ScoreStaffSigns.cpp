/*
 * Draws the signs around the notes through an Emitter, moving an x from left to right by glyph
 * widths and fixed gaps. Those advances mirror the widths that spacing reserves without drawing,
 * so a gap changed on one side must change on the other, or the music no longer starts or ends
 * where the line breaker assumed. Vertical places are staff positions in half-spaces, except for
 * bar lines, which run from 0 to 4 in whole spaces.
 */
#include "model/ScoreStaffSigns.h"

#include <algorithm>
#include <cstdlib>

#include "model/ScoreLayout.h"
#include "model/ScoreSymbols.h"

namespace ov::score {

using namespace engraving;
using namespace layout;

double headerWidth(ClefKind clef, int fifths, bool timeSignature) {
    double w = 0.75 + glyphBox(clefGlyph(clef, false)).width();
    if (fifths != 0) w += 1.0 + keyWidth(std::abs(fifths), fifths > 0 ? Glyph::Sharp : Glyph::Flat);
    // Relies on the digit glyphs following Digit0 in order; the upper and lower digits are the
    // same, so one width serves both.
    if (timeSignature) w += 1.0 + glyphBox(Glyph(int(Glyph::Digit0) + 4)).width();
    return w + 1.5;
}

namespace layout {

double drawKey(Emitter& e, ClefKind clef, int fifths, double x) {
    if (fifths == 0) return 0;
    const bool sharps = fifths > 0;
    const Glyph g = sharps ? Glyph::Sharp : Glyph::Flat;
    const auto& pos = keyPositions(clef, sharps);
    const double start = x;
    // The position table holds seven entries, hence the cap.
    for (int i = 0; i < std::min(7, std::abs(fifths)); ++i) {
        // Subtracting the box's x0 puts the visible left edge, not the glyph's origin, at x.
        e.glyph(g, x - glyphBox(g).x0, pos[std::size_t(i)]);
        x += glyphBox(g).width() + kKeyAdvanceGap;
    }
    // Takes back the gap added after the last accidental.
    return x - kKeyAdvanceGap - start;
}

void drawKeyChange(Emitter& e, ClefKind clef, int oldFifths, int fifths, double x) {
    const auto shape = keyChange(oldFifths, fifths);
    if (shape.naturals > 0) {
        // Naturals stand where the old accidentals stood, so the old key's sign picks the
        // positions. From three sharps to one, they cancel the second and third sharp.
        const auto& pos = keyPositions(clef, oldFifths > 0);
        for (int n = 0; n < shape.naturals; ++n) {
            e.glyph(Glyph::Natural, x - glyphBox(Glyph::Natural).x0, pos[std::size_t(shape.firstNatural + n)]);
            x += glyphBox(Glyph::Natural).width() + kKeyAdvanceGap;
        }
        // Swaps the trailing gap for the 0.5 that keyChange counts before a new key.
        x += -kKeyAdvanceGap + (fifths != 0 ? 0.5 : 0);
    }
    drawKey(e, clef, fifths, x);
}

double drawHeader(Emitter& e, ClefKind clef, int fifths, bool time) {
    double x = 0.75;
    const Glyph cg = clefGlyph(clef, false);
    e.glyph(cg, x - glyphBox(cg).x0, clefLine(clef));
    x += glyphBox(cg).width();
    if (fifths != 0) {
        x += 1.0;
        x += drawKey(e, clef, fifths, x);
    }
    if (time) {
        x += 1.0;
        const Glyph four = Glyph(int(Glyph::Digit0) + 4);
        e.glyph(four, x - glyphBox(four).x0, 4);  // upper digit from p 4 to 8
        e.glyph(four, x - glyphBox(four).x0, 0);
        x += glyphBox(four).width();
    }
    return x + 1.5;
}

void drawBarline(Emitter& e, Barline b, double xRight) {
    // Lines are placed by their centre, so half the thickness brings the right edge to xr.
    auto thin = [&](double xr) { e.line(xr - kThinBarline / 2, 0, xr - kThinBarline / 2, 4, kThinBarline); };
    switch (b) {
        case Barline::Regular:
            thin(xRight);
            break;
        case Barline::LightLight:
            thin(xRight);
            thin(xRight - kThinBarline - kBarlineSeparation);
            break;
        case Barline::LightHeavy:
            e.line(xRight - kThickBarline / 2, 0, xRight - kThickBarline / 2, 4, kThickBarline);
            thin(xRight - kThickBarline - kBarlineSeparation);
            break;
    }
}

void drawLedgers(Emitter& e, int p, double x0, double x1) {
    // Steps over even positions only, as lines lie there: p −5 gets lines at −2 and −4, p 11 one
    // at 10, and p −1 to 9 none.
    for (int q = -2; q >= p; q -= 2)
        e.line(x0 - kLedgerExtension, yOf(q), x1 + kLedgerExtension, yOf(q), kLedger);
    for (int q = 10; q <= p; q += 2)
        e.line(x0 - kLedgerExtension, yOf(q), x1 + kLedgerExtension, yOf(q), kLedger);
}

}  // namespace layout

}  // namespace ov::score
