/*
 * Turns each drawing call into items at the end of the system's list, in call order, with glyph
 * and number both passing through glyphAtY.
 */
#include "model/ScoreEmitter.h"

#include <string>

#include "model/ScoreSymbols.h"

namespace ov::score::layout {

using namespace engraving;

void Emitter::glyph(Glyph g, double x, double p, float scale) { glyphAtY(g, x, yOf(p), scale); }

void Emitter::glyphAtY(Glyph g, double x, double y, float scale) {
    EngravedItem it;
    it.kind = EngravedItem::Kind::Glyph;
    it.glyph = g;
    it.scale = scale;
    it.x1 = x;
    it.y1 = y;
    sys.items.push_back(it);
}

void Emitter::line(double x1, double y1, double x2, double y2, double t) {
    EngravedItem it;
    it.kind = EngravedItem::Kind::Line;
    it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2, it.thickness = t;
    sys.items.push_back(it);
}

void Emitter::beam(double x1, double y1, double x2, double y2) {
    EngravedItem it;
    it.kind = EngravedItem::Kind::Beam;
    it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2, it.thickness = kBeam;
    sys.items.push_back(it);
}

void Emitter::curve(double x1, double y1, double x2, double y2, double height, int side) {
    EngravedItem it;
    it.kind = EngravedItem::Kind::Curve;
    it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2;
    // At its middle a cubic Bézier curve reaches only three quarters of its control points'
    // offset, hence 4/3: a height of 0.9 lifts them by 1.2, and the middle bulges by 0.9.
    const double lift = 4.0 / 3.0 * height * side;
    it.cx1 = x1 + (x2 - x1) / 4, it.cy1 = y1 + (y2 - y1) / 4 + lift;
    it.cx2 = x1 + 3 * (x2 - x1) / 4, it.cy2 = y1 + 3 * (y2 - y1) / 4 + lift;
    it.thickness = kTieMiddle;
    sys.items.push_back(it);
}

// The value must not be negative: each character becomes a glyph by its distance from '0', which
// also relies on the digit glyphs being consecutive.
void Emitter::number(int value, double centreX, double baselineY, float scale) {
    const std::string digits = std::to_string(value);
    double w = 0;
    for (char d : digits)
        w += glyphBox(Glyph(int(Glyph::Digit0) + (d - '0'))).width() * scale;
    double x = centreX - w / 2;
    for (char d : digits) {
        const Glyph g = Glyph(int(Glyph::Digit0) + (d - '0'));
        // x is the left edge of the digit's box, so the box's own left offset is taken off;
        // otherwise the number would stand off centre.
        glyphAtY(g, x - glyphBox(g).x0 * scale, baselineY, scale);
        x += glyphBox(g).width() * scale;
    }
}

}  // namespace ov::score::layout
