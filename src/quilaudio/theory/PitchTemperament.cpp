#include "quilaudio/theory/PitchTemperament.h"

#include <cmath>

namespace QuilAudio {

namespace {

double cents(double ratio) { return 1200.0 * std::log2(ratio); }

const double kPureFifth = cents(3.0 / 2.0);
// The Pythagorean comma: twelve pure fifths over seven octaves. The syntonic comma: four pure fifths over a
// pure major third and two octaves. The schisma is what the first exceeds the second by.
const double kPythagoreanComma = cents(531441.0 / 524288.0);
const double kSyntonicComma = cents(81.0 / 80.0);
const double kSchisma = kPythagoreanComma - kSyntonicComma;

/// Pitch class reached after `fifths` fifths up from C (negative: down).
int classOfFifth(int fifths) { return pitchClass(7 * fifths); }

/// Offsets from equal temperament, in semitones, of a set of pitches given in cents above C (by pitch class).
std::array<float, 12> offsetsFromCents(const std::array<double, 12>& pitch) {
    std::array<float, 12> out{};
    for (int pc = 0; pc < 12; ++pc) {
        double off = std::fmod(pitch[static_cast<size_t>(pc)] - 100.0 * pc - pitch[0], 1200.0);
        if (off > 600.0) off -= 1200.0;
        if (off <= -600.0) off += 1200.0;
        out[static_cast<size_t>(pc)] = static_cast<float>(off / 100.0);
    }
    return out;
}

/// A closed circle of fifths C-G-D-A-E-B-F#-C#-G#-D#-A#-F-C: each fifth's deviation from pure, in cents.
std::array<float, 12> fromCircle(const std::array<double, 12>& tempering) {
    std::array<double, 12> pitch{};
    double p = 0.0;
    for (int i = 0; i < 12; ++i) {
        pitch[static_cast<size_t>(classOfFifth(i))] = std::fmod(p, 1200.0);
        p += kPureFifth + tempering[static_cast<size_t>(i)];
    }
    return offsetsFromCents(pitch);
}

/// An open chain of eleven equal fifths of `fifth` cents from the note `lowest` fifths away from C (for
/// example -3, E-flat) up to the note eight fifths above it; the wolf falls between its ends.
std::array<float, 12> fromChain(int lowest, double fifth) {
    std::array<double, 12> pitch{};
    for (int f = lowest; f < lowest + 12; ++f) {
        double p = std::fmod(f * fifth, 1200.0);
        if (p < 0) p += 1200.0;
        pitch[static_cast<size_t>(classOfFifth(f))] = p;
    }
    return offsetsFromCents(pitch);
}

/// Just ratios by pitch class above the root.
std::array<float, 12> fromRatios(const std::array<std::pair<int, int>, 12>& ratios) {
    std::array<double, 12> pitch{};
    for (size_t pc = 0; pc < 12; ++pc)
        pitch[pc] = cents(double(ratios[pc].first) / ratios[pc].second);
    return offsetsFromCents(pitch);
}

/// Tempering of each fifth of the circle (C-G first, F-C last) as fractions of a comma.
std::array<double, 12> fractions(double comma, const std::array<double, 12>& parts) {
    std::array<double, 12> out{};
    for (size_t i = 0; i < 12; ++i)
        out[i] = parts[i] * comma;
    return out;
}

PitchTemperament make(const char* name, const char* shortname, std::array<float, 12> intervals, int anchor = -1) {
    return PitchTemperament{name, shortname, intervals, anchor};
}

std::vector<PitchTemperament> buildFactory() {
    const double pc = kPythagoreanComma;
    const double q = 1.0 / 4, t = 1.0 / 3, s = 1.0 / 6, f = 1.0 / 5;
    std::vector<PitchTemperament> list;

    // Five-limit just intonation, the symmetric twelve-note form: every ratio a product of pure fifths and
    // pure major thirds (16/9 as two pure fourths, 45/32 as a third above the major seventh).
    list.push_back(make(
        "Just / Pure", "Just",
        fromRatios(
            {{{1, 1}, {16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3}, {45, 32}, {3, 2}, {8, 5}, {5, 3}, {16, 9}, {15, 8}}})));
    // The same with the seven-limit intervals of the harmonic series: the natural seventh 7/4 and the tritone
    // 7/5.
    list.push_back(make(
        "Harmonic Just / Pure", "HJust",
        fromRatios(
            {{{1, 1}, {16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3}, {7, 5}, {3, 2}, {8, 5}, {5, 3}, {7, 4}, {15, 8}}})));
    // Eleven pure fifths from E-flat to G-sharp.
    list.push_back(make("Pythagorean", "Pythag", fromChain(-3, kPureFifth)));
    // Pure fifths from F-flat to A: the sharps are taken as flats a schisma low, so the major thirds on C, G, D
    // and A (diminished fourths of the chain) lie within two cents of pure.
    list.push_back(make("Pythagorean Just", "PyJust", fromChain(-8, kPureFifth)));
    // Meantone: fifths narrowed by a quarter (pure major thirds) or a third (pure minor thirds) of the syntonic
    // comma, E-flat to G-sharp.
    list.push_back(make("Meantone 1/4 Comma", "Mean", fromChain(-3, kPureFifth - kSyntonicComma / 4)));
    list.push_back(make("Meantone 1/3 Comma", "Mean1/3", fromChain(-3, kPureFifth - kSyntonicComma / 3)));
    // Werckmeister (1691): C-G, G-D, D-A and B-F# narrowed by a quarter of the Pythagorean comma.
    list.push_back(
        make("Werckmeister III", "Werck3", fromCircle(fractions(pc, {-q, -q, -q, 0, 0, -q, 0, 0, 0, 0, 0, 0}))));
    // Werckmeister's thirds-comma temperament: five fifths narrowed and two (G#-D#, D#-A#) widened by a third.
    list.push_back(
        make("Werckmeister IV", "Werck4", fromCircle(fractions(pc, {-t, 0, -t, 0, -t, 0, -t, 0, t, t, -t, 0}))));
    // D-A, A-E, F#-C#, C#-G# and F-C narrowed by a quarter comma, G#-D# widened by a quarter.
    list.push_back(
        make("Werckmeister V", "Werck5", fromCircle(fractions(pc, {0, 0, -q, -q, 0, 0, -q, -q, q, 0, 0, -q}))));
    // Kirnberger (1779): C-G-D-A-E narrowed by a quarter syntonic comma each (a pure third C-E), F#-C# by the
    // schisma, the rest pure.
    {
        std::array<double, 12> temper{};
        for (size_t i = 0; i < 4; ++i)
            temper[i] = -kSyntonicComma / 4;
        temper[6] = -kSchisma;
        list.push_back(make("Kirnberger III", "Kirn", fromCircle(temper)));
    }
    // Vallotti: the six fifths from F to B narrowed by a sixth of the Pythagorean comma.
    list.push_back(make("Vallotti", "Vall", fromCircle(fractions(pc, {-s, -s, -s, -s, -s, 0, 0, 0, 0, 0, 0, -s}))));
    // Thomas Young (1799): the six fifths from C to F# narrowed by a sixth of the comma.
    list.push_back(make("Young's Well Temperament", "Young",
                        fromCircle(fractions(pc, {-s, -s, -s, -s, -s, -s, 0, 0, 0, 0, 0, 0}))));
    // Kellner's reading of Bach: C-G-D-A-E and B-F# narrowed by a fifth of the comma.
    list.push_back(make("Kellner Bach", "Kell", fromCircle(fractions(pc, {-f, -f, -f, -f, 0, -f, 0, 0, 0, 0, 0, 0}))));
    // Barnes's reading of Bach: F-C-G-D-A-E and B-F# narrowed by a sixth, E-B pure.
    list.push_back(make("Barnes Bach", "Barn", fromCircle(fractions(pc, {-s, -s, -s, -s, 0, -s, 0, 0, 0, 0, 0, -s}))));
    // The French ordinary temperament as Rousseau describes it: the naturals' fifths F-C-G-D-A-E in quarter-comma
    // meantone, E-B-F#-C# pure, and the small remainder spread as a slight widening over C#-G#-D#-A#-F.
    {
        std::array<double, 12> temper{};
        for (size_t i : {0, 1, 2, 3, 11})
            temper[i] = -kSyntonicComma / 4;
        const double widen = (kSyntonicComma / 4 - kSchisma) / 4;
        for (size_t i : {7, 8, 9, 10})
            temper[i] = widen;
        list.push_back(make("Rousseau II", "Rous2", fromCircle(temper)));
    }
    // Pure fifths spread on both sides of A (E-flat to G-sharp), as strings tuned in fifths from the A sound:
    // the temperament stays on A whatever the key.
    {
        const std::array<float, 12> fromC = fromChain(-3, kPureFifth);
        std::array<float, 12> aboveA{};
        for (int k = 0; k < 12; ++k) {
            aboveA[static_cast<size_t>(k)] = fromC[static_cast<size_t>(pitchClass(9 + k))] - fromC[9];
        }
        list.push_back(make("Stretched Perfect 5ths", "Perfect 5ths", aboveA, 9));
    }
    return list;
}

}  // namespace

const std::vector<PitchTemperament>& factoryTemperaments() {
    static const std::vector<PitchTemperament> list = buildFactory();
    return list;
}

}  // namespace QuilAudio
