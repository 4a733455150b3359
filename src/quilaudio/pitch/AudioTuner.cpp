#include "quilaudio/pitch/AudioTuner.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "base/Subnormals.h"
#include "quilaudio/pitch/FrameSums.h"
#include "quilaudio/pitch/MainsHum.h"
#include "quilaudio/pitch/PitchAnalyzer.h"

namespace QuilAudio {

namespace {

constexpr std::size_t kInputRingSize = 1u << 18;
constexpr int kMaxFftSize = 8192;
constexpr int kMinFftSize = 256;
// Readings reach this far (a quarter tone) outside the range, so that a flat lowest note or a sharp highest one
// still reads.
constexpr double kRangeSlack = 1.029302236643492;  // 2^(1/24)
// What lies under the range is filtered out by a Butterworth high-pass of twice this many poles, its corner this
// share of the lowest note: 0.3 dB down at the lowest note, 0.6 dB a quarter tone below it and 30 dB at two thirds
// of it (rumble at 20-22 Hz as loud as a C1 ends up 30 dB under it).
constexpr int kHighPassSections = 6;
constexpr double kHighPassCorner = 0.9;
// Its ringing at a note's start bends the phases of the partials near its corner (a C1's reading by half a cent,
// an E2's by a cent): notes under this multiple of the lowest note take their exact frequency from the unfiltered
// sound.
constexpr double kRawPhasesBelow = 4.0;
/// Learnt hum is taken out of a frame where it holds at least this share of the frame's power (17 dB under it).
constexpr double kHumTakenOut = 0.02;
// The first reading of a note comes from a short frame taken every kQuickHop analysis samples while no note
// sounds: the long frame needs a note to fill half of it before it reads one, a tenth of a second or more. A
// short frame reads only notes of at least 2.5 periods in it, and names one once kQuickAgreeing of them in a row
// read the same pitch; the long frame's readings take over as soon as it has one.
constexpr int kQuickFftSize = 2048;
constexpr int kQuickHop = 256;
constexpr int kQuickAgreeing = 2;
// ... within this ratio (15 cents): a bowed or a brass note's attack rises into the note by a semitone or more over
// its first tens of milliseconds, and two short frames a semitone apart named the note under it. A vibrato moves a
// few cents between two short frames.
constexpr double kQuickAgreement = 0.0087;
constexpr double kQuickPeriods = 2.5;
// ... and leave a reading whose odd partials hold less than this share (10 dB) of the power of its even ones to the
// frames after them: an attack (a harp's, a plucked string's, a flute's chiff) holds that much an octave under the
// note for a few frames, and two of them named the octave below.
constexpr double kQuickOctaveDoubt = 0.1;
// ... and wait while they hold less than this share (5 dB under the even ones) and fell to under this share of what
// they held a short frame before.
constexpr double kQuickFadingOdd = 0.3;
constexpr double kQuickOddFall = 0.6;
// ... and reads notes whose partials lie at least this many of its bins apart (C3 up at 48 kHz).
constexpr double kQuickLowestBins = 5.5;
// Short frames are taken only once the input has risen this much (power, 6 dB) over the quietest of its last
// kQuickFloorHops short hops, and for kQuickWindowSeconds after: a note from silence always rises, while the steady
// noise of a room or a fan doesn't keep them going.
constexpr double kQuickRise = 4.0;
constexpr int kQuickFloorHops = 16;
constexpr double kQuickWindowSeconds = 0.3;
// A short frame whose newest quarter holds less than this share (10 dB) of its loudest one holds a sound dying far
// faster than a note does (a click's ringing).
constexpr double kQuickDyingShare = 0.1;
// Agreeing short frames that still move by this much from one to the next (2 cents) while they read more than
// kGlideOffset off the nearest note (15 cents), or more than kGlideAwayOffset (5 cents) off it and moving away from
// it, hold an attack gliding into the note (a brass or a bowed one, rising from a semitone or more under it): they
// name nothing yet, for the note they read is not the one that comes.
constexpr double kGlideStep = 0.01;
constexpr double kGlideOffset = 0.15;
constexpr double kGlideAwayOffset = 0.05;
// A new note whose long frame finds a series under its reading, still too weak to move it down (a pipe's or a
// reed's fundamental speaking after its octave), waits up to this long to be named while the series stays; the short
// frames name nothing meanwhile.
constexpr double kDoubtWaitSeconds = 0.3;
// Highest analysis rate; faster devices are decimated down to at most this.
constexpr double kMaxAnalysisRate = 64000.0;
constexpr int kDecimatorTaps = 64;
// Input sample scale in which the level and its thresholds are given.
constexpr float kLevelScale = 32768.0f;
// Pitch tracks keep at least this long at the shortest hop in use (128 samples at 48 kHz: FFT 2048, overlap 16).
constexpr double kTrackSeconds = 120.0;
constexpr double kShortestHopSeconds = 128.0 / 48000.0;
// A frame whose note is this far from the recent notes starts a new note (semitones).
constexpr double kNewNoteDistance = 0.75;
// Memory of the recent notes against which that distance is taken: long enough that a glide between two
// notes can't drag it along, short enough to follow vibrato.
constexpr double kRecentNoteDecay = 0.8;
constexpr double kTimbreDecay = 0.8;
// Frames of a new note whose two compared frames differ less than this in energy are clean: while the note
// settles, each clean frame replaces the frames before it in the means (they only held the place), keeping the
// statistics' weight. A later frame louder than the earlier one may mean that the earlier one still reaches back
// into the attack, and even the quiet start of its window bends the exact reading by cents: such a frame is
// clean only when the two frames are all but equal. A fading note is louder in the earlier frame, harmlessly.
constexpr double kCleanStationarity = 0.8;
constexpr double kCleanRisingStationarity = 0.998;
// ... and whose exact and coarse readings agree this well (semitones), within this time of the note's start.
constexpr double kCleanAgreement = 0.1;
constexpr double kCleanWithinSeconds = 0.3;
// The note has settled once a clean frame reads within this of the clean frame before it (semitones): an
// analysis window that still holds the attack reads a few cents off the note that follows.
constexpr double kSettledAgreement = 0.005;
// Two frames in a row of a swelling note that read within this of each other are clean (semitones): the swell
// bends the reading by a cent or two while it lasts, and the statistics follow it as it settles.
constexpr double kSwellAgreement = 0.01;
// The statistics take the middle between the highest and the lowest of the note's frames of the last
// kCentreSpanSeconds, which holds a vibrato's crests and troughs at any usual rate (4 to 7 Hz, a cycle or
// more of the slowest). A frame's own reading of a vibrato is not its average over the frame (the partials'
// peaks bend with the sidebands), so a mean of the frames would leave the centre wandering as the vibrato's
// phase drifts against the frames.
constexpr double kCentreSpanSeconds = 0.4;
// Room for that span at the shortest hop in use.
constexpr int kSmoothFrames = static_cast<int>(kCentreSpanSeconds / kShortestHopSeconds) + 1;
// A frame's weight in the statistics is its clarity to this power, at least kLeastFrameWeight.
constexpr double kClarityWeightPower = 4.0;
constexpr double kLeastFrameWeight = 1e-6;
// Frames without pitch after which the next pitch is a new note; a note younger than kEstablishedFrames ends
// at its first frame without pitch (so that the ringing of a click never makes a note).
constexpr int kNoteGapFrames = 2;
constexpr int kEstablishedFrames = 3;
// A note whose level has fallen below this share of its loudest (6 dB) is ringing out.
constexpr float kRingingShare = 0.5f;
// Frames read the same pitch within this ratio (a semitone).
constexpr double kSamePitchRatio = 0.06;
// Length of a note's onset, over which its onset values are taken.
constexpr double kOnsetSeconds = 0.2;
// Steady time before a note enters the note history.
constexpr double kNoteHistoryMinSeconds = 0.15;
// Tuning groups shorter than this are dropped.
constexpr double kMinGroupSeconds = 1.0;
// Seconds of background the noise filter averages.
constexpr double kNoiseProfileSeconds = 1.0;
// After a loudness averaging run the average stays put this long.
constexpr double kLevelAverageHoldSeconds = 7.0;
// Limits of the note statistics' spread that the screens test.
constexpr double kSteadyWeight = 1.0, kSteadyVariance = 3.5;
constexpr double kStrictWeight = 2.0, kStrictVariance = 0.44;
constexpr double kHasNoteVariance = 20.0;
// DC blocker pole (about 3 Hz at 44.1 kHz).
constexpr double kDcPole = 0.9995;

// A long frame holds a sound through its newer half when the older of its two newest quarters holds at least this
// share of the newest one's energy (3 dB).
constexpr double kNewerHalfShare = 0.5;

/// The sound in `frame` (the newest samples last) has lasted through the newer half of its newest `length` samples,
/// as far as the energy of its two newest quarters tells.
bool fillsNewerHalf(const std::vector<float>& frame, std::size_t length) {
    const std::size_t q = length / 4, end = frame.size();
    double third = 0.0, fourth = 0.0;
    for (std::size_t i = end - 2 * q; i < end - q; ++i)
        third += static_cast<double>(frame[i]) * frame[i];
    for (std::size_t i = end - q; i < end; ++i)
        fourth += static_cast<double>(frame[i]) * frame[i];
    return third >= kNewerHalfShare * fourth;
}

std::size_t nextPow2(std::size_t n) {
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Word-wise relaxed copies: records read by one thread while another may rewrite them, checked afterwards.
template <typename T>
void relaxedCopy(T& dst, const T& src) {
    static_assert(sizeof(T) % 4 == 0 && std::is_trivially_copyable_v<T>);
    auto* d = reinterpret_cast<std::uint32_t*>(&dst);
    const auto* s = reinterpret_cast<const std::uint32_t*>(&src);
    for (std::size_t i = 0; i < sizeof(T) / 4; ++i)
        std::atomic_ref<std::uint32_t>(d[i]).store(
            std::atomic_ref<const std::uint32_t>(s[i]).load(std::memory_order_relaxed), std::memory_order_relaxed);
}

double systemWallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool TunerState::hasNote() const {
    return mediumNoteStats.weight > kSteadyWeight && mediumNoteStats.variance < kHasNoteVariance && numPartials > 0;
}

const TunerState::NoteStat& TunerState::statisticFor(InstrumentFamily family) const {
    switch (family) {
        case InstrumentFamily::Voice:
            return fastNoteStats;
        case InstrumentFamily::Strings:
            return mediumNoteStats;
        default:
            return slowNoteStats;
    }
}

bool TunerState::isNoteSteady(InstrumentFamily family, bool strict) const {
    const NoteStat& s = family == InstrumentFamily::Voice ? fastNoteStats : slowNoteStats;
    if (numPartials <= 0 || settling) return false;
    return strict ? (s.weight > kStrictWeight && s.variance < kStrictVariance)
                  : (s.weight > kSteadyWeight && s.variance < kSteadyVariance);
}

// ---------------------------------------------------------------------------------------------------------------
// Published stores

struct AudioTuner::SpectrumStore {
    std::atomic<std::uint64_t> sequence{0};
    std::vector<float> bins = std::vector<float>(kMaxFftSize / 2 + 1, 0.0f);
    std::atomic<int> count{0};
    std::atomic<int> valid{0};

    void publish(const float* power, int n, int validBins) {
        const std::uint64_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);
        // Release stores keep the odd mark ahead of every value for a reader that sees any of them; no fences,
        // which the thread sanitizer can't follow.
        for (int i = 0; i < n; ++i)
            std::atomic_ref<float>(bins[i]).store(power[i], std::memory_order_release);
        count.store(n, std::memory_order_release);
        valid.store(validBins, std::memory_order_release);
        sequence.store(s + 2, std::memory_order_release);
    }
    int read(float* out, int capacity) const {
        for (;;) {
            const std::uint64_t before = sequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            const int n = std::min(capacity, count.load(std::memory_order_acquire));
            for (int i = 0; i < n; ++i)
                out[i] = std::atomic_ref<float>(const_cast<float&>(bins[i])).load(std::memory_order_acquire);
            const int v = valid.load(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) {
                std::fill(out + n, out + capacity, 0.0f);
                return v;
            }
        }
    }
};

struct AudioTuner::TrackStore {
    // One step of both tracks in 24 bytes: the two tracks share the frame's end, level and timbre, and differ
    // in the pitch and in whether the timbre is known. A track without a pitch stores -0.0, so that a pitch
    // of exactly zero still reads back as pitched.
    struct Step {
        double time;
        float pitch[2];
        float level;
        float timbre;

