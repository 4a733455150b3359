#pragma once

#include <cstddef>
#include <vector>

#include "model/ScoreMeasures.h"

/// Horizontal spacing: what each column takes around its reference x, the springs between columns, and the
/// natural widths of measures that the line breaker and the justification share.
namespace ov::score::layout {

/// Sets each column's extents, its natural spring (never less than the notes need) and its minimum.
void spaceColumns(Measure& m);
/// The space before the first column: its left extent, after a bar line also the pad and any key change.
double leftPad(const Measure& m, bool firstInLine);
double springSum(const Measure& m);
double naturalWidth(const Measure& m, bool firstInLine);
/// The courtesy key signature that ends a line when the next line opens with a key change.
double courtesyWidth(const std::vector<Measure>& measures, std::size_t next);

}  // namespace ov::score::layout
