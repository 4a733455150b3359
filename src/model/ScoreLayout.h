#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/EngravedScore.h"
#include "model/Score.h"

namespace ov::score {

/// Staff position of a pitch: half-spaces above the bottom line (0 bottom line, 8 top line).
int staffPosition(const Pitch& pitch, ClefKind clef);
/// The optical space after a note that lasts `delta` divisions until the next: 3.5 × √(quarters) spaces.
double idealSpring(Divisions delta);

struct LayoutOptions {
    double systemWidth = 100.8;    ///< spaces
    double firstIndent = 0;        ///< spaces the first system starts right of the others (0 for every caller)
    double justifyLastFrom = 0.6;  ///< the last system is justified when its natural width reaches this share
};

/// Breaks the score into systems of the given width and engraves them: header, measures with optical spacing,
/// accidentals, beams, tuplets, ties and slurs. Each system is justified to the width but the last, which is when
/// it is long enough; a measure wider than the width alone stays overlong (its page is widened). Pure; any thread.
std::vector<EngravedSystem> layoutSystems(const Score& score, const LayoutOptions& options = {});

/// The natural widths (spaces) of each measure at a line start and after another measure, and of the headers, as
/// the line breaker sees them.
struct MeasureWidths {
    double firstInLine = 0, following = 0;
};
std::vector<MeasureWidths> measureWidths(const Score& score);
double headerWidth(ClefKind clef, int fifths, bool timeSignature);

}  // namespace ov::score
