#pragma once

#include "model/ScoreEmitter.h"
#include "model/ScoreMeasures.h"

namespace ov::score::layout {

/// Draws the beams of the measure's groups and their stems, once the columns have their x: each group slopes with
/// its outer notes (flat when an inner note reaches past them), every stem at least its length, and a group outside
/// the staff reaches the middle line. Sets each beamed chord's stem tip.
void drawBeams(Emitter& e, Measure& m);

}  // namespace ov::score::layout
