/*
 * Names pitch classes, notes and intervals from constant tables, blends a colour for a timbre,
 * finds the root of held chords and looks up string tunings. A naming call folds the note into a
 * pitch class, picks the three tables of a convention, lets the accidental override choose one of
 * them and, where asked, adds the octave. Calls that follow the current convention read it from
 * one atomic, which is the only state that changes here. That atomic starts as English, so nothing
 * has to be set before the first call.
 */
#include "quilaudio/theory/QuilUtility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/Atomics.h"

namespace QuilAudio {

namespace {

using Names = std::array<const char*, 12>;

// The name tables are searched for these exact characters, byte by byte. A table entry written
// with an ASCII "#" or "b" would count as having no accidental.
constexpr const char* kSharp = "\u266F";
constexpr const char* kFlat = "\u266D";
constexpr const char* kNatural = "\u266E";

// English.
constexpr Names kEnglishMixed = {"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
constexpr Names kEnglishSharp = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
// The English spelling with plain white keys: E and B stay E and B. getNoteNameOnlyCommon() uses
// it for the flat override, where the calls that take a convention use the table below.
constexpr Names kEnglishFlat = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
// The spellings of the flattest and the sharpest keys, which the English conventions give for the overrides.
constexpr Names kEnglishFlatKeys = {"C", "D♭", "D", "E♭", "F♭", "F", "G♭", "G", "A♭", "A", "B♭", "C♭"};
// Entry 0 is spelt B♯ here and entry 11 is spelt C♭ in the table above. Both letters lie across
// the octave line from their pitch, which nameWithOctave() corrects by looking at the name.
constexpr Names kEnglishSharpKeys = {"B♯", "C♯", "D", "D♯", "E", "E♯", "F♯", "G", "G♯", "A", "A♯", "B"};
// Fixed do and French.
constexpr Names kFixedDoSharp = {"Do", "Do♯", "Re", "Re♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯", "La", "La♯", "Si"};
constexpr Names kFixedDoFlat = {"Do", "Re♭", "Re", "Mi♭", "Mi", "Fa", "Sol♭", "Sol", "La♭", "La", "Si♭", "Si"};
constexpr Names kFrenchSharp = {"Do", "Do♯", "Ré", "Ré♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯", "La", "La♯", "Si"};
constexpr Names kFrenchFlat = {"Do", "Ré♭", "Ré", "Mi♭", "Mi", "Fa", "Sol♭", "Sol", "La♭", "La", "Si♭", "Si"};
// Moveable do: chromatic syllables, raised going up, lowered coming down.
constexpr Names kMoveableMixed = {"Do", "Ra", "Re", "Me", "Mi", "Fa", "Fi", "Sol", "Le", "La", "Te", "Ti"};
constexpr Names kMoveableSharp = {"Do", "Di", "Re", "Ri", "Mi", "Fa", "Fi", "Sol", "Si", "La", "Li", "Ti"};
constexpr Names kMoveableFlat = {"Do", "Ra", "Re", "Me", "Mi", "Fa", "Se", "Sol", "Le", "La", "Te", "Ti"};
// Northern European.
constexpr Names kNorthernIs = {"C", "Cis", "D", "Dis", "E", "F", "Fis", "G", "Gis", "A", "Ais", "H"};
// These accidentals are syllables, not signs, so the helpers that look for "♯" or "♭" find nothing
// in "Des" or "Cis" and leave such names whole.
constexpr Names kNorthernEs = {"C", "Des", "D", "Es", "E", "F", "Ges", "G", "As", "A", "B", "H"};
// Carnatic swaras; the classes with two names take the lower swara raised (sharp forms) or the upper lowered.
constexpr Names kCarnatic = {"Sa", "Ri₁", "Ri₂", "Ga₂", "Ga₃", "Ma₁", "Ma₂", "Pa", "Da₁", "Da₂", "Ni₂", "Ni₃"};
constexpr Names kCarnaticFlat = {"Sa", "Ri₁", "Ga₁", "Ga₂", "Ga₃", "Ma₁", "Ma₂", "Pa", "Da₁", "Ni₁", "Ni₂", "Ni₃"};
constexpr Names kCarnaticSharp = {"Sa", "Ri₁", "Ri₂", "Ri₃", "Ga₃", "Ma₁", "Ma₂", "Pa", "Da₁", "Da₂", "Da₃", "Ni₃"};
// Hindustani: komal notes with the flat, tivra Ma with the sharp.
constexpr Names kHindustani = {"Sa", "Re♭", "Re", "Ga♭", "Ga", "Ma", "Ma♯", "Pa", "Dha♭", "Dha", "Ni♭", "Ni"};
// Japanese: the iroha letters, and the katakana solfège.
constexpr Names kJapanese1Mixed = {"ハ", "ニ♭", "ニ", "ホ♭", "ホ", "ヘ", "ヘ♯", "ト", "イ♭", "イ", "ロ♭", "ロ"};
constexpr Names kJapanese1Sharp = {"ハ", "ハ♯", "ニ", "ニ♯", "ホ", "ヘ", "ヘ♯", "ト", "ト♯", "イ", "イ♯", "ロ"};
constexpr Names kJapanese1Flat = {"ハ", "ニ♭", "ニ", "ホ♭", "ホ", "ヘ", "ト♭", "ト", "イ♭", "イ", "ロ♭", "ロ"};
constexpr Names kJapanese2Mixed = {"ド", "レ♭", "レ", "ミ♭", "ミ", "ファ", "ファ♯", "ソ", "ラ♭", "ラ", "シ♭", "シ"};
constexpr Names kJapanese2Sharp = {"ド", "ド♯", "レ", "レ♯", "ミ", "ファ", "ファ♯", "ソ", "ソ♯", "ラ", "ラ♯", "シ"};
constexpr Names kJapanese2Flat = {"ド", "レ♭", "レ", "ミ♭", "ミ", "ファ", "ソ♭", "ソ", "ラ♭", "ラ", "シ♭", "シ"};
// Chinese numbered notation.
constexpr Names kChineseMixed = {"1", "2♭", "2", "3♭", "3", "4", "4♯", "5", "6♭", "6", "7♭", "7"};
constexpr Names kChineseSharp = {"1", "1♯", "2", "2♯", "3", "4", "4♯", "5", "5♯", "6", "6♯", "7"};
constexpr Names kChineseFlat = {"1", "2♭", "2", "3♭", "3", "4", "5♭", "5", "6♭", "6", "7♭", "7"};

// Indexed by pitch class like the other tables, with C at 0. White and black keys are counted
// separately: Safed 1 to 7 and Kali 1 to 5.
constexpr Names kShrutiHindustani = {"Safed 1", "Kali 1",  "Safed 2", "Kali 2",  "Safed 3", "Safed 4",
                                     "Kali 3",  "Safed 5", "Kali 4",  "Safed 6", "Kali 5",  "Safed 7"};
// The whole numbers count the white keys, and a half is the black key above the white key of that
// number. There is no 3½ or 7½, because E to F and B to C have no key between them.
constexpr Names kShrutiKattai = {"1 Kattai",  "1½ Kattai", "2 Kattai",  "2½ Kattai", "3 Kattai",  "4 Kattai",
                                 "4½ Kattai", "5 Kattai",  "5½ Kattai", "6 Kattai",  "6½ Kattai", "7 Kattai"};

/// One convention: its own spelling and its flat and sharp forms.
struct Convention {
    const Names* own;
    const Names* flat;
    const Names* sharp;
};

// Maps a convention code to its tables. The default branch serves plain English as well as every
// code without a case, so the three pointers are never null. They point to constants of static
// storage and stay valid after the return.
Convention conventionFor(int type) {
    switch (type) {
        case kNotationEnglishSharp:
            // The override tables of the English conventions differ from their own spelling on the
            // white keys too. Pitch class 4 is "E" by itself but "F♭" with the flat override.
            return {&kEnglishSharp, &kEnglishFlatKeys, &kEnglishSharpKeys};
        case kNotationEnglishFlat:
            return {&kEnglishFlat, &kEnglishFlatKeys, &kEnglishSharpKeys};
        case kNotationFixedDoSharp:
            return {&kFixedDoSharp, &kFixedDoFlat, &kFixedDoSharp};
        case kNotationFixedDoFlat:
            return {&kFixedDoFlat, &kFixedDoFlat, &kFixedDoSharp};
        case kNotationMoveableDo:
            return {&kMoveableMixed, &kMoveableFlat, &kMoveableSharp};
        case kNotationMoveableDoAsc:
            return {&kMoveableSharp, &kMoveableFlat, &kMoveableSharp};
        case kNotationMoveableDoDesc:
            return {&kMoveableFlat, &kMoveableFlat, &kMoveableSharp};
        case kNotationFrenchSharp:
            return {&kFrenchSharp, &kFrenchFlat, &kFrenchSharp};
        case kNotationFrenchFlat:
            return {&kFrenchFlat, &kFrenchFlat, &kFrenchSharp};
        case kNotationNorthernIs:
            return {&kNorthernIs, &kNorthernEs, &kNorthernIs};
        case kNotationNorthernEs:
            return {&kNorthernEs, &kNorthernEs, &kNorthernIs};
        case kNotationCarnatic:
            return {&kCarnatic, &kCarnaticFlat, &kCarnaticSharp};
        case kNotationHindustani:
            // With one table in all three places, an override changes nothing in this convention.
            return {&kHindustani, &kHindustani, &kHindustani};
        case kNotationJapanese1:
            return {&kJapanese1Mixed, &kJapanese1Flat, &kJapanese1Sharp};
        case kNotationJapanese1Sharp:
            return {&kJapanese1Sharp, &kJapanese1Flat, &kJapanese1Sharp};
        case kNotationJapanese1Flat:
            return {&kJapanese1Flat, &kJapanese1Flat, &kJapanese1Sharp};
        case kNotationJapanese2:
            return {&kJapanese2Mixed, &kJapanese2Flat, &kJapanese2Sharp};
        case kNotationJapanese2Sharp:
            return {&kJapanese2Sharp, &kJapanese2Flat, &kJapanese2Sharp};
        case kNotationJapanese2Flat:
            return {&kJapanese2Flat, &kJapanese2Flat, &kJapanese2Sharp};
        case kNotationChinese:
            return {&kChineseMixed, &kChineseFlat, &kChineseSharp};
        default:
            return {&kEnglishMixed, &kEnglishFlatKeys, &kEnglishSharpKeys};
    }
}

// `pc` must already be folded into 0..11, since the index is not checked. An override other than
// flat or sharp selects the convention's own spelling.
const char* lookup(const Convention& c, int pc, int override) {
    const Names& names = override == kOverrideFlat ? *c.flat : override == kOverrideSharp ? *c.sharp : *c.own;
    return names[static_cast<size_t>(pc)];
}

/// The text before the first sharp or flat sign.
std::string withoutAccidental(std::string_view name) {
    // A sign that is absent gives npos, the largest size_t, so the minimum is the first sign
    // present. With neither sign it stays npos and substr() keeps the whole name: "D♭" becomes
    // "D", "Sol" stays "Sol".
    const size_t s = std::min(name.find(kSharp), name.find(kFlat));
    return std::string(name.substr(0, s));
}

std::string accidentalOf(std::string_view name) {
    const size_t s = name.find(kSharp), f = name.find(kFlat);
    if (s == std::string_view::npos && f == std::string_view::npos) return {};
    // At least one position is real here, and the missing one is npos, so the smaller position
    // belongs to the sign that comes first.
    return s < f ? kSharp : kFlat;
}

// Rounds down instead of towards zero, so that notes below 0 land in the right octave: for -1 the
// pitch class is 11, and (-1 - 11) / 12 is -1, where -1 / 12 would be 0. The subtraction is done
// in long long because it could leave the range of int near INT_MIN.
long long floorDiv12(int note) { return (static_cast<long long>(note) - pitchClass(note)) / 12; }

// Relaxed order is enough for this value: it is a plain code that selects constant tables, and no
// other data is published along with it.
std::atomic<int> g_notationType{kNotationEnglish};

// Thirteen entries, since an interval of exactly 12 semitones has its own name here and isn't
// folded back to the unison.
constexpr const char* kShortIntervals[13] = {"U",  "m2", "M2", "m3", "M3", "P4", "TT",
                                             "P5", "m6", "M6", "m7", "M7", "8ve"};
// The number in brackets is the size in whole tones, half the semitone count: a P5 of 7 semitones
// shows 3½.
constexpr const char* kLongIntervals[13] = {"U",       "m2 (½)", "M2 (1)",  "m3 (1½)", "M3 (2)",  "P4 (2½)", "TT (3)",
                                            "P5 (3½)", "m6 (4)", "M6 (4½)", "m7 (5)",  "M7 (5½)", "8ve"};
constexpr const char* kSteps[13] = {"", "½", "1", "1½", "2", "2½", "3", "3½", "4", "4½", "5", "5½", "8ve"};
// Twelve entries only: intervalText() folds its distance modulo 12, so an octave reads as "P1".
constexpr const char* kIntervalText[12] = {"P1", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7"};

// Timbre colours: a pure tone and one rich in partials.
constexpr double kPureTimbreColor[3] = {0.30, 0.70, 1.00};
constexpr double kRichTimbreColor[3] = {1.00, 0.55, 0.15};
constexpr double kUnknownTimbreGrey = 0.4;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Naming

void QuilUtility::setNotationType(int type) { g_notationType.store(type, std::memory_order_relaxed); }

int QuilUtility::getNotationType() { return g_notationType.load(std::memory_order_relaxed); }

// Display name of a convention. Unlike conventionFor(), it doesn't treat an unknown code as
// English but returns an empty string, so a caller can tell the unused codes apart.
std::string QuilUtility::getNotationNameForType(int type) {
    switch (type) {
        case kNotationEnglish:
            return "English";
        case kNotationEnglishSharp:
            return "English (♯)";
        case kNotationEnglishFlat:
            return "English (♭)";
        case kNotationFixedDoSharp:
            return "Fixed Do Solfège (♯)";
        case kNotationFixedDoFlat:
            return "Fixed Do Solfège (♭)";
        case kNotationMoveableDo:
            return "Moveable Do Solfège";
        case kNotationMoveableDoAsc:
            return "Moveable Do Solfège (Asc)";
        case kNotationMoveableDoDesc:
            return "Moveable Do Solfège (Desc)";
        case kNotationFrenchSharp:
            return "French (♯)";
        case kNotationFrenchFlat:
            return "French (♭)";
        case kNotationNorthernIs:
            return "Northern European (-is)";
        case kNotationNorthernEs:
            return "Northern European (-es)";
        case kNotationCarnatic:
            return "Carnatic";
        case kNotationHindustani:
            return "Hindustani";
        case kNotationJapanese1:
            return "Japanese 1";
        case kNotationJapanese1Sharp:
            return "Japanese 1 (♯)";
        case kNotationJapanese1Flat:
            return "Japanese 1 (♭)";
        case kNotationJapanese2:
            return "Japanese 2";
        case kNotationJapanese2Sharp:
            return "Japanese 2 (♯)";
        case kNotationJapanese2Flat:
            return "Japanese 2 (♭)";
        case kNotationChinese:
            return "Chinese";
        default:
            return {};
    }
}

// The override that matches the current convention's mark. Handing it back to the naming calls is
// not neutral in English: with the English (♯) convention, note 60 is "C" without an override and
// "B♯" with kOverrideSharp. The Northern and the moveable do conventions give none, although their
// own tables may lean to one side.
int QuilUtility::getNotationAccidentalOverride() {
    switch (getNotationType()) {
        case kNotationEnglishSharp:
        case kNotationFixedDoSharp:
        case kNotationFrenchSharp:
        case kNotationJapanese1Sharp:
        case kNotationJapanese2Sharp:
            return kOverrideSharp;
        case kNotationEnglishFlat:
        case kNotationFixedDoFlat:
        case kNotationFrenchFlat:
        case kNotationJapanese1Flat:
        case kNotationJapanese2Flat:
            return kOverrideFlat;
        default:
            return kOverrideNone;
    }
}

// Takes the convention as an argument, so the process-wide setting plays no part. Note 61 in plain
// English is "D♭", or "D" without its accidental; in the -is convention it is "Cis" either way, as
// that name holds no sign to cut at.
std::string QuilUtility::getNoteNameOnlyWithNotation(int note, bool withAccidental, int accidentalOverride,
                                                     int notationType) {
    const char* name = lookup(conventionFor(notationType), pitchClass(note), accidentalOverride);
    return withAccidental ? std::string(name) : withoutAccidental(name);
}

std::string QuilUtility::getNoteNameOnly(int note, bool withAccidental, int accidentalOverride) {
    return getNoteNameOnlyWithNotation(note, withAccidental, accidentalOverride, getNotationType());
}

// Ignores the current convention, and its overrides keep the white keys plain: pitch class 4 with
// the flat override is "E" here, while getNoteNameOnly() in an English convention gives "F♭".
std::string QuilUtility::getNoteNameOnlyCommon(int note, bool withAccidental, int accidentalOverride) {
    const Names& names = accidentalOverride == kOverrideFlat    ? kEnglishFlat
                         : accidentalOverride == kOverrideSharp ? kEnglishSharp
                                                                : kEnglishMixed;
    const char* name = names[static_cast<size_t>(pitchClass(note))];
    return withAccidental ? std::string(name) : withoutAccidental(name);
}

namespace {

// Builds the name, then the natural sign if wanted, then the octave, in that order, so note 60
// with the natural is "C♮4".
std::string nameWithOctave(int note, int accidentalOverride, bool withNatural, int type) {
    std::string name = QuilUtility::getNoteNameOnlyWithNotation(note, true, accidentalOverride, type);
    long long octave = floorDiv12(note) - 1;
    // B-sharp belongs to the octave below its C, C-flat to the octave above its B.
    const int pc = pitchClass(note);
    // Both tests look at the spelling, not at the override, since the override spells these
    // classes this way in the English tables only. Note 60 as B♯ goes from octave 4 to 3, and note
    // 59 as C♭ goes from 3 to 4.
    if (pc == 0 && name.rfind("B♯", 0) == 0) --octave;
    if (pc == 11 && name.rfind("C♭", 0) == 0) ++octave;
    if (withNatural && accidentalOf(name).empty()) name += kNatural;
    // Note 60 is "Sa-4" in these two conventions and "C4" in English.
    const bool indian = type == kNotationCarnatic || type == kNotationHindustani;
    // An int divided by 12 has at most nine digits, so the octave with its sign, the hyphen and
    // the terminator fits.
    char buf[16];
    std::snprintf(buf, sizeof buf, indian ? "-%lld" : "%lld", octave);
    return name + buf;
}

}  // namespace

// Reads the convention once and passes it down, so the name and the octave format agree even if
// another thread changes the setting meanwhile.
std::string QuilUtility::getNoteName(int note, int accidentalOverride, bool withNatural) {
    return nameWithOctave(note, accidentalOverride, withNatural, getNotationType());
}

std::string QuilUtility::getNoteNameWithNotation(int note, int notationType) {
    return nameWithOctave(note, kOverrideNone, false, notationType);
}

// Depends on the spelling, not only on the pitch: note 61 gives "♭" in plain English and "♯" in
// English (♯). Conventions that write accidentals as syllables, such as the Northern ones, give an
// empty string.
std::string QuilUtility::getAccidental(int note) { return accidentalOf(getNoteNameOnly(note, true)); }

// The argument is folded, so a full note number works as well: 62 gives "2 Kattai", or "Safed 2"
// in the Hindustani convention.
std::string QuilUtility::getShrutiName(int pc) {
    const Names& names = getNotationType() == kNotationHindustani ? kShrutiHindustani : kShrutiKattai;
    return names[static_cast<size_t>(pitchClass(pc))];
}

// ---------------------------------------------------------------------------------------------------------------
// Intervals

std::string QuilUtility::getShortAbsoluteIntervalNameForInterval(int semitones) {
    const int a = std::abs(semitones);
    // Direction is dropped, and past the octave the result is a bare semitone count: -7 gives "P5"
    // and 14 gives "14".
    return a <= 12 ? kShortIntervals[a] : std::to_string(a);
}

std::string QuilUtility::getLongAbsoluteIntervalNameForInterval(int semitones) {
    const int a = std::abs(semitones);
    return a <= 12 ? kLongIntervals[a] : std::to_string(a);
}

// Signed size in whole tones up to an octave. Beyond it the unit changes to semitones: 4 gives
// "+2" and -3 gives "-1½", but 14 gives "+14".
std::string QuilUtility::getStepIntervalNameForInterval(int semitones) {
    if (semitones == 0) return {};
    const int a = std::abs(semitones);
    if (a > 12) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%+d", semitones);
        return buf;
    }
    return std::string(semitones > 0 ? "+" : "-") + kSteps[a];
}

// The distance is taken in double and rounded before it is named, so 60 to 67.4 is "+P5" and 60 to
// 53 is "-P5". With the default rounding mode a distance of 2.5 becomes 2 and one of 3.5 becomes
// 4.
std::string intervalText(float from, float to) {
    const double n = std::nearbyint(static_cast<double>(to) - static_cast<double>(from));
    // Infinite or NaN input has no distance to name and reads as a unison.
    if (!std::isfinite(n)) return "+P1";
    // Folding comes before the cast because a float distance can be far larger than an int can
    // hold.
    const int steps = static_cast<int>(std::fmod(std::fabs(n), 12.0));
    // A small negative distance rounds to -0.0, which compares equal to 0, so it gets "+".
    return std::string(n >= 0 ? "+" : "-") + kIntervalText[steps];
}

// Writes all three channels or none. NaN is turned away together with 0, as it would pass the
// later comparisons and spread into the colour.
void QuilUtility::getColorForTimbre(float timbre, double* rgb, float limit) {
    if (!rgb || timbre == 0.0f || std::isnan(timbre)) return;
    // Comes before the check of the limit, so the grey is written even when the limit is unusable.
    if (timbre < 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = kUnknownTimbreGrey;
        return;
    }
    // Written as a negation so that a NaN limit is refused too; it also keeps the division below
    // from dividing by 0.
    if (!(limit > 0.0f)) return;
    // Timbres past the limit stay at the rich colour. A timbre of 0.5 with a limit of 1 lies
    // halfway: red 0.65, green 0.625, blue 0.575.
    const double share = std::min(1.0, static_cast<double>(timbre) / limit);
    for (int i = 0; i < 3; ++i)
        rgb[i] = kPureTimbreColor[i] + share * (kRichTimbreColor[i] - kPureTimbreColor[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Chords

bool detectChordRoot(const std::vector<int>& notes, int& root) {
    if (notes.size() < 3 || notes.size() > 4) return false;
    unsigned mask = 0;
    for (int n : notes)
        mask |= 1u << pitchClass(n);
    // Kept in long long, so that placing the root below a very low note can't overflow before the
    // range check.
    const long long lowest = *std::min_element(notes.begin(), notes.end());
    // Chord shapes above their root, as pitch-class masks.
    auto shape = [](std::initializer_list<int> steps) {
        unsigned m = 0;
        for (int s : steps)
            m |= 1u << s;
        return m;
    };
    // No two of these shapes are rotations of each other, and none maps onto itself when turned,
    // so at most one root can match and the search order doesn't matter. An augmented triad {0, 4,
    // 8} would break this: each of its notes would match, and the lowest class would win.
    static const unsigned kTriads[] = {shape({0, 4, 7}), shape({0, 3, 7})};
    static const unsigned kSevenths[] = {shape({0, 4, 7, 10}), shape({0, 4, 7, 11}), shape({0, 3, 7, 10}),
                                         shape({0, 3, 6, 10}), shape({0, 3, 7, 11})};
    // Counts distinct classes, not notes: C E G C has three and is compared with the triads, while
    // three notes with only two classes match nothing.
    const int count = __builtin_popcount(mask);
    for (int r = 0; r < 12; ++r) {
        if (!(mask & (1u << r))) continue;
        // The mask turned so that r is at 0.
        const unsigned turned = ((mask >> r) | (mask << (12 - r))) & 0xFFFu;
        bool match = false;
        if (count == 3) {
            for (unsigned t : kTriads)
                match = match || turned == t;
        } else if (count == 4) {
            for (unsigned t : kSevenths)
                match = match || turned == t;
        }
        if (match) {
            // The nearest note of class r at or below the lowest held one. For 64, 67, 72 the root
            // class is 0 and the lowest note 64 is 4 above it, so the root is 60, which need not
            // be among the held notes. The extra + 12 keeps the remainder positive for negative
            // notes.
            const long long below = lowest - ((lowest - r) % 12 + 12) % 12;
            if (below < INT_MIN) return false;
            root = static_cast<int>(below);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// String tunings

std::vector<std::string> QuilUtility::getStringTuningGroups() {
    // A name's position in this list is the group index that the two lookups by group expect.
    std::vector<std::string> out;
    for (const auto& g : stringTuningCatalogue())
        out.push_back(g.name);
    return out;
}

// One entry per group in the same order as getStringTuningGroups(), so both lists can be read side
// by side. Groups that share a category repeat it.
std::vector<std::string> QuilUtility::getStringTuningCategories() {
    std::vector<std::string> out;
    for (const auto& g : stringTuningCatalogue())
        out.push_back(g.category);
    return out;
}

int QuilUtility::getNumItemsInStringTuningGroup(int group) {
    const auto& c = stringTuningCatalogue();
    // A group out of range counts as empty, which getStringTuningByGroup() relies on.
    return group >= 0 && group < static_cast<int>(c.size()) ? static_cast<int>(c[size_t(group)].tunings.size()) : 0;
}

const StringTuning* QuilUtility::getStringTuningByGroup(int group, int item) {
    // This one test covers both indices: a bad group has 0 items, so any item is out of range and
    // the catalogue is not indexed.
    if (item < 0 || item >= getNumItemsInStringTuningGroup(group)) return nullptr;
    return &stringTuningCatalogue()[size_t(group)].tunings[size_t(item)];
}

}  // namespace QuilAudio
