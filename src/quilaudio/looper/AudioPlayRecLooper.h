#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Atomics.h"
#include "base/RingBuffer.h"
#include "base/ThreadWrapper.h"
#include "base/Wakeup.h"
#include "quilaudio/engine/EngineStages.h"

namespace QuilAudio {

class ClipPlayer;
class TakeSink;

enum class LooperCommandType : int {
    Unload = 7,
    RecordStart = 14,
    RecordStop = 15,
    Load = 19,
};

/// A clip held in memory for playback (the pitch detector's input history, say): interleaved frames.
struct MemoryClip {
    std::vector<float> samples;
    int channels = 1;
    double sampleRate = 48000.0;
};

struct LooperCommand {
    LooperCommandType type = LooperCommandType::Unload;
    /// RecordStart: the take's full path (empty: named by the looper); Load: the file to play.
    std::string path;
    /// Load: play this clip instead of a file.
    std::shared_ptr<const MemoryClip> clip;
    int index = -1;
    /// RecordStart: the take's sound goes here instead of a WAV file at `path` (which then only names the take).
    std::shared_ptr<TakeSink> sink;
    /// RecordStart: host seconds before which what was captured is not part of the take. A busy machine hands
    /// the engine its input late, in a burst; the take begins with the sound of the moment it was asked for, not
    /// with the backlog that came first.
    double captureFrom = -std::numeric_limits<double>::infinity();
    /// RecordStop: host seconds up to which what was captured is part of the take. A take stopped while the
    /// sound of its last moments is still on its way (a backlog) records on until that sound has come.
    double captureUntil = -std::numeric_limits<double>::infinity();
};

/// Records takes and plays one clip: the engine's recording looper, and the looper inside each file player.
///
/// Recording: the audio callback hands its blocks to recordSamples(), which copies them into a ring and wakes the
/// writer thread; the writer alone touches the file, a 32-bit float WAV whose header it refreshes every second, so
/// that a take cut off by a crash plays up to its last second. A write that fails (disk full) ends the take with
/// the part written kept and the reason in lastError().
///
/// Playback: the read-ahead thread decodes the clip (any format AudioFileReader knows), converts it to the
/// engine's rate, loops it with a crossfade at the seam, time-stretches and pitch-shifts it when asked, and fills
/// a ring of stereo frames stamped with their clip positions; renderFile() only copies from that ring. Positions
/// are in frames of the engine's rate, on the same sample clock as everything else the engine renders.
///
/// Threads: "control" is one thread (the main thread); "audio" is the engine's callback (or the one thread a test
/// uses for it). Nothing on the audio side allocates, frees, blocks or touches a file.
class AudioPlayRecLooper final : public LooperStage, public FilePlayerStage {
public:
    static constexpr std::size_t kRecordRingSamples = std::size_t{1} << 21;
    static constexpr std::size_t kPlayRingFrames = std::size_t{1} << 14;
    static constexpr int kChunkFrames = 512;
    /// A take's sound whose next block was captured this much later than its frames so far reach (frames were
    /// lost: the server held the stream) ends before that block, as at a stream that opens anew. Late sound that
    /// comes in full (a busy machine's backlog) keeps its place on the capture clock and ends nothing.
    static constexpr double kLostSoundSeconds = 0.3;
    /// How far the capture clock may drift from the take's frames, in seconds a second (a slow device).
    static constexpr double kCaptureDriftAllowance = 500e-6;
    /// A take's `captureFrom` or `captureUntil` that lies further ahead of the blocks' capture times than any
    /// backlog is on another clock than theirs, and is not used.
    static constexpr double kLongestBacklogSeconds = 5.0;
    static constexpr int kLoopCrossfadeFrames = 256;
    static constexpr int kLoopFadeFrames = 64;

    /// Who runs the playback read-ahead: its own thread, or the caller through readAheadOnce() (a test that
    /// sets the order of the two sides itself).
    enum class ReadAhead { OwnThread, Caller };

    /// `sampleRate` is the engine's; `name` names the threads.
    explicit AudioPlayRecLooper(double sampleRate, const std::string& name = "looper",
                                ReadAhead readAhead = ReadAhead::OwnThread);
    ~AudioPlayRecLooper() override;
    AudioPlayRecLooper(const AudioPlayRecLooper&) = delete;
    AudioPlayRecLooper& operator=(const AudioPlayRecLooper&) = delete;

