#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Duration.h"
#include "model/Note.h"
#include "model/Subdivision.h"

namespace ov {
namespace {

TEST(MusicValues, NotesKeepToTheMidiRange) {
    EXPECT_EQ(Note::checked(0)->midi(), 0);
    EXPECT_EQ(Note::checked(127)->midi(), 127);
    for (double bad : {-1.0, 128.0, 60.5, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(Note::checked(bad)) << bad;
    EXPECT_EQ(Note::clamped(-40).midi(), 0);
    EXPECT_EQ(Note::clamped(300).midi(), 127);

    // Scientific pitch: middle C is C4, A4 is 69, MIDI 0 is C−1 and 127 is G9.
    constexpr Note a4 = 69;
    EXPECT_EQ(a4.pitchClass(), 9);
    EXPECT_EQ(a4.octave(), 4);
    EXPECT_EQ(Note(0).octave(), -1);
    EXPECT_EQ(Note::inOctave(7, 9)->midi(), 127);
    EXPECT_FALSE(Note::inOctave(8, 9));
    EXPECT_EQ(Note::inOctave(-3, 4)->midi(), 69);  // pitch classes reduce mod 12

    // A transposition that leaves the range is refused, never wrapped or turned into a rest.
    EXPECT_EQ(a4.transposed(Interval(-12))->midi(), 57);
    EXPECT_EQ(Note(120).transposed(Interval(7))->midi(), 127);
    EXPECT_FALSE(Note(121).transposed(Interval(7)));
    EXPECT_FALSE(Note(4).transposed(Interval(-5)));
    EXPECT_EQ(Note(72).since(Note(79)).semitones(), -7);
}

TEST(MusicValues, IntervalsAndKeys) {
    EXPECT_EQ(Interval(-7).pitchClassStep(), 5);  // a fifth down ends on the note a fourth up
    EXPECT_EQ(Interval(19).pitchClassStep(), 7);
    EXPECT_FALSE(Interval::checked(128));
    EXPECT_EQ(Interval::checked(-127)->semitones(), -127);
    EXPECT_EQ(Interval::octaves(20).semitones(), 127);

    // A key stored as the tonic's note reads as its pitch class: a transposition to it never moves by octaves.
    struct Case {
        long long stored;
        int pitchClass;
        int fifths;  // of the major key
    };
    for (const Case& c : {Case{0, 0, 0}, Case{60, 0, 0}, Case{67, 7, 1}, Case{62, 2, 2}, Case{-1, 11, 5},
                          Case{65, 5, -1}, Case{70, 10, -2}, Case{61, 1, -5}, Case{66, 6, 6}, Case{63, 3, -3}}) {
        const Key k = Key::fromStored(c.stored);
        EXPECT_EQ(k.pitchClass(), c.pitchClass) << c.stored;
        EXPECT_EQ(k.majorFifths(), c.fifths) << c.stored;
    }
    EXPECT_EQ(Key(0).stepTo(Key::fromStored(60)).semitones(), 0);
    EXPECT_EQ(Key(9).stepTo(Key(2)).semitones(), 5);  // A to D: up a fourth
    EXPECT_EQ(Key(2).stepTo(Key(9)).semitones(), 7);
}

TEST(MusicValues, DurationsCountExactlyInTicks) {
    // The exercises' single note lengths: whole, half, quarter, eighth, triplet eighth, sixteenth, sextuplet.
    const double quarters[] = {4, 2, 1, 0.5, 1.0 / 3, 0.25, 1.0 / 6};
    for (int code = 0; code <= 6; ++code)
        EXPECT_DOUBLE_EQ(Duration::ofNoteLengthCode(code)->quarters(), quarters[code]) << code;
    for (int bad : {-1, 7, 99, 104})
        EXPECT_FALSE(Duration::ofNoteLengthCode(bad)) << bad;

    // Thirds summed three times make a quarter exactly, where doubles would not.
    const Duration third = *Duration::ofQuarters(1, 3);
    EXPECT_EQ(third + third + third, *Duration::ofQuarters(1));
    for (int n : {5, 7, 8, 9, 10, 12, 16})
        EXPECT_TRUE(Duration::ofQuarters(1, n)) << n;
    EXPECT_FALSE(Duration::ofQuarters(1, 11));
    EXPECT_FALSE(Duration::ofQuarters(-1));
    EXPECT_FALSE(Duration::ofQuarters(1, 0));
    EXPECT_EQ(Duration::nearestQuarters(1.5)->ticks(), 7560);
    EXPECT_FALSE(Duration::nearestQuarters(-0.5));
    EXPECT_FALSE(Duration::nearestQuarters(std::nan("")));

    // A triplet eighth is a whole unit where three units make a quarter, not where four do.
    EXPECT_TRUE(third.isWholeIn(3));
    EXPECT_DOUBLE_EQ(third.inUnits(3), 1.0);
    EXPECT_FALSE(third.isWholeIn(4));
    // Score divisions (24 a quarter): a quintuplet sixteenth has none.
    EXPECT_EQ(third.scoreDivisions(), 8);
    EXPECT_EQ(Duration::ofQuarters(3, 2)->scoreDivisions(), 36);
    EXPECT_FALSE(Duration::ofQuarters(1, 5)->scoreDivisions());
    EXPECT_EQ(third - Duration::ofQuarters(1).value(), Duration());
}

TEST(MusicValues, TripletGroupingsCountTheirBeatsInThirds) {
    for (int code : {460, 465, 468})
        EXPECT_TRUE(Subdivision::fromCode(code)->isTripletGrouping()) << code;
    for (int code : {104, 106, 110, 160})  // plain beats, eighths, triplet eighths within a beat
        EXPECT_FALSE(Subdivision::fromCode(code)->isTripletGrouping()) << code;
}

}  // namespace
}  // namespace ov
