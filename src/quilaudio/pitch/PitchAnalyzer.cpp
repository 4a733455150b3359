#include "quilaudio/pitch/PitchAnalyzer.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "quilaudio/pitch/FrameSums.h"

namespace QuilAudio {

namespace {

// The planner of the FFT library keeps global state; plans are made and destroyed one at a time.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}

// A period is accepted when its normalised autocorrelation reaches this share of the highest peak; shorter
// periods win ties, and the spectrum settles the octave afterwards.
constexpr double kPeakShare = 0.9;
// Lowest correlation at the chosen period for a new pitch, and for one that continues the previous frame.
constexpr double kClarityStart = 0.6;
constexpr double kClarityHold = 0.45;
// A partial must stand this far (power ratio) above the spectrum between the harmonics.
constexpr double kPartialProminence = 10.0;
// Share of the harmonics' power that partials between them must carry to move the pitch an octave down
// (or a twelfth), and to keep it there once the previous frame was down there. A reading up here asks no more
// of them than a fresh one: a reed's or an organ pipe's fundamental speaks after its octave, and a note read up
// there at its start stayed there for the rest of it.
constexpr double kSubharmonicShare = 0.01;
constexpr double kSubharmonicShareKeep = 0.003;
// ... and where a frame's octave must not be in doubt (PitchAnalyzerParams::octaveDoubt), a move on less than this
// share leaves it in doubt.
constexpr double kDoubtfulLowerShare = 0.05;
// ... and a line this far (20 cents) off where the candidate's series puts it, and within kMainsReach (9 cents) of a
// harmonic of the mains (50 or 60 Hz, up to the twentieth), is hum.
constexpr double kSubPartialReach = 0.012;
constexpr double kMainsReach = 0.005;
// A line that would be evidence for the octave above is taken for hum only this close (2 cents) to the mains'
// harmonic: a partial swept by vibrato passes within 5 cents of one.
constexpr double kSteadyMainsReach = 0.001;
// ... and so is one within those 2 cents of a harmonic of the mains that lies more than this (7 cents) off where
// the series puts its partial: a lower series' partial lies on the series within a few cents, and the mains'
// line (60 Hz's sixth harmonic 17 cents under the seventh partial of an octave under a G#2) stood in for one.
constexpr double kNearSeriesReach = 0.004;

// Harmonics of the mains that hum is looked for at.
constexpr double kMainsHarmonics = 20.0;
// A line of hum holds at most this multiple (15 dB) of the power of the louder of the supply's lines beside it.
constexpr double kMainsFamilyRatio = 30.0;

bool onMains(double f, double reach) {
    for (double mains : {50.0, 60.0}) {
        const double k = std::round(f / mains);
        if (k >= 1.0 && k <= kMainsHarmonics && std::abs(f / (k * mains) - 1.0) < reach) return true;
    }
    return false;
}
// Partials between the candidate's harmonics count up to this multiple of it.
constexpr double kSubharmonicSpan = 4.5;
// Lines on this many of the places between the candidate's harmonics are a lower series even without its own
// fundamental (a low organ pipe whose fundamental speaks last): no stray line or resonance falls on three of them.
constexpr int kSubharmonicLines = 3;
// Odd harmonics this much weaker than the even ones mean the true fundamental is an octave up.
constexpr double kOddShare = 0.001;
// A frame whose newest quarter has less than this share (20 dB) of the energy of its loudest quarter holds a
// sound that has ended (a click's ringing), not a pitch; struck and plucked notes fade far more slowly.
constexpr double kTransientShare = 1e-2;
// A frame whose older half holds less than this share of the energy of its newer half (20 dB) holds the start of
// a sound.
constexpr double kOnsetShare = 1e-2;
// Partials weaker than this share of the strongest bin (60 dB down) are ignored.
constexpr double kRelevantShare = 1e-6;
// A fundamental weaker than this share of the strongest bin (40 dB down) counts as missing.
constexpr double kOwnPartialShare = 1e-4;
// A pure tone under a richer series an octave up (an organ's stopped 16' or 32' rank) is passed over: its own odd
// harmonics are all below this share of it (35 dB), the series above it starts no weaker than this share of it (10 dB)
// and has an odd partial of its own within this share of its lowest partial (20 dB). A flute's or a whistle's weak
// octave over its fundamental stays an overtone.
constexpr double kPureShare = 3e-4;
constexpr double kUpperOctaveShare = 0.1;
constexpr double kUpperOctaveHoldShare = 0.01;
constexpr double kUpperSeriesShare = 1e-2;
// A ringing note moves to a reading this far (a fifth) or farther from its pitch only when the partials that make
// the new reading are lines and grow this much (power, 6 dB) from the earlier frame to the later one: they are a
// new sound, not what is left of the note nor the flicker of noise around it. A bend or a slide stays free.
constexpr double kRingingFarRatio = 1.5;
constexpr double kNewSoundRise = 4.0;
// ... and lie within this ratio (a quarter tone) of where the other reading's partials belong.
constexpr double kNewSoundReach = 0.015;
// A peak is a line, not the top of a band of noise, when it stands this far (power ratio) above the median of
// the spectrum just beyond the spread that vibrato gives a partial (3 %), out to this many bins.
constexpr double kLineProminence = 10.0;
constexpr int kLineNeighbourhood = 16;
// A peak within a partial's window but this far off the series the strong partials give, and off the line of its
// neighbours, is some other sound (a click ringing, a neighbour's note), not a partial: weighted by its harmonic
// number, a click's ringing at 2 % of the power by the seventh partial pulled a steady note's reading 15 cents flat.
constexpr double kStrayPartialCents = 20.0;
// The peaks of the correlation at whole multiples of the period refine it while they lie within this share of a
// period of the multiple and hold this share of the first peak's value, up to this multiple: four spread a shift
// of the peaks far enough, and more let a vibrato's changing period into the fit (a vibrato's shown mean strayed
// farther in its first seconds).
constexpr double kMultipleReach = 0.25;
constexpr double kMultipleShare = 0.5;
constexpr int kMultiples = 4;
// Candidates at lags under this many samples whose peak holds at least this share of the highest one are read
// between the whole lags before they are passed over: a note near the top of the range has its period a dozen
// samples long, and partials up near the Nyquist frequency lose much of their correlation a third of a sample off
// the peak (a high note with strong upper partials read at three of its periods, and then an octave up from there:
// a fifth under the note).
constexpr double kShortLag = 48.0;
constexpr double kShortLagShare = 0.5;
// Reach of the interpolating sinc (lags either side) and steps of the search for the peak between the lags.
constexpr int kSincReach = 16;
constexpr int kPeakSearchSteps = 10;
// A line's main lobe in the window's spectrum reaches this many bins either side of its peak.
constexpr int kMainLobeBins = 4;
// The period is searched in the newest this many periods of the lowest pitch searched.
constexpr double kSegmentPeriods = 3.2;
// In the range's lowest octave a reading moves down an octave when the sound, summed over each of its periods (which
// takes out every harmonic of it and leaves a lower series' odd partials, the fundamental strongest), holds at least
// this share of its power (a fundamental some 30 dB under the note), ...
constexpr double kLowerSumShare = 1e-3;
// ... those sums change sign from one period to the next (correlation under minus this) and repeat after two
// periods (over this), ...
constexpr double kLowerSumAnti = 0.8;
// ... and repeat best within this share of two periods (20 cents): a neighbouring string's or the mains' line a few
// percent off the lower fundamental repeats elsewhere. The repeat is looked for this far either side.
constexpr double kLowerLagReach = 0.012;
// A series under the reading leaves its octave in doubt, however loosely it shows, once those sums hold this share
// (a fundamental some 35 dB under the note), change sign from one period to the next (correlation under minus this) and
// come back after two (over this): a reed's or a pipe's fundamental growing under its octave, where the spectrum may
// not resolve it yet.
constexpr double kDoubtSumShare = 3e-4;
constexpr double kDoubtSumAnti = 0.3;
constexpr double kDoubtSumRepeat = 0.5;
// ... or once the windows of its partials between the reading's hold this share of the power in the reading's own,
// in a frame whose sound lasts through both compared frames at least this evenly (an abrupt start smears the
// reading's partials over the windows between them).
constexpr double kDoubtSpectralShare = 0.02;
constexpr double kDoubtStationarity = 0.2;
constexpr double kLowerLagSpread = 0.08;
// Those lags are tried this share of two periods apart, at most this many either side.
constexpr double kLowerLagStep = 0.006;
constexpr int kLowerLagSteps = 16;
// The sound must repeat at twice the reading's period, the lower note's, leaving at most this share of it (after the
// best gain between the periods): a sound that is no steady note at either pitch says nothing of its octave.
constexpr double kPeriodResidualMost = 0.5;
// A line of the mains off the harmonics of the reading (farther than this share of it) passes the sums as a lower
// series' partials do: it is taken out first. One on a harmonic the sums take out themselves.
constexpr double kOnHarmonicReach = 0.05;
// The reading's period is the period search's lag times a whole ratio, known to a fraction of a sample; the least
// residual at twice it is looked for over the lags this share of it and two more either side, at most this many.
constexpr double kResidualLagSpread = 0.003;
constexpr int kResidualLagReach = 40;

// A frame whose energy more than doubled over the frame before (their ratio under this) holds an attack.
constexpr double kAttackStationarity = 0.5;
// Frequencies count as the same pitch within this ratio.
constexpr double kSameRatio = 0.03;
// The previous frame's pitch holds the octave within this ratio (a semitone: vibrato and the newest part of the
// frame can be that far from the frame's mean).
constexpr double kHoldRatio = 0.06;
// A note's frames measure its partials' phase advance across the latest frames that read the same pitch as they
// do within this ratio (5 cents), up to this many frames' length back: between frames that overlap, the noise in
// their phases is much the same and the advance over a quarter frame leaves a low note's reading a few tenths of
// a cent off in noise 20 dB under it; across two frames' length, a few hundredths. A note that moves farther (a
// vibrato, a bend) is read from each frame alone, at once.
constexpr double kBaselineRatio = 0.0029;
constexpr double kBaselineFrames = 2.0;
// A span's reading holds when the newer half of the span reads the same within this many times the frames'
// typical stray from one to the next over the span's number of frames, plus this much (cents): otherwise the note
// moved within the span (a step or a glide of a few cents) and the newer half is read alone.
constexpr double kBaselineAgreement = 7.5;
constexpr double kBaselineLagCents = 0.002;

double princarg(double phase) {
    return phase - 2.0 * std::numbers::pi * std::floor(phase / (2.0 * std::numbers::pi) + 0.5);
}

bool near(double a, double b) { return a > 0 && b > 0 && std::abs(a / b - 1.0) < kHoldRatio; }

}  // namespace

struct PitchAnalyzer::Fft {
    fftwf_plan frame = nullptr;  // n real -> n/2+1 complex
    // The correlation's transforms, a pair for each power of two from kSmallestCorrelation to 2n (size real ->
    // size/2+1 complex and back, on the same two buffers), each made at its first use.
    std::vector<fftwf_plan> acfFwd, acfInv;
    float* frameIn = nullptr;
    fftwf_complex* frameOut = nullptr;
    float* acfReal = nullptr;
    fftwf_complex* acfComplex = nullptr;
};

namespace {
// The shortest correlation transform made.
constexpr int kSmallestCorrelation = 64;
int correlationPlanIndex(int size) {
    int index = 0;
    while ((kSmallestCorrelation << index) < size)
        ++index;
    return index;
}
}  // namespace

PitchAnalyzer::PitchAnalyzer(int fftSize) : m_n(fftSize), m_acfSize(2 * fftSize), m_fft(std::make_unique<Fft>()) {
    assert(fftSize >= 256 && (fftSize & (fftSize - 1)) == 0 && "FFT size must be a power of two");
    const int bins = m_n / 2 + 1;
    m_window.resize(m_n);
    // Four-term Blackman-Harris: side lobes 92 dB down keep neighbouring partials out of each other's phase.
    for (int i = 0; i < m_n; ++i) {
        const double x = 2.0 * std::numbers::pi * i / m_n;
        m_window[i] =
            static_cast<float>(0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
    }
    m_power.assign(bins, 0.0f);
    m_cur.assign(bins, {});
    m_prev.assign(bins, {});
    m_acfIn.assign(m_n, 0.0f);
    m_nsdf.assign(m_n + 2, 0.0f);
    m_overlapEnergy.assign(m_n + 2, 0.0);
    m_noise.assign(static_cast<std::size_t>(m_n + 1), 0.0);
    for (KeptSpectrum& kept : m_kept) {
        kept.samples.assign(static_cast<std::size_t>(m_n), 0.0f);
        kept.spectrum.assign(static_cast<std::size_t>(bins), {});
    }
    m_candidates.reserve(1024);
    m_scratch.reserve(4 * kLineNeighbourhood + 4);
    m_periodic.assign(inputLength(), 0.0);
    m_periodSums.assign(inputLength(), 0.0);

    std::lock_guard lock(plannerMutex());
    m_fft->frameIn = fftwf_alloc_real(m_n);
    m_fft->frameOut = fftwf_alloc_complex(bins);
    m_fft->acfReal = fftwf_alloc_real(2 * m_n);
    m_fft->acfComplex = fftwf_alloc_complex(m_n + 1);
    m_fft->frame = fftwf_plan_dft_r2c_1d(m_n, m_fft->frameIn, m_fft->frameOut, FFTW_ESTIMATE);
    m_fft->acfFwd.assign(static_cast<std::size_t>(correlationPlanIndex(2 * m_n) + 1), nullptr);
    m_fft->acfInv.assign(m_fft->acfFwd.size(), nullptr);
}

PitchAnalyzer::~PitchAnalyzer() {
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(m_fft->frame);
    for (fftwf_plan plan : m_fft->acfFwd)
        if (plan) fftwf_destroy_plan(plan);
    for (fftwf_plan plan : m_fft->acfInv)
        if (plan) fftwf_destroy_plan(plan);
    fftwf_free(m_fft->frameIn);
    fftwf_free(m_fft->frameOut);
    fftwf_free(m_fft->acfReal);
    fftwf_free(m_fft->acfComplex);
}

void PitchAnalyzer::clearNoiseProfile() {
    std::fill(m_noise.begin(), m_noise.end(), 0.0);
    m_noiseFrames = 0;
    m_noiseSize = 0;
}

bool PitchAnalyzer::periodCandidate(const float* seg, int length, const PitchAnalyzerParams& p, double& lag,
                                    double& clarity) {
    const int maxLag = std::min(length / 2, static_cast<int>(std::ceil(p.sampleRate / p.minFrequency)) + 2);
    const int minLag = std::max(2, static_cast<int>(std::floor(p.sampleRate / p.maxPitch)));
    if (maxLag <= minLag + 2) return false;
    if (endedTransient(seg, length)) return false;
    // The correlation is followed past the longest period until the positive region around a peak there has
    // ended: a note at the bottom of the range has its peak near maxLag and the region's end well beyond it.
    const int scanEnd = std::max(maxLag, std::min(length - 2, maxLag + maxLag / 2));
    double gain = 0.0;
    if (!filteredCorrelation(seg, length, scanEnd + 1, p, gain)) return false;
    if (!normalisedDifference(length, scanEnd, gain)) return false;
    const double best = collectCandidates(minLag, maxLag, scanEnd);
    if (m_candidates.empty() || best <= 0.0) return false;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        Candidate& c = m_candidates[i];
        // A short period's peak falls between whole lags, and the parabola through the lags beside it takes off
        // what the upper partials lose there: read between the lags, a high note's own period holds its share.
        if (c.value < kPeakShare * best && c.value >= kShortLagShare * best && c.lag < kShortLag)
            c.value = std::max(c.value, correlationPeak(c.lag, gain));
        if (c.value >= kPeakShare * best) {
            lag = seriesLag(i, maxLag);
            clarity = std::min(1.0, c.value);
            return true;
        }
    }
    return false;
}

bool PitchAnalyzer::endedTransient(const float* seg, int length) const {
    // A sound that has stopped before the newest part of the frame is an ended transient.
    double quarter[4] = {};
    const int q = length / 4;
    for (int k = 0; k < 4; ++k)
        quarter[k] = sumOfSquares(seg + k * q, q);
    const double loudest = *std::max_element(quarter, quarter + 4);
    return !(loudest > 0.0) || quarter[3] < kTransientShare * loudest;
}

bool PitchAnalyzer::filteredCorrelation(const float* seg, int length, int longestLag, const PitchAnalyzerParams& p,
                                        double& gain) {
    // Zero-padded to at least the segment and the longest lag read, so that the circular correlation is the
    // linear one at every lag read.
    const int plan = correlationPlanIndex(length + longestLag + 1);
    assert(plan < static_cast<int>(m_fft->acfFwd.size()) && "a segment and its lags fit twice the frame");
    m_acfSize = kSmallestCorrelation << plan;
    if (!m_fft->acfFwd[static_cast<std::size_t>(plan)]) {
        std::lock_guard lock(plannerMutex());
        m_fft->acfFwd[static_cast<std::size_t>(plan)] =
            fftwf_plan_dft_r2c_1d(m_acfSize, m_fft->acfReal, m_fft->acfComplex, FFTW_ESTIMATE);
        m_fft->acfInv[static_cast<std::size_t>(plan)] =
            fftwf_plan_dft_c2r_1d(m_acfSize, m_fft->acfComplex, m_fft->acfReal, FFTW_ESTIMATE);
    }
    const double mean = frameSum(length, [seg](int i) { return static_cast<double>(seg[i]); }) / length;
    float* in = m_acfIn.data();
    for (int i = 0; i < length; ++i)
        in[i] = static_cast<float>(seg[i] - mean);
    std::copy(in, in + length, m_fft->acfReal);
    std::fill(m_fft->acfReal + length, m_fft->acfReal + m_acfSize, 0.0f);
    fftwf_execute(m_fft->acfFwd[static_cast<std::size_t>(plan)]);

    const int bins = m_acfSize / 2 + 1;
    fftwf_complex* spec = m_fft->acfComplex;
    const auto power = [spec](int k) {
        return static_cast<double>(spec[k][0]) * spec[k][0] + static_cast<double>(spec[k][1]) * spec[k][1];
    };
    // The noise profile holds the spectrum of one correlation size; another one starts it afresh.
    if (p.learnNoise && m_noiseSize != m_acfSize) {
        std::fill(m_noise.begin(), m_noise.end(), 0.0);
        m_noiseFrames = 0;
        m_noiseSize = m_acfSize;
    }
    const bool filter = p.noiseFilter && m_noiseFrames > 0 && m_noiseSize == m_acfSize;
    if (!filter && !p.learnNoise) {
        // Nothing taken out: the power spectrum as it is.
        const double energy = frameSum(bins, [spec, &power](int k) {
            const double pw = power(k);
            spec[k][0] = static_cast<float>(pw);
            spec[k][1] = 0.0f;
            return pw;
        });
        if (!(energy > 0.0)) return false;
        fftwf_execute(m_fft->acfInv[static_cast<std::size_t>(plan)]);
        gain = 1.0;
        return true;
    }
    double rawEnergy = 0.0, keptEnergy = 0.0;
    const double noiseScale = m_noiseFrames > 0 ? 1.0 / m_noiseFrames : 0.0;
    for (int k = 0; k < bins; ++k) {
        const double pw = power(k);
        if (p.learnNoise) m_noise[k] += pw;
        double kept = pw;
        if (filter) kept = std::max(pw - 2.0 * m_noise[k] * noiseScale, 0.01 * pw);
        const double w = (k == 0 || k == bins - 1) ? 1.0 : 2.0;
        rawEnergy += w * pw;
        keptEnergy += w * kept;
        spec[k][0] = static_cast<float>(kept);
        spec[k][1] = 0.0f;
    }
    if (p.learnNoise) ++m_noiseFrames;
    if (!(rawEnergy > 0.0)) return false;
    fftwf_execute(m_fft->acfInv[static_cast<std::size_t>(plan)]);
    gain = keptEnergy / rawEnergy;
    return true;
}

bool PitchAnalyzer::normalisedDifference(int length, int scanEnd, double gain) {
    const float* in = m_acfIn.data();
    const float* r = m_fft->acfReal;
    // m(tau) = sum of squares of the two overlapping parts.
    double m = 2.0 * sumOfSquares(in, length);
    const double r0 = r[0];
    if (!(r0 > 0.0) || !(m > 0.0)) return false;
    m_nsdf[0] = 1.0f;
    m_overlapEnergy[0] = m;
    for (int tau = 1; tau <= scanEnd + 1; ++tau) {
        m -= static_cast<double>(in[tau - 1]) * in[tau - 1] + static_cast<double>(in[length - tau]) * in[length - tau];
        m_overlapEnergy[static_cast<std::size_t>(tau)] = m;
        m_nsdf[tau] = m > 1e-9 * r0 / m_acfSize ? static_cast<float>(2.0 * r[tau] / (gain * m * m_acfSize)) : 0.0f;
    }
    return true;
}

double PitchAnalyzer::correlationBetween(double tau, double gain) const {
    // The correlation is band-limited, so its whole lags give it between them: a windowed sinc over kSincReach lags
    // either side (the correlation is even, so lags under zero mirror those above).
    const float* r = m_fft->acfReal;
    const int centre = static_cast<int>(std::floor(tau));
    double sum = 0.0;
    for (int t = centre - kSincReach + 1; t <= centre + kSincReach; ++t) {
        const double x = tau - t;
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kSincReach);
        const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        sum += r[std::abs(t)] * sinc * w;
    }
    const int below = std::min(centre, static_cast<int>(m_overlapEnergy.size()) - 2);
    const double share = tau - below;
    const double m = (1.0 - share) * m_overlapEnergy[static_cast<std::size_t>(below)] +
                     share * m_overlapEnergy[static_cast<std::size_t>(below + 1)];
    return m > 0.0 ? 2.0 * sum / (gain * m * m_acfSize) : 0.0;
}

