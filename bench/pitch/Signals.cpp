/*
 * Synthesises test tones of known pitch and level and mixes them into a caller's buffer. A
 * waveform's partial amplitudes are turned into a sum of sines, scaled to a common RMS, and added
 * to what the buffer already holds. For a chosen signal-to-noise ratio, add the tone first,
 * measure its power, then add noise at a fraction of it. Phases and noise come from the caller's
 * generator, so the order of calls affects the samples.
 */
#include "Signals.h"

#include <cmath>
#include <numbers>

namespace pitchbench {

const char* waveName(Wave w) {
    switch (w) {
        case Wave::Sine:
            return "sine";
        case Wave::Saw:
            return "saw";
        case Wave::Odd:
            return "odd partials";
        case Wave::WeakFundamental:
            return "fundamental -25 dB";
        case Wave::SecondLoudest:
            return "2nd partial loudest";
        case Wave::WeakFundamentalLevel:
            return "fundamental -25 dB, the rest level";
    }
    return "?";
}

std::vector<double> partialAmplitudes(Wave w, double f0, double nyquist) {
    std::vector<double> a;
    // At 48 kHz the limit is 22800 Hz: 440 Hz gets 51 partials, while a fundamental under 114 Hz
    // stops at the cap of 200.
    for (int h = 1; h * f0 < 0.95 * nyquist && h <= 200; ++h) {
        double v = 0.0;
        switch (w) {
            case Wave::Sine:
                v = h == 1 ? 1.0 : 0.0;
                break;
            case Wave::Saw:
                v = 1.0 / h;
                break;
            case Wave::Odd:
                v = h % 2 ? 1.0 / h : 0.0;
                break;
            case Wave::WeakFundamental:
                // The 25 dB are counted from the second partial's 0.5, not from a saw's first:
                // 0.056 x 0.5 = 0.028.
                v = h == 1 ? std::pow(10.0, -25.0 / 20.0) * 0.5 : 1.0 / h;
                break;
            case Wave::SecondLoudest:
                v = h == 1 ? 0.4 : h == 2 ? 1.0 : 0.6 / h;
                break;
            case Wave::WeakFundamentalLevel:
                v = h == 1 ? std::pow(10.0, -25.0 / 20.0) : 1.0;
                break;
        }
        // Silent partials are stored too, since addTone takes the partial number from the index.
        a.push_back(v);
    }
    return a;
}

void addTone(std::vector<float>& out, std::size_t start, std::size_t length, double rate, const ToneSpec& spec,
             std::mt19937& rng) {
    const std::vector<double> amps = partialAmplitudes(spec.wave, spec.f0, rate / 2);
    std::uniform_real_distribution<double> phaseDist(0.0, 2.0 * std::numbers::pi);
    std::vector<double> phase(amps.size());
    for (double& p : phase)
        p = phaseDist(rng);
    double sumAmp = 0.0;
    for (double v : amps)
        sumAmp += v;
    // Scale so that the RMS matches a sine of the given peak: keeps levels comparable across waveforms.
    double sq = 0.0;
    for (double v : amps)
        sq += v * v / 2;
    // A sine gets a scale of exactly `peak`; a saw's squares sum to about 1.6, so a peak of 0.3
    // gives about 0.23.
    const double scale = spec.peak / std::sqrt(2.0 * sq);
    double theta = 0.0;  // fundamental phase
    const double twoPi = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = i / rate;
        const double bend = spec.vibratoCents != 0.0 ? spec.vibratoCents * std::sin(twoPi * spec.vibratoHz * t) : 0.0;
        // At 440 Hz, a bend of 50 cents gives about 452.9 Hz.
        const double f = spec.f0 * std::pow(2.0, bend / 1200.0);
        double s = 0.0;
        for (std::size_t h = 0; h < amps.size(); ++h) {
            if (amps[h] == 0.0) continue;
            // Vibrato can lift a partial past the limit it met at f0. Frequencies rise with h, so
            // the ones above it are out as well.
            if ((h + 1) * f >= 0.95 * rate / 2) break;
            double a = amps[h];
            if (spec.decayPerSecond > 0.0 || spec.decayGrowthPerPartial > 0.0)
                a *= std::exp(-(spec.decayPerSecond + spec.decayGrowthPerPartial * h) * t);
            s += a * std::sin((h + 1) * theta + phase[h]);
        }
        out[start + i] += static_cast<float>(s * scale);
        // Summing the phase step by step keeps the wave continuous while f changes.
        theta += twoPi * f / rate;
        // Removing whole turns keeps precision and alters no partial, because h + 1 is an integer.
        if (theta > 1e6) theta = std::fmod(theta, twoPi);
    }
}

// The span must lie within `x`; unlike addTone, this does not stop at the buffer's end.
double power(const std::vector<float>& x, std::size_t start, std::size_t length) {
    double s = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        s += static_cast<double>(x[start + i]) * x[start + i];
    return length ? s / length : 0.0;
}

void addWhiteNoise(std::vector<float>& out, std::size_t start, std::size_t length, double pw, std::mt19937& rng) {
    // Zero-mean noise has its variance as mean square, hence the root; `pw` must be above zero for
    // the distribution to be valid.
    std::normal_distribution<double> n(0.0, std::sqrt(pw));
    for (std::size_t i = 0; i < length; ++i)
        out[start + i] += static_cast<float>(n(rng));
}

}  // namespace pitchbench
