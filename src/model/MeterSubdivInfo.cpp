/*
 * Translates meter and subdivision codes into beats, note values, rhythms, titles and image names.
 * Nearly every query first reduces the meter code to its family, whose value doubles as the note
 * base, and then picks a list, a default or a catalogue row by it. The constructor fills the menu
 * lists once, with meter codes and titles in parallel so that one index serves both. Rhythms are
 * worked out from the subdivision catalogue on first use and handed out as pointers into a cache
 * that lives as long as the program.
 */
#include "model/MeterSubdivInfo.h"

#include "model/Subdivision.h"
#include "model/SubdivisionCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace ov {
namespace {

using catalogue::Family;
using catalogue::kAnyFamily;
using catalogue::kEighth;
using catalogue::kHalf;
using catalogue::kQuarter;
using catalogue::kSixteenth;
using catalogue::kSubdivRows;
using catalogue::SubdivRow;

// Ranges decide, not a list of known codes, so an unlisted code still gets a family. The grouped
// eighths (400..408) fall in the 300..500 range, and 0 or anything else outside the ranges counts
// as quarter.
Family familyOf(int meterCode) {
    if (meterCode >= 300 && meterCode <= 500) return kEighth;
    if (meterCode >= 100 && meterCode <= 199) return kHalf;
    if (meterCode > 500) return kSixteenth;
    return kQuarter;
}

// Indexed by beats per bar minus 1: entry 0 is 1/8 (418), entry 4 is 5/8 (396), entry 15 is 16/8
// (465). The codes aren't in numeric order, so the position carries the meaning and must agree
// with getBeatsPerBarForMeterCode.
constexpr std::array<int, 16> kEighthCodes = {418, 419, 300, 420, 396, 301, 398, 430,
                                              302, 450, 460, 303, 462, 463, 464, 465};

// The starts are eighths counted from the bar line. The first group always starts at 0 and isn't
// stored, which leaves 0 free as the end mark: 3+2+2 is stored as 3, 5, 0. Three entries are
// enough for four groups.
struct GroupedMeter {
    int code;
    const char* title;
    int beats;
    std::array<int, 3> starts;  // 0 ends the list
};
constexpr std::array<GroupedMeter, 9> kGroupedMeters = {{
    {400, "5/8 (3+2)", 5, {3, 0, 0}},
    {401, "5/8 (2+3)", 5, {2, 0, 0}},
    {402, "7/8 (3+2+2)", 7, {3, 5, 0}},
    {403, "7/8 (2+2+3)", 7, {2, 4, 0}},
    {404, "7/8 (2+3+2)", 7, {2, 5, 0}},
    {405, "9/8 (2+2+2+3)", 9, {2, 4, 6}},
    {406, "9/8 (2+2+3+2)", 9, {2, 4, 7}},
    {407, "9/8 (2+3+2+2)", 9, {2, 5, 7}},
    {408, "9/8 (3+2+2+2)", 9, {3, 5, 7}},
}};

// The row of the family, else the any-family row, else (for a code of another family only) its first row.
const SubdivRow* findRow(int code, Family family) {
    const SubdivRow* any = nullptr;
    const SubdivRow* first = nullptr;
    for (const auto& row : kSubdivRows) {
        if (row.code != code) continue;
        // An exact family match ends the search at once, so it wins even when an any-family row of
        // the same code stands earlier in the table.
        if (row.family == family) return &row;
        if (row.family == kAnyFamily) any = &row;
        if (!first) first = &row;
    }
    return any ? any : first;
}

// n & (n − 1) clears the lowest set bit, so it leaves 0 only for a single bit; 0 itself is ruled
// out first.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Decides whether a row's pulses need a tuplet sign. The row needs a span and a pulse count of at
// least 1, since both are used as divisors. Three pulses over one beat: 3 / 1 is no power of two
// and 1 isn't divisible by 3, so it becomes a tuplet of 3 in the time of 2. Four pulses over one
// beat stay plain.
SubdivRhythm rhythmOf(const SubdivRow& row) {
    SubdivRhythm r{row.span, row.pattern, 0, 0};
    const int n = r.pulses();
    // The pulses of one span are plain note values when pulses per beat is a power of two (or one over one).
    const bool plain =
        (n % row.span == 0 && isPowerOfTwo(n / row.span)) || (row.span % n == 0 && isPowerOfTwo(row.span / n));
    if (!plain) {
        // The largest power of two not above n: 3 gives 2, 5, 6 and 7 give 4.
        int normal = 1;
        while (normal * 2 <= n)
            normal *= 2;
        r.tuplet = n;
        r.tupletNormal = normal;
    }
    return r;
}

// Keyed by the address of the row and not by its code, because one code can have a row for several
// families. The list is complete after construction and never changes, so pointers into it stay
// valid.
struct RhythmCache {
    std::vector<std::pair<const SubdivRow*, SubdivRhythm>> items;
    RhythmCache() {
        for (const auto& row : kSubdivRows)
            items.emplace_back(&row, rhythmOf(row));
    }
    const SubdivRhythm* find(const SubdivRow* row) const {
        for (const auto& [r, rhythm] : items) {
            if (r == row) return &rhythm;
        }
        return nullptr;
    }
};

const RhythmCache& rhythmCache() {
    // Built by the first caller; the language makes that initialisation happen once even when
    // threads race for it.
    static const RhythmCache cache;
    return cache;
}

std::string text(int n, int d) {
    // Two ints of up to 11 characters each, the slash and the terminator take 24 bytes at most.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d/%d", n, d);
    return buffer;
}

const char* noteName(int denominator) {
    switch (denominator) {
        case 1:
            return "Whole";
        case 2:
            return "Half";
        case 4:
            return "Quarter";
        case 8:
            return "Eighth";
        case 16:
            return "Sixteenth";
        case 32:
            return "Thirty-Second";
        default:
            // Null tells the callers that there is no name; the denominator 0 of a beat without a
            // note value ends up here.
            return nullptr;
    }
}

const char* pluralNoteName(int denominator) {
    switch (denominator) {
        case 1:
            return "Whole Notes";
        case 2:
            return "Half Notes";
        case 4:
            return "Quarter Notes";
        case 8:
            return "Eighths";
        case 16:
            return "Sixteenths";
        case 32:
            return "Thirty-Seconds";
        case 64:
            return "Sixty-Fourths";
        default:
            return nullptr;
    }
}

}  // namespace

