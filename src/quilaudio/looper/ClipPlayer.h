#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Atomics.h"
#include "base/RingBuffer.h"
#include "base/ThreadWrapper.h"
#include "base/Wakeup.h"

typedef struct soxr* soxr_t;
namespace RubberBand {
class RubberBandStretcher;
}

namespace QuilAudio {

class AudioFileReader;
class AudioPlayRecLooper;
struct LooperCommand;

/// The playback half of AudioPlayRecLooper: its read-ahead thread and the audio-side copy out of the ring.
/// Settings (speed, pitch, loop, play request) live in the owner. Threads as the owner's methods say.
class ClipPlayer {
public:
    static constexpr std::size_t kRingSamples = std::size_t{1} << 14;  // 8192 stereo frames

    /// Without `ownThread` nothing reads ahead until the owner calls readAhead().
    ClipPlayer(AudioPlayRecLooper& owner, const std::string& name, bool ownThread = true);
    ~ClipPlayer();

    /// Control thread: Load and Unload.
    void post(const LooperCommand& command);
    std::string lastLoadError() const;
    /// Control thread: no command waits for the read-ahead thread.
    bool idle() const;

    /// Any thread: `frames` frames wait in the ring, or the read-ahead has reached the clip's end.
    bool ready(int frames) const;

    /// One pass of the read-ahead: commands, then as much as the ring takes. The read-ahead thread, or the
    /// owner's one thread for it when there is none.
    void readAhead();
    bool hasThread() const { return m_ownThread; }

    // Audio thread.
    void render(float* left, float* right, int frames) noexcept;
    /// Audio thread: the clip has played to its end.
    bool atEnd() const noexcept { return m_atEnd; }
    void locate(double frame) noexcept;
    void reset() noexcept;
    /// Takes in a new load, and a change of loop or speed: the read-ahead is made again for them. Each block,
    /// also while nothing plays.
    void followSettings() noexcept;
    /// Play is about to start: read-ahead made before the last change of loop or speed is read again.
    void startPlaying() noexcept;

private:
    struct Chunk {
        std::uint32_t loadGen = 0;
        std::uint32_t locateSeq = 0;
        std::uint32_t frames = 0;
        bool end = false;
        double position = 0.0;  // clip position of the chunk's first frame
        double step = 1.0;      // clip frames per output frame
    };
    struct Loop {
        bool on = false;
        std::int64_t start = 0, end = 0, crossfade = 0;
    };

    // Audio side.
    void dropCurrentChunk() noexcept;

    // Read-ahead thread.
    void run();
    void takeCommands();
    void load(const LooperCommand& command);
    void unload();
    void restart(double position);
    void fill();
    bool stretching() const;
    Loop currentLoop() const;
    void sourceRestart(std::int64_t position);
    int sourceRead(float* stereo, int frames);
    int readSegment(float* stereo, int maxFrames, std::int64_t& position);
    bool pushChunk(const float* stereo, int frames, double position, double step, bool end);
    bool produceStraight();
    bool produceStretched();

    AudioPlayRecLooper& m_owner;
    const bool m_ownThread;

    // Control to read-ahead.
    mutable std::mutex m_lock;
    std::deque<LooperCommand> m_commands;
    std::string m_loadError;
    ov::Relaxed<int> m_busy{0};

    // Read-ahead to audio.
    ov::RingBuffer<float> m_frames{kRingSamples};
    ov::RingBuffer<Chunk> m_chunks{1024};
    std::atomic<std::uint32_t> m_loadGen{0};
    std::atomic<std::uint32_t> m_locateSeq{0};
    ov::Relaxed<double> m_locateTarget{0.0};
    ov::Wakeup m_wake;
    std::atomic<bool> m_quit{false};
    ov::Relaxed<bool> m_fillEnded{false};
    // How far the read-ahead is ahead of the audio side since the last locate, for ready().
    std::atomic<std::uint32_t> m_filledSeq{0};
    ov::Relaxed<std::int64_t> m_freshPushed{0};
    ov::Relaxed<std::int64_t> m_freshConsumed{0};

    // Audio side.
    std::uint32_t m_acceptLoad = 0;
    std::uint32_t m_acceptSeq = 0;
    Chunk m_chunk;
    std::uint32_t m_chunkOffset = 0;
    bool m_haveChunk = false;
    bool m_atEnd = false;
    std::uint32_t m_loopVersion = 0;  // the loop and speed that the accepted read-ahead was asked for with
    std::uint32_t m_speedVersion = 0;
    bool m_rtPlaying = false;  // the clip played to its end; a locate or a load starts it again

    // Read-ahead side.
    std::unique_ptr<AudioFileReader> m_reader;
    std::int64_t m_clipLength = 0;  // engine frames
    double m_rateRatio = 1.0;       // engine frames per file frame
    soxr_t m_soxr = nullptr;
    bool m_readerEnded = false;
    bool m_soxrFlushed = false;
    std::vector<float> m_fileBuffer;  // file frames, as the file has them
    std::vector<float> m_stereoIn;    // file frames made stereo, waiting for the resampler
    std::size_t m_stereoInPos = 0;
    std::int64_t m_readPos = 0;    // clip position of the next frame sourceRead gives
    std::int64_t m_vpos = 0;       // clip position of the next frame readSegment gives
    std::vector<float> m_pending;  // crossfaded seam, stereo
    std::size_t m_pendingPos = 0;
    std::int64_t m_pendingStart = 0;
    std::int64_t m_afterPending = 0;
    int m_fadeIn = 0;
    std::uint32_t m_seenSeq = 0;
    std::uint32_t m_fillLoad = 0;
    bool m_ended = false;
    bool m_wasStretching = false;
    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    double m_outPos = 0.0;
    std::int64_t m_dropOutput = 0;
    bool m_stretchInputEnded = false;
    std::vector<float> m_work, m_workA, m_workB;
    std::vector<float> m_planar[2];

    ov::ThreadWrapper m_thread;
};

}  // namespace QuilAudio
