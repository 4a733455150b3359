#pragma once

#include <atomic>
#include <chrono>
#include <semaphore>

namespace ov {

/// Wakes one sleeping worker from any thread, the audio callback included (signal never blocks or allocates).
/// Signals that arrive while the worker is busy are folded into one, and none is ever lost: the worker drains
/// its input after every wake.
class Wakeup {
public:
    /// Any thread.
    void signal() noexcept {
        if (!m_pending.exchange(true, std::memory_order_acq_rel)) m_semaphore.release();
    }

    /// Worker only: waits until signalled or `seconds` pass. Returns true when signalled.
    bool wait(double seconds) {
        if (!m_semaphore.try_acquire_for(std::chrono::duration<double>(seconds))) return false;
        m_pending.exchange(false, std::memory_order_acq_rel);
        return true;
    }

private:
    std::atomic<bool> m_pending{false};
    std::binary_semaphore m_semaphore{0};
};

}  // namespace ov
