/*
 * Pure functions for the partials plots: they turn spectrum bins into peak powers, powers into bar
 * lengths, and partial numbers into labels and column positions.
 */
#include "ui/analysis/plots/PartialsMath.h"

#include <algorithm>
#include <cmath>

namespace ov::ui::partials {

int nearest(double x) { return int(std::nearbyint(x)); }

double peakPower(const float* bins, int binCount, double binHz, double hz) {
    if (binCount <= 0 || !(binHz > 0.0)) return 0.0;
    auto at = [&](int i) { return double(bins[std::clamp(i, 0, binCount - 1)]); };
    // Rounding can land one bin beside the top, so a louder neighbour takes over before the
    // parabola is fitted.
    int b = std::clamp(nearest(hz / binHz), 0, binCount - 1);
    if (at(b - 1) > at(b))
        b = std::max(b - 1, 0);
    else if (at(b + 1) > at(b))
        b = std::min(b + 1, binCount - 1);
    const double c = at(b), l = at(b - 1), r = at(b + 1);
    const double curvature = l - 2.0 * c + r;
    // Three equal powers have no vertex: the peak is the bin itself.
    if (!(std::abs(curvature) > 1e-30 * std::max(c, 1e-30))) return c;
    // Vertex of the parabola through three bins. Powers 1, 4, 3 give curvature -4, delta 0.25 and
    // a peak of 4.125.
    const double delta = 0.5 * (l - r) / curvature;
    return c - 0.25 * (l - r) * delta;
}

double barShare(double power, double maxDb) {
    const double db = power > 0.0 ? 10.0 * std::log10(power) : -90.0;
    // Powers of 1 and below give no bar; nothing caps the top, so 20 dB with a maxDb of 10 gives
    // 2.
    return maxDb > 0.0 ? std::max(db, 0.0) / maxDb : 0.0;
}

PartialLabel partialLabel(int k, double currentNote, int transposition, const std::function<float(float)>& temper) {
    const int root = nearest(currentNote);
    // Partial 3 of note 69 lies at 88.02, so without temperament it is labelled 88 and 2 cents.
    const double exact = k <= 1 ? double(root) : root + 12.0 * std::log2(double(k));
    double shown = nearest(exact);
    if (temper) shown = temper(float(shown));
    PartialLabel label;
    label.note = nearest(shown - transposition);
    label.cents = nearest((exact - shown) * 100.0);
    return label;
}

int usedPartials(double countScale, int numPartials) { return std::max(1, nearest(countScale * numPartials)); }

double pinchedScale(double countScale, double velocity) { return std::clamp(countScale - 0.03 * velocity, 0.0, 1.0); }

Column column(int i, double left, double columnWidth) {
    // The first column is half as wide again, so column 1 starts at 1.5 widths and they join
    // without a gap.
    if (i <= 0) return {left, 1.5 * columnWidth};
    return {left + (i + 0.5) * columnWidth, columnWidth};
}

}  // namespace ov::ui::partials
