#include "ui/common/plot/StaffNotation.h"

#include <gtest/gtest.h>

#include <tuple>

#include "ui/common/plot/StaffLayers.h"

using namespace ov::ui;

namespace {

TEST(StaffNotation, NotesSitOnTheirClefsLinesAndBeyondTheRangeGetNoPlace) {
    struct Case {
        float note;
        int clef;
        Spelling spelling;
        float offset;  // −1: no place
        int accidental, special;
    };
    const Case cases[] = {
        // The middle lines: B4 treble, D3 bass, C4 alto, A3 tenor, middle C on the grand staff.
        {71, 1, Spelling::Mixed, 0.5f, 0, 0},
        {50, 2, Spelling::Mixed, 0.5f, 0, 0},
        {60, 3, Spelling::Mixed, 0.5f, 0, 0},
        {57, 4, Spelling::Mixed, 0.5f, 0, 0},
        {60, 0, Spelling::Mixed, 0.5f, 0, 0},
        {60.4f, 0, Spelling::Mixed, 0.5f, 0, 0},  // rounded first
        // One line spacing is two steps of 1 / (2 × 15): G4 two steps below B4.
        {67, 1, Spelling::Mixed, 0.5f - 2.0f / 30, 0, 0},
        // C♯/D♭ by the spelling: D's step with a flat, C's with a sharp.
        {61, 1, Spelling::Mixed, 0.5f - 5.0f / 30, 1, 0},
        {61, 1, Spelling::Flats, 0.5f - 5.0f / 30, 1, 0},
        {61, 1, Spelling::Sharps, 0.5f - 6.0f / 30, 2, 0},
        // Beyond the staff: shown an octave up (13 as 25, flagged low), or none.
        {13, 0, Spelling::Mixed, 1 / 42.0f, 1, 1},  // as D♭1, the reference step
        {25, 0, Spelling::Sharps, -1, 0, 0},
        {89, 2, Spelling::Mixed, -1, 0, 2},
        {90, 3, Spelling::Mixed, -1, 0, 0},
        {60, 7, Spelling::Mixed, -1, 0, 0},
        {20, 9, Spelling::Mixed, -1, 0, 1},
    };
    for (const Case& c : cases) {
        const StaffPlace p = staffPlaceForNote(c.note, c.clef, c.spelling);
        EXPECT_NEAR(p.offset, c.offset, 1e-6) << c.note << " clef " << c.clef;
        EXPECT_EQ(p.accidental, c.accidental) << c.note << " clef " << c.clef;
        EXPECT_EQ(p.special, c.special) << c.note << " clef " << c.clef;
    }
}

TEST(StaffNotation, GlyphsChooseAClefThatAMelodyCrossingMiddleCKeepsAndMarkOctaves) {
    struct Case {
        int note;
        GlyphClef before;
        GlyphClefMode mode;
        Spelling spelling;
        const char16_t* glyphs;  // null: none
        GlyphClef after;
    };
    const Case cases[] = {
        {58, GlyphClef::None, GlyphClefMode::Automatic, Spelling::Mixed, u"\x00B5", GlyphClef::Treble},
        {57, GlyphClef::None, GlyphClefMode::Automatic, Spelling::Mixed, u"r", GlyphClef::Bass},
        {56, GlyphClef::Treble, GlyphClefMode::Automatic, Spelling::Mixed, u"\x02DC", GlyphClef::Treble},
        {64, GlyphClef::Bass, GlyphClefMode::Automatic, Spelling::Mixed, u"\x0031", GlyphClef::Bass},
        {60, GlyphClef::None, GlyphClefMode::Automatic, Spelling::Sharps, u"a", GlyphClef::Treble},
        {100, GlyphClef::None, GlyphClefMode::Automatic, Spelling::Flats, u"9e=", GlyphClef::Treble},
        {20, GlyphClef::None, GlyphClefMode::Automatic, Spelling::Mixed, u"*\x221A", GlyphClef::Bass},
        {90, GlyphClef::None, GlyphClefMode::Bass, Spelling::Mixed, nullptr, GlyphClef::Bass},
        {109, GlyphClef::None, GlyphClefMode::Treble, Spelling::Mixed, nullptr, GlyphClef::Treble},
    };
    for (const Case& c : cases) {
        GlyphClef clef = c.before;
        const auto glyphs = staffGlyphsForNote(c.note, &clef, c.mode, c.spelling);
        if (c.glyphs)
            EXPECT_EQ(glyphs, QString::fromUtf16(c.glyphs)) << c.note;
        else
            EXPECT_FALSE(glyphs) << c.note;
        EXPECT_EQ(clef, c.after) << c.note;
    }
}

TEST(StaffNotation, EveryGlyphWritesItsNoteAtTheRightPlaceWithTheRightSign) {
    // Natural pitch classes of the letters C D E F G A B; the glyphs' places start from C3 (treble) and E1 (bass).
    constexpr int kNatural[] = {0, 2, 4, 5, 7, 9, 11};
    for (const Spelling spelling : {Spelling::Mixed, Spelling::Flats, Spelling::Sharps}) {
        for (const auto& [mode, from, to, lowestLetter, lowestOctave] :
             {std::tuple{GlyphClefMode::Treble, 36, 108, 0, 3}, std::tuple{GlyphClefMode::Bass, 16, 88, 2, 1}}) {
            for (int note = from; note <= to; ++note) {
                SCOPED_TRACE(testing::Message()
                             << "note " << note << " spelling " << int(spelling) << " clef " << int(mode));
                const auto glyphs = staffGlyphsForNote(note, nullptr, mode, spelling);
                ASSERT_TRUE(glyphs.has_value());
                const StaffGlyph g = readStaffGlyphs(*glyphs);
                ASSERT_GE(g.position, 0);
                const int step = g.position + lowestLetter;  // diatonic steps above C of the lowest octave
                const int letter = step % 7, octave = lowestOctave + step / 7;
                const int sign = g.accidental == 2 ? 1 : g.accidental == 1 ? -1 : 0;
                const int written = 12 * (octave + 1) + kNatural[letter] + sign;
                const int shift = g.octaveMark == 1 ? 12 : g.octaveMark == 2 ? -24 : 0;
                EXPECT_EQ(written, note + shift);
                if (spelling == Spelling::Sharps) {
                    EXPECT_NE(g.accidental, 1);
                }
                if (spelling == Spelling::Flats) {
                    EXPECT_NE(g.accidental, 2);
                }
            }
        }
    }
    EXPECT_LT(readStaffGlyphs(QStringLiteral("?")).position, 0);
    EXPECT_LT(readStaffGlyphs(QStringLiteral("ab")).position, 0);
}

TEST(StaffNotation, FoldedCachedLevelsKeepTheLoudestInDecibelsAndInMagnitudes) {
    const float db[] = {-60.0f, -6.0f, -30.0f};
    EXPECT_FLOAT_EQ(foldCachedLevels(db, 3, true, true, -200.0f), -6.0f);
    const float linear[] = {0.1f, -0.7f, 0.3f};
    EXPECT_FLOAT_EQ(foldCachedLevels(linear, 3, true, false, 0.0f), 0.7f);
    EXPECT_FLOAT_EQ(foldCachedLevels(db, 3, false, true, -200.0f), -60.0f);
    EXPECT_FLOAT_EQ(foldCachedLevels(db, 0, true, true, -200.0f), -200.0f);
}

TEST(StaffNotation, TheLastNotesWaveformEndsAtTheClosingPoint) {
    // 2048 points fill the buffers of 2050: the closing entry is the last one there is.
    const std::vector<StaffNoteEvent> events = {{10, 0.0, 69, 1}, {900, 1.0, 71, 2}};
    EXPECT_EQ(noteWaveSpan(events, 0, 2048), std::make_pair(10, 900));
    EXPECT_EQ(noteWaveSpan(events, 1, 2048), std::make_pair(900, 2049));
}

}  // namespace
