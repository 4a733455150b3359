/*
 * Works out the horizontal room a measure needs before any x is known. Column extents come first,
 * because a column's minimum spring includes the left extent of the next one. The natural spring
 * then grows with the square root of the time until the next column. A measure's natural width
 * adds its left pad, springs and fixed tail, so columns must be spaced and the tail set before it
 * is asked for.
 */
#include "model/ScoreSpacing.h"

#include <algorithm>
#include <cmath>

#include "model/ScoreLayout.h"
#include "model/ScoreSymbols.h"

namespace ov::score {

using namespace engraving;

namespace {

constexpr double kSpringPerQuarter = 3.5;
constexpr double kLeftPadAfterBarline = 1.25;
constexpr double kMinGapBetweenColumns = 0.5;
constexpr double kGapToBarline = 0.75;

}  // namespace

// Four times the duration only doubles the space: one quarter gets 3.5, four quarters get 7.
double idealSpring(Divisions delta) { return kSpringPerQuarter * std::sqrt(double(delta) / kDivisionsPerQuarter); }

namespace layout {

namespace {

/// Extents of each column around its reference x (the normal-side head's left edge).
void measureExtents(Column& col) {
    double left = 0, right = 0;
    for (const auto& c : col.chords) {
        if (c.rest) {
            right = std::max(right, glyphBox(restGlyph(c.type)).x1 + (c.dotted ? kDotGap + 0.448 : 0));
            continue;
        }
        for (const auto& h : c.heads) {
            left = std::min(left, h.dx);
            right = std::max(right, h.dx + c.headWidth);
        }
        if (c.dotted) right += kDotGap + glyphBox(Glyph::Dot).width();
        if (c.stemDir > 0 && c.beamGroup < 0 && flagCount(c.type) > 0)
            right = std::max(right, c.headWidth - kStem + glyphBox(Glyph::FlagUp8).x1);
        for (const auto& a : c.accidentals)
            left = std::min(left, a.x + glyphBox(a.glyph).x0);
    }
    // Gathered as an offset of 0 or below, stored as a distance, so both extents add up as
    // positive widths.
    col.left = -left;
    col.right = right;
}

}  // namespace

void spaceColumns(Measure& m) {
    for (auto& col : m.columns)
        measureExtents(col);
    for (std::size_t i = 0; i < m.columns.size(); ++i) {
        auto& col = m.columns[i];
        col.spring = idealSpring(col.delta);
        col.minSpring = i + 1 < m.columns.size() ? col.right + m.columns[i + 1].left + kMinGapBetweenColumns
                                                 : col.right + kGapToBarline;
        // A lone full-measure rest ignores its extents: its minimum is 1.5 + 0.75 = 2.25.
        if (m.wholeRest) col.spring = idealSpring(kMeasureDivisions), col.minSpring = 1.5 + kGapToBarline;
        // Keeps the spring at or above its minimum, so compressing towards the minimum never
        // stretches a column.
        col.spring = std::max(col.spring, col.minSpring);
    }
}

double leftPad(const Measure& m, bool firstInLine) {
    const double l0 = m.columns.empty() ? 0 : m.columns.front().left;
    // The line's header already shows the key in force and ends with its own gap.
    if (firstInLine) return l0;
    if (m.keyChange) return 0.75 + keyChange(m.oldFifths, m.fifths).width + kLeftPadAfterBarline + l0;
    return kLeftPadAfterBarline + l0;
}

double springSum(const Measure& m) {
    double s = 0;
    for (const auto& c : m.columns)
        s += c.spring;
    // Without columns there is no spring to add, so the measure gets the width of a full one.
    if (m.columns.empty()) s = idealSpring(kMeasureDivisions);
    return s;
}

double naturalWidth(const Measure& m, bool firstInLine) { return leftPad(m, firstInLine) + springSum(m) + m.fixedTail; }

double courtesyWidth(const std::vector<Measure>& measures, std::size_t next) {
    if (next >= measures.size() || !measures[next].keyChange) return 0;
    return 0.75 + keyChange(measures[next].oldFifths, measures[next].fifths).width;
}

}  // namespace layout

}  // namespace ov::score
