/*
 * Checks the meter and subdivision tables by running rows of codes and expected values through
 * static lookups and through a catalogue object that each test builds for itself. A meter code
 * gives beats per bar, a note base and a default beat unit. That note base selects a family, and
 * the family decides which rhythm, name and note value a subdivision code has. The tests therefore
 * pass codes and meters together, and share only the constant table of quarter-meter pulses.
 * Several rows probe unknown codes, because the lookups answer them with fallbacks such as 4
 * beats, an empty string, index 0 or null.
 */
#include "model/MeterSubdivInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace ov {
namespace {

TEST(MeterSubdivInfo, BeatsPerBarOfEveryMeterCode) {
    // Three families count straight up: 115 - 99, 215 - 199 and 516 - 500 all give 16. The codes
    // from 300 to 465 follow no such formula, 396 being 5 and 398 being 7, so they are listed
    // singly. The last rows are codes outside the families, which read as 4 beats; 116 lies just
    // past the half-note range.
    const std::pair<int, int> cases[] = {
        {100, 1},  {115, 16}, {200, 1},  {203, 4}, {215, 16}, {501, 1}, {516, 16}, {300, 3},
        {301, 6},  {302, 9},  {303, 12}, {396, 5}, {398, 7},  {400, 5}, {401, 5},  {402, 7},
        {404, 7},  {405, 9},  {408, 9},  {418, 1}, {419, 2},  {430, 8}, {450, 10}, {460, 11},
        {462, 13}, {465, 16}, {420, 4},  {0, 4},   {999, 4},  {116, 4}, {-3, 4},
    };
    for (const auto& [code, beats] : cases)
        EXPECT_EQ(MeterSubdivInfo::getBeatsPerBarForMeterCode(code), beats) << code;
}

TEST(MeterSubdivInfo, CodeForBeatsInAFamily) {
    // Position n - 1 holds the code for n eighths, so the order is by beats and not by code: 420
    // for four comes before 396 for five.
    const int eighths[] = {418, 419, 300, 420, 396, 301, 398, 430, 302, 450, 460, 303, 462, 463, 464, 465};
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(n, 100), n + 99);
        EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(n, 203), n + 199);
        // A meter code of 0 counts as a member of the quarter-note family, as it does when its
        // note base is asked for.
        EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(n, 0), n + 199);
        EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(n, 418), eighths[n - 1]);
        EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(n, 501), n + 500);
    }
    // 7/8 chosen by its numbers is the catalogue's 7/8.
    EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(7, 418), 398);
    // A count outside 1 to 16 is not clamped but gives 0. Callers have to test for that, since 0
    // passed on as a meter code reads as four quarters.
    EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(0, 203), 0);
    EXPECT_EQ(MeterSubdivInfo::getMeterCodeForBeatsPerBar(20, 203), 0);
}

TEST(MeterSubdivInfo, NoteBasesAndBeatUnits) {
    // The border between two families lies between 500 and 501: the first still has note base 8
    // and a beat of three eighths, the second has base 16 and a beat of one sixteenth.
    const std::tuple<int, int, double> cases[] = {{101, 2, 1.0}, {203, 4, 1.0}, {0, 4, 1.0},   {300, 8, 3.0},
                                                  {408, 8, 3.0}, {500, 8, 3.0}, {501, 16, 1.0}};
    for (const auto& [code, base, unit] : cases) {
        EXPECT_EQ(MeterSubdivInfo::getNoteBaseForMeterCode(code), base) << code;
        EXPECT_EQ(MeterSubdivInfo::defaultBeatUnitForMeter(code), unit) << code;
    }
    EXPECT_EQ(MeterSubdivInfo::defaultBeatUnitForNotebase(8), 3.0);
    EXPECT_EQ(MeterSubdivInfo::defaultBeatUnitForNotebase(4), 1.0);
}

