#include "model/ExerciseBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "model/BrassInstruments.h"
#include "model/DroneSequencePreset.h"
#include "model/Duration.h"
#include "model/ScoreConversion.h"

// The three exercise builders. An exercise is a series of blocks: for each copy (the pattern written out again for
// automatic transposition), for each segment (a start degree of revolving modes, or a start key of lip slurs), for
// each note length of the list, the segment's line of notes in that length's rhythm. Times are whole ticks of
// 1/5040 quarter until the events are written, so that thirds, fifths and sixths never drift.

namespace ov {
namespace {

using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;
using QuilAudio::DroneSequence;

using Ticks = std::int64_t;
constexpr Ticks kTicksPerQuarter = Duration::kTicksPerQuarter;
constexpr Ticks kTicksPerBar = 4 * kTicksPerQuarter;  // the 4/4 bar that the ending rest can complete
constexpr double kSamePitch = 0.01;
constexpr int kLowestNote = 0;
constexpr int kHighestNote = 127;
constexpr int kSemitones = 12;

// Ranges of `octaves` below one octave, and their tops in semitones.
constexpr int kTonicOnly = -12;
constexpr int kToFourth = -1;
constexpr int kToFifth = -2;
constexpr int kHalfOctave = 0;

enum class Pattern { Up = 0, Down = 1, UpDown = 2, DownUp = 3 };

int floorMod(int a, int b) { return ((a % b) + b) % b; }

/// One note of a segment's line.
struct Element {
    float pitch = 0.0f;
    bool tonic = false;  ///< of the root's pitch class (doubled by "2x Root Length")
};

/// The line of a segment and where it starts from.
struct Segment {
    std::vector<Element> elements;
    int startKey = -1;  ///< lip slurs: the fundamental the segment is played on
};

/// A step of the layout. Rests that follow a note in its figure belong to that note's cell.
enum class ItemKind { Note, CellRest, LeadingRest, FillRest };
struct Item {
    ItemKind kind;
    float pitch;
    Ticks ticks;
    int instance;  ///< which repetition of the figure it lies in
};

/// One slot of a note length's figure.
struct Slot {
    bool rest;
    Ticks ticks;
};

Ticks ticksOf(double quarters) { return static_cast<Ticks>(std::llround(quarters * double(kTicksPerQuarter))); }

bool singleNoteCode(int code) { return code >= 0 && code <= 6; }

/// The figure of a note-length code; a code that can't be played counts as a quarter note.
std::vector<Slot> figureOf(int code) {
    std::vector<Slot> slots;
    bool anyNote = false;
    for (const PatternNote& n : DroneSequencePreset::noteLengthPattern(code)) {
        slots.push_back({n.rest, ticksOf(n.beats)});
        anyNote = anyNote || !n.rest;
    }
    if (!anyNote) return {{false, kTicksPerQuarter}};
    return slots;
}

/// The pattern's line as indexes 0..top (degrees or interval multiples).
std::vector<int> lineOf(int patternId, int top) {
    std::vector<int> line;
    if (top <= 0) return {0};
    const auto up = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            line.push_back(i);
    };
    const auto down = [&](int from, int to) {
        for (int i = from; i >= to; --i)
            line.push_back(i);
    };
    switch (static_cast<Pattern>(patternId)) {
        case Pattern::Up:
            up(0, top);
            break;
        case Pattern::Down:
            down(top, 0);
            break;
        case Pattern::DownUp:
            down(top, 0);
            up(1, top);
            break;
        case Pattern::UpDown:
        default:
            up(0, top);
            down(top - 1, 0);
            break;
    }
    return line;
}

/// An index of a line with the way it is played: descending when lower than the one before it (the first takes
/// the way of the first move).
struct Step {
    int index;
    bool descending;
};

std::vector<Step> withDirections(const std::vector<int>& line) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool down = false;
        if (i > 0)
            down = line[i] < line[i - 1];
        else if (line.size() > 1)
            down = line[1] < line[0];
        steps.push_back({line[i], down});
    }
    return steps;
}