double PitchAnalyzer::correlationPeak(double lag, double gain) const {
    // Golden-section search for the highest value within half a lag of the parabola's peak.
    constexpr double kGolden = 0.6180339887498949;
    double lo = lag - 0.5, hi = lag + 0.5;
    double a = hi - kGolden * (hi - lo), b = lo + kGolden * (hi - lo);
    double fa = correlationBetween(a, gain), fb = correlationBetween(b, gain);
    for (int i = 0; i < kPeakSearchSteps; ++i) {
        if (fa > fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - kGolden * (hi - lo);
            fa = correlationBetween(a, gain);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + kGolden * (hi - lo);
            fb = correlationBetween(b, gain);
        }
    }
    return std::max(fa, fb);
}

double PitchAnalyzer::collectCandidates(int minLag, int maxLag, int scanEnd) {
    m_candidates.clear();
    int tau = 1;
    while (tau <= maxLag && m_nsdf[tau] >= 0.0f)
        ++tau;
    if (tau > maxLag) return 0.0;
    double best = 0.0;
    int regionMax = -1;
    const auto closeRegion = [&] {
        if (regionMax >= minLag && regionMax > 1 && regionMax <= maxLag) {
            const double a = m_nsdf[regionMax - 1], b = m_nsdf[regionMax], c = m_nsdf[regionMax + 1];
            const double den = a - 2.0 * b + c;
            const double d = den < 0.0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
            const double value = b - 0.25 * (a - c) * d;
            m_candidates.push_back({regionMax + d, value});
            best = std::max(best, value);
        }
        regionMax = -1;
    };
    for (; tau <= scanEnd; ++tau) {
        const float v = m_nsdf[tau];
        if (v > 0.0f) {
            if (regionMax < 0 && tau > maxLag) break;
            if (regionMax < 0 || v > m_nsdf[regionMax]) regionMax = tau;
        } else if (regionMax >= 0) {
            closeRegion();
        }
    }
    // A region still open at the end of the scan keeps its peak if that lies within the range.
    if (regionMax >= 0) closeRegion();
    return best;
}