// Tuplet pulses are written as the notes they replace. With note base 4, three pulses over one
// beat count as 2, so 4 * 2 / 1 = 8: eighths under a 3.
NoteValue SubdivRhythm::pulseValue(int noteBase) const {
    const int n = pulses();
    // The division drops fractions, and the lower bound of 1 keeps a pulse longer than a whole
    // note from getting denominator 0. spanBeats must not be 0.
    const int count = tuplet ? tupletNormal : n;
    // A pulse lasts spanBeats / count beats of 1/noteBase each.
    return {std::max(1, noteBase * count / spanBeats), 0};
}

// Indices count from 0, and any pattern character other than 'x' is a rest; a pattern without
// rests gives an empty list.
std::vector<int> SubdivRhythm::silentPulses() const {
    std::vector<int> silent;
    for (int i = 0; i < pulses(); ++i) {
        if (pattern[static_cast<std::size_t>(i)] != 'x') silent.push_back(i);
    }
    return silent;
}

// The result is at least 1 for every code, so it can serve as a divisor. Grouped meters count
// their eighths, not their groups: 402 gives 7. 4/8 (420), the free meter 0 and unlisted codes all
// reach the default of 4.
int MeterSubdivInfo::getBeatsPerBarForMeterCode(int code) {
    if (code >= 100 && code <= 115) return code - 99;
    if (code >= 200 && code <= 215) return code - 199;
    if (code >= 501 && code <= 516) return code - 500;
    switch (code) {
        case 300:
            return 3;
        case 301:
            return 6;
        case 302:
        case 405:
        case 406:
        case 407:
        case 408:
            return 9;
        case 303:
            return 12;
        case 396:
        case 400:
        case 401:
            return 5;
        case 398:
        case 402:
        case 403:
        case 404:
            return 7;
        case 418:
            return 1;
        case 419:
            return 2;
        case 430:
            return 8;
        case 450:
            return 10;
        case 460:
            return 11;
        case 462:
            return 13;
        case 463:
            return 14;
        case 464:
            return 15;
        case 465:
            return 16;
        default:
            return 4;
    }
}

int MeterSubdivInfo::getNoteBaseForMeterCode(int code) { return familyOf(code); }

// In beats of the note base: three eighths, a dotted quarter, for the whole eighth family, 5/8 and
// 7/8 included. defaultBeatUnitForNotebase gives the same answer from the note base and has to
// change along with it.
double MeterSubdivInfo::defaultBeatUnitForMeter(int code) { return familyOf(code) == kEighth ? 3.0 : 1.0; }

