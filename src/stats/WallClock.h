#pragma once

#include <atomic>

namespace ov {

/// Calendar time, in seconds since 1970 (UTC), that tests can replace. Local days follow the C library's time zone
/// (TZ). Implementations are safe to read from any thread.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual double secondsSince1970() const noexcept = 0;
};

/// The system's real-time clock, to the microsecond.
class SystemWallClock final : public WallClock {
public:
    double secondsSince1970() const noexcept override;
    static SystemWallClock& instance() noexcept;
};

/// A wall clock that moves only when a test moves it.
class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(double start = 0.0) noexcept : m_now(start) {}
    double secondsSince1970() const noexcept override { return m_now.load(std::memory_order_acquire); }
    void set(double seconds) noexcept { m_now.store(seconds, std::memory_order_release); }

private:
    std::atomic<double> m_now;
};

/// Offset of local time from UTC at `t`, in seconds (positive east of Greenwich). Any thread.
long localUtcOffsetSeconds(double t) noexcept;
/// Local midnight of the calendar day that holds `t`, in seconds since 1970. Any thread.
double localStartOfDay(double t) noexcept;

}  // namespace ov
