#include "model/ScoreLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace ov::score {

using namespace engraving;

namespace {

constexpr double kSpringPerQuarter = 3.5;
constexpr double kLeftPadAfterBarline = 1.25;
constexpr double kMinGapBetweenColumns = 0.5;
constexpr double kGapToBarline = 0.75;
constexpr double kAccidentalGap = 0.2;
constexpr double kDotGap = 0.35;
constexpr double kKeyAdvanceGap = 0.15;
constexpr double kTolerance = 1e-9;

/// y (spaces, down from the top line) of a staff position.
double yOf(double p) { return (8.0 - p) / 2.0; }

int diatonicBase(ClefKind clef) {
    switch (clef) {
        case ClefKind::Treble:
            return 30;
        case ClefKind::Bass:
            return 18;
        case ClefKind::Alto:
            return 24;
        case ClefKind::Tenor:
            return 22;
    }
    return 30;
}

Glyph clefGlyph(ClefKind c, bool change) {
    if (c == ClefKind::Treble) return change ? Glyph::GClefChange : Glyph::GClef;
    if (c == ClefKind::Bass) return change ? Glyph::FClefChange : Glyph::FClef;
    return change ? Glyph::CClefChange : Glyph::CClef;
}

int clefLine(ClefKind c) {
    switch (c) {
        case ClefKind::Treble:
            return 2;
        case ClefKind::Bass:
            return 6;
        case ClefKind::Alto:
            return 4;
        case ClefKind::Tenor:
            return 6;
    }
    return 2;
}

/// Staff positions of the key signature's accidentals, in order.
const std::array<int, 7>& keyPositions(ClefKind c, bool sharps) {
    static constexpr std::array<std::array<int, 7>, 8> table{{
        {8, 5, 9, 6, 3, 7, 4},
        {4, 7, 3, 6, 2, 5, 1},
        {6, 3, 7, 4, 1, 5, 2},
        {2, 5, 1, 4, 0, 3, -1},
        {7, 4, 8, 5, 2, 6, 3},
        {3, 6, 2, 5, 1, 4, 0},
        {2, 6, 3, 7, 4, 8, 5},
        {5, 8, 4, 7, 3, 6, 2},
    }};
    const int row = (int(c) - 1) * 2 + (sharps ? 0 : 1);
    return table[std::size_t(row)];
}

/// The alteration a key gives a step (0 C … 6 B).
int keyAlter(int fifths, int step) {
    static constexpr std::array<int, 7> sharpOrder{3, 0, 4, 1, 5, 2, 6};
    static constexpr std::array<int, 7> flatOrder{6, 2, 5, 1, 4, 0, 3};
    for (int i = 0; i < std::min(7, std::abs(fifths)); ++i)
        if ((fifths > 0 ? sharpOrder : flatOrder)[std::size_t(i)] == step) return fifths > 0 ? 1 : -1;
    return 0;
}

Glyph accidentalGlyph(int alter) {
    switch (alter) {
        case -2:
            return Glyph::DoubleFlat;
        case -1:
            return Glyph::Flat;
        case 1:
            return Glyph::Sharp;
        case 2:
            return Glyph::DoubleSharp;
        default:
            return Glyph::Natural;
    }
}

double keyWidth(int count, Glyph g) {
    if (count <= 0) return 0;
    return count * (glyphBox(g).width() + kKeyAdvanceGap) - kKeyAdvanceGap;
}

/// Width of a key change after a bar line: naturals for what is cancelled, then the new accidentals.
struct KeyChangeShape {
    int naturals = 0;      ///< how many of the old accidentals are cancelled
    int firstNatural = 0;  ///< index of the first cancelled one in the old order
    double width = 0;
};
KeyChangeShape keyChange(int oldFifths, int newFifths) {
    KeyChangeShape k;
    const bool sameSign = (oldFifths > 0 && newFifths > 0) || (oldFifths < 0 && newFifths < 0);
    if (!sameSign || newFifths == 0) {
        k.naturals = std::abs(oldFifths);
    } else if (std::abs(newFifths) < std::abs(oldFifths)) {
        k.naturals = std::abs(oldFifths) - std::abs(newFifths);
        k.firstNatural = std::abs(newFifths);
    }
    const double natW = keyWidth(k.naturals, Glyph::Natural);
    const double accW = keyWidth(std::abs(newFifths), newFifths > 0 ? Glyph::Sharp : Glyph::Flat);
    k.width = natW + (k.naturals > 0 && newFifths != 0 ? 0.5 : 0) + accW;
    return k;
}

Glyph restGlyph(NoteType t) {
    switch (t) {
        case NoteType::Whole:
            return Glyph::WholeRest;
        case NoteType::Half:
            return Glyph::HalfRest;
        case NoteType::Quarter:
            return Glyph::QuarterRest;
        case NoteType::Eighth:
            return Glyph::EighthRest;
        case NoteType::Sixteenth:
            return Glyph::SixteenthRest;
        case NoteType::ThirtySecond:
            return Glyph::ThirtySecondRest;
    }
    return Glyph::QuarterRest;
}

int restLine(NoteType t) { return t == NoteType::Whole ? 6 : 4; }

Glyph headGlyph(NoteType t) {
    return t == NoteType::Whole ? Glyph::WholeHead : t == NoteType::Half ? Glyph::HalfHead : Glyph::BlackHead;
}

int flagCount(NoteType t) {
    return t == NoteType::Eighth ? 1 : t == NoteType::Sixteenth ? 2 : t == NoteType::ThirtySecond ? 3 : 0;
}

double barlineWidth(Barline b) {
    switch (b) {
        case Barline::Regular:
            return kThinBarline;
        case Barline::LightLight:
            return 2 * kThinBarline + kBarlineSeparation;
        case Barline::LightHeavy:
            return kThinBarline + kBarlineSeparation + kThickBarline;
    }
    return kThinBarline;
}

// ---- The measures, before any x is known ---------------------------------------------------------------------

struct Head {
    int p = 0;
    double dx = 0;  ///< left edge, relative to the column's reference x
    std::size_t note = 0;
};

struct Accidental {
    int p = 0;
    Glyph glyph = Glyph::Natural;
    double x = 0;  ///< left edge, relative to the column's reference x
};

/// The notes of one lane at one onset: a chord, a single note or a rest.
struct Chord {
    int lane = 0;
    bool rest = false;
    bool measureRest = false;
    NoteType type = NoteType::Quarter;
    bool dotted = false;
    Divisions duration = 0;
    std::vector<std::size_t> notes;
    std::vector<Head> heads;  ///< by p, ascending
    std::vector<Accidental> accidentals;
    Glyph head = Glyph::BlackHead;
    double headWidth = 0;
    int stemDir = 0;  ///< +1 up, −1 down, 0 none
    BeamMark beam = BeamMark::None;
    int beamGroup = -1;
    // Set when the system is laid out.
    double stemX = 0, tipY = 0;
};

struct Column {
    Divisions onset = 0, delta = 0;
    std::vector<Chord> chords;
    double left = 0, right = 0;  ///< extents around the reference x
    double x = 0;                ///< reference x in the system (spaces)
    double spring = 0;           ///< natural spring after it
    double minSpring = 0;
};

struct Measure {
    const ScoreMeasure* src = nullptr;
    std::vector<Column> columns;
    ClefKind clef = ClefKind::Treble;
    int fifths = 0;
    bool keyChange = false;
    int oldFifths = 0;
    std::optional<ClefKind> clefChangeAfter;  ///< the next measure changes to this clef
    double fixedTail = 0;                     ///< change clef and barline
    bool wholeRest = false;
};

/// Stem direction of notes at these positions: away from the note farthest from the middle line; down on a tie.
int farthestDirection(const std::vector<int>& ps) {
    if (ps.empty()) return -1;
    const int lo = *std::min_element(ps.begin(), ps.end()), hi = *std::max_element(ps.begin(), ps.end());
    return 4 - lo > hi - 4 ? 1 : -1;
}

/// Columns, lanes, chords and accidentals of a measure.
Measure buildMeasure(const ScoreMeasure& sm, ClefKind clef, int fifths) {
    Measure m;
    m.src = &sm;
    m.clef = clef;
    m.fifths = fifths;

    // Lanes: a note joins lane 0 when lane 0 has ended or it sounds with lane 0's last note.
    std::vector<std::size_t> order(sm.notes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sm.notes[a].onset < sm.notes[b].onset; });
    std::vector<std::pair<Divisions, Divisions>> laneLast;  // onset, end of each lane's last note
    std::vector<int> laneOf(sm.notes.size(), 0);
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
        laneOf[i] = lane;
    }

    // Columns by onset, chords by lane.
    std::map<Divisions, std::map<int, Chord>> byOnset;
    for (std::size_t i : order) {
        const auto& n = sm.notes[i];
        auto& c = byOnset[n.onset][laneOf[i]];
        if (c.notes.empty()) {
            c.lane = laneOf[i];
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
    const bool anyOtherLane = laneLast.size() > 1;
    Divisions length = kMeasureDivisions;
    for (const auto& n : sm.notes)
        length = std::max(length, n.onset + n.duration);
    for (auto& [onset, lanes] : byOnset) {
        Column col;
        col.onset = onset;
        for (auto& [lane, chord] : lanes)
            col.chords.push_back(std::move(chord));
        m.columns.push_back(std::move(col));
    }
    for (std::size_t i = 0; i < m.columns.size(); ++i)
        m.columns[i].delta = (i + 1 < m.columns.size() ? m.columns[i + 1].onset : length) - m.columns[i].onset;
    m.wholeRest = m.columns.size() == 1 && m.columns[0].chords.size() == 1 && m.columns[0].chords[0].rest &&
                  m.columns[0].chords[0].duration == kMeasureDivisions;

    // Heads and stem directions (beamed groups are set again by the group).
    for (auto& col : m.columns)
        for (auto& c : col.chords) {
            if (c.rest) {
                c.measureRest = m.wholeRest;
                continue;
            }
            for (std::size_t i : c.notes)
                c.heads.push_back({staffPosition(*sm.notes[i].pitch, clef), 0, i});
            std::sort(c.heads.begin(), c.heads.end(), [](const Head& a, const Head& b) { return a.p < b.p; });
            c.head = headGlyph(c.type);
            c.headWidth = glyphBox(c.head).width();
            std::vector<int> ps;
            for (const auto& h : c.heads)
                ps.push_back(h.p);
            c.stemDir = c.type == NoteType::Whole ? 0 : farthestDirection(ps);
            if (anyOtherLane) c.stemDir = c.lane == 0 ? 1 : -1;
        }
    // Beam groups of lane 0 take one direction: the note farthest from the middle line, ties to the majority.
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
            if (anyOtherLane) dir = members.front()->lane == 0 ? 1 : -1;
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

    // Seconds in a chord: the head on the far side of the stem moves over.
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

    // Accidentals: the state per step and octave starts from the key and resets at the bar line.
    std::map<std::pair<int, int>, int> state;
    auto inForce = [&](const Pitch& p) {
        const auto it = state.find({p.step, p.octave});
        return it != state.end() ? it->second : keyAlter(fifths, p.step);
    };
    for (auto& col : m.columns) {
        std::vector<std::pair<int, int>> shown;  // (p, alter) of this column
        for (auto& c : col.chords)
            for (const auto& h : c.heads) {
                const auto& n = sm.notes[h.note];
                const Pitch& p = *n.pitch;
                const bool show = !n.tieStop && (p.alter != inForce(p) || (n.cautionary && p.alter != 0));
                state[{p.step, p.octave}] = p.alter;
                if (show) shown.emplace_back(h.p, p.alter);
            }
        // Place them: highest first, then lowest, alternating, each in the nearest column where it fits.
        std::sort(shown.begin(), shown.end(), [](auto a, auto b) { return a.first > b.first; });
        std::vector<std::pair<int, int>> ordered;
        for (std::size_t lo = 0, hi = shown.size(); lo < hi;) {
            ordered.push_back(shown[lo++]);
            if (lo < hi) ordered.push_back(shown[--hi]);
        }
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
        double right = headLeft - kAccidentalGap;
        for (std::size_t k = 0; k < columnWidth.size(); ++k) {
            columnRight[k] = right;
            right -= columnWidth[k] + 0.1;
        }
        for (auto [p, alter, column] : assignment) {
            const Glyph g = accidentalGlyph(alter);
            const auto& box = glyphBox(g);
            Accidental a{p, g, columnRight[std::size_t(column)] - box.x1};
            // The accidentals belong to the first chord of the column that holds the note.
            for (auto& c : col.chords)
                for (const auto& h : c.heads)
                    if (h.p == p) {
                        c.accidentals.push_back(a);
                        goto placedOne;
                    }
        placedOne:;
        }
    }

    // Extents of each column around its reference x (the normal-side head's left edge).
    for (auto& col : m.columns) {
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
        col.left = -left;
        col.right = right;
    }
    for (std::size_t i = 0; i < m.columns.size(); ++i) {
        auto& col = m.columns[i];
        col.spring = idealSpring(col.delta);
        col.minSpring = i + 1 < m.columns.size() ? col.right + m.columns[i + 1].left + kMinGapBetweenColumns
                                                 : col.right + kGapToBarline;
        if (m.wholeRest) col.spring = idealSpring(kMeasureDivisions), col.minSpring = 1.5 + kGapToBarline;
        col.spring = std::max(col.spring, col.minSpring);
    }
    m.fixedTail = barlineWidth(sm.right);
    return m;
}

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

double leftPad(const Measure& m, bool firstInLine) {
    const double l0 = m.columns.empty() ? 0 : m.columns.front().left;
    if (firstInLine) return l0;
    if (m.keyChange) return 0.75 + keyChange(m.oldFifths, m.fifths).width + kLeftPadAfterBarline + l0;
    return kLeftPadAfterBarline + l0;
}

double springSum(const Measure& m) {
    double s = 0;
    for (const auto& c : m.columns)
        s += c.spring;
    if (m.columns.empty()) s = idealSpring(kMeasureDivisions);
    return s;
}

double naturalWidth(const Measure& m, bool firstInLine) { return leftPad(m, firstInLine) + springSum(m) + m.fixedTail; }

/// The courtesy key signature that ends a line when the next line opens with a key change.
double courtesyWidth(const std::vector<Measure>& measures, std::size_t next) {
    if (next >= measures.size() || !measures[next].keyChange) return 0;
    return 0.75 + keyChange(measures[next].oldFifths, measures[next].fifths).width;
}

// ---- Emitting a system -----------------------------------------------------------------------------------------

struct Emitter {
    EngravedSystem& sys;
    void glyph(Glyph g, double x, double p, float scale = 1.0f) {
        EngravedItem it;
        it.kind = EngravedItem::Kind::Glyph;
        it.glyph = g;
        it.scale = scale;
        it.x1 = x;
        it.y1 = yOf(p);
        sys.items.push_back(it);
    }
    void glyphAtY(Glyph g, double x, double y, float scale = 1.0f) {
        EngravedItem it;
        it.kind = EngravedItem::Kind::Glyph;
        it.glyph = g;
        it.scale = scale;
        it.x1 = x;
        it.y1 = y;
        sys.items.push_back(it);
    }
    void line(double x1, double y1, double x2, double y2, double t) {
        EngravedItem it;
        it.kind = EngravedItem::Kind::Line;
        it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2, it.thickness = t;
        sys.items.push_back(it);
    }
    void beam(double x1, double y1, double x2, double y2) {
        EngravedItem it;
        it.kind = EngravedItem::Kind::Beam;
        it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2, it.thickness = kBeam;
        sys.items.push_back(it);
    }
    /// A tie or slur from (x1, y1) to (x2, y2), bulging `height` towards `side` (−1 up, +1 down in y).
    void curve(double x1, double y1, double x2, double y2, double height, int side) {
        EngravedItem it;
        it.kind = EngravedItem::Kind::Curve;
        it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2;
        const double lift = 4.0 / 3.0 * height * side;
        it.cx1 = x1 + (x2 - x1) / 4, it.cy1 = y1 + (y2 - y1) / 4 + lift;
        it.cx2 = x1 + 3 * (x2 - x1) / 4, it.cy2 = y1 + 3 * (y2 - y1) / 4 + lift;
        it.thickness = kTieMiddle;
        sys.items.push_back(it);
    }
    void number(int value, double centreX, double baselineY, float scale) {
        const std::string digits = std::to_string(value);
        double w = 0;
        for (char d : digits)
            w += glyphBox(Glyph(int(Glyph::Digit0) + (d - '0'))).width() * scale;
        double x = centreX - w / 2;
        for (char d : digits) {
            const Glyph g = Glyph(int(Glyph::Digit0) + (d - '0'));
            glyphAtY(g, x - glyphBox(g).x0 * scale, baselineY, scale);
            x += glyphBox(g).width() * scale;
        }
    }
};

/// Where a written note ended up, for ties and slurs.
struct PlacedNote {
    int system = 0;
    double headLeft = 0, headRight = 0;
    int p = 0;
    int stemDir = 0;
    double tipY = 0;
    int lane = 0;
    int chordSide = 0;  ///< in a chord: −1 its lowest note, +1 its highest, 0 inside or alone
    const ScoreNote* note = nullptr;
    std::size_t measure = 0;
};

/// Draws the key signature from x; returns its width.
double drawKey(Emitter& e, ClefKind clef, int fifths, double x) {
    if (fifths == 0) return 0;
    const bool sharps = fifths > 0;
    const Glyph g = sharps ? Glyph::Sharp : Glyph::Flat;
    const auto& pos = keyPositions(clef, sharps);
    const double start = x;
    for (int i = 0; i < std::min(7, std::abs(fifths)); ++i) {
        e.glyph(g, x - glyphBox(g).x0, pos[std::size_t(i)]);
        x += glyphBox(g).width() + kKeyAdvanceGap;
    }
    return x - kKeyAdvanceGap - start;
}

/// Naturals for what a key change cancels, then the new key, from x.
void drawKeyChange(Emitter& e, ClefKind clef, int oldFifths, int fifths, double x) {
    const auto shape = keyChange(oldFifths, fifths);
    if (shape.naturals > 0) {
        const auto& pos = keyPositions(clef, oldFifths > 0);
        for (int n = 0; n < shape.naturals; ++n) {
            e.glyph(Glyph::Natural, x - glyphBox(Glyph::Natural).x0, pos[std::size_t(shape.firstNatural + n)]);
            x += glyphBox(Glyph::Natural).width() + kKeyAdvanceGap;
        }
        x += -kKeyAdvanceGap + (fifths != 0 ? 0.5 : 0);
    }
    drawKey(e, clef, fifths, x);
}

double drawHeader(Emitter& e, ClefKind clef, int fifths, bool time) {
    double x = 0.75;
    const Glyph cg = clefGlyph(clef, false);
    e.glyph(cg, x - glyphBox(cg).x0, clefLine(clef));
    x += glyphBox(cg).width();
    if (fifths != 0) {
        x += 1.0;
        x += drawKey(e, clef, fifths, x);
    }
    if (time) {
        x += 1.0;
        const Glyph four = Glyph(int(Glyph::Digit0) + 4);
        e.glyph(four, x - glyphBox(four).x0, 4);  // upper digit from p 4 to 8
        e.glyph(four, x - glyphBox(four).x0, 0);
        x += glyphBox(four).width();
    }
    return x + 1.5;
}

void drawBarline(Emitter& e, Barline b, double xRight) {
    auto thin = [&](double xr) { e.line(xr - kThinBarline / 2, 0, xr - kThinBarline / 2, 4, kThinBarline); };
    switch (b) {
        case Barline::Regular:
            thin(xRight);
            break;
        case Barline::LightLight:
            thin(xRight);
            thin(xRight - kThinBarline - kBarlineSeparation);
            break;
        case Barline::LightHeavy:
            e.line(xRight - kThickBarline / 2, 0, xRight - kThickBarline / 2, 4, kThickBarline);
            thin(xRight - kThickBarline - kBarlineSeparation);
            break;
    }
}

void drawLedgers(Emitter& e, int p, double x0, double x1) {
    for (int q = -2; q >= p; q -= 2)
        e.line(x0 - kLedgerExtension, yOf(q), x1 + kLedgerExtension, yOf(q), kLedger);
    for (int q = 10; q <= p; q += 2)
        e.line(x0 - kLedgerExtension, yOf(q), x1 + kLedgerExtension, yOf(q), kLedger);
}

/// The beam's outer edge (y up, spaces) at the first stem and its slope, for a group of chords with x known.
struct BeamLine {
    double y0 = 0, slope = 0, x0 = 0;
    double at(double x) const { return y0 + slope * (x - x0); }
};

BeamLine placeBeam(const std::vector<Chord*>& g, int dir, int lines) {
    auto nearP = [&](const Chord* c) { return dir > 0 ? c->heads.back().p : c->heads.front().p; };
    auto farP = [&](const Chord* c) { return dir > 0 ? c->heads.front().p : c->heads.back().p; };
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
    (void)farP;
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

struct SystemPlan {
    std::size_t first = 0, last = 0;  // measures [first, last)
    bool time = false;
};

class SystemBuilder {
public:
    SystemBuilder(const Score& score, std::vector<Measure>& measures, std::vector<PlacedNote>& placed)
        : m_score(score), m_measures(measures), m_placed(placed) {}

    EngravedSystem build(const SystemPlan& plan, int systemIndex, double width, bool justify) {
        EngravedSystem sys;
        sys.firstMeasure = int(plan.first);
        Emitter e{sys};
        const Measure& head = m_measures[plan.first];
        const double headerEnd = drawHeader(e, head.clef, head.fifths, plan.time);
        // Justify: the springs share what the fixed parts leave.
        const double courtesy = courtesyWidth(m_measures, plan.last);
        double fixed = headerEnd + courtesy, springs = 0;
        for (std::size_t i = plan.first; i < plan.last; ++i) {
            const auto& m = m_measures[i];
            fixed += leftPad(m, i == plan.first) + m.fixedTail;
            springs += springSum(m);
        }
        double k = 1.0;
        if (justify && springs > 0) k = (width - fixed) / springs;
        // An overlong measure compresses its springs only down to their minima.
        double x = headerEnd;
        for (std::size_t i = plan.first; i < plan.last; ++i) {
            auto& m = m_measures[i];
            const double measureStart = x;
            const bool firstInLine = i == plan.first;
            if (!firstInLine && m.keyChange) drawKeyChange(e, m.clef, m.oldFifths, m.fifths, x + 0.75);
            x += leftPad(m, firstInLine);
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
            drawMeasure(e, sys, m, i, measureStart, x, systemIndex);
        }
        if (courtesy > 0) {
            const auto& next = m_measures[plan.last];
            drawKeyChange(e, next.clef, next.oldFifths, next.fifths, x + 0.75);
            x += courtesy;
        }
        sys.width = x;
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

private:
    void drawMeasure(Emitter& e, EngravedSystem& sys, Measure& m, std::size_t mi, double start, double end,
                     int systemIndex) {
        const auto& sm = *m.src;
        const std::size_t placedStart = m_placed.size();
        // Stems and flags, heads, dots, ledgers, rests.
        for (auto& col : m.columns) {
            EngravedMoment mo;
            mo.x0 = 1e9, mo.x1 = -1e9, mo.y0 = 1e9, mo.y1 = -1e9;
            mo.onset = 1e18;
            auto grow = [&](double x0, double x1, double y0, double y1) {
                mo.x0 = std::min(mo.x0, x0), mo.x1 = std::max(mo.x1, x1);
                mo.y0 = std::min(mo.y0, y0), mo.y1 = std::max(mo.y1, y1);
            };
            for (auto& c : col.chords) {
                for (std::size_t i : c.notes)
                    mo.onset = std::min(mo.onset, sm.notes[i].playOnset);
                if (c.rest) {
                    const Glyph g = restGlyph(c.type);
                    const auto& box = glyphBox(g);
                    double rx = col.x;
                    int line = restLine(c.type);
                    if (c.measureRest) rx = start + (end - start - box.width()) / 2 - box.x0;
                    if (c.lane > 0) line -= 4;
                    e.glyph(g, rx, line);
                    if (c.dotted) e.glyph(Glyph::Dot, rx + box.x1 + kDotGap, 5);
                    grow(rx + box.x0, rx + box.x1, yOf(line) - box.y1, yOf(line) - box.y0);
                    continue;
                }
                double headLeft = 1e9, headRight = -1e9;
                for (const auto& h : c.heads) {
                    const double hx = col.x + h.dx;
                    e.glyph(c.head, hx, h.p);
                    headLeft = std::min(headLeft, hx);
                    headRight = std::max(headRight, hx + c.headWidth);
                    grow(hx, hx + c.headWidth, yOf(h.p) - 0.544, yOf(h.p) + 0.544);
                }
                const int lo = c.heads.front().p, hi = c.heads.back().p;
                const double nx0 = col.x + std::min(0.0, c.heads.front().dx), nx1 = nx0 + c.headWidth;
                drawLedgers(e, lo, nx0, nx1 + (headRight - headLeft - c.headWidth));
                if (hi != lo) drawLedgers(e, hi, nx0, nx1 + (headRight - headLeft - c.headWidth));
                if (c.dotted)
                    for (const auto& h : c.heads) {
                        const int dp = h.p % 2 == 0 ? h.p + 1 : h.p;
                        e.glyph(Glyph::Dot, headRight + kDotGap, dp);
                        grow(headRight + kDotGap, headRight + kDotGap + 0.448, yOf(dp) - 0.224, yOf(dp) + 0.224);
                    }
                for (const auto& a : c.accidentals) {
                    e.glyph(a.glyph, col.x + a.x, a.p);
                    const auto& box = glyphBox(a.glyph);
                    grow(col.x + a.x + box.x0, col.x + a.x + box.x1, yOf(a.p) - box.y1, yOf(a.p) - box.y0);
                }
                // Stem x: on the right of the normal-side head going up, on its left going down.
                c.stemX = c.stemDir > 0 ? col.x + c.headWidth - kStem / 2 : col.x + kStem / 2;
                if (c.stemDir != 0 && c.beamGroup < 0) {
                    const int flags = flagCount(c.type);
                    const double len = flags == 3 ? 4.25 : kStemLength;
                    const int anchor = c.stemDir > 0 ? hi : lo;
                    double tipP = anchor + c.stemDir * 2 * len;
                    if (c.stemDir > 0 && tipP < 4) tipP = 4;
                    if (c.stemDir < 0 && tipP > 4) tipP = 4;
                    const int base = c.stemDir > 0 ? lo : hi;
                    c.tipY = yOf(tipP);
                    e.line(c.stemX, yOf(base), c.stemX, c.tipY, kStem);
                    if (flags > 0) {
                        const Glyph fg = Glyph(int(c.stemDir > 0 ? Glyph::FlagUp8 : Glyph::FlagDown8) + flags - 1);
                        e.glyphAtY(fg, c.stemX - kStem / 2, c.tipY);
                    }
                }
                for (const auto& h : c.heads) {
                    PlacedNote pn;
                    pn.system = systemIndex;
                    pn.headLeft = col.x + h.dx;
                    pn.headRight = pn.headLeft + c.headWidth;
                    pn.p = h.p;
                    pn.stemDir = c.stemDir;
                    pn.lane = c.lane;
                    if (c.heads.size() > 1) pn.chordSide = h.p == hi ? 1 : h.p == lo ? -1 : 0;
                    pn.note = &sm.notes[h.note];
                    pn.measure = mi;
                    pn.tipY = c.tipY;
                    m_placed.push_back(pn);
                }
            }
            mo.duration = double(col.delta) / kDivisionsPerQuarter;
            if (mo.x1 > mo.x0) sys.moments.push_back(mo);
        }
        drawBeams(e, m);
        drawTuplets(e, m);
        // Placed notes need their stem tips (beamed ones were set by the beams).
        for (std::size_t i = placedStart; i < m_placed.size(); ++i)
            for (const auto& col : m.columns)
                for (const auto& c : col.chords)
                    for (const auto& h : c.heads)
                        if (&sm.notes[h.note] == m_placed[i].note) m_placed[i].tipY = c.tipY;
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

    void drawTuplets(Emitter& e, Measure& m) {
        const auto& sm = *m.src;
        // Runs from a start to the next stop, by the chords of lane 0 in order.
        std::vector<Chord*> run;
        bool open = false;
        for (auto& col : m.columns)
            for (auto& c : col.chords) {
                if (c.lane != 0 || c.notes.empty()) continue;
                const auto& n = sm.notes[c.notes.front()];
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

    void drawTuplet(Emitter& e, Measure& m, const std::vector<Chord*>& run, int actual) {
        if (run.empty() || actual <= 0) return;
        constexpr float kScale = 0.6f;
        const int group = run.front()->beamGroup;
        bool oneGroup = group >= 0 && !run.front()->rest;
        for (auto* c : run)
            if (c->beamGroup != group || c->rest) oneGroup = false;
        if (oneGroup) {
            // Exactly the beam group: the number alone, beyond the beam.
            int members = 0;
            for (auto& col : m.columns)
                for (auto& c : col.chords)
                    if (c.beamGroup == group && !c.rest) ++members;
            oneGroup = members == int(run.size());
        }
        auto colX = [&](const Chord* c) {
            for (auto& col : m.columns)
                for (auto& ch : col.chords)
                    if (&ch == c) return col.x;
            return 0.0;
        };
        const double x0 = colX(run.front()), x1 = colX(run.back()) + std::max(run.back()->headWidth, 1.0);
        int up = 0, down = 0;
        for (auto* c : run)
            (c->stemDir >= 0 ? up : down)++;
        const int dir = oneGroup ? run.front()->stemDir : (up >= down ? 1 : -1);
        const double numberHeight = 2.0 * kScale;
        if (oneGroup) {
            const double mid = (run.front()->stemX + run.back()->stemX) / 2;
            const double tipMid = (run.front()->tipY + run.back()->tipY) / 2;
            const double baseline = dir > 0 ? tipMid - 0.5 : tipMid + 0.5 + numberHeight;
            e.number(actual, mid, baseline, kScale);
            return;
        }
        // A bracket 1 space beyond the farthest tip or head, hooks towards the notes, the number in a gap.
        double y = dir > 0 ? 1e9 : -1e9;
        for (auto* c : run) {
            double ext = c->rest
                             ? (dir > 0 ? 0.0 : 4.0)
                             : (c->stemDir == dir ? c->tipY : yOf(dir > 0 ? c->heads.back().p : c->heads.front().p));
            if (!c->rest && c->stemDir == 0) ext = yOf(dir > 0 ? c->heads.back().p : c->heads.front().p) - dir * 0.5;
            y = dir > 0 ? std::min(y, ext) : std::max(y, ext);
        }
        y = dir > 0 ? std::min(y - 1.0, -1.0) : std::max(y + 1.0, 5.0);
        const double hook = dir > 0 ? kBracketHook : -kBracketHook;
        const double mid = (x0 + x1) / 2;
        const Glyph dg = Glyph(int(Glyph::Digit0) + actual % 10);
        const double gap = glyphBox(dg).width() * kScale / 2 + 0.4;
        e.line(x0, y + hook, x0, y, kBracket);
        e.line(x0, y, mid - gap, y, kBracket);
        e.line(mid + gap, y, x1, y, kBracket);
        e.line(x1, y, x1, y + hook, kBracket);
        e.number(actual, mid, y + numberHeight / 2, kScale);
    }

    const Score& m_score;
    std::vector<Measure>& m_measures;
    std::vector<PlacedNote>& m_placed;
};

/// Ties from each tie start to the next note of the same pitch in its lane; slurs from start to stop.
void drawTiesAndSlurs(std::vector<EngravedSystem>& systems, const std::vector<PlacedNote>& placed) {
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& a = placed[i];
        if (!a.note->tieStart) continue;
        const PlacedNote* b = nullptr;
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
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto& a = placed[i];
        if (!a.note->slurStart) continue;
        std::size_t j = i + 1;
        while (j < placed.size() && !(placed[j].note->slurStop && placed[j].lane == a.lane))
            ++j;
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
                if (n.system != &sys - systems.data()) continue;
                const double t = std::clamp((n.headLeft - x1) / len, 0.0, 1.0);
                const double chord = y1 + (y2 - y1) * t;
                const double needed = side * (yOf(n.p) - chord) + 0.5 + (n.stemDir == side ? 3.0 : 0.0);
                const double bulge = 4 * t * (1 - t) * h;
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

int staffPosition(const Pitch& pitch, ClefKind clef) { return pitch.diatonic() - diatonicBase(clef); }

double idealSpring(Divisions delta) { return kSpringPerQuarter * std::sqrt(double(delta) / kDivisionsPerQuarter); }

double headerWidth(ClefKind clef, int fifths, bool timeSignature) {
    double w = 0.75 + glyphBox(clefGlyph(clef, false)).width();
    if (fifths != 0) w += 1.0 + keyWidth(std::abs(fifths), fifths > 0 ? Glyph::Sharp : Glyph::Flat);
    if (timeSignature) w += 1.0 + glyphBox(Glyph(int(Glyph::Digit0) + 4)).width();
    return w + 1.5;
}

std::vector<MeasureWidths> measureWidths(const Score& score) {
    const auto measures = buildMeasures(score);
    std::vector<MeasureWidths> out;
    for (const auto& m : measures)
        out.push_back({naturalWidth(m, true), naturalWidth(m, false)});
    return out;
}

std::vector<EngravedSystem> layoutSystems(const Score& score, const LayoutOptions& options) {
    auto measures = buildMeasures(score);
    std::vector<SystemPlan> plans;
    const double width = options.systemWidth;
    for (std::size_t i = 0; i < measures.size();) {
        SystemPlan plan;
        plan.first = i;
        plan.time = i == 0 && score.measures[0].timeSignature;
        double w = headerWidth(measures[i].clef, measures[i].fifths, plan.time) + (i == 0 ? options.firstIndent : 0);
        w += naturalWidth(measures[i], true);
        ++i;
        while (i < measures.size() &&
               w + naturalWidth(measures[i], false) + courtesyWidth(measures, i + 1) <= width + kTolerance) {
            w += naturalWidth(measures[i], false);
            ++i;
        }
        plan.last = i;
        plans.push_back(plan);
    }
    std::vector<EngravedSystem> systems;
    std::vector<PlacedNote> placed;
    SystemBuilder builder(score, measures, placed);
    for (std::size_t s = 0; s < plans.size(); ++s) {
        const auto& plan = plans[s];
        double natural = headerWidth(measures[plan.first].clef, measures[plan.first].fifths, plan.time);
        for (std::size_t i = plan.first; i < plan.last; ++i)
            natural += naturalWidth(measures[i], i == plan.first);
        natural += courtesyWidth(measures, plan.last);
        const bool last = s + 1 == plans.size();
        const bool justify = natural <= width + kTolerance ? (!last || natural >= options.justifyLastFrom * width)
                                                           : true;  // overlong: compressed towards the minima
        systems.push_back(builder.build(plan, int(s), width - (s == 0 ? options.firstIndent : 0), justify));
    }
    drawTiesAndSlurs(systems, placed);
    for (auto& sys : systems)
        for (const auto& it : sys.items) {
            sys.top = std::min({sys.top, it.y1 - 1, it.cy1 - 1});
            sys.bottom = std::max({sys.bottom, it.y1 + 1, it.cy1 + 1});
        }
    return systems;
}

}  // namespace ov::score
