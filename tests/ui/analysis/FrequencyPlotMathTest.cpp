#include "ui/analysis/plots/PartialsMath.h"
#include "ui/analysis/plots/SpectrumMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ov::ui;

TEST(SpectrumMath, FastLogTracksTheTrueLogarithm) {
    for (float x : {0.01f, 0.7f, 1.0f, 1.5f, 25.0f, 440.0f, 8000.0f, 1e6f})
        EXPECT_NEAR(spectrum::fastLog2(x), std::log2(x), 5e-3) << x;
}

TEST(SpectrumMath, SilentBinsLieOnTheFloor) {
    EXPECT_EQ(spectrum::levelDb(0.0), -100.0);
    EXPECT_EQ(spectrum::levelDb(-1.0), -100.0);
    EXPECT_EQ(spectrum::levelDb(std::nan("")), -100.0);
    EXPECT_DOUBLE_EQ(spectrum::levelDb(1e5), 50.0);
    // A silent frame gives a finite curve: every point on the floor, none infinite.
    std::vector<float> bins(1024, 0.0f);
    std::vector<spectrum::CurvePoint> curve;
    spectrum::buildCurve(bins.data(), int(bins.size()), 44100.0 / 2048, {25, 8000, 1000}, 768, curve);
    ASSERT_GT(curve.size(), 2u);
    for (const auto& p : curve)
        EXPECT_EQ(p.db, -100.0);
}

TEST(SpectrumMath, TheCurvePutsAPeakAtItsFrequencyAndKeepsItThroughMerging) {
    const double binHz = 48000.0 / 4096;
    std::vector<float> bins(2048, 1.0f);
    const int peak = int(std::lround(440.0 / binHz));
    bins[std::size_t(peak)] = 1e6f;
    // High up many bins share a pixel; the loudest of them is what the point shows.
    const int high = int(std::lround(6000.0 / binHz));
    bins[std::size_t(high)] = 1e4f;
    const spectrum::FrequencyAxis axis{25, 8000, 600};
    std::vector<spectrum::CurvePoint> curve;
    spectrum::buildCurve(bins.data(), int(bins.size()), binHz, axis, 768, curve);
    auto loudestNear = [&](double hz) {
        double best = -200;
        for (const auto& p : curve)
            if (std::abs(p.x - axis.x(hz)) < 1.5) best = std::max(best, p.db);
        return best;
    };
    EXPECT_NEAR(loudestNear(peak * binHz), 60.0, 1e-9);
    EXPECT_NEAR(loudestNear(high * binHz), 40.0, 1e-9);
    // At most one point a pixel, and the anchors close the fill below the plot.
    for (std::size_t i = 2; i + 1 < curve.size(); ++i)
        EXPECT_GE(curve[i].x - curve[i - 1].x, 1.0 - 1e-9);
    EXPECT_EQ(curve.front().db, -100.0);
    EXPECT_EQ(curve.back().db, -100.0);
    EXPECT_LT(curve.front().x, 0);
    EXPECT_GT(curve.back().x, axis.width);
}

TEST(SpectrumMath, NoDataPointsWithoutRoomOrRange) {
    std::vector<float> bins(512, 1.0f);
    std::vector<spectrum::CurvePoint> curve;
    spectrum::buildCurve(bins.data(), 512, 10.0, {25, 8000, 500}, 2, curve);
    EXPECT_EQ(curve.size(), 2u);
    spectrum::buildCurve(bins.data(), 512, 10.0, {800, 800, 500}, 768, curve);
    EXPECT_EQ(curve.size(), 2u);
    // The points never exceed the room.
    spectrum::buildCurve(bins.data(), 512, 10.0, {25, 8000, 5000}, 40, curve);
    EXPECT_EQ(curve.size(), 40u);
}

TEST(SpectrumMath, GridTicksOfTheDefaultRange) {
    const spectrum::FrequencyTicks t = spectrum::frequencyTicks(25, 8000);
    EXPECT_EQ(t.majors, (std::vector<double>{25, 100, 400, 1600, 6400, 8000}));
    EXPECT_EQ(t.minors, (std::vector<double>{50, 75, 200, 300, 800, 1200, 3200, 4800, 12800, 19200}));
    std::vector<long> levels;
    for (double v : spectrum::levelTicks(-40, 70, 3))
        levels.push_back(std::lround(v));
    EXPECT_EQ(levels, (std::vector<long>{-40, -3, 33, 70}));
}