/// Three notes added at each end of a scale: the tonic, third and second before it starts, the third, second and
/// tonic after it ends. The turn takes the way of the end it belongs to and stays inside the line's range.
std::vector<Step> withTurn(const std::vector<Step>& line) {
    const Step first = line.front();
    const int d = line[1].index > first.index ? 1 : -1;
    const Step last = line.back();
    const int e = line[line.size() - 2].index > last.index ? 1 : -1;  // reached by falling: the turn comes from above
    std::vector<Step> out = {first, {first.index + 2 * d, first.descending}, {first.index + d, first.descending}};
    out.insert(out.end(), line.begin(), line.end());
    out.push_back({last.index + 2 * e, last.descending});
    out.push_back({last.index + e, last.descending});
    out.push_back(last);
    return out;
}

/// Every note heard against the line's first note: p x p y p ..., with no unisons.
std::vector<Element> returningToRoot(const std::vector<Element>& line) {
    const Element pivot = line.front();
    std::vector<Element> out = {pivot};
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (std::abs(line[i].pitch - pivot.pitch) < kSamePitch) continue;
        out.push_back(line[i]);
        out.push_back(pivot);
    }
    return out;
}

/// The scale an exercise plays: its own, or Major when it has none.
const QuilAudio::ScaleInfo& scaleOf(const AutoScaleSettings& s) {
    return s.scale.empty() ? QuilAudio::ScaleInfo::defaultScale() : s.scale;
}

int pitchClass(int key) { return floorMod(key, kSemitones); }

/// The tonic: the root's pitch class in the root's octave (C4 = 60).
int rootNote(const DroneSequencePreset& p) { return pitchClass(p.root_key) + kSemitones * p.root_octave + kSemitones; }

/// The semitone limit of a range below an octave, or −1 for a range of whole octaves.
int partialRangeLimit(int octaves) {
    switch (octaves) {
        case kTonicOnly:
            return 0;
        case kToFourth:
            return 5;
        case kToFifth:
            return 7;
        case kHalfOctave:
            return 6;
        default:
            return -1;
    }
}

int wholeOctaves(int octaves) { return octaves >= 1 && octaves <= 7 ? octaves : 1; }

bool sameLine(const std::vector<Element>& line, float pitch) {
    return !line.empty() && std::abs(line.back().pitch - pitch) < kSamePitch;
}

// ----------------------------------------------------------------------------------------------------------------
// Lines of the three kinds.

std::vector<Segment> scaleSegments(const DroneSequencePreset& p) {
    const AutoScaleSettings& s = p.autoScale;
    const QuilAudio::ScaleInfo& scale = scaleOf(s);
    const int e = scale.numDegrees();
    const float root = float(rootNote(p));
    if (e < 1) return {{{{root, true}}, -1}};  // a scale of one entry: the tonic alone

    const auto& A = scale.m_ascending;
    const bool ownDescending = int(scale.m_descending.size()) == scale.size();
    const float period = A[std::size_t(e)];
    const auto descendingFromTop = [&](int j) {  // cents below the period of degree j, coming down
        return ownDescending ? scale.m_descending[std::size_t(e - j)] : period - A[std::size_t(j)];
    };
    int top = e * wholeOctaves(s.octaves);
    if (const int limit = partialRangeLimit(s.octaves); limit >= 0) {
        top = 0;
        for (int j = 0; j <= e; ++j)
            if (std::lround(A[std::size_t(j)] / 100.0f) <= limit) top = j;
    }
    const std::vector<Step> base = withDirections(lineOf(s.pattern_id, top));

    const int shiftStep = s.incr_degree;
    const int segmentCount = shiftStep != 0 ? e * std::clamp(p.incr_octlimit, 1, 4) + 1 : 1;
    std::vector<Segment> segments;
    for (int seg = 0; seg < segmentCount; ++seg) {
        const int start = seg * shiftStep;
        std::vector<Step> line = base;
        for (Step& st : line)
            st.index += start;
        if (s.galamian_turnaround && top >= 2 && e >= 3) line = withTurn(line);
        std::vector<Element> elements;
        for (const Step& st : line) {
            const int k = int(std::floor(double(st.index) / e));
            const int j = st.index - k * e;
            const float cents =
                st.descending ? float(k + 1) * period - descendingFromTop(j) : float(k) * period + A[std::size_t(j)];
            elements.push_back({root + cents / 100.0f, floorMod(st.index - start, e) == 0});
        }
        if (s.return_to_root) elements = returningToRoot(elements);
        segments.push_back({std::move(elements), -1});
    }
    return segments;
}

