/*
 * Reads CLOCK_MONOTONIC as seconds in a double, so setting the wall clock never makes it jump.
 */
#include "base/Clock.h"

#include <time.h>

namespace ov {

double hostTimeSeconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 500000000 ns give 12.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SystemClock::now() const noexcept { return hostTimeSeconds(); }

SystemClock& SystemClock::instance() noexcept {
    static SystemClock clock;
    return clock;
}

}  // namespace ov
