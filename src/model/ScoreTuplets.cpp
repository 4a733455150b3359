/*
 * Collects the chords of lane 0 between tuplet marks into runs and draws each closed run with a
 * bare number or a bracketed one. It reads column x, stem x and tip y, so columns must be placed
 * and stems and beams drawn beforehand. A run still open at the measure's end draws nothing.
 */
#include "model/ScoreTuplets.h"

#include <algorithm>

#include "model/ScoreSymbols.h"

namespace ov::score::layout {

using namespace engraving;

namespace {

constexpr float kNumberScale = 0.6f;

/// Whether the run is exactly one beam group, no more and no less.
bool isOneBeamGroup(const Measure& m, const std::vector<Chord*>& run) {
    const int group = run.front()->beamGroup;
    bool oneGroup = group >= 0 && !run.front()->rest;
    for (auto* c : run)
        if (c->beamGroup != group || c->rest) oneGroup = false;
    if (oneGroup) {
        int members = 0;
        // Counting over the whole measure catches a run that covers only part of a beam: three
        // chords of a four-chord group give 4 against 3.
        for (const auto& col : m.columns)
            for (const auto& c : col.chords)
                if (c.beamGroup == group && !c.rest) ++members;
        oneGroup = members == int(run.size());
    }
    return oneGroup;
}

// Chords are matched by address, so the pointer must refer into this measure's own columns;
// otherwise the result is 0.
double columnX(const Measure& m, const Chord* c) {
    for (const auto& col : m.columns)
        for (const auto& ch : col.chords)
            if (&ch == c) return col.x;
    return 0.0;
}

void drawTuplet(Emitter& e, const Measure& m, const std::vector<Chord*>& run, int actual) {
    if (run.empty() || actual <= 0) return;
    const bool oneGroup = isOneBeamGroup(m, run);
    const double x0 = columnX(m, run.front()), x1 = columnX(m, run.back()) + std::max(run.back()->headWidth, 1.0);
    int up = 0, down = 0;
    for (auto* c : run)
        (c->stemDir >= 0 ? up : down)++;
    const int dir = oneGroup ? run.front()->stemDir : (up >= down ? 1 : -1);
    const double numberHeight = 2.0 * kNumberScale;
    if (oneGroup) {
        // Exactly the beam group: the number alone, beyond the beam.
        const double mid = (run.front()->stemX + run.back()->stemX) / 2;
        const double tipMid = (run.front()->tipY + run.back()->tipY) / 2;
        // The number stands on its baseline, so below the notes its height of 1.2 is added as
        // well: tips at 6 put the baseline at 7.7.
        const double baseline = dir > 0 ? tipMid - 0.5 : tipMid + 0.5 + numberHeight;
        e.number(actual, mid, baseline, kNumberScale);
        return;
    }
    // A bracket 1 space beyond the farthest tip or head, hooks towards the notes, the number in a gap.
    double y = dir > 0 ? 1e9 : -1e9;
    for (auto* c : run) {
        double ext = c->rest ? (dir > 0 ? 0.0 : 4.0)
                             : (c->stemDir == dir ? c->tipY : yOf(dir > 0 ? c->heads.back().p : c->heads.front().p));
        if (!c->rest && c->stemDir == 0) ext = yOf(dir > 0 ? c->heads.back().p : c->heads.front().p) - dir * 0.5;
        y = dir > 0 ? std::min(y, ext) : std::max(y, ext);
    }
    // Keeps the bracket at least one space outside the staff: above, an extent of 2 would give 1
    // and becomes -1.
    y = dir > 0 ? std::min(y - 1.0, -1.0) : std::max(y + 1.0, 5.0);
    const double hook = dir > 0 ? kBracketHook : -kBracketHook;
    const double mid = (x0 + x1) / 2;
    const Glyph dg = Glyph(int(Glyph::Digit0) + actual % 10);
    const double gap = glyphBox(dg).width() * kNumberScale / 2 + 0.4;
    e.line(x0, y + hook, x0, y, kBracket);
    e.line(x0, y, mid - gap, y, kBracket);
    e.line(mid + gap, y, x1, y, kBracket);
    e.line(x1, y, x1, y + hook, kBracket);
    // Half the number's height below the bracket centres it on the line: y -1 gives a baseline of
    // -0.4.
    e.number(actual, mid, y + numberHeight / 2, kNumberScale);
}

}  // namespace

void drawTuplets(Emitter& e, Measure& m) {
    const auto& sm = *m.src;
    // Runs from a start to the next stop, by the chords of lane 0 in order.
    std::vector<Chord*> run;
    bool open = false;
    for (auto& col : m.columns)
        for (auto& c : col.chords) {
            if (c.lane != 0 || c.notes.empty()) continue;
            const auto& n = sm.notes[c.notes.front()];
            // StartStop opens and closes a run of one chord in the same pass; a second start
            // discards the chords gathered so far.
            if (n.tuplet == TupletMark::Start || n.tuplet == TupletMark::StartStop) {
                run.clear();
                open = true;
            }
            if (!open) continue;
            run.push_back(&c);
            if (n.tuplet == TupletMark::Stop || n.tuplet == TupletMark::StartStop) {
                drawTuplet(e, m, run, n.tupletActual);
                open = false;
                run.clear();
            }
        }
}

}  // namespace ov::score::layout