Subdivision MeterSubdivInfo::defaultSubdivForMeter(int code) {
    if (code == 0) return Subdivision::kBeats;
    switch (familyOf(code)) {
        case kHalf:
            return Subdivision::kHalfNotes;
        case kEighth:
            return Subdivision::kEighths;
        default:
            return Subdivision::kBeats;
    }
}

double MeterSubdivInfo::defaultBeatUnitForNotebase(int noteBase) { return noteBase == 8 ? 3.0 : 1.0; }

// Only the family of familyCode matters, so any meter code of that family will do: 7 beats with
// 301 gives 398, 6 beats with 501 gives 506. A beat count outside 1..16 gives 0, the code of a
// free meter. Eighth meters come back ungrouped.
int MeterSubdivInfo::getMeterCodeForBeatsPerBar(int beats, int familyCode) {
    if (beats < 1 || beats > 16) return 0;
    switch (familyOf(familyCode)) {
        case kHalf:
            return beats + 99;
        case kEighth:
            return kEighthCodes[static_cast<std::size_t>(beats - 1)];
        case kSixteenth:
            return beats + 500;
        default:
            return beats + 199;
    }
}

// Where the groups after the first begin, in eighths. Empty means that the meter has no inner
// groups, as for 4/4 or the ungrouped 7/8 (398).
std::vector<int> MeterSubdivInfo::groupStartsForMeterCode(int code) {
    switch (code) {
        case 301:
            return {3};
        case 302:
            return {3, 6};
        case 303:
            return {3, 6, 9};
        default:
            break;
    }
    for (const auto& g : kGroupedMeters) {
        if (g.code != code) continue;
        std::vector<int> starts;
        for (int s : g.starts) {
            if (s) starts.push_back(s);
        }
        return starts;
    }
    return {};
}

// Must give its titles in the same order and number as meterCodesForNoteBase gives codes, because
// the constructor appends the two results side by side. Both return nothing for a note base other
// than 2, 4, 8 or 16.
std::vector<std::string> MeterSubdivInfo::meterStringsForNoteBase(int noteBase, bool grouped) {
    std::vector<std::string> titles;
    if (noteBase == 8 && grouped) {
        for (const auto& g : kGroupedMeters)
            titles.emplace_back(g.title);
        return titles;
    }
    if (noteBase != 2 && noteBase != 4 && noteBase != 8 && noteBase != 16) return titles;
    for (int n = 1; n <= 16; ++n)
        titles.push_back(text(n, noteBase));
    return titles;
}

std::vector<int> MeterSubdivInfo::meterCodesForNoteBase(int noteBase, bool grouped) {
    std::vector<int> codes;
    if (noteBase == 8 && grouped) {
        for (const auto& g : kGroupedMeters)
            codes.push_back(g.code);
        return codes;
    }
    // One code that stands for each family, as getMeterCodeForBeatsPerBar expects. Sixteenths need
    // 501, since familyOf still counts 500 as an eighth meter.
    const int family = noteBase == 2 ? 100 : noteBase == 4 ? 200 : noteBase == 8 ? 300 : noteBase == 16 ? 501 : 0;
    if (!family) return codes;
    for (int n = 1; n <= 16; ++n)
        codes.push_back(getMeterCodeForBeatsPerBar(n, family));
    return codes;
}

