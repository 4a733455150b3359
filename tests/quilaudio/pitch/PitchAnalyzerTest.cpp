#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quilaudio/pitch/PitchAnalyzer.h"

namespace QuilAudio {
namespace {

constexpr double kRate = 44100.0;

double freqOf(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

struct Line {
    double hz, amplitude;
};

// The partials `ratios` of f with their amplitudes, and any other lines, over one analysis input.
std::vector<float> frameOf(const PitchAnalyzer& a, double f, const std::vector<Line>& partials,
                           const std::vector<Line>& others = {}) {
    std::vector<float> x(static_cast<std::size_t>(a.inputLength()), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / kRate;
        double s = 0.0;
        int k = 0;
        for (const Line& l : partials)
            s += l.amplitude * std::sin(2.0 * std::numbers::pi * l.hz * f * t + 0.9 * k++);
        for (const Line& l : others)
            s += l.amplitude * std::sin(2.0 * std::numbers::pi * l.hz * t + 0.4 * k++);
        x[i] = static_cast<float>(0.1 * s);
    }
    return x;
}

// An octave read a frame ago holds only on the evidence that would have chosen it afresh: an organ's quint louder
// than its unison held the octave below for the rest of the note, and so did the quint with a line of mains hum
// near where the octave below's fundamental would lie (2 % off it; 4 % under it, the flank of its main lobe in the
// fundamental's band; or within cents of it, one of the supply's family of lines); a reed whose fundamental and
// twelfth lie 19 dB under its octave, read an octave up at its start, stayed there. A note's own partials on the
// mains' harmonics are no hum: a note on the mains, or one whose fundamental stands far over the hum beside it,
// keeps its octave.
TEST(PitchAnalyzer, HeldOctaveNeedsItsOwnEvidence) {
    struct Case {
        const char* name;
        double note;
        double previous;  // the previous frame's reading, as a multiple of the note's frequency
        std::vector<Line> partials;
        std::vector<Line> others;
    };
    const std::vector<Line> organ{{1, 0.35}, {1.5, 0.46}, {2, 1.0}, {3, 0.31}, {4, 0.37}, {5, 0.11}, {6, 0.14}};
    // A rectified supply's hum, its fifth harmonic 2 % off the octave below's fundamental.
    std::vector<Line> hum;
    for (int h = 1; h <= 8; ++h)
        hum.push_back({60.0 * h, 0.06 / h});
    // ... and a 50 Hz supply's: its sixth harmonic 63 cents under the octave below's fundamental of a D#5, its
    // seventh 4 cents over that of an F5.
    std::vector<Line> hum50;
    for (int h = 1; h <= 8; ++h)
        hum50.push_back({50.0 * h, 0.06 / h});
    const Case cases[] = {
        {"organ's loud quint", 82, 0.5, organ, {}},
        {"organ's quint over 60 Hz hum", 74, 0.5, organ, hum},
        {"organ's quint over 50 Hz hum", 75, 0.5, organ, hum50},
        {"organ's quint over 50 Hz hum on the octave below", 77, 0.5, organ, hum50},
        {"note on the mains, its octave loudest",
         69.0 + 12.0 * std::log2(50.0 / 440.0),
         1.0,
         {{1, 0.3}, {2, 1.0}, {3, 0.25}, {4, 0.2}, {5, 0.1}},
         {}},
        {"reed whose fundamental falls on 50 Hz hum",
         69.0 + 12.0 * std::log2(350.0 / 440.0),
         1.0,
         {{1, 0.3}, {2, 1.0}, {3, 0.02}, {4, 0.4}, {6, 0.2}},
         hum50},
        {"reed", 56, 2.0, {{1, 0.11}, {2, 1.0}, {3, 0.105}, {4, 0.33}, {5, 0.025}, {6, 0.052}, {8, 0.03}}, {}},
    };
    for (const Case& c : cases) {
        PitchAnalyzer a(8192);
        const double f = freqOf(c.note);
        const std::vector<float> x = frameOf(a, f, c.partials, c.others);
        PitchAnalyzerParams p;
        p.sampleRate = kRate;
        p.maxFrequency = 10000.0;
        p.previousFrequency = c.previous * f;
        PitchFrame out;
        a.analyse(x.data(), x.data(), p, out);
        ASSERT_TRUE(out.hasPitch) << c.name;
        EXPECT_NEAR(12.0 * std::log2(out.frequency / f), 0.0, 0.1) << c.name;
    }
}

// The period is fitted through the correlation's peaks at its multiples. A struck bar's overtones off the harmonic
// series pull the first peak a few percent long; from that period alone the partials' windows missed the partials,
// and the reading fell back to the period (a xylophone's F5 read 50 to 60 cents flat) or, with the fundamental and
// the third missed, went an octave up. A reed whose sixth partial is its loudest has peaks a sixth of a period
// beside each multiple, which are not the multiples.
TEST(PitchAnalyzer, PeriodFromItsMultiples) {
    struct Case {
        const char* name;
        int note;
        std::vector<Line> partials;
    };
    const Case cases[] = {
        {"bar", 77, {{1, 1.0}, {3, 0.15}, {5.7, 0.3}}},
        {"reed", 42, {{1, 0.4}, {2, 0.29}, {3, 0.28}, {4, 0.1}, {5, 0.48}, {6, 1.0}, {7, 0.12}, {8, 0.18}}},
    };
    for (const Case& c : cases) {
        PitchAnalyzer a(8192);
        const double f = freqOf(c.note);
        const std::vector<float> x = frameOf(a, f, c.partials);
        PitchAnalyzerParams p;
        p.sampleRate = kRate;
        p.maxFrequency = 10000.0;
        p.minFrequency = freqOf(23.5);  // C1 and a quarter tone, as the tuner searches
        PitchFrame out;
        a.analyse(x.data(), x.data(), p, out);
        ASSERT_TRUE(out.hasPitch) << c.name;
        EXPECT_NEAR(1200.0 * std::log2(out.frequency / f), 0.0, 2.0) << c.name;
    }
}

// Near the top of the range the period is a dozen samples long, and its peak in the correlation falls between whole
// lags. Partials up near the Nyquist frequency lose much of their correlation a third of a sample off it, so with a
// weak fundamental and level upper partials the parabola through the lags beside the peak left it under the peaks at
// several periods, which happened to fall nearer whole lags: the note was read at a third of its frequency and then
// an octave up, a fifth under the note.
TEST(PitchAnalyzer, HighNoteBetweenWholeLags) {
    const double weak = std::pow(10.0, -25.0 / 20.0);
    for (double rate : {44100.0, 48000.0}) {
        for (double f : {3322.4, 3500.0, 3900.0}) {
            PitchAnalyzer a(8192);
            std::vector<float> x(static_cast<std::size_t>(a.inputLength()), 0.0f);
            for (std::size_t i = 0; i < x.size(); ++i) {
                double s = weak * std::sin(2.0 * std::numbers::pi * f * i / rate);
                for (int h = 2; h * f < 0.45 * rate; ++h)
                    s += std::sin(2.0 * std::numbers::pi * h * f * i / rate + 0.9 * h);
                x[i] = static_cast<float>(0.05 * s);
            }
            PitchAnalyzerParams p;
            p.sampleRate = rate;
            p.maxFrequency = 10000.0;
            p.minFrequency = freqOf(23.5);
            PitchFrame out;
            a.analyse(x.data(), x.data(), p, out);
            ASSERT_TRUE(out.hasPitch) << f << " Hz at " << rate;
            EXPECT_NEAR(1200.0 * std::log2(out.frequency / f), 0.0, 5.0) << f << " Hz at " << rate;
        }
    }
}

// A short frame names a note first, so where its octave is in doubt it makes no reading: lines an octave under the
// note 10 to 30 dB under its partials (an attack's, a plucked string's or a harp's sub-octave for a few frames)
// named the octave below. A note whose own odd partials are weak but there, and one alone, are read as before.
TEST(PitchAnalyzer, ShortFrameLeavesADoubtfulOctave) {
    struct Case {
        const char* name;
        std::vector<Line> partials;  // as multiples of the note
        bool read;
    };
    const Case cases[] = {
        {"lines an octave under the note", {{0.5, 0.2}, {1, 1.0}, {1.5, 0.2}, {2, 0.5}, {2.5, 0.2}, {3, 0.3}}, false},
        {"second partial loudest", {{1, 0.4}, {2, 1.0}, {3, 0.2}, {4, 0.15}, {5, 0.12}}, true},
        {"the note alone", {{1, 1.0}, {2, 0.5}, {3, 0.3}}, true},
    };
    const double f = freqOf(91);
    for (const Case& c : cases) {
        PitchAnalyzer a(2048);
        const std::vector<float> x = frameOf(a, f, c.partials);
        PitchAnalyzerParams p;
        p.sampleRate = kRate;
        p.maxFrequency = 10000.0;
        p.minFrequency = 2.5 * kRate / 2048;
        p.lowestReading = 5.5 * kRate / 2048;
        p.octaveDoubt = 0.1;
        PitchFrame out;
        a.analyse(x.data(), x.data(), p, out);
        EXPECT_EQ(out.hasPitch, c.read) << c.name;
        if (c.read && out.hasPitch) {
            EXPECT_NEAR(1200.0 * std::log2(out.frequency / f), 0.0, 5.0) << c.name;
        }
    }
}

}  // namespace
}  // namespace QuilAudio