        static float pitchCode(bool pitched, float pitch) { return pitched ? (pitch == 0.0f ? 0.0f : pitch) : -0.0f; }
        bool pitched(int track) const { return !(pitch[track] == 0.0f && std::signbit(pitch[track])); }
        PitchTrackEntry entry(int track) const {
            const bool known = pitched(track);
            return {known ? pitch[track] : 0.0f, known ? timbre : -1.0f, level, 0.0f, time};
        }
    };
    static_assert(sizeof(Step) == 24 && std::is_trivially_default_constructible_v<Step>);
    // Left unwritten until a step lands in a slot, so that the pages of a track's unused span cost nothing.
    std::size_t capacity;
    std::unique_ptr<Step[]> steps;
    std::atomic<std::int64_t> written{0};
    std::atomic<std::int64_t> readPos{0};
    std::atomic<std::int64_t> clearMark{0};
    std::atomic<double> nextStart{0.0};
    std::atomic<bool> startSet{false};

    explicit TrackStore(std::size_t size) : capacity(size), steps(new Step[size]) {}

    Step& slot(std::int64_t s) { return steps[static_cast<std::size_t>(s) % capacity]; }
    const Step& slot(std::int64_t s) const { return steps[static_cast<std::size_t>(s) % capacity]; }
    std::int64_t oldest() const {
        const std::int64_t w = written.load(std::memory_order_acquire);
        return std::max({clearMark.load(std::memory_order_acquire), w - static_cast<std::int64_t>(capacity)});
    }
    void push(const Step& step) {
        const std::int64_t w = written.load(std::memory_order_relaxed);
        relaxedCopy(slot(w), step);
        written.store(w + 1, std::memory_order_release);
    }
    // Copies step `s` when still held after the copy.
    bool copy(std::int64_t s, Step& out) const {
        if (s < oldest() || s >= written.load(std::memory_order_acquire)) return false;
        relaxedCopy(out, slot(s));
        return s >= oldest();
    }
    // The first step held whose frame ends after `seconds` (`written` when none does).
    std::int64_t firstEndingAfter(double seconds) const {
        std::int64_t lo = oldest(), hi = written.load(std::memory_order_acquire);
        Step step;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (!copy(mid, step)) {
                lo = mid + 1;  // overwritten meanwhile: it was older still
                continue;
            }
            if (step.time > seconds)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    bool find(int track, double seconds, PitchTrackEntry& out) const {
        std::int64_t lo = oldest(), hi = written.load(std::memory_order_acquire) - 1;
        Step step;
        if (hi < lo || !copy(lo, step)) return false;
        Step first = step;
        if (!copy(hi, step)) return false;
        Step last = step;
        const double span = hi > lo ? (last.time - first.time) / static_cast<double>(hi - lo) : 0.0;
        const double firstStart = first.time - span;
        if (!(seconds >= firstStart) || seconds >= last.time) return false;
        // The first step whose end lies after `seconds`.
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (!copy(mid, step)) return false;
            if (step.time > seconds)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (!copy(lo, step)) return false;
        out = step.entry(track);
        return true;
    }
};

struct AudioTuner::HistoryStore {
    mutable std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::int64_t written = 0;
    std::int64_t clearMark = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Analysis state, owned by the analysis thread.

struct AudioTuner::Analysis {
    std::unique_ptr<PitchAnalyzer> analyzer;
    int fftSize = 0;
    double deviceRate = 0.0;
    int decimation = 1;
    double rate = 0.0;  // analysis rate
    // Input conditioning.
    double dcIn = 0.0, dcOut = 0.0;
    float firHistory[2 * kDecimatorTaps] = {};
    int firPos = 0;
    float fir[kDecimatorTaps] = {};
    int decimPhase = 0;
    /// The conditioning filters hold exact zeros (the decimator's history included): a zero input leaves them
    /// so and comes out as zero, with nothing to compute. Updated at the end of each block taken in.
    bool inputAtRest = false;
    int firZeros = 0;          ///< zeros in a row, up to the latest, put into the decimator's history
    std::int64_t zeroRun = 0;  ///< analysis samples in a row, up to the latest, that are exact zeros in both rings
    /// The latest long frame analysed was exact silence, with these parameters, after a frame without pitch, with
    /// no hum learnt and no noise measured: the analysis of the same silence again changes nothing but the
    /// frame's position. `restSkippedAt` is the position of the latest frame taken as read since (-1: none).
    bool resting = false;
    PitchAnalyzerParams restParams;
    std::int64_t restSkippedAt = -1;
    // Latest analysis samples (power of two ring) and the frame copied out of it.
    std::vector<float> ring;  // filtered under the range
    std::vector<float> rawRing;
    std::size_t ringMask = 0;
    std::int64_t ringWritten = 0;
    std::vector<float> frame, rawFrame;
    std::int64_t inputSinceStep = 0;
    std::int64_t ingested = 0;  // device samples taken in
    std::int64_t analysed = 0;  // analysis samples
    // Level over the latest hop.
    double hopEnergy = 0.0;
    int hopCount = 0;
    PitchFrame result;
    // High-pass under the range, made for `filterLowest` at `rate`.
    struct Section {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };
    Section highPass[kHighPassSections];
    double filterLowest = 0.0;
    /// The supply's hum, learnt from the long frames and taken out of every frame before it is analysed.
    MainsHum hum;
    // Short frames of a note's start.
    std::unique_ptr<PitchAnalyzer> quick;
    std::vector<float> quickFrame, quickRawFrame;
    PitchFrame quickResult;
    int sinceQuick = 0;
    double quickEnergy = 0.0;
    int quickCount = 0;
    double quickPrevious = 0.0;                ///< the previous short frame's pitch, 0 = none
    double quickPreviousOdd = -1.0;            ///< and its odd harmonics' share (PitchFrame::oddShare)
    int quickAgreeing = 0;                     ///< short frames in a row, up to the latest, that read the same pitch
    double quickLevels[kQuickFloorHops] = {};  ///< mean square of the latest short hops
    int quickLevelAt = 0;
    std::int64_t quickUntil = 0;  ///< short frames are taken until this analysis sample
    /// The current note was named by the short frames; the long frame has not read it yet.
    bool quickNote = false;
    /// The state published last named a note, the one that began at this analysis sample.
    bool named = false;
    std::int64_t namedStart = 0;
    /// Since this analysis sample the long frames have read a new note whose octave is in doubt (-1: none).
    std::int64_t doubtSince = -1;
    double previousFrequency = 0.0;
    bool hadPitch = false;
    int samePitchFrames = 0;  ///< frames in a row, up to the latest, that read the same pitch
    /// The pitch the current note has held for a few frames, kept over the short gaps a note may have; 0 = none.
    double heldFrequency = 0.0;

    // Settings seen last.
    std::uint32_t noiseVersion = 0, suppressVersion = 0, markerVersion = 0, averagingVersion = 0;
    bool noiseLearning = false;
    bool noiseRestart = false;  ///< the range changed while the noise filter is on
    int noiseFramesWanted = 0;
    bool suppressPending = false, suppressTarget = false;
    std::int64_t suppressAt = 0;
    bool suppressed = false;