double PitchAnalyzer::seriesLag(std::size_t chosen, int longest) const {
    // Lines off the harmonic series (a struck bar's overtones, a band of noise beside the fundamental) shift each
    // peak of the correlation by up to a tenth of a period, so the first peak alone can give a period some percent
    // off, far enough for the partials' windows to miss the partials. The peaks at whole multiples of the period
    // carry shifts of the same size spread over more periods: a fit through them gives the period. At each multiple
    // the highest peak within half a period counts (not a peak of a strong upper partial beside it), while it lies
    // within a quarter period of the multiple and the correlation there still holds half of the chosen peak's. A
    // multiple whose half period around it reaches past the longest lag searched ends the fit.
    const Candidate& first = m_candidates[chosen];
    double period = first.lag, sumKL = first.lag, sumKK = 1.0;
    std::size_t next = chosen + 1;
    for (int k = 2; k <= kMultiples; ++k) {
        const double expected = k * period;
        if (expected + 0.5 * period > longest) break;
        const Candidate* highest = nullptr;
        for (; next < m_candidates.size() && m_candidates[next].lag < expected + 0.5 * period; ++next) {
            const Candidate& c = m_candidates[next];
            if (c.lag > expected - 0.5 * period && (!highest || c.value > highest->value)) highest = &c;
        }
        if (!highest || highest->value < kMultipleShare * first.value ||
            std::abs(highest->lag - expected) > kMultipleReach * period)
            break;
        sumKL += k * highest->lag;
        sumKK += static_cast<double>(k) * k;
        period = sumKL / sumKK;
    }
    return std::abs(period / first.lag - 1.0) < kHoldRatio ? period : first.lag;
}

PitchAnalyzer::Peak PitchAnalyzer::findPeak(double f, double spacing, double halfWidthHz, const PitchAnalyzerParams& p,
                                            double prominence) const {
    Peak peak;
    const double binHz = p.sampleRate / m_n;
    const int last = std::min(m_n / 2 - 3, static_cast<int>(std::min(p.maxFrequency, 0.49 * p.sampleRate) / binHz));
    const double c = f / binHz;
    const int lo = std::max(2, static_cast<int>(std::floor(c - halfWidthHz / binHz)));
    const int hi = std::min(last, static_cast<int>(std::ceil(c + halfWidthHz / binHz)));
    if (lo > hi) return peak;
    int k = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (m_power[i] > m_power[k]) k = i;
    if (!(m_power[k] > kRelevantShare * m_maxPower) || m_power[k] < m_power[k - 1] || m_power[k] < m_power[k + 1])
        return peak;

    // The floor lies midway to the neighbouring partials, clear of the main lobes (two bins, 14 dB down) of this
    // peak and of theirs: partials of the lowest notes lie less than six bins apart.
    const double spacingBins = spacing / binHz;
    const int half = std::max(2, static_cast<int>(std::lround(0.5 * spacingBins)));
    const int nearest = std::max(2, half - 1);
    const int farthest = std::max(nearest, std::min(half + 1, static_cast<int>(spacingBins) - 2));
    double floorSum = 0.0;
    int floorCount = 0;
    for (int side : {-1, 1}) {
        for (int d = nearest; d <= farthest; ++d) {
            const int b = k + side * d;
            if (b < 1 || b >= m_n / 2) continue;
            floorSum += m_power[b];
            ++floorCount;
        }
    }
    const double floorPower = floorCount ? floorSum / floorCount : 0.0;
    if (m_power[k] < prominence * floorPower) return peak;

    peak.found = true;
    peak.bin = k;
    peak.power = m_power[k];
    return peak;
}

double PitchAnalyzer::peakFrequency(int k, double binHz) const {
    const std::complex<double> cur(m_cur[k]), prev(m_prev[k]);
    const double advance = std::arg(cur * std::conj(prev));
    // The phase of a partial is read where its frame's amplitude-weighted window has its centre: in the middle for a
    // sound as loud throughout the frame, nearer its loud end for one that swells or dies within it. The advance
    // spans the time between the two frames' centres; taking their nominal distance instead bends the reading of a
    // swelling note by cents, most at the lowest notes.
    const double d = princarg(advance - 2.0 * std::numbers::pi * k * shift() / m_n);
    const double span = std::clamp(shift() + m_centre[1] - m_centre[0], 0.5 * shift(), 1.5 * shift());
    double bin = k + d * m_n / (2.0 * std::numbers::pi * span);
    if (std::abs(bin - k) > 1.0) {
        // The phases disagree (the sound changed between the frames): fall back to the log-power parabola.
        const double a = std::log(m_power[k - 1] + 1e-30), b = std::log(m_power[k] + 1e-30),
                     cc = std::log(m_power[k + 1] + 1e-30);
        const double den = a - 2.0 * b + cc;
        bin = k + (den < 0.0 ? std::clamp(0.5 * (a - cc) / den, -0.5, 0.5) : 0.0);
    }
    return bin * binHz;
}

double PitchAnalyzer::subharmonicPower(double f, int m, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    // The candidate's pitch as its own first partial gives it, closer than the period does (the period when it
    // has none): the partials of a lower fundamental lie on its series, and a line of mains hum that comes within
    // a window's width of one (as it does at low notes) but lies off the series is the hum. Off the series alone
    // is not enough: at a note's start the phases give the partials' frequencies only roughly.
    double exact = f;
    if (const Peak own = findPeak(f, f, std::max(2.0 * binHz, 0.03 * f), p, kPartialProminence); own.found) {
        const double at = peakFrequency(own.bin, binHz);
        if (std::abs(at / f - 1.0) < kSameRatio) exact = at;
    }
    const double fs = exact / m;
    double sum = 0.0, strongest = 0.0, lowest = 0.0;
    int found = 0;
    // Only below the candidate's fourth harmonic: higher up, vibrato smears the partials across the gaps.
    for (int h = 1; h * fs <= kSubharmonicSpan * f && h * fs <= top; ++h) {
        if (h % m == 0) continue;
        const double hw = std::max(1.5 * binHz, std::min(0.02 * h * fs, 0.4 * fs));
        const Peak peak = findPeak(h * fs, fs, hw, p, kPartialProminence);
        if (!peak.found || !isLine(peak, fs, p)) continue;
        if (isHum(peak, h * fs, binHz, kMainsReach, kSubPartialReach) ||
            isHum(peak, h * fs, binHz, kSteadyMainsReach, kNearSeriesReach) || inMainsFamily(peak, fs, p))
            continue;
        sum += peak.power;
        strongest = std::max(strongest, peak.power);
        if (h == 1) lowest = peak.power;
        ++found;
    }
    // A lone partial between the harmonics (an organ's quint, a resonance, noise below a high note) doesn't make a
    // lower fundamental: it takes two, and without the lower fundamental itself the strongest doesn't count.
    if (found < 2) return 0.0;
    return lowest > 0.0 || found >= kSubharmonicLines ? sum : sum - strongest;
}