TEST(MeterSubdivInfo, MeterListsAndMenu) {
    const auto eighths = MeterSubdivInfo::meterStringsForNoteBase(8);
    // The plain list holds the meters of 1 to 16 beats in order, so index 6 is seven beats. The
    // strings and the codes are separate lists that must stay in step, index by index.
    ASSERT_EQ(eighths.size(), 16u);
    EXPECT_EQ(eighths[6], "7/8");
    EXPECT_EQ(MeterSubdivInfo::meterCodesForNoteBase(8)[6], 398);
    const auto grouped = MeterSubdivInfo::meterStringsForNoteBase(8, true);
    // With the flag set, the list holds the nine meters with a written grouping in place of the
    // sixteen plain ones.
    ASSERT_EQ(grouped.size(), 9u);
    EXPECT_EQ(grouped[3], "7/8 (2+2+3)");
    EXPECT_EQ(MeterSubdivInfo::meterCodesForNoteBase(8, true)[3], 403);
    EXPECT_EQ(MeterSubdivInfo::meterCodesForNoteBase(16).back(), 516);
    // An unknown note base gives an empty list here, whereas the subdivision list for the same
    // base falls back to quarters.
    EXPECT_TRUE(MeterSubdivInfo::meterStringsForNoteBase(3).empty());

    const MeterSubdivInfo info;
    EXPECT_EQ(info.commonMeterCount, 5);
    ASSERT_EQ(info.meterTitles.size(), info.meterCodes.size());
    // Every catalogue meter is in the menu once after the common ones.
    std::set<int> seen(info.meterCodes.begin() + info.commonMeterCount, info.meterCodes.end());
    // The set drops duplicates, so equal sizes prove that no code comes twice after the common
    // entries.
    EXPECT_EQ(seen.size(), info.meterCodes.size() - info.commonMeterCount);
    // Sixteen meters for each of the four note bases and the nine grouped eighth meters make 73.
    EXPECT_EQ(seen.size(), 16u * 4 + 9);
    EXPECT_EQ(info.meterStringForCode(301), "6/8");
    EXPECT_EQ(info.meterStringForCode(406), "9/8 (2+2+3+2)");
    EXPECT_EQ(info.meterStringForCode(999), "");
    // An index past the end gives 4/4 and an unknown code gives index 0, so neither lookup reports
    // a failure to its caller.
    EXPECT_EQ(info.meterCodeForIndex(10000), 203);
    EXPECT_EQ(info.meterIndexForCode(999), 0);
    EXPECT_EQ(info.meterCodeForIndex(info.meterIndexForCode(463)), 463);
    // Starts are counted in beats from 0 and leave out the first group: 2+2+3+2 gives 2, 4 and 7.
    // A meter without groups gives an empty list.
    EXPECT_EQ(MeterSubdivInfo::groupStartsForMeterCode(406), (std::vector<int>{2, 4, 7}));
    EXPECT_EQ(MeterSubdivInfo::groupStartsForMeterCode(303), (std::vector<int>{3, 6, 9}));
    EXPECT_TRUE(MeterSubdivInfo::groupStartsForMeterCode(203).empty());
}

