#pragma once

#include <vector>

namespace ov::ui::spectrum {

/// The spectrum plot's numbers, free of widgets: the logarithmic frequency axis, the curve made from the
/// detector's power bins and the grid's ticks.

/// Base-2 logarithm to about 1e-4: the exponent plus a cubic of the mantissa in [1, 2). What the axis places
/// points with, so that a few thousand bins a frame cost little.
float fastLog2(float x);

/// Level of a bin's power (squared magnitude) in dB; powers of 0 (or below, or not a number) lie on the floor.
double levelDb(double power);
inline constexpr double kFloorDb = -100.0;

/// The frequency axis: `minHz` at 0, `maxHz` at `width`, logarithmic between.
struct FrequencyAxis {
    double minHz = 25.0;
    double maxHz = 8000.0;
    double width = 1.0;
    double x(double hz) const;
};

struct CurvePoint {
    double x;
    double db;
};

/// The curve of one frame: bins from `minHz` to `maxHz` (exclusive) placed on the axis, those that fall within a
/// pixel of the last point merged into the next one by their maximum, so that peaks stay visible and there is
/// at most one point a pixel. The first and last points are anchors on the floor, one axis width beyond each end,
/// so that a fill closes below the plot. At most `maxPoints` − 2 data points; none when `maxPoints` < 3 or the
/// range holds no bin. `out` is reused (no allocation once it has grown).
void buildCurve(const float* bins, int binCount, double binHz, const FrequencyAxis& axis, int maxPoints,
                std::vector<CurvePoint>& out);

/// Frequencies of the grid: majors from `minHz` in steps of ×4, then `maxHz`; minors at 2 and 3 times each
/// major step.
struct FrequencyTicks {
    std::vector<double> majors, minors;
};
FrequencyTicks frequencyTicks(double minHz, double maxHz);

/// `divisions` + 1 levels from `minDb` to `maxDb`.
std::vector<double> levelTicks(double minDb, double maxDb, int divisions);

}  // namespace ov::ui::spectrum
