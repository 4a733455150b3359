/*
 * Checks the scale, interval and harmonic series builders of DroneSequencePreset, which turn its
 * settings into a timed sequence of notes, rests and held drones. The worked examples start from
 * base(), change some settings, run one builder through build() and compare the result with notes
 * spelled out as text and parsed by events(). Positions and lengths are in units whose size
 * follows from the note lengths in use, so a quarter is 1 unit in one example and 2 or 4 in
 * another. Random settings and an oversized exercise then test rules that have to hold whatever
 * the settings are.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"

// The worked examples of the exercise builders: each row's notes are written out by hand from the musical rules
// (the scale's steps, the pattern, the rhythm of the note length), not taken from a build.

namespace ov {
namespace {

using QuilAudio::DroneKey;
using QuilAudio::DroneNote;
using QuilAudio::DroneNotePos;

// Selects the builder in build(). The random test casts the numbers 0 to 2 to this type, so the
// values have to stay contiguous from 0.
enum class Kind { Scale, Interval, Harmonic };

// Steps are in cents above the root, 100 to a semitone, and end with the octave at 1200. Without a
// descending list setDescending is not called.
QuilAudio::ScaleInfo scale(const char* name, std::vector<float> ascending, std::vector<float> descending = {}) {
    QuilAudio::ScaleInfo s;
    s.m_name = name;
    EXPECT_TRUE(s.setAscending(std::move(ascending)));
    if (!descending.empty()) {
        EXPECT_TRUE(s.setDescending(std::move(descending)));
    }
    return s;
}

const QuilAudio::ScaleInfo kMajor = scale("Major", {0, 200, 400, 500, 700, 900, 1100, 1200});

/// The base settings of the examples: C major from C4, up and down one octave in quarters.
DroneSequencePreset base() {
    // Key 0 in octave 4 is MIDI note 60. The pattern, range and note length stay at the preset's
    // defaults, which the examples show to be up and down, one octave and quarters.
    DroneSequencePreset p;
    p.autoScale.scale = kMajor;
    p.root_key = 0;
    p.root_octave = 4;
    return p;
}

/// One event as the test writes it: a note (or −1 for a rest) and its length in units; fermatas are the drones.
struct Ev {
    double pos;
    float note;
    double len;
    bool fermata = false;
    bool operator==(const Ev& o) const {
        // Positions are running sums of fractions such as 0.75, so they and the lengths get a
        // small tolerance; pitches must match exactly.
        return std::abs(pos - o.pos) < 1e-9 && note == o.note && std::abs(len - o.len) < 1e-9 && fermata == o.fermata;
    }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << (e.fermata ? "F" : "") << (e.note < 0 ? std::string("r") : std::to_string(int(e.note))) << "/" << e.len
              << "@" << e.pos;
}

/// Events from "60 62 64/2 r/0.25 ...": a token without a length takes `unit`; positions add up from 0.
std::vector<Ev> events(const std::string& text, double unit = 1.0) {
    std::vector<Ev> out;
    std::istringstream in(text);
    std::string tok;
    double pos = 0.0;
    while (in >> tok) {
        const auto slash = tok.find('/');
        // Without a slash the position is npos, and substr then returns the whole token.
        const std::string pitch = tok.substr(0, slash);
        const double len = slash == std::string::npos ? unit : std::stod(tok.substr(slash + 1));
        // The fermata flag stays false, so the result compares with melody notes and rests, not
        // with drones. "60/.75 r/.25 62" gives the positions 0, 0.75 and 1.
        out.push_back({pos, pitch == "r" ? -1.0f : std::stof(pitch), len});
        pos += len;
    }
    return out;
}

// Splits a sequence into its two layers: the melody with its rests (false) or the held drones
// (true), which lie over the same stretch of time. Each keeps the order of the sequence.
std::vector<Ev> notesOf(const QuilAudio::DroneSequence& s, bool fermatas) {
    std::vector<Ev> out;
    for (const auto& [pos, n] : s.events)
        if (n.fermata == fermatas) out.push_back({pos.beat, n.note, n.lenBeat, n.fermata});
    return out;
}

// The longest argument fixes the unit in which the builder counts; callers must derive it from the
// same settings they build with.
void build(DroneSequencePreset& p, Kind kind, bool loop, int longest) {
    switch (kind) {
        case Kind::Scale:
            p.buildScaleExercise(loop, longest);
            break;
        case Kind::Interval:
            p.buildIntervalExercise(loop, longest);
            break;
        case Kind::Harmonic:
            p.buildHarmonicSeriesExercise(loop, longest);
            break;
    }
}

struct Example {
    const char* name;
    Kind kind;
    // Applied to a fresh base() before the build, so an example lists just its differences.
    std::function<void(DroneSequencePreset&)> set;
    bool loop;
    int longest;  // g, as the commit computes it
    std::string expected;
    // Expected total in units, rests included; compared with both fixed_length and getLength.
    double T;
};

TEST(ExerciseBuilders, WorkedExamples) {
    // Pattern 0 climbs and stops at the top, and pattern 1 in the table comes down.
    auto up = [](DroneSequencePreset& p) { p.autoScale.pattern_id = 0; };
    // Eight notes up and seven down, the top note sounding once, make 15. When looped, the closing
    // 60 is dropped because the next round begins with it, leaving 14, unless ensure_last keeps
    // it.
    const std::string upDown = "60 62 64 65 67 69 71 72 71 69 67 65 64 62 60";
    const Example examples[] = {
        {"1 up", Kind::Scale, up, false, 2, "60 62 64 65 67 69 71 72", 8},
        {"2 up and down", Kind::Scale, [](auto&) {}, false, 2, upDown, 15},
        {"3 looped", Kind::Scale, [](auto&) {}, true, 2, "60 62 64 65 67 69 71 72 71 69 67 65 64 62", 14},
        {"3 looped, last note kept", Kind::Scale, [](auto& p) { p.autoScale.ensure_last = true; }, true, 2, upDown, 15},
        {"4 two octaves in eighths", Kind::Scale,
         [](auto& p) {
             p.autoScale.octaves = 2;
             p.autoScale.note_length_id = 3;
         },
         false, 3, "60 62 64 65 67 69 71 72 74 76 77 79 81 83 84 83 81 79 77 76 74 72 71 69 67 65 64 62 60", 29},
        {"5 down", Kind::Scale, [](auto& p) { p.autoScale.pattern_id = 1; }, false, 2, "72 71 69 67 65 64 62 60", 8},
        {"6 return to root", Kind::Scale, [](auto& p) { p.autoScale.return_to_root = true; }, false, 2,
         "60 62 60 64 60 65 60 67 60 69 60 71 60 72 60 71 60 69 60 67 60 65 60 64 60 62 60", 27},
        {"7 Galamian turn", Kind::Scale, [](auto& p) { p.autoScale.galamian_turnaround = true; }, false, 2,
         "60 64 62 60 62 64 65 67 69 71 72 71 69 67 65 64 62 60 64 62 60", 21},
        {"8 tonics doubled, looped", Kind::Scale,
         [](auto& p) {
             // Both tonics last two units: 2 + 6 + 2 + 6 = 16, with the final 60 left to the loop.
             p.autoScale.double_len_tonic = true;
             p.autoScale.note_length_id = 3;
         },
         true, 3, "60/2 62 64 65 67 69 71 72/2 71 69 67 65 64 62", 16},
        {"9 minor arpeggio", Kind::Scale,
         [](auto& p) {
             p.autoScale.scale = scale("Minor Triad", {0, 300, 700, 1200});
             p.root_key = 9;
             p.root_octave = 3;
             p.autoScale.octaves = 2;
             p.autoScale.note_length_id = 4;
         },
         false, 4, "57 60 64 69 72 76 81 76 72 69 64 60 57", 13},
        {"10 melodic minor", Kind::Scale,
         [](auto& p) {
             // The second list is measured downwards from the octave: 0, 200 and 400 below 72 are
             // 72, 70 and 68. That gives the lowered seventh and sixth on the way down.
             p.autoScale.scale = scale("Melodic Minor", {0, 200, 300, 500, 700, 900, 1100, 1200},
                                       {0, 200, 400, 500, 700, 900, 1000, 1200});
         },
         false, 2, "60 62 63 65 67 69 71 72 70 68 67 65 63 62 60", 15},
        {"11 lip slurs", Kind::Harmonic,
         [](auto& p) {
             p.autoScale.brass_family = 100;
             p.autoScale.brass_inst = 100;
             // The entries count partials from 0, the fundamental. From start key 46, entry 1 is
             // an octave up at 58 and entry 5 is 31 semitones up at 77. The partials between are
             // filled in, giving nine notes per start key.
             p.autoScale.HarmonicSeriesList = {1, 5, 1};
             p.autoScale.HarmonicSeriesStartKeys = {46, 45};
         },
         false, 2, "58 65 70 74 77 74 70 65 58 57 64 69 73 76 73 69 64 57", 18},
        {"11 lip slurs without the partials between", Kind::Harmonic,
         [](auto& p) {
             // Just the listed partials sound, so three notes remain per start key.
             p.autoScale.harmonic_intermediate = false;
             p.autoScale.HarmonicSeriesList = {1, 5, 1};
             p.autoScale.HarmonicSeriesStartKeys = {46, 45};
         },
         false, 2, "58 77 58 57 76 57", 6},
        {"12 rests and transposed repeats", Kind::Scale,
         [](auto& p) {
             // Range -2 reaches the fifth and -1 further down reaches the fourth. Length 170
             // sounds for 0.75 and rests for 0.25, so the three beats of end rest join the last
             // short rest as 3.25: nine beats plus three make 12. The transposed repeats are not
             // written out.
             p.autoScale.octaves = -2;
             p.autoScale.note_length_id = 170;
             p.autoScale.end_rest_beats = 3.0f;
             p.sequence.auto_trans_mode = 1;
             p.sequence.auto_trans_value = 2;
             p.sequence.auto_trans_octlimit = 1;
             p.sequence.auto_trans_countlimit = 2;
         },
         false, 2,
         "60/.75 r/.25 62/.75 r/.25 64/.75 r/.25 65/.75 r/.25 67/.75 r/.25 65/.75 r/.25 64/.75 r/.25 62/.75 r/.25 "
         "60/.75 r/3.25",
         12},
        {"13 one-degree scale", Kind::Scale,
         [](auto& p) {
             // The octave is the sole step, so two octaves up and down take five notes.
             p.autoScale.scale = scale("Octaves", {0, 1200});
             p.autoScale.octaves = 2;
         },
         false, 2, "60 72 84 72 60", 5},
        {"13 a scale of one entry", Kind::Scale,
         [](auto& p) {
             // Written straight into the fields, without setAscending. With no step to climb, the
             // exercise is the root alone.
             p.autoScale.scale.m_ascending = {0};
             p.autoScale.scale.m_descending = {0};
         },
         false, 2, "60", 1},
        {"14 above the MIDI range", Kind::Scale,
         [](auto& p) {
             // The root would be 120 and the top 144, beyond MIDI's 127, so the whole exercise
             // comes out two octaves lower, from 96 to 120.
             p.root_octave = 9;
             p.autoScale.pattern_id = 0;
             p.autoScale.octaves = 2;
         },
         false, 2, "96 98 100 101 103 105 107 108 110 112 113 115 117 119 120", 15},
        {"15 tonic only, whole note, looped", Kind::Scale,
         [](auto& p) {
             // Range -12 means the tonic alone. A loop normally gives up its last note, but this
             // one stays, as nothing would be left. The unit remains a quarter, so the whole note
             // lasts 4.
             p.autoScale.octaves = -12;
             p.autoScale.note_length_id = 0;
         },
         true, 2, "60/4", 4},
        {"16 tonic only in three lengths", Kind::Scale,
         [](auto& p) {
             // One pass per listed length: 4 + 2 + 1 = 7 units. Here the repeated tonic is not
             // dropped between passes.
             p.autoScale.octaves = -12;
             p.autoScale.NoteLengthList = {0, 1, 2};
         },
         false, 2, "60/4 60/2 60/1", 7},
        {"17 to the fourth", Kind::Scale, [](auto& p) { p.autoScale.octaves = -1; }, false, 2, "60 62 64 65 64 62 60",
         7},
        {"17 half an octave", Kind::Scale, [](auto& p) { p.autoScale.octaves = 0; }, false, 2, "60 62 64 65 64 62 60",
         7},
        {"18 stacked fifths", Kind::Interval,
         [](auto& p) {
             // Fifths are stacked while they fit under the two octaves: 81 is below 84, the next
             // one, 88, is not.
             p.autoScale.override_interval = 7;
             p.autoScale.octaves = 2;
         },
         false, 2, "60 67 74 81 74 67 60", 7},
        {"19 thirds against the root", Kind::Interval,
         [](auto& p) {
             // The root follows each step, and the steps end at 72, exactly one octave up.
             p.autoScale.override_interval = 4;
             p.autoScale.pattern_id = 0;
             p.autoScale.return_to_root = true;
         },
         false, 2, "60 64 60 68 60 72 60", 7},
        {"20 an interval of nothing", Kind::Interval, [](auto& p) { p.autoScale.override_interval = 0; }, false, 2,
         "60", 1},
        {"20 minor thirds given downwards", Kind::Interval, [](auto& p) { p.autoScale.override_interval = -3; }, false,
         2, "60 63 66 69 72 69 66 63 60", 9},
        {"21 quarters then eighths", Kind::Scale,
         [](auto& p) {
             // The eighth sets the unit, so the quarter pass takes 8 * 2 units and the eighth pass
             // 8, in all 24. An upward pass ends on 72 and the next starts on 60, so no note is
             // shared between them.
             p.autoScale.pattern_id = 0;
             p.autoScale.NoteLengthList = {2, 3};
         },
         false, 3, "60/2 62/2 64/2 65/2 67/2 69/2 71/2 72/2 60 62 64 65 67 69 71 72", 24},
        {"22 first and last notes longer", Kind::Scale,
         [](auto& p) {
             p.autoScale.pattern_id = 0;
             // In eighths the half note at the start is 4 units and the whole note at the end 8;
             // with six notes between them that makes 18.
             p.autoScale.note_length_id = 3;
             p.autoScale.first_note_length_id = 1;
             p.autoScale.last_note_length_id = 0;
         },
         false, 3, "60/4 62 64 65 67 69 71 72/8", 18},
        {"22 a shorter last note", Kind::Scale,
         [](auto& p) {
             p.autoScale.pattern_id = 0;
             // The sixteenth at the end makes the unit finer for the whole exercise: seven
             // quarters of 4 units and one of 1 make 29.
             p.autoScale.last_note_length_id = 5;
         },
         false, 5, "60/4 62/4 64/4 65/4 67/4 69/4 71/4 72/1", 29},
        {"23 dotted eighth and sixteenth", Kind::Scale,
         [](auto& p) {
             p.autoScale.pattern_id = 0;
             // The code stands for a figure of two lengths, 0.75 and 0.25, that repeats through
             // the notes; four figures fill 4 beats.
             p.autoScale.note_length_id = 550;
         },
         false, 2, "60/.75 62/.25 64/.75 65/.25 67/.75 69/.25 71/.75 72/.25", 4},
        {"25 a mode on every degree", Kind::Scale,
         [](auto& p) {
             p.autoScale.pattern_id = 0;
             // Each segment starts one scale degree higher, from 60 up to the octave at 72. Eight
             // segments of eight notes make 64.
             p.autoScale.incr_degree = 1;
             p.incr_octlimit = 1;
         },
         false, 2,
         "60 62 64 65 67 69 71 72 62 64 65 67 69 71 72 74 64 65 67 69 71 72 74 76 65 67 69 71 72 74 76 77 "
         "67 69 71 72 74 76 77 79 69 71 72 74 76 77 79 81 71 72 74 76 77 79 81 83 72 74 76 77 79 81 83 84",
         64},
        {"26 written out twice for transposition", Kind::Scale,
         [](auto& p) {
             p.sequence.auto_trans_mode = 1;
             p.sequence.auto_trans_value = 2;
             // Two copies are written into the sequence. The first gives up its last note, which
             // the second begins with: 14 + 15 = 29.
             p.sequence.auto_trans_repeat = 2;
         },
         false, 2, "60 62 64 65 67 69 71 72 71 69 67 65 64 62 " + upDown, 29},
        {"27 completing the bar", Kind::Scale, [](auto& p) { p.autoScale.pad_rests_bar = true; }, false, 2,
         upDown + " r/1", 16},
        {"27 completing the bar in eighths", Kind::Scale,
         [](auto& p) {
             // The bar is four quarters whatever the unit: 15 eighths need one more to fill two
             // bars of 8 units.
             p.autoScale.pad_rests_bar = true;
             p.autoScale.note_length_id = 3;
         },
         false, 3, upDown + " r/1", 16},
    };
    for (const Example& ex : examples) {
        SCOPED_TRACE(ex.name);
        DroneSequencePreset p = base();
        ex.set(p);
        // Copies taken before the build, since the builder writes into the same preset.
        const QuilAudio::DroneSequence settingsBefore = p.sequence;
        const AutoScaleSettings autoScaleBefore = p.autoScale;
        build(p, ex.kind, ex.loop, ex.longest);
        EXPECT_EQ(notesOf(p.sequence, false), events(ex.expected));
        EXPECT_DOUBLE_EQ(p.sequence.fixed_length, ex.T);
        // Totals such as 15 or 29 must not be rounded up to a multiple of the 4.0 given here.
        EXPECT_DOUBLE_EQ(p.sequence.getLength(4.0), ex.T);
        EXPECT_TRUE(p.sequence.isAbsolute());
        EXPECT_EQ(p.sequence.repeat_forever, ex.loop);
        EXPECT_TRUE(notesOf(p.sequence, true).empty());
        // The transposition options and the settings are the user's: a build keeps them.
        EXPECT_EQ(p.sequence.auto_trans_mode, settingsBefore.auto_trans_mode);
        EXPECT_EQ(p.sequence.auto_trans_value, settingsBefore.auto_trans_value);
        EXPECT_EQ(p.sequence.auto_trans_countlimit, settingsBefore.auto_trans_countlimit);
        EXPECT_EQ(p.sequence.auto_trans_repeat, settingsBefore.auto_trans_repeat);
        EXPECT_TRUE(p.autoScale == autoScaleBefore);
    }
}

TEST(ExerciseBuilders, LongerExamplesAndTheirVariants) {
    // 7: a three-octave Galamian scale in sixteenths has 3 + 22 + 21 + 3 notes; looped, three bars of sixteenths.
    DroneSequencePreset p = base();
    // The four groups are the opening turn (root, third, second), the climb, the descent and the
    // closing turn. With one octave they are 3 + 8 + 7 + 3 = 21, as in the table above.
    p.autoScale.galamian_turnaround = true;
    p.autoScale.octaves = 3;
    p.autoScale.note_length_id = 5;
    p.buildScaleExercise(false, 5);
    EXPECT_EQ(notesOf(p.sequence, false).size(), 49u);
    EXPECT_DOUBLE_EQ(p.sequence.fixed_length, 49.0);
    // Builds into the preset that already holds the first result; the new events replace the old
    // ones. The loop drops the final root, and 48 sixteenths are three bars.
    p.buildScaleExercise(true, 5);
    EXPECT_EQ(notesOf(p.sequence, false).size(), 48u);
    EXPECT_DOUBLE_EQ(p.sequence.fixed_length, 48.0);

    // 21 with Up/Down: the quarter pass loses its last C to the seam, the eighth pass keeps it.
    p = base();
    p.autoScale.NoteLengthList = {2, 3};
    p.buildScaleExercise(false, 3);
    EXPECT_EQ(notesOf(p.sequence, false).size(), 29u);
    EXPECT_DOUBLE_EQ(p.sequence.fixed_length, 14 * 2 + 15);

    // 23 with Up/Down: the last figure is completed by a rest.
    p = base();
    p.autoScale.note_length_id = 550;
    p.buildScaleExercise(false, 2);
    const auto ev = notesOf(p.sequence, false);
    ASSERT_EQ(ev.size(), 16u);
    // Fourteen notes make seven figures of one beat, so the fifteenth starts at 7.0 and the rest
    // fills the beat up to 8.
    EXPECT_EQ(ev[14], (Ev{7.0, 60.0f, 0.75}));
    EXPECT_EQ(ev[15], (Ev{7.75, -1.0f, 0.25}));
    EXPECT_DOUBLE_EQ(p.sequence.fixed_length, 8.0);

    // 25 shifting down: the second segment is the scale from B3.
    p = base();
    p.autoScale.pattern_id = 0;
    p.autoScale.incr_degree = -1;
    p.buildScaleExercise(false, 2);
    const auto down = notesOf(p.sequence, false);
    ASSERT_GE(down.size(), 16u);
    const std::vector<Ev> second(down.begin() + 8, down.begin() + 16);
    std::vector<Ev> want = events("59 60 62 64 65 67 69 71");
    // events() counts from 0, while the second segment begins after the eight quarters of the
    // first.
    for (auto& e : want)
        e.pos += 8.0;
    EXPECT_EQ(second, want);
}

TEST(ExerciseBuilders, KeysRepeatsAndDrones) {
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(DroneSequencePreset&)> set;
        // Start position and key signature. In the cases below the first number is the tonic
        // counted from C, the first flag is false for the keys with flats (C minor, B flat), and
        // the second is true for minor.
        std::vector<std::pair<double, DroneKey>> keys;
        int repeatCount;
    };
    const Case cases[] = {
        {"C major", Kind::Scale, [](auto&) {}, {{0.0, {0, true, false, 0}}}, 1},
        {"A minor arpeggio",
         Kind::Scale,
         [](auto& p) {
             p.autoScale.scale = scale("Minor Triad", {0, 300, 700, 1200});
             p.root_key = 9;
         },
         {{0.0, {9, true, true, 0}}},
         1},
        {"C melodic minor: three flats",
         Kind::Scale,
         [](auto& p) {
             p.autoScale.scale = scale("Melodic Minor", {0, 200, 300, 500, 700, 900, 1100, 1200});
         },
         {{0.0, {0, false, true, 0}}},
         1},
        {"intervals are major",
         Kind::Interval,
         [](auto& p) {
             // Three semitones are a minor third, yet the key stays major: the interval doesn't
             // decide the mode.
             p.autoScale.override_interval = 3;
             p.root_key = 2;
         },
         {{0.0, {2, true, false, 0}}},
         1},
        {"lip slurs on B flat, then A",
         Kind::Harmonic,
         [](auto& p) {
             p.autoScale.HarmonicSeriesList = {1, 5, 1};
             // The second key starts at 9.0 because the first lip slur has nine quarter notes.
             p.autoScale.HarmonicSeriesStartKeys = {46, 45};
         },
         {{0.0, {10, false, false, 0}}, {9.0, {9, true, false, 0}}},
         1},
        {"a step of a tone: six passes",
         Kind::Scale,
         [](auto& p) {
             p.sequence.auto_trans_mode = 1;
             // Steps of 2 semitones return to the starting key after 12 / 2 = 6 passes; a count
             // limit of 2 in the next case cuts that short.
             p.sequence.auto_trans_value = 2;
         },
         {{0.0, {0, true, false, 0}}},
         6},
        {"... cut to two",
         Kind::Scale,
         [](auto& p) {
             p.sequence.auto_trans_mode = 1;
             p.sequence.auto_trans_value = 2;
             p.sequence.auto_trans_countlimit = 2;
         },
         {{0.0, {0, true, false, 0}}},
         2},
        {"scale steps: the major scale's seven degrees and the octave",
         Kind::Scale,
         [](auto& p) { p.sequence.auto_trans_mode = 2; },
         {{0.0, {0, true, false, 0}}},
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroneSequencePreset p = base();
        c.set(p);
        build(p, c.kind, false, 2);
        std::vector<std::pair<double, DroneKey>> keys;
        for (const auto& [pos, k] : p.sequence.keys)
            keys.emplace_back(pos.beat, k);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(p.sequence.repeat_count, c.repeatCount);
        EXPECT_EQ(p.sequence.scale.cents.back(), 1200.0);
    }

    // 24: drones under the whole exercise, each interval once, at the root's pitch.
    DroneSequencePreset p = base();
    p.autoScale.pattern_id = 0;
    p.enable_drones = true;
    // The second 0 is a duplicate and gives no further drone. The others become 60, 48 and 67,
    // held for all 8 units.
    p.DroneIntervalList = {0, -12, 7, 0};
    p.buildScaleExercise(false, 2);
    EXPECT_EQ(notesOf(p.sequence, true),
              (std::vector<Ev>{{0, 60.0f, 8, true}, {0, 48.0f, 8, true}, {0, 67.0f, 8, true}}));
    EXPECT_EQ(notesOf(p.sequence, false), events("60 62 64 65 67 69 71 72"));
    EXPECT_DOUBLE_EQ(p.sequence.getLength(4.0), 8.0);
    // Quieter drones carry their level; lip slurs hold their drones an octave above each start key.
    p.drone_main_level = -6.0f;
    // Two partials per start key make two notes, so the second drone begins at 2. The drones stay
    // enabled from the build above.
    p.autoScale.HarmonicSeriesList = {1, 2};
    p.autoScale.HarmonicSeriesStartKeys = {46, 45};
    p.DroneIntervalList = {0};
    p.buildHarmonicSeriesExercise(false, 2);
    const auto drones = notesOf(p.sequence, true);
    EXPECT_EQ(drones, (std::vector<Ev>{{0, 58.0f, 2, true}, {2, 57.0f, 2, true}}));
    // The first stored event is the drone at beat 0. A level of -6 dB is a factor of about 0.501.
    EXPECT_NEAR(p.sequence.events.begin()->second.velocity, std::pow(10.0, -6.0 / 20.0), 1e-5);
}

TEST(ExerciseBuilders, NoteLengthRules) {
    struct Case {
        // When the list is not empty it takes the place of the single length: {1} with single 2
        // gives pattern 1.
        std::vector<std::int32_t> list;
        int single, first, last;
        // Higher plain codes are shorter notes, so longest is in effect the shortest plain length
        // in use and at least a quarter (2). Pattern leaves the first and last notes out of
        // account.
        int pattern, longest, units;
    };
    const Case cases[] = {
        {{}, 2, -1, -1, 2, 2, 1},  // quarters
        {{}, 0, -1, -1, 0, 2, 1},  // whole notes still count in quarters
        {{}, 3, 1, 0, 3, 3, 2},    // longer first and last notes don't shorten the unit
        {{}, 2, -1, 5, 2, 5, 4},   // a shorter last note does
        {{0, 1, 2}, 2, -1, -1, 2, 2, 1},  {{2, 3}, 2, -1, -1, 3, 3, 2},
        {{4, 6, 101}, 2, -1, 5, 6, 6, 6},                              // rhythms are no single notes
        {{216, 3}, 2, -1, -1, 3, 3, 2},                                // a rhythm first counts as a quarter ...
        {{216}, 2, -1, -1, 2, 2, 1},                                   // ... and never becomes the unit
        {{}, 150, -1, -1, 2, 2, 1},       {{1}, 2, 120, -1, 1, 2, 1},  // a rhythm as first note is passed over
        {{1}, 2, -1, 3, 1, 3, 2},                                      // the last note is shorter
    };
    for (const Case& c : cases) {
        AutoScaleSettings s;
        s.NoteLengthList = c.list;
        s.note_length_id = c.single;
        s.first_note_length_id = c.first;
        s.last_note_length_id = c.last;
        EXPECT_EQ(patternNoteLength(s), c.pattern) << c.single;
        EXPECT_EQ(longestNoteLength(s), c.longest) << c.single;
        DroneSequencePreset p;
        p.autoScale = s;
        // The scale turns units back into quarters: with eighths as the unit it is 0.5.
        EXPECT_DOUBLE_EQ(exerciseDurationScale(p), 1.0 / c.units) << c.single;
    }
}

// Invariants over many random settings: every build is a whole, playable, bounded exercise.
TEST(ExerciseBuilders, EveryBuildIsWholeAndBounded) {
    // The draws below use pick(40) for this table and pick(12) for ranges, so the numbers must
    // change along with the entries.
    const int codes[] = {0,   1,   2,   3,   4,   5,   6,   7,   -3,  158, 159, 161, 170, 216,
                         218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 300, 301, 302, 303,
                         304, 305, 306, 307, 550, 551, 552, 553, 554, 555, 556, 999};
    const std::vector<QuilAudio::ScaleInfo> scales = {
        kMajor, scale("Minor Pentatonic", {0, 300, 500, 700, 1000, 1200}), scale("Minor Triad", {0, 300, 700, 1200}),
        scale("Chromatic", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}),
        scale("Just Major", {0, 203.91f, 386.31f, 498.04f, 701.96f, 884.36f, 1088.27f, 1200})};
    const int ranges[] = {-12, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9};
    // The fixed seed makes a failing round repeatable. One draw more or less shifts the values of
    // all later draws.
    std::mt19937 rng(38);
    // Gives 0 to n - 1, so pick(3) - 1 is -1, 0 or 1; n must be positive.
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 400; ++round) {
        DroneSequencePreset p;
        AutoScaleSettings& s = p.autoScale;
        s.scale = scales[std::size_t(pick(int(scales.size())))];
        p.root_key = pick(12);
        p.root_octave = pick(11) - 1;
        s.octaves = ranges[pick(12)];
        s.pattern_id = pick(5);
        s.override_interval = pick(25) - 12;
        s.return_to_root = pick(2);
        s.double_len_tonic = pick(2);
        s.galamian_turnaround = pick(2);
        s.ensure_last = pick(2);
        s.pad_rests_bar = pick(2);
        s.incr_degree = pick(3) - 1;
        p.incr_octlimit = 1 + pick(4);
        s.repeat_note = 1 + pick(3);
        s.end_rest_beats = float(pick(3)) / 3.0f;
        s.note_length_id = codes[pick(40)];
        // The count is drawn once, before the loop, and gives zero to three lengths. With none,
        // the single length applies.
        for (int n = pick(4); n > 0; --n)
            s.NoteLengthList.push_back(codes[pick(40)]);
        s.first_note_length_id = pick(9) - 2;
        s.last_note_length_id = pick(9) - 2;
        s.HarmonicSeriesList = {pick(16), pick(18) - 1};
        // The second key can go up to 139, beyond the MIDI range, and the notes must still come
        // out within it.
        if (pick(2)) s.HarmonicSeriesStartKeys = {pick(128), pick(140)};
        p.enable_drones = pick(2);
        p.DroneIntervalList = {0, -12, 12, 7, -5};
        p.sequence.auto_trans_mode = pick(4);
        p.sequence.auto_trans_repeat = 1 + pick(3);
        const Kind kind = static_cast<Kind>(pick(3));
        const bool loop = pick(2);
        // Has to wait until the note lengths are drawn, since it is derived from them.
        const int longest = longestNoteLength(s);
        const int units = unitsPerQuarter(longest);
        SCOPED_TRACE(::testing::Message() << "round " << round);

        build(p, kind, loop, longest);
        const QuilAudio::DroneSequence& seq = p.sequence;
        double at = 0.0;
        bool firstNote = true;
        for (const auto& [pos, n] : seq.events) {
            // Holds for drones as well as melody notes; a negative pitch is a rest.
            EXPECT_TRUE(n.note < 0.0f || (n.note >= 0.0f && n.note <= 127.0f)) << n.note;
            // Drones lie under the melody, so they would break the check that events follow each
            // other without gaps.
            if (n.fermata) continue;
            EXPECT_NEAR(pos.beat, at, 1e-6);  // contiguous, no overlap
            EXPECT_GT(n.lenBeat, 0.0);
            // The length in 24ths of a quarter. With eighths as the unit, one unit gives 1 * 24 /
            // 2 = 12, a whole number as required.
            const double divisions = n.lenBeat * 24.0 / units;
            // Settings that use code 554, alone or in the list, are exempt from the whole-number
            // check.
            if (s.note_length_id != 554 &&
                std::find(s.NoteLengthList.begin(), s.NoteLengthList.end(), 554) == s.NoteLengthList.end()) {
                EXPECT_NEAR(divisions, std::round(divisions), 1e-6) << n.lenBeat;
            }
            at = pos.beat + n.lenBeat;
            if (firstNote && n.note >= 0.0f) firstNote = false;
        }
        EXPECT_FALSE(firstNote);  // never an exercise of rests only
        EXPECT_GE(seq.fixed_length, 1.0);
        EXPECT_DOUBLE_EQ(seq.fixed_length, std::round(seq.fixed_length));
        // The last melody event, often a rest, ends exactly where the sequence ends.
        EXPECT_NEAR(at, seq.fixed_length, 1e-6);
        EXPECT_LE(int(seq.events.size()), kExerciseMaxEvents + 40);
        EXPECT_FALSE(seq.keys.empty());
        EXPECT_GE(seq.repeat_count, 1);

        // Builds again on a copy that already holds the result: the outcome must depend on the
        // settings alone, with nothing left over from the earlier build.
        DroneSequencePreset again = p;
        build(again, kind, loop, longest);
        EXPECT_TRUE(again.sequence == p.sequence);
    }
}

TEST(ExerciseBuilders, TheLongestExerciseStopsAtTheSizeLimit) {
    DroneSequencePreset p = base();
    AutoScaleSettings& s = p.autoScale;
    // From here on the settings multiply each other: thirteen-step octaves, seven of them, each
    // note repeated eight times, shifted by degree, in six lengths and up to 100 written copies.
    s.scale = scale("Chromatic", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200});
    s.octaves = 7;
    p.root_octave = 1;
    s.galamian_turnaround = true;
    s.return_to_root = true;
    s.repeat_note = 8;
    s.incr_degree = 1;
    p.incr_octlimit = 4;
    s.NoteLengthList = {6, 5, 4, 3, 2, 555};
    p.sequence.auto_trans_mode = 3;
    p.sequence.auto_trans_repeat = 100;
    p.buildScaleExercise(false, longestNoteLength(s));
    EXPECT_LE(int(p.sequence.events.size()), kExerciseMaxEvents);
    // More than half the limit must be used, so an exercise that is too long is cut near the limit
    // and not emptied.
    EXPECT_GT(int(p.sequence.events.size()), kExerciseMaxEvents / 2);
    EXPECT_LE(p.sequence.fixed_length, kExerciseMaxUnits);
    // getNoteRange returns the lowest and highest pitch through these two references.
    float low = 0, high = 0;
    p.sequence.getNoteRange(low, high);
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 127.0f);
}

}  // namespace
}  // namespace ov
