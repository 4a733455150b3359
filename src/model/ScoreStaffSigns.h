#pragma once

#include "model/Score.h"
#include "model/ScoreEmitter.h"

/// The signs that stand on the staff apart from the notes: the header of clef, key and time that opens a line, key
/// changes, bar lines and ledger lines.
namespace ov::score::layout {

/// Draws the key signature from x; returns its width.
double drawKey(Emitter& e, ClefKind clef, int fifths, double x);
/// Naturals for what a key change cancels, then the new key, from x.
void drawKeyChange(Emitter& e, ClefKind clef, int oldFifths, int fifths, double x);
/// Clef, key and (with `time`) the time signature from the staff's left end; returns where the music may start.
/// `headerWidth` gives the same width without drawing.
double drawHeader(Emitter& e, ClefKind clef, int fifths, bool time);
/// A bar line whose right edge is at xRight.
void drawBarline(Emitter& e, Barline b, double xRight);
/// The ledger lines a head at staff position p needs, from x0 to x1.
void drawLedgers(Emitter& e, int p, double x0, double x1);

}  // namespace ov::score::layout
