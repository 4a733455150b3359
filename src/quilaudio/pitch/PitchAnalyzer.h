#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "quilaudio/pitch/PitchTypes.h"

namespace QuilAudio {

/// Settings of one frame analysis.
struct PitchAnalyzerParams {
    double sampleRate = 44100.0;  ///< rate of the analysed samples
    double minFrequency = 25.0;   ///< lowest fundamental searched
    /// Lowest fundamental read, when above minFrequency: a short frame searches periods down to minFrequency but
    /// reads only notes whose partials lie far enough apart in its spectrum to tell the octave by; a period found
    /// below it is no reading, not even moved an octave up.
    double lowestReading = 0.0;
    /// Odd partials weaker than this share of the even ones, yet not so weak that the octave above is the note,
    /// leave a frame's octave in doubt: it makes no reading (a short frame's, that names a note first). 0: never.
    double octaveDoubt = 0.0;
    /// Look for a series an octave or two under the reading that leaves its octave in doubt
    /// (PitchFrame::octaveInDoubt).
    bool lowerDoubt = false;
    double maxPitch = 4400.0;      ///< highest fundamental searched
    double maxFrequency = 8000.0;  ///< highest partial searched
    double previousFrequency = 0;  ///< fundamental of the previous frame, 0 when there was none
    /// Pitch of a note that has fallen well below its loudest, 0 when none: it only loses partials now, and keeps
    /// its octave unless a new sound comes in.
    double ringingFrequency = 0.0;
    double rawPhasesBelow = 0.0;  ///< notes under this (Hz) are measured in the unfiltered sound
    bool noiseFilter = false;     ///< divide out the noise profile before the autocorrelation
    bool learnNoise = false;      ///< add this frame to the noise profile (background only)
    /// Analysis sample at which the input starts, counted on without gaps from frame to frame; negative when the
    /// frame stands alone. Frames of a note that holds steady then measure its partials' phase advance across
    /// several of them.
    std::int64_t position = -1;

    bool operator==(const PitchAnalyzerParams&) const = default;
};

/// What one frame gave.
struct PitchFrame {
    bool hasPitch = false;
    double frequency = 0.0;  ///< fundamental, Hz
    double clarity = 0.0;    ///< normalised autocorrelation at the chosen period, 0..1
    /// The period's frequency from the newest part of the frame alone (coarser, but quicker to follow a change).
    double coarseFrequency = 0.0;
    int numPartials = 0;
    Partial partials[kMaxPartials];
    float timbre = -1.0f;  ///< amplitude-weighted centroid of the partial numbers; negative without pitch
    /// Energy of the earlier of the two compared frames over the later one's, or its inverse, whichever is
    /// at most 1: near 1 for a sound that lasts through both, low at an onset.
    double stationarity = 0.0;
    bool energyRising = false;  ///< the later of the two compared frames holds more energy
    /// The sound may hold a series an octave or two under the reading, still too weak to move it down (a pipe's or a
    /// reed's fundamental growing under its octave); looked for only when the parameters ask.
    bool octaveInDoubt = false;
    /// Where the parameters leave an octave in doubt (octaveDoubt): the power of the reading's odd harmonics, found as
    /// lines, over that of its even ones, which held the reading against the octave above; negative otherwise.
    double oddShare = -1.0;
};

/// The detector's per-frame analysis: a normalised autocorrelation (by FFT) finds the period, the harmonic
/// structure of the spectrum settles its octave, and the partials' phase advance between two frames a
/// quarter frame apart gives the exact frequency. Not thread-safe; one analysis thread owns an instance.
/// Construction makes the FFT plans (the correlation's for a segment at its first analysis) and must not run on the
/// audio callback, nor must the first analysis.
class PitchAnalyzer {
public:
    explicit PitchAnalyzer(int fftSize);
    ~PitchAnalyzer();
    PitchAnalyzer(const PitchAnalyzer&) = delete;
    PitchAnalyzer& operator=(const PitchAnalyzer&) = delete;

    int fftSize() const { return m_n; }
    /// Samples between the two frames whose phases are compared.
    int shift() const { return m_n / 4; }
    /// Samples an analysis reads: fftSize() + shift(), oldest first; the newest fftSize() are the frame.
    int inputLength() const { return m_n + shift(); }