    // Note tracking.
    TunerState st;
    stats::RunCumulantor1DD recent, timbreStat, onsetNote, onsetTimbre;
    stats::RunCumulantor1DD partialOnset[kMaxPartials];
    bool noteActive = false;
    bool cleanSeen = false;      ///< the note has settled (or had its time to): the statistics run freely
    double lastClean = 0.0;      ///< the latest clean frame's note while settling, 0 = none yet
    double lastFrameNote = 0.0;  ///< the note's previous frame, 0 = none
    int noteFrames = 0;
    int smoothFrames = 0;  ///< frames in `latest`
    double latest[kSmoothFrames] = {};
    int gapFrames = 1000;
    double previousRounded = -1.0;
    std::int64_t noteStart = 0;
    std::int64_t noteSteadySamples = 0;
    std::int64_t noteHistorySlot = -1;
    float notePeakLevel = 0.0f;
    // Note of the tuning group being counted.
    bool groupNoteActive = false;
    TuneNoteStats groupNote;
    stats::RunCumulantor1DD groupNoteOffset;
    double groupNoteAbs = 0.0;
    std::int64_t groupNoteSamples = 0, groupNoteIn = 0, groupNoteOut = 0, groupNoteFar = 0;
    // Tuning group.
    bool groupActive = false;
    std::int64_t groupStart = 0, groupLastPitch = 0, groupActiveSamples = 0;
    std::int64_t groupIn = 0, groupOut = 0, groupFar = 0;
    double groupTimestamp = 0.0;
    std::vector<TuneNoteStats> groupNotes;
    // Pitch track time base (unthreaded).
    double trackBase = 0.0;
    double lastTrackEnd = 0.0;
    std::int64_t trackBaseStep = 0;
    std::int64_t lastStepAnalysed = 0;
    std::vector<std::int16_t> pendingHistory;
    double dcPole = kDcPole;
    // Level averaging.
    bool averaging = false;
    std::int64_t averageStop = -(std::int64_t(1) << 60);
};

// ---------------------------------------------------------------------------------------------------------------

AudioTuner::AudioTuner(int fftFrameSize, bool threaded, double sampleRate)
    : m_analysis(std::make_unique<Analysis>()),
      m_threaded(threaded),
      m_fftFrameSize(fftFrameSize),
      m_sampleRate(sampleRate),
      m_input(threaded ? kInputRingSize : 1),
      m_thread("pitch analysis"),
      m_spectrum(std::make_unique<SpectrumStore>()),
      m_tracks(std::make_unique<TrackStore>(static_cast<std::size_t>(std::ceil(kTrackSeconds / kShortestHopSeconds)))),
      m_history(std::make_unique<HistoryStore>()) {
    assert(fftFrameSize >= kMinFftSize && fftFrameSize <= kMaxFftSize && (fftFrameSize & (fftFrameSize - 1)) == 0);
    m_temperament.publish(Temperament{});
    m_groupContext.publish(TuneGroupContext{});
    m_pushMark.publish(PushMark{0.0, 0});
    m_analysis->groupNotes.reserve(256);
    {
        TunerState initial;
        initial.analysisRate = sampleRate;
        m_state.publish(initial);
    }
    setSampleHistorySize(1 << 16);
    if (m_threaded) {
        m_thread.setPriority(60, true);
        m_thread.start([this] { analysisLoop(); });
    }
}

AudioTuner::~AudioTuner() {
    if (m_threaded) {
        m_quit.store(true, std::memory_order_release);
        m_wakeup.signal();
        m_thread.join();
    }
}

void AudioTuner::setFFTSize(int size) {
    assert(size >= kMinFftSize && size <= kMaxFftSize && (size & (size - 1)) == 0 && "FFT size must be 2^n");
    if (size < kMinFftSize || size > kMaxFftSize || (size & (size - 1)) != 0) return;
    m_fftFrameSize.store(size);
}

void AudioTuner::setSampleRate(double rate) {
    if (!(rate > 0.0) || rate == m_sampleRate.load()) return;
    m_sampleRate.store(rate);
}

void AudioTuner::setMaxFrequency(float hz) {
    if (hz > 0.0f) m_maxFrequency.store(hz);
}

void AudioTuner::setSampleHistorySize(std::int64_t samples) {
    const std::size_t size = nextPow2(static_cast<std::size_t>(std::max<std::int64_t>(samples, 1024)));
    std::vector<std::int16_t> fresh(size, 0);
    std::lock_guard lock(m_history->mutex);
    m_history->samples.swap(fresh);
    m_history->clearMark = m_history->written;
}

void AudioTuner::setSuppressed(bool suppressed, double delaySeconds) {
    m_suppressRequested.store(suppressed);
    m_suppressDelay.store(std::max(0.0, delaySeconds));
    m_suppressVersion.add(1);
}

void AudioTuner::setNoiseFilterEnabled(bool enabled) {
    m_noiseFilterEnabled.store(enabled);
    if (enabled) m_noiseFilterVersion.add(1);
}

void AudioTuner::setTemperamentOffsets(const std::array<float, 12>& offsets) {
    Temperament t;
    std::copy(offsets.begin(), offsets.end(), t.offsets);
    m_temperament.publish(t);
}

void AudioTuner::setNoteHistoryEnabled(bool enabled) {
    m_noteHistoryEnabled.store(enabled);
    m_noteMarkerVersion.add(1);
}

void AudioTuner::clearNoteHistory() {
    m_noteHistoryClearMark.store(m_noteHistoryWritten.load(std::memory_order_acquire), std::memory_order_release);
    m_noteMarkerVersion.add(1);
}

int AudioTuner::noteHistoryCount() const {
    const std::int64_t w = m_noteHistoryWritten.load(std::memory_order_acquire);
    const std::int64_t first = std::max(m_noteHistoryClearMark.load(std::memory_order_acquire), w - kNoteHistorySize);
    return static_cast<int>(std::max<std::int64_t>(0, w - first));
}

bool AudioTuner::getNoteHistoryEntry(int index, NoteHistoryEntry& out) const {
    const std::int64_t w = m_noteHistoryWritten.load(std::memory_order_acquire);
    const std::int64_t first = std::max(m_noteHistoryClearMark.load(std::memory_order_acquire), w - kNoteHistorySize);
    if (index < 0 || first + index >= w) {
        out.startNote = 0.0f;
        out.note = 0.0f;
        return false;
    }
    out = m_noteHistory[static_cast<std::size_t>(first + index) % kNoteHistorySize].read();
    return true;
}

void AudioTuner::startLevelAveraging() {
    m_levelAveragingOn.store(true);
    m_levelAveragingVersion.add(1);
}

void AudioTuner::stopLevelAveraging() {
    m_levelAveragingOn.store(false);
    m_levelAveragingVersion.add(1);
}

int AudioTuner::copyPartials(std::vector<Partial>& out) const {
    const TunerState s = state();
    out.insert(out.end(), s.partials, s.partials + s.numPartials);
    return s.numPartials;
}

int AudioTuner::getSpectrum(float* out, int capacity) const { return m_spectrum->read(out, capacity); }

int AudioTuner::getPitchTrackCount() const {
    const std::int64_t from = std::max(m_tracks->readPos.load(std::memory_order_acquire), m_tracks->oldest());
    return static_cast<int>(std::max<std::int64_t>(0, m_tracks->written.load(std::memory_order_acquire) - from));
}

int AudioTuner::readPitchTrack(float* out, int maxSteps, int valuesPerStep, int stride, int track) {
    if (!out || maxSteps <= 0 || track < 0 || track > 1) return 0;
    valuesPerStep = std::clamp(valuesPerStep, 1, 2);
    stride = std::max(stride, valuesPerStep);
    std::int64_t pos = std::max(m_tracks->readPos.load(std::memory_order_acquire), m_tracks->oldest());
    int taken = 0;
    TrackStore::Step step;
    while (taken < maxSteps && m_tracks->copy(pos, step)) {
        const PitchTrackEntry e = step.entry(track);
        out[taken * stride] = e.pitch;
        if (valuesPerStep > 1) out[taken * stride + 1] = e.timbre;
        ++taken;
        ++pos;
    }
    m_tracks->readPos.store(pos, std::memory_order_release);
    return taken;
}

void AudioTuner::resetPitchTrack(double startSeconds, bool clear) {
    m_tracks->nextStart.store(startSeconds, std::memory_order_relaxed);
    m_tracks->startSet.store(true, std::memory_order_release);
    if (clear) {
        const std::int64_t w = m_tracks->written.load(std::memory_order_acquire);
        m_tracks->clearMark.store(w, std::memory_order_release);
        m_tracks->readPos.store(w, std::memory_order_release);
        std::lock_guard lock(m_history->mutex);
        m_history->clearMark = m_history->written;
    }
}

bool AudioTuner::getPitchTrackValueAt(float& out, int track, double seconds) const {
    PitchTrackEntry e;
    if (track < 0 || track > 1 || !m_tracks->find(track, seconds, e)) return false;
    out = e.pitch;
    return true;
}

int AudioTuner::copyPitchTrack(int track, double from, double to, PitchTrackEntry* out, int capacity) const {
    if (!out || capacity <= 0 || track < 0 || track > 1) return 0;
    const TrackStore& t = *m_tracks;
    TrackStore::Step step;
    int n = 0;
    for (std::int64_t s = t.firstEndingAfter(from); t.copy(s, step); ++s) {
        if (n == capacity) {
            std::copy(out + 1, out + capacity, out);
            --n;
        }
        out[n++] = step.entry(track);
        if (step.time > to) break;
    }
    return n;
}

int AudioTuner::pitchTrackSteps(double from, double to) const {
    const TrackStore& t = *m_tracks;
    const std::int64_t first = t.firstEndingAfter(from);
    const std::int64_t end = std::min(t.firstEndingAfter(to) + 1, t.written.load(std::memory_order_acquire));
    return static_cast<int>(std::max<std::int64_t>(0, end - first));
}

bool AudioTuner::getPitchTrackEntryAt(PitchTrackEntry& out, int track, double seconds) const {
    if (track < 0 || track > 1 || !m_tracks->find(track, seconds, out)) {
        out = PitchTrackEntry{};
        out.timbre = 0.0f;
        return false;
    }
    return true;
}

std::int64_t AudioTuner::sampleHistoryWritten() const {
    std::lock_guard lock(m_history->mutex);
    return m_history->written;
}

std::int64_t AudioTuner::sampleHistoryHeld() const {
    std::lock_guard lock(m_history->mutex);
    const auto& h = *m_history;
    return h.written - std::max(h.clearMark, h.written - static_cast<std::int64_t>(h.samples.size()));
}

int AudioTuner::copySampleHistory(std::int64_t first, std::int16_t* out, int count) const {
    std::lock_guard lock(m_history->mutex);
    const auto& h = *m_history;
    const std::int64_t oldest = std::max(h.clearMark, h.written - static_cast<std::int64_t>(h.samples.size()));
    if (!out || count <= 0 || first < oldest || first >= h.written) return 0;
    const int n = static_cast<int>(std::min<std::int64_t>(count, h.written - first));
    const std::size_t mask = h.samples.size() - 1;
    for (int i = 0; i < n; ++i)
        out[i] = h.samples[static_cast<std::size_t>(first + i) & mask];
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Feeding

void AudioTuner::pushSamples(int frames, const float* samples, double firstSampleTime) noexcept {
    if (frames <= 0 || !samples) return;
    // The mark dates the sample that follows the pushed ones.
    const double endTime = firstSampleTime > 0.0 ? firstSampleTime + frames / m_sampleRate.load() : 0.0;
    if (!m_threaded) {
        if (endTime > 0.0) {
            m_pushed += frames;
            m_pushMark.publish(PushMark{endTime, m_pushed});
        }
        ingest(samples, frames);
        return;
    }
    const std::size_t written = m_input.write(std::span<const float>(samples, static_cast<std::size_t>(frames)));
    if (written < static_cast<std::size_t>(frames)) m_dropped.add(static_cast<std::int64_t>(frames) - written);
    m_pushed += static_cast<std::int64_t>(written);
    m_pushMark.publish(PushMark{endTime > 0.0 ? endTime : ov::hostTimeSeconds(), m_pushed});
    // The analysis has work once its next step is due: waking it for every small block of the device only moved
    // samples. At least once a hop it is woken anyway, should the two counts ever disagree.
    const int hop = std::max(1, m_fftFrameSize.load() / std::clamp(m_overlap.load(), 1, 64));
    if (m_pushed >= m_stepDueAt.load() || m_pushed - m_pushedAtWake >= hop) {
        m_pushedAtWake = m_pushed;
        m_wakeup.signal();
    }
}

void AudioTuner::analysisLoop() {
    std::vector<float> chunk(4096);
    while (!m_quit.load(std::memory_order_acquire)) {
        // Woken by the input at least once a hop, and to quit; the time-out only bounds a missed wake.
        m_wakeup.wait(1.0);
        for (;;) {
            const std::size_t n = m_input.read(std::span<float>(chunk));
            if (n == 0) break;
            ingest(chunk.data(), static_cast<int>(n));
            if (m_quit.load(std::memory_order_acquire)) return;
        }
    }
}

void AudioTuner::makeHighPass(Analysis& a, double lowest) {
    // Each section is a pole pair of the Butterworth response, by the bilinear transform with the corner
    // prewarped; the state starts at rest.
    a.filterLowest = lowest;
    const double w0 = 2.0 * std::numbers::pi * std::min(kHighPassCorner * lowest, 0.2 * a.rate) / a.rate;
    const double cosW = std::cos(w0), sinW = std::sin(w0);
    for (int k = 0; k < kHighPassSections; ++k) {
        const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * std::numbers::pi / (4.0 * kHighPassSections)));
        const double alpha = sinW / (2.0 * q), a0 = 1.0 + alpha;
        Analysis::Section& f = a.highPass[k];
        f.b0 = f.b2 = (1.0 + cosW) / 2.0 / a0;
        f.b1 = -(1.0 + cosW) / a0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
        f.z1 = f.z2 = 0.0;
    }
}

void AudioTuner::setPitchRange(double lowestHz, double highestHz) {
    if (!(lowestHz > 0.0) || !(highestHz > lowestHz)) return;
    m_lowestPitch.store(std::clamp(lowestHz, 16.0, 2000.0));
    m_highestPitch.store(std::clamp(highestHz, 2.0 * m_lowestPitch.load(), 8000.0));
}

PitchAnalyzerParams AudioTuner::rangeParams() const {
    const Analysis& a = *m_analysis;
    PitchAnalyzerParams p;
    p.sampleRate = a.rate;
    p.minFrequency = m_lowestPitch.load() / kRangeSlack;
    p.maxPitch = std::min(m_highestPitch.load(), 0.45 * a.rate);
    p.maxFrequency = std::min<double>(m_maxFrequency.load(), 0.49 * a.rate);
    p.rawPhasesBelow = kRawPhasesBelow * m_lowestPitch.load();
    // A frame too short to hold the lowest notes (the second detector's, at the responsive block) reads, as
    // the short frames do, only notes of a few periods in it whose partials it can tell apart: below them it read
    // an E2 as E1 and a D3 as G1.
    if (a.fftSize > 0 && kQuickLowestBins * a.rate / a.fftSize > kDefaultLowestPitch) {
        p.minFrequency = std::max(p.minFrequency, kQuickPeriods * a.rate / a.fftSize);
        p.lowestReading = kQuickLowestBins * a.rate / a.fftSize;
    }
    return p;
}

void AudioTuner::configure() {
    Analysis& a = *m_analysis;
    const int n = m_fftFrameSize.load();
    const double rate = m_sampleRate.load();
    const bool newSize = !a.analyzer || n != a.fftSize;
    const bool newRate = rate != a.deviceRate;
    if (!newSize && !newRate) {
        if (m_lowestPitch.load() != a.filterLowest) {
            makeHighPass(a, m_lowestPitch.load());
            // The filter under the range shapes the background, and the range the correlation it is measured in:
            // the noise profile is measured afresh.
            a.noiseRestart = m_noiseFilterEnabled.load();
        }
        return;
    }
    if (newSize) {
        a.analyzer = std::make_unique<PitchAnalyzer>(n);
        a.fftSize = n;
        // A short frame is worth taking only where it is much shorter than the long one.
        a.quick = n >= 2 * kQuickFftSize ? std::make_unique<PitchAnalyzer>(kQuickFftSize) : nullptr;
        if (a.quick) {
            a.quickFrame.assign(static_cast<std::size_t>(a.quick->inputLength()), 0.0f);
            a.quickRawFrame.assign(a.quickFrame.size(), 0.0f);
        }
        const std::size_t ringSize = nextPow2(static_cast<std::size_t>(a.analyzer->inputLength()));
        a.ring.assign(ringSize, 0.0f);
        a.rawRing.assign(ringSize, 0.0f);
        a.ringMask = ringSize - 1;
        a.ringWritten = 0;
        a.frame.assign(static_cast<std::size_t>(a.analyzer->inputLength()), 0.0f);
        a.rawFrame.assign(a.frame.size(), 0.0f);
        a.pendingHistory.reserve(16384);
    }
    if (newRate) {
        a.deviceRate = rate;
        a.decimation = std::max(1, static_cast<int>(std::ceil(rate / kMaxAnalysisRate - 1e-9)));
        a.rate = rate / a.decimation;
        a.dcPole = std::exp(-2.0 * std::numbers::pi * 3.0 / a.rate);
        if (a.decimation > 1) {
            const double fc = 0.45 / a.decimation;
            double sum = 0.0;
            for (int i = 0; i < kDecimatorTaps; ++i) {
                const double t = i - (kDecimatorTaps - 1) / 2.0;
                const double sinc =
                    2.0 * fc *
                    (t == 0.0 ? 1.0 : std::sin(2.0 * std::numbers::pi * fc * t) / (2.0 * std::numbers::pi * fc * t));
                const double x = 2.0 * std::numbers::pi * i / (kDecimatorTaps - 1);
                const double w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
                a.fir[i] = static_cast<float>(sinc * w);
                sum += a.fir[i];
            }
            for (float& c : a.fir)
                c = static_cast<float>(c / sum);
        }
        a.analyzer->clearNoiseProfile();
    }
    a.hum.configure(a.rate, a.fftSize);
    makeHighPass(a, m_lowestPitch.load());
    // A new set-up analyses afresh: the silence taken as read belonged to the old one.
    a.resting = false;
    a.restSkippedAt = -1;
    a.zeroRun = 0;
    // The frame no longer matches the new set-up: start the notes afresh.
    std::fill(a.ring.begin(), a.ring.end(), 0.0f);
    std::fill(a.rawRing.begin(), a.rawRing.end(), 0.0f);
    a.quickPrevious = 0.0;
    a.quickPreviousOdd = -1.0;
    a.quickAgreeing = 0;
    a.quickNote = false;
    a.quickUntil = 0;
    std::fill(std::begin(a.quickLevels), std::end(a.quickLevels), 0.0);
    a.hadPitch = false;
    a.previousFrequency = 0.0;
    a.heldFrequency = 0.0;
    finishNote();
    a.st.fastNoteStats.reset();
    a.st.mediumNoteStats.reset();
    a.st.slowNoteStats.reset();
    a.st.analysisRate = a.rate;
}

void AudioTuner::ingest(const float* samples, int count) {
    configure();
    Analysis& a = *m_analysis;
    const bool keepHistory = m_historyEnabled.load();
    const bool restInSilence = m_restInSilence.load();
    const int hop = std::max(1, a.fftSize / std::clamp(m_overlap.load(), 1, 64));
    for (int i = 0; i < count; ++i) {
        if (restInSilence && a.inputAtRest && a.decimation == 1 && samples[i] == 0.0f) {
            i += ingestZeros(samples + i, count - i, keepHistory) - 1;
            continue;
        }
        float x = samples[i];
        if (!std::isfinite(x)) x = std::isnan(x) ? 0.0f : (x > 0.0f ? 1.0f : -1.0f);
        x = std::clamp(x, -8.0f, 8.0f);
        const double y = x - a.dcIn + a.dcPole * a.dcOut;
        a.dcIn = x;
        a.dcOut = y;
        // Zero into filters at rest is zero out, as the arithmetic below would give it.
        const bool atRest = a.inputAtRest && x == 0.0f;
        a.inputAtRest = atRest;
        float v = static_cast<float>(y);
        bool produced = true;
        if (a.decimation > 1) {
            a.firHistory[a.firPos] = v;
            a.firHistory[a.firPos + kDecimatorTaps] = v;
            a.firPos = (a.firPos + 1) % kDecimatorTaps;
            a.firZeros = v == 0.0f ? a.firZeros + 1 : 0;
            produced = ++a.decimPhase >= a.decimation;
            if (produced) {
                a.decimPhase = 0;
                double acc = 0.0;
                if (!atRest) {
                    const float* h = a.firHistory + a.firPos;
                    for (int k = 0; k < kDecimatorTaps; ++k)
                        acc += static_cast<double>(a.fir[k]) * h[k];
                }
                v = static_cast<float>(acc);
            }
        }
        if (produced) {
            double filtered = v;
            if (!atRest)
                for (Analysis::Section& f : a.highPass) {
                    const double out = f.b0 * filtered + f.z1;
                    f.z1 = f.b1 * filtered - f.a1 * out + f.z2;
                    f.z2 = f.b2 * filtered - f.a2 * out;
                    filtered = out;
                }
            a.zeroRun = filtered == 0.0 && v == 0.0f ? a.zeroRun + 1 : 0;
            a.ring[static_cast<std::size_t>(a.ringWritten) & a.ringMask] = static_cast<float>(filtered);
            a.rawRing[static_cast<std::size_t>(a.ringWritten) & a.ringMask] = v;
            ++a.ringWritten;
            ++a.analysed;
            a.hopEnergy += static_cast<double>(v) * v;
            ++a.hopCount;
            if (a.quick) {
                a.quickEnergy += static_cast<double>(v) * v;
                ++a.quickCount;
                if (++a.sinceQuick >= kQuickHop) {
                    a.sinceQuick = 0;
                    quickStep();
                }
            }
            if (keepHistory && a.pendingHistory.size() < a.pendingHistory.capacity()) {
                // Rounded half away from zero; exact in double for every float in the range.
                const double scaled = static_cast<double>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
                a.pendingHistory.push_back(static_cast<std::int16_t>(scaled + std::copysign(0.5, scaled)));
            }
        }
        ++a.ingested;
        if (++a.inputSinceStep >= hop) {
            a.inputSinceStep = 0;
            step();
        }
    }
    // In silence the filters' states decay towards zero through the subnormals, where each operation costs a
    // hundred normal ones; below any size that the input could show they are zero.
    a.dcOut = ov::settledState(a.dcOut);
    bool settled = a.dcIn == 0.0 && a.dcOut == 0.0 && (a.decimation == 1 || a.firZeros >= kDecimatorTaps);
    for (Analysis::Section& f : a.highPass) {
        f.z1 = ov::settledState(f.z1);
        f.z2 = ov::settledState(f.z2);
        settled = settled && f.z1 == 0.0 && f.z2 == 0.0;
    }
    a.inputAtRest = settled;
    {
        const int hop = std::max(1, a.fftSize / std::clamp(m_overlap.load(), 1, 64));
        std::int64_t due = a.ingested + std::max<std::int64_t>(1, hop - a.inputSinceStep);
        // While no note sounds, the short frames are due more often.
        if (a.quick && (!a.noteActive || a.quickNote))
            due = std::min(due, a.ingested + std::max(1, kQuickHop - a.sinceQuick) * a.decimation);
        m_stepDueAt.store(due);
    }
    if (!a.pendingHistory.empty()) {
        std::lock_guard lock(m_history->mutex);
        auto& h = *m_history;
        const std::size_t mask = h.samples.size() - 1;
        for (std::int16_t s : a.pendingHistory)
            h.samples[static_cast<std::size_t>(h.written++) & mask] = s;
        a.pendingHistory.clear();
    }
}

int AudioTuner::ingestZeros(const float* samples, int count, bool keepHistory) {
    Analysis& a = *m_analysis;
    // Up to the next long or short frame, whichever comes first; the frame itself runs after the run, as it
    // would after its last sample.
    const int hop = std::max(1, a.fftSize / std::clamp(m_overlap.load(), 1, 64));
    int limit = static_cast<int>(std::min<std::int64_t>(count, std::max<std::int64_t>(1, hop - a.inputSinceStep)));
    if (a.quick) limit = std::min(limit, std::max(1, kQuickHop - a.sinceQuick));
    int n = 0;
    while (n < limit && samples[n] == 0.0f)
        ++n;
    // The filters at rest give exact zeros for zeros (a negative zero in leaves a positive one out).
    a.dcIn = samples[n - 1];
    a.dcOut = 0.0;
    const std::size_t size = a.ring.size();
    std::size_t at = static_cast<std::size_t>(a.ringWritten) & a.ringMask;
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
        const std::size_t span = std::min(left, size - at);
        std::fill_n(a.ring.begin() + static_cast<std::ptrdiff_t>(at), span, 0.0f);
        std::fill_n(a.rawRing.begin() + static_cast<std::ptrdiff_t>(at), span, 0.0f);
        at = (at + span) & a.ringMask;
        left -= span;
    }
    a.zeroRun += n;
    a.ringWritten += n;
    a.analysed += n;
    a.hopCount += n;
    if (keepHistory) {
        const std::size_t room = a.pendingHistory.capacity() - a.pendingHistory.size();
        a.pendingHistory.insert(a.pendingHistory.end(), std::min(room, static_cast<std::size_t>(n)), 0);
    }
    a.ingested += n;
    a.inputSinceStep += n;
    if (a.quick) {
        a.quickCount += n;
        a.sinceQuick += n;
        if (a.sinceQuick >= kQuickHop) {
            a.sinceQuick = 0;
            quickStep();
        }
    }
    if (a.inputSinceStep >= hop) {
        a.inputSinceStep = 0;
        step();
    }
    return n;
}

void AudioTuner::takeRequests() {
    Analysis& a = *m_analysis;
    if (m_resetStatsRequest.exchange(false)) {
        finishNote();
        a.st.fastNoteStats.reset();
        a.st.mediumNoteStats.reset();
        a.st.slowNoteStats.reset();
        a.st.steadyPitchSamples = a.st.steadyTimbreSamples = 0;
        a.st.consistency = 0.0f;
        a.gapFrames = 1000;
    }
    if (m_resetHistoryRequest.exchange(false)) {
        const std::int64_t w = m_tracks->written.load(std::memory_order_relaxed);
        m_tracks->clearMark.store(w, std::memory_order_release);
        std::lock_guard lock(m_history->mutex);
        m_history->clearMark = m_history->written;
    }
    if (m_closeGroupRequest.exchange(false)) finishTuneGroup();
    const int hopAnalysis = std::max(1, a.fftSize / std::clamp(m_overlap.load(), 1, 64) / a.decimation);
    if (const std::uint32_t v = m_noiseFilterVersion.load(); v != a.noiseVersion || a.noiseRestart) {
        a.noiseVersion = v;
        a.noiseRestart = false;
        a.analyzer->clearNoiseProfile();
        a.noiseLearning = true;
        a.noiseFramesWanted = std::max(1, static_cast<int>(std::ceil(kNoiseProfileSeconds * a.rate / hopAnalysis)));
        a.st.noiseProfileReady = false;
    }
    if (const std::uint32_t v = m_suppressVersion.load(); v != a.suppressVersion) {
        a.suppressVersion = v;
        a.suppressPending = true;
        a.suppressTarget = m_suppressRequested.load();
        a.suppressAt = a.analysed + static_cast<std::int64_t>(m_suppressDelay.load() * a.rate);
    }
    if (a.suppressPending && a.analysed >= a.suppressAt) {
        a.suppressPending = false;
        if (a.suppressTarget && !a.suppressed) finishGroupNote();
        a.suppressed = a.suppressTarget;
        m_suppressedNow.store(a.suppressed);
    }
    if (const std::uint32_t v = m_noteMarkerVersion.load(); v != a.markerVersion) {
        a.markerVersion = v;
        a.noteHistorySlot = -1;
    }
    if (const std::uint32_t v = m_levelAveragingVersion.load(); v != a.averagingVersion) {
        a.averagingVersion = v;
        const bool on = m_levelAveragingOn.load();
        if (on && !a.averaging) a.st.levelAverage.reset();
        if (!on && a.averaging) a.averageStop = a.analysed;
        a.averaging = on;
        a.st.levelAveraging = on;
    }
}

void AudioTuner::step() {
    Analysis& a = *m_analysis;
    takeRequests();
    PitchAnalyzer& analyzer = *a.analyzer;
    const float level = a.hopCount > 0 ? static_cast<float>(std::sqrt(a.hopEnergy / a.hopCount)) * kLevelScale : 0.0f;
    a.hopEnergy = 0.0;
    a.hopCount = 0;
    const double levelDb = level > 0.0f ? 20.0 * std::log10(level) : -200.0;

    PitchAnalyzerParams p = rangeParams();
    p.previousFrequency = a.hadPitch ? a.previousFrequency : 0.0;
    p.ringingFrequency = a.noteActive && level < kRingingShare * a.notePeakLevel ? a.heldFrequency : 0.0;
    p.noiseFilter = m_noiseFilterEnabled.load() && a.st.noiseProfileReady;
    p.learnNoise = a.noiseLearning;
    p.position = a.ringWritten - static_cast<std::int64_t>(a.frame.size());
    // Only a note not yet named has an octave to be in doubt about.
    p.lowerDoubt = !a.noteActive;
    const double left = analyseLongFrame(p);
    // What is read is what the hum left: hum alone, taken out, is no sound to read a note in.
    const bool loudEnough = levelDb + 10.0 * std::log10(std::max(left, 1e-20)) >=
                            (a.hadPitch ? m_levelHoldThresholdDb.load() : m_levelThresholdDb.load());
    if (a.noiseLearning && analyzer.noiseProfileFrames() >= a.noiseFramesWanted) {
        a.noiseLearning = false;
        a.st.noiseProfileReady = true;
    }

    // Hum alone reads as a note on the supply until its lines are learnt and taken out: no note to name.
    const bool pitched = loudEnough && a.result.hasPitch && !a.hum.learning(a.result.frequency);
    // A note the short frames named is the long frame's to read once it holds enough of it; until then a long
    // frame without pitch is no news of it.
    const bool awaiting = a.quickNote && !pitched && loudEnough && a.analysed - a.noteStart < a.fftSize;
    if (!awaiting) a.quickNote = false;
    // A new note's first reading waits while a series under it may be growing into the note. The wait starts only
    // once the frame holds enough of the note to tell: a frame in which the note only began
    // (read at all because the hum or the room in its older half passes the frame's own test of an onset) finds a
    // series under nearly every note. Its reading is not taken, but the short frames stay free to name the note.
    bool doubting = false;
    if (pitched && !a.noteActive && a.result.octaveInDoubt) {
        const bool holdsNote = fillsNewerHalf(a.frame, static_cast<std::size_t>(a.fftSize));
        if (holdsNote && a.doubtSince < 0) a.doubtSince = a.analysed;
        doubting = !holdsNote || a.analysed - a.doubtSince < static_cast<std::int64_t>(kDoubtWaitSeconds * a.rate);
    } else if (!pitched || a.noteActive) {
        a.doubtSince = -1;
    }
    const bool same =
        pitched && a.hadPitch && std::abs(a.result.frequency / a.previousFrequency - 1.0) < kSamePitchRatio;
    a.samePitchFrames = pitched ? (same ? a.samePitchFrames + 1 : 1) : 0;
    if (pitched) {
        if (a.samePitchFrames >= kEstablishedFrames)
            a.heldFrequency = a.result.frequency;
        else if (a.heldFrequency > 0.0 && !(std::abs(a.result.frequency / a.heldFrequency - 1.0) < kSamePitchRatio))
            a.heldFrequency = 0.0;
    } else if (a.gapFrames >= kNoteGapFrames) {
        a.heldFrequency = 0.0;  // the note ends with this frame
    }
    a.hadPitch = pitched;
    a.previousFrequency = pitched ? a.result.frequency : 0.0;

    const double binHz = a.rate / a.fftSize;
    const int validBins =
        std::min(4096, std::min(a.fftSize / 2, static_cast<int>(m_maxFrequency.load() / binHz)) / 4 * 4);
    m_spectrum->publish(analyzer.spectrum(), a.fftSize / 2 + 1, validBins);
    if (awaiting) {
        a.st.level = level;
        a.st.analysedSamples = a.analysed;
        writeTrackStep(false, 0.0, level);
        a.lastStepAnalysed = a.analysed;
        publishState();
        return;
    }

    a.st.numPartials = pitched ? a.result.numPartials : 0;
    std::copy(a.result.partials, a.result.partials + kMaxPartials, a.st.partials);
    if (!pitched)
        for (Partial& q : a.st.partials)
            q = Partial{};
    a.st.timbre = pitched ? a.result.timbre : -1.0f;
    a.st.level = level;
    a.st.analysisRate = a.rate;
    a.st.analysedSamples = a.analysed;
    const double note = pitched ? 69.0 + 12.0 * std::log2(a.result.frequency / m_referenceFrequency.load()) : 0.0;
    if (doubting) {
        a.st.detectedNote = note;  // the frame's own reading, but no note named yet
    } else {
        // A new note too low for the short frames is named by its first long frame, as agreeing short frames name
        // one: the frame counts from itself on.
        if (pitched && !a.noteActive && namesLowNoteAtOnce(a.result, note, a.frame))
            updateNotes(true, note, level, a.result, true);
        updateNotes(pitched, note, level, a.result);
    }
    writeTrackStep(pitched, note, level);
    a.lastStepAnalysed = a.analysed;
    publishState();
}

double AudioTuner::analyseLongFrame(const PitchAnalyzerParams& p) {
    Analysis& a = *m_analysis;
    const auto length = static_cast<std::int64_t>(a.frame.size());
    // Exact silence holds no hum to learn or take out, and no pitch: the hum's measurement and the analysis of the
    // same zeros after a frame of them read what they read before. Only the frame's position moves on.
    const bool silent = a.zeroRun >= length && !a.hadPitch && !p.learnNoise && !a.hum.anyLearnt();
    const auto sameButPosition = [](PitchAnalyzerParams x, const PitchAnalyzerParams& y) {
        x.position = y.position;
        return x == y;
    };
    if (silent && a.resting && m_restInSilence.load() && sameButPosition(a.restParams, p)) {
        a.restSkippedAt = p.position;
        m_framesTakenAsRead.add(1);
        return 1.0;
    }
    if (a.restSkippedAt >= 0) {
        // The frame taken as read last is analysed after all, so that what follows finds the analysis where the
        // whole silence would have left it.
        std::fill(a.frame.begin(), a.frame.end(), 0.0f);
        std::fill(a.rawFrame.begin(), a.rawFrame.end(), 0.0f);
        a.hum.learn(a.frame.data(), static_cast<int>(length), a.restSkippedAt, 0.0);
        PitchAnalyzerParams replay = a.restParams;
        replay.position = a.restSkippedAt;
        a.analyzer->analyse(a.frame.data(), a.rawFrame.data(), replay, a.result);
        a.restSkippedAt = -1;
    }
    fillFrame(a.frame, a.rawFrame);
    a.hum.learn(a.frame.data(), static_cast<int>(length), p.position, a.hadPitch ? a.previousFrequency : 0.0);
    const double left = removeHum(a.frame, &a.rawFrame);
    a.analyzer->analyse(a.frame.data(), a.rawFrame.data(), p, a.result);
    a.resting = silent && !a.result.hasPitch;
    a.restParams = p;
    return left;
}

void AudioTuner::fillFrame(std::vector<float>& frame, std::vector<float>& raw) const {
    const Analysis& a = *m_analysis;
    const auto len = static_cast<std::int64_t>(frame.size());
    // Before the input began the frame holds zeros; then the ring's samples, in at most two runs.
    const std::int64_t zeros = std::clamp<std::int64_t>(len - a.ringWritten, 0, len);
    std::fill_n(frame.begin(), zeros, 0.0f);
    std::fill_n(raw.begin(), zeros, 0.0f);
    for (std::int64_t i = zeros; i < len;) {
        const std::size_t at = static_cast<std::size_t>(a.ringWritten - len + i) & a.ringMask;
        const auto run = std::min<std::int64_t>(len - i, static_cast<std::int64_t>(a.ring.size() - at));
        std::copy_n(a.ring.begin() + static_cast<std::ptrdiff_t>(at), run, frame.begin() + i);
        std::copy_n(a.rawRing.begin() + static_cast<std::ptrdiff_t>(at), run, raw.begin() + i);
        i += run;
    }
}

double AudioTuner::removeHum(std::vector<float>& frame, std::vector<float>* raw) const {
    const Analysis& a = *m_analysis;
    if (!a.hum.anyLearnt()) return 1.0;
    const int length = static_cast<int>(frame.size());
    const std::int64_t position = a.ringWritten - length;
    // Hum far under the sound is left to the spectrum's own tests for lines of the mains, which tell it apart there;
    // hum close under it is what the period search would take for the note.
    const double power = sumOfSquares(frame.data(), length);
    if (!(power > 0.0) || a.hum.power() < kHumTakenOut * power / length) return 1.0;
    // The hum was measured behind the high-pass; before it, each line stands by the filter's gain at its frequency.
    a.hum.remove(frame.data(), raw ? raw->data() : nullptr, length, position, [&a](double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / a.rate), z2 = z1 * z1;
        std::complex<double> gain = 1.0;
        for (const Analysis::Section& f : a.highPass)
            gain *= (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
        return gain;
    });
    return sumOfSquares(frame.data(), length) / power;
}

bool AudioTuner::namesLowNoteAtOnce(const PitchFrame& r, double note, const std::vector<float>& frame) const {
    const Analysis& a = *m_analysis;
    // Only a note the short frames can't name, read close to a note by a frame that holds it through its newer half
    // (an attack still rising into the note, or a frame that holds only the note's start over the room's hum, waits
    // for the next frame).
    return a.quick && r.hasPitch && !r.octaveInDoubt && r.frequency < kQuickLowestBins * a.rate / kQuickFftSize &&
           std::abs(note - std::round(note)) <= kGlideOffset &&
           fillsNewerHalf(frame, static_cast<std::size_t>(a.fftSize));
}

void AudioTuner::quickStep() {
    Analysis& a = *m_analysis;
    const double energy = a.quickCount > 0 ? a.quickEnergy / a.quickCount : 0.0;
    const float level = static_cast<float>(std::sqrt(energy)) * kLevelScale;
    a.quickEnergy = 0.0;
    a.quickCount = 0;
    double quietest = energy;
    for (double e : a.quickLevels)
        quietest = std::min(quietest, e);
    a.quickLevels[a.quickLevelAt] = energy;
    a.quickLevelAt = (a.quickLevelAt + 1) % kQuickFloorHops;
    if (energy > kQuickRise * quietest)
        a.quickUntil = a.analysed + static_cast<std::int64_t>(kQuickWindowSeconds * a.rate);
    const bool seeking = (!a.noteActive || a.quickNote) && a.analysed <= a.quickUntil;
    const double levelDb = level > 0.0f ? 20.0 * std::log10(level) : -200.0;
    const auto forget = [&] {
        a.quickPrevious = 0.0;
        a.quickPreviousOdd = -1.0;
        a.quickAgreeing = 0;
    };
    if (!seeking || levelDb < m_levelThresholdDb.load()) return forget();
    fillFrame(a.quickFrame, a.quickRawFrame);
    const double left = removeHum(a.quickFrame, &a.quickRawFrame);
    if (levelDb + 10.0 * std::log10(std::max(left, 1e-20)) < m_levelThresholdDb.load()) return forget();
    double quarter[4] = {}, loudest = 0.0;
    const std::size_t q = kQuickFftSize / 4, from = a.quickFrame.size() - kQuickFftSize;
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t i = from + k * q; i < from + (k + 1) * q; ++i)
            quarter[k] += static_cast<double>(a.quickFrame[i]) * a.quickFrame[i];
        loudest = std::max(loudest, quarter[k]);
    }
    if (quarter[3] < kQuickDyingShare * loudest) return forget();
    PitchAnalyzerParams p = rangeParams();
    p.minFrequency = std::max(p.minFrequency, kQuickPeriods * a.rate / kQuickFftSize);
    p.lowestReading = kQuickLowestBins * a.rate / kQuickFftSize;
    p.octaveDoubt = kQuickOctaveDoubt;
    p.previousFrequency = a.quickPrevious;
    a.quick->analyse(a.quickFrame.data(), a.quickRawFrame.data(), p, a.quickResult);
    const PitchFrame& r = a.quickResult;
    if (!r.hasPitch || a.hum.learning(r.frequency)) return forget();
    const bool same = a.quickPrevious > 0.0 && std::abs(r.frequency / a.quickPrevious - 1.0) < kQuickAgreement;
    const double previous = a.quickPrevious, previousOdd = a.quickPreviousOdd;
    a.quickAgreeing = same ? a.quickAgreeing + 1 : 1;
    a.quickPrevious = r.frequency;
    a.quickPreviousOdd = r.oddShare;
    if (a.quickAgreeing < kQuickAgreeing || a.doubtSince >= 0) return;
    // A line under the note that an attack leaves (a pluck's, a flute's chiff) dies within a few short frames: while
    // the odd harmonics that hold the reading down there are weak beside the even ones and fall fast, the reading is
    // the octave below the note, soon to move up.
    if (r.oddShare >= 0.0 && r.oddShare < kQuickFadingOdd && previousOdd > 0.0 &&
        r.oddShare < kQuickOddFall * previousOdd)
        return;
    const auto noteOf = [&](double f) { return 69.0 + 12.0 * std::log2(f / m_referenceFrequency.load()); };
    {
        const double reading = noteOf(r.frequency), offset = reading - std::round(reading);
        const double moved = reading - noteOf(previous);
        if (std::abs(moved) >= kGlideStep &&
            (std::abs(offset) > kGlideOffset || (std::abs(offset) > kGlideAwayOffset && offset * moved > 0.0)))
            return;  // an attack gliding into the note
    }
    a.st.numPartials = r.numPartials;
    std::copy(r.partials, r.partials + kMaxPartials, a.st.partials);
    a.st.timbre = r.timbre;
    a.st.level = level;
    a.st.analysedSamples = a.analysed;
    // The frames that agreed count from the first of them on, which names the note at once.
    if (!a.quickNote) updateNotes(true, noteOf(previous), level, r, true);
    a.quickNote = true;
    updateNotes(true, noteOf(r.frequency), level, r, true);
    a.lastStepAnalysed = a.analysed;
    publishState();
}

