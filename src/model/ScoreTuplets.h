#pragma once

#include "model/ScoreEmitter.h"
#include "model/ScoreMeasures.h"

namespace ov::score::layout {

/// Draws the tuplets of the measure's first lane, after its beams: a tuplet that is exactly one beam group gets its
/// number beyond the beam, any other a bracket with the number in a gap.
void drawTuplets(Emitter& e, Measure& m);

}  // namespace ov::score::layout
