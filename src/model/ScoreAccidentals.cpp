/*
 * Chooses which accidentals a measure shows and sets them left of the note heads. placeAccidentals
 * walks the columns from left to right with one map of altered pitches for the whole measure, so a
 * column's result depends on those before it. What a column has to show goes through placingOrder
 * and then stack, which finds room for each glyph and appends it to a chord. Nothing is carried
 * into the next measure.
 */
#include "model/ScoreAccidentals.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "model/ScoreSymbols.h"

namespace ov::score::layout {

namespace {

constexpr double kAccidentalGap = 0.2;

/// (staff position, alteration) of each accidental to show, in the order they are placed: highest first, then
/// lowest, alternating.
std::vector<std::pair<int, int>> placingOrder(std::vector<std::pair<int, int>> shown) {
    std::sort(shown.begin(), shown.end(), [](auto a, auto b) { return a.first > b.first; });
    std::vector<std::pair<int, int>> ordered;
    // Positions 7, 5, 2, 0 come out as 7, 0, 5, 2; with an odd count the middle one comes last.
    for (std::size_t lo = 0, hi = shown.size(); lo < hi;) {
        ordered.push_back(shown[lo++]);
        if (lo < hi) ordered.push_back(shown[--hi]);
    }
    return ordered;
}

/// The accidentals belong to the first chord of the column that holds the note.
Chord* chordAt(Column& col, int p) {
    for (auto& c : col.chords)
        for (const auto& h : c.heads)
            if (h.p == p) return &c;
    return nullptr;
}

/// Stacks the column's accidentals left of its heads.
void stack(Column& col, const std::vector<std::pair<int, int>>& ordered) {
    // Starts at 0, so only heads with a negative dx push the accidentals further out.
    double headLeft = 0;
    for (const auto& c : col.chords)
        for (const auto& h : c.heads)
            headLeft = std::min(headLeft, h.dx);
    struct Placed {
        int column;
        double y0, y1;
    };
    std::vector<Placed> placed;
    std::vector<double> columnWidth;
    std::vector<std::tuple<int, int, int>> assignment;  // p, alter, column
    for (auto [p, alter] : ordered) {
        const auto& box = glyphBox(accidentalGlyph(alter));
        // A staff position is half a space; the extra 0.1 above and below keeps glyphs of one
        // column from touching.
        const double y0 = p / 2.0 + box.y0 - 0.1, y1 = p / 2.0 + box.y1 + 0.1;
        int column = 0;
        for (;; ++column) {
            bool clash = false;
            for (const auto& q : placed)
                if (q.column == column && y0 < q.y1 && q.y0 < y1) clash = true;
            if (!clash) break;
        }
        placed.push_back({column, y0, y1});
        if (std::size_t(column) >= columnWidth.size()) columnWidth.resize(std::size_t(column) + 1, 0);
        columnWidth[std::size_t(column)] = std::max(columnWidth[std::size_t(column)], box.width());
        assignment.emplace_back(p, alter, column);
    }
    std::vector<double> columnRight(columnWidth.size());
    // With heads at 0 and a first column 1.0 wide, the right edges are −0.2 and −1.3.
    double right = headLeft - kAccidentalGap;
    for (std::size_t k = 0; k < columnWidth.size(); ++k) {
        columnRight[k] = right;
        right -= columnWidth[k] + 0.1;
    }
    for (auto [p, alter, column] : assignment) {
        const Glyph g = accidentalGlyph(alter);
        const auto& box = glyphBox(g);
        if (Chord* c = chordAt(col, p)) c->accidentals.push_back({p, g, columnRight[std::size_t(column)] - box.x1});
    }
}

}  // namespace

void placeAccidentals(Measure& m) {
    const auto& sm = *m.src;
    std::map<std::pair<int, int>, int> state;
    auto inForce = [&](const Pitch& p) {
        const auto it = state.find({p.step, p.octave});
        return it != state.end() ? it->second : keyAlter(m.fifths, p.step);
    };
    for (auto& col : m.columns) {
        std::vector<std::pair<int, int>> shown;  // (p, alter) of this column
        for (auto& c : col.chords)
            for (const auto& h : c.heads) {
                const auto& n = sm.notes[h.note];
                const Pitch& p = *n.pitch;
                // Reads the state before the next line overwrites it; afterwards nothing would
                // differ. With F sharp in the key, an F natural shows its sign and a second one in
                // the same octave does not.
                const bool show = !n.tieStop && (p.alter != inForce(p) || (n.cautionary && p.alter != 0));
                state[{p.step, p.octave}] = p.alter;
                if (show) shown.emplace_back(h.p, p.alter);
            }
        stack(col, placingOrder(std::move(shown)));
    }
}

}  // namespace ov::score::layout
