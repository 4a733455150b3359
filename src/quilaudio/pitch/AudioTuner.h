#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Atomics.h"
#include "base/Clock.h"
#include "base/RingBuffer.h"
#include "base/Snapshot.h"
#include "base/ThreadWrapper.h"
#include "base/Wakeup.h"
#include "quilaudio/pitch/PitchTypes.h"

namespace QuilAudio {

class PitchAnalyzer;
struct PitchAnalyzerParams;
struct PitchFrame;

/// Instrument families; each picks the note statistic that the tuner shows.
enum class InstrumentFamily : std::int32_t { Wind = 0, Strings = 1, Voice = 2 };
/// Which note statistic the in-tune test reads.
enum class TuneStatistic : std::int32_t { Fast = 0, Slow = 1, Medium = 2 };

/// Everything the screens read of the detector, published whole after every analysis step. Note values are
/// fractional note numbers with 69 = A at the reference frequency, without temperament or transposition.
/// Sample counts are in analysis samples (divide by analysisRate for seconds).
struct TunerState {
    using NoteStat = stats::RunCumulantor1DD;
    NoteStat fastNoteStats;     ///< voice family's statistic
    NoteStat mediumNoteStats;   ///< strings family's statistic
    NoteStat slowNoteStats;     ///< wind family's statistic
    double detectedNote = 0.0;  ///< the latest frame's note fed to the statistics; 0 = no pitch
    double onsetNote = 0.0;     ///< mean note over the onset of the current note
    double onsetTimbre = 0.0;   ///< mean timbre over the onset of the current note
    float level = 0.0f;         ///< input level, linear in 16-bit sample units; 0 = silence
    float timbre = -1.0f;       ///< centroid of the partial numbers; negative when none is known
    float consistency = 0.0f;   ///< steady time / consistency time, at most 1
    std::int64_t steadyPitchSamples = 0;
    std::int64_t steadyTimbreSamples = 0;
    std::int64_t tuneGroupSamples = 0;                                  ///< length of the tuning group in progress
    double analysisRate = 44100.0;                                      ///< device rate x calibration / decimation
    float inTuneShare = 0.0f, outTuneShare = 0.0f, farOutShare = 0.0f;  ///< of the group in progress
    // Current note: samples in tune, out of tune and far out (sharp and flat), and its length.
    std::int64_t noteInTuneSamples = 0;
    std::int64_t noteSharpSamples = 0, noteFlatSamples = 0;
    std::int64_t noteFarSharpSamples = 0, noteFarFlatSamples = 0;
    std::int64_t noteSamples = 0;
    bool lastNoteRose = false;  ///< the latest new note lies above the previous one
    bool noiseProfileReady = false;
    /// The current note's first frames only hold the place until a clean frame replaces them in the statistics;
    /// until then its mean still leans towards the attack and the note is never steady.
    bool settling = false;
    bool levelAveraging = false;
    int numPartials = 0;  ///< 0 = no pitch in the latest frame
    Partial partials[kMaxPartials];
    double partialOnsetPower[kMaxPartials] = {};  ///< mean power of partial h+1 over the onset
    float partialMinPower[kMaxPartials] = {};     ///< since the current note began
    float partialMaxPower[kMaxPartials] = {};
    stats::RunCumulantor1D levelAverage;
    std::int64_t analysedSamples = 0;  ///< analysis samples so far