double PitchAnalyzer::seriesBase(double f, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const Peak second = findPeak(2.0 * f, f, std::max(2.0 * binHz, 0.06 * f), p, kPartialProminence);
    // A peak of the noise where the second partial would be gives no series.
    if (!second.found || second.power < kOwnPartialShare * m_maxPower || !isLine(second, f, p)) return 0.0;
    const double at = 0.5 * peakFrequency(second.bin, binHz);
    return std::abs(at / f - 1.0) < kSameRatio ? at : 0.0;
}

bool PitchAnalyzer::isHum(const Peak& peak, double expected, double binHz, double reach, double offSeries) const {
    const double at = peakFrequency(peak.bin, binHz);
    return std::abs(at / expected - 1.0) > offSeries && onMains(at, reach);
}

bool PitchAnalyzer::inMainsFamily(const Peak& peak, double f, const PitchAnalyzerParams& p) const {
    // A supply's hum comes as a family of lines: one within 2 cents of a harmonic of the mains with lines on the
    // harmonics either side of it is hum wherever a note's series puts it, even within cents of where a lower
    // fundamental would lie. The lines beside it are weaker, and the room's noise moves their reading: 9 cents. A
    // note's own partial that falls on a line of the hum stands far over the lines beside it.
    const double binHz = p.sampleRate / m_n;
    const double at = peakFrequency(peak.bin, binHz);
    for (double mains : {50.0, 60.0}) {
        const double k = std::round(at / mains);
        if (k < 1.0 || k > kMainsHarmonics || std::abs(at / (k * mains) - 1.0) >= kSteadyMainsReach) continue;
        // A series whose own partials lie on the mains' harmonics (a note on the mains or a whole fraction of it)
        // makes a family of its own.
        const double d = std::round(mains / f);
        if (d >= 1.0 && std::abs(mains / (d * f) - 1.0) < kSameRatio) continue;
        bool family = true;
        double louder = 0.0;
        for (double j : {k - 1.0, k + 1.0}) {
            if (j < 1.0) continue;
            const Peak beside = findPeak(j * mains, mains, 2.0 * binHz, p, kPartialProminence);
            family =
                family && beside.found && std::abs(peakFrequency(beside.bin, binHz) / (j * mains) - 1.0) < kMainsReach;
            louder = std::max(louder, beside.power);
        }
        if (family && peak.power <= kMainsFamilyRatio * louder) return true;
    }
    return false;
}

bool PitchAnalyzer::isLine(const Peak& peak, double spacing, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const int inner = std::max(3, static_cast<int>(std::ceil(0.03 * peakFrequency(peak.bin, binHz) / binHz)) + 2);
    const int outer = std::min(inner + kLineNeighbourhood, static_cast<int>(0.5 * spacing / binHz) - 1);
    if (outer - inner < 3) return true;  // no room to tell between the partials
    m_scratch.clear();
    for (int side : {-1, 1}) {
        for (int d = inner; d <= outer; ++d) {
            const int b = peak.bin + side * d;
            if (b >= 1 && b < m_n / 2) m_scratch.push_back(m_power[b]);
        }
    }
    if (m_scratch.empty()) return true;
    auto middle = m_scratch.begin() + static_cast<std::ptrdiff_t>(m_scratch.size() / 2);
    std::nth_element(m_scratch.begin(), middle, m_scratch.end());
    return peak.power >= kLineProminence * *middle;
}

double PitchAnalyzer::harmonicPower(double f, bool odd, const PitchAnalyzerParams& p, bool lines) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    double sum = 0.0;
    for (int h = odd ? 1 : 2; h <= kMaxPartials && h * f <= top; h += 2) {
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f));
        const Peak peak = findPeak(h * f, f, hw, p, kPartialProminence);
        if (!peak.found || (lines && !isLine(peak, f, p))) continue;
        sum += peak.power;
    }
    return sum;
}

double PitchAnalyzer::oddLinePower(double f, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    const double series = seriesBase(f, p);
    double sum = 0.0, strongest = 0.0, fundamental = 0.0;
    for (int h = 1; h <= kMaxPartials && h * f <= top; h += 2) {
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f));
        const Peak peak = findPeak(h * f, f, hw, p, kPartialProminence);
        if (!peak.found || !isLine(peak, f, p) ||
            (series > 0.0 && isHum(peak, h * series, binHz, kSteadyMainsReach, kSubPartialReach)) ||
            inMainsFamily(peak, f, p))
            continue;
        sum += peak.power;
        strongest = std::max(strongest, peak.power);
        if (h == 1) fundamental = peak.power;
    }
    return fundamental > 0.0 ? sum : sum - strongest;
}

double PitchAnalyzer::bandPower(double f, bool odd, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    const int last = m_n / 2;
    const double series = odd ? seriesBase(f, p) : 0.0;
    double sum = 0.0, strongest = 0.0, fundamental = 0.0;
    for (int h = odd ? 1 : 2; h <= kMaxPartials && h * f <= top; h += 2) {
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f));
        const int lo = std::max(1, static_cast<int>(std::floor((h * f - hw) / binHz)));
        const int hi = std::min(last, static_cast<int>(std::ceil((h * f + hw) / binHz)));
        if (odd) {
            // An odd band whose peak is mains hum off the series holds nothing of f's; nor does one whose strongest
            // bin belongs to one of the supply's family of lines, even with the line's peak just outside it (a band
            // is two bins wide at the least and takes in hum 4 % under a missing fundamental).
            const Peak peak = findPeak(h * f, f, hw, p, kPartialProminence);
            if (peak.found && series > 0.0 && isHum(peak, h * series, binHz, kSteadyMainsReach, kSubPartialReach))
                continue;
            if (humInBand(h * f, hw, f, p)) continue;
        }
        double band = 0.0;
        for (int k = lo; k <= hi; ++k)
            band += m_power[k];
        sum += band;
        strongest = std::max(strongest, band);
        if (h == 1) fundamental = band;
    }
    // As with the lines, a lone odd band without the fundamental's own (an organ's quint over the octave) is no
    // evidence for f.
    return odd && fundamental < kOwnPartialShare * m_maxPower ? sum - strongest : sum;
}

bool PitchAnalyzer::humInBand(double centre, double halfWidthHz, double spacing, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const int top = m_n / 2;
    const int lo = std::max(1, static_cast<int>(std::floor((centre - halfWidthHz) / binHz)));
    const int hi = std::min(top - 1, static_cast<int>(std::ceil((centre + halfWidthHz) / binHz)));
    int b = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (m_power[i] > m_power[b]) b = i;
    // From the strongest bin up the spectrum's rise to its peak, no farther than a line's main lobe reaches.
    const int step = m_power[b - 1] > m_power[b] ? -1 : m_power[b + 1] > m_power[b] ? 1 : 0;
    for (int d = 0; step != 0 && d < kMainLobeBins && b + step >= 1 && b + step < top && m_power[b + step] > m_power[b];
         ++d)
        b += step;
    if (m_power[b - 1] > m_power[b] || m_power[b + 1] > m_power[b]) return false;
    Peak line;
    line.found = true;
    line.bin = b;
    line.power = m_power[b];
    return inMainsFamily(line, spacing, p);
}

double PitchAnalyzer::subharmonicShare(double f, int m, const PitchAnalyzerParams& p) const {
    const double all = harmonicPower(f, true, p) + harmonicPower(f, false, p);
    return all > 0.0 ? subharmonicPower(f, m, p) / all : 0.0;
}

double PitchAnalyzer::shareNeeded(double lower, const PitchAnalyzerParams& p) const {
    return near(p.previousFrequency, lower) ? kSubharmonicShareKeep : kSubharmonicShare;
}

double PitchAnalyzer::windowPower(double f, double halfWidthHz, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const int lo = std::max(1, static_cast<int>(std::floor((f - halfWidthHz) / binHz)));
    const int hi = std::min(m_n / 2, static_cast<int>(std::ceil((f + halfWidthHz) / binHz)));
    double most = 0.0;
    for (int k = lo; k <= hi; ++k)
        most = std::max(most, static_cast<double>(m_power[k]));
    return most;
}

bool PitchAnalyzer::pureSubOctave(double f, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    // Its own third must lie where it can be seen, and the series above within the range.
    if (3.0 * f > top || 2.0 * f > p.maxPitch) return false;
    const auto hw = [&](double h) { return std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f)); };
    const double base = windowPower(f, hw(1), p), octave = windowPower(2.0 * f, hw(2), p);
    // Once passed over, the pure tone stays passed over while its octave is within 20 dB of it, not 10: an organ's
    // ranks beat and swell against each other.
    const double octaveShare = near(p.previousFrequency, 2.0 * f) ? kUpperOctaveHoldShare : kUpperOctaveShare;
    if (!(base > kRelevantShare * m_maxPower) || octave < octaveShare * base) return false;
    // The odd harmonics' windows as wide as the partials' usual spread (f comes from the period, a little off),
    // but short of the skirts of the octave's partials on either side (a window's main lobe is four bins wide).
    for (int h = 3; h <= 7 && h * f <= top; h += 2) {
        const double reach = std::max(binHz, std::min(0.03 * h * f, 0.25 * f - 4.0 * binHz));
        if (windowPower(h * f, reach, p) > kPureShare * base) return false;
    }
    // At the top of the range the upper series' own third lies beyond what is analysed (a piano's top string over
    // the soundboard's lower octave): its octave over a pure tone is all there is to tell it by.
    return 6.0 * f > top || windowPower(6.0 * f, hw(6), p) > kUpperSeriesShare * octave;
}

