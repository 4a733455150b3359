/*
 * Builds short exercises as note lists, runs them through the converter and compares the written
 * score, or the MusicXML text, with values worked out by hand. Input notes are (onset, MIDI pitch,
 * length) in quarters, with pitch -1 for a rest, while the score counts whole units within each
 * bar: 24 to a quarter, 96 to the 4/4 bar. The playOnset and repetitionQuarters values stay in
 * quarters. The tests share no state, so each builds its own source and options.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "base/XmlDocument.h"
#include "model/ScoreCases.h"
#include "model/ScoreConversion.h"
#include "model/ScoreEngraving.h"

namespace ov {
namespace {

using score::BeamMark;
using score::NoteType;

ScoreSource source(std::initializer_list<testing::NoteAt> notes, int rootKey = 0) {
    return testing::sourceOf(notes, rootKey);
}

// The defaults suit tests that are not about the clef; the clef test sets clefType to 0 to have
// the clef follow the notes.
MusicXMLConversionOptions opts(int repeats = 1) {
    MusicXMLConversionOptions o;
    o.repeats = repeats;
    o.title = "Exercise";
    o.clefType = 1;
    return o;
}

/// (measure index, onset, duration, tie start, tie stop, rest) of every written piece.
using Row = std::tuple<int, int, int, bool, bool, bool>;
// Flattens the score in reading order and leaves pitch out, so the tables below compare timing and
// ties alone. A chord shows up as several rows with the same measure and onset.
std::vector<Row> rows(const score::Score& s) {
    std::vector<Row> out;
    for (std::size_t m = 0; m < s.measures.size(); ++m)
        for (const auto& n : s.measures[m].notes)
            out.emplace_back(int(m), n.onset, n.duration, n.tieStart, n.tieStop, n.isRest());
    return out;
}

TEST(ScoreConversion, KeysFollowTheTableAndFlatKeysSpellFlats) {
    EXPECT_EQ(MusicXMLConversion::fifthsForKey(2, false), 2);
    // B♭ minor has five flats, hence -5: negative counts are flats, positive ones sharps.
    EXPECT_EQ(MusicXMLConversion::fifthsForKey(10, true), -5);
    // A key below zero is not wrapped round the octave: -3 gives 0 fifths, where wrapping would
    // reach 9, A major, with three sharps. A key above 11 does wrap, as the next check shows: 14
    // is 12 + 2, so D major again.
    EXPECT_EQ(MusicXMLConversion::fifthsForKey(-3, false), 0);
    EXPECT_EQ(MusicXMLConversion::fifthsForKey(14, false), 2);
    // F major and D, G, C, F minor have white-key roots and flats: B♭ (MIDI 70) is written B flat, not A sharp.
    struct Case {
        int key;
        bool minor;
    };
    for (auto c : {Case{5, false}, Case{2, true}, Case{7, true}, Case{0, true}, Case{5, true}}) {
        const int dir = MusicXMLConversion::spellingDirection(MusicXMLConversion::fifthsForKey(c.key, c.minor));
        // A Spelling is the pitch class of the natural letter plus its alteration: B is 11, and 11
        // - 1 = 10 = 70 mod 12. A score::Pitch, used below, counts letters from C = 0 instead, so
        // the same B♭4 is {6, -1, 4}.
        EXPECT_EQ(MusicXMLConversion::spellPitch(70, c.key, dir, c.minor), (MusicXMLConversion::Spelling{11, -1}))
            << c.key << " minor " << c.minor;
        // And so in the written score, whether the key is the exercise's own or a key change.
        const auto root = MusicXMLConversion::convertToScore(source({{0, 70, 1}}, c.minor ? 0 : c.key), opts());
        auto changed = source({{0, 70, 1}});
        // A change at position 0 replaces the exercise's own key from the first note. This is the
        // path that carries the minor flag.
        changed.sequence.keys[QuilAudio::DroneNotePos{0, 0}] = QuilAudio::DroneKey{c.key, false, c.minor, 0};
        const auto fromChange = MusicXMLConversion::convertToScore(changed, opts());
        // source() passes a key number without a mode, so for minor cases the first score was
        // built on key 0 and says nothing about them; only the key change is checked there.
        if (!c.minor) {
            EXPECT_EQ(root.measures[0].notes[0].pitch, (score::Pitch{6, -1, 4})) << c.key;
        }
        EXPECT_EQ(fromChange.measures[0].notes[0].pitch, (score::Pitch{6, -1, 4})) << c.key << " minor " << c.minor;
    }
    // C major spells sharps; F♯ major writes F as E♯, G♭ major B as C♭, C♯ major C as B♯.
    EXPECT_EQ(MusicXMLConversion::spellPitch(70, 0, 0, false), (MusicXMLConversion::Spelling{9, 1}));
    EXPECT_EQ(MusicXMLConversion::spellPitch(65, 6, 1, false), (MusicXMLConversion::Spelling{4, 1}));
    // The letter and its alteration may cross the octave: C♭ is 0 - 1, which is 11 modulo 12, the
    // class of 71. B♯ below goes the other way, 11 + 1 = 12, the class of 60.
    EXPECT_EQ(MusicXMLConversion::spellPitch(71, 6, -1, false), (MusicXMLConversion::Spelling{0, -1}));
    EXPECT_EQ(MusicXMLConversion::spellPitch(60, 1, 1, false), (MusicXMLConversion::Spelling{11, 1}));
}

TEST(ScoreConversion, FourQuartersTwiceGiveTwoMeasuresWithTheirAttributesAndBarlines) {
    const auto s =
        MusicXMLConversion::convertToScore(source({{0, 60, 1}, {1, 62, 1}, {2, 64, 1}, {3, 65, 1}}), opts(2));
    ASSERT_EQ(s.measures.size(), 2u);
    for (const auto& m : s.measures) {
        // The key is expected in both measures, unlike the time signature and the clef, which the
        // checks below want in the first alone.
        ASSERT_TRUE(m.key);
        EXPECT_EQ(m.key->fifths, 0);
        ASSERT_EQ(m.notes.size(), 4u);
        for (const auto& n : m.notes)
            EXPECT_EQ(n.type, NoteType::Quarter);
    }
    EXPECT_TRUE(s.measures[0].timeSignature);
    EXPECT_TRUE(s.measures[0].clef.has_value());
    EXPECT_FALSE(s.measures[1].timeSignature);
    EXPECT_FALSE(s.measures[1].clef.has_value());
    // A double bar closes a pass that another follows; the light-heavy one closes the piece.
    EXPECT_EQ(s.measures[0].right, score::Barline::LightLight);
    EXPECT_EQ(s.measures[1].right, score::Barline::LightHeavy);
    EXPECT_EQ(s.measures[0].notes[3].pitch, (score::Pitch{3, 0, 4}));
    // The pass is exactly one bar, so printed and sounding positions agree: the second starts at
    // quarter 4.
    EXPECT_DOUBLE_EQ(s.measures[1].notes[0].playOnset, 4.0);
}

TEST(ScoreConversion, NotesAreCutAtEveryBarLineTiedAndGapsFilledWithRests) {
    struct Case {
        const char* what;
        ScoreSource src;
        std::vector<Row> expected;
    };
    // In the first case the half note starts at 72 and lasts 48, so 24 fits before the bar line at
    // 96 and 24 moves to the next bar, tied. 2.5 quarters is 60 units, written 48 + 12. Five
    // sixths is 20, written 12 + 8; the rest after it stops at the beat, 4 units, before the 72
    // that fill the bar.
    const std::vector<Case> cases{
        {"a half note on beat 4",
         source({{0, 60, 1}, {1, 62, 1}, {2, 64, 1}, {3, 65, 2}}),
         {{0, 0, 24, false, false, false},
          {0, 24, 24, false, false, false},
          {0, 48, 24, false, false, false},
          {0, 72, 24, true, false, false},
          {1, 0, 24, false, true, false},
          {1, 24, 72, false, false, true}}},
        {"a note over two bar lines is tied both ways in the middle",
         source({{3, 60, 6}}),
         {{0, 0, 72, false, false, true},
          {0, 72, 24, true, false, false},
          {1, 0, 96, true, true, false},
          {2, 0, 24, false, true, false},
          {2, 24, 72, false, false, true}}},
        {"a chord over the bar line: both notes tied",
         source({{0, -1, 3}, {3, 60, 2}, {3, 64, 2}}),
         {{0, 0, 72, false, false, true},
          {0, 72, 24, true, false, false},
          {0, 72, 24, true, false, false},
          {1, 0, 24, false, true, false},
          {1, 0, 24, false, true, false},
          {1, 24, 72, false, false, true}}},
        {"a gap becomes a rest",
         source({{0, 60, 1}, {2, 62, 2}}),
         {{0, 0, 24, false, false, false}, {0, 24, 24, false, false, true}, {0, 48, 48, false, false, false}}},
        {"lengths no value writes are tied values",
         source({{0, 60, 2.5}, {2.5, 62, 1.5}}),
         {{0, 0, 48, true, false, false}, {0, 48, 12, false, true, false}, {0, 60, 36, false, false, false}}},
        {"five sixths of a beat: the fewest values, plain ones first (an eighth, a triplet eighth)",
         source({{0, 60, 5.0 / 6}}),
         {{0, 0, 12, true, false, false},
          {0, 12, 8, false, true, false},
          {0, 20, 4, false, false, true},
          {0, 24, 72, false, false, true}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(MusicXMLConversion::convertToScore(c.src, opts())), c.expected) << c.what;
}

// An exercise that reaches past the longest score (a note far out, a note of years, passes by the hundred) is
// refused at once as too long, rather than written out bar by bar for minutes into gigabytes; the longest that is
// written still is.
TEST(ScoreConversion, AnExerciseTooLongToWriteOutIsRefusedAsSuch) {
    // The limit is met exactly by the last case, 1 + (longest - 1), while the rest case ends at 1
    // + longest, a single quarter over, and must be refused. Together they pin the boundary from
    // both sides.
    const double longest = 4.0 * score::kMaxMeasures;  // quarters
    const struct {
        const char* what;
        ScoreSource source;
        int repeats;
        bool tooLong;
    } cases[] = {
        {"a note a billion bars out", source({{4e9, 60, 1}}), 1, true},
        {"a note a billion beats long", source({{0, 60, 1e9}}), 1, true},
        {"a rest reaching one beat too far", source({{0, 60, 1}, {1, -1, longest}}), 1, true},
        {"a bar played more often than fits", source({{0, 60, 4}}), score::kMaxMeasures + 1, true},
        {"the longest score", source({{0, 60, 1}, {1, -1, longest - 1}}), 1, false},
    };
    for (const auto& c : cases) {
        const score::Score s = MusicXMLConversion::convertToScore(c.source, opts(c.repeats));
        EXPECT_EQ(s.tooLong, c.tooLong) << c.what;
        // A refused score holds no measures at all, not a shortened piece.
        EXPECT_EQ(s.measures.size(), c.tooLong ? 0u : std::size_t(score::kMaxMeasures)) << c.what;
        if (c.tooLong) {
            const auto engraved = score::engraveForPages(s, score::ScoreSettings{}, "");
            EXPECT_FALSE(engraved.score) << c.what;
            // An empty score also fails to engrave, so the message is checked to make sure the
            // reason given is the length.
            EXPECT_NE(engraved.error.find("too long"), std::string::npos) << c.what;
        }
    }
}

TEST(ScoreConversion, BeamsAndTupletsGroupByBeat) {
    {
        ScoreSource s = source({});
        for (int i = 0; i < 8; ++i)
            s.sequence.events.emplace(QuilAudio::DroneNotePos{0, i * 0.5}, QuilAudio::DroneNote{60.0f + float(i), 0.5});
        const auto sc = MusicXMLConversion::convertToScore(s, opts());
        std::vector<std::pair<BeamMark, int>> beams;
        for (const auto& n : sc.measures[0].notes)
            beams.emplace_back(n.beam, n.beamNumber);
        // Eight eighths join in fours, two beats to a group, and the beam number tells the first
        // group from the second.
        const std::vector<std::pair<BeamMark, int>> want{
            {BeamMark::Begin, 1}, {BeamMark::Continue, 1}, {BeamMark::Continue, 1}, {BeamMark::End, 1},
            {BeamMark::Begin, 2}, {BeamMark::Continue, 2}, {BeamMark::Continue, 2}, {BeamMark::End, 2}};
        EXPECT_EQ(beams, want);
    }
    {
        const auto sc = MusicXMLConversion::convertToScore(
            source({{0, 60, 1.0 / 3}, {1.0 / 3, 62, 1.0 / 3}, {2.0 / 3, 64, 1.0 / 3}, {1, 65, 3}}), opts());
        const auto& n = sc.measures[0].notes;
        ASSERT_EQ(n.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            // A third of a quarter is 24 / 3 = 8 units, a whole number, so triplets are stored
            // without rounding.
            EXPECT_EQ(n[std::size_t(i)].duration, 8);
            EXPECT_EQ(n[std::size_t(i)].tupletActual, 3);
            // The three notes must share one number, as that is what marks them as the same
            // tuplet.
            EXPECT_EQ(n[std::size_t(i)].tupletNumber, 101);
        }
        EXPECT_EQ(n[0].tuplet, score::TupletMark::Start);
        EXPECT_EQ(n[1].tuplet, score::TupletMark::None);
        EXPECT_EQ(n[2].tuplet, score::TupletMark::Stop);
        EXPECT_EQ(n[0].beam, BeamMark::Begin);
        EXPECT_EQ(n[2].beam, BeamMark::End);
        // Three quarters are 72 units, one dotted half (48 + 24); the size check above shows it
        // was not split into tied notes.
        EXPECT_EQ(n[3].type, NoteType::Half);
        EXPECT_TRUE(n[3].dotted);
    }
    {
        // A last eighth after quarters carries no beam.
        const auto sc =
            MusicXMLConversion::convertToScore(source({{0, 60, 1}, {1, 62, 1}, {2, 64, 1}, {3, 65, 0.5}}), opts());
        EXPECT_EQ(sc.measures[0].notes[3].beam, BeamMark::None);
        EXPECT_EQ(sc.measures[0].notes[3].type, NoteType::Eighth);
    }
}

TEST(ScoreConversion, NotesKeepWhereTheySoundWhenPassesAreNotWholeBars) {
    // Three beats played twice: the second pass opens a new bar in print but sounds from beat 3.
    const auto s = MusicXMLConversion::convertToScore(source({{0, 60, 1}, {1, 62, 1}, {2, 64, 1}}), opts(2));
    ASSERT_EQ(s.measures.size(), 2u);
    EXPECT_DOUBLE_EQ(s.repetitionQuarters, 3.0);
    EXPECT_EQ(s.measures[1].notes[0].onset, 0);
    // The filler rest exists in print only: counting it would put this note at quarter 4.
    EXPECT_DOUBLE_EQ(s.measures[1].notes[0].playOnset, 3.0);
    EXPECT_DOUBLE_EQ(s.measures[1].notes[2].playOnset, 5.0);
    // The rest that completes each printed bar is there: 3 notes and a quarter rest.
    EXPECT_TRUE(s.measures[0].notes[3].isRest());
    EXPECT_EQ(s.measures[0].notes[3].duration, 24);
}

TEST(ScoreConversion, ClefKeyAndTransposition) {
    auto o = opts();
    // Asks for the clef to be chosen from the pitches: 45 and 50 lie low and give bass, 70 and 74
    // give treble.
    o.clefType = 0;
    EXPECT_EQ(MusicXMLConversion::convertToScore(source({{0, 45, 1}, {1, 50, 1}}), o).measures[0].clef,
              score::ClefKind::Bass);
    EXPECT_EQ(MusicXMLConversion::convertToScore(source({{0, 70, 1}, {1, 74, 1}}), o).measures[0].clef,
              score::ClefKind::Treble);

    // Writing moves against the sign: -2 writes C as D, so 60 becomes 62 and the key gains two
    // sharps. Further down, +3 takes C down to A, which has three sharps.
    o.transposition = -2;
    const auto d = MusicXMLConversion::convertToScore(source({{0, 60, 1}}), o);
    EXPECT_EQ(d.measures[0].key->fifths, 2);
    EXPECT_EQ(d.measures[0].key->cancel, 0);
    EXPECT_EQ(d.measures[0].notes[0].pitch, (score::Pitch{1, 0, 4}));  // D4
    o.transposition = 3;
    EXPECT_EQ(MusicXMLConversion::convertToScore(source({{0, 60, 1}}), o).measures[0].key->fifths, 3);

    // F♯ major from a key change: F is E♯.
    auto fs = source({{0, 65, 1}});
    // Key 6 can be read as six sharps or six flats; the check below expects the sharp reading for
    // this key.
    fs.sequence.keys[QuilAudio::DroneNotePos{0, 0}] = QuilAudio::DroneKey{6, true, false, 0};
    const auto e = MusicXMLConversion::convertToScore(fs, opts());
    EXPECT_EQ(e.measures[0].key->fifths, 6);
    EXPECT_EQ(e.measures[0].notes[0].pitch, (score::Pitch{2, 1, 4}));
}

TEST(ScoreConversion, DocumentHoldsTheElementsInTheirOrder) {
    auto o = opts();
    o.showAllAccidentals = true;
    o.slurAll = true;
    // In D major (key 2) the opening C♯ is already in the signature, so its sign appears only
    // because every accidental is asked for. The triplet supplies the time-modification, beam and
    // tuplet elements, and slurAll the slur.
    const std::string xml = MusicXMLConversion::convertDroneSequence(
        source({{0, 61, 1.0 / 3}, {1.0 / 3, 62, 1.0 / 3}, {2.0 / 3, 64, 1.0 / 3}, {1, 66, 4}}, 2), o);
    EXPECT_NE(xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"), std::string::npos);
    EXPECT_NE(xml.find("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 2.0 Partwise//EN\""),
              std::string::npos);
    XmlDocument doc;
    ASSERT_TRUE(doc.parseMemory(xml)) << doc.error();
    const auto* part = doc.root()->findChild("part");
    ASSERT_TRUE(part);
    const auto* first = part->findChild("measure")->findChild("note");
    std::vector<std::string> names;
    for (const auto& c : first->children())
        names.push_back(c.name());
    // MusicXML fixes the order of a note's children, so the names are compared as a sequence: an
    // element in the wrong place makes the document invalid even when all are present.
    const std::vector<std::string> want{"pitch", "duration", "voice",    "type", "accidental", "time-modification",
                                        "staff", "beam",     "notations"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(first->findChild("accidental")->text(), "sharp");
    EXPECT_EQ(*first->findChild("accidental")->attribute("cautionary"), "yes");
    names.clear();
    for (const auto& c : first->findChild("notations")->children())
        names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"slur", "tuplet"}));
    const auto* attrs = part->findChild("measure")->findChild("attributes");
    names.clear();
    for (const auto& c : attrs->children())
        names.push_back(c.name());
    // The same holds for the attributes element, whose children also have a set order.
    EXPECT_EQ(names, (std::vector<std::string>{"divisions", "key", "time", "staves", "clef"}));
}

}  // namespace
}  // namespace ov
