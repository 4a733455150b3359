/*
 * Checks how MIDI-style note numbers become names, how intervals are written, which note is the
 * root of a chord and how a timbre value tints a colour. The naming convention is static state in
 * QuilUtility that the name functions read, so the tests set it before they call and the fixture
 * puts the old value back. Most checks run over tables whose rows hold the input and the expected
 * text. The tests at the end need no convention and use no fixture, and one of them pushes the
 * same functions to the limits of int and float.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "quilaudio/theory/QuilUtility.h"

namespace QuilAudio {
namespace {

/// Restores the process-wide convention after each test.
class NoteNamingTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = QuilUtility::getNotationType(); }
    // Runs even when an ASSERT ends the test body early, so a failed test does not pass its
    // convention on to the next one.
    void TearDown() override { QuilUtility::setNotationType(m_saved); }
    int m_saved = 0;
};

TEST_F(NoteNamingTest, PitchClassNamesInEachConvention) {
    struct Case {
        int type, note;
        bool accidental;
        int override;
        const char* expected;
    };
    // An override of 1 asks for flats and 2 for sharps; 0 leaves the choice to the convention.
    // With accidental false the sign is dropped from whichever spelling was chosen, so 61 gives D
    // from D♭ in type 0 but C from C♯ in type 1. Type 14 keeps "Es", where the accidental is part
    // of the word. Negative notes wrap upwards: -11 + 12 = 1, hence D♭.
    const Case cases[] = {
        // English: its own mixed spelling, the sharp and flat conventions, and the key spellings of the overrides.
        {0, 61, true, 0, "D♭"},
        {0, 66, true, 0, "F♯"},
        {1, 61, true, 0, "C♯"},
        {2, 66, true, 0, "G♭"},
        {0, 64, true, 1, "F♭"},
        {0, 71, true, 1, "C♭"},
        {0, 60, true, 2, "B♯"},
        {0, 65, true, 2, "E♯"},
        {1, 63, true, 1, "E♭"},
        {2, 63, true, 2, "D♯"},
        {0, 61, false, 0, "D"},
        {1, 61, false, 0, "C"},
        {0, -1, true, 0, "B"},
        {0, -11, true, 0, "D♭"},
        {0, 127, true, 0, "G"},
        // Solfège.
        {4, 61, true, 0, "Do♯"},
        {5, 61, true, 0, "Re♭"},
        {5, 61, false, 0, "Re"},
        {10, 62, true, 0, "Ré"},
        {11, 70, true, 0, "Si♭"},
        {6, 61, true, 0, "Ra"},
        {6, 61, true, 2, "Di"},
        {6, 63, true, 1, "Me"},
        {6, 66, true, 1, "Se"},
        {6, 68, true, 2, "Si"},
        {6, 71, true, 0, "Ti"},
        {7, 70, true, 0, "Li"},
        {8, 70, true, 0, "Te"},
        // Northern European.
        {13, 70, true, 0, "Ais"},
        {14, 70, true, 0, "B"},
        {14, 71, true, 0, "H"},
        {14, 63, false, 0, "Es"},
        // Indian.
        {15, 60, true, 0, "Sa"},
        {15, 62, true, 1, "Ga₁"},
        {15, 63, true, 2, "Ri₃"},
        {16, 61, true, 0, "Re♭"},
        {16, 61, false, 0, "Re"},
        {16, 66, true, 0, "Ma♯"},
        // Japanese and Chinese.
        {17, 60, true, 0, "ハ"},
        {18, 61, true, 0, "ハ♯"},
        {19, 61, false, 0, "ニ"},
        {21, 65, true, 0, "ファ"},
        {22, 70, true, 0, "シ♭"},
        {23, 66, true, 0, "4♯"},
    };
    for (const Case& c : cases) {
        QuilUtility::setNotationType(c.type);
        EXPECT_EQ(QuilUtility::getNoteNameOnly(c.note, c.accidental, c.override), c.expected)
            << "type " << c.type << " note " << c.note << " override " << c.override;
    }
}

TEST_F(NoteNamingTest, NamesWithOctave) {
    struct Case {
        int type, note, override;
        bool natural;
        const char* expected;
    };
    // The octave is the floor of note / 12, less 1: 60 gives 5 - 1 = 4, and -1 gives -1 - 1 = -2,
    // where plain integer division would give -1. It then follows the written letter, so 60
    // spelled B♯ belongs to octave 3 and 71 spelled C♭ to octave 5. The natural flag adds ♮ only
    // to a name without an accidental.
    const Case cases[] = {
        {0, 60, 0, false, "C4"},     {0, 69, 0, false, "A4"},  {0, 0, 0, false, "C-1"},  {0, -1, 0, false, "B-2"},
        {1, 61, 0, false, "C♯4"},    {0, 60, 0, true, "C♮4"},  {0, 61, 0, true, "D♭4"},  {15, 60, 0, false, "Sa-4"},
        {16, 49, 0, false, "Re♭-3"}, {5, 72, 0, false, "Do5"}, {0, 60, 2, false, "B♯3"}, {0, 71, 1, false, "C♭5"},
        {0, 71, 0, false, "B4"},
    };
    for (const Case& c : cases) {
        QuilUtility::setNotationType(c.type);
        EXPECT_EQ(QuilUtility::getNoteName(c.note, c.override, c.natural), c.expected) << c.type << " " << c.note;
    }
    // With type 0 current, the German and Indian names below can only come from the convention
    // passed as an argument.
    QuilUtility::setNotationType(0);
    EXPECT_EQ(QuilUtility::getNoteNameWithNotation(61, 14), "Des4");
    EXPECT_EQ(QuilUtility::getNoteNameWithNotation(62, 15), "Ri₂-4");
}

TEST_F(NoteNamingTest, CommonNamesIgnoreTheConvention) {
    // A convention other than English is made current, so a name that followed it would not match
    // the tables.
    QuilUtility::setNotationType(kNotationHindustani);
    const char* flats[] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
    const char* sharps[] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
    const char* mixed[] = {"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
    for (int pc = 0; pc < 12; ++pc) {
        // Shifts by whole octaves must not change the name; pc - 24 also covers the negative notes
        // -24 to -13.
        EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(pc + 48, true, 1), flats[pc]);
        EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(pc - 24, true, 2), sharps[pc]);
        EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(pc, true, 0), mixed[pc]);
        // An override outside 0 to 2 falls back to the mixed spelling.
        EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(pc, true, 7), mixed[pc]);
    }
    EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(61, false, 2), "C");
}

TEST_F(NoteNamingTest, AccidentalsAndOverrides) {
    QuilUtility::setNotationType(kNotationEnglishSharp);
    EXPECT_EQ(QuilUtility::getAccidental(61), "♯");
    EXPECT_EQ(QuilUtility::getAccidental(60), "");
    QuilUtility::setNotationType(kNotationFrenchFlat);
    EXPECT_EQ(QuilUtility::getAccidental(63), "♭");
    QuilUtility::setNotationType(kNotationNorthernEs);
    // The accidental is a syllable of the name here, as in "Es", so there is no separate sign to
    // return.
    EXPECT_EQ(QuilUtility::getAccidental(63), "");

    // The result uses the same codes as the override argument of the name functions: 2 for the
    // sharp conventions, 1 for the flat ones, 0 for those with no preference. Unknown types such
    // as 99 and -3 also give 0.
    const std::pair<int, int> overrides[] = {{0, 0},  {1, 2},  {2, 1},  {4, 2},  {5, 1},  {6, 0},  {10, 2}, {11, 1},
                                             {18, 2}, {19, 1}, {21, 2}, {22, 1}, {17, 0}, {23, 0}, {99, 0}, {-3, 0}};
    for (auto [type, expected] : overrides) {
        QuilUtility::setNotationType(type);
        EXPECT_EQ(QuilUtility::getNotationAccidentalOverride(), expected) << type;
    }
}

TEST_F(NoteNamingTest, ConventionNamesAndShrutis) {
    EXPECT_EQ(QuilUtility::getNotationNameForType(0), "English");
    EXPECT_EQ(QuilUtility::getNotationNameForType(19), "Japanese 1 (♭)");
    EXPECT_EQ(QuilUtility::getNotationNameForType(7), "Moveable Do Solfège (Asc)");
    EXPECT_EQ(QuilUtility::getNotationNameForType(23), "Chinese");
    // 3, 9 and 12 are gaps inside the range of types; 24 and -1 lie just outside it.
    for (int none : {3, 9, 12, 24, -1})
        EXPECT_EQ(QuilUtility::getNotationNameForType(none), "") << none;

    QuilUtility::setNotationType(kNotationHindustani);
    EXPECT_EQ(QuilUtility::getShrutiName(1), "Kali 1");
    // Notes are reduced to a pitch class first: -1 becomes 11, the seventh white key. In the same
    // way 13 below becomes 1.
    EXPECT_EQ(QuilUtility::getShrutiName(-1), "Safed 7");
    QuilUtility::setNotationType(kNotationCarnatic);
    EXPECT_EQ(QuilUtility::getShrutiName(5), "4 Kattai");
    EXPECT_EQ(QuilUtility::getShrutiName(13), "1½ Kattai");
}

TEST(IntervalNamesTest, IntervalTexts) {
    // Distances are rounded to semitones and then folded into one octave: 48 to 71.2 is 23.2, so
    // 23, so 11, a major seventh. A full octave therefore reads as P1. Halves go to the even
    // number, 0.5 to 0 and 1.5 to 2, and a distance that rounds to 0 takes a plus even when it was
    // negative, as with 59.6.
    const std::tuple<float, float, const char*> texts[] = {
        {60, 67, "+P5"},    {67, 60, "-P5"},    {60, 72, "+P1"},    {60, 60.5f, "+P1"},
        {60, 61.5f, "+M2"}, {60, 59.6f, "+P1"}, {60, 58.4f, "-M2"}, {60, 66, "+TT"},
        {48, 71.2f, "+M7"}, {70.6f, 60, "-M7"}, {68.4f, 60, "-m6"},
    };
    for (auto [from, to, expected] : texts)
        EXPECT_EQ(intervalText(from, to), expected) << from << " " << to;

    // The absolute names drop the sign and are not folded: past the octave they give the bare
    // number of semitones. The long form adds the size in whole tones, so 11 semitones are 5½.
    EXPECT_EQ(QuilUtility::getShortAbsoluteIntervalNameForInterval(0), "U");
    EXPECT_EQ(QuilUtility::getShortAbsoluteIntervalNameForInterval(-7), "P5");
    EXPECT_EQ(QuilUtility::getShortAbsoluteIntervalNameForInterval(12), "8ve");
    EXPECT_EQ(QuilUtility::getShortAbsoluteIntervalNameForInterval(-14), "14");
    EXPECT_EQ(QuilUtility::getLongAbsoluteIntervalNameForInterval(2), "M2 (1)");
    EXPECT_EQ(QuilUtility::getLongAbsoluteIntervalNameForInterval(-6), "TT (3)");
    EXPECT_EQ(QuilUtility::getLongAbsoluteIntervalNameForInterval(11), "M7 (5½)");
    EXPECT_EQ(QuilUtility::getLongAbsoluteIntervalNameForInterval(13), "13");
    // Steps are whole tones with a sign, so -3 semitones are -1½. The octave has its own name, and
    // 14 is again a count of semitones.
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(1), "+½");
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(-3), "-1½");
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(12), "+8ve");
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(-12), "-8ve");
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(14), "+14");
    EXPECT_EQ(QuilUtility::getStepIntervalNameForInterval(0), "");
}

TEST(ExtremeValuesTest, NamingAndArithmeticSurviveTheEdgesOfTheirTypes) {
    // INT_MAX is 12 * 178956970 + 7, which gives G and, less 1, the octave. INT_MIN is 12 *
    // -178956971 + 4, which gives E and octave -178956972.
    EXPECT_EQ(QuilUtility::getNoteNameWithNotation(INT_MAX, 0), "G178956969");
    EXPECT_EQ(QuilUtility::getNoteNameWithNotation(INT_MIN, 0), "E-178956972");
    EXPECT_EQ(QuilUtility::getNoteNameOnlyCommon(INT_MIN, true), "E");
    EXPECT_EQ(intervalText(0, 1e30f).substr(0, 1), "+");
    // An infinite distance has no semitone count and reads as a unison.
    EXPECT_EQ(intervalText(0, -INFINITY), "+P1");
    int root = 0;
    EXPECT_FALSE(detectChordRoot({INT_MIN, INT_MIN + 3, INT_MIN + 8}, root));  // its root would lie below INT_MIN
    // A major triad in root position needs no step down an octave, so its root INT_MAX - 7 can be
    // represented.
    EXPECT_TRUE(detectChordRoot({INT_MAX - 7, INT_MAX - 3, INT_MAX}, root));
    QuilUtility u;
    ASSERT_TRUE(u.setTemperament("Vallotti"));
    // A note too large for its pitch class to mean anything comes back unchanged, and a root that
    // large counts as root 0.
    EXPECT_EQ(u.applyTemperament(1e30f, 0), 1e30f);
    EXPECT_EQ(u.applyTemperament(60, 1e30f), u.applyTemperament(60, 0));
    EXPECT_TRUE(std::isnan(u.applyTemperament(NAN, 0)));
}

TEST(ChordRootTest, TriadsAndSeventhsInAnyInversion) {
    struct Case {
        std::vector<int> notes;
        bool found;
        int root;
    };
    // The root is reported at or below the lowest note: in 64, 67, 72 it is 72, moved down to 60.
    // Repeated pitch classes count once, so 60, 64, 67, 72 is still a triad. Diminished triads,
    // augmented triads and diminished sevenths are refused, as are sets of fewer than three or
    // more than four different pitch classes.
    const Case cases[] = {
        {{60, 64, 67}, true, 60},     {{64, 67, 72}, true, 60},     {{67, 72, 76}, true, 60},
        {{57, 60, 64}, true, 57},     {{60, 64, 69}, true, 57},     {{55, 59, 62, 65}, true, 55},
        {{59, 62, 65, 67}, true, 55}, {{60, 64, 67, 71}, true, 60}, {{62, 65, 69, 72}, true, 62},
        {{59, 62, 65, 69}, true, 59}, {{60, 64, 67, 72}, true, 60}, {{-3, 0, 4}, true, -3},
        {{60, 63, 66}, false, 0},     {{60, 64, 68}, false, 0},     {{60, 62, 64}, false, 0},
        {{60, 63, 66, 69}, false, 0}, {{60, 67}, false, 0},         {{60, 64, 67, 70, 74}, false, 0},
        {{60, 60, 60}, false, 0},
    };
    for (const Case& c : cases) {
        // No case has this value as its root, so a call that reports success without writing the
        // root fails the comparison.
        int root = -1000;
        EXPECT_EQ(detectChordRoot(c.notes, root), c.found) << ::testing::PrintToString(c.notes);
        if (c.found) {
            EXPECT_EQ(root, c.root) << ::testing::PrintToString(c.notes);
        }
    }
}

TEST(TimbreColourTest, GreyUnchangedOrBlended) {
    double rgba[4] = {0.1, 0.2, 0.3, 0.5};
    QuilUtility::getColorForTimbre(0.0f, rgba, 9);
    EXPECT_EQ(rgba[0], 0.1);
    // A negative timbre replaces the colour with grey but leaves the alpha alone.
    QuilUtility::getColorForTimbre(-1.0f, rgba, 9);
    EXPECT_EQ(rgba[0], 0.4);
    EXPECT_EQ(rgba[2], 0.4);
    EXPECT_EQ(rgba[3], 0.5);
    double low[4], high[4], beyond[4];
    QuilUtility::getColorForTimbre(0.9f, low, 9);
    QuilUtility::getColorForTimbre(9.0f, high, 9);
    QuilUtility::getColorForTimbre(90.0f, beyond, 9);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(high[i], beyond[i]);  // clipped at the limit
    // Rules out a constant colour, which would also pass the clipping check above.
    EXPECT_NE(low[0], high[0]);
}

}  // namespace
}  // namespace QuilAudio