double PitchAnalyzer::choseOctave(double f, const PitchAnalyzerParams& p) const {
    for (int depth = 0; depth < 3; ++depth) {
        bool moved = false;
        for (int m : {2, 3}) {
            const double lower = f / m;
            if (lower < std::max(p.minFrequency, p.lowestReading)) continue;
            const double share = subharmonicShare(f, m, p);
            if (share > shareNeeded(lower, p)) {
                // Where the octave must not be in doubt, a lower series this faint names nothing: an attack's noise
                // or a body's resonance holds as much under a note for its first tens of milliseconds.
                if (p.octaveDoubt > 0.0 && share < kDoubtfulLowerShare) return 0.0;
                f = lower;
                moved = true;
                break;
            }
        }
        if (!moved) break;
    }
    const double binHz = p.sampleRate / m_n;
    bool lifted = false;
    for (int depth = 0; depth < 3 && 2.0 * f <= p.maxPitch; ++depth) {
        const double odd = oddLinePower(f, p);
        const double even = harmonicPower(f, false, p, true);
        // The previous frame holds this octave only while there is sound where its odd partials belong (vibrato
        // and noise can hide them as peaks, not as power): with next to nothing there, the hold was an accident of
        // the frames across a note change.
        const bool held = near(p.previousFrequency, f) && bandPower(f, true, p) >= kOddShare * bandPower(f, false, p);
        bool up = even > 0.0 && odd < kOddShare * even && !held;
        if (!up && even > 0.0 && !lifted && !near(p.previousFrequency, f)) {
            // Without a partial of its own, f stands only if the partials between the harmonics of 2 f are enough
            // to move 2 f down to it: the same judgement in both directions. An organ's lone quint over a unison
            // doesn't make a fundamental an octave below. A note already read at f keeps it: a string's fundamental
            // dies first, and the note stays what it was.
            const double hw = std::max(2.0 * binHz, std::min(0.03 * f, 0.4 * f));
            // A peak there that is only the top of a band of noise is no partial of its own.
            const Peak own = findPeak(f, f, hw, p, kPartialProminence);
            const bool ownPartial =
                windowPower(f, hw, p) >= kOwnPartialShare * m_maxPower && (!own.found || isLine(own, f, p));
            up = lifted = !ownPartial && subharmonicShare(2.0 * f, 2, p) <= shareNeeded(f, p);
        }
        // (A string ringing out may keep little more than its fundamental and octave and look like this; it keeps
        // its reading as a ringing note, after this choice.)
        if (!up && pureSubOctave(f, p)) {
            // The series above is the note; its own octave decision was made with the sub-octave in the way.
            f *= 2.0;
            break;
        }
        // The octave above is held off by odd partials hardly stronger than what an attack's noise or a body's
        // resonance puts under a note: the first reading of a note waits for clearer frames.
        if (!up && even > 0.0 && odd < p.octaveDoubt * even) return 0.0;
        if (!up) break;
        f *= 2.0;
    }
    return f;
}

double PitchAnalyzer::residualAt(double lag, int reach, double* bestLag) const {
    const int total = static_cast<int>(m_periodic.size());
    const int centre = static_cast<int>(std::lround(lag));
    reach = std::min(reach, kResidualLagReach);
    const int longest = centre + reach + 1;
    const int length = std::min(m_n, total - longest);
    if (length < m_n / 4 || centre - reach < 1) return -1.0;
    const double* x = m_periodic.data() + (total - length);
    double values[2 * kResidualLagReach + 1];
    const double xx = frameSum(length, [x](int t) { return x[t] * x[t]; });
    for (int i = 0; i <= 2 * reach; ++i) {
        const double* y = x - (centre - reach + i);
        const double xy = frameSum(length, [x, y](int t) { return x[t] * y[t]; });
        const double yy = frameSum(length, [y](int t) { return y[t] * y[t]; });
        // What is left after the best gain between the two parts: a swell or a decay, steady over the lag, is
        // no residual.
        values[i] = xy > 0.0 && xx > 0.0 && yy > 0.0 ? 1.0 - xy * xy / (xx * yy) : 1.0;
    }
    int best = 0;
    for (int i = 1; i <= 2 * reach; ++i)
        if (values[i] < values[best]) best = i;
    // A least at the edge of the lags tried is no period.
    if (best == 0 || best == 2 * reach) return -1.0;
    double least = values[best], offset = 0.0;
    {
        // The residual is near enough a parabola around its least, between whole lags.
        const double a = values[best - 1], b = values[best], c = values[best + 1];
        const double den = a - 2.0 * b + c;
        if (den > 0.0) {
            offset = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
            least = std::max(0.0, b - 0.25 * (a - c) * offset);
        }
    }
    if (bestLag) *bestLag = centre - reach + best + offset;
    return least;
}

void PitchAnalyzer::removeMainsOffHarmonics(double f, const PitchAnalyzerParams& p) {
    const int total = static_cast<int>(m_periodic.size());
    // A line of the mains between the harmonics of f would pass for a lower fundamental's partial; each such line
    // found in the spectrum is fitted (amplitude and phase) and taken out.
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    // The line fitted last, still to be taken out, with its amplitudes.
    const MainsWave* fitted = nullptr;
    double fa = 0.0, fb = 0.0;
    for (double mains : {50.0, 60.0}) {
        for (int h = 1; h <= static_cast<int>(kMainsHarmonics) && h * mains < top; ++h) {
            const double line = h * mains;
            const double place = line / f - std::floor(line / f);
            if (std::min(place, 1.0 - place) < kOnHarmonicReach) continue;
            const int reach = 1 + static_cast<int>(std::ceil(kMainsReach * line / binHz));
            const int c = static_cast<int>(std::lround(line / binHz));
            const int lo = std::max(2, c - reach), hi = std::min(m_n / 2 - 2, c + reach);
            if (lo > hi) continue;
            // The line's own peak is the one nearest to it, within a bin of it: a peak farther off, or nearer a
            // harmonic of f than the line, is another line's or that partial's, and fitting the supply's frequency
            // to it would leave a line of its own in the sums.
            int k = -1;
            for (int i = lo; i <= hi; ++i)
                if (m_power[i] >= m_power[i - 1] && m_power[i] >= m_power[i + 1] &&
                    (k < 0 || std::abs(i - line / binHz) < std::abs(k - line / binHz)))
                    k = i;
            if (k < 0 || !(m_power[k] > kRelevantShare * m_maxPower)) continue;
            const double at = k * binHz;
            if (std::abs(at - line) > std::max(binHz, kMainsReach * line) ||
                std::abs(at - f * std::round(at / f)) < std::abs(at - line))
                continue;
            // At the supply's own frequency: beside the rumble and a low note's partials the line's phase advance
            // gives it only to a few percent. Least squares for a cos + b sin over the whole input, in the same pass
            // that takes the line fitted before out.
            const MainsWave& wave = mainsWave(mains == 50.0 ? 0 : 1, h, p.sampleRate);
            if (!(wave.det > 0.0)) continue;
            const double* wr = wave.re.data();
            const double* wi = wave.im.data();
            double* x = m_periodic.data();
            if (fitted) {
                const double* fr = fitted->re.data();
                const double* fi = fitted->im.data();
                for (int i = 0; i < total; ++i)
                    x[i] -= fa * fr[i] + fb * fi[i];
            }
            const double xc = frameSum(total, [x, wr](int i) { return x[i] * wr[i]; });
            const double xs = frameSum(total, [x, wi](int i) { return x[i] * wi[i]; });
            fitted = &wave;
            fa = (xc * wave.ss - xs * wave.cs) / wave.det;
            fb = (xs * wave.cc - xc * wave.cs) / wave.det;
        }
    }
    if (fitted) {
        const double* fr = fitted->re.data();
        const double* fi = fitted->im.data();
        for (int i = 0; i < total; ++i)
            m_periodic[i] -= fa * fr[i] + fb * fi[i];
    }
}

const PitchAnalyzer::MainsWave& PitchAnalyzer::mainsWave(int supply, int harmonic, double sampleRate) {
    static_assert(kMainsWaveHarmonics >= static_cast<int>(kMainsHarmonics));
    if (m_mainsWaveRate != sampleRate) {
        for (MainsWave& wave : m_mainsWaves)
            wave = MainsWave{};
        m_mainsWaveRate = sampleRate;
    }
    MainsWave& wave = m_mainsWaves[static_cast<std::size_t>(supply * kMainsWaveHarmonics + harmonic - 1)];
    const int total = static_cast<int>(m_periodic.size());
    if (static_cast<int>(wave.re.size()) == total) return wave;
    // The line's sine and cosine by the recursion of a unit phasor, kept to unit length every 1024 samples, and
    // their sums of products, which the fit needs for every input alike.
    const double nu = harmonic * (supply == 0 ? 50.0 : 60.0);
    const std::complex<double> step = std::polar(1.0, 2.0 * std::numbers::pi * nu / sampleRate);
    std::complex<double> w = 1.0;
    wave.re.resize(static_cast<std::size_t>(total));
    wave.im.resize(static_cast<std::size_t>(total));
    double cc = 0.0, ss = 0.0, cs = 0.0;
    for (int i = 0; i < total; ++i) {
        wave.re[static_cast<std::size_t>(i)] = w.real();
        wave.im[static_cast<std::size_t>(i)] = w.imag();
        cc += w.real() * w.real();
        ss += w.imag() * w.imag();
        cs += w.real() * w.imag();
        w *= step;
        if ((i & 1023) == 1023) w /= std::abs(w);
    }
    wave.cc = cc;
    wave.ss = ss;
    wave.cs = cs;
    wave.det = cc * ss - cs * cs;
    return wave;
}

