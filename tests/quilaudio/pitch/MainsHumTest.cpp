#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "quilaudio/pitch/MainsHum.h"

namespace QuilAudio {
namespace {

constexpr double kRate = 44100.0;
constexpr int kFrame = 8192 + 2048;  // a long frame as the detector reads it
constexpr int kMeasured = 8192;
constexpr int kHop = 2048;

struct Sine {
    double hz, amplitude, phase = 0.3;
};

// The sum of `sines` over `length` samples from sample `position` on.
std::vector<float> sound(const std::vector<Sine>& sines, std::int64_t position, int length) {
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        double v = 0.0;
        const double t = static_cast<double>(position + i) / kRate;
        for (const Sine& s : sines)
            v += s.amplitude * std::sin(2.0 * std::numbers::pi * s.hz * t + s.phase);
        x[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return x;
}

// A supply's hum as a rectifier leaves it: the supply and its second and third harmonics at 1/2 and 1/3.
std::vector<Sine> hum(double supplyHz, double amplitude) {
    return {{supplyHz, amplitude, 0.4}, {2 * supplyHz, amplitude / 2, 1.9}, {3 * supplyHz, amplitude / 3, 4.0}};
}

std::vector<Sine> operator+(std::vector<Sine> a, const std::vector<Sine>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double meanSquare(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x)
        s += static_cast<double>(v) * v;
    return s / static_cast<double>(x.size());
}

// Lets `hum` hear `sines` frame by frame for `seconds`, the reading `noteHz` throughout; returns the next position.
std::int64_t listen(MainsHum& hum, const std::vector<Sine>& sines, double seconds, std::int64_t from = 0,
                    double noteHz = 0.0) {
    std::int64_t at = from;
    for (; at < from + static_cast<std::int64_t>(seconds * kRate); at += kHop) {
        const std::vector<float> x = sound(sines, at, kFrame);
        hum.learn(x.data(), kFrame, at, noteHz);
    }
    return at;
}

// What is left of `sines` in the next frame once the learnt hum is taken out, less `kept` (what should stay).
double leftOver(const MainsHum& hum, const std::vector<Sine>& sines, std::int64_t at, const std::vector<Sine>& kept) {
    std::vector<float> x = sound(sines, at, kFrame);
    hum.remove(x.data(), kFrame, at);
    const std::vector<float> k = sound(kept, at, kFrame);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] -= k[i];
    return meanSquare(x);
}

MainsHum makeHum() {
    MainsHum h;
    h.configure(kRate, kMeasured);
    return h;
}

struct SupplyCase {
    const char* name;
    double hz;   ///< the supply as it runs, off its nominal frequency by a little
    int supply;  ///< 0 for 50 Hz, 1 for 60 Hz
};

class LearntSupply : public ::testing::TestWithParam<SupplyCase> {};

// A supply's lines are learnt within a third of a second and taken out of the frame to 40 dB under them, also a
// supply that runs a little off its nominal frequency, whose lines the frames follow.
TEST_P(LearntSupply, IsTakenOut) {
    const SupplyCase& c = GetParam();
    MainsHum h = makeHum();
    const std::vector<Sine> lines = hum(c.hz, 0.01);
    std::int64_t at = listen(h, lines, 0.35);
    EXPECT_TRUE(h.learnt(c.supply, 1) && h.learnt(c.supply, 2) && h.learnt(c.supply, 3)) << c.name;
    EXPECT_FALSE(h.learnt(1 - c.supply, 1)) << c.name;
    at = listen(h, lines, 1.0, at);
    const double before = meanSquare(sound(lines, at, kFrame));
    EXPECT_LT(leftOver(h, lines, at, {}), 1e-4 * before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Supplies, LearntSupply,
                         ::testing::Values(SupplyCase{"fifty", 50.0, 0}, SupplyCase{"sixty", 60.0, 1},
                                           SupplyCase{"fifty_running_fast", 50.12, 0},
                                           SupplyCase{"sixty_running_slow", 59.9, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A note's partial that comes near a learnt line, ten times louder and within the line's reach in the spectrum (a
// G1 beside 50 Hz), stays whole: the line taken out is the hum as measured alone, not the sum that sounds now.
TEST(MainsHum, APartialBesideALearntLineStays) {
    MainsHum h = makeHum();
    const std::vector<Sine> lines = hum(50.0, 0.01);
    std::int64_t at = listen(h, lines, 0.5);
    const std::vector<Sine> g1 = {{49.0, 0.1, 2.0}, {98.0, 0.05, 0.1}, {147.0, 0.03, 1.0}};
    at = listen(h, lines + g1, 1.5, at, 49.0);
    EXPECT_TRUE(h.learnt(0, 1));
    EXPECT_LT(leftOver(h, lines + g1, at, g1), 1e-3 * meanSquare(sound(g1, at, kFrame)));
}

// A steady line on a harmonic of the note being read may be the note's own partial: it is not learnt while the
// note sounds (a line at 150 Hz under a reading of 75 Hz, its second partial), but the same line heard with no note
// is.
TEST(MainsHum, NeverLearnsTheReadingsOwnPartial) {
    const std::vector<Sine> line = {{150.0, 0.02}};
    MainsHum underNote = makeHum();
    listen(underNote, line, 1.0, 0, 75.0);
    EXPECT_FALSE(underNote.learnt(0, 3));
    MainsHum alone = makeHum();
    listen(alone, line, 1.0);
    EXPECT_TRUE(alone.learnt(0, 3));
}

// Hum that stops (a lead unplugged) is forgotten within a few frames, and nothing is taken out after it; so is noise
// whose bins wander, which is never learnt at all.
TEST(MainsHum, ForgetsHumThatStopsAndNeverLearnsNoise) {
    MainsHum h = makeHum();
    std::int64_t at = listen(h, hum(60.0, 0.01), 0.5);
    ASSERT_TRUE(h.anyLearnt());
    at = listen(h, {}, 0.3, at);
    EXPECT_FALSE(h.anyLearnt());

    MainsHum n = makeHum();
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(2.0 * kRate); p += kHop) {
        std::vector<float> x(kFrame);
        for (float& v : x)
            v = static_cast<float>(noise(rng));
        n.learn(x.data(), kFrame, p, 0.0);
    }
    EXPECT_FALSE(n.anyLearnt());
}

}  // namespace
}  // namespace QuilAudio