    /// Analyses `input` (inputLength() finite samples, DC removed). `raw` is the same sound before the high-pass
    /// that made `input`, or `input` itself. The period, the octave and the partials are found in `input`, but the
    /// exact frequencies of a note under params.rawPhasesBelow come from the phases of `raw`: at a note's start
    /// the filter's ringing bends the phases of the partials near its corner by cents.
    void analyse(const float* input, const float* raw, const PitchAnalyzerParams& params, PitchFrame& out);

    /// Power spectrum of the latest frame: fftSize() / 2 + 1 bins of squared magnitude (windowed, unnormalised).
    const float* spectrum() const { return m_power.data(); }

    /// Forgets the noise profile.
    void clearNoiseProfile();
    /// Frames averaged into the noise profile so far.
    int noiseProfileFrames() const { return m_noiseFrames; }

private:
    struct Candidate {
        double lag;
        double value;
    };
    struct Peak {
        bool found = false;
        int bin = 0;
        double power = 0.0;
    };

    bool periodCandidate(const float* segment, int length, const PitchAnalyzerParams& p, double& lag, double& clarity);
    // The steps of the period search: a sound that ended before the frame's newest quarter is passed over; the
    // frame's autocorrelation, with the learnt noise taken out of its spectrum (`gain`: the share of power kept);
    // the normalised difference over the lags up to `scanEnd`; the peaks of its positive regions as candidates,
    // returning the highest one's value.
    bool endedTransient(const float* segment, int length) const;
    bool filteredCorrelation(const float* segment, int length, int longestLag, const PitchAnalyzerParams& p,
                             double& gain);
    bool normalisedDifference(int length, int scanEnd, double gain);
    double collectCandidates(int minLag, int maxLag, int scanEnd);
    // The normalised correlation at a lag between whole lags, and its highest value within half a lag of `lag`.
    double correlationBetween(double tau, double gain) const;
    double correlationPeak(double lag, double gain) const;
    // The period of the candidate `chosen`, fitted through the peaks at its whole multiples up to lag `longest`.
    double seriesLag(std::size_t chosen, int longest) const;
    Peak findPeak(double frequency, double spacing, double halfWidthHz, const PitchAnalyzerParams& p,
                  double prominence) const;
    // Exact frequency of the partial peaking in bin k, from its phase advance between the two frames.
    double peakFrequency(int k, double binHz) const;
    // Share of the harmonics' power that the partials between the harmonics of f / m carry (0 when they don't
    // make a lower fundamental), and the share above which they do.
    double subharmonicShare(double f, int m, const PitchAnalyzerParams& p) const;
    double shareNeeded(double lower, const PitchAnalyzerParams& p) const;
    // f is a pure tone under a richer series at 2 f.
    bool pureSubOctave(double f, const PitchAnalyzerParams& p) const;
    // Power of the strongest bin within halfWidthHz of f.
    double windowPower(double f, double halfWidthHz, const PitchAnalyzerParams& p) const;
    double subharmonicPower(double f, int m, const PitchAnalyzerParams& p) const;
    // Power of the odd or even harmonics of f found as partials; with `lines`, only those that are lines.
    double harmonicPower(double f, bool odd, const PitchAnalyzerParams& p, bool lines = false) const;
    // Power of the odd harmonics of f found as lines, as evidence for f against 2 f: a band of noise below a high
    // note has its peaks where they would be, and, as between the harmonics when moving down, a lone one (an odd
    // line without the fundamental itself: its strongest) doesn't count.
    double oddLinePower(double f, const PitchAnalyzerParams& p) const;
    // f as its second partial gives it (the period gives it only roughly, as far off as a vibrato's swing), or 0
    // without one: then nothing tells a line of hum from a partial of f's (a square wave's fundamental on the mains).
    double seriesBase(double f, const PitchAnalyzerParams& p) const;
    // The peak is a line of mains hum (within `reach` of a harmonic of the mains) that lies off the series (by more
    // than the ratio `offSeries`), where `expected` puts its partial.
    bool isHum(const Peak& peak, double expected, double binHz, double reach, double offSeries) const;
    // The peak lies on a harmonic of the mains with lines on the harmonics either side of it that are no partials
    // of f.
    bool inMainsFamily(const Peak& peak, double f, const PitchAnalyzerParams& p) const;
    // The peak stands clear of the spectrum around it, out to the gaps between partials `spacing` apart.
    bool isLine(const Peak& peak, double spacing, const PitchAnalyzerParams& p) const;
    // The strongest bin within halfWidthHz of `centre` belongs to a line of the supply's family of hum lines (or to
    // its main lobe), none of which is a partial of a series `spacing` apart.
    bool humInBand(double centre, double halfWidthHz, double spacing, const PitchAnalyzerParams& p) const;
    // All power within the partial windows of the odd or even harmonics of f, peaks or not.
    double bandPower(double f, bool odd, const PitchAnalyzerParams& p) const;
    double choseOctave(double f, const PitchAnalyzerParams& p) const;
    // The sound holds a fundamental an octave under f: summed over each period of f (which leaves only what is no
    // harmonic of f), once the mains' lines are taken out, it swings with twice that period. A low pipe's
    // fundamental, too weak beside its octave's main lobe to stand as a partial in the spectrum, still shows so.
    // `doubt`: the looser test of whether such a series may be there, which leaves the octave in doubt.
    bool periodicBelow(const float* input, double f, const PitchAnalyzerParams& p, bool doubt = false);
    // Takes out of m_periodic each line of the mains that lies off the harmonics of f (fitted in amplitude and
    // phase at the supply's frequency): it would pass the sums over the period as a lower series' partial.
    void removeMainsOffHarmonics(double f, const PitchAnalyzerParams& p);
    // A mains line's cosine and sine over the input, with the sums of their products that its fit needs; made the
    // first time the line is fitted at this sample rate.
    struct MainsWave {
        std::vector<double> re, im;
        double cc = 0.0, ss = 0.0, cs = 0.0, det = 0.0;
    };
    const MainsWave& mainsWave(int supply, int harmonic, double sampleRate);
    // The sums of m_periodic over each `period` swing with twice it, as a lower fundamental's do, and hold enough of
    // the sound's power to be one.
    bool sumsSwingBelow(int period, bool doubt);
    // Residual of the sound in m_periodic against itself `lag` samples earlier (least over the lags within `reach`
    // of it, with the best gain between the two parts), as a share of the energy; negative when the least lies at
    // the edge of those lags.
    double residualAt(double lag, int reach, double* bestLag) const;
    // A note held over the frames before this one, in the range's two lowest octaves, sounds an octave under f by
    // its period. Runs only once the note has held (or to keep a move down it made), so a new note's first readings
    // are the spectrum's alone; `moves` is how many octaves this frame's reading has already come down by it.
    bool heldNoteLower(const float* input, double f, int moves, const PitchAnalyzerParams& p);
    // Power within the windows of the odd partials of f / 2, which a series an octave under f has and f's lacks.
    double oddSubPower(double f, const PitchAnalyzerParams& p) const;
    // Power within the windows of the harmonics of f.
    double harmonicWindowPower(double f, const PitchAnalyzerParams& p) const;
    // A reading f (lowered by that many octaves by the check of the held note) goes on with the run of frames that
    // read the held note.
    bool continuesHeld(double f, int lowered) const;
    // A ringing note's pitch holds against a reading f a fifth or more from it unless something new sounds there.
    double holdRingingNote(double f, const PitchAnalyzerParams& p) const;
    // The partials of f that tell it from `held` (every one when f is a whole multiple `above` it) are lines that
    // have grown since the earlier frame.
    bool newSound(double f, double held, bool above, const PitchAnalyzerParams& p) const;
    // Spectra of the later and the earlier frame of `input` into m_cur and m_prev, and their amplitude centres into
    // m_frameCentres: the centre of the window weighted by the sound's amplitude over the frame (samples from its
    // start), where the partials' phases are read. `raw` says which sound they are of, `position` where the input
    // starts (negative: standing alone), so that a kept spectrum of the same frame serves again.
    void transformFrames(const float* input, bool raw, std::int64_t position);
    int measurePartials(double f, const PitchAnalyzerParams& p, PitchFrame& out, double& refined);
    // The fundamental that the partials' frequencies give, weighted by their power, the stretch of a stiff string's
    // series taken out.
    static double seriesFundamental(const Partial* partials, int count);
    // The fundamental from the partials' phase advance across the latest frames that read the same pitch as this
    // one, up to two frames' length back, as far back as the note held still; 0 when there is none. The partials
    // then carry those frequencies.
    double baselineReading(double start, double reading, bool raw, const PitchAnalyzerParams& p, PitchFrame& out) const;
    // Keeps this frame's phases at its partials for the frames that follow.
    void keepPhases(double start, double reading, bool raw, const PitchAnalyzerParams& p, const PitchFrame& out);
    struct PhaseMark;
    const PhaseMark& markAt(int age) const;
    // The fundamental from the partials' phase advance since the frame `marks` frames back, 0 when no partial
    // sounded throughout; the partials that did into `longer`, with those frequencies.
    double readingOver(int marks, double start, const PitchAnalyzerParams& p, const PitchFrame& out, Partial* longer,
                       int& count) const;
    void analyseFrame(const float* input, const float* raw, const PitchAnalyzerParams& p, PitchFrame& out);
    // Drops the peaks that lie off the series the other partials give; true when any was dropped.
    static bool dropStrayPartials(Partial* partials, int& count);

