/*
 * Measures pitch, spectra and loudness in buffers of samples. For the first two, the samples are
 * weighted by a window and then either correlated with a phasor at one chosen frequency, which the
 * frequency search does over and over, or zero-padded for the FFT, whose bins the non-harmonic
 * check reads. The band level goes another way: it shifts the band down to zero frequency and
 * smooths it there, without that window. Nothing is kept between calls.
 */
#include "support/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::test {

namespace {

constexpr double kPi = std::numbers::pi;

// The half-sample offset makes the weights symmetric: samples 0 and n - 1 get the same one.
double blackmanHarris(std::size_t i, std::size_t n) {
    const double t = 2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
}

// Transforms in place and without scaling. The length must be a power of two, which powerSpectrum
// sees to by padding.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the input in bit-reversed order, which the in-place butterflies need. j counts with its
    // bits mirrored: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a
    // pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * kPi / static_cast<double>(len);
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

}  // namespace

namespace {

double magnitudeOfWindowed(const std::vector<double>& w, double sampleRate, double hz) {
    // A rotating phasor, renormalised now and then, in place of a sine and cosine per sample.
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / sampleRate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        sum += phasor * w[i];
        phasor *= step;
        if ((i & 1023) == 1023) phasor /= std::abs(phasor);
    }
    return std::abs(sum);
}

std::vector<double> windowed(const std::vector<float>& x) {
    std::vector<double> w(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        w[i] = x[i] * blackmanHarris(i, x.size());
    return w;
}

}  // namespace

double windowedMagnitude(const std::vector<float>& x, double sampleRate, double hz) {
    return magnitudeOfWindowed(windowed(x), sampleRate, hz);
}

double measureFrequency(const std::vector<float>& x, double sampleRate, double expectedHz, double searchCents) {
    // Windowed once, since the search evaluates many frequencies on the same samples.
    const std::vector<double> w = windowed(x);
    const auto at = [&](double cents) {
        return magnitudeOfWindowed(w, sampleRate, expectedHz * std::exp2(cents / 1200.0));
    };
    // The grid is fine enough to land inside the window's main lobe (four bins either side).
    const double lobeCents = 1200.0 * std::log2(1.0 + 4.0 * sampleRate / (static_cast<double>(x.size()) * expectedHz));
    // The smallest limit wins. One second at 48000 Hz around 440 Hz has a lobe of about 15.7
    // cents, so the step is about 3.9 cents; a shorter recording has a wider lobe, and the 4-cent
    // cap can take over.
    const double step = std::min({4.0, lobeCents / 4.0, searchCents / 4.0});
    double best = -searchCents, bestMag = -1.0;
    for (double c = -searchCents; c <= searchCents; c += step) {
        const double m = at(c);
        if (m > bestMag) bestMag = m, best = c;
    }
    // The peak lies between the best grid point's neighbours, so the golden-section search starts
    // from that bracket.
    double lo = best - step, hi = best + step;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c1 = hi - g * (hi - lo), c2 = lo + g * (hi - lo);
    double m1 = at(c1), m2 = at(c2);
    // Each round keeps 0.618 of the bracket and reuses one of the two magnitudes, so it costs one
    // new evaluation. Thirty rounds shrink 8 cents to a few millionths of a cent.
    for (int i = 0; i < 30; ++i) {
        if (m1 < m2) {
            lo = c1, c1 = c2, m1 = m2, c2 = lo + g * (hi - lo), m2 = at(c2);
        } else {
            hi = c2, c2 = c1, m2 = m1, c1 = hi - g * (hi - lo), m1 = at(c1);
        }
    }
    return expectedHz * std::exp2(0.5 * (lo + hi) / 1200.0);
}

std::vector<double> powerSpectrum(const std::vector<float>& x, double sampleRate, double& binHz) {
    // 4800 samples are padded to 8192, which at 48000 Hz gives bins of about 5.86 Hz. The window
    // spans the samples alone, not the padding.
    std::size_t n = 1;
    while (n < x.size())
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < x.size(); ++i)
        a[i] = x[i] * blackmanHarris(i, x.size());
    fft(a);
    binHz = sampleRate / static_cast<double>(n);
    std::vector<double> p(n / 2 + 1);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = std::norm(a[i]);
    return p;
}

double strongestNonHarmonicDb(const std::vector<float>& x, double sampleRate, double fundamentalHz, int guardBins) {
    double binHz = 0.0;
    const std::vector<double> p = powerSpectrum(x, sampleRate, binHz);
    const auto fundamentalBin = static_cast<std::size_t>(std::lround(fundamentalHz / binHz));
    double fundamental = 0.0;
    // The true frequency seldom falls on a bin's centre, so the highest of five bins is taken. The
    // fundamental must lie at bin 2 or above, since the index is unsigned, and at least two bins
    // below the last.
    for (std::size_t b = fundamentalBin - 2; b <= fundamentalBin + 2; ++b)
        fundamental = std::max(fundamental, p[b]);
    // A tiny floor keeps the logarithm finite when no bin outside the guards holds power.
    double stray = 1e-300;
    for (std::size_t b = 4; b < p.size(); ++b) {
        const double hz = static_cast<double>(b) * binHz;
        // Takes the nearest multiple, zero included. For a 440 Hz fundamental, 900 Hz belongs to
        // 880 Hz; 20 Hz away is within 8 bins of 5.86 Hz, so that bin is skipped.
        const double harmonic = std::round(hz / fundamentalHz) * fundamentalHz;
        if (std::fabs(hz - harmonic) <= guardBins * binHz) continue;
        stray = std::max(stray, p[b]);
    }
    return 10.0 * std::log10(stray / fundamental);
}

// Positive when hz is above the reference: 880 against 440 gives 1200.
double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

std::vector<double> bandLevel(const std::vector<float>& x, double sampleRate, double hz, double windowSeconds,
                              std::size_t hop) {
    std::vector<std::complex<double>> y(x.size());
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / sampleRate);
    std::complex<double> phasor = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Turns a component at hz into a steady value; others keep rotating and are averaged out
        // below.
        y[i] = phasor * static_cast<double>(x[i]);
        phasor *= step;
        if ((i & 1023) == 1023) phasor /= std::abs(phasor);
    }
    // Centred running means, each of an odd length, so that the three together shift nothing.
    const auto half = static_cast<std::ptrdiff_t>(std::lround(windowSeconds * sampleRate / 2.0));
    const double length = static_cast<double>(2 * half + 1);
    const auto n = static_cast<std::ptrdiff_t>(y.size());
    // Running totals, with a leading zero, give a window's sum as one difference, whatever its
    // length.
    std::vector<std::complex<double>> sums(y.size() + 1);
    for (int pass = 0; pass < 3; ++pass) {
        sums[0] = 0.0;
        for (std::ptrdiff_t i = 0; i < n; ++i)
            sums[static_cast<std::size_t>(i + 1)] = sums[static_cast<std::size_t>(i)] + y[static_cast<std::size_t>(i)];
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            // Near the ends the window is clipped but the divisor stays whole, as if silence lay
            // outside, so the level sags there.
            const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, i - half), to = std::min(n, i + half + 1);
            y[static_cast<std::size_t>(i)] =
                (sums[static_cast<std::size_t>(to)] - sums[static_cast<std::size_t>(from)]) / length;
        }
    }
    std::vector<double> level;
    // The shift leaves a sine of amplitude A with a steady part of A/2, hence the factor of two.
    // The hop must be at least 1 for the loop to end.
    for (std::size_t i = 0; i < y.size(); i += hop)
        level.push_back(2.0 * std::abs(y[i]));
    return level;
}

}  // namespace ov::test