// Pulses per beat and silent pulses that the metronome plays for a subdivision on a quarter-note meter.
struct Pulses {
    int code;
    int pulses;
    // Positions counted from 0. Code 107 has two pulses with 0 silent, so only the second one
    // clicks.
    std::vector<int> silent;
};
const Pulses kQuarterMeterPulses[] = {
    {104, 1, {}},
    {106, 2, {}},
    {158, 2, {}},
    {107, 2, {0}},
    {159, 2, {0}},
    {110, 3, {}},
    {300, 3, {}},
    {112, 3, {2}},
    {303, 3, {2}},
    {113, 3, {1}},
    {301, 3, {1}},
    {114, 3, {0}},
    {302, 3, {0}},
    {115, 3, {0, 1}},
    {306, 3, {0, 1}},
    {401, 3, {1}},
    {402, 3, {1}},
    {160, 4, {}},
    {216, 4, {}},
    {500, 4, {}},
    {217, 4, {1, 2}},
    {221, 4, {1, 2}},
    {218, 4, {0, 2}},
    {219, 4, {3}},
    {220, 4, {1}},
    {222, 4, {2, 3}},
    {223, 4, {2}},
    {224, 4, {0, 2, 3}},
    {225, 4, {0, 1, 3}},
    {226, 4, {0, 1, 2}},
    {228, 4, {0}},
    {700, 5, {}},
    {310, 6, {}},
    {450, 6, {}},
    {311, 6, {1, 4}},
    {451, 6, {1, 4}},
    {312, 6, {0, 3}},
    {313, 6, {2, 5}},
    {314, 6, {0, 1, 3, 4}},
    {710, 7, {}},
    {504, 8, {}},
    {600, 8, {}},
    {518, 8, {0, 2, 4, 6}},
    {519, 8, {3, 7}},
    {520, 8, {1, 5}},
    {521, 8, {1, 2, 5, 6}},
    {522, 8, {2, 3, 6, 7}},
    {523, 8, {2, 6}},
    {524, 8, {0, 2, 3, 4, 6, 7}},
    {525, 8, {0, 1, 3, 4, 5, 7}},
    {526, 8, {0, 1, 2, 4, 5, 6}},
    {527, 8, {0, 4}},
    {601, 8, {0, 1, 2, 3}},
    {602, 8, {4, 5, 6, 7}},
    {720, 9, {}},
    {650, 16, {}},
    {105, 1, {}},
};
// 102 (half notes) is the basic metronome's subdivision, which the metronome plays by halving the beat itself.

TEST(MeterSubdivInfo, RhythmsClickWhereTheMetronomeClicks) {
    const MeterSubdivInfo info;
    for (const auto& [code, pulses, silent] : kQuarterMeterPulses) {
        const SubdivRhythm* r = info.rhythmForSubdiv(code, 203);
        // The assertion ends the test before a null pointer is read, so the rows after a missing
        // code go unchecked.
        ASSERT_NE(r, nullptr) << code;
        // A rhythm may cover more than one beat, so its pulses are divided by its span before they
        // are compared.
        EXPECT_EQ(r->pulses() / r->spanBeats, pulses) << code;
        EXPECT_EQ(r->silentPulses(), silent) << code;
    }
}

TEST(MeterSubdivInfo, FamiliesThatPlayACodeDifferently) {
    const MeterSubdivInfo info;
    // The same code gets fewer pulses as the meter's note value gets shorter: 650 has 16 to a beat
    // in 203, 8 in 303 and 4 in 501. Silent positions change with it, so a rhythm must be looked
    // up with the meter it will be played in.
    const std::tuple<int, int, int, std::vector<int>> cases[] = {
        {158, 301, 1, {}}, {216, 301, 2, {}},  {501, 398, 2, {1}}, {503, 402, 2, {0}}, {600, 300, 4, {}},
        {650, 303, 8, {}}, {452, 301, 3, {0}}, {600, 504, 2, {}},  {620, 504, 3, {}},  {624, 516, 3, {0, 1}},
        {650, 501, 4, {}}, {216, 501, 1, {}},  {503, 203, 1, {}},
    };
    for (const auto& [code, meter, pulses, silent] : cases) {
        const SubdivRhythm* r = info.rhythmForSubdiv(code, meter);
        ASSERT_NE(r, nullptr) << code << " in " << meter;
        EXPECT_EQ(r->pulses() / r->spanBeats, pulses) << code << " in " << meter;
        EXPECT_EQ(r->silentPulses(), silent) << code << " in " << meter;
    }
    // An unknown code gives null, not a plain beat, so the result must be tested before use.
    EXPECT_EQ(info.rhythmForSubdiv(12345, 203), nullptr);
}