    struct Fft;
    int m_n;
    int m_acfSize;  // the latest correlation's transform size
    std::unique_ptr<Fft> m_fft;
    std::vector<float> m_window;
    double m_centre[2] = {};     // amplitude centres of the earlier and the later of the two compared frames
    std::vector<float> m_power;  // current frame
    double m_maxPower = 0.0;
    double m_frameEnergy = 0.0;  // all of the current frame's power
    std::vector<std::complex<float>> m_cur, m_prev;
    std::vector<float> m_acfIn;
    std::vector<float> m_nsdf;
    std::vector<double> m_overlapEnergy;  // the overlapping parts' energy at each whole lag
    std::vector<double> m_noise;
    int m_noiseFrames = 0;
    int m_noiseSize = 0;  // the correlation size the noise profile was measured at, 0 before any
    // The later frames' spectra, each with its samples and its amplitude centre.
    struct KeptSpectrum {
        std::int64_t position = -1;
        bool raw = false;
        double centre = 0.0;
        std::vector<float> samples;
        std::vector<std::complex<float>> spectrum;
    };
    static constexpr int kKeptSpectra = 6;
    std::array<KeptSpectrum, kKeptSpectra> m_kept;
    int m_keptNewest = 0;
    double m_frameCentres[2] = {};  // amplitude centres of the latest transform's earlier and later frame
    std::vector<Candidate> m_candidates;
    mutable std::vector<float> m_scratch;  // neighbourhood of a peak
    std::vector<double> m_periodic;        // the input with the mains' lines taken out, for the period check
    std::vector<double> m_periodSums;      // its sums over one period
    static constexpr int kMainsWaveHarmonics = 20;
    std::array<MainsWave, 2 * kMainsWaveHarmonics> m_mainsWaves;  // 50 Hz's harmonics, then 60 Hz's
    double m_mainsWaveRate = 0.0;

