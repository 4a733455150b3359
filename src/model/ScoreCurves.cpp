/*
 * Adds ties and slurs to systems that are already laid out, working from the list of placed notes.
 * drawTiesAndSlurs goes over that list twice, first for ties and then for slurs, and looks forward
 * from each start for the far end. Coordinates are staff spaces with y growing downwards, so a
 * side of +1 bulges down and -1 bulges up. Curves are only appended, through Emitter, and a note's
 * system number must be a valid index into the systems.
 */
#include "model/ScoreCurves.h"

#include <algorithm>

#include "model/ScoreEmitter.h"
#include "model/ScoreSymbols.h"

namespace ov::score::layout {

namespace {

void drawTies(std::vector<EngravedSystem>& systems, const std::vector<PlacedNote>& placed) {
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& a = placed[i];
        if (!a.note->tieStart) continue;
        const PlacedNote* b = nullptr;
        // The other notes of a chord share the onset, so only a later onset can be the far end. At
        // most 63 following notes are looked at.
        for (std::size_t j = i + 1; j < placed.size() && j < i + 64; ++j) {
            const auto& c = placed[j];
            if (c.note->playOnset > a.note->playOnset && c.note->pitch == a.note->pitch && c.lane == a.lane) {
                b = &c;
                break;
            }
        }
        // Opposite the stem; in a chord the upper notes up and the lower ones down. +1: below (y down).
        int side = a.stemDir > 0 ? 1 : a.stemDir < 0 ? -1 : (a.p >= 4 ? -1 : 1);
        if (a.chordSide != 0) side = -a.chordSide;
        const double y = yOf(a.p) + side * 0.5;
        auto tie = [&](EngravedSystem& sys, double x1, double x2, double yy) {
            const double len = std::max(0.1, x2 - x1);
            const double h = std::clamp(0.15 * len, 0.4, 1.0);
            Emitter{sys}.curve(x1, yy, x2, yy, h, side);
        };
        // With no far end in reach the tie is still shown, as a stub 2.35 spaces long.
        if (!b) {
            tie(systems[std::size_t(a.system)], a.headRight + 0.15, a.headRight + 2.5, y);
        } else if (b->system == a.system) {
            tie(systems[std::size_t(a.system)], a.headRight + 0.15, b->headLeft - 0.15, y);
        } else {
            auto& s1 = systems[std::size_t(a.system)];
            tie(s1, a.headRight + 0.15, s1.width - 0.5, y);
            const double yb = yOf(b->p) + side * 0.5;
            tie(systems[std::size_t(b->system)], b->headLeft - 1.5, b->headLeft - 0.15, yb);
        }
    }
}

void drawSlurs(std::vector<EngravedSystem>& systems, const std::vector<PlacedNote>& placed) {
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& a = placed[i];
        if (!a.note->slurStart) continue;
        std::size_t j = i + 1;
        while (j < placed.size() && !(placed[j].note->slurStop && placed[j].lane == a.lane))
            ++j;
        // A start with no later stop in its lane draws nothing.
        if (j >= placed.size()) continue;
        const auto& b = placed[j];
        // Opposite the stems when all point one way (all down: above, as when they are mixed).
        bool allUp = true;
        for (std::size_t k = i; k <= j; ++k)
            if (placed[k].stemDir <= 0) allUp = false;
        const int side = allUp ? 1 : -1;  // +1 below
        auto endY = [&](const PlacedNote& n) { return yOf(n.p) + side * 0.75; };
        auto draw = [&](EngravedSystem& sys, double x1, double y1, double x2, double y2, std::size_t from,
                        std::size_t to) {
            const double len = std::max(0.1, x2 - x1);
            double h = std::clamp(0.1 * len + 0.3, 0.6, 2.0);
            // Raised until every inner head is at least half a space inside.
            for (std::size_t k = from; k <= to; ++k) {
                const auto& n = placed[k];
                // The offset into the vector gives the system number, so sys must be an element of
                // systems, not a copy. Both halves of a broken slur pass the whole range i to j,
                // and this test leaves each half its own heads.
                if (n.system != &sys - systems.data()) continue;
                const double t = std::clamp((n.headLeft - x1) / len, 0.0, 1.0);
                const double chord = y1 + (y2 - y1) * t;
                const double needed = side * (yOf(n.p) - chord) + 0.5 + (n.stemDir == side ? 3.0 : 0.0);
                const double bulge = 4 * t * (1 - t) * h;
                // The curve's height at fraction t is about 4t(1 - t)h: all of h in the middle,
                // 0.36h at t = 0.1. Dividing by that factor gives the h required, so a need of 1.5
                // at t = 0.25 asks for 2.0. Heads next to the ends are left out because the factor
                // nears zero there.
                if (bulge < needed && t > 0.05 && t < 0.95) h = std::min(2.5, needed / std::max(0.2, 4 * t * (1 - t)));
            }
            Emitter{sys}.curve(x1, y1, x2, y2, h, side);
        };
        const double ax = (a.headLeft + a.headRight) / 2, bx = (b.headLeft + b.headRight) / 2;
        if (a.system == b.system) {
            draw(systems[std::size_t(a.system)], ax, endY(a), bx, endY(b), i, j);
        } else {
            auto& s1 = systems[std::size_t(a.system)];
            draw(s1, ax, endY(a), s1.width - 0.5, endY(a), i, j);
            draw(systems[std::size_t(b.system)], b.headLeft - 1.5, endY(b), bx, endY(b), i, j);
        }
    }
}

}  // namespace

void drawTiesAndSlurs(std::vector<EngravedSystem>& systems, const std::vector<PlacedNote>& placed) {
    drawTies(systems, placed);
    drawSlurs(systems, placed);
}

}  // namespace ov::score::layout