TEST(MeterSubdivInfo, RhythmPicturesHaveTheirNoteValues) {
    const MeterSubdivInfo info;
    struct Case {
        int code, meter;
        NoteValue pulse;
        // The first number of notes is played in the time of the second: 3 and 2 for a triplet, 5
        // and 4 for code 700. Both are 0 where there is no tuplet.
        int tuplet, normal;
    };
    // The written value follows the meter's note base: 104 is a quarter in 203 but an eighth in
    // 301. Code 460 is three quarters in the time of two, so it fills two beats of 4/4.
    const Case cases[] = {
        {104, 203, {4, 0}, 0, 0},  {106, 203, {8, 0}, 0, 0},  {110, 203, {8, 0}, 3, 2}, {160, 203, {16, 0}, 0, 0},
        {700, 203, {16, 0}, 5, 4}, {310, 203, {16, 0}, 6, 4}, {102, 203, {2, 0}, 0, 0}, {460, 203, {4, 0}, 3, 2},
        {465, 203, {2, 0}, 3, 2},  {468, 101, {1, 0}, 3, 2},  {106, 101, {4, 0}, 0, 0}, {104, 301, {8, 0}, 0, 0},
        {216, 301, {16, 0}, 0, 0}, {600, 501, {32, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        const SubdivRhythm* r = info.rhythmForSubdiv(c.code, c.meter);
        ASSERT_NE(r, nullptr) << c.code;
        EXPECT_EQ(r->pulseValue(MeterSubdivInfo::getNoteBaseForMeterCode(c.meter)), c.pulse) << c.code;
        EXPECT_EQ(r->tuplet, c.tuplet) << c.code;
        EXPECT_EQ(r->tupletNormal, c.normal) << c.code;
    }
}

TEST(MeterSubdivInfo, EveryListedSubdivisionHasTitlePictureAndRhythm) {
    const MeterSubdivInfo info;
    // One meter stands for each family, and the basic list is tried in 4/4. The pointers refer to
    // the lists inside the object above, which must outlive them.
    const std::pair<const std::vector<int>*, int> lists[] = {{&info.halftimeSubdivs, 102},
                                                             {&info.quarterSubdivs, 203},
                                                             {&info.eighthSubdivs, 301},
                                                             {&info.sixteenthSubdivs, 504},
                                                             {&info.basicSubdivs, 203}};
    for (const auto& [list, meter] : lists) {
        ASSERT_FALSE(list->empty());
        // The count of common entries may not exceed the list, or taking that many from it would
        // run past the end.
        EXPECT_LE(info.subdivCommonCountForMeter(meter), static_cast<int>(list->size()));
        for (int code : *list) {
            EXPECT_FALSE(info.textForSubdiv(code, meter).empty()) << code;
            EXPECT_FALSE(info.imageNameForSubdiv(code).empty()) << code;
            const auto* r = info.rhythmForSubdiv(code, meter);
            ASSERT_NE(r, nullptr) << code;
            // A rhythm can be found and still consist of silent pulses alone; an x in the pattern
            // marks one that sounds.
            EXPECT_NE(r->pattern.find('x'), std::string_view::npos) << code << " never clicks in " << meter;
        }
    }
    // Addresses are compared, so the call must hand out the member list itself and not a copy. The
    // reference lasts only as long as the object.
    EXPECT_EQ(&info.subdivCodesForNotebase(8), &info.eighthSubdivs);
    EXPECT_EQ(&info.subdivCodesForNotebase(3), &info.quarterSubdivs);
    EXPECT_EQ(info.textForSubdiv(113), "T R T");
    // The name depends on the meter too: 106 halves the beat, which is eighths in 203 and quarters
    // in 102.
    EXPECT_EQ(info.textForSubdiv(106, 203), "Eighths");
    EXPECT_EQ(info.textForSubdiv(106, 102), "Quarter Notes");
    EXPECT_EQ(info.textForSubdiv(104, 301), "Eighths");
    EXPECT_EQ(info.textForSubdiv(216, 301), "Sixteenths");
    EXPECT_EQ(info.textForSubdiv(650, 203), "Sixty-Fourths");
    EXPECT_EQ(info.textForSubdiv(110), "Triplet");
    EXPECT_EQ(info.textForSubdiv(99999), "");
    EXPECT_EQ(info.imageNameForSubdiv(99999), "");
}

// A meter of another family starts with one click a beat, in every meter of the menu, whether a preset's entry
// (its default) or the working meter (its note base's default) changes family; the family's list shows that
// default as its plain beats, which click alike.
TEST(MeterSubdivInfo, EachMetersDefaultSubdivisionClicksOnceABeatAndIsListed) {
    const MeterSubdivInfo info;
    for (int code : info.meterCodes) {
        const int base = MeterSubdivInfo::getNoteBaseForMeterCode(code);
        const Subdivision byBase = base == 2    ? Subdivision::kHalfNotes
                                   : base == 8  ? Subdivision::kEighths
                                   : base == 16 ? Subdivision::kSixteenths
                                                : Subdivision::kBeats;
        // Both defaults are tried in each meter, even where they are the same code.
        for (const Subdivision d : {MeterSubdivInfo::defaultSubdivForMeter(code), byBase}) {
            SCOPED_TRACE(std::to_string(d.code()) + " in " + std::to_string(code));
            const SubdivRhythm* r = info.rhythmForSubdiv(d.code(), code);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->pattern, "x");
            EXPECT_EQ(r->spanBeats, 1);
            // The default's own code may be absent from the family's list, so it is first turned
            // into the code that the list shows. Pattern, span and name must then agree, or
            // selecting the shown entry would change what is heard.
            const int listed = MeterSubdivInfo::listedSubdivCode(d.code(), base);
            const std::vector<int>& list = info.subdivCodesForMeter(code);
            EXPECT_NE(std::find(list.begin(), list.end(), listed), list.end());
            const SubdivRhythm* shown = info.rhythmForSubdiv(listed, code);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->pattern, r->pattern);
            EXPECT_EQ(shown->spanBeats, r->spanBeats);
            EXPECT_EQ(info.textForSubdiv(listed, code), info.textForSubdiv(d.code(), code));
        }
    }
    // Elsewhere those codes are rhythms of their own and show as themselves.
    EXPECT_EQ(MeterSubdivInfo::listedSubdivCode(400, 4), 400);
    // The translation depends on the note base: a code that is not a default of that base comes
    // back unchanged.
    EXPECT_EQ(MeterSubdivInfo::listedSubdivCode(102, 8), 102);
}