TEST(PartialsMath, ParabolicPeakAndItsFlatCase) {
    const double binHz = 10.0;
    // A parabola through 4, 9, 4 peaks between the bins at 9 + 0; through 1, 4, 3 it leans right.
    const std::vector<float> sym{0, 4, 9, 4, 0};
    EXPECT_DOUBLE_EQ(partials::peakPower(sym.data(), 5, binHz, 20.0), 9.0);
    const std::vector<float> lean{0, 1, 4, 3, 0};
    // The parabola through (-1, 1), (0, 4), (1, 3) is 4 + x - 2x², whose vertex at x = 1/4 is 4.125.
    EXPECT_DOUBLE_EQ(partials::peakPower(lean.data(), 5, binHz, 20.0), 4.125);
    // A louder neighbour takes over as the peak bin.
    EXPECT_DOUBLE_EQ(partials::peakPower(lean.data(), 5, binHz, 10.0), 4.125);
    // Three equal powers: no vertex, no division by zero.
    const std::vector<float> flat{5, 5, 5, 5};
    EXPECT_DOUBLE_EQ(partials::peakPower(flat.data(), 4, binHz, 15.0), 5.0);
    // At the edges only valid bins are read.
    EXPECT_TRUE(std::isfinite(partials::peakPower(sym.data(), 5, binHz, 1e6)));
    EXPECT_EQ(partials::peakPower(sym.data(), 0, binHz, 20.0), 0.0);
}

TEST(PartialsMath, BarSharesOfTheLevelScale) {
    EXPECT_EQ(partials::barShare(0.0, 70), 0.0);  // no power: a stub
    EXPECT_EQ(partials::barShare(0.5, 70), 0.0);  // below 0 dB
    EXPECT_DOUBLE_EQ(partials::barShare(1e7, 70), 1.0);
    EXPECT_DOUBLE_EQ(partials::barShare(1e3, 70), 30.0 / 70);
}

TEST(PartialsMath, HarmonicsAgainstTheTemperedNotes) {
    // Over A4 the harmonic series, worked by hand: f_k = 440 k against A4 × 2^(n/12).
    struct Row {
        int k;
        int note;
        int cents;
    };
    for (const Row& r : {Row{1, 69, 0}, Row{2, 81, 0}, Row{3, 88, 2}, Row{4, 93, 0}, Row{5, 97, -14}, Row{6, 100, 2},
                         Row{7, 103, -31}, Row{8, 105, 0}}) {
        const partials::PartialLabel l = partials::partialLabel(r.k, 69.2, 0);
        EXPECT_EQ(l.note, r.note) << r.k;
        EXPECT_EQ(l.cents, r.cents) << r.k;
    }
    // The transposition changes the name, not the deviation; the movable-do case is the caller's choice of it.
    // The third partial of G4 is D6 (86).
    EXPECT_EQ(partials::partialLabel(3, 67.0, -5).note, 86 + 5);
    EXPECT_EQ(partials::partialLabel(3, 67.0, 4).note, 86 - 4);
    // A temperament whose fifth is just leaves the third partial in tune.
    auto just = [](float n) { return int(std::lround(n)) % 12 == 4 ? n + 0.0196f : n; };
    EXPECT_EQ(partials::partialLabel(3, 69.0, 0, just).cents, 0);
}

TEST(PartialsMath, PinchCountStaysWithinOneToAll) {
    EXPECT_EQ(partials::usedPartials(0.0, 16), 1);
    EXPECT_EQ(partials::usedPartials(1.0, 12), 12);
    EXPECT_EQ(partials::usedPartials(0.5, 13), 6);  // 6.5 rounds to the even 6
    EXPECT_EQ(partials::pinchedScale(0.1, 100), 0.0);
    EXPECT_EQ(partials::pinchedScale(0.9, -100), 1.0);
}
