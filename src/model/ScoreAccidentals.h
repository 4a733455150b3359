#pragma once

#include "model/ScoreMeasures.h"

namespace ov::score::layout {

/// Gives each chord of the measure the accidentals its notes show: the alteration in force per step and octave
/// starts from the key and holds to the bar line, a tied note shows none, a cautionary one shows its own. Those of a
/// column stack leftwards from its heads, highest and lowest alternately, each in the nearest column of
/// accidentals where it clashes with none.
void placeAccidentals(Measure& m);

}  // namespace ov::score::layout
