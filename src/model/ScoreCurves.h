#pragma once

#include <cstddef>
#include <vector>

#include "model/EngravedScore.h"
#include "model/Score.h"

namespace ov::score::layout {

/// Where a written note ended up, for ties and slurs.
struct PlacedNote {
    int system = 0;
    double headLeft = 0, headRight = 0;
    int p = 0;
    int stemDir = 0;
    double tipY = 0;
    int lane = 0;
    int chordSide = 0;  ///< in a chord: −1 its lowest note, +1 its highest, 0 inside or alone
    const ScoreNote* note = nullptr;
    std::size_t measure = 0;
};

/// Ties from each tie start to the next note of the same pitch in its lane; slurs from start to stop. One that
/// crosses a line break is drawn as two halves, to the end of the first system and from the head in the next.
/// `placed` holds every note in the order the systems were laid out.
void drawTiesAndSlurs(std::vector<EngravedSystem>& systems, const std::vector<PlacedNote>& placed);

}  // namespace ov::score::layout
