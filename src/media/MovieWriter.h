#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/VideoFrame.h"
#include "quilaudio/looper/TakeSink.h"

namespace ov {

/// Writes a video take: the camera's pictures and the recording looper's sound, lined up on the host clock, as
/// H.264 and AAC in a fragmented QuickTime movie. The movie is valid as it grows (a fragment each half second), so
/// that a take cut off by a kill or a full disk plays up to its last fragment. It is written to a hidden name beside
/// its own and put in place when it ends, whether or not every write succeeded, so that what was written is kept.
///
/// Threads: prepare() on the control thread; pushFrame() on the camera's thread (it never waits for the encoder:
/// with the queue full the picture is dropped and counted); open, write and close (the take sink) on the looper's
/// writer thread. Encoding and writing run on a thread of the writer's own.
class MovieWriter final : public QuilAudio::TakeSink {
public:
    struct Settings {
        std::filesystem::path path;  ///< where the movie ends up
        int width = 1280;
        int height = 720;
        double framesPerSecond = 30.0;
        int audioBitRate = 128000;
        /// The picture held still against a shaking camera (VideoStabilizer): each picture gives up a small margin
        /// and is scaled back to the movie's size.
        bool steady = false;
    };
    /// Seconds of sound a fragment holds at most, and the pictures between two key frames.
    static constexpr double kFragmentSeconds = 0.5;
    /// Pictures waiting for the encoder, at most.
    static constexpr std::size_t kFrameQueue = 45;

    explicit MovieWriter(Settings settings);
    ~MovieWriter() override;
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    /// Finds the encoders; false, with the reason, when this machine has none for the picture or the sound.
    bool prepare(std::string& error);
    /// The name the movie has while it is written.
    static std::filesystem::path temporaryPath(const std::filesystem::path& path);
    /// Movies of `folder` cut off before they were put in place (the program was killed) get their own names
    /// back, unless something else took the name. The names given back.
    static std::vector<std::filesystem::path> recoverCutOff(const std::filesystem::path& folder);

    /// A picture for the take; those taken before its first sound are left out.
    void pushFrame(const std::shared_ptr<const VideoFrame>& frame);

    // TakeSink
    bool open(int channels, int sampleRate, double firstFrameHostTime) override;
    bool write(const float* interleaved, std::int64_t frames) override;
    bool close() override;
    std::string error() const override;

    /// Any thread: the take has ended and its movie is in place (or nothing was written).
    bool finished() const { return m_finished.load(); }
    /// Pictures left out because the encoder fell behind.
    std::uint64_t droppedFrames() const { return m_dropped.load(); }
    std::uint64_t framesWritten() const { return m_framesWritten.load(); }
    /// Pictures waiting for the encoder now.
    std::size_t queuedFrames() const {
        std::lock_guard lock(m_lock);
        return m_frames.size();
    }
    const Settings& settings() const { return m_settings; }
    /// The picture encoder in use (after prepare()).
    std::string videoEncoderName() const { return m_videoEncoderName; }

private:
    struct Encoder;
    void encoderLoop();
    void fail(const std::string& reason);

    Settings m_settings;
    std::string m_videoEncoderName;
    std::unique_ptr<Encoder> m_encoder;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<const VideoFrame>> m_frames;
    std::deque<std::vector<float>> m_sound;
    bool m_opened = false;
    bool m_closing = false;
    int m_channels = 0;
    int m_sampleRate = 0;
    double m_startHostTime = 0.0;
    std::string m_error;

    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_framesWritten{0};
    std::thread m_thread;
};

}  // namespace ov
