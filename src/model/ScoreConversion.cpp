/*
 * Turns a drone sequence into written 4/4 music, as a Score value or as MusicXML text.
 * convertToScore rounds the events to divisions, refuses an exercise that is too long, and lays
 * out the passes in turn: clef and key, pieces cut to written values with rests in the gaps,
 * measures, then notes. Tuplets, beams and slurs are marked last because they read a measure's
 * finished notes. Key, clef, transposition and measure number carry over from one pass to the
 * next, so the passes must be built in order.
 */
#include "model/ScoreConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "model/DroneSequencePreset.h"
#include "model/MusicXmlWriter.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/ScaleManager.h"

namespace ov {

using namespace score;

namespace {

constexpr std::array<bool, 12> kWhiteKey{true, false, true, false, true, true, false, true, false, true, false, true};

// The remainder of a negative number is negative in C++, hence the second step: −1 gives 11.
int mod12(int v) { return ((v % 12) + 12) % 12; }

/// One written value: its length, its glyph and its tuplet. The order is the lookup order of the file's table.
struct NoteValue {
    // A tuplet's length is the plain length × normal / actual: an eighth of a triplet is 12 × 2 /
    // 3 = 8 divisions. No two entries share a length, so a length alone settles the glyph.
    Divisions length;
    NoteType type;
    bool dotted;
    int actual, normal;
};
constexpr std::array<NoteValue, 12> kNoteValues{{
    {24, NoteType::Quarter, false, 0, 0},
    {12, NoteType::Eighth, false, 0, 0},
    {6, NoteType::Sixteenth, false, 0, 0},
    {3, NoteType::ThirtySecond, false, 0, 0},
    {48, NoteType::Half, false, 0, 0},
    {8, NoteType::Eighth, false, 3, 2},
    {4, NoteType::Sixteenth, false, 6, 4},
    {96, NoteType::Whole, false, 0, 0},
    {36, NoteType::Quarter, true, 0, 0},
    {18, NoteType::Eighth, true, 0, 0},
    {72, NoteType::Half, true, 0, 0},
    {16, NoteType::Quarter, false, 3, 2},
}};

// Null for a length that no single glyph writes, such as 30; splitIntoValues then cuts it up.
const NoteValue* valueOfLength(Divisions d) {
    for (const auto& v : kNoteValues)
        if (v.length == d) return &v;
    return nullptr;
}

/// The fewest written values, longest first, that add up to `d`; plain values before tuplets. A length no sum
/// reaches (a division or two) keeps its remainder as one piece, written as a quarter with its true length.
std::vector<Divisions> splitIntoValues(Divisions d) {
    if (valueOfLength(d) || d <= 0) return {d};
    // Fewest pieces by dynamic programming; ties prefer plain values (they come first in `order`).
    static constexpr std::array<Divisions, 12> order{96, 72, 48, 36, 24, 18, 12, 6, 3, 16, 8, 4};
    // 1 << 20 marks a length that no sum reaches; it is far above any real count, and adding 1 to
    // it cannot overflow.
    std::vector<int> best(std::size_t(d) + 1, 1 << 20);
    std::vector<Divisions> choice(std::size_t(d) + 1, 0);
    best[0] = 0;
    for (Divisions n = 1; n <= d; ++n)
        for (Divisions v : order)
            if (v <= n && best[std::size_t(n - v)] + 1 < best[std::size_t(n)]) {
                // The strict comparison keeps the first value found among equals. For 20, 12 + 8
                // is found before 16 + 4 and stays.
                best[std::size_t(n)] = best[std::size_t(n - v)] + 1;
                choice[std::size_t(n)] = v;
            }
    std::vector<Divisions> out;
    Divisions n = d;
    // Only 1, 2 and 5 have no sum. For 5, `reach` stops at 4, so the pieces are 1 and 4; for 1 it
    // falls to 0 and the whole length is the remainder.
    if (best[std::size_t(d)] >= (1 << 20)) {
        // Take what the values can write and leave the odd remainder as one piece.
        Divisions reach = d;
        while (reach > 0 && best[std::size_t(reach)] >= (1 << 20))
            --reach;
        out.push_back(d - reach);
        n = reach;
    }
    // Walks the choices back from `n` to 0; each step leaves a length that was itself reachable.
    while (n > 0) {
        out.push_back(choice[std::size_t(n)]);
        n -= choice[std::size_t(n)];
    }
    // The walk yields pieces in the order of the choices, so they are put in writing order here:
    // plain values by falling length, then tuplet values.
    std::stable_sort(out.begin(), out.end(), [](Divisions a, Divisions b) {
        const bool ta = a == 16 || a == 8 || a == 4, tb = b == 16 || b == 8 || b == 4;
        return ta != tb ? !ta : a > b;
    });
    return out;
}

// Rounds to the nearest division after narrowing the product to float: half a beat at scale 1
// gives 12. The result must fit a Divisions, which convertToScore checks for the written events
// before it calls this.
Divisions toDivisions(double beats, float scale) {
    return Divisions(std::lrint(float(beats * double(scale) * kDivisionsPerQuarter)));
}

/// A key as the file writes it, with how it spells.
struct KeyState {
    int key = 0;  ///< 0..11
    bool minor = false;
    int fifths = 0;
    int direction = 0;
};

// Accepts any integer key, negative ones included, because it wraps the key before the table
// lookup. Key 10 major gives −2 fifths and direction −1, so its black keys are spelled as flats.
KeyState makeKey(int key, bool minor) {
    KeyState k;
    k.key = mod12(key);
    k.minor = minor;
    k.fifths = MusicXMLConversion::fifthsForKey(k.key, minor);
    k.direction = MusicXMLConversion::spellingDirection(k.fifths);
    return k;
}

/// A piece of an event after cutting at bar lines and into written values; times from the pass start.
struct Piece {
    Divisions start = 0, length = 0;
    std::optional<float> pitch;  ///< written pitch; none: a rest
    bool tieStart = false, tieStop = false;
    int order = 0;  ///< event order, so that a chord's notes stay together
};

// A clef type from 1 to 4 is taken as it is; any other lets the middle of the range decide. Notes
// from 48 to 60 centre on 54 and get the bass clef, 48 to 72 centre on 60 and get the treble.
ClefKind clefFor(int clefType, float low, float high) {
    if (clefType >= 1 && clefType <= 4) return ClefKind(clefType);
    return (low + high) / 2.0f < 58.0f ? ClefKind::Bass : ClefKind::Treble;
}

// The octave is that of the written letter, so the alteration is taken off first: 59 spelled as C
// flat gives (59 + 1) / 12 − 1 = 4, while plain B 59 stays in octave 3. spellPitch returns white
// keys only, so the black-key slots of `stepOf` are never read.
Pitch writtenPitch(float pitch, const KeyState& key) {
    const auto s = MusicXMLConversion::spellPitch(int(pitch), key.key, key.direction, key.minor);
    static constexpr std::array<int, 12> stepOf{0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    Pitch p;
    p.step = stepOf[std::size_t(s.pitchClass)];
    p.alter = s.alter;
    p.octave = int(std::floor((double(pitch) - s.alter) / 12.0 - 1.0));
    return p;
}

/// Beams of one measure: runs of equal notes shorter than a quarter, within a beat span (two beats of eighths, one
/// beat of shorter notes, one tuplet), not across a rest, a tie or an overlapping note. Numbered from 1.
void beamMeasure(ScoreMeasure& m) {
    std::vector<std::size_t> group;
    int number = 0;
    // A group of one note gets no beam and uses up no number.
    auto close = [&] {
        if (group.size() >= 2) {
            ++number;
            for (std::size_t i = 0; i < group.size(); ++i) {
                auto& n = m.notes[group[i]];
                n.beam = i == 0 ? BeamMark::Begin : i + 1 == group.size() ? BeamMark::End : BeamMark::Continue;
                n.beamNumber = number;
            }
        }
        group.clear();
    };
    // The stretch of the measure that one beam may cover: 48 divisions for eighths, 24 for
    // sixteenths, 12 for thirty-seconds, and 8 × 3 = 24 for an eighth triplet. A dotted eighth
    // would give 72 and is held to 48.
    auto spanOf = [](const ScoreNote& n) {
        if (n.tupletActual > 0) return Divisions(n.duration * n.tupletActual);
        return std::min<Divisions>(4 * n.duration, 48);
    };
    for (std::size_t i = 0; i < m.notes.size(); ++i) {
        const auto& n = m.notes[i];
        if (n.chord) continue;
        // The type is tested besides the duration because an odd remainder of one or two divisions
        // is short, yet is written as a quarter and can carry no beam.
        const bool beamable = !n.isRest() && n.duration < kDivisionsPerQuarter && n.type >= NoteType::Eighth;
        // A jump in written time ends the group, but the note that jumps may open the next one.
        if (!beamable || n.backup != 0) {
            close();
            if (beamable) group.push_back(i);
            continue;
        }
        if (!group.empty()) {
            const auto& first = m.notes[group.front()];
            const auto& prev = m.notes[group.back()];
            const Divisions span = spanOf(first);
            // Notes share a beam only inside the same span, counted from the bar line: eighths at
            // 36 and 48 fall into spans 0 and 1 and are parted.
            const bool joins = prev.duration == n.duration && prev.tupletActual == n.tupletActual &&
                               prev.onset + prev.duration == n.onset && !prev.tieStart && !n.tieStop &&
                               first.onset / span == n.onset / span;
            if (!joins) close();
        }
        group.push_back(i);
    }
    close();
    // Chord notes share their chord's beam.
    for (std::size_t i = 1; i < m.notes.size(); ++i)
        if (m.notes[i].chord) {
            // Going forwards matters: the third note of a chord copies from the second, which has
            // just received the first one's beam.
            m.notes[i].beam = m.notes[i - 1].beam;
            m.notes[i].beamNumber = m.notes[i - 1].beamNumber;
        }
}

/// Tuplets of one measure: runs of equal tuplet values that fill one tuplet span (rests included), numbered from
/// 101.
void markTuplets(ScoreMeasure& m) {
    int counter = 0;
    std::vector<std::size_t> run;
    auto close = [&] {
        if (!run.empty()) {
            ++counter;
            auto& a = m.notes[run.front()];
            auto& b = m.notes[run.back()];
            // A run left incomplete is closed in the same way, so every run gets both its start
            // and its stop, on one note if need be.
            a.tuplet = run.size() == 1 ? TupletMark::StartStop : TupletMark::Start;
            if (run.size() > 1) b.tuplet = TupletMark::Stop;
            for (auto i : run)
                m.notes[i].tupletNumber = 100 + counter;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < m.notes.size(); ++i) {
        const auto& n = m.notes[i];
        if (n.chord) continue;
        // A plain value or a jump in written time ends the run; a tuplet value that jumps starts a
        // new one.
        if (n.tupletActual == 0 || n.backup != 0) {
            close();
            if (n.tupletActual != 0) run.push_back(i);
            continue;
        }
        if (!run.empty()) {
            const auto& first = m.notes[run.front()];
            const auto& prev = m.notes[run.back()];
            const Divisions span = first.duration * first.tupletActual;
            // Three triplet eighths at 0, 8 and 16 fill the span of 24. The next one, at 24, fails
            // both the count and the span test and opens another tuplet.
            const bool joins = prev.duration == n.duration && prev.onset + prev.duration == n.onset &&
                               int(run.size()) < first.tupletActual && first.onset / span == n.onset / span;
            if (!joins) close();
        }
        run.push_back(i);
    }
    close();
    // Chord notes take the number but not the start or stop mark, which stays on the chord's first
    // note.
    for (std::size_t i = 1; i < m.notes.size(); ++i)
        if (m.notes[i].chord && m.notes[i].tupletActual) m.notes[i].tupletNumber = m.notes[i - 1].tupletNumber;
}

/// Slurs over each run of notes of a measure, up to a rest or a piece continuing a tie; one note gets none.
void slurMeasure(ScoreMeasure& m) {
    constexpr std::size_t none = std::size_t(-1);
    std::size_t first = none, last = none;
    auto close = [&] {
        if (first != none && first != last) {
            m.notes[first].slurStart = true;
            m.notes[last].slurStop = true;
        }
        first = last = none;
    };
    for (std::size_t i = 0; i < m.notes.size(); ++i) {
        const auto& n = m.notes[i];
        if (n.chord) continue;
        // A rest only ends the slur. A piece that continues a tie ends it too, but then becomes
        // the first note of the next run.
        if (n.isRest() || n.tieStop) close();
        if (n.isRest()) continue;
        if (first == none) first = i;
        last = i;
    }
    close();
}

}  // namespace

// Length scale, repeats and title come from the caller, the rest from the settings. The
// transposition is what convertToScore subtracts from sounding pitches to get written ones.
MusicXMLConversionOptions MusicXMLConversionOptions::fromSettings(const OVSettings& s, float durationScale, int repeats,
                                                                  std::string title) {
    MusicXMLConversionOptions o;
    o.durationScale = durationScale;
    o.repeats = repeats;
    o.title = std::move(title);
    o.showAllAccidentals = s.notation_show_all_accidentals;
    o.clefType = static_cast<std::int32_t>(s.notation_clef_type.get());
    o.slurAll = s.notation_slur_all;
    if (s.notation_type.get() == NotationType::MoveableDo) {
        // Brings the key note near zero so that it is written as C with a small shift: 7 becomes
        // −5, and a sounding 67 is written as 67 + 5 = 72. Exactly 6 stays 6, and the cast drops
        // any fraction.
        double r = std::fmod(double(s.key_note.get()), 12.0);
        if (r > 6.0) r -= 12.0;
        o.transposition = std::int32_t(r);
    } else {
        o.transposition = s.transposenote;
    }
    return o;
}

ScoreSource ScoreSource::fromExercise(const DroneSequencePreset& exercise, const QuilAudio::ScaleManager* scales) {
    ScoreSource s;
    s.sequence = exercise.sequence;
    s.rootKey = exercise.root_key;
    auto& seq = s.sequence;
    // A table that is empty or holds no positive step counts as missing.
    const bool hasSteps = std::any_of(seq.scale.cents.begin(), seq.scale.cents.end(), [](double c) { return c > 0.0; });
    if (seq.auto_trans_mode == 2 && !hasSteps) {
        if (seq.scale.name.empty()) seq.scale.name = "Major";
        // Without a manager the name is still filled in, but the steps stay as they were.
        if (scales) {
            const auto info = scales->scaleForName(seq.scale.name);
            seq.scale.cents.assign(info.m_ascending.begin(), info.m_ascending.end());
        }
    }
    return s;
}

// Positive counts sharps, negative flats: major 10 gives −2, minor 9 gives 0. A negative key gives
// 0 instead of wrapping, so callers reduce it first, as makeKey does.
int MusicXMLConversion::fifthsForKey(int key, bool minor) {
    static constexpr std::array<int, 12> major{0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    static constexpr std::array<int, 12> minorKeys{-3, 4, -1, -6, 1, -4, 3, -2, -7, 0, -5, 2};
    const int r = key % 12;
    if (r < 0) return 0;
    return minor ? minorKeys[std::size_t(r)] : major[std::size_t(r)];
}

int MusicXMLConversion::spellingDirection(int fifths) { return fifths > 0 ? 1 : fifths < 0 ? -1 : 0; }

// Returns the pitch class of the white key that is written, with its alteration; the octave is
// left to the caller. A black key becomes the white key below with a sharp, or with `dir` −1 the
// one above with a flat: 10 gives {9, 1} or {11, −1}. `dir` is taken as given and not checked
// against the key.
MusicXMLConversion::Spelling MusicXMLConversion::spellPitch(int pitch, int key, int dir, bool minor) {
    const int p = mod12(pitch);
    const int k = mod12(key);
    if (!kWhiteKey[std::size_t(p)]) return dir >= 0 ? Spelling{p - 1, 1} : Spelling{(p + 1) % 12, -1};
    auto sharpOf = [](int white) { return Spelling{mod12(white - 1), 1}; };
    auto flatOf = [](int white) { return Spelling{mod12(white + 1), -1}; };
    // White keys are respelled only where the key itself has the altered letter. In key 6 major,
    // with direction 1, pitch class 5 becomes {4, 1}, an E sharp.
    if (dir == 1) {
        const bool eSharp = (!minor && (k == 6 || k == 1)) || (minor && (k == 3 || k == 10));
        const bool bSharp = (!minor && k == 1) || (minor && k == 10);
        if (p == 5 && eSharp) return sharpOf(5);
        if (p == 0 && bSharp) return sharpOf(0);
    } else if (dir == -1) {
        const bool cFlat = (!minor && (k == 6 || k == 11)) || (minor && (k == 8 || k == 3));
        const bool fFlat = (!minor && k == 11) || (minor && k == 8);
        if (p == 11 && cFlat) return flatOf(11);
        if (p == 4 && fFlat) return flatOf(4);
    }
    return {p, 0};
}

// Works in divisions from the start of a pass and adds the pass's first measure index only when it
// stores something. The events are rounded once and used again for every pass; only pitch, key and
// clef are worked out afresh. With no repeats the score comes back without measures.
Score MusicXMLConversion::convertToScore(const ScoreSource& source, const MusicXMLConversionOptions& o) {
    const auto& seq = source.sequence;
    Score score;
    score.title = o.title;
    const double bar = double(o.barLength);
    score.repetitionQuarters = seq.getLength(bar) * double(o.durationScale);

    // Events in position order (fermatas are drones held under the others, not written), key changes likewise.
    struct Event {
        Divisions start, length;
        float note;
    };
    std::vector<Event> events;
    // Where the music ends, reckoned before anything is made (and before a position could overflow a division).
    constexpr double kLongest = double(kMaxMeasures) * kMeasureDivisions;
    double end = 0.0;
    for (const auto& [pos, n] : seq.events) {
        if (n.fermata) continue;
        const double reach =
            (pos.absoluteBeat(bar) + n.lengthBeats(bar)) * double(o.durationScale) * kDivisionsPerQuarter;
        if (!(reach <= kLongest)) {  // NaN, too, is too long
            end = kLongest + 1.0;
            break;
        }
        const Divisions len = toDivisions(n.lengthBeats(bar), o.durationScale);
        // An event that rounds to nothing is dropped before it can move `end`, so it adds no
        // measure.
        if (len <= 0) continue;
        end = std::max(end, reach);
        events.push_back({toDivisions(pos.absoluteBeat(bar), o.durationScale), len, n.note});
    }
    // A pass takes at least one measure, even without events. An end at 100 divisions needs 2, so
    // 5000 repeats just fit and 5001 are refused. The product is formed in double, where it cannot
    // overflow an int.
    const double measuresPerPass = std::max(1.0, std::ceil(end / kMeasureDivisions));
    if (end > kLongest || measuresPerPass * std::max(o.repeats, 0) > kMaxMeasures) {
        score.tooLong = true;
        return score;
    }
    // Stable, so events that start together keep the sequence's order, which becomes the order of
    // the chord's notes.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    struct KeyChange {
        Divisions at;
        int key;
        bool minor;
    };
    // Kept in the order of `seq.keys`: the first entry opens each pass, and the later ones must
    // ascend in position for keyFor to find the latest.
    std::vector<KeyChange> keyChanges;
    for (const auto& [pos, k] : seq.keys)
        keyChanges.push_back({toDivisions(pos.absoluteBeat(bar), o.durationScale), k.key, k.minor});

    // Shifted like the notes, so that signature and pitches agree.
    const int baseKey = mod12(source.rootKey - o.transposition);
    int currentKey = baseKey;
    // Starts without sharps or flats: a first pass with 2 fifths records 0 as the key it cancels,
    // one with 0 fifths records nothing.
    int fifthsInForce = 0;
    std::optional<ClefKind> clefInForce;
    float shift = 0.0f;  // the pass's transposition
    int measureNumber = 0;

    for (int r = 0; r < o.repeats; ++r) {
        float low = 0, high = 0;
        seq.getNoteRange(low, high);
        // Added to a sounding pitch or key, this gives the written one. The range is moved by it
        // before the clef is chosen, so a transposed pass may change clef.
        const float written = shift - float(o.transposition);
        const ClefKind clef = clefFor(o.clefType, low + written, high + written);

        // The pass's key: the first key change wherever it stands, else the current key.
        KeyState passKey = keyChanges.empty()
                               ? makeKey(currentKey, false)
                               : makeKey(int(float(keyChanges.front().key) + written), keyChanges.front().minor);
        // Keys in force from each position on, for spelling; the file writes a change at the next bar line.
        std::vector<std::pair<Divisions, KeyState>> keyAt{{0, passKey}};
        // Starts at 1 because the first change already stands at position 0 as the pass's key.
        for (std::size_t i = 1; i < keyChanges.size(); ++i)
            keyAt.emplace_back(keyChanges[i].at, makeKey(int(float(keyChanges[i].key) + written), keyChanges[i].minor));
        // Keeps the last entry at or before `t`. The entry at 0 guarantees an answer for every
        // position of the pass.
        auto keyFor = [&](Divisions t) {
            const KeyState* k = &keyAt.front().second;
            for (const auto& [at, ks] : keyAt)
                if (at <= t) k = &ks;
            return *k;
        };

        // Pieces: rests in the gaps, every event cut at each bar line and into written values, tied.
        std::vector<Piece> pieces;
        int order = 0;
        auto addPieces = [&](Divisions start, Divisions length, std::optional<float> pitch) {
            const int ord = order++;
            std::vector<std::pair<Divisions, Divisions>> parts;
            for (Divisions t = start, end = start + length; t < end;) {
                const Divisions barEnd = (t / kMeasureDivisions + 1) * kMeasureDivisions;
                // A quarter that starts at 84 is cut at 96 into two tied eighths, 84 to 96 and 96
                // to 108.
                Divisions cut = std::min(end, barEnd);
                // A rest that starts off the beat first fills up to the beat.
                if (!pitch && t % kDivisionsPerQuarter != 0)
                    cut = std::min(cut, (t / kDivisionsPerQuarter + 1) * kDivisionsPerQuarter);
                // The values add up to cut − t, so `t` ends exactly on the cut and the outer loop
                // moves on.
                for (Divisions v : splitIntoValues(cut - t)) {
                    parts.emplace_back(t, v);
                    t += v;
                }
            }
            for (std::size_t i = 0; i < parts.size(); ++i) {
                Piece p;
                p.start = parts[i].first;
                p.length = parts[i].second;
                p.pitch = pitch;
                // All parts but the first continue a tie and all but the last start one; rests get
                // neither.
                p.tieStop = i > 0 && pitch.has_value();
                p.tieStart = i + 1 < parts.size() && pitch.has_value();
                p.order = ord;
                pieces.push_back(p);
            }
        };
        // The furthest end reached so far, not the end of the last event. After events 0 to 96 and
        // 24 to 48 it is still 96, so no rest is put under the long note.
        Divisions cursor = 0;
        for (const auto& e : events) {
            if (e.start > cursor) addPieces(cursor, e.start - cursor, std::nullopt);
            // A negative note is a rest. The test uses the raw value, since transposition could
            // carry a low note below zero.
            addPieces(e.start, e.length,
                      e.note < 0.0f ? std::nullopt : std::optional<float>(e.note + shift - float(o.transposition)));
            cursor = std::max(cursor, e.start + e.length);
        }
        // Fills the last bar without moving `cursor`; the pass end is rounded up from it to the
        // same bar line.
        if (cursor % kMeasureDivisions != 0)
            addPieces(cursor, kMeasureDivisions - cursor % kMeasureDivisions, std::nullopt);
        // The later pieces of a long event were added before the events that overlap it, so time
        // order has to be restored. Notes of one onset must also stand side by side for the chord
        // test below.
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const Piece& a, const Piece& b) { return a.start < b.start; });

        // Measures of the pass.
        const Divisions passEnd = std::max<Divisions>(
            kMeasureDivisions, ((cursor + kMeasureDivisions - 1) / kMeasureDivisions) * kMeasureDivisions);
        const std::size_t firstMeasure = score.measures.size();
        for (Divisions t = 0; t < passEnd; t += kMeasureDivisions) {
            ScoreMeasure m;
            m.number = ++measureNumber;
            m.repetition = r;
            score.measures.push_back(std::move(m));
        }
        // Taken only after the pass's measures are all added, because push_back may move the
        // vector and leave a reference dangling.
        auto& opening = score.measures[firstMeasure];
        opening.startsRepetition = true;
        opening.key = KeySignature{passKey.fifths,
                                   passKey.fifths != fifthsInForce ? std::optional<int>(fifthsInForce) : std::nullopt};
        fifthsInForce = passKey.fifths;
        opening.timeSignature = r == 0 && o.writeTimeSignature;
        if (r == 0 || clefInForce != clef) opening.clef = clef;
        clefInForce = clef;
        // Later key changes: written at the first bar line at or after them, while music follows.
        for (std::size_t i = 1; i < keyAt.size(); ++i) {
            // Rounds up to a bar line: a change at 96 goes to measure 1 of the pass, one at 100 to
            // measure 2. Index 0 belongs to the opening key, and a change past the last measure is
            // not written.
            const std::size_t idx = std::size_t((keyAt[i].first + kMeasureDivisions - 1) / kMeasureDivisions);
            if (idx == 0 || firstMeasure + idx >= score.measures.size()) continue;
            auto& m = score.measures[firstMeasure + idx];
            // The fifths in force at that bar line are those of the key written before it.
            int before = passKey.fifths;
            // Stops short of `idx`, so when two changes round to the same bar line the second
            // replaces the first and is still compared with the key before both.
            for (std::size_t j = firstMeasure + 1; j < firstMeasure + idx; ++j)
                if (score.measures[j].key) before = score.measures[j].key->fifths;
            const int f = keyAt[i].second.fifths;
            m.key = KeySignature{f, f != before ? std::optional<int>(before) : std::nullopt};
        }
        // The last signature written in this pass is the one the next pass may have to cancel.
        for (std::size_t j = firstMeasure; j < score.measures.size(); ++j)
            if (score.measures[j].key) fifthsInForce = score.measures[j].key->fifths;

        // Notes.
        Divisions prevStart = -1, xmlCursor = 0;
        std::size_t prevMeasure = firstMeasure;
        for (const auto& p : pieces) {
            const std::size_t mi = firstMeasure + std::size_t(p.start / kMeasureDivisions);
            auto& m = score.measures[mi];
            const Divisions onset = p.start % kMeasureDivisions;
            if (mi != prevMeasure) {
                // −1 matches no onset, so the first piece of a measure never counts as a chord
                // note.
                prevStart = -1;
                xmlCursor = 0;
                prevMeasure = mi;
            }
            ScoreNote n;
            n.onset = onset;
            n.duration = p.length;
            n.chord = onset == prevStart && !m.notes.empty();
            // Measured from the end of the last note that was not a chord note. After a half note
            // at 0, a note at 24 gets 48 − 24 = 24.
            if (!n.chord) n.backup = xmlCursor - onset;  // > 0 back, < 0 forward
            if (const auto* v = valueOfLength(p.length)) {
                n.type = v->type;
                n.dotted = v->dotted;
                n.tupletActual = v->actual;
                n.tupletNormal = v->normal;
            }
            if (p.pitch) {
                n.pitch = writtenPitch(*p.pitch, keyFor(p.start));
                n.cautionary = o.showAllAccidentals && n.pitch->alter != 0;
            }
            n.tieStart = p.tieStart;
            n.tieStop = p.tieStop;
            // Counts from the played length of a pass, not the printed one: if a pass plays 6
            // quarters but fills two measures, start 24 of the second pass sounds at 7.
            n.playOnset = r * score.repetitionQuarters + double(p.start) / kDivisionsPerQuarter;
            if (!n.chord) {
                xmlCursor = onset + p.length;
                prevStart = onset;
            }
            m.notes.push_back(n);
        }
        for (std::size_t j = firstMeasure; j < score.measures.size(); ++j) {
            auto& m = score.measures[j];
            markTuplets(m);
            beamMeasure(m);
            if (o.slurAll) slurMeasure(m);
        }
        score.measures.back().right = r + 1 == o.repeats ? Barline::LightHeavy : Barline::LightLight;

        if (seq.auto_trans_mode != 0) {
            // Assigned, not added, and the key is reckoned from `baseKey`, so nothing accumulates
            // over the passes. With the key locked, the notes move while `currentKey` stays.
            shift = seq.getRepeatTranspose(r + 1);
            if (!seq.auto_trans_lock_key) currentKey = mod12(int(float(baseKey) + shift));
        }
    }
    return score;
}

// An exercise refused as too long is passed on as it is, without measures and with `tooLong` set;
// callers who need to tell it apart use convertToScore.
std::string MusicXMLConversion::convertDroneSequence(const ScoreSource& source,
                                                     const MusicXMLConversionOptions& options) {
    return writeMusicXml(convertToScore(source, options));
}

}  // namespace ov
