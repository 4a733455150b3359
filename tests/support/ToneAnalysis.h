#pragma once

#include <complex>
#include <vector>

namespace ov::test {

/// Frequency measurement for tests, written apart from the code it checks: a Blackman-Harris-windowed
/// discrete-time Fourier transform evaluated at any frequency, its peak found by a grid and golden-section search.

/// |X(f)| of `x` under the window, f in Hz.
double windowedMagnitude(const std::vector<float>& x, double sampleRate, double hz);

/// The frequency of the strongest component within `searchCents` of `expectedHz`.
double measureFrequency(const std::vector<float>& x, double sampleRate, double expectedHz, double searchCents = 60.0);

/// Power spectrum (Blackman-Harris window, radix-2 FFT of the next power of two, zero-padded), bins 0..N/2.
std::vector<double> powerSpectrum(const std::vector<float>& x, double sampleRate, double& binHz);

/// The strongest spectral component that is not near a multiple of `fundamentalHz`, in dB relative to the
/// fundamental. `guardBins` bins around each harmonic are excluded.
double strongestNonHarmonicDb(const std::vector<float>& x, double sampleRate, double fundamentalHz, int guardBins = 8);

double centsBetween(double hz, double referenceHz);

/// How loud `x` sounds near `hz` over time: the signal shifted down by `hz` and smoothed by three running means of
/// `windowSeconds` each (a band whose response falls to nothing `1 / windowSeconds` Hz either side, and whose time
/// response is symmetric, so that a level's rise keeps its time), the magnitude taken every `hop` samples. Entry i
/// stands for sample i × hop.
std::vector<double> bandLevel(const std::vector<float>& x, double sampleRate, double hz, double windowSeconds,
                              std::size_t hop);

}  // namespace ov::test