bool PitchAnalyzer::periodicBelow(const float* input, double f, const PitchAnalyzerParams& p, bool doubt) {
    const int total = static_cast<int>(m_periodic.size());
    for (int i = 0; i < total; ++i)
        m_periodic[i] = input[i];
    removeMainsOffHarmonics(f, p);
    // The sound must repeat at the lower note's period, twice the reading's: at the reading's own it does not
    // where the lower series is strong (a loud twelfth).
    double lag = 0.0;
    const double expected = 2.0 * p.sampleRate / f;
    const double twice = residualAt(expected, static_cast<int>(std::ceil(kResidualLagSpread * expected)) + 2, &lag);
    if (!(twice >= 0.0 && twice < kPeriodResidualMost)) return false;
    return sumsSwingBelow(static_cast<int>(std::lround(0.5 * lag)), doubt);
}

bool PitchAnalyzer::sumsSwingBelow(int period, bool doubt) {
    const int total = static_cast<int>(m_periodic.size());
    // A sum over one period takes out every harmonic of f and leaves a lower series' odd partials, each by the
    // inverse of its number: the fundamental first, with nothing of the octave's main lobe beside it.
    double* sums = m_periodSums.data();
    double running = 0.0;
    for (int i = 0; i < period && i < total; ++i)
        running += m_periodic[i];
    int count = 0;
    for (int i = period; i < total; ++i) {
        sums[count++] = running;  // the period that ends before sample i
        running += m_periodic[i] - m_periodic[i - period];
    }
    if (doubt) {
        // A note swelling in leaves sums that repeat with its period (each holds the swell's step over one period);
        // half the step between two sums a period apart takes that out and keeps a lower series' swing whole.
        for (int i = count - 1; i >= period; --i)
            sums[i] = 0.5 * (sums[i] - sums[i - period]);
        sums += period;
        count -= period;
    }
    // Where the sums repeat: a lower fundamental's at twice the period, a neighbouring string's, a body's low
    // resonance's or the mains' a few percent away from it.
    const int reach = static_cast<int>(std::ceil(kLowerLagSpread * 2.0 * period));
    const int length = std::min(m_n, count - 2 * period - reach - 1);
    if (length < m_n / 4) return false;
    const double* y = sums + (count - length);
    const double* tail = m_periodic.data() + (total - length);
    const double energy = frameSum(length, [tail](int t) { return tail[t] * tail[t]; });
    const double sumEnergy = frameSum(length, [y](int t) { return y[t] * y[t]; });
    const double antiNum = frameSum(length, [y, period](int t) { return y[t] * y[t - period]; });
    const double antiDen = frameSum(length, [y, period](int t) { return y[t - period] * y[t - period]; });
    const double anti = sumEnergy > 0.0 && antiDen > 0.0 ? antiNum / std::sqrt(sumEnergy * antiDen) : 0.0;
    const double share = energy > 0.0 ? sumEnergy / (static_cast<double>(period) * period) / energy : 0.0;
    // Sums that hold too little of the sound, or do not swing, need no search for where they repeat.
    if (doubt ? !(share > kDoubtSumShare && anti < -kDoubtSumAnti) : !(share > kLowerSumShare && anti < -kLowerSumAnti))
        return false;
    const auto repeat = [&](int l) {
        const double xy = frameSum(length, [y, l](int t) { return y[t] * y[t - l]; });
        const double yy = frameSum(length, [y, l](int t) { return y[t - l] * y[t - l]; });
        return yy > 0.0 && sumEnergy > 0.0 ? xy / std::sqrt(sumEnergy * yy) : 0.0;
    };
    // The sums' own repeat is broad (their lowest partial, with a period of two periods, outweighs the rest by the
    // square of its number): lags a step apart, the best refined by a parabola through it and its neighbours.
    const int step = std::max(2, static_cast<int>(std::ceil(kLowerLagStep * 2.0 * period)));
    const int steps = std::min(kLowerLagSteps, reach / step);
    double values[2 * kLowerLagSteps + 1] = {};
    int best = 0;
    for (int i = 0; i <= 2 * steps; ++i) {
        values[i] = repeat(2 * period + (i - steps) * step);
        if (values[i] > values[best]) best = i;
    }
    double bestLag = 2 * period + (best - steps) * step, bestValue = values[best];
    if (best > 0 && best < 2 * steps) {
        const double a = values[best - 1], b = values[best], c = values[best + 1];
        const double den = a - 2.0 * b + c;
        if (den < 0.0) {
            const double offset = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
            bestLag += offset * step;
            bestValue = b - 0.25 * (a - c) * offset;
        }
    }
    if (doubt) return bestValue > kDoubtSumRepeat;
    return bestValue > kLowerSumAnti && std::abs(bestLag / (2.0 * period) - 1.0) < kLowerLagReach;
}

double PitchAnalyzer::oddSubPower(double f, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    const double lower = 0.5 * f;
    double sum = 0.0;
    for (int h = 1; h * lower <= top; h += 2) {
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * lower, 0.4 * lower));
        const int lo = std::max(1, static_cast<int>(std::floor((h * lower - hw) / binHz)));
        const int hi = std::min(m_n / 2, static_cast<int>(std::ceil((h * lower + hw) / binHz)));
        for (int k = lo; k <= hi; ++k)
            sum += m_power[k];
    }
    return sum;
}

double PitchAnalyzer::harmonicWindowPower(double f, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    double sum = 0.0;
    for (int h = 1; h * f <= top; ++h) {
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f));
        const int lo = std::max(1, static_cast<int>(std::floor((h * f - hw) / binHz)));
        const int hi = std::min(m_n / 2, static_cast<int>(std::ceil((h * f + hw) / binHz)));
        for (int k = lo; k <= hi; ++k)
            sum += m_power[k];
    }
    return sum;
}

bool PitchAnalyzer::heldNoteLower(const float* input, double f, int moves, const PitchAnalyzerParams& p) {
    // Only where the range holds a note an octave under f, and f lies in its two lowest octaves: higher up the
    // spectrum's partials lie far enough apart to show a weak fundamental by themselves. In the lowest octave it
    // lies within its octave's main lobe; in the next one a line of the mains beside it takes its place (the
    // mains' lines are no partials). A reading that comes down here may come down once more: a low pipe read at
    // twice its octave while its fundamental is still weak.
    const double lower = 0.5 * f;
    if (!(lower >= std::max(p.minFrequency, p.lowestReading) && lower < 4.0 * p.minFrequency)) return false;
    // Never on a frame that names a new note, nor on one whose input may still hold another note: every frame
    // since the latest one that read something else must have read this note (or the check moved it down a frame
    // ago, and the move stands only while the check keeps finding it). A second move in the same frame stands on
    // the first.
    if (moves == 0) {
        const bool held = p.position >= 0 && near(m_held.reading, f) &&
                          (m_held.otherAt < 0 || p.position - m_held.otherAt >= inputLength());
        bool moved = false;
        for (int j = 1; j <= m_held.lowered && !moved; ++j)
            moved = near(m_held.reading, std::ldexp(f, -j));
        if (!held && !moved) return false;
    }
    // The note read before this one, ringing on under it (an open string an octave down, a held key), is no
    // fundamental of this note's.
    if (m_held.before > 0.0 && near(m_held.before, lower)) return false;
    // The sums over the period hold no more of the sound than the spectrum holds about the lower series' odd
    // partials: where that is too little, they need not be taken.
    if (oddSubPower(f, p) < kLowerSumShare * m_frameEnergy) return false;
    // A pure tone under the series (a stopped 16' rank) stays passed over, as in the spectrum's choice.
    return !pureSubOctave(lower, p) && periodicBelow(input, f, p);
}

bool PitchAnalyzer::continuesHeld(double f, int lowered) const {
    const double r = m_held.reading;
    if (near(r, f)) return true;
    // The check's own moves: down in this frame, or back up from the moves a frame ago.
    for (int j = 1; j <= std::max(lowered, m_held.lowered); ++j)
        if ((j <= lowered && near(r, std::ldexp(f, j))) || (j <= m_held.lowered && near(std::ldexp(r, j), f)))
            return true;
    // A reading that came down from a whole multiple of f (a low pipe read at its octave or its twelfth while
    // its fundamental was still weak): what the frames before held were harmonics of f, which the sums over its
    // period take out.
    for (int k = 2; k <= 4; ++k)
        if (near(r, k * f)) return true;
    return false;
}

double PitchAnalyzer::holdRingingNote(double f, const PitchAnalyzerParams& p) const {
    const double held = p.ringingFrequency;
    if (!(held > 0.0) || near(held, f)) return f;
    const double ratio = f > held ? f / held : held / f;
    if (ratio < kRingingFarRatio) return f;
    // A whole multiple is read on the exact grid of the held pitch: a new note's partials lie there, not lines that
    // only come near.
    const int step = static_cast<int>(std::lround(ratio));
    const bool multiple = std::abs(ratio / step - 1.0) < kHoldRatio;
    const double grid = !multiple ? f : f < held ? held / step : held * step;
    return newSound(grid, held, multiple && f > held, p) ? f : held;
}

bool PitchAnalyzer::newSound(double f, double held, bool above, const PitchAnalyzerParams& p) const {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    double now = 0.0, before = 0.0;
    for (int h = 1; h <= kMaxPartials && h * f <= top; ++h) {
        // The partials that tell the two readings apart: those that aren't the held note's own, or, for a reading
        // a whole multiple above (all of whose partials are the held note's), every one.
        const double k = std::round(h * f / held);
        if (!above && k >= 1.0 && std::abs(h * f / (k * held) - 1.0) < kNewSoundReach) continue;
        const double hw = std::max(2.0 * binHz, std::min(0.03 * h * f, 0.4 * f));
        const Peak peak = findPeak(h * f, f, hw, p, kPartialProminence);
        if (!peak.found || std::abs(peakFrequency(peak.bin, binHz) / (h * f) - 1.0) > kNewSoundReach ||
            !isLine(peak, f, p))
            continue;
        now += peak.power;
        before += std::norm(m_prev[peak.bin]);
    }
    return now > 0.0 && now > kNewSoundRise * before;
}

