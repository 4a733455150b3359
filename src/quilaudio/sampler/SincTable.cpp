/*
 * Builds the weights that interpolate() reads, one row of Kaiser-windowed sinc taps per fractional
 * position, all computed when instance() is first called.
 */
#include "quilaudio/sampler/SincTable.h"

#include <cmath>
#include <numbers>

namespace QuilAudio {

namespace {

constexpr double kKaiserBeta = 8.0;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

}  // namespace

const SincTable& SincTable::instance() {
    static const SincTable table;
    return table;
}

SincTable::SincTable() {
    const double norm = besselI0(kKaiserBeta);
    // Runs one row past the last phase because interpolate() blends rows phase and phase + 1: frac
    // 0.999 gives phase 255 and reads row 256.
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = static_cast<double>(p) / kPhases;
        double sum = 0.0;
        double row[kTaps];
        for (int k = 0; k < kTaps; ++k) {
            // Tap k weighs the frame at index - (kHalf - 1) + k, that is at distance t from the position.
            const double t = static_cast<double>(k - (kHalf - 1)) - frac;
            const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double r = t / kHalf;
            // |r| reaches 1 only at t = 12 (row 0, last tap) and t = -12 (last row, first tap).
            const double window = std::fabs(r) >= 1.0 ? 0.0 : besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
            row[k] = sinc * window;
            sum += row[k];
        }
        // Dividing by the sum makes each row's weights add up to 1, so a constant signal keeps its
        // level at every phase.
        for (int k = 0; k < kTaps; ++k)
            m_rows[p][k] = static_cast<float>(row[k] / sum);
    }
}

}  // namespace QuilAudio