MeterSubdivInfo::MeterSubdivInfo() {
    // The menu: the common meters, then quarter, half, eighth, grouped eighth and sixteenth meters.
    const std::pair<int, const char*> common[] = {{203, "4/4"}, {202, "3/4"}, {201, "2/4"}, {301, "6/8"}, {101, "2/2"}};
    for (const auto& [code, title] : common) {
        meterCodes.push_back(code);
        meterTitles.emplace_back(title);
    }
    // The common meters appear again in their family's block: 4/4 is at index 0 and at index 8.
    // Searches by code find the first, so they land in the common part.
    commonMeterCount = static_cast<int>(std::size(common));
    const std::pair<int, bool> families[] = {{4, false}, {2, false}, {8, false}, {8, true}, {16, false}};
    for (const auto& [base, grouped] : families) {
        const auto codes = meterCodesForNoteBase(base, grouped);
        const auto titles = meterStringsForNoteBase(base, grouped);
        meterCodes.insert(meterCodes.end(), codes.begin(), codes.end());
        meterTitles.insert(meterTitles.end(), titles.begin(), titles.end());
    }

    // Each count goes with the list assigned just above it; a change at the front of a list may
    // need its count changed too.
    quarterSubdivs = {104, 106, 110, 160, 107, 460, 465, 112, 113, 114, 115, 217, 219, 220, 222,
                      223, 218, 221, 224, 225, 226, 228, 700, 310, 311, 312, 313, 314, 710, 600,
                      518, 519, 520, 521, 522, 523, 524, 525, 526, 527, 601, 602, 720, 650};
    commonQuarterSubdivCount = 5;
    halftimeSubdivs = {104, 106, 110, 160, 107, 465, 468, 112, 113, 114, 115, 217, 219, 220,
                       222, 223, 218, 221, 224, 225, 226, 228, 700, 310, 710, 600, 650};
    commonHalftimeSubdivCount = 5;
    eighthSubdivs = {104, 105, 216, 402, 401, 110, 503, 501, 600, 450, 451, 452, 453, 454, 650};
    commonEighthSubdivCount = 5;
    sixteenthSubdivs = {104, 600, 620, 604, 603, 621, 622, 623, 624, 650};
    commonSixteenthSubdivCount = 3;
    basicSubdivs = {102, 104, 106, 110, 160};
    commonBasicSubdivCount = 5;

    // Felt beats as multiples of the note base. Each list starts with the default that
    // defaultBeatUnitForNotebase gives, 3.0 for eighths and 1.0 for the others.
    m_halfUnits = {1.0, 0.5, 1.5, 2.0};
    m_quarterUnits = {1.0, 2.0, 1.5, 0.5, 3.0};
    m_eighthUnits = {3.0, 1.0, 2.0, 1.5, 6.0};
    m_sixteenthUnits = {1.0, 2.0, 4.0, 3.0, 6.0};
}

std::string MeterSubdivInfo::meterStringForIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(meterTitles.size())) return {};
    return meterTitles[static_cast<std::size_t>(index)];
}

std::string MeterSubdivInfo::meterStringForCode(int code) const {
    const auto it = std::find(meterCodes.begin(), meterCodes.end(), code);
    if (it == meterCodes.end()) return {};
    return meterTitles[static_cast<std::size_t>(it - meterCodes.begin())];
}

int MeterSubdivInfo::meterCodeForIndex(int index) const {
    // An index outside the menu gives 4/4, so the caller always gets a usable meter code, unlike
    // the empty title from meterStringForIndex.
    if (index < 0 || index >= static_cast<int>(meterCodes.size())) return 203;
    return meterCodes[static_cast<std::size_t>(index)];
}

int MeterSubdivInfo::meterIndexForCode(int code) const {
    const auto it = std::find(meterCodes.begin(), meterCodes.end(), code);
    // A code that isn't in the menu, such as 0, gives index 0, which is also the answer for 4/4;
    // the two can't be told apart here.
    return it == meterCodes.end() ? 0 : static_cast<int>(it - meterCodes.begin());
}

// The reference is to a member list, so it lasts only as long as this object. The switch must
// match the one in subdivCommonCountForMeter, or a count would be paired with the wrong list.
const std::vector<int>& MeterSubdivInfo::subdivCodesForMeter(int meterCode) const {
    switch (familyOf(meterCode)) {
        case kHalf:
            return halftimeSubdivs;
        case kEighth:
            return eighthSubdivs;
        case kSixteenth:
            return sixteenthSubdivs;
        default:
            return quarterSubdivs;
    }
}

const std::vector<int>& MeterSubdivInfo::subdivCodesForNotebase(int noteBase) const {
    // Turns the note base into a sample meter code of its family, so that the choice of list stays
    // in one place; an unknown base gets the quarter list.
    return subdivCodesForMeter(noteBase == 2 ? 103 : noteBase == 16 ? 501 : noteBase == 8 ? 300 : 203);
}

int MeterSubdivInfo::listedSubdivCode(int code, int noteBase) {
    // A subdivision that names the meter's own beat is the same as one pulse a beat: eighths under
    // note base 8 become kBeats, while eighths under 4 keep their code.
    const bool ownBeats = (noteBase == 2 && code == Subdivision::kHalfNotes.code()) ||
                          (noteBase == 8 && code == Subdivision::kEighths.code()) ||
                          (noteBase == 16 && code == Subdivision::kSixteenths.code());
    return ownBeats ? Subdivision::kBeats.code() : code;
}

