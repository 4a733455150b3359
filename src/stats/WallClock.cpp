/*
 * Reads the system time and does local-day arithmetic through the C library, falling back to UTC
 * when a time cannot be converted.
 */
#include "stats/WallClock.h"

#include <sys/time.h>

#include <cmath>
#include <ctime>

namespace ov {

double SystemWallClock::secondsSince1970() const noexcept {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 0.000001;
}

SystemWallClock& SystemWallClock::instance() noexcept {
    static SystemWallClock clock;
    return clock;
}

long localUtcOffsetSeconds(double t) noexcept {
    // Floor keeps times before 1970 in their own second: -0.5 becomes -1, where a bare cast gives
    // 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(t));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return 0;
    return local.tm_gmtoff;
}

double localStartOfDay(double t) noexcept {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(t));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return std::floor(t / 86400.0) * 86400.0;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out daylight saving for midnight itself, which can differ from that at `t`
    // on a changeover day.
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

}  // namespace ov
