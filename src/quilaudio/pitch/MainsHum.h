#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace QuilAudio {

/// Mains hum, learnt as it sounds: the lines of a 50 or 60 Hz supply and its first harmonics. A line is a steady
/// sinusoid: from frame to frame its amplitude and phase go on as one sine would, which no note's partial does
/// unless it holds still on the line itself. Once a line has held for a few frames while no reading had a partial on
/// it, it is taken out of every frame, as it was last measured alone, until it goes away: a partial that comes near
/// it later disturbs the measurement, not the line that is taken out, so the note keeps its own partial.
/// Analysis thread only.
class MainsHum {
public:
    static constexpr int kSupplies = 2;   ///< 50 and 60 Hz
    static constexpr int kHarmonics = 8;  ///< the supply and its harmonics up to the eighth

    /// Sets the rate and the number of samples each measurement reads (the newest of a frame); forgets every line.
    void configure(double rate, int measureLength);
    void reset();

    /// Measures the lines in the newest measureLength samples of `frame`, whose first sample is
    /// analysis sample `position`, and learns or forgets them. `noteHz` is the latest reading (0 for none): a line on
    /// one of its harmonics may be the note, and is never learnt while it sounds.
    void learn(const float* frame, int length, std::int64_t position, double noteHz);

    /// Takes the learnt lines out of `length` samples of `x`, the measured sound, from analysis sample `position`,
    /// and out of the same samples of `raw` (null for none), the sound before the path whose complex gain at a
    /// frequency `rawGain(hz)` gives.
    template <class Gain>
    void remove(float* x, float* raw, int length, std::int64_t position, Gain rawGain) const;
    void remove(float* x, int length, std::int64_t position) const {
        remove(x, nullptr, length, position, [](double) { return std::complex<double>(1.0); });
    }

    /// A reading of `hz` lies on the supply or its first harmonics, where a line was measured but is not learnt yet:
    /// it is the hum alone, read before it is taken out (a tone held there is learnt as hum all the same).
    bool learning(double hz) const;
    /// A line is learnt (tests and diagnostics).
    bool learnt(int supply, int harmonic) const { return m_lines[index(supply, harmonic)].learnt; }
    bool anyLearnt() const;
    /// Mean power of the learnt lines.
    double power() const;

private:
    struct Line {
        double nominal = 0.0;            ///< harmonic times the supply's nominal frequency
        double hz = 0.0;                 ///< as tracked
        std::complex<double> amplitude;  ///< the line as learnt, at `at`
        std::int64_t at = 0;
        std::complex<double> last;  ///< the latest measurement, at `lastAt`
        std::int64_t lastAt = -1;
        int steadyFrames = 0;      ///< measurements in a row that went on as the line before them
        int goneFrames = 0;        ///< measurements in a row far under the learnt line
        std::int64_t heardAt = 0;  ///< the latest steady measurement of a learnt line
        bool learnt = false;
    };
    static int index(int supply, int harmonic) { return supply * kHarmonics + harmonic - 1; }
    /// Each listed line's complex amplitude at the middle of the measureLength samples of `x`.
    void measure(const float* x, const int* lines, int count, std::complex<double>* out) const;

    double m_rate = 0.0;
    int m_length = 0;
    int m_step = 1;
    double m_supplyHz[kSupplies] = {};    ///< each supply as tracked
    mutable std::vector<float> m_summed;  // scratch of measure()
    std::vector<float> m_window;
    double m_windowSum = 0.0;
    std::array<Line, kSupplies * kHarmonics> m_lines{};
    // Each line's terms of measure() at the frequency it was last measured at (0: none yet).
    struct LineTerms {
        double hz = 0.0;
        double coefficient = 0.0;  ///< of Goertzel's recursion
        std::complex<double> run, back, toFirst, toMiddle;
    };
    mutable std::array<LineTerms, kSupplies * kHarmonics> m_terms{};
};

template <class Gain>
void MainsHum::remove(float* x, float* raw, int length, std::int64_t position, Gain rawGain) const {
    constexpr int kLines = kSupplies * kHarmonics;
    constexpr int kBlock = 512;  // each line's phasor is set afresh at each block, so that rounding never adds up
    int n = 0;
    double w[kLines];
    std::complex<double> start[kLines], toRaw[kLines];
    for (const Line& l : m_lines) {
        if (!l.learnt) continue;
        w[n] = 2.0 * 3.14159265358979323846 * l.hz / m_rate;
        start[n] = l.amplitude * std::polar(1.0, w[n] * static_cast<double>(position - l.at));
        toRaw[n] = raw ? 1.0 / rawGain(l.hz) : 1.0;
        ++n;
    }
    if (n == 0) return;
    for (int from = 0; from < length; from += kBlock) {
        // The lines run side by side, so that no line waits for its own previous sample; single precision is
        // plenty within a block.
        float zr[kLines], zi[kLines], cr[kLines], ci[kLines], rr[kLines], ri[kLines];
        for (int k = 0; k < n; ++k) {
            const std::complex<double> z = start[k] * std::polar(1.0, w[k] * from);
            zr[k] = static_cast<float>(z.real());
            zi[k] = static_cast<float>(z.imag());
            cr[k] = static_cast<float>(std::cos(w[k]));
            ci[k] = static_cast<float>(std::sin(w[k]));
            rr[k] = static_cast<float>(toRaw[k].real());
            ri[k] = static_cast<float>(toRaw[k].imag());
        }
        const int to = std::min(length, from + kBlock);
        if (raw) {
            for (int i = from; i < to; ++i) {
                float sum = 0.0f, sumRaw = 0.0f;
                for (int k = 0; k < n; ++k) {
                    sum += zr[k];
                    sumRaw += zr[k] * rr[k] - zi[k] * ri[k];
                    const float r = zr[k] * cr[k] - zi[k] * ci[k];
                    zi[k] = zr[k] * ci[k] + zi[k] * cr[k];
                    zr[k] = r;
                }
                x[i] -= sum;
                raw[i] -= sumRaw;
            }
        } else {
            for (int i = from; i < to; ++i) {
                float sum = 0.0f;
                for (int k = 0; k < n; ++k) {
                    sum += zr[k];
                    const float r = zr[k] * cr[k] - zi[k] * ci[k];
                    zi[k] = zr[k] * ci[k] + zi[k] * cr[k];
                    zr[k] = r;
                }
                x[i] -= sum;
            }
        }
    }
}

}  // namespace QuilAudio
