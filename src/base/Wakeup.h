#pragma once

#include <atomic>
#include <cstdint>

namespace ov {

/// Wakes one sleeping worker from any thread, the audio callback included (signal never blocks or allocates).
/// Signals that arrive while the worker is busy are folded into one, and none is ever lost: the worker drains
/// its input after every wake.
///
/// Built on the kernel's futex rather than a semaphore: the worker goes to sleep at once instead of spinning
/// first, and a signal costs a system call only when the worker is actually asleep.
class Wakeup {
public:
    /// Any thread.
    void signal() noexcept {
        if (m_state.exchange(kPending, std::memory_order_acq_rel) == kSleeping) wakeSleeper();
    }

    /// Worker only: waits until signalled or `seconds` pass. Returns true when signalled.
    bool wait(double seconds);

private:
    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kPending = 1;
    static constexpr std::int32_t kSleeping = 2;

    void wakeSleeper() noexcept;

    std::atomic<std::int32_t> m_state{kIdle};
};

}  // namespace ov
