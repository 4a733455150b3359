#pragma once

#include <random>
#include <vector>

namespace pitchbench {

enum class Wave { Sine, Saw, Odd, WeakFundamental, SecondLoudest, WeakFundamentalLevel };
const char* waveName(Wave w);

/// Partial amplitudes of a waveform (index 0 = fundamental), band-limited below `nyquist`.
std::vector<double> partialAmplitudes(Wave w, double f0, double nyquist);

/// Adds a harmonic tone to `out` with peak amplitude about `peak`. `cents(t)` bends the pitch (vibrato);
/// `decay` (per second, per partial number) makes it die away.
struct ToneSpec {
    Wave wave = Wave::Saw;
    double f0 = 440.0;
    double peak = 0.3;
    double vibratoCents = 0.0;
    double vibratoHz = 5.5;
    double decayPerSecond = 0.0;         ///< amplitude decay rate of the fundamental (1/s)
    double decayGrowthPerPartial = 0.0;  ///< extra decay rate per partial number (1/s)
};
void addTone(std::vector<float>& out, std::size_t start, std::size_t length, double rate, const ToneSpec& spec,
             std::mt19937& rng);
/// Mean square of a span of samples.
double power(const std::vector<float>& x, std::size_t start, std::size_t length);
void addWhiteNoise(std::vector<float>& out, std::size_t start, std::size_t length, double power, std::mt19937& rng);

}  // namespace pitchbench