bool PitchAnalyzer::dropStrayPartials(Partial* partials, int& count) {
    bool dropped = false;
    while (count >= 2) {
        // Each partial's offset from the series the partials give by their power alone (so that the strong ones set
        // it), and from the line its neighbours draw through those offsets: the sidebands of a vibrato or a stiff
        // string bend the series smoothly, far from the strong partials at the top, but never off that line.
        double cents[kMaxPartials];
        double weight = 0.0, sum = 0.0;
        for (int i = 0; i < count; ++i) {
            weight += partials[i].power;
            sum += partials[i].power * partials[i].frequency / partials[i].harmonic;
        }
        const double base = sum / weight;
        for (int i = 0; i < count; ++i)
            cents[i] = 1200.0 * std::log2(partials[i].frequency / partials[i].harmonic / base);
        int stray = -1;
        for (int i = 0; i < count; ++i) {
            if (std::abs(cents[i]) <= kStrayPartialCents) continue;
            if (count > 2) {
                const int j = i == 0 ? 1 : i == count - 1 ? count - 2 : i - 1;
                const int k = i == 0 ? 2 : i == count - 1 ? count - 3 : i + 1;
                const double hj = partials[j].harmonic, hk = partials[k].harmonic;
                const double line = cents[j] + (cents[k] - cents[j]) * (partials[i].harmonic - hj) / (hk - hj);
                if (std::abs(cents[i] - line) <= kStrayPartialCents) continue;
            }
            if (stray < 0 || std::abs(cents[i]) > std::abs(cents[stray])) stray = i;
        }
        if (stray < 0) break;
        std::copy(partials + stray + 1, partials + count, partials + stray);
        --count;
        dropped = true;
    }
    return dropped;
}

double PitchAnalyzer::seriesFundamental(const Partial* partials, int count) {
    double sumHF = 0.0, sumHH = 0.0;
    for (int i = 0; i < count; ++i) {
        const double h = partials[i].harmonic;
        sumHF += partials[i].power * h * partials[i].frequency;
        sumHH += partials[i].power * h * h;
    }
    const double est = sumHF / sumHH;
    double refined = est;
    if (count >= 5) {
        // Stiff strings stretch their partials; fit f_h / h = a + c h^2 and take the first partial a + c when the
        // stretch is real, so that the upper partials don't pull the reading sharp.
        double s0 = 0, s1 = 0, s2 = 0, t0 = 0, t1 = 0;
        for (int i = 0; i < count; ++i) {
            const double h = partials[i].harmonic;
            const double w = partials[i].power * h * h;
            const double y = partials[i].frequency / h, x = h * h;
            s0 += w;
            s1 += w * x;
            s2 += w * x * x;
            t0 += w * y;
            t1 += w * x * y;
        }
        const double det = s0 * s2 - s1 * s1;
        if (det > 0.0) {
            const double c = (s0 * t1 - s1 * t0) / det;
            const double a = (t0 - c * s1) / s0;
            double res1 = 0, res2 = 0;
            const double hmax = partials[count - 1].harmonic;
            for (int i = 0; i < count; ++i) {
                const double h = partials[i].harmonic;
                const double w = partials[i].power * h * h;
                const double y = partials[i].frequency / h;
                res1 += w * (y - est) * (y - est);
                res2 += w * (y - a - c * h * h) * (y - a - c * h * h);
            }
            if (c > 0.0 && a > 0.0 && c * hmax * hmax / a > 0.002 && res2 < 0.5 * res1) refined = a + c;
        }
    }
    return refined;
}

int PitchAnalyzer::measurePartials(double f, const PitchAnalyzerParams& p, PitchFrame& out, double& refined) {
    const double binHz = p.sampleRate / m_n;
    const double top = std::min(p.maxFrequency, 0.49 * p.sampleRate);
    double est = f;
    double sumHF = 0.0, sumHH = 0.0;
    int count = 0;
    for (int h = 1; h <= kMaxPartials; ++h) {
        const double predicted = h * est;
        if (predicted > top) break;
        const double hw = std::max(2.5 * binHz, std::min(0.03 * predicted, 0.4 * est));
        const Peak peak = findPeak(predicted, est, hw, p, kPartialProminence);
        if (!peak.found) continue;
        const double frequency = peakFrequency(peak.bin, binHz);
        out.partials[count] = {h, frequency, static_cast<float>(peak.power)};
        ++count;
        sumHF += peak.power * h * frequency;
        sumHH += peak.power * h * h;
        est = sumHF / sumHH;
    }
    dropStrayPartials(out.partials, count);
    if (count > 0) refined = seriesFundamental(out.partials, count);
    out.numPartials = count;
    if (count > 0) {
        double num = 0.0, den = 0.0;
        for (int i = 0; i < count; ++i) {
            const double a = std::sqrt(out.partials[i].power);
            num += a * out.partials[i].harmonic;
            den += a;
        }
        out.timbre = static_cast<float>(num / den);
    }
    return count;
}

void PitchAnalyzer::transformFrames(const float* input, bool raw, std::int64_t position) {
    const int bins = m_n / 2 + 1;
    // The windowed frame's spectrum and its amplitude centre, in one pass over the frame. The rectified sound follows
    // its amplitude; the ripple of its waveform lies at the pitch and above, where the window's side lobes keep it
    // out of the sums. The window is never negative, so the windowed samples' magnitudes are the weights.
    const auto transform = [&](const float* src, std::vector<std::complex<float>>& dst) {
        double mass[4] = {}, moment[4] = {};
        for (int i = 0; i < m_n; i += 4) {
            for (int j = 0; j < 4; ++j) {
                const float v = src[i + j] * m_window[i + j];
                m_fft->frameIn[i + j] = v;
                const double weight = std::abs(v);
                mass[j] += weight;
                moment[j] += weight * (i + j);
            }
        }
        fftwf_execute(m_fft->frame);
        for (int k = 0; k < bins; ++k)
            dst[k] = {m_fft->frameOut[k][0], m_fft->frameOut[k][1]};
        const double total = (mass[0] + mass[1]) + (mass[2] + mass[3]);
        return total > 0.0 ? ((moment[0] + moment[1]) + (moment[2] + moment[3])) / total : 0.5 * m_n;
    };
    // Frames a hop apart overlap: the earlier of the two frames is often the later one of a frame analysed before,
    // with the same samples (unless the hum taken out of them changed since), and its spectrum is kept.
    const std::size_t bytes = static_cast<std::size_t>(m_n) * sizeof(float);
    int earlier = -1;
    if (position >= 0) {
        for (int i = 0; i < kKeptSpectra; ++i) {
            const KeptSpectrum& kept = m_kept[static_cast<std::size_t>(i)];
            if (kept.position == position && kept.raw == raw && std::memcmp(kept.samples.data(), input, bytes) == 0) {
                earlier = i;
                std::copy(kept.spectrum.begin(), kept.spectrum.end(), m_prev.begin());
                m_frameCentres[0] = kept.centre;
                break;
            }
        }
    }
    if (earlier < 0) m_frameCentres[0] = transform(input, m_prev);
    const float* later = input + shift();
    m_frameCentres[1] = transform(later, m_cur);
    if (position >= 0) {
        // The slot after the newest, unless that holds the earlier frame just used.
        int slot = m_keptNewest;
        do
            slot = (slot + 1) % kKeptSpectra;
        while (slot == earlier);
        KeptSpectrum& kept = m_kept[static_cast<std::size_t>(slot)];
        kept.position = position + shift();
        kept.raw = raw;
        kept.centre = m_frameCentres[1];
        std::memcpy(kept.samples.data(), later, bytes);
        std::copy(m_cur.begin(), m_cur.end(), kept.spectrum.begin());
        m_keptNewest = slot;
    }
}

void PitchAnalyzer::keepPhases(double start, double reading, bool raw, const PitchAnalyzerParams& p,
                               const PitchFrame& out) {
    const double binHz = p.sampleRate / m_n;
    const int bins = m_n / 2 + 1;
    m_newestMark = (m_newestMark + 1) % kPhaseMarks;
    m_markCount = std::min(m_markCount + 1, kPhaseMarks);
    PhaseMark& mark = m_marks[static_cast<std::size_t>(m_newestMark)];
    mark.start = start;
    mark.centre = m_centre[1];
    mark.reading = reading;
    mark.raw = raw;
    mark.serial = ++m_markSerial;
    for (auto& steps : mark.steps)
        for (PhaseStep& step : steps)
            step.olderSerial = 0;
    std::fill(std::begin(mark.firstBin), std::end(mark.firstBin), -1);
    for (int i = 0; i < out.numPartials; ++i) {
        const Partial& partial = out.partials[i];
        const int first = static_cast<int>(std::lround(partial.frequency / binHz)) - 1;
        if (first < 0 || first + 2 >= bins) continue;
        mark.firstBin[partial.harmonic - 1] = first;
        for (int j = 0; j < 3; ++j)
            mark.values[partial.harmonic - 1][j] = m_cur[static_cast<std::size_t>(first + j)];
    }
}

const PitchAnalyzer::PhaseMark& PitchAnalyzer::markAt(int age) const {
    return m_marks[static_cast<std::size_t>((m_newestMark - age + kPhaseMarks) % kPhaseMarks)];
}

