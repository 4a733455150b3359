/*
 * Wraps the mutex the caller already holds for a timed sleep, and hands it back still locked.
 */
#include "base/Lock.h"

#include <chrono>

namespace QuilAudio {

bool NonBlockingLock::waitFor(double seconds) {
    std::unique_lock<std::mutex> guard(m_mutex, std::adopt_lock);
    const auto status = m_condition.wait_for(guard, std::chrono::duration<double>(seconds));
    guard.release();
    return status == std::cv_status::no_timeout;
}

}  // namespace QuilAudio
