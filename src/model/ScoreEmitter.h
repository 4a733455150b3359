#pragma once

#include "model/EngravedScore.h"

namespace ov::score::layout {

/// Appends marks to a system's display list, in staff spaces from the left end of its top line.
struct Emitter {
    EngravedSystem& sys;
    /// A glyph at staff position `p`.
    void glyph(Glyph g, double x, double p, float scale = 1.0f);
    void glyphAtY(Glyph g, double x, double y, float scale = 1.0f);
    void line(double x1, double y1, double x2, double y2, double t);
    void beam(double x1, double y1, double x2, double y2);
    /// A tie or slur from (x1, y1) to (x2, y2), bulging `height` towards `side` (−1 up, +1 down in y).
    void curve(double x1, double y1, double x2, double y2, double height, int side);
    /// The digits of `value` centred on `centreX`, standing on `baselineY`.
    void number(int value, double centreX, double baselineY, float scale);
};

}  // namespace ov::score::layout