    /// Medium statistic settled loosely and a partial present.
    bool hasNote() const;
    /// The family's statistic (fast for voice, slow otherwise) settled, the note past its settling, and a
    /// partial present.
    bool isNoteSteady(InstrumentFamily family, bool strict) const;
    /// The statistic a family shows (voice fast, strings medium, others slow).
    const NoteStat& statisticFor(InstrumentFamily family) const;
};

/// The pitch detector. The audio input callback feeds it with pushSamples(); an analysis thread (or, when made
/// unthreaded, pushSamples itself) analyses one frame per hop of fftSize / overlap samples, keeps the note
/// statistics, the pitch tracks, the sample and note histories, and hands finished tuning groups to the
/// statistics handler. Screens read `state()`; settings are single values any control thread may store and
/// the analysis picks up at its next step.
class AudioTuner {
public:
    /// `threaded` false: analysis runs inside pushSamples. Makes FFT plans; never on the audio callback.
    AudioTuner(int fftFrameSize, bool threaded, double sampleRate);
    ~AudioTuner();
    AudioTuner(const AudioTuner&) = delete;
    AudioTuner& operator=(const AudioTuner&) = delete;

    // ---- feeding ----
    /// Audio callback (threaded) or the feeding thread (unthreaded). Never allocates or blocks when threaded.
    /// `firstSampleTime` is the host time at which the first sample was captured (or heard, for played audio):
    /// the pitch track is then stamped on the clock of the peaks and the beat marks. Without it (0) a threaded
    /// detector takes the host clock at the push, and an unthreaded one its own time base.
    void pushSamples(int frames, const float* samples, double firstSampleTime = 0.0) noexcept;

    // ---- set-up (control threads) ----
    /// Power of two, 256 to 8192. Applied at the next step.
    void setFFTSize(int size);
    int fftSize() const { return m_fftFrameSize.load(); }
    /// Device rate times calibration. Nothing happens when unchanged; otherwise the analysis is set up afresh.
    void setSampleRate(double rate);
    double sampleRate() const { return m_sampleRate.load(); }
    /// Highest partial frequency analysed (Hz); default 8000.
    void setMaxFrequency(float hz);
    float maxFrequency() const { return m_maxFrequency.load(); }
    /// The notes the detector reads, as the lowest and the highest fundamental (Hz); by default C1 to 4400 Hz.
    /// Nothing reads below the lowest note (a quarter tone of slack), and what lies under it (rumble, a stand's
    /// thumps, the wind) is filtered out of the analysed input. Applied at the next step.
    void setPitchRange(double lowestHz, double highestHz);
    double lowestPitch() const { return m_lowestPitch.load(); }
    double highestPitch() const { return m_highestPitch.load(); }
    /// Samples of recent input kept (rounded up to a power of two).
    void setSampleHistorySize(std::int64_t samples);
    /// Suppresses the statistics (tuning groups, note history) while the application sounds a tone itself;
    /// with a delay above 0 the change takes effect that many seconds of input later.
    void setSuppressed(bool suppressed, double delaySeconds = 0.0);
    bool isSuppressed() const { return m_suppressedNow.load(); }
    /// On: forgets the noise profile and measures the background afresh; off: stops filtering.
    void setNoiseFilterEnabled(bool enabled);
    bool noiseFilterEnabled() const { return m_noiseFilterEnabled.load(); }
    /// On (the default), a long frame of exact digital silence that follows one already analysed, with nothing
    /// that the analysis keeps changed since, is taken as read: its readings are those the analysis would give,
    /// without running it, and exact zeros into filters at rest are taken in as a run rather than sample by
    /// sample. Off analyses every frame and takes in every sample (to compare the two).
    void setRestInSilence(bool on) { m_restInSilence.store(on); }
    /// Long frames taken as read so far (tests and diagnostics).
    std::int64_t framesTakenAsRead() const { return m_framesTakenAsRead.load(); }
    /// Any thread; null = no statistics. The handler runs on the analysis thread.
    void setStatsHandler(PitchStatsHandler* handler) { m_statsHandler.store(handler); }
    /// The context copied into every tuning group.
    void setTuneGroupContext(const TuneGroupContext& context) { m_groupContext.publish(context); }
    /// Offsets from equal temperament (semitones) of the 12 pitch classes above the temperament key; used for
    /// the in-tune test while m_useCustomTemperament is set.
    void setTemperamentOffsets(const std::array<float, 12>& offsets);
    /// Wall clock for the groups' time stamps (seconds since 1970); null = the system clock.
    void setWallClock(const ov::Clock* clock) { m_wallClock.store(clock); }

