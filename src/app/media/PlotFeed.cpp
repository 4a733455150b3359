/*
 * Gathers what the plots draw into one snapshot: both peak rings, the tuner's state, pitch steps,
 * metronome clicks and the cached file peaks. Within one frame time snapshot() hands out the same
 * object again; after that it refills a spare that nobody holds, so a reader's data do not change
 * under it. fill() copies the rings first, because their times set the range for pitch and clicks.
 * The revision tells readers whether the contents differ from the previous snapshot.
 */
#include "app/media/PlotFeed.h"

#include <algorithm>
#include <cmath>

#include "base/Clock.h"
#include "media/WaveformPeakGenWrap.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/engine/WaveformPeakGen.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

namespace {

// More clicks than this never fit a plot's span (a 43 s history at 600 beats a minute and 8 subdivisions is fewer).
constexpr int kMaxBeats = 1024;
// The shortest hop of the detector (128 samples at 48 kHz) over the long history, with room.
constexpr int kMaxPitchSteps = 1 << 15;
// Steps that the detector may add between counting the span's steps and copying them.
constexpr int kPitchStepMargin = 64;

// Both vectors grow to the ring's capacity before the copy and are cut to the n peaks copied.
// Shrinking keeps their memory, so a reused snapshot need not allocate again.
void copyRing(QuilAudio::WaveformPeakGen& gen, PeakSeries& out) {
    out.capacity = gen.peakCount();
    out.samplesPerPeak = gen.samplesPerPeak();
    out.sampleRate = gen.sampleRate();
    out.logScale = gen.logScale.load();
    out.filling = gen.droppedPeaks() == 0;
    out.values.resize(static_cast<std::size_t>(out.capacity));
    out.times.resize(static_cast<std::size_t>(out.capacity));
    const int n = gen.copyPeaks(out.values.data(), out.times.data(), out.capacity);
    out.values.resize(static_cast<std::size_t>(n));
    out.times.resize(static_cast<std::size_t>(n));
}

}  // namespace

// Finds the first step later than `time`, so a step's time counts as its end. With steps at 1.0,
// 1.1 and 1.2 the average span is 0.1: 0.95 gives the step at 1.0, 0.85 is too early, and 1.2 is
// refused because no step lies after it. A single step has span 0, so nothing is found. The
// negated comparisons also refuse NaN.
bool PitchSeries::at(double time, QuilAudio::PitchTrackEntry& out) const {
    if (steps.empty() || !(time < steps.back().time)) return false;
    const double span = steps.size() > 1 ? (steps.back().time - steps.front().time) / (steps.size() - 1.0) : 0.0;
    if (!(time >= steps.front().time - span)) return false;
    const auto it = std::upper_bound(steps.begin(), steps.end(), time,
                                     [](double t, const QuilAudio::PitchTrackEntry& e) { return t < e.time; });
    out = *it;
    return true;
}

int FilePeaks::levels(int first, int count, float* out) const {
    if (!cache || first < 0 || count <= 0) return 0;
    return cache->getCachedMags(first, count, 0, out);
}

// On false both outputs keep their old values. A positive note is shifted to the tuner's
// reference: at 442 Hz the shift is 12 * log2(442 / 440), about 0.08, so note 69 becomes about
// 68.92. Zero and negative values pass through unshifted.
bool FilePeaks::pitchAt(double seconds, float& pitchOut, float& timbre) const {
    if (!cache || !pitch) return false;
    float p = 0.0f, t = -1.0f;
    if (cache->getCachedPitchAtTime(seconds, 0, &p, &t) != 1) return false;
    // Cached pitches are note numbers against 440 Hz.
    if (p > 0.0f && std::fabs(referenceHz - 440.0) > 0.01)
        p = static_cast<float>(p - 12.0 * std::log2(referenceHz / 440.0));
    pitchOut = p;
    timbre = t;
    return true;
}

EnginePlotFeed::EnginePlotFeed(QuilAudio::AudioMixEngine& engine, QuilAudio::AudioTuner& tuner, const Clock& clock,
                               const WaveformPeakGenWrap* cache)
    : m_engine(engine), m_tuner(tuner), m_clock(clock), m_cache(cache) {}

EnginePlotFeed::~EnginePlotFeed() = default;

// Dropping the latest snapshot makes the next call refill even within the same frame, and raises
// the revision. Without a cache both flags stay false.
void EnginePlotFeed::setCacheReady(bool peaks, bool pitch) {
    m_peaksReady = peaks && m_cache;
    m_pitchReady = pitch && m_cache;
    m_latest.reset();
}