    // ---- commands and settings, control thread ----
    /// RecordStart, RecordStop, Load (a path or a memory clip), Unload.
    void postCommand(const LooperCommand& command);
    void setSessionPath(const std::string& path);
    void setRecordPath(const std::string& path);
    std::string sessionPath() const;
    std::string recordPath() const;
    /// Channels of the next take: 1 (the left input) or 2.
    void setChannelCount(int channels);
    int channelCount() const { return m_channelCount.load(); }
    /// Beats per bar for loop timing, clamped to 1..128.
    void setBeatsPerBar(int beats);
    int beatsPerBar() const { return m_beatsPerBar.load(); }
    /// Prefix of the takes the looper names itself ("Session").
    void setBaseName(const std::string& name);
    /// The engine's rate, for the next load and take; call while the engine is stopped.
    void setSampleRate(double rate);

    /// Playback speed is 1 / ratio (1: as recorded). Any thread. While playing, a change is heard once the
    /// read-ahead has played out; while stopped it applies from the next frame played.
    void setTimeStretchScale(double ratio);
    void setTimeStretchEnabled(bool on) {
        if (on != m_stretchEnabled.load()) m_stretchEnabled.store(on), m_speedVersion.add(1);
    }
    /// Pitch shift in cents. Any thread.
    void setPitchCents(double cents);
    /// The loop in engine frames; the read-ahead follows it, joining its end to its start without a gap. Any
    /// thread. A change while playing refills the read-ahead from the playing position.
    void setLoop(bool enabled, double startFrame, double lengthFrames) noexcept;

    // ---- state, any thread ----
    double sampleRate() const { return m_sampleRate.load(); }
    /// Rate of the loaded clip's own data (0: nothing loaded).
    double clipSampleRate() const { return m_clipSampleRate.load(); }
    /// Length of the loaded clip in engine frames; 0 while nothing is loaded.
    double lengthFrames() const { return m_lengthFrames.load(); }
    bool fileLoaded() const { return m_fileLoaded.load(); }
    /// Why the last load failed (empty after a successful one).
    std::string lastLoadError() const;
    bool playing() const { return m_playing.load(); }
    bool recordRequested() const { return (m_request.load() & 1) != 0; }
    void endTakeAtStreamRestart() noexcept override;
    /// A take is open on the audio or the writer side (set from the first block until its file is closed).
    bool recordingActive() const { return m_takesStarted.load() != m_takesFinished.load(); }
    bool isRecording() const override { return recordRequested() || recordingActive(); }
    /// Seconds of the take being recorded; 0 when idle.
    double getCurrentChunkSeconds() const;
    /// The take named by the last RecordStart.
    std::string getLastRecordedFile() const;
    /// Why the last take ended early or could not start (empty when it did not).
    std::string lastRecordError() const;
    /// Any thread: host seconds at which the newest frame handed to recordSamples() was captured, whether or not a
    /// take runs (NaN before any block). Against the clock it tells how late the sound comes now.
    double capturedUpTo() const { return m_capturedUpTo.load(); }
    /// Frames the audio side could not hand to the writer because its ring was full.
    std::uint64_t droppedRecordFrames() const { return m_droppedFrames.load(); }
    /// Loop length in seconds.
    double loopLengthSeconds() const;

    /// Any thread: the read-ahead holds `frames` frames for the audio side, or has reached the clip's end. For
    /// callers that render faster than real time (offline mixing, tests).
    bool playbackReady(int frames) const;
    /// With ReadAhead::Caller: one pass of the read-ahead on the calling thread, which stands for its thread.
    void readAheadOnce();

    /// Control thread: waits until every take posted so far is closed and the last load is done, at most
    /// `seconds`; true when it is so.
    bool waitUntilIdle(double seconds);

    // ---- audio thread ----
    /// A block of what is to be recorded (right may equal left), whose first frame was captured at `hostTime`
    /// (host seconds); ignored while no take runs.
    void recordSamples(const float* left, const float* right, int frames, double hostTime = 0.0) noexcept;
    /// Adds the block's playback into left and right.
    void renderFile(float* left, float* right, int frames) noexcept;
    /// Clip position (engine frames) of the next frame to play.
    double filePosition() const noexcept override { return m_position.load(); }
    /// Clip frames that `frames` output frames advance at the current speed.
    double fileFramesFor(int frames) const noexcept override;
    void locateFile(double frame) noexcept override;
    bool isPlayRequested() const noexcept override { return m_playRequested.load(); }
    void setPlayRequested(bool on) noexcept override;
    /// The engine starts: playback is located to its start and nothing stale stays in the rings.
    void resetLooper() noexcept override;
    bool reachedEnd() const noexcept override;
    void followWhileStopped() noexcept override;

