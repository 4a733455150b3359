#pragma once

#include <string>
#include <vector>

#include "model/NotationMetrics.h"

namespace ov::score {

/// One mark of an engraved system, in staff spaces from the left end of the staff's top line, y down.
struct EngravedItem {
    enum class Kind : std::uint8_t {
        Glyph,  ///< `glyph` at (x1, y1), `scale` × its normal size (an em of four spaces)
        Line,   ///< (x1, y1)–(x2, y2), `thickness` across, flat ends
        Beam,   ///< a parallelogram whose centre runs (x1, y1)–(x2, y2), `thickness` tall
        Curve,  ///< a tie or slur from (x1, y1) to (x2, y2) bulging through the control points, `thickness` mid
    };
    Kind kind = Kind::Line;
    Glyph glyph = Glyph::BlackHead;
    float scale = 1.0f;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    double thickness = 0;
};

/// What sounds at one place of a system: where it plays (quarters from the start, as the exercise plays) and the
/// box of its notes (staff spaces, system coordinates).
struct EngravedMoment {
    double onset = 0;     ///< quarters
    double duration = 0;  ///< quarters
    double x0 = 0, x1 = 0;
    double y0 = 0, y1 = 0;
};

struct EngravedSystem {
    double width = 0;  ///< spaces: where the staff ends
    std::vector<EngravedItem> items;
    std::vector<EngravedMoment> moments;
    double beatStart = 0, beatEnd = 0;  ///< quarters: the first moment's onset, the last end
    double top = 0, bottom = 0;         ///< spaces above the top line (negative) and below it that marks reach
    int firstMeasure = 0;               ///< index into the score's measures
};

/// A system on a page: x of the staff's left end, y of its top line, both inches from the top-left corner.
struct PlacedSystem {
    int system = 0;
    double x = 0, y = 0;
};

struct EngravedText {
    std::string text;
    bool bold = false;
    double points = 12;
    int grey = 0;         ///< 0 black … 255
    double centreX = 0;   ///< inches
    double baseline = 0;  ///< inches from the top
    double maxWidth = 0;  ///< inches; longer text is elided
};

struct EngravedPage {
    double width = 8.5, height = 11;  ///< inches
    std::vector<PlacedSystem> systems;
    std::vector<EngravedText> texts;
};

/// An engraved score: systems laid out once, placed on pages. A plain value; built on a worker, swapped in on the
/// main thread, painted by one routine on screen and into PDF.
struct EngravedScore {
    double space = 20.0 / 288.0;  ///< inches per staff space
    std::vector<EngravedSystem> systems;
    std::vector<EngravedPage> pages;
};

}  // namespace ov::score