std::shared_ptr<const PlotSnapshot> EnginePlotFeed::snapshot() {
    const double now = m_clock.now();
    // The last test handles a clock that steps back: a snapshot taken at 100 is not reused at 90.
    if (m_latest && now - m_latest->takenAt < kFrameSeconds && now >= m_latest->takenAt) return m_latest;
    std::shared_ptr<PlotSnapshot> next;
    for (auto& spare : m_spare) {
        // A count of 1 means that only the spare list holds it; the latest snapshot has a second
        // owner in m_latest and is passed over.
        if (spare.use_count() == 1) {
            next = spare;
            break;
        }
    }
    if (!next) {
        next = std::make_shared<PlotSnapshot>();
        next->beats.reserve(kMaxBeats);
        // At most four are kept for reuse. A further one is freed when its last holder lets go.
        if (m_spare.size() < 4) m_spare.push_back(next);
    }
    next->takenAt = now;
    fill(*next);
    const PlotSnapshot& d = *next;
    // A small summary stands for the whole contents, which avoids comparing the arrays. While
    // sizes, newest times and the other fields stay equal, the revision stays too, although
    // takenAt moves on.
    Contents contents;
    contents.liveHeld = d.live.held();
    contents.historyHeld = d.history.held();
    contents.liveNewest = d.live.times.empty() ? 0.0 : d.live.times.back();
    contents.historyNewest = d.history.times.empty() ? 0.0 : d.history.times.back();
    contents.steps = static_cast<int>(d.pitch.steps.size());
    contents.lastStep = d.pitch.steps.empty() ? 0.0 : d.pitch.steps.back().time;
    contents.beats = static_cast<int>(d.beats.size());
    contents.lastBeat = d.beats.empty() ? 0.0 : d.beats.back().time;
    contents.analysed = d.tuner.analysedSamples;
    contents.file = d.file.cache;
    contents.filePeaks = d.file.peakCount;
    contents.filePitch = d.file.pitch;
    if (!(contents == m_contents) || !m_latest) ++m_revision;
    m_contents = contents;
    next->revision = m_revision;
    m_latest = next;
    return m_latest;
}

void EnginePlotFeed::fill(PlotSnapshot& s) {
    copyRing(m_engine.livePeakGen(), s.live);
    copyRing(m_engine.historyPeakGen(), s.history);
    s.tuner = m_tuner.state();

    // The pitch and the clicks over everything either ring holds, to a second past its newest peak.
    double from = 0.0, to = 0.0;
    bool any = false;
    for (const PeakSeries* ring : {&s.live, &s.history}) {
        if (ring->times.empty()) continue;
        // The range begins one peak's width before the oldest peak. A live ring of 10 to 20 s at
        // 0.1 s a peak gives 9.9 to 21; a history of 5 to 19 s at 0.5 s gives 4.5 to 20; together
        // they give 4.5 to 21.
        const double a = ring->times.front() - ring->secondsPerPeak();
        const double b = ring->times.back() + 1.0;
        from = any ? std::min(from, a) : a;
        to = any ? std::max(to, b) : b;
        any = true;
    }
    // Room for the steps of the span (about two thousand at the usual hop), not for the most it could hold.
    const int room = any ? std::min(kMaxPitchSteps, m_tuner.pitchTrackSteps(from, to) + kPitchStepMargin) : 0;
    s.pitch.steps.resize(static_cast<std::size_t>(room));
    // The count may be out of date by now, so the copy is bounded by `room` and the vector is then
    // cut to what arrived: 2000 counted steps make room for 2064.
    const int steps = room > 0 ? m_tuner.copyPitchTrack(0, from, to, s.pitch.steps.data(), room) : 0;
    s.pitch.steps.resize(static_cast<std::size_t>(steps));

    s.hasMetronome = true;
    s.beats.resize(kMaxBeats);
    const int beats = any ? m_engine.metronome().getBeatMarks(s.beats.data(), kMaxBeats, from, to) : 0;
    s.beats.resize(static_cast<std::size_t>(std::max(0, beats)));

    FilePeaks& f = s.file;
    // A reused snapshot may still carry an earlier cache, so the description starts empty.
    f = FilePeaks{};
    // Cached pitch is offered only along with cached peaks, even when the pitch alone is ready.
    if (m_cache && m_peaksReady) {
        f.cache = m_cache;
        f.pitch = m_pitchReady;
        f.peakCount = m_cache->cachedPeakCount();
        // The lower bound of 1 here and the 44100 fallback below keep both values positive for
        // readers that divide by them.
        f.samplesPerPeak = std::max(1, m_cache->cachedTimeDecimation());
        f.sampleRate = m_cache->cachedSampleRate() > 0 ? m_cache->cachedSampleRate() : 44100.0;
        f.logScale = m_cache->logScale();
        f.magnitude = m_cache->isMagActual();
        f.referenceHz = m_tuner.m_referenceFrequency.load();
    }
}

}  // namespace ov
