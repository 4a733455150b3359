/*
 * Engraves one system by walking its measures from left to right with a running x. build() draws
 * the header, gets the spring factor from stretch(), and for each measure lets placeMeasure() fix
 * the column positions before drawMeasure() reads them to draw and to record notes in m_placed.
 * Staff lines and vertical extents come last because they depend on what was drawn. Staff
 * positions count upward in half spaces while y grows downward in spaces: yOf() turns position 8
 * into y 0 and position 0 into y 4.
 */
#include "model/ScoreSystem.h"

#include <algorithm>

#include "model/ScoreBeams.h"
#include "model/ScoreSpacing.h"
#include "model/ScoreStaffSigns.h"
#include "model/ScoreSymbols.h"
#include "model/ScoreTuplets.h"

namespace ov::score::layout {

using namespace engraving;

namespace {

/// The box and onset of what sounds in one column, grown as its marks are drawn.
struct MomentBox {
    EngravedMoment mo;
    MomentBox() {
        // The inverted limits let the first grow() replace them; a box still inverted at the end
        // marks a column where nothing was drawn, and drawMeasure drops it.
        mo.x0 = 1e9, mo.x1 = -1e9, mo.y0 = 1e9, mo.y1 = -1e9;
        mo.onset = 1e18;
    }
    void grow(double x0, double x1, double y0, double y1) {
        mo.x0 = std::min(mo.x0, x0), mo.x1 = std::max(mo.x1, x1);
        mo.y0 = std::min(mo.y0, y0), mo.y1 = std::max(mo.y1, y1);
    }
};

/// A rest at its column, or centred in the measure from `start` to `end` when it rests the whole measure.
void drawRest(Emitter& e, const Chord& c, const Column& col, double start, double end, MomentBox& box) {
    const Glyph g = restGlyph(c.type);
    const auto& glyph = glyphBox(g);
    double rx = col.x;
    int line = restLine(c.type);
    // The box's left offset is subtracted so that the ink is centred, not the origin: from 10 to
    // 30 with a box from 0.5 to 2.5, rx is 18.5 and the ink runs from 19 to 21.
    if (c.measureRest) rx = start + (end - start - glyph.width()) / 2 - glyph.x0;
    if (c.lane > 0) line -= 4;
    e.glyph(g, rx, line);
    if (c.dotted) e.glyph(Glyph::Dot, rx + glyph.x1 + kDotGap, 5);
    box.grow(rx + glyph.x0, rx + glyph.x1, yOf(line) - glyph.y1, yOf(line) - glyph.y0);
}

/// Heads, ledger lines, dots and accidentals of a chord.
void drawHeads(Emitter& e, const Chord& c, const Column& col, MomentBox& box) {
    double headLeft = 1e9, headRight = -1e9;
    for (const auto& h : c.heads) {
        const double hx = col.x + h.dx;
        e.glyph(c.head, hx, h.p);
        headLeft = std::min(headLeft, hx);
        headRight = std::max(headRight, hx + c.headWidth);
        box.grow(hx, hx + c.headWidth, yOf(h.p) - 0.544, yOf(h.p) + 0.544);
    }
    // The ends of the list serve as lowest and highest, so the heads must be sorted by position
    // and there must be at least one.
    const int lo = c.heads.front().p, hi = c.heads.back().p;
    const double nx0 = col.x + std::min(0.0, c.heads.front().dx), nx1 = nx0 + c.headWidth;
    // The extension is zero while the heads share one column; with heads 1.2 wide and one
    // displaced by 1.2 to the right, it lengthens the ledgers by 1.2.
    drawLedgers(e, lo, nx0, nx1 + (headRight - headLeft - c.headWidth));
    if (hi != lo) drawLedgers(e, hi, nx0, nx1 + (headRight - headLeft - c.headWidth));
    if (c.dotted)
        for (const auto& h : c.heads) {
            // Even positions are lines, where a dot would be hard to see, so it moves to the space
            // above: 4 becomes 5.
            const int dp = h.p % 2 == 0 ? h.p + 1 : h.p;
            e.glyph(Glyph::Dot, headRight + kDotGap, dp);
            box.grow(headRight + kDotGap, headRight + kDotGap + 0.448, yOf(dp) - 0.224, yOf(dp) + 0.224);
        }
    for (const auto& a : c.accidentals) {
        e.glyph(a.glyph, col.x + a.x, a.p);
        const auto& glyph = glyphBox(a.glyph);
        box.grow(col.x + a.x + glyph.x0, col.x + a.x + glyph.x1, yOf(a.p) - glyph.y1, yOf(a.p) - glyph.y0);
    }
}

/// Stem x: on the right of the normal-side head going up, on its left going down. A chord outside a beam group
/// also gets its stem, reaching the middle line at least, and its flags.
void drawStem(Emitter& e, Chord& c, const Column& col) {
    // Set for beamed chords too, since a tuplet number over a beam is centred between stem x
    // values.
    c.stemX = c.stemDir > 0 ? col.x + c.headWidth - kStem / 2 : col.x + kStem / 2;
    if (c.stemDir == 0 || c.beamGroup >= 0) return;
    const int lo = c.heads.front().p, hi = c.heads.back().p;
    const int flags = flagCount(c.type);
    const double len = flags == 3 ? 4.25 : kStemLength;
    const int anchor = c.stemDir > 0 ? hi : lo;
    // Positions are half spaces, hence the doubled length. A three-flag chord at -6 with its stem
    // up reaches -6 + 8.5 = 2.5 and is lengthened to the middle line at 4.
    double tipP = anchor + c.stemDir * 2 * len;
    if (c.stemDir > 0 && tipP < 4) tipP = 4;
    if (c.stemDir < 0 && tipP > 4) tipP = 4;
    const int base = c.stemDir > 0 ? lo : hi;
    c.tipY = yOf(tipP);
    e.line(c.stemX, yOf(base), c.stemX, c.tipY, kStem);
    if (flags > 0) {
        // Relies on the flag glyphs following one another in the enum by flag count, separately
        // for each direction.
        const Glyph fg = Glyph(int(c.stemDir > 0 ? Glyph::FlagUp8 : Glyph::FlagDown8) + flags - 1);
        e.glyphAtY(fg, c.stemX - kStem / 2, c.tipY);
    }
}

}  // namespace

EngravedSystem SystemBuilder::build(const SystemPlan& plan, int systemIndex, double width, bool justify) {
    EngravedSystem sys;
    sys.firstMeasure = int(plan.first);
    Emitter e{sys};
    const Measure& head = m_measures[plan.first];
    const double headerEnd = drawHeader(e, head.clef, head.fifths, plan.time);
    const double courtesy = courtesyWidth(m_measures, plan.last);
    const double k = justify ? stretch(plan, headerEnd, courtesy, width) : 1.0;
    double x = headerEnd;
    for (std::size_t i = plan.first; i < plan.last; ++i) {
        auto& m = m_measures[i];
        const double measureStart = x;
        x = placeMeasure(e, m, i == plan.first, x, k);
        drawMeasure(e, sys, m, i, measureStart, x, systemIndex);
    }
    if (courtesy > 0) {
        const auto& next = m_measures[plan.last];
        drawKeyChange(e, next.clef, next.oldFifths, next.fifths, x + 0.75);
        x += courtesy;
    }
    sys.width = x;
    // Drawn late because the length is only now final, courtesy signs included; the rotation below
    // counts on these being the last five items.
    for (int l = 0; l < 5; ++l)
        e.line(0, l, sys.width, l, kStaffLine);
    // Staff lines first, so that everything else paints over them.
    std::rotate(sys.items.begin(), sys.items.end() - 5, sys.items.end());
    sys.top = -2, sys.bottom = 6;
    for (const auto& it : sys.items) {
        sys.top = std::min({sys.top, it.y1 - 2, it.y2 - 2});
        sys.bottom = std::max({sys.bottom, it.y1 + 2, it.y2 + 2});
    }
    if (!sys.moments.empty()) {
        sys.beatStart = sys.moments.front().onset;
        for (const auto& mo : sys.moments)
            sys.beatEnd = std::max(sys.beatEnd, mo.onset + mo.duration);
    }
    return sys;
}

double SystemBuilder::stretch(const SystemPlan& plan, double headerEnd, double courtesy, double width) const {
    // The springs share what the fixed parts leave.
    double fixed = headerEnd + courtesy, springs = 0;
    for (std::size_t i = plan.first; i < plan.last; ++i) {
        const auto& m = m_measures[i];
        fixed += leftPad(m, i == plan.first) + m.fixedTail;
        springs += springSum(m);
    }
    // With a width of 100, fixed parts of 40 and springs of 50 the factor is 1.2. It drops below 1
    // when the line is overfull.
    return springs > 0 ? (width - fixed) / springs : 1.0;
}

double SystemBuilder::placeMeasure(Emitter& e, Measure& m, bool firstInLine, double x, double k) {
    // The first measure of a line skips this because the header already shows its key. The signs
    // go into the left pad added next.
    if (!firstInLine && m.keyChange) drawKeyChange(e, m.clef, m.oldFifths, m.fifths, x + 0.75);
    x += leftPad(m, firstInLine);
    // An overlong measure compresses its springs only down to their minima.
    for (auto& col : m.columns) {
        col.x = x;
        x += std::max(col.spring * k, col.minSpring);
    }
    if (m.columns.empty()) x += springSum(m) * k;
    if (m.clefChangeAfter) {
        const Glyph g = clefGlyph(*m.clefChangeAfter, true);
        x += 0.5;
        e.glyph(g, x - glyphBox(g).x0, clefLine(*m.clefChangeAfter));
        x += glyphBox(g).width() + 0.5;
    }
    x += barlineWidth(m.src->right);
    drawBarline(e, m.src->right, x);
    return x;
}

void SystemBuilder::drawMeasure(Emitter& e, EngravedSystem& sys, Measure& m, std::size_t mi, double start, double end,
                                int systemIndex) {
    const auto& sm = *m.src;
    const std::size_t placedStart = m_placed.size();
    for (auto& col : m.columns) {
        MomentBox box;
        for (auto& c : col.chords) {
            for (std::size_t i : c.notes)
                box.mo.onset = std::min(box.mo.onset, sm.notes[i].playOnset);
            if (c.rest) {
                drawRest(e, c, col, start, end, box);
                continue;
            }
            drawHeads(e, c, col, box);
            drawStem(e, c, col);
            placeNotes(c, col, m, mi, systemIndex);
        }
        box.mo.duration = double(col.delta) / kDivisionsPerQuarter;
        if (box.mo.x1 > box.mo.x0) sys.moments.push_back(box.mo);
    }
    // Beams come first: they set the tips of beamed chords, which the tuplets and the pass below
    // read.
    drawBeams(e, m);
    drawTuplets(e, m);
    // Placed notes need their stem tips (beamed ones were set by the beams).
    for (std::size_t i = placedStart; i < m_placed.size(); ++i)
        for (const auto& col : m.columns)
            for (const auto& c : col.chords)
                for (const auto& h : c.heads)
                    if (&sm.notes[h.note] == m_placed[i].note) m_placed[i].tipY = c.tipY;
}

void SystemBuilder::placeNotes(const Chord& c, const Column& col, const Measure& m, std::size_t mi, int systemIndex) {
    const int lo = c.heads.front().p, hi = c.heads.back().p;
    for (const auto& h : c.heads) {
        PlacedNote pn;
        pn.system = systemIndex;
        pn.headLeft = col.x + h.dx;
        pn.headRight = pn.headLeft + c.headWidth;
        pn.p = h.p;
        pn.stemDir = c.stemDir;
        pn.lane = c.lane;
        // Heads at 2, 4 and 6 give -1, 0 and 1; a lone head keeps the field's default.
        if (c.heads.size() > 1) pn.chordSide = h.p == hi ? 1 : h.p == lo ? -1 : 0;
        // drawMeasure finds the head again by this address, so the source notes must not move
        // while m_placed is in use.
        pn.note = &m.src->notes[h.note];
        pn.measure = mi;
        pn.tipY = c.tipY;
        m_placed.push_back(pn);
    }
}

}  // namespace ov::score::layout
