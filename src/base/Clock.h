#pragma once

#include <atomic>

namespace ov {

/// Seconds on the monotonic clock that the audio device, the detector and the screens share. Any thread.
double hostTimeSeconds() noexcept;

/// A source of time that tests can replace. Implementations are safe to read from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    /// Monotonic seconds.
    virtual double now() const noexcept = 0;
};

/// The real clock: hostTimeSeconds().
class SystemClock final : public Clock {
public:
    double now() const noexcept override;
    /// One shared instance for code that is given no other clock.
    static SystemClock& instance() noexcept;
};

/// A clock that moves only when a test moves it. Any thread may read it; one thread sets it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) noexcept : m_now(start) {}
    double now() const noexcept override { return m_now.load(std::memory_order_acquire); }
    void set(double seconds) noexcept { m_now.store(seconds, std::memory_order_release); }
    void advance(double seconds) noexcept { set(now() + seconds); }

private:
    std::atomic<double> m_now;
};

}  // namespace ov