std::vector<Segment> intervalSegments(const DroneSequencePreset& p) {
    const AutoScaleSettings& s = p.autoScale;
    const float root = float(rootNote(p));
    const int step = std::abs(s.override_interval);
    int limit = partialRangeLimit(s.octaves);
    if (limit < 0) limit = kSemitones * wholeOctaves(s.octaves);
    const int top = step == 0 ? 0 : limit / step;  // a step of nothing never climbs: the tonic alone
    std::vector<Step> line = withDirections(lineOf(s.pattern_id, top));
    if (s.galamian_turnaround && top >= 2) line = withTurn(line);
    std::vector<Element> elements;
    for (const Step& st : line)
        elements.push_back({root + float(st.index * step), floorMod(st.index * step, kSemitones) == 0});
    if (s.return_to_root) elements = returningToRoot(elements);
    return {{std::move(elements), -1}};
}

std::vector<Segment> harmonicSegments(const DroneSequencePreset& p) {
    const AutoScaleSettings& s = p.autoScale;
    std::vector<int> partials;
    for (const int h : s.HarmonicSeriesList)
        if (h >= 0 && h <= 15) partials.push_back(h);
    if (partials.empty()) partials = {1};
    if (s.harmonic_intermediate) {
        std::vector<int> passing = {partials.front()};
        for (std::size_t i = 1; i < partials.size(); ++i) {
            const int a = partials[i - 1];
            const int b = partials[i];
            for (int h = a + (b > a ? 1 : -1); h != b && std::abs(b - a) > 1; h += b > a ? 1 : -1)
                passing.push_back(h);
            passing.push_back(b);
        }
        partials = std::move(passing);
    }
    std::vector<int> keys;
    for (const int k : s.HarmonicSeriesStartKeys)
        if (k >= kLowestNote && k <= kHighestNote) keys.push_back(k);
    if (keys.empty()) keys = {brassFallbackStartKey(s.brass_family)};
    std::vector<Segment> segments;
    for (const int key : keys) {
        Segment seg{{}, key};
        for (const int h : partials)
            seg.elements.push_back({harmonicPartialOffset(h, float(key)), false});
        segments.push_back(std::move(seg));
    }
    return segments;
}

// ----------------------------------------------------------------------------------------------------------------
// Layout.

/// Lays out one block: its notes, each played `repeats` times, in the figure's rhythm, completing the figure's last
/// repetition with rests. Tonics' cells are doubled when asked.
void layOut(const std::vector<Element>& notes, const std::vector<Slot>& figure, int repeats, bool doubleTonic,
            int& instance, std::vector<Item>& out) {
    const std::size_t count = notes.size() * std::size_t(repeats);
    std::size_t next = 0;
    while (next < count) {
        ++instance;
        Ticks factor = 0;  // 0 before the first note of the repetition: its rests lead into it
        for (const Slot& slot : figure) {
            if (slot.rest) {
                out.push_back({factor ? ItemKind::CellRest : ItemKind::LeadingRest, -1.0f,
                               slot.ticks * std::max<Ticks>(1, factor), instance});
            } else if (next < count) {
                const Element& n = notes[next / std::size_t(repeats)];
                ++next;
                factor = doubleTonic && n.tonic ? 2 : 1;
                out.push_back({ItemKind::Note, n.pitch, slot.ticks * factor, instance});
            } else {
                factor = 0;
                out.push_back({ItemKind::FillRest, -1.0f, slot.ticks, instance});
            }
        }
    }
}

/// The first note's cell becomes one plain note of `code`, the rests leading into it dropped.
void setFirstLength(std::vector<Item>& items, int code) {
    const auto first = std::find_if(items.begin(), items.end(), [](const Item& i) { return i.kind == ItemKind::Note; });
    if (first == items.end()) return;
    first->ticks = ticksOf(DroneSequencePreset::noteLengthPattern(code).front().beats);
    auto end = first + 1;
    while (end != items.end() && end->kind == ItemKind::CellRest && end->instance == first->instance)
        ++end;
    items.erase(first + 1, end);
    const int instance = first->instance;
    std::erase_if(items,
                  [instance](const Item& i) { return i.kind == ItemKind::LeadingRest && i.instance == instance; });
}

