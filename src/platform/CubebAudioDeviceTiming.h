#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ov {

/// When the output stream's frames are heard, on the host clock.
///
/// The server tells, when asked, which of the stream's frames is being heard at that moment (its position). One
/// such reading fixes the host time at which the stream's frame 0 was heard (its origin); every block's
/// presentation time follows from its frame position by the sample rate, whatever the queue holds at the moment
/// the block is asked for. A latency figure read at some moment would not: it is the latency of the last frame
/// written, and the queue drains and refills between blocks.
///
/// Until the first reading (a stream just opened, not yet playing) the origin is guessed: the first block is
/// heard after the sink's own latency as the previous stream found it, since a new stream's buffer is filled at
/// once when it starts.
///
/// `noteFirstBlock` and `latencyAt` are for the real-time thread: they never block. `notePosition` is for the one
/// thread that asks the server. `reset` only while no callback runs.
class OutputTimeline {
public:
    /// A new stream at `rate`; the sink latency learnt from the last stream is kept.
    void reset(int rate) {
        m_rate = rate > 0 ? double(rate) : 48000.0;
        m_origin.store(kUnknown, std::memory_order_relaxed);
        m_firstBlockTime.store(kUnknown, std::memory_order_relaxed);
        m_measured.store(false, std::memory_order_relaxed);
    }

    /// Real-time thread, the stream's first block, called at `hostTime`.
    void noteFirstBlock(double hostTime) {
        m_firstBlockTime.store(hostTime, std::memory_order_relaxed);
        if (!m_measured.load(std::memory_order_relaxed)) {
            m_origin.store(hostTime + m_sinkLatency.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
    }

    /// Measuring thread: frame `position` of the stream was being heard at `hostTime`. A position of 0 means the
    /// stream is not playing yet and tells nothing. Returns whether the reading was taken.
    bool notePosition(std::uint64_t position, double hostTime, std::uint64_t framesWritten) {
        if (position == 0 || position > framesWritten) return false;
        // Each reading replaces the last: the server's clock and the host's drift apart (by a few parts in a
        // thousand on a sink that runs on a timer), and a stall or an underrun moves the stream's frames.
        const double next = hostTime - double(position) / m_rate;
        m_origin.store(next, std::memory_order_relaxed);
        // What the first reading finds is what the next stream's guess needs; later ones have drifted.
        const double first = m_firstBlockTime.load(std::memory_order_relaxed);
        if (!m_measured.load(std::memory_order_relaxed) && std::isfinite(first) && next >= first) {
            m_sinkLatency.store(next - first, std::memory_order_relaxed);
        }
        m_measured.store(true, std::memory_order_relaxed);
        return true;
    }

    /// Real-time thread: seconds from `hostTime` until the frame at `framePosition` is heard, or a negative value
    /// when nothing is known yet (before the first block).
    double latencyAt(std::uint64_t framePosition, double hostTime) const {
        const double origin = m_origin.load(std::memory_order_relaxed);
        if (!std::isfinite(origin)) return -1.0;
        return std::max(0.0, origin + double(framePosition) / m_rate - hostTime);
    }

    /// The sink latency a previous stream found; a stream that has just started guesses with it. Before reset's
    /// stream runs.
    void learnSinkLatency(double seconds) {
        if (std::isfinite(seconds) && seconds >= 0.0) m_sinkLatency.store(seconds, std::memory_order_relaxed);
    }
    /// From the stream's first block to the moment it was heard, as the first reading found it. Any thread.
    double sinkLatency() const { return m_sinkLatency.load(std::memory_order_relaxed); }

    /// Whether a position has been read for this stream. Any thread.
    bool measured() const { return m_measured.load(std::memory_order_relaxed); }
    /// The host time at which frame 0 is heard (NaN before the first block). Any thread.
    double origin() const { return m_origin.load(std::memory_order_relaxed); }

private:
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    double m_rate = 48000.0;  // fixed while a stream runs
    std::atomic<double> m_origin{kUnknown};
    std::atomic<double> m_firstBlockTime{kUnknown};
    std::atomic<double> m_sinkLatency{0.0};
    std::atomic<bool> m_measured{false};
};

/// When the input stream's frames were captured, on the host clock.
///
/// The server's latency figure tells how long a block's first frame waited before the callback that took it, as
/// long as the callback keeps up. When it falls behind (the machine is busy, the program was held up), the server
/// keeps what it could not hand over and hands it over late, in a burst: each block of that backlog would be
/// stamped as captured just before its callback, up to the backlog too late, and a take begun in it would place all
/// its sound that much late against its pictures. The input's frames are captured at the device's rate whatever the
/// callback does, so a block's capture time follows from its frame position: the block that came least late fixes
/// the stream's origin, and each block is told the server's figure plus how much later than that it came.
///
/// The origin may only drift slowly later (a device whose clock runs a little slow against the host's); a backlog
/// is a jump that it does not follow. A stream whose clock runs fast moves the origin earlier at once.
///
/// `latencyAt` is for the real-time thread: it never blocks. `reset` only while no callback runs.
class InputTimeline {
public:
    /// How fast the origin may move later, in seconds for each second of frames: a part in a thousand, well
    /// beyond what a sound card's clock drifts (twice what the recorder allows a take's frames), and far less than
    /// a backlog builds up. A backlog that lasts seconds moves the blocks' times that much early meanwhile.
    static constexpr double kDriftAllowance = 0.001;

    void reset(int rate) {
        m_rate = rate > 0 ? double(rate) : 48000.0;
        m_started = false;
        m_backlog.store(0.0, std::memory_order_relaxed);
    }

    /// Real-time thread: the block of `frames` frames at `framePosition` reached the callback at `hostTime`, and
    /// the server tells a latency of `nominal`. Seconds since the block's first frame was captured.
    double latencyAt(std::uint64_t framePosition, int frames, double hostTime, double nominal) {
        // Where frame 0 would lie if this block's last frame had been captured the moment it arrived.
        const double origin = hostTime - double(framePosition + std::uint64_t(std::max(frames, 0))) / m_rate;
        if (!m_started) {
            m_origin = origin;
            m_started = true;
        } else {
            // The allowance grows with the frames that came, not with the host's time: frames held back by a
            // callback that could not run do not let it grow.
            const double elapsed = double(framePosition - std::min(framePosition, m_lastPosition)) / m_rate;
            m_origin = std::min(origin, m_origin + kDriftAllowance * elapsed);
        }
        m_lastPosition = framePosition;
        const double backlog = origin - m_origin;
        m_backlog.store(backlog, std::memory_order_relaxed);
        return nominal + backlog;
    }

    /// How much later than the stream's clock the latest block came. Any thread.
    double backlog() const { return m_backlog.load(std::memory_order_relaxed); }

private:
    double m_rate = 48000.0;  // fixed while a stream runs
    bool m_started = false;   // real-time thread only, as the two below
    double m_origin = 0.0;
    std::uint64_t m_lastPosition = 0;
    std::atomic<double> m_backlog{0.0};
};

}  // namespace ov