    // ---- settings read at the next step (any control thread stores) ----
    ov::Relaxed<int> m_overlap{4};
    ov::Relaxed<double> m_referenceFrequency{440.0};
    ov::Relaxed<float> m_levelThresholdDb{10.0f};     ///< level that starts a pitch (dB of 16-bit units)
    ov::Relaxed<float> m_levelHoldThresholdDb{5.0f};  ///< level that keeps one going
    ov::Relaxed<std::int32_t> m_instrumentFamily{0};
    ov::Relaxed<std::int32_t> m_inTuneStatistic{1};
    ov::Relaxed<float> m_inTuneWindow{0.055f};  ///< semitones
    ov::Relaxed<float> m_nearWindow{0.30f};     ///< semitones
    ov::Relaxed<double> m_fastDecay{0.99};
    ov::Relaxed<double> m_mediumDecay{0.9};
    ov::Relaxed<double> m_slowDecay{0.9};
    ov::Relaxed<float> m_steadyCentsLimit{7.0f};
    ov::Relaxed<float> m_consistencyTime{7.0f};    ///< seconds to full consistency
    ov::Relaxed<float> m_minAnalysisTime{0.5f};    ///< steady seconds before a note counts in a group
    ov::Relaxed<float> m_secondSteadyLimit{0.2f};  ///< timbre spread limit
    ov::Relaxed<bool> m_useCustomTemperament{false};
    ov::Relaxed<float> m_temperamentKey{0.0f};  ///< pitch class the temperament is laid on
    ov::Relaxed<bool> m_historyEnabled{true};   ///< pitch tracks and sample history grow while set
    ov::Relaxed<float> m_groupGapTime{1.5f};    ///< seconds without pitch that close a tuning group
    // Requests, each cleared by the analysis when done.
    ov::Relaxed<bool> m_resetStatsRequest{false};
    ov::Relaxed<bool> m_resetHistoryRequest{false};
    ov::Relaxed<bool> m_closeGroupRequest{false};

    // ---- reading (any thread) ----
    TunerState state() const { return m_state.read(); }
    bool hasNote() const { return state().hasNote(); }
    bool isNoteSteady(bool strict) const {
        return state().isNoteSteady(static_cast<InstrumentFamily>(m_instrumentFamily.load()), strict);
    }
    int getNumPartials() const { return state().numPartials; }
    /// How many times the published state has begun to name a note: hasNote() turned true, or another note began
    /// while it held. A screen that reads the state at a slow poll can look at this more often, so that a new
    /// note shows as soon as it is named.
    std::uint32_t notesNamed() const { return m_notesNamed.load(); }
    /// Appends the latest frame's partials; returns their number.
    int copyPartials(std::vector<Partial>& out) const;
    /// Copies the latest power spectrum (up to `capacity` bins) and returns the number of valid bins
    /// (maxFrequency / bin width, down to a multiple of 4, at most 4096). Bin i lies at i x rate / fftSize.
    int getSpectrum(float* out, int capacity) const;

    // Pitch tracks: track 0 holds each frame's own note, track 1 the note the tuner shows (0 when none). At
    // least 100 s are kept.
    int getPitchTrackCount() const;
    /// Pops up to `maxSteps` steps of `track` into `out` (1 value per step: pitch; 2: pitch and timbre), `stride`
    /// values apart; advances the reading position of both tracks. Reader thread: one at a time.
    int readPitchTrack(float* out, int maxSteps, int valuesPerStep, int stride, int track);
    /// Sets the time of the next step's start (unthreaded; threaded tracks follow the host clock) and, when
    /// `clear`, empties the tracks and the sample history.
    void resetPitchTrack(double startSeconds, bool clear);
    bool getPitchTrackValueAt(float& out, int track, double seconds) const;
    bool getPitchTrackEntryAt(PitchTrackEntry& out, int track, double seconds) const;
    /// Copies the steps of `track` whose frames end after `from` and up to the first one that ends after `to`,
    /// oldest first, at most `capacity` of them (the newest when more are held); returns how many.
    int copyPitchTrack(int track, double from, double to, PitchTrackEntry* out, int capacity) const;
    /// How many steps that copy would return now, with room enough; steps added meanwhile may make it more.
    int pitchTrackSteps(double from, double to) const;