/// The last note's cell becomes one plain note of `code`, and its figure is not completed.
void setLastLength(std::vector<Item>& items, int code) {
    const auto last =
        std::find_if(items.rbegin(), items.rend(), [](const Item& i) { return i.kind == ItemKind::Note; });
    if (last == items.rend()) return;
    last->ticks = ticksOf(DroneSequencePreset::noteLengthPattern(code).front().beats);
    const int instance = last->instance;
    auto it = last.base();  // just after the last note
    auto end = it;
    while (end != items.end() && end->instance == instance)
        ++end;
    items.erase(it, end);
}

struct Build {
    std::vector<Item> items;
    /// Where each segment's run of blocks starts and ends (ticks), with its start key.
    struct Run {
        Ticks start, end;
        int startKey;
    };
    std::vector<Run> runs;
};

Ticks totalTicks(const std::vector<Item>& items) {
    Ticks t = 0;
    for (const Item& i : items)
        t += i.ticks;
    return t;
}

Build layOutBlocks(const DroneSequencePreset& p, const std::vector<Segment>& segments, bool loop, int unitsPerQ,
                   bool useTonics) {
    const AutoScaleSettings& s = p.autoScale;
    const DroneSequence& seq = p.sequence;
    std::vector<int> passes = s.NoteLengthList;
    if (passes.empty()) passes = {s.note_length_id};
    std::vector<std::vector<Slot>> figures;
    for (const int code : passes)
        figures.push_back(figureOf(code));
    const int copies = seq.auto_trans_mode != 0 ? std::clamp(seq.auto_trans_repeat, 1, 100) : 1;
    const int perCopy = int(segments.size() * passes.size());
    const int blockCount = copies * perCopy;
    const auto segmentOf = [&](int b) -> const Segment& {
        return segments[std::size_t((b % perCopy) / int(passes.size()))];
    };
    const bool loopSeam = loop && seq.auto_trans_mode == 0 && s.end_rest_beats == 0.0f;
    const int repeats = std::max(1, s.repeat_note);
    const bool doubleTonic = useTonics && s.double_len_tonic;
    const Ticks maxTicks = ticksOf(kExerciseMaxUnits / unitsPerQ);

    Build build;
    std::vector<std::size_t> blockStart;
    int instance = 0;
    // The block's notes, without the last one when the next block starts on it (unless the last note is kept).
    const auto notesOf = [&](int b, bool last) {
        std::vector<Element> notes = segmentOf(b).elements;
        const bool joined = last ? loopSeam && sameLine(notes, segmentOf(0).elements.front().pitch)
                                 : sameLine(notes, segmentOf(b + 1).elements.front().pitch);
        if (joined && !s.ensure_last && notes.size() >= 2) notes.pop_back();
        return notes;
    };
    Ticks ticks = 0;
    int b = 0;
    for (; b < blockCount; ++b) {
        const std::size_t before = build.items.size();
        layOut(notesOf(b, b + 1 == blockCount), figures[std::size_t(b % int(passes.size()))], repeats, doubleTonic,
               instance, build.items);
        const Ticks added = totalTicks({build.items.begin() + std::ptrdiff_t(before), build.items.end()});
        if (b > 0 && (build.items.size() > std::size_t(kExerciseMaxEvents) || ticks + added > maxTicks)) {
            build.items.resize(before);
            break;
        }
        blockStart.push_back(before);
        ticks += added;
    }
    if (b < blockCount && b > 0) {
        // The size limit ended the exercise early: its last block now meets the start of the exercise.
        const int lastBlock = b - 1;
        build.items.resize(blockStart.back());
        layOut(notesOf(lastBlock, true), figures[std::size_t(lastBlock % int(passes.size()))], repeats, doubleTonic,
               instance, build.items);
        b = lastBlock + 1;
    }
    // Runs of one segment (blocks of one start key or start degree in one copy).
    const std::size_t written = std::size_t(b);
    Ticks at = 0;
    for (std::size_t i = 0; i < written; ++i) {
        const std::size_t from = blockStart[i];
        const std::size_t to = i + 1 < written ? blockStart[i + 1] : build.items.size();
        const Ticks len =
            totalTicks({build.items.begin() + std::ptrdiff_t(from), build.items.begin() + std::ptrdiff_t(to)});
        const bool newRun = i % passes.size() == 0;
        if (newRun) build.runs.push_back({at, at, segmentOf(int(i)).startKey});
        at += len;
        build.runs.back().end = at;
    }
    return build;
}