    // The note the latest frames read: its latest reading, by how many octaves the check of its period moved that
    // reading down, and the input position of the latest frame before them that read a pitch (-1: none since
    // the input began).
    struct HeldNote {
        double reading = 0.0;
        int lowered = 0;
        std::int64_t otherAt = -1;
        double before = 0.0;  ///< what the latest frame with a pitch before this note read; 0: none
    };
    HeldNote m_held;
    std::int64_t m_lastPitchedAt = -1;  // input position of the latest frame with a pitch
    double m_lastPitched = 0.0;         // and what it read, unless the held note's check moved it down (0)
    bool m_attack = false;              // a frame since the latest reading held an attack

    // The latest frames' phases at their partials, newest first from m_newestMark.
    // The phase turned from a kept bin back to the same bin of the frame kept before it (by that frame's serial;
    // 0: not measured yet).
    struct PhaseStep {
        std::uint64_t olderSerial = 0;
        double turned = 0.0;
    };
    struct PhaseMark {
        std::uint64_t serial = 0;         // counts the frames kept, from 1
        double start = 0.0;               // analysis sample at which the frame starts
        double centre = 0.0;              // its amplitude centre, samples from its start
        double reading = 0.0;             // its fundamental from the phase advance within the frame
        bool raw = false;                 // phases of the sound before the high-pass
        int firstBin[kMaxPartials] = {};  // by harmonic number - 1: the first of the three bins kept, -1 none
        std::complex<float> values[kMaxPartials][3];
        mutable PhaseStep steps[kMaxPartials][3];  // by the same bins: the step back to the frame kept before
    };
    std::uint64_t m_markSerial = 0;
    static constexpr int kPhaseMarks = 16;
    std::array<PhaseMark, kPhaseMarks> m_marks;
    int m_markCount = 0;
    int m_newestMark = 0;
    std::int64_t m_markPosition = -1;  // input position of the newest mark
};

}  // namespace QuilAudio