    /// Analysis samples written to the sample history so far.
    std::int64_t sampleHistoryWritten() const;
    /// Samples the history holds now: the newest ones, at most its size, none from before its last clearing.
    std::int64_t sampleHistoryHeld() const;
    /// Copies samples [first, first + count) of the history, as far as it still holds them; returns how many
    /// were copied from `first` on (0 when `first` is no longer held).
    int copySampleHistory(std::int64_t first, std::int16_t* out, int count) const;

    // Note history: a ring of 128 notes.
    static constexpr int kNoteHistorySize = 128;
    int noteHistoryCount() const;
    /// Entry `index` (0 = oldest held). False, with startNote and note set to 0, when out of range.
    bool getNoteHistoryEntry(int index, NoteHistoryEntry& out) const;
    void clearNoteHistory();
    void setNoteHistoryEnabled(bool enabled);

    /// Loudness averaging run of the analysis page.
    void startLevelAveraging();
    void stopLevelAveraging();

    /// Overruns of the input ring since construction (samples dropped because the analysis fell behind).
    std::int64_t droppedSamples() const { return m_dropped.load(); }

private:
    struct Analysis;
    void analysisLoop();
    void ingest(const float* samples, int count);
    /// Takes in the run of exact zeros at the start of `samples` (at most `count`, and no further than the next
    /// frame due) while the input's filters are at rest; returns how many it took.
    int ingestZeros(const float* samples, int count, bool keepHistory);
    void configure();
    void step();
    /// Analyses the long frame of this step, or takes a frame of exact silence as read (see setRestInSilence).
    /// Returns the share of the frame's power that the hum left.
    double analyseLongFrame(const PitchAnalyzerParams& p);
    void quickStep();
    /// A long frame's reading of a new note (`note`, from `frame`) names it at once.
    bool namesLowNoteAtOnce(const PitchFrame& r, double note, const std::vector<float>& frame) const;
    /// Copies the newest frame.size() analysis samples into `frame`, and the same before the filter into `raw`.
    void fillFrame(std::vector<float>& frame, std::vector<float>& raw) const;
    /// Takes the learnt mains hum out of a frame just filled, and out of the same sound before the filter; returns
    /// the share of the frame's power left (1 when nothing was taken out).
    double removeHum(std::vector<float>& frame, std::vector<float>* raw) const;
    void takeRequests();
    /// `provisional`: a reading of the short frame, which names a new note before the long frame can but never
    /// settles it.
    void updateNotes(bool pitched, double note, float level, const PitchFrame& frame, bool provisional = false);
    /// Publishes the state and counts a note it begins to name.
    void publishState();
    // The steps of updateNotes, in their order.
    /// A frame without pitch: a gap in the note, which ends it once it lasts.
    void noteGap();
    /// Starts a new note when the frame reads another one (or after a gap) and takes the frame into the current.
    void followNote(double note, double coarse, bool averageFollowsNote);
    /// Adds the middle of the latest frames' extremes to the three note statistics.
    void addToStatistics(double note, double clarity, std::int64_t hop);
    /// Lets the first clean frame of a note replace the ones that only held its place.
    void settleNote(double note, double coarse, const PitchFrame& frame, bool provisional);
    /// The note's onset (its mean note, timbre and partials' power) and its partials' and level's extremes.
    void trackOnset(double note, const PitchFrame& frame, float level);
    /// The steady pitch and timbre times and the consistency; returns whether the note is steady.
    bool updateSteadiness(InstrumentFamily family, std::int64_t hop);
    /// Publishes the note to the note history once it has held long enough, and counts it in tune or not.
    void recordNote(InstrumentFamily family, bool steady, float timbre);
    void makeHighPass(Analysis& a, double lowest);
    /// The analysis settings that the range and the rate give.
    PitchAnalyzerParams rangeParams() const;
    void countInTune(double note);
    void startNote(double note);
    void finishNote();
    void finishGroupNote();
    void finishTuneGroup();
    void writeTrackStep(bool pitched, double note, float level);

