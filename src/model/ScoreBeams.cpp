#include "model/ScoreBeams.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "model/ScoreSymbols.h"

namespace ov::score::layout {

using namespace engraving;

namespace {

/// The beam's outer edge (y up, spaces) at the first stem and its slope, for a group of chords with x known.
struct BeamLine {
    double y0 = 0, slope = 0, x0 = 0;
    double at(double x) const { return y0 + slope * (x - x0); }
};

BeamLine placeBeam(const std::vector<Chord*>& g, int dir, int lines) {
    auto nearP = [&](const Chord* c) { return dir > 0 ? c->heads.back().p : c->heads.front().p; };
    const int p1 = nearP(g.front()), pn = nearP(g.back());
    bool concave = false;
    for (std::size_t i = 1; i + 1 < g.size(); ++i) {
        const int q = nearP(g[i]);
        if (dir > 0 ? (q > p1 && q > pn) : (q < p1 && q < pn)) concave = true;
    }
    const double dx = g.back()->stemX - g.front()->stemX;
    double rise = 0;
    if (p1 != pn && !concave) {
        const int steps = std::abs(pn - p1);
        rise = steps == 1 ? 0.25 : steps == 2 ? 0.5 : steps == 3 ? 0.75 : 1.0;
        rise = std::min(rise, 0.5 * dx);
        if (pn < p1) rise = -rise;
    }
    BeamLine b;
    b.x0 = g.front()->stemX;
    b.slope = dx > 0 ? rise / dx : 0;
    const double minStem = std::max(kStemLength, 3.25 + kBeamDistance * (lines - 1));
    // Through the stem tips of the default length, moved away until every stem is long enough.
    bool first = true;
    for (const auto* c : g) {
        const double head = nearP(c) / 2.0;
        const double need = head + dir * minStem - b.slope * (c->stemX - b.x0);
        b.y0 = first ? need : dir > 0 ? std::max(b.y0, need) : std::min(b.y0, need);
        first = false;
    }
    // All notes outside the staff on one side: the inner edge reaches the middle line.
    const double innerOffset = kBeam + kBeamDistance * (lines - 1);
    bool allBelow = true, allAbove = true;
    for (const auto* c : g)
        for (const auto& h : c->heads) {
            if (h.p >= 0) allBelow = false;
            if (h.p <= 8) allAbove = false;
        }
    if ((dir > 0 && allBelow) || (dir < 0 && allAbove)) {
        for (const auto* c : g) {
            const double inner = b.at(c->stemX) - dir * innerOffset;
            if (dir > 0 && inner < 2.0) b.y0 += 2.0 - inner;
            if (dir < 0 && inner > 2.0) b.y0 -= inner - 2.0;
        }
    }
    return b;
}

std::vector<std::vector<Chord*>> beamGroups(Measure& m) {
    std::map<int, std::vector<Chord*>> groups;
    for (auto& col : m.columns)
        for (auto& c : col.chords)
            if (c.beamGroup >= 0 && !c.rest) groups[c.beamGroup].push_back(&c);
    std::vector<std::vector<Chord*>> out;
    for (auto& [id, g] : groups)
        if (g.size() >= 2) out.push_back(std::move(g));
    return out;
}

}  // namespace

void drawBeams(Emitter& e, Measure& m) {
    for (auto& g : beamGroups(m)) {
        const int dir = g.front()->stemDir;
        int lines = 1;
        for (auto* c : g)
            lines = std::max(lines, flagCount(c->type));
        const BeamLine b = placeBeam(g, dir, lines);
        for (auto* c : g) {
            const double outer = b.at(c->stemX);
            const int base = dir > 0 ? c->heads.front().p : c->heads.back().p;
            c->tipY = 4.0 - outer;  // y down from the top line: 4 − (y up from the bottom line)
            e.line(c->stemX, yOf(base), c->stemX, c->tipY, kStem);
        }
        const double xa = g.front()->stemX - kStem / 2, xb = g.back()->stemX + kStem / 2;
        for (int l = 0; l < lines; ++l) {
            const double off = dir * (kBeam / 2 + kBeamDistance * l);
            e.beam(xa, 4.0 - (b.at(xa) - off), xb, 4.0 - (b.at(xb) - off));
        }
    }
}

}  // namespace ov::score::layout