void AudioTuner::publishState() {
    Analysis& a = *m_analysis;
    // A note named from nothing, or another note begun while one was named.
    const bool named = a.st.hasNote();
    if (named && (!a.named || a.namedStart != a.noteStart)) m_notesNamed.add(1);
    a.named = named;
    a.namedStart = a.noteStart;
    m_state.publish(a.st);
}

void AudioTuner::updateNotes(bool pitched, double note, float level, const PitchFrame& frame, bool provisional) {
    Analysis& a = *m_analysis;
    const std::int64_t hop = a.analysed - a.lastStepAnalysed;
    const auto family = static_cast<InstrumentFamily>(m_instrumentFamily.load());
    const bool averageFollowsNote = !a.averaging && a.analysed - a.averageStop > kLevelAverageHoldSeconds * a.rate;

    if (!pitched) {
        noteGap();
    } else {
        // The coarse reading comes from the newest part of the frame and shows a change first.
        const double coarse = 69.0 + 12.0 * std::log2(frame.coarseFrequency / m_referenceFrequency.load());
        followNote(note, coarse, averageFollowsNote);
        addToStatistics(note, frame.clarity, hop);
        settleNote(note, coarse, frame, provisional);
        if (frame.timbre >= 0.0f) a.timbreStat.addDecayed(kTimbreDecay, frame.timbre);
        trackOnset(note, frame, level);
        const bool steady = updateSteadiness(family, hop);
        recordNote(family, steady, frame.timbre);
    }
    if (averageFollowsNote && pitched) a.st.levelAverage.add(1.0f, level);
    if (a.averaging && pitched) a.st.levelAverage.add(1.0f, level);
    if (a.groupActive && a.analysed - a.groupLastPitch >= static_cast<std::int64_t>(m_groupGapTime.load() * a.rate))
        finishTuneGroup();
}