double PitchAnalyzer::readingOver(int marks, double start, const PitchAnalyzerParams& p, const PitchFrame& out,
                                  Partial* longer, int& count) const {
    const double binHz = p.sampleRate / m_n;
    const int bins = m_n / 2 + 1;
    // Only the partials that sounded through the whole span count: a peak of the noise that a frame took for a
    // partial comes and goes, and its reading from that frame alone would pull the note's.
    count = 0;
    for (int i = 0; i < out.numPartials; ++i) {
        const int h = out.partials[i].harmonic;
        const int k = static_cast<int>(std::lround(out.partials[i].frequency / binHz));
        if (k < 1 || k + 1 >= bins) continue;
        // The advance beyond bin k's own, step by step from each frame to the one before it: each step is short
        // enough to leave no doubt of the whole turns, and the steps add up to the advance between the ends.
        std::complex<double> later(m_cur[static_cast<std::size_t>(k)]);
        double laterStart = start, laterCentre = start + m_centre[1];
        double advance = 0.0;
        int age = 0;
        for (; age < marks; ++age) {
            const PhaseMark& mark = markAt(age);
            const int j = k - mark.firstBin[h - 1];
            if (mark.firstBin[h - 1] < 0 || j < 0 || j > 2) break;
            const std::complex<double> earlier(mark.values[h - 1][j]);
            double turned = 0.0;
            if (age == 0) {
                turned = std::arg(later * std::conj(earlier));
            } else {
                // Between two kept frames the step is the same in every frame that spans them: measured once.
                const PhaseMark& newer = markAt(age - 1);
                PhaseStep& kept = newer.steps[h - 1][k - newer.firstBin[h - 1]];
                if (kept.olderSerial != mark.serial) {
                    kept.olderSerial = mark.serial;
                    kept.turned = std::arg(later * std::conj(earlier));
                }
                turned = kept.turned;
            }
            advance += princarg(turned - 2.0 * std::numbers::pi * k * (laterStart - mark.start) / m_n);
            later = earlier;
            laterStart = mark.start;
            laterCentre = mark.start + mark.centre;
        }
        const double span = start + m_centre[1] - laterCentre;
        if (age < marks || span <= 0.0) continue;
        const double bin = k + advance * m_n / (2.0 * std::numbers::pi * span);
        if (std::abs(bin - k) > 1.0) continue;
        longer[count] = out.partials[i];
        longer[count].frequency = bin * binHz;
        ++count;
    }
    return count > 0 ? seriesFundamental(longer, count) : 0.0;
}

double PitchAnalyzer::baselineReading(double start, double reading, bool raw, const PitchAnalyzerParams& p,
                                      PitchFrame& out) const {
    int held = 0;
    for (; held < m_markCount; ++held) {
        const PhaseMark& mark = markAt(held);
        if (mark.raw != raw || start - mark.start > kBaselineFrames * m_n ||
            !(std::abs(mark.reading / reading - 1.0) <= kBaselineRatio))
            break;
    }
    if (held == 0) return 0.0;
    // How far the frames' own readings stray from the line through their neighbours (cents, the median of their
    // second differences: a glide leaves none, and a step of the note moves only one or two).
    double bends[kPhaseMarks];
    int bendCount = 0;
    double newer = 0.0, newest = 0.0;
    for (int age = 0; age < held; ++age) {
        const double cents = 1200.0 * std::log2(markAt(age).reading / reading);
        if (age >= 1) bends[bendCount++] = std::abs(cents - 2.0 * newer + newest);
        newest = newer;
        newer = cents;
    }
    double stray = 0.0;
    if (bendCount > 0) {
        std::nth_element(bends, bends + bendCount / 2, bends + bendCount);
        stray = bends[bendCount / 2];
    }
    // The longest span whose reading the newer half of it confirms, within what the frames' noise leaves between
    // the two: a note that stepped or glides by a few cents is read over the span since it got where it is.
    Partial longer[kMaxPartials], half[kMaxPartials];
    int count = 0, halfCount = 0;
    double fundamental = readingOver(held, start, p, out, longer, count);
    while (held > 1 && fundamental > 0.0) {
        const double newerHalf = readingOver(held / 2, start, p, out, half, halfCount);
        if (!(newerHalf > 0.0)) return 0.0;
        const double apart = std::abs(1200.0 * std::log2(fundamental / newerHalf));
        if (apart <= kBaselineAgreement * stray / held + kBaselineLagCents) break;
        held /= 2;
        fundamental = newerHalf;
        std::copy(half, half + halfCount, longer);
        count = halfCount;
    }
    if (!(fundamental > 0.0) || !(std::abs(fundamental / reading - 1.0) <= kBaselineRatio)) return 0.0;
    std::copy(longer, longer + count, out.partials);
    out.numPartials = count;
    return fundamental;
}

void PitchAnalyzer::analyse(const float* input, const float* raw, const PitchAnalyzerParams& p, PitchFrame& out) {
    // The kept phases belong to the frames just before this one, each at most half a frame from the next; so does
    // a held note, which must also be the one the caller read last.
    const bool follows = p.position >= 0 && p.position > m_markPosition && p.position - m_markPosition <= m_n / 2;
    if (!follows) m_markCount = 0;
    if (!follows || !near(p.previousFrequency, m_held.reading)) m_held = HeldNote{};
    if (p.position < 0 || p.position <= m_markPosition) {
        m_lastPitchedAt = -1;
        m_lastPitched = 0.0;
        m_attack = false;
    }
    m_markPosition = p.position;
    analyseFrame(input, raw, p, out);
    if (!out.hasPitch) {
        m_markCount = 0;
        m_held = HeldNote{};
    } else {
        m_lastPitchedAt = p.position;
        // A reading the check of the held note's period moved down is that note's own, not one sounding before it.
        m_lastPitched = m_held.lowered ? 0.0 : out.frequency;
    }
}

void PitchAnalyzer::analyseFrame(const float* input, const float* raw, const PitchAnalyzerParams& p, PitchFrame& out) {
    out = PitchFrame{};
    m_centre[0] = m_centre[1] = 0.5 * m_n;
    const int bins = m_n / 2 + 1;
    const float* frame = input + shift();
    transformFrames(input, false, p.position);
    for (int k = 0; k < bins; ++k)
        m_power[k] = std::norm(m_cur[k]);
    const double curEnergy = frameSum(bins, [this](int k) { return static_cast<double>(m_power[k]); });
    const double prevEnergy = frameSum(bins, [this](int k) { return static_cast<double>(std::norm(m_prev[k])); });
    m_maxPower = *std::max_element(m_power.begin(), m_power.end());
    m_frameEnergy = curEnergy;
    const double louder = std::max(curEnergy, prevEnergy);
    const double stationarity = louder > 0.0 ? std::min(curEnergy, prevEnergy) / louder : 0.0;
    if (curEnergy > prevEnergy && stationarity < kAttackStationarity) m_attack = true;

    // A sound that began in the newer half of the frame leaves the spectrum smeared over the few periods it
    // fills (its partials too broad to tell the octave by); a new pitch waits for the next frame.
    if (!(p.previousFrequency > 0.0)) {
        const double older = sumOfSquares(frame, m_n / 2), newer = sumOfSquares(frame + m_n / 2, m_n / 2);
        if (older < kOnsetShare * newer) return;
    }
    const int length = std::min(m_n, static_cast<int>(std::ceil(kSegmentPeriods * p.sampleRate / p.minFrequency)));
    double lag = 0.0, clarity = 0.0;
    if (!periodCandidate(frame + (m_n - length), length, p, lag, clarity)) return;
    if (clarity < (p.previousFrequency > 0.0 ? kClarityHold : kClarityStart)) return;
    double f = p.sampleRate / lag;
    if (f < p.minFrequency || f > p.maxPitch * (1.0 + kSameRatio)) return;
    // Below the lowest reading the partials lie too close together to settle the octave by, in either direction.
    if (f < p.lowestReading) return;
    // The partials' phases are read at the frames' amplitude centres, by the octave choice as by the refinement.
    m_centre[0] = m_frameCentres[0];
    m_centre[1] = m_frameCentres[1];
    f = choseOctave(f, p);
    if (!(f > 0.0)) return;
    double oddShare = -1.0;
    if (p.octaveDoubt > 0.0) {
        const double even = harmonicPower(f, false, p, true);
        if (even > 0.0) oddShare = oddLinePower(f, p) / even;
    }
    // A short frame's spectrum may not resolve a series an octave under its reading (under C3 it never does); the
    // period still shows it. A frame whose octave must not be in doubt makes no reading then.
    if (p.octaveDoubt > 0.0 && 0.5 * f >= p.minFrequency && periodicBelow(input, f, p, true)) return;
    int lowered = 0;
    while (lowered < 2 && heldNoteLower(input, f, lowered, p)) {
        f *= 0.5;
        ++lowered;
    }
    f = holdRingingNote(f, p);
    if (!continuesHeld(f, lowered)) {
        m_held.otherAt = m_lastPitchedAt;
        // Only a note struck over another leaves that other one ringing under it; a reading that merely changed
        // its octave within one sound does not.
        m_held.before = m_attack ? m_lastPitched : 0.0;
    }
    m_attack = false;
    m_held.reading = f;
    m_held.lowered = lowered;
    // The exact frequencies of a low note's partials from the sound before the filter (the power stays the
    // filtered one's, in which the partials were found).
    const bool rawPhases = raw != input && f < p.rawPhasesBelow;
    if (rawPhases) {
        transformFrames(raw, true, p.position);
        m_centre[0] = m_frameCentres[0];
        m_centre[1] = m_frameCentres[1];
    }
    double refined = f;
    if (measurePartials(f, p, out, refined) == 0) {
        out.numPartials = 0;
        out.timbre = -1.0f;
        return;
    }
    out.hasPitch = true;
    out.clarity = clarity;
    out.stationarity = stationarity;
    out.energyRising = curEnergy > prevEnergy;
    out.coarseFrequency = f;
    out.oddShare = oddShare;
    out.frequency = std::abs(refined / f - 1.0) < kSameRatio ? refined : f;
    if (p.lowerDoubt) {
        const double own = harmonicWindowPower(f, p);
        for (double below = 0.5 * f; below >= p.minFrequency && below >= 0.25 * f && !out.octaveInDoubt; below *= 0.5)
            out.octaveInDoubt = (stationarity >= kDoubtStationarity && own > 0.0 &&
                                 oddSubPower(2.0 * below, p) > kDoubtSpectralShare * own) ||
                                periodicBelow(input, 2.0 * below, p, true);
    }
    if (p.position >= 0) {
        const double start = static_cast<double>(p.position + shift());
        const double reading = out.frequency;
        PitchFrame longer = out;
        const double fundamental = baselineReading(start, reading, rawPhases, p, longer);
        keepPhases(start, reading, rawPhases, p, out);
        if (fundamental > 0.0) {
            out = longer;
            out.frequency = fundamental;
        }
    }
}

}  // namespace QuilAudio