// ----------------------------------------------------------------------------------------------------------------
// Writing the sequence.

void writeSequence(DroneSequencePreset& p, Build build, bool loop, int unitsPerQ, const std::vector<DroneKey>& keys,
                   bool dronesPerRun) {
    const AutoScaleSettings& s = p.autoScale;
    if (const int first = s.first_note_length_id; singleNoteCode(first)) setFirstLength(build.items, first);
    if (const int last = s.last_note_length_id; singleNoteCode(last)) setLastLength(build.items, last);

    // The ending rest, the rest of the bar, and whatever completes the last unit.
    Ticks total = totalTicks(build.items);
    Ticks rest = ticksOf(std::max(0.0, double(s.end_rest_beats)));
    if (s.pad_rests_bar) rest += (kTicksPerBar - (total + rest) % kTicksPerBar) % kTicksPerBar;
    const Ticks unit = kTicksPerQuarter / unitsPerQ;
    rest += (unit - (total + rest) % unit) % unit;
    if (rest > 0) build.items.push_back({ItemKind::FillRest, -1.0f, rest, 0});
    total += rest;
    if (!build.runs.empty()) build.runs.back().end = total;

    // Drones: fermatas under each run (lip slurs, on its start key) or under the whole exercise.
    struct Drone {
        float note;
        Ticks start, length;
    };
    std::vector<Drone> drones;
    if (p.enable_drones && !p.DroneIntervalList.empty()) {
        std::vector<int> intervals;
        for (const int v : p.DroneIntervalList)
            if (std::find(intervals.begin(), intervals.end(), v) == intervals.end()) intervals.push_back(v);
        const auto add = [&](float root, Ticks start, Ticks length) {
            for (const int v : intervals)
                drones.push_back({root + float(v), start, length});
        };
        if (dronesPerRun) {
            for (const auto& run : build.runs)
                add(float(run.startKey + kSemitones), run.start, run.end - run.start);
        } else {
            add(float(rootNote(p)), 0, total);
        }
    }

    // The whole exercise moves by octaves into the MIDI range; a note that still lies outside is folded in.
    float low = 1000.0f, high = -1000.0f;
    for (const Item& i : build.items)
        if (i.kind == ItemKind::Note) low = std::min(low, i.pitch), high = std::max(high, i.pitch);
    for (const Drone& d : drones)
        low = std::min(low, d.note), high = std::max(high, d.note);
    float shift = 0.0f;
    if (high > kHighestNote)
        shift = -float(kSemitones) * std::ceil((high - kHighestNote) / float(kSemitones));
    else if (low < kLowestNote)
        shift = float(kSemitones) * std::ceil((kLowestNote - low) / float(kSemitones));
    const auto inRange = [shift](float note) {
        note += shift;
        while (note > kHighestNote)
            note -= kSemitones;
        while (note < kLowestNote)
            note += kSemitones;
        return note;
    };

    DroneSequence& seq = p.sequence;
    seq.events.clear();
    seq.keys.clear();
    seq.dynamics.clear();
    const double unitsPerTick = double(unitsPerQ) / double(kTicksPerQuarter);
    const auto units = [unitsPerTick](Ticks t) { return double(t) * unitsPerTick; };
    for (const Drone& d : drones) {
        DroneNote n;
        n.note = inRange(d.note);
        n.lenBeat = units(d.length);
        n.fermata = true;
        seq.events.emplace(DroneNotePos{0, units(d.start)}, n);
    }
    applyDroneLevel(p);
    Ticks at = 0;
    for (std::size_t i = 0; i < build.items.size();) {
        const Item& item = build.items[i];
        Ticks length = item.ticks;
        std::size_t next = i + 1;
        if (item.kind != ItemKind::Note)
            for (; next < build.items.size() && build.items[next].kind != ItemKind::Note; ++next)
                length += build.items[next].ticks;
        if (length > 0) {
            DroneNote n;
            n.note = item.kind == ItemKind::Note ? inRange(item.pitch) : -1.0f;
            n.lenBeat = units(length);
            seq.events.emplace(DroneNotePos{0, units(at)}, n);
        }
        at += length;
        i = next;
    }
    for (std::size_t k = 0; k < keys.size() && k < std::max<std::size_t>(1, build.runs.size()); ++k) {
        const Ticks start = build.runs.empty() ? 0 : build.runs[k].start;
        if (!seq.keys.empty() && seq.keys.rbegin()->second == keys[k]) continue;
        seq.keys.emplace(DroneNotePos{0, units(start)}, keys[k]);
    }
    const QuilAudio::ScaleInfo& scale = scaleOf(s);
    seq.scale.name = scale.m_name;
    seq.scale.cents.assign(scale.m_ascending.begin(), scale.m_ascending.end());
    seq.pos_mode = static_cast<std::int32_t>(QuilAudio::DronePositionMode::Absolute);
    seq.fixed_length = units(total);
    seq.repeat_count = seq.repeatCycle();
    seq.repeat_forever = loop;
}