void AudioTuner::noteGap() {
    Analysis& a = *m_analysis;
    ++a.gapFrames;
    if (a.gapFrames > kNoteGapFrames && a.noteActive) finishNote();
    a.st.detectedNote = 0.0;
    a.st.steadyPitchSamples = a.st.steadyTimbreSamples = 0;
    a.st.consistency = 0.0f;
}

void AudioTuner::followNote(double note, double coarse, bool averageFollowsNote) {
    Analysis& a = *m_analysis;
    const bool young = a.noteFrames < kEstablishedFrames;
    if (!a.noteActive || a.gapFrames > kNoteGapFrames || (young && a.gapFrames > 0) ||
        std::abs(note - a.recent.mean) > kNewNoteDistance || std::abs(coarse - a.recent.mean) > kNewNoteDistance) {
        startNote(note);
        if (averageFollowsNote) a.st.levelAverage.reset();
    }
    a.gapFrames = 0;
    ++a.noteFrames;
    a.st.detectedNote = note;
    a.recent.addDecayed(kRecentNoteDecay, note);
}

void AudioTuner::addToStatistics(double note, double clarity, std::int64_t hop) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    ++a.smoothFrames;
    a.latest[(a.smoothFrames - 1) % kSmoothFrames] = note;
    const int span = std::clamp(
        static_cast<int>(std::ceil(kCentreSpanSeconds * a.rate / static_cast<double>(std::max<std::int64_t>(1, hop)))),
        1, kSmoothFrames);
    const int held = std::min(a.smoothFrames, span);
    double lowest = note, highest = note;
    for (int i = 1; i < held; ++i) {
        const double v = a.latest[(a.smoothFrames - 1 - i) % kSmoothFrames];
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    const double centre = 0.5 * (lowest + highest);
    // A frame counts by how clearly periodic it was: as a note sinks into the noise its frames scatter, and the
    // statistics then hold on to what the clear frames said.
    const double weight = std::max(kLeastFrameWeight, std::pow(clarity, kClarityWeightPower));
    const auto addTo = [&](TunerState::NoteStat& stat, double decay) {
        stat.weight *= decay;
        stat.add(weight, centre);
    };
    addTo(st.fastNoteStats, m_fastDecay.load());
    addTo(st.mediumNoteStats, m_mediumDecay.load());
    addTo(st.slowNoteStats, m_slowDecay.load());
}

