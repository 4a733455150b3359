/*
 * Checks the texts and note pictures that describe a meter, a subdivision or a beat. The functions
 * under test take codes, counts and the meter catalogue and return a string or a list of glyphs,
 * so no metronome or controller is needed. Small builders keep the expected values short, and the
 * subdivision pictures run as a table of cases.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/metronome/MeterTexts.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"

namespace ov {

// GoogleTest finds this by argument-dependent lookup, so it stands in ov itself and not in the
// unnamed namespace below. A failed comparison then prints, for instance, "rest 1/8 dots 0 beam 0
// tuplet 3".
void PrintTo(const RhythmGlyph& g, std::ostream* os) {
    *os << (g.rest ? "rest 1/" : "note 1/") << g.denominator << " dots " << g.dots << " beam " << g.beamGroup
        << " tuplet " << g.tuplet;
}

namespace {

// Code and counts are set independently, so a test can make them disagree, such as code 301 with
// seven eighths, and see which one is used.
MetroMeterMapInfo entry(Meter meter, bool beatsOnly, int top, NoteBase base) {
    MetroMeterMapInfo e;
    e.meter = meter;
    e.beatsonly = beatsOnly;
    e.topcount = top;
    e.notebase = base;
    return e;
}

TEST(MeterLabel, CatalogueTitleOrCounts) {
    const MeterSubdivInfo info;
    EXPECT_EQ(meterStringForCustomMeter(info, entry(301, false, 6, NoteBase::Eighth)), "6/8");
    EXPECT_EQ(meterStringForCustomMeter(info, entry(203, false, 4, NoteBase::Quarter)), "4/4");
    // Beats-only, or no meter code: written from the counts, whatever the code says.
    EXPECT_EQ(meterStringForCustomMeter(info, entry(301, true, 7, NoteBase::Eighth)), "7/8");
    EXPECT_EQ(meterStringForCustomMeter(info, entry(0, false, 5, NoteBase::Sixteenth)), "5/16");
}

TEST(MeterLabel, Polyrhythm) {
    const MeterSubdivInfo info;
    const auto main = entry(203, false, 4, NoteBase::Quarter);
    EXPECT_EQ(meterStringForCustomMeter(info, main, entry(202, false, 3, NoteBase::Quarter), false), "4/4 : 3");
    // The last argument adds the second meter's note value: "3" becomes "3/4".
    EXPECT_EQ(meterStringForCustomMeter(info, main, entry(202, false, 3, NoteBase::Quarter), true), "4/4 : 3/4");
    EXPECT_EQ(meterStringForCustomMeter(info, main, entry(0, true, 5, NoteBase::Eighth), true), "4/4 : 5/8");
}

struct PictureCase {
    const char* what;
    int subdiv, meter;
    std::vector<RhythmGlyph> glyphs;
};

// The argument order differs from the field order: note(8, 0, 1) is a dotted eighth, stored as {8,
// 1, false, 0, 0}.
RhythmGlyph note(int d, int group = 0, int dots = 0, int tuplet = 0) { return {d, dots, false, group, tuplet}; }
// There is no argument for dots, so the third one is the tuplet here: rest(8, 0, 3) is a triplet
// rest, whereas note(8, 0, 3) would have three dots.
RhythmGlyph rest(int d, int group = 0, int tuplet = 0) { return {d, 0, true, group, tuplet}; }

class SubdivPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(SubdivPicture, NotesRestsDotsAndTuplets) {
    const MeterSubdivInfo info;
    EXPECT_EQ(subdivPicture(info, GetParam().subdiv, GetParam().meter), GetParam().glyphs) << GetParam().what;
}

// Quarter and half notes carry group −1, the shorter values group 0. In the mixed cases the
// lengths add up to one beat: a dotted eighth and a sixteenth are 3/16 + 1/16, a quarter. An
// unknown code gives an empty picture.
INSTANTIATE_TEST_SUITE_P(
    Codes, SubdivPicture,
    ::testing::Values(PictureCase{"quarter", 104, 203, {note(4, -1)}},
                      PictureCase{"half notes in 4/4", 102, 203, {note(2, -1)}},
                      PictureCase{"eighths", 106, 203, {note(8), note(8)}},
                      PictureCase{"off-beat eighths", 107, 203, {rest(8), note(8)}},
                      PictureCase{"triplet", 110, 203, {note(8, 0, 0, 3), note(8, 0, 0, 3), note(8, 0, 0, 3)}},
                      PictureCase{"T R T", 113, 203, {note(8, 0, 0, 3), rest(8, 0, 3), note(8, 0, 0, 3)}},
                      PictureCase{"dotted eighth, sixteenth", 217, 203, {note(8, 0, 1), note(16)}},
                      PictureCase{"two sixteenths, eighth", 219, 203, {note(16), note(16), note(8)}},
                      PictureCase{"rest, sixteenth, dotted eighth", 224, 203, {rest(16), note(8, 0, 1)}},
                      PictureCase{"sixteenths on an eighth beat", 500, 301, {note(16), note(16)}},
                      PictureCase{"unknown code", 9999, 203, {}}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or commas in a test name, so they become underscores:
        // "T R T" turns into "T_R_T". Labels must still differ after that.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(BeatPicture, PlainDottedOrNone) {
    EXPECT_EQ(beatPicture(203, 0.0), std::vector<RhythmGlyph>{note(4, -1)});
    EXPECT_EQ(beatPicture(301, 0.0), std::vector<RhythmGlyph>{note(4, -1, 1)});  // 6/8 is felt in dotted quarters
    // With 0.0 the meter decides the beat. A value of 2.0 asks for a half note, and 5.0 has no
    // picture.
    EXPECT_EQ(beatPicture(203, 2.0), std::vector<RhythmGlyph>{note(2, -1)});
    EXPECT_TRUE(beatPicture(203, 5.0).empty());
}

}  // namespace
}  // namespace ov