TEST(MeterSubdivInfo, BeatUnits) {
    const MeterSubdivInfo info;
    // A scale of 0 asks for the meter's default beat, which is three eighths in 301. Other scales
    // multiply the meter's note value: 1.5 halves are a dotted half, 3 sixteenths a dotted eighth.
    // A scale of 1.25 matches no single note and gives an empty name.
    const std::tuple<int, double, const char*> cases[] = {
        {203, 0.0, "Quarter"},        {203, 1.0, "Quarter"}, {203, 0.5, "Eighth"},      {203, 1.5, "Dotted Quarter"},
        {301, 0.0, "Dotted Quarter"}, {301, 1.0, "Eighth"},  {102, 1.5, "Dotted Half"}, {504, 3.0, "Dotted Eighth"},
        {203, 4.0, "Whole"},          {203, 1.25, ""},
    };
    for (const auto& [meter, scale, text] : cases) {
        EXPECT_EQ(info.textForBeat(meter, scale), text) << meter << " " << scale;
        // A picture must exist exactly where a name does.
        EXPECT_EQ(info.imageNameForBeat(meter, scale).empty(), std::string(text).empty());
    }
    for (int base : {2, 4, 8, 16}) {
        for (double unit : info.beatUnitsForNotebase(base)) {
            // The second argument only picks the family; four beats give 103 for base 2 and 504
            // for base 16.
            const int code = MeterSubdivInfo::getMeterCodeForBeatsPerBar(4, base == 2   ? 100
                                                                            : base == 4 ? 200
                                                                            : base == 8 ? 300
                                                                                        : 501);
            EXPECT_FALSE(info.textForBeat(code, unit).empty()) << base << " " << unit;
        }
    }
}

}  // namespace
}  // namespace ov