void AudioTuner::settleNote(double note, double coarse, const PitchFrame& frame, bool provisional) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    if (!a.cleanSeen && a.analysed - a.noteStart > static_cast<std::int64_t>(kCleanWithinSeconds * a.rate))
        a.cleanSeen = true;
    // A swelling note rises through every frame; its frames are clean once two in a row read the same, which a
    // window still holding the silence before an abrupt start never does.
    // A short frame's reading only holds the place too: it is never clean.
    const bool swelling = !provisional && a.lastFrameNote > 0.0 && std::abs(note - a.lastFrameNote) < kSwellAgreement;
    if (!provisional) a.lastFrameNote = note;
    const double cleanLimit = frame.energyRising ? kCleanRisingStationarity : kCleanStationarity;
    if (!provisional && !a.cleanSeen && (frame.stationarity >= cleanLimit || swelling) &&
        std::abs(coarse - note) < kCleanAgreement) {
        // The frames before only held the place: this clean frame replaces them, keeping the weight.
        a.cleanSeen = a.lastClean > 0.0 && std::abs(note - a.lastClean) < kSettledAgreement;
        if (a.lastClean == 0.0) a.noteFrames = 1;
        a.lastClean = note;
        a.smoothFrames = 1;
        a.latest[0] = note;
        for (TunerState::NoteStat* s : {&st.fastNoteStats, &st.mediumNoteStats, &st.slowNoteStats})
            s->mean = note;
    }
    st.settling = !a.cleanSeen && a.lastClean == 0.0;
}

