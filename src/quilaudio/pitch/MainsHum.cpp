#include "quilaudio/pitch/MainsHum.h"

#include <cmath>
#include <numbers>

namespace QuilAudio {

namespace {

constexpr double kSupplyHz[MainsHum::kSupplies] = {50.0, 60.0};
/// A measurement goes on as the line before it when it lies within this share of the line's amplitude of where the
/// line would be now.
constexpr double kSteadyError = 0.12;
constexpr int kLearnFrames = 3;  ///< steady measurements in a row that make a line learnt
constexpr int kGoneFrames = 3;   ///< measurements in a row under kGoneShare of the line that end it
constexpr double kGoneShare = 0.3;
/// A learnt line not measured steady for this long is forgotten: the hum may have changed meanwhile.
constexpr double kForgetSeconds = 6.0;
/// How far the supply may lie from its nominal frequency, and how near a harmonic of the reading a line is the note's.
constexpr double kSupplyDrift = 0.004;
constexpr double kOnNote = 0.006;
constexpr double kQuietest = 1e-7;       ///< amplitudes under this (about -140 dBFS) are no line
constexpr double kMeasureRate = 5000.0;  ///< the rate the measurement reads the sound at, at the least
constexpr double kFollowTurn = 1.0;      ///< radians of phase between two measurements that the frequency follows
constexpr double kLoneTurn = 0.3;        ///< the same, for a line whose supply has no other line to vouch for it
constexpr double kAgreeHz = 0.03;        ///< two lines vouch for a supply's offset when they agree on it this closely
constexpr double kVoiceShare = 0.01;     ///< lines under this share of their supply's strongest have no say in it

/// The reading lies on the supply or its first harmonics, where a reading of the hum alone falls: it says nothing
/// of a note. (A note's fundamental can lie within cents of a higher one: an F4 on 350 Hz.)
constexpr int kSearchHarmonics = 4;  ///< harmonics measured while no supply is known
constexpr int kHumReadings = 3;
bool onSupply(double noteHz) {
    for (double s : kSupplyHz)
        for (int k = 1; k <= kHumReadings; ++k)
            if (std::abs(noteHz / (k * s) - 1.0) < kOnNote) return true;
    return false;
}

}  // namespace

void MainsHum::configure(double rate, int measureLength) {
    m_rate = rate;
    m_length = measureLength;
    // The lines lie under 250 Hz: the measurement reads the sound summed over runs of m_step samples, whose
    // response falls to nothing at the multiples of rate / m_step, where what would fold onto a line lies.
    m_step = std::max(1, static_cast<int>(rate / kMeasureRate));
    const int count = measureLength / m_step;
    m_summed.assign(static_cast<std::size_t>(count), 0.0f);
    // Blackman-Harris: a strong partial a few bins off leaks nothing measurable into a line.
    m_window.resize(static_cast<std::size_t>(count));
    m_windowSum = 0.0;
    for (int n = 0; n < count; ++n) {
        const double x = 2.0 * std::numbers::pi * n / count;
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        m_window[static_cast<std::size_t>(n)] = static_cast<float>(w);
        m_windowSum += w;
    }
    for (LineTerms& t : m_terms)
        t = LineTerms{};
    reset();
}

void MainsHum::reset() {
    for (int s = 0; s < kSupplies; ++s)
        m_supplyHz[s] = kSupplyHz[s];
    for (int s = 0; s < kSupplies; ++s)
        for (int k = 1; k <= kHarmonics; ++k) {
            Line& l = m_lines[static_cast<std::size_t>(index(s, k))];
            l = Line{};
            l.nominal = l.hz = k * kSupplyHz[s];
        }
}

bool MainsHum::anyLearnt() const {
    for (const Line& l : m_lines)
        if (l.learnt) return true;
    return false;
}

double MainsHum::power() const {
    double p = 0.0;
    for (const Line& l : m_lines)
        if (l.learnt) p += 0.5 * std::norm(l.amplitude);
    return p;
}

void MainsHum::measure(const float* x, const int* lines, int count, std::complex<double>* out) const {
    const int n = static_cast<int>(m_summed.size());
    float* y = m_summed.data();
    for (int m = 0; m < n; ++m) {
        float sum = 0.0f;
        for (int j = 0; j < m_step; ++j)
            sum += x[m * m_step + j];
        y[m] = sum * m_window[static_cast<std::size_t>(m)];
    }
    // Goertzel's recursion over the summed samples, every line side by side, each turned into the line's complex
    // amplitude at the first sample: the sum over a run passes a line of frequency w by sum_j e^(i w j).
    constexpr int kLines = kSupplies * kHarmonics;
    double c[kLines], s1[kLines] = {}, s2[kLines] = {};
    // What a line's measurement needs of its frequency alone is worked out again only when its frequency moved.
    for (int k = 0; k < count; ++k) {
        LineTerms& t = m_terms[static_cast<std::size_t>(lines[k])];
        const double hz = m_lines[static_cast<std::size_t>(lines[k])].hz;
        if (t.hz != hz) {
            const double w = 2.0 * std::numbers::pi * hz / m_rate;
            const double ws = w * m_step;
            t.hz = hz;
            t.coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz * m_step / m_rate);
            t.run = 0.0;
            for (int j = 0; j < m_step; ++j)
                t.run += std::polar(1.0, w * j);
            t.back = std::polar(1.0, -ws);
            t.toFirst = std::polar(1.0, -ws * (n - 1));
            t.toMiddle = std::polar(1.0, w * (m_length / 2));
        }
        c[k] = t.coefficient;
    }
    for (int m = 0; m < n; ++m) {
        const double v = y[m];
        for (int k = 0; k < count; ++k) {
            const double s0 = v + c[k] * s1[k] - s2[k];
            s2[k] = s1[k];
            s1[k] = s0;
        }
    }
    for (int k = 0; k < count; ++k) {
        const LineTerms& t = m_terms[static_cast<std::size_t>(lines[k])];
        const std::complex<double> sum = (s1[k] - t.back * s2[k]) * t.toFirst;
        // Referred to the middle of the measured samples, where the phase does not hang on the frequency assumed.
        out[k] = 2.0 * sum / (m_windowSum * t.run) * t.toMiddle;
    }
}