    // The engine's stages (audio thread): the same as above.
    void recordSamples(const float* left, const float* right, int frames, const EngineBlock& block) noexcept override {
        recordSamples(left, right, frames, block.inputHostTime);
    }
    void renderPlayback(float* left, float* right, int frames, const EngineBlock&) noexcept override {
        renderFile(left, right, frames);
    }
    void renderFile(float* left, float* right, int frames, const EngineBlock&) noexcept override {
        renderFile(left, right, frames);
    }
    /// The player joins the loop's end to its start itself.
    bool followLoop(bool on, double startFrame, double lengthFrames) noexcept override {
        setLoop(on, startFrame, lengthFrames);
        return true;
    }

private:
    friend class ClipPlayer;

    struct TakeEvent {
        bool start = false;
        int channels = 1;
        std::uint64_t takeId = 0;
        std::uint64_t frameCount = 0;  // frames pushed before the event
        double hostTime = 0.0;         // start: when the take's first frame was captured
    };
    struct PendingTake {
        std::uint64_t id = 0;
        std::string path;
        std::shared_ptr<TakeSink> sink;
    };

    void writerLoop();
    void drainTakes();
    void forgetUnstartedTakes();
    void failTake(const std::string& reason);
    std::string nameTake();

    // Settings and state shared between threads.
    ov::Relaxed<double> m_sampleRate;
    ov::Relaxed<int> m_channelCount{1};
    ov::Relaxed<int> m_beatsPerBar{4};
    // The take asked for and whether it should run, as one word (id << 1 | on), so that the audio side reads
    // the two together: a take once turned off never runs again, a new take has a new id.
    std::atomic<std::uint64_t> m_request{0};
    ov::Relaxed<std::uint64_t> m_takesStarted{0};
    ov::Relaxed<std::uint64_t> m_takesFinished{0};
    ov::Relaxed<std::uint64_t> m_takeFrames{0};
    ov::Relaxed<std::uint64_t> m_droppedFrames{0};
    ov::Relaxed<double> m_capturedUpTo{std::numeric_limits<double>::quiet_NaN()};
    ov::Relaxed<double> m_captureFrom{-std::numeric_limits<double>::infinity()};   // of the take asked for last
    ov::Relaxed<double> m_captureUntil{-std::numeric_limits<double>::infinity()};  // of the stop asked for last
    ov::Relaxed<double> m_clipSampleRate{0.0};
    ov::Relaxed<double> m_lengthFrames{0.0};
    ov::Relaxed<bool> m_fileLoaded{false};
    ov::Relaxed<bool> m_playing{false};
    ov::Relaxed<bool> m_playRequested{false};
    ov::Relaxed<double> m_position{0.0};
    ov::Relaxed<double> m_stretchRatio{1.0};
    ov::Relaxed<bool> m_stretchEnabled{true};
    ov::Relaxed<double> m_pitchCents{0.0};
    ov::Relaxed<bool> m_loopEnabled{false};
    ov::Relaxed<double> m_loopStart{0.0};
    ov::Relaxed<double> m_loopLength{0.0};
    ov::Relaxed<std::uint32_t> m_loopVersion{0};
    ov::Relaxed<std::uint32_t> m_speedVersion{0};

    mutable std::mutex m_lock;  // paths, names and errors; never taken by the audio thread
    std::string m_sessionPath;
    std::string m_recordPath;
    std::string m_baseName = "Session";
    std::string m_lastRecordedFile;
    std::string m_recordError;
    std::deque<PendingTake> m_pendingTakes;  // takes asked for
    std::uint64_t m_takesPosted = 0;
    // Who decided the fate of the newest take decided so far (id << 1 | began): the audio side when it begins
    // a take, the writer when it gives up one that was turned off before any block. Whoever changes it first
    // wins, so a take is never both begun and forgotten.
    std::atomic<std::uint64_t> m_decided{0};

    // Audio side of recording.
    ov::RingBuffer<float> m_recordRing{kRecordRingSamples};
    ov::RingBuffer<TakeEvent> m_takeEvents{64};
    bool m_rtRecording = false;
    std::uint64_t m_rtTake = 0;
    bool m_rtClaimed = false;  // a take begun whose start is not yet handed to the writer
    int m_rtChannels = 1;
    std::uint64_t m_framesPushed = 0;
    double m_rtTakeHostTime = 0.0;         // when the running take's first frame was captured
    std::uint64_t m_rtTakeFirstFrame = 0;  // m_framesPushed then

    // Writer side.
    struct WriterState;
    std::unique_ptr<WriterState> m_writer;
    ov::Wakeup m_writerWake;
    std::atomic<bool> m_quit{false};
    ov::ThreadWrapper m_writerThread;

    std::unique_ptr<ClipPlayer> m_player;
};

}  // namespace QuilAudio