void AudioTuner::trackOnset(double note, const PitchFrame& frame, float level) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    const float timbre = frame.timbre;
    const std::int64_t age = a.analysed - a.noteStart;
    if (age <= static_cast<std::int64_t>(kOnsetSeconds * a.rate) || a.onsetNote.weight == 0.0) {
        a.onsetNote.add(1.0, note);
        if (timbre >= 0.0f) a.onsetTimbre.add(1.0, timbre);
        for (int i = 0; i < frame.numPartials; ++i) {
            const int h = frame.partials[i].harmonic;
            a.partialOnset[h - 1].add(1.0, frame.partials[i].power);
        }
        st.onsetNote = a.onsetNote.mean;
        st.onsetTimbre = a.onsetTimbre.weight > 0 ? a.onsetTimbre.mean : -1.0;
        for (int h = 0; h < kMaxPartials; ++h)
            st.partialOnsetPower[h] = a.partialOnset[h].mean;
    }
    for (int i = 0; i < frame.numPartials; ++i) {
        const int h = frame.partials[i].harmonic - 1;
        st.partialMinPower[h] = std::min(st.partialMinPower[h], frame.partials[i].power);
        st.partialMaxPower[h] = std::max(st.partialMaxPower[h], frame.partials[i].power);
    }
    a.notePeakLevel = std::max(a.notePeakLevel, level);
    st.noteSamples = a.analysed - a.noteStart;
}

bool AudioTuner::updateSteadiness(InstrumentFamily family, std::int64_t hop) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    const TunerState::NoteStat& shown = st.statisticFor(family);
    const double spreadCents = std::sqrt(std::max(0.0, shown.variance)) * 100.0;
    if (spreadCents < m_steadyCentsLimit.load())
        st.steadyPitchSamples += hop;
    else
        st.steadyPitchSamples = 0;
    const float full = std::max(0.01f, m_consistencyTime.load());
    st.consistency = static_cast<float>(std::min(1.0, st.steadyPitchSamples / a.rate / full));
    if (a.timbreStat.weight > 0 && std::sqrt(std::max(0.0, a.timbreStat.variance)) < m_secondSteadyLimit.load())
        st.steadyTimbreSamples += hop;
    else
        st.steadyTimbreSamples = 0;
    const bool steady = st.isNoteSteady(family, false);
    if (steady) a.noteSteadySamples += hop;
    return steady;
}

