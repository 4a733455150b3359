/*
 * Ties each subdivision code to a rhythm and a title, with extra rows where the rhythm depends on
 * the meter's family. The table is constexpr, so Subdivision can search it while compiling and
 * refuse a code without a row; removing a row can therefore stop constants elsewhere from
 * compiling. Code and family together identify a row, and a family's own row takes precedence over
 * the kAnyFamily one. Subdivision::isKnownCode compares the code alone, so 502, which has just a
 * kEighth row, is known whatever the meter.
 */
#pragma once

#include <cstdint>

// The catalogue's subdivisions as data, shared by the catalogue's look-ups and the check of stored codes.

namespace ov::catalogue {

// Family of a meter code, as the subdivision tables use it.
enum Family { kAnyFamily = 0, kHalf = 2, kQuarter = 4, kEighth = 8, kSixteenth = 16 };

// One subdivision's rhythm in one family (kAnyFamily: every family without a row of its own). The pulses of
// `pattern` fill `span` beats. Titles of the any-family rows name the values on a quarter-note beat.
struct SubdivRow {
    // Not unique by itself: 104 has a kAnyFamily, a kEighth and a kSixteenth row. The rows are not
    // sorted by code either (161 comes after 650), so a search has to walk the table instead of
    // halving it. No pair of code and family occurs twice, and a new row should keep it so.
    std::int32_t code;
    // A look-up that stops at the first row with the right code would miss the special ones
    // further down. For 465, a quarter-note meter has three pulses over 4 beats and a half-note
    // meter three over 2, while an eighth-note meter has no row of its own and falls back to a
    // plain click on each beat.
    Family family;
    // Counted in beats of the meter, not in quarter notes, and at least 1 in every row. One pulse
    // lasts span divided by the pattern's length: code 460 in a quarter-note meter has 3 pulses
    // over 2 beats, so each takes 2/3 of a beat, and code 556 has 8 pulses over 2 beats, a quarter
    // of a beat each.
    int span;
    // One character for each equal pulse: x starts a note, - holds the one before, r is a rest.
    // With span 1, "x-xx" starts notes at 0, 1/2 and 3/4 of the beat, which is the eighth and two
    // sixteenths of its title. No pattern is empty, so dividing by its length works, and none
    // begins with -, since there would be no note to hold. A pattern may be rests throughout, as
    // "rr" is.
    const char* pattern;
    // Meant for display and not usable as a key: 113, 301, 401 and 402 share "T R T". A family's
    // own row names the values as that meter writes them, so 104 reads "Quarter Notes" in general,
    // "Eighths" for kEighth and "Sixteenths" for kSixteenth.
    const char* title;
};

// clang-format off
inline constexpr SubdivRow kSubdivRows[] = {
    {102, kAnyFamily, 2, "x", "Half Notes"},
    {104, kAnyFamily, 1, "x", "Quarter Notes"},
    {105, kAnyFamily, 1, "x", "Quarter Notes"},
    {106, kAnyFamily, 1, "xx", "Eighths"},
    {107, kAnyFamily, 1, "rx", "Off-Beat Eighths"},
    {110, kAnyFamily, 1, "xxx", "Triplet"},
    {112, kAnyFamily, 1, "xxr", "T T R"},
    {113, kAnyFamily, 1, "xrx", "T R T"},
    {114, kAnyFamily, 1, "rxx", "R T T"},
    {115, kAnyFamily, 1, "rrx", "R R T"},
    {158, kAnyFamily, 1, "xx", "Eighths"},
    {159, kAnyFamily, 1, "rx", "Off-Beat Eighths"},
    {160, kAnyFamily, 1, "xxxx", "Sixteenths"},
    {216, kAnyFamily, 1, "xxxx", "Sixteenths"},
    {217, kAnyFamily, 1, "x--x", "Dotted Eighth, Sixteenth"},
    {218, kAnyFamily, 1, "rxrx", "R S R S"},
    {219, kAnyFamily, 1, "xxx-", "Two Sixteenths, Eighth"},
    {220, kAnyFamily, 1, "x-xx", "Eighth, Two Sixteenths"},
    {221, kAnyFamily, 1, "xrrx", "S R R S"},
    {222, kAnyFamily, 1, "xx--", "Sixteenth, Dotted Eighth"},
    {223, kAnyFamily, 1, "xx-x", "Sixteenth, Eighth, Sixteenth"},
    {224, kAnyFamily, 1, "rx--", "R S E."},
    {225, kAnyFamily, 1, "rrx-", "R R E"},
    {226, kAnyFamily, 1, "rrrx", "R R R S"},
    {228, kAnyFamily, 1, "rxxx", "R S S S"},
    {300, kAnyFamily, 1, "xxx", "Triplet"},
    {301, kAnyFamily, 1, "xrx", "T R T"},
    {302, kAnyFamily, 1, "rxx", "R T T"},
    {303, kAnyFamily, 1, "xxr", "T T R"},
    {306, kAnyFamily, 1, "rrx", "R R T"},
    {310, kAnyFamily, 1, "xxxxxx", "Sextuplet"},
    {311, kAnyFamily, 1, "xrxxrx", "X R X X R X"},
    {312, kAnyFamily, 1, "rxxrxx", "R X X R X X"},
    {313, kAnyFamily, 1, "xxrxxr", "X X R X X R"},
    {314, kAnyFamily, 1, "rrxrrx", "R R X R R X"},
    {400, kAnyFamily, 1, "xx", "Eighths"},
    {401, kAnyFamily, 1, "xrx", "T R T"},
    {402, kAnyFamily, 1, "xrx", "T R T"},
    {450, kAnyFamily, 1, "xxxxxx", "Sextuplet"},
    {451, kAnyFamily, 1, "xrxxrx", "X R X X R X"},
    {452, kAnyFamily, 1, "rxxrxx", "R X X R X X"},
    {453, kAnyFamily, 1, "xxrxxr", "X X R X X R"},
    {454, kAnyFamily, 1, "rrxrrx", "R R X R R X"},
    {460, kAnyFamily, 1, "x", "Quarter Notes"},
    {460, kQuarter, 2, "xxx", "Quarter-Note Triplet"},
    {465, kAnyFamily, 1, "x", "Quarter Notes"},
    {465, kQuarter, 4, "xxx", "Half-Note Triplet"},
    {465, kHalf, 2, "xxx", "Half-Note Triplet"},
    {468, kAnyFamily, 1, "x", "Quarter Notes"},
    {468, kHalf, 4, "xxx", "Whole-Note Triplet"},
    {500, kAnyFamily, 1, "xxxx", "Sixteenths"},
    {504, kAnyFamily, 1, "xxxxxxxx", "Thirty-Seconds"},
    {518, kAnyFamily, 1, "rxrxrxrx", "R X R X R X R X"},
    {519, kAnyFamily, 1, "xxxrxxxr", "X X X R X X X R"},
    {520, kAnyFamily, 1, "xrxxxrxx", "X R X X X R X X"},
    {521, kAnyFamily, 1, "xrrxxrrx", "X R R X X R R X"},
    {522, kAnyFamily, 1, "xxrrxxrr", "X X R R X X R R"},
    {523, kAnyFamily, 1, "xxrxxxrx", "X X R X X X R X"},
    {524, kAnyFamily, 1, "rxrrrxrr", "R X R R R X R R"},
    {525, kAnyFamily, 1, "rrxrrrxr", "R R X R R R X R"},
    {526, kAnyFamily, 1, "rrrxrrrx", "R R R X R R R X"},
    {527, kAnyFamily, 1, "rxxxrxxx", "R X X X R X X X"},
    {600, kAnyFamily, 1, "xxxxxxxx", "Thirty-Seconds"},
    {601, kAnyFamily, 1, "rrrrxxxx", "R R R R X X X X"},
    {602, kAnyFamily, 1, "xxxxrrrr", "X X X X R R R R"},
    {650, kAnyFamily, 1, "xxxxxxxxxxxxxxxx", "Sixty-Fourths"},
    // Note lengths of exercises: articulations and short figures, played as one click a beat by the metronome.
    {161, kAnyFamily, 1, "xr", "Portato (short lifted)"},
    {170, kAnyFamily, 1, "x--r", "Non-Legato"},
    {227, kAnyFamily, 1, "xrrr", "Staccatissimo (very short)"},
    {304, kAnyFamily, 1, "xrr", "Staccato (short)"},
    {305, kAnyFamily, 1, "x-x", "Long-Short Triplet"},
    {307, kAnyFamily, 1, "x-r", "Portato (long lifted)"},
    {550, kAnyFamily, 1, "x--x", "Dotted Eighth, Sixteenth"},
    {551, kAnyFamily, 1, "x-xx", "Eighth, Two Sixteenths"},
    {552, kAnyFamily, 1, "xxx-", "Two Sixteenths, Eighth"},
    {553, kAnyFamily, 1, "xx-x", "Sixteenth, Eighth, Sixteenth"},
    {554, kAnyFamily, 1, "xxxxx", "Quintuplet"},
    {555, kAnyFamily, 1, "xxxxxx", "Sextuplet"},
    {556, kAnyFamily, 2, "x--x--x-", "3 + 3 + 2"},
    {700, kAnyFamily, 1, "xxxxx", "Quintuplet"},
    {701, kAnyFamily, 1, "xxxxx", "Quintuplet"},
    {710, kAnyFamily, 1, "xxxxxxx", "Septuplet"},
    {711, kAnyFamily, 1, "xxxxxxx", "Septuplet"},
    {720, kAnyFamily, 1, "xxxxxxxxx", "Nonuplet"},
    {721, kAnyFamily, 1, "xxxxxxxxx", "Nonuplet"},

    // Half-note meters: the beat is a half note, and their own default clicks once a beat.
    {102, kHalf, 1, "x", "Half Notes"},

    // Eighth-note meters: the beat is an eighth.
    {104, kEighth, 1, "x", "Eighths"},
    {105, kEighth, 3, "x--", "Groups"},
    {110, kEighth, 1, "xxx", "Sixteenth Triplets"},
    {158, kEighth, 1, "x", "Eighths"},
    {216, kEighth, 1, "xx", "Sixteenths"},
    {217, kEighth, 1, "rr", "Rests"},
    {300, kEighth, 1, "xxx", "Sixteenth Triplets"},
    {400, kEighth, 1, "x", "Eighths"},
    {401, kEighth, 1, "x", "Middle Eighth Rest"},
    {402, kEighth, 1, "x", "Second Eighth Rest"},
    {450, kEighth, 1, "xxx", "Sixteenth Triplets"},
    {451, kEighth, 1, "xrx", "T R T"},
    {452, kEighth, 1, "rxx", "R T T"},
    {453, kEighth, 1, "xxr", "T T R"},
    {454, kEighth, 1, "rrx", "R R T"},
    {500, kEighth, 1, "xx", "Sixteenths"},
    {501, kEighth, 1, "xr", "Sixteenth, Rest"},
    {502, kEighth, 1, "xx", "Sixteenths"},
    {503, kEighth, 1, "rx", "Off-Beat Sixteenths"},
    {600, kEighth, 1, "xxxx", "Thirty-Seconds"},
    {650, kEighth, 1, "xxxxxxxx", "Sixty-Fourths"},

    // Sixteenth-note meters: the beat is a sixteenth.
    {104, kSixteenth, 1, "x", "Sixteenths"},
    {216, kSixteenth, 1, "x", "Sixteenths"},
    {600, kSixteenth, 1, "xx", "Thirty-Seconds"},
    {601, kSixteenth, 1, "rr", "Rests"},
    {603, kSixteenth, 1, "xx", "Thirty-Seconds"},
    {604, kSixteenth, 1, "rx", "Off-Beat Thirty-Seconds"},
    {620, kSixteenth, 1, "xxx", "Thirty-Second Triplets"},
    {621, kSixteenth, 1, "rxx", "R T T"},
    {622, kSixteenth, 1, "xrx", "T R T"},
    {623, kSixteenth, 1, "xxr", "T T R"},
    {624, kSixteenth, 1, "rrx", "R R T"},
    {650, kSixteenth, 1, "xxxx", "Sixty-Fourths"},
};
// clang-format on

}  // namespace ov::catalogue