    std::unique_ptr<Analysis> m_analysis;  // analysis thread only (or the feeding thread, unthreaded)
    const bool m_threaded;

    ov::Relaxed<int> m_fftFrameSize;
    ov::Relaxed<double> m_sampleRate;
    ov::Relaxed<float> m_maxFrequency{8000.0f};
    ov::Relaxed<double> m_lowestPitch{kDefaultLowestPitch};
    ov::Relaxed<double> m_highestPitch{kDefaultHighestPitch};
    ov::Relaxed<bool> m_noiseFilterEnabled{false};
    ov::Relaxed<bool> m_restInSilence{true};
    ov::Relaxed<std::int64_t> m_framesTakenAsRead{0};
    ov::Relaxed<std::uint32_t> m_notesNamed{0};
    ov::Relaxed<std::uint32_t> m_noiseFilterVersion{0};
    ov::Relaxed<bool> m_suppressRequested{false};
    ov::Relaxed<double> m_suppressDelay{0.0};
    ov::Relaxed<std::uint32_t> m_suppressVersion{0};
    ov::Relaxed<bool> m_suppressedNow{false};
    ov::Relaxed<bool> m_noteHistoryEnabled{true};
    ov::Relaxed<std::uint32_t> m_noteMarkerVersion{0};
    ov::Relaxed<bool> m_levelAveragingOn{false};
    ov::Relaxed<std::uint32_t> m_levelAveragingVersion{0};
    std::atomic<PitchStatsHandler*> m_statsHandler{nullptr};
    std::atomic<const ov::Clock*> m_wallClock{nullptr};
    ov::Snapshot<TuneGroupContext> m_groupContext;
    struct Temperament {
        float offsets[12];
    };
    ov::Snapshot<Temperament> m_temperament;

    // Input from the audio callback.
    ov::RingBuffer<float> m_input;
    ov::Wakeup m_wakeup;
    ov::ThreadWrapper m_thread;
    std::atomic<bool> m_quit{false};
    ov::Relaxed<std::int64_t> m_dropped{0};
    struct PushMark {
        double hostTime;
        std::int64_t pushed;
    };
    ov::Snapshot<PushMark> m_pushMark;
    std::int64_t m_pushed = 0;        // audio thread
    std::int64_t m_pushedAtWake = 0;  // audio thread: m_pushed when the analysis thread was last woken
    /// The count of pushed samples at which the analysis steps next (analysis thread writes, audio thread reads).
    ov::Relaxed<std::int64_t> m_stepDueAt{0};

    // Published results.
    ov::Snapshot<TunerState> m_state;
    struct SpectrumStore;
    std::unique_ptr<SpectrumStore> m_spectrum;
    struct TrackStore;
    std::unique_ptr<TrackStore> m_tracks;
    struct HistoryStore;
    std::unique_ptr<HistoryStore> m_history;
    std::array<ov::Snapshot<NoteHistoryEntry>, kNoteHistorySize> m_noteHistory;
    std::atomic<std::int64_t> m_noteHistoryWritten{0};
    std::atomic<std::int64_t> m_noteHistoryClearMark{0};
};

}  // namespace QuilAudio