void AudioTuner::recordNote(InstrumentFamily family, bool steady, float timbre) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    const TunerState::NoteStat& shown = st.statisticFor(family);
    if (m_noteHistoryEnabled.load() && !a.suppressed &&
        a.noteSteadySamples >= static_cast<std::int64_t>(kNoteHistoryMinSeconds * a.rate)) {
        NoteHistoryEntry e;
        e.startNote = static_cast<float>(a.onsetNote.mean);
        e.note = static_cast<float>(shown.mean);
        e.startTimbre = static_cast<float>(a.onsetTimbre.weight > 0 ? a.onsetTimbre.mean : -1.0);
        e.timbre = timbre;
        e.peakLevel = a.notePeakLevel;
        e.startSample = static_cast<double>(a.noteStart);
        if (a.noteHistorySlot < 0) {
            a.noteHistorySlot = m_noteHistoryWritten.load(std::memory_order_relaxed);
            m_noteHistory[static_cast<std::size_t>(a.noteHistorySlot) % kNoteHistorySize].publish(e);
            m_noteHistoryWritten.store(a.noteHistorySlot + 1, std::memory_order_release);
        } else {
            m_noteHistory[static_cast<std::size_t>(a.noteHistorySlot) % kNoteHistorySize].publish(e);
        }
    }
    if (steady && !a.suppressed) {
        const auto which = static_cast<TuneStatistic>(m_inTuneStatistic.load());
        const double m = which == TuneStatistic::Fast     ? st.fastNoteStats.mean
                         : which == TuneStatistic::Medium ? st.mediumNoteStats.mean
                                                          : st.slowNoteStats.mean;
        countInTune(m);
    }
}

void AudioTuner::countInTune(double m) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    const std::int64_t hop = a.analysed - a.lastStepAnalysed;
    const double rounded = std::round(m);
    double target = rounded;
    if (m_useCustomTemperament.load()) {
        const Temperament t = m_temperament.read();
        const double key = m_temperamentKey.load();
        double best = 1e9;
        for (int d = -1; d <= 1; ++d) {
            const double c = rounded + d;
            int pc = static_cast<int>(std::lround(c - key)) % 12;
            if (pc < 0) pc += 12;
            const double tc = c + t.offsets[pc];
            if (std::abs(m - tc) < std::abs(m - best)) best = tc;
        }
        target = best;
    }
    const double offset = m - target;
    const double magnitude = std::abs(offset);
    const bool inTune = magnitude <= m_inTuneWindow.load();
    const bool near = !inTune && magnitude <= m_nearWindow.load();
    const bool far = !inTune && !near;
    if (inTune)
        st.noteInTuneSamples += hop;
    else if (near)
        (offset > 0 ? st.noteSharpSamples : st.noteFlatSamples) += hop;
    else
        (offset > 0 ? st.noteFarSharpSamples : st.noteFarFlatSamples) += hop;

    const ov::Clock* clock = m_wallClock.load();
    const double now = clock ? clock->now() : systemWallSeconds();
    if (!a.groupActive) {
        a.groupActive = true;
        a.groupStart = a.analysed - hop;
        a.groupActiveSamples = a.groupIn = a.groupOut = a.groupFar = 0;
        a.groupTimestamp = now - hop / a.rate;
        a.groupNotes.clear();
    }
    a.groupLastPitch = a.analysed;
    a.groupActiveSamples += hop;
    (inTune ? a.groupIn : near ? a.groupOut : a.groupFar) += hop;
    st.tuneGroupSamples = a.analysed - a.groupStart;
    const double active = static_cast<double>(a.groupActiveSamples);
    st.inTuneShare = static_cast<float>(a.groupIn / active);
    st.outTuneShare = static_cast<float>(a.groupOut / active);
    st.farOutShare = static_cast<float>(a.groupFar / active);

    const auto noteNumber = static_cast<std::int32_t>(std::lround(target));
    if (a.groupNoteActive && a.groupNote.note != noteNumber) finishGroupNote();
    if (!a.groupNoteActive) {
        a.groupNoteActive = true;
        a.groupNote = TuneNoteStats{};
        a.groupNote.note = noteNumber;
        a.groupNote.firstTimestamp = now - hop / a.rate;
        a.groupNoteOffset.reset();
        a.groupNoteAbs = 0.0;
        a.groupNoteSamples = a.groupNoteIn = a.groupNoteOut = a.groupNoteFar = 0;
    }
    a.groupNoteOffset.add(1.0, offset * 100.0);
    a.groupNoteAbs += magnitude * 100.0;
    a.groupNoteSamples += hop;
    (inTune ? a.groupNoteIn : near ? a.groupNoteOut : a.groupNoteFar) += hop;
    (void)far;
}

void AudioTuner::startNote(double note) {
    Analysis& a = *m_analysis;
    TunerState& st = a.st;
    finishNote();
    const double rounded = std::round(note);
    st.lastNoteRose = a.previousRounded >= 0.0 && rounded > a.previousRounded;
    a.previousRounded = rounded;
    a.noteActive = true;
    a.cleanSeen = false;
    a.lastClean = 0.0;
    a.lastFrameNote = 0.0;
    st.settling = true;
    a.noteFrames = a.smoothFrames = 0;
    const std::int64_t hop = a.analysed - a.lastStepAnalysed;
    a.noteStart = a.analysed - hop;
    st.fastNoteStats.reset();
    st.mediumNoteStats.reset();
    st.slowNoteStats.reset();
    a.recent.reset();
    a.recent.add(1.0, note);
    a.timbreStat.reset();
    a.onsetNote.reset();
    a.onsetTimbre.reset();
    for (auto& s : a.partialOnset)
        s.reset();
    for (int h = 0; h < kMaxPartials; ++h) {
        st.partialMinPower[h] = 1e9f;
        st.partialMaxPower[h] = 0.0f;
        st.partialOnsetPower[h] = 0.0;
    }
    st.noteInTuneSamples = st.noteSharpSamples = st.noteFlatSamples = 0;
    st.noteFarSharpSamples = st.noteFarFlatSamples = st.noteSamples = 0;
    st.steadyPitchSamples = st.steadyTimbreSamples = 0;
    a.noteSteadySamples = 0;
    a.notePeakLevel = 0.0f;
    a.noteHistorySlot = -1;
}

void AudioTuner::finishNote() {
    Analysis& a = *m_analysis;
    finishGroupNote();
    a.noteActive = false;
    a.noteHistorySlot = -1;
}

void AudioTuner::finishGroupNote() {
    Analysis& a = *m_analysis;
    if (!a.groupNoteActive) return;
    a.groupNoteActive = false;
    if (a.groupNoteSamples < static_cast<std::int64_t>(m_minAnalysisTime.load() * a.rate)) return;
    TuneNoteStats n = a.groupNote;
    const double samples = static_cast<double>(a.groupNoteSamples);
    n.meanOffset = static_cast<float>(a.groupNoteOffset.mean);
    n.meanAbsOffset = static_cast<float>(a.groupNoteAbs / std::max(1.0, a.groupNoteOffset.weight));
    n.duration = static_cast<float>(samples / a.rate);
    n.stdDevOffset = static_cast<float>(std::sqrt(std::max(0.0, a.groupNoteOffset.variance)));
    n.inTuneRatio = static_cast<float>(a.groupNoteIn / samples);
    n.outTuneRatio = static_cast<float>(a.groupNoteOut / samples);
    n.farOutTuneRatio = static_cast<float>(a.groupNoteFar / samples);
    n.count = 1;
    a.groupNotes.push_back(n);
}

void AudioTuner::finishTuneGroup() {
    Analysis& a = *m_analysis;
    finishGroupNote();
    if (!a.groupActive) return;
    a.groupActive = false;
    const double duration = (a.groupLastPitch - a.groupStart) / a.rate;
    PitchStatsHandler* handler = m_statsHandler.load();
    if (duration > kMinGroupSeconds && handler) {
        const TuneGroupContext context = m_groupContext.read();
        TuneGroupStats g;
        g.timestamp = a.groupTimestamp;
        g.duration = static_cast<float>(duration);
        g.activeDuration = static_cast<float>(a.groupActiveSamples / a.rate);
        const double active = std::max<double>(1.0, static_cast<double>(a.groupActiveSamples));
        g.inTuneRatio = static_cast<float>(a.groupIn / active);
        g.outTuneRatio = static_cast<float>(a.groupOut / active);
        g.farOutTuneRatio = static_cast<float>(a.groupFar / active);
        g.mode = context.mode;
        g.range = context.range;
        g.gapThreshold = m_groupGapTime.load();
        g.temperament.assign(context.temperament, strnlen(context.temperament, sizeof context.temperament));
        g.rootKey = context.rootKey;
        g.transpose = context.transpose;
        g.outputType = context.outputType;
        g.notes = a.groupNotes;
        handler->handleTuneGroup(g);
    }
    a.groupNotes.clear();
    a.st.tuneGroupSamples = 0;
    a.st.inTuneShare = a.st.outTuneShare = a.st.farOutShare = 0.0f;
}

void AudioTuner::writeTrackStep(bool pitched, double note, float level) {
    Analysis& a = *m_analysis;
    if (!m_historyEnabled.load()) return;
    TrackStore& t = *m_tracks;
    const std::int64_t written = t.written.load(std::memory_order_relaxed);
    if (t.startSet.exchange(false, std::memory_order_acq_rel)) {
        a.trackBase = t.nextStart.load(std::memory_order_relaxed);
        a.trackBaseStep = written;
    }
    double end;
    if (m_threaded || m_pushMark.read().hostTime > 0.0) {
        // The newest push tells where the device's timeline meets the host clock; samples it brought that are
        // still unanalysed lie after this step's end.
        const PushMark mark = m_pushMark.read();
        end = mark.hostTime > 0.0
                  ? mark.hostTime -
                        static_cast<double>(std::max<std::int64_t>(0, mark.pushed - a.ingested)) / a.deviceRate
                  : ov::hostTimeSeconds();
        end = std::max(end, a.lastTrackEnd);
    } else {
        const double hopSeconds = std::max(1, a.fftSize / std::clamp(m_overlap.load(), 1, 64)) / a.deviceRate;
        end = a.trackBase + static_cast<double>(written - a.trackBaseStep + 1) * hopSeconds;
    }
    const auto family = static_cast<InstrumentFamily>(m_instrumentFamily.load());
    const bool shown = a.st.isNoteSteady(family, false);
    TrackStore::Step s;
    s.time = end;
    s.level = level;
    s.timbre = a.result.timbre;
    s.pitch[0] = TrackStore::Step::pitchCode(pitched, static_cast<float>(note));
    s.pitch[1] = TrackStore::Step::pitchCode(shown, static_cast<float>(a.st.statisticFor(family).mean));
    a.lastTrackEnd = end;
    t.push(s);
}

}  // namespace QuilAudio
