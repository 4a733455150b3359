#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/VideoFrame.h"

namespace ov {

/// Whether a file is a movie by its name: mov, m4v or mp4, in any case.
bool isMovieFile(const std::filesystem::path& path);

/// Converts pictures for the screen: to BGRA at a given size, keeping one scaler between calls. One thread.
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;
    /// The picture at `width` × `height` in BGRA; null when it can't be converted.
    std::shared_ptr<VideoFrame> toBgra(const VideoFrame& frame, int width, int height);

private:
    struct Scaler;
    std::unique_ptr<Scaler> m_scaler;
};

/// The pictures of a movie, for showing one at the play position: a thread of its own decodes ahead of the
/// position asked for, seeks when it jumps back or far ahead, and leaves the picture for that position, in BGRA at
/// the size asked for, in one slot. The sound is not its business (the file player plays it).
///
/// show() and the reads from any thread; the decoding runs on the object's own thread.
class MovieFrames {
public:
    /// Jumps further ahead than this are sought rather than decoded through.
    static constexpr double kSeekAheadSeconds = 1.0;

    MovieFrames();
    ~MovieFrames();
    MovieFrames(const MovieFrames&) = delete;
    MovieFrames& operator=(const MovieFrames&) = delete;

    /// Opens the movie's picture; false, with the reason, when it has none that can be decoded.
    bool open(const std::filesystem::path& movie, std::string& error);
    void close();
    bool isOpen() const { return m_open.load(); }
    /// The movie's picture size.
    int width() const { return m_width.load(); }
    int height() const { return m_height.load(); }
    /// The movie has a sound track too.
    bool hasSound() const { return m_hasSound.load(); }

    /// The one view that follows the picture at a time, so that two views never pull it two ways (each at its own
    /// size): the last to take it, until it gives it back. A view that doesn't hold it keeps what it last showed,
    /// and takes it up again once it is free. Views are opaque tokens; main thread.
    void takeFollower(const void* view) { m_follower = view; }
    void giveBackFollower(const void* view) {
        if (m_follower == view) m_follower = nullptr;
    }
    /// Whether `view` follows the picture now, taking it when it is free.
    bool follows(const void* view) {
        if (!m_follower) m_follower = view;
        return m_follower == view;
    }

    /// The picture to show is the one at `seconds` of the movie, `width` × `height` pixels.
    void show(double seconds, int width, int height);
    /// The latest picture decoded for show() (null before the first), and the movie time it belongs to.
    std::shared_ptr<const VideoFrame> frame() const;
    /// Waits until the picture for the last show() is in the slot, at most `seconds`; for tests and benchmarks.
    bool waitForFrame(double seconds) const;

private:
    struct Decoder;
    void run();

    std::unique_ptr<Decoder> m_decoder;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_wake;
    double m_want = 0.0;
    int m_wantWidth = 0, m_wantHeight = 0;
    std::uint64_t m_request = 0;  // show() calls so far
    std::uint64_t m_served = 0;   // the request the slot answers
    std::shared_ptr<const VideoFrame> m_frame;
    const void* m_follower = nullptr;
    bool m_quit = false;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_width{0}, m_height{0};
    std::atomic<bool> m_hasSound{false};
    std::thread m_thread;
};

}  // namespace ov