bool MainsHum::learning(double hz) const {
    for (int s = 0; s < kSupplies; ++s)
        for (int k = 1; k <= kHumReadings; ++k) {
            const Line& l = m_lines[static_cast<std::size_t>(index(s, k))];
            if (!l.learnt && l.lastAt >= 0 && std::abs(l.last) > kQuietest && std::abs(hz / l.nominal - 1.0) < kOnNote)
                return true;
        }
    return false;
}

void MainsHum::learn(const float* frame, int length, std::int64_t position, double noteHz) {
    if (m_length <= 0 || length < m_length) return;
    // Every frame is measured: frames a hop apart turn a partial off the line by a whole number of turns only where
    // it lies a whole multiple of rate / hop off, out at the edge of the window's main lobe, where nothing of it is
    // left to look like a steady line.
    const float* x = frame + (length - m_length);
    const std::int64_t at = position + (length - m_length) + m_length / 2;
    // A place has one supply: once a line of one is learnt, the other's are not measured.
    bool supplyKnown[kSupplies] = {};
    for (int s = 0; s < kSupplies; ++s)
        for (int k = 1; k <= kHarmonics; ++k)
            supplyKnown[s] = supplyKnown[s] || m_lines[static_cast<std::size_t>(index(s, k))].learnt;
    const bool anyKnown = supplyKnown[0] || supplyKnown[1];
    const bool readingIsNote = noteHz > 0.0 && !onSupply(noteHz);
    // Until a supply is known, its first harmonics are enough to find it by (a rectified supply's strongest lines
    // lie there); once known, all of them are measured.
    int lines[kSupplies * kHarmonics] = {}, count = 0;
    for (int s = 0; s < kSupplies; ++s)
        if (!anyKnown || supplyKnown[s])
            for (int k = 1; k <= (anyKnown ? kHarmonics : kSearchHarmonics); ++k)
                lines[count++] = index(s, k);
    std::complex<double> measured[kSupplies * kHarmonics];
    measure(x, lines, count, measured);
    struct Follow {
        double offset[kHarmonics] = {}, turn[kHarmonics] = {}, size[kHarmonics] = {};
        int count = 0;
        double strongest = 0.0;  ///< of all the supply's lines measured
    } follow[kSupplies];
    for (int j = 0; j < count; ++j) {
        Line& l = m_lines[static_cast<std::size_t>(lines[j])];
        const std::complex<double> a = measured[j];
        if (!std::isfinite(a.real()) || !std::isfinite(a.imag())) {
            l.steadyFrames = 0;
            l.lastAt = -1;
            continue;
        }
        double& strongest = follow[lines[j] / kHarmonics].strongest;
        strongest = std::max({strongest, std::abs(a), l.learnt ? std::abs(l.amplitude) : 0.0});
        const double ratio = readingIsNote ? l.nominal / noteHz : 0.0;
        const bool onNote =
            readingIsNote && std::round(ratio) >= 1.0 && std::abs(ratio / std::round(ratio) - 1.0) < kOnNote;
        const double w = 2.0 * std::numbers::pi * l.hz / m_rate;
        bool steady = false;
        if (l.lastAt >= 0 && at > l.lastAt && std::abs(l.last) > kQuietest) {
            const std::complex<double> expected = l.last * std::polar(1.0, w * static_cast<double>(at - l.lastAt));
            steady = std::abs(a - expected) < kSteadyError * std::abs(expected);
            // A line of the right size whose phase runs a little ahead or behind may be the supply off the tracked
            // frequency; what the supply's lines say together decides, below.
            const double turn = std::arg(a / expected);
            // A learnt line speaks for the supply only at its own size: a partial on top of it changes that.
            const double size = l.learnt ? std::abs(l.amplitude) : std::abs(expected);
            if (!onNote && std::abs(std::abs(a) / size - 1.0) < kSteadyError && std::abs(turn) < kFollowTurn) {
                const int supply = lines[j] / kHarmonics, k = lines[j] % kHarmonics + 1;
                Follow& f = follow[supply];
                f.offset[f.count] = turn * m_rate / (2.0 * std::numbers::pi * static_cast<double>(at - l.lastAt)) / k;
                f.turn[f.count] = std::abs(turn);
                f.size[f.count++] = std::abs(a);
            }
        }
        l.steadyFrames = steady && !onNote ? l.steadyFrames + 1 : 0;
        l.last = a;
        l.lastAt = at;
        if (!l.learnt) {
            if (l.steadyFrames >= kLearnFrames) {
                l.learnt = true;
                l.amplitude = a;
                l.at = l.heardAt = at;
                l.goneFrames = 0;
            }
            continue;
        }
        if (steady && !onNote) {
            l.amplitude = a;
            l.at = l.heardAt = at;
            l.goneFrames = 0;
        } else if (std::abs(a) < kGoneShare * std::abs(l.amplitude)) {
            if (++l.goneFrames >= kGoneFrames) l.learnt = false;
        } else {
            l.goneFrames = 0;
        }
        if (static_cast<double>(at - l.heardAt) > kForgetSeconds * m_rate) l.learnt = false;
    }
    // The supply's frequency follows the middle of its lines' offsets, so that a partial turning one line's phase is
    // outvoted; two lines only where they agree, a line alone only while its phase turns little. Lines far under the
    // supply's strongest say nothing: what the window leaks into them turns any way.
    for (int sup = 0; sup < kSupplies; ++sup) {
        Follow& f = follow[sup];
        const double strongest = f.strongest;
        int n = 0;
        for (int i = 0; i < f.count; ++i)
            if (f.size[i] >= kVoiceShare * strongest) {
                f.offset[n] = f.offset[i];
                f.turn[n++] = f.turn[i];
            }
        if (n == 0 || (n == 1 && f.turn[0] > kLoneTurn)) continue;
        if (n == 2 && std::abs(f.offset[0] - f.offset[1]) > kAgreeHz) continue;
        std::sort(f.offset, f.offset + n);
        const double offset = n % 2 ? f.offset[n / 2] : 0.5 * (f.offset[n / 2 - 1] + f.offset[n / 2]);
        m_supplyHz[sup] = std::clamp(m_supplyHz[sup] + 0.5 * offset, kSupplyHz[sup] * (1.0 - kSupplyDrift),
                                     kSupplyHz[sup] * (1.0 + kSupplyDrift));
        for (int k = 1; k <= kHarmonics; ++k)
            m_lines[static_cast<std::size_t>(index(sup, k))].hz = k * m_supplyHz[sup];
    }
}

}  // namespace QuilAudio
