/*
 * Places power bins as curve points and picks the grid's tick values. buildCurve scales
 * frequencies with fastLog2 just as FrequencyAxis::x does, so that curve and ticks agree, and
 * turns each merged power into a level with levelDb. Nothing is kept between calls.
 */
#include "ui/analysis/plots/SpectrumMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::ui::spectrum {

float fastLog2(float x) {
    if (!(x > 0.0f)) return -128.0f;
    int exponent = 0;
    // frexp gives a mantissa in [0.5, 1): doubled, it lies in [1, 2) with the exponent one less.
    const float m = 2.0f * std::frexp(x, &exponent);
    return float(exponent - 1) + ((0.15824871f * m - 1.051875f) * m + 3.0478842f) * m - 2.1536207f;
}

double levelDb(double power) {
    if (!(power > 0.0)) return kFloorDb;
    return std::max(10.0 * std::log10(power), kFloorDb);
}

double FrequencyAxis::x(double hz) const {
    const float lo = fastLog2(float(minHz)), hi = fastLog2(float(maxHz));
    if (!(hi > lo)) return 0.0;
    return (fastLog2(float(hz)) - lo) * width / (hi - lo);
}

void buildCurve(const float* bins, int binCount, double binHz, const FrequencyAxis& axis, int maxPoints,
                std::vector<CurvePoint>& out) {
    out.clear();
    out.push_back({-axis.width, kFloorDb});
    const int first = binHz > 0 ? int(axis.minHz / binHz) : 0;
    const int end = binHz > 0 ? std::min(int(axis.maxHz / binHz), binCount) : 0;
    const int most = maxPoints - 2;
    if (first < end && maxPoints >= 3) {
        const float lo = fastLog2(float(axis.minHz)), hi = fastLog2(float(axis.maxHz));
        const double scale = hi > lo ? axis.width / (hi - lo) : 0.0;
        double lastX = 0.0;
        float highest = 0.0f;
        int made = 0;
        // The cast to int rounds down, so the first bin may lie below minHz: with 10 Hz bins and a
        // start of 25 Hz it is bin 2, at 20 Hz. Its x is negative, so it makes no point of its own
        // and its power is merged into the next one.
        for (int i = std::max(first, 0); i < end && made < most; ++i) {
            const double x = (fastLog2(float(i * binHz)) - lo) * scale;
            highest = std::max(highest, bins[i]);
            if (x - lastX >= 1.0) {
                out.push_back({x, levelDb(highest)});
                lastX = x;
                highest = 0.0f;
                ++made;
            }
        }
    }
    out.push_back({2.0 * axis.width, kFloorDb});
}

FrequencyTicks frequencyTicks(double minHz, double maxHz) {
    FrequencyTicks t;
    // A start of 0 would stay 0 however often it is multiplied, and the loop below would not end.
    if (!(minHz > 0.0)) return t;
    // From 25 to 8000 Hz the majors are 25, 100, 400, 1600, 6400 and then 8000. The last step's
    // minors, 12800 and 19200, lie past the end, so a caller has to skip them.
    for (double f = minHz; f <= maxHz; f *= 4.0) {
        t.majors.push_back(f);
        t.minors.push_back(2.0 * f);
        t.minors.push_back(3.0 * f);
    }
    t.majors.push_back(maxHz);
    return t;
}

std::vector<double> levelTicks(double minDb, double maxDb, int divisions) {
    std::vector<double> v;
    const int n = std::max(divisions, 1);
    for (int j = 0; j < n; ++j)
        v.push_back(minDb + j * (maxDb - minDb) / n);
    v.push_back(maxDb);
    return v;
}

}  // namespace ov::ui::spectrum
