#include "model/ScoreMeasures.h"

#include <algorithm>
#include <map>
#include <utility>

#include "model/ScoreAccidentals.h"
#include "model/ScoreLayout.h"
#include "model/ScoreSpacing.h"
#include "model/ScoreSymbols.h"

namespace ov::score::layout {

using namespace engraving;

namespace {

/// The notes' indices by onset, in written order where onsets are equal.
std::vector<std::size_t> byOnset(const ScoreMeasure& sm) {
    std::vector<std::size_t> order(sm.notes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sm.notes[a].onset < sm.notes[b].onset; });
    return order;
}

struct Lanes {
    std::vector<int> laneOf;  ///< by note index
    std::size_t count = 0;
};

/// Lanes: a note joins lane 0 when lane 0 has ended or it sounds with lane 0's last note, else the first lane
/// that is free, else a new one.
Lanes assignLanes(const ScoreMeasure& sm, const std::vector<std::size_t>& order) {
    std::vector<std::pair<Divisions, Divisions>> laneLast;  // onset, end of each lane's last note
    Lanes lanes;
    lanes.laneOf.assign(sm.notes.size(), 0);
    for (std::size_t i : order) {
        const auto& n = sm.notes[i];
        int lane = 0;
        for (;; ++lane) {
            if (std::size_t(lane) == laneLast.size()) {
                laneLast.emplace_back(n.onset, n.onset + n.duration);
                break;
            }
            const auto [on, end] = laneLast[std::size_t(lane)];
            if (end <= n.onset || (on == n.onset && end == n.onset + n.duration)) {
                laneLast[std::size_t(lane)] = {n.onset, n.onset + n.duration};
                break;
            }
        }
        lanes.laneOf[i] = lane;
    }
    lanes.count = laneLast.size();
    return lanes;
}

/// Columns by onset, chords by lane; each column lasts until the next or the measure's end.
void gatherColumns(Measure& m, const std::vector<std::size_t>& order, const Lanes& lanes) {
    const auto& sm = *m.src;
    std::map<Divisions, std::map<int, Chord>> columns;
    for (std::size_t i : order) {
        const auto& n = sm.notes[i];
        auto& c = columns[n.onset][lanes.laneOf[i]];
        if (c.notes.empty()) {
            c.lane = lanes.laneOf[i];
            c.rest = n.isRest();
            c.type = n.type;
            c.dotted = n.dotted;
            c.duration = n.duration;
            c.beam = n.beam;
        } else if (c.rest && !n.isRest()) {
            c.rest = false;  // a rest under a note of the same lane is not drawn
            c.notes.clear();
            c.type = n.type;
            c.dotted = n.dotted;
            c.duration = n.duration;
            c.beam = n.beam;
        } else if (n.isRest()) {
            continue;
        }
        c.notes.push_back(i);
    }
    Divisions length = kMeasureDivisions;
    for (const auto& n : sm.notes)
        length = std::max(length, n.onset + n.duration);
    for (auto& [onset, chords] : columns) {
        Column col;
        col.onset = onset;
        for (auto& [lane, chord] : chords)
            col.chords.push_back(std::move(chord));
        m.columns.push_back(std::move(col));
    }
    for (std::size_t i = 0; i < m.columns.size(); ++i)
        m.columns[i].delta = (i + 1 < m.columns.size() ? m.columns[i + 1].onset : length) - m.columns[i].onset;
    m.wholeRest = m.columns.size() == 1 && m.columns[0].chords.size() == 1 && m.columns[0].chords[0].rest &&
                  m.columns[0].chords[0].duration == kMeasureDivisions;
}

/// Stem direction of notes at these positions: away from the note farthest from the middle line; down on a tie.
int farthestDirection(const std::vector<int>& ps) {
    if (ps.empty()) return -1;
    const int lo = *std::min_element(ps.begin(), ps.end()), hi = *std::max_element(ps.begin(), ps.end());
    return 4 - lo > hi - 4 ? 1 : -1;
}

/// Heads and stem directions; with several lanes the first stems up and the others down.
void setHeadsAndStems(Measure& m, bool severalLanes) {
    const auto& sm = *m.src;
    for (auto& col : m.columns)
        for (auto& c : col.chords) {
            if (c.rest) {
                c.measureRest = m.wholeRest;
                continue;
            }
            for (std::size_t i : c.notes)
                c.heads.push_back({staffPosition(*sm.notes[i].pitch, m.clef), 0, i});
            std::sort(c.heads.begin(), c.heads.end(), [](const Head& a, const Head& b) { return a.p < b.p; });
            c.head = headGlyph(c.type);
            c.headWidth = glyphBox(c.head).width();
            std::vector<int> ps;
            for (const auto& h : c.heads)
                ps.push_back(h.p);
            c.stemDir = c.type == NoteType::Whole ? 0 : farthestDirection(ps);
            if (severalLanes) c.stemDir = c.lane == 0 ? 1 : -1;
        }
}

/// Beam groups of lane 0 take one direction: the note farthest from the middle line, ties to the majority. A group
/// of one note is no group.
void groupBeams(Measure& m, bool severalLanes) {
    int group = -1;
    std::vector<Chord*> members;
    auto closeGroup = [&] {
        if (members.size() >= 2) {
            std::vector<int> ps;
            int up = 0, down = 0;
            for (auto* c : members) {
                for (const auto& h : c->heads)
                    ps.push_back(h.p);
                (c->stemDir > 0 ? up : down)++;
            }
            const int lo = *std::min_element(ps.begin(), ps.end()), hi = *std::max_element(ps.begin(), ps.end());
            int dir = (4 - lo) > (hi - 4) ? 1 : (4 - lo) < (hi - 4) ? -1 : (up > down ? 1 : -1);
            if (severalLanes) dir = members.front()->lane == 0 ? 1 : -1;
            for (auto* c : members)
                c->stemDir = dir;
        } else {
            for (auto* c : members)
                c->beamGroup = -1;
        }
        members.clear();
    };
    for (auto& col : m.columns)
        for (auto& c : col.chords) {
            if (c.rest || c.lane != 0) continue;
            if (c.beam == BeamMark::Begin) {
                closeGroup();
                ++group;
            }
            if (c.beam == BeamMark::None) {
                closeGroup();
                continue;
            }
            if (members.empty() && c.beam != BeamMark::Begin) ++group;
            c.beamGroup = group;
            members.push_back(&c);
            if (c.beam == BeamMark::End) closeGroup();
        }
    closeGroup();
}

/// Seconds in a chord: the head on the far side of the stem moves over.
void displaceSeconds(Measure& m) {
    for (auto& col : m.columns)
        for (auto& c : col.chords) {
            if (c.heads.size() < 2) continue;
            const double shift = c.headWidth - kStem;
            if (c.stemDir >= 0) {
                bool prevDisplaced = false;
                for (std::size_t i = 1; i < c.heads.size(); ++i) {
                    const bool second = c.heads[i].p - c.heads[i - 1].p == 1 && !prevDisplaced;
                    if (second) c.heads[i].dx = shift;
                    prevDisplaced = second;
                }
            } else {
                bool prevDisplaced = false;
                for (std::size_t i = c.heads.size() - 1; i-- > 0;) {
                    const bool second = c.heads[i + 1].p - c.heads[i].p == 1 && !prevDisplaced;
                    if (second) c.heads[i].dx = -shift;
                    prevDisplaced = second;
                }
            }
        }
}

Measure buildMeasure(const ScoreMeasure& sm, ClefKind clef, int fifths) {
    Measure m;
    m.src = &sm;
    m.clef = clef;
    m.fifths = fifths;
    const auto order = byOnset(sm);
    const Lanes lanes = assignLanes(sm, order);
    gatherColumns(m, order, lanes);
    const bool severalLanes = lanes.count > 1;
    setHeadsAndStems(m, severalLanes);
    groupBeams(m, severalLanes);
    displaceSeconds(m);
    placeAccidentals(m);
    spaceColumns(m);
    m.fixedTail = barlineWidth(sm.right);
    return m;
}

}  // namespace

std::vector<Measure> buildMeasures(const Score& score) {
    std::vector<Measure> out;
    ClefKind clef = ClefKind::Treble;
    int fifths = 0;
    for (std::size_t i = 0; i < score.measures.size(); ++i) {
        const auto& sm = score.measures[i];
        bool keyChange = false;
        const int old = fifths;
        if (sm.clef) clef = *sm.clef;
        if (sm.key && sm.key->fifths != fifths) {
            keyChange = i > 0;
            fifths = sm.key->fifths;
        }
        out.push_back(buildMeasure(sm, clef, fifths));
        out.back().keyChange = keyChange;
        out.back().oldFifths = old;
        if (i > 0 && out[i - 1].clef != clef) out[i - 1].clefChangeAfter = clef;
    }
    for (auto& m : out)
        if (m.clefChangeAfter) m.fixedTail += 0.5 + glyphBox(clefGlyph(*m.clefChangeAfter, true)).width() + 0.5;
    return out;
}

}  // namespace ov::score::layout