int MeterSubdivInfo::subdivCommonCountForMeter(int meterCode) const {
    switch (familyOf(meterCode)) {
        case kHalf:
            return commonHalftimeSubdivCount;
        case kEighth:
            return commonEighthSubdivCount;
        case kSixteenth:
            return commonSixteenthSubdivCount;
        default:
            return commonQuarterSubdivCount;
    }
}

bool MeterSubdivInfo::isKnownSubdiv(int code) const { return Subdivision::isKnownCode(code); }

std::string MeterSubdivInfo::textForSubdiv(int code, int meterCode) const {
    const Family family = familyOf(meterCode);
    const auto* row = findRow(code, family);
    if (!row) return {};
    // Plain runs of equal notes are named by their note value in this family ("Quarters" under half notes).
    const SubdivRhythm* r = rhythmForSubdiv(code, meterCode);
    // Tuplets, patterns with rests and rows tied to one family keep their catalogue title. Two
    // pulses over one beat read "Eighths" under note base 4 (4 * 2) and "Quarter Notes" under 2 (2
    // * 2). A note value without a plural name falls through to the title as well.
    if (row->family == kAnyFamily && r && !r->tuplet && r->pattern.find_first_not_of('x') == std::string_view::npos) {
        const NoteValue v = r->pulseValue(family);
        if (const char* plural = pluralNoteName(v.denominator)) return plural;
    }
    return row->title;
}

std::string MeterSubdivInfo::imageNameForSubdiv(int code) const {
    if (!isKnownSubdiv(code)) return {};
    return "subdiv-" + std::to_string(code);
}

// The result belongs to static storage and must not be freed. It is null only when no family lists
// the code.
const SubdivRhythm* MeterSubdivInfo::rhythmForSubdiv(int subdivCode, int meterCode) const {
    const auto* row = findRow(subdivCode, familyOf(meterCode));
    if (!row) return nullptr;
    // A code that only another family lists plays one pulse a beat here, as every unlisted code does.
    if (row->family != kAnyFamily && row->family != familyOf(meterCode)) {
        // Static, because its address is returned and has to outlive the call.
        static const SubdivRhythm kOnePulse{};
        return &kOnePulse;
    }
    return rhythmCache().find(row);
}

const std::vector<double>& MeterSubdivInfo::beatUnitsForNotebase(int noteBase) const {
    switch (noteBase) {
        case 2:
            return m_halfUnits;
        case 8:
            return m_eighthUnits;
        case 16:
            return m_sixteenthUnits;
        default:
            return m_quarterUnits;
    }
}

NoteValue MeterSubdivInfo::beatNoteValue(int meterCode, double scale) {
    // Written as a negation so that NaN takes the default too, along with 0 and negative scales.
    if (!(scale > 0.0)) scale = defaultBeatUnitForMeter(meterCode);
    // The felt beat lasts scale / noteBase of a whole note; find a plain or single-dotted value of that length.
    const double length = scale / getNoteBaseForMeterCode(meterCode);
    // 6/8 with scale 3 lasts 3 / 8 = 0.375, which matches 1.5 / 4 and gives {4, 1}, a dotted
    // quarter. The tolerance absorbs rounding in the scale.
    for (int d = 1; d <= 32; d *= 2) {
        if (std::abs(length - 1.0 / d) < 1e-9) return {d, 0};
        if (std::abs(length - 1.5 / d) < 1e-9) return {d, 1};
    }
    // No single note lasts this long, as with 5 / 4 of a whole note; denominator 0 makes the text
    // and the image name empty.
    return {0, 0};
}

std::string MeterSubdivInfo::textForBeat(int meterCode, double scale) const {
    const NoteValue v = beatNoteValue(meterCode, scale);
    const char* name = noteName(v.denominator);
    if (!name) return {};
    return v.dots ? std::string("Dotted ") + name : std::string(name);
}

std::string MeterSubdivInfo::imageNameForBeat(int meterCode, double scale) const {
    const NoteValue v = beatNoteValue(meterCode, scale);
    // The same test as in textForBeat, so a beat has an image name exactly when it has a text. A
    // dotted quarter gives "beat-4-dotted".
    if (!noteName(v.denominator)) return {};
    return "beat-" + std::to_string(v.denominator) + (v.dots ? "-dotted" : "");
}

}  // namespace ov