DroneKey keyOf(int key, bool minor) {
    DroneKey k;
    k.key = pitchClass(key);
    k.minor = minor;
    k.sharp = MusicXMLConversion::fifthsForKey(k.key, minor) >= 0;
    return k;
}

bool hasDegreeNear(const QuilAudio::ScaleInfo& scale, float cents) {
    return std::any_of(scale.m_ascending.begin(), scale.m_ascending.end(),
                       [cents](float c) { return std::abs(c - cents) <= 50.0f; });
}

}  // namespace

int unitsPerQuarter(int code) {
    switch (code) {
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
            return 6;
        default:
            return 1;
    }
}

int patternNoteLength(const AutoScaleSettings& s) {
    const auto single = [](int code) { return code >= kFirstRhythmCode ? kQuarterNoteCode : code; };
    if (s.NoteLengthList.empty()) return single(s.note_length_id);
    int longest = single(s.NoteLengthList.front());
    for (const std::int32_t code : s.NoteLengthList)
        if (code < kFirstRhythmCode && code > longest) longest = code;
    return longest;
}

int longestNoteLength(const AutoScaleSettings& s) {
    int longest = patternNoteLength(s);
    for (const std::int32_t edge : {s.first_note_length_id, s.last_note_length_id})
        if (edge != -1 && edge < kFirstRhythmCode && edge > longest) longest = edge;
    return std::max(longest, kQuarterNoteCode);
}

double exerciseDurationScale(const DroneSequencePreset& exercise) {
    return 1.0 / unitsPerQuarter(longestNoteLength(exercise.autoScale));
}

void applyDroneLevel(DroneSequencePreset& exercise) {
    const float gain = std::pow(10.0f, std::clamp(exercise.drone_main_level, -96.0f, 0.0f) / 20.0f);
    const float velocity = gain < 1.0f ? gain : -1.0f;  // unset: as loud as the notes
    for (auto& [pos, n] : exercise.sequence.events)
        if (n.fermata) n.velocity = n.midVelocity = n.endVelocity = velocity;
}

void DroneSequencePreset::buildScaleExercise(bool loop, int longest) {
    const int u = unitsPerQuarter(longest);
    const QuilAudio::ScaleInfo& scale = scaleOf(autoScale);
    const bool minor = hasDegreeNear(scale, 300.0f) && !hasDegreeNear(scale, 400.0f);
    writeSequence(*this, layOutBlocks(*this, scaleSegments(*this), loop, u, true), loop, u, {keyOf(root_key, minor)},
                  false);
}

void DroneSequencePreset::buildIntervalExercise(bool loop, int longest) {
    const int u = unitsPerQuarter(longest);
    writeSequence(*this, layOutBlocks(*this, intervalSegments(*this), loop, u, true), loop, u, {keyOf(root_key, false)},
                  false);
}

void DroneSequencePreset::buildHarmonicSeriesExercise(bool loop, int longest) {
    const int u = unitsPerQuarter(longest);
    Build build = layOutBlocks(*this, harmonicSegments(*this), loop, u, false);
    std::vector<DroneKey> keys;
    for (const auto& run : build.runs)
        keys.push_back(keyOf(run.startKey, false));
    writeSequence(*this, std::move(build), loop, u, keys, true);
}

}  // namespace ov
