#include "base/Wakeup.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace ov {

namespace {

static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t), "the futex word is the atomic itself");

long futex(std::atomic<std::int32_t>& word, int op, std::int32_t value, const timespec* timeout) noexcept {
    return syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word), op, value, timeout, nullptr, 0);
}

}  // namespace

void Wakeup::wakeSleeper() noexcept { futex(m_state, FUTEX_WAKE_PRIVATE, 1, nullptr); }

bool Wakeup::wait(double seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        if (m_state.exchange(kIdle, std::memory_order_acq_rel) == kPending) return true;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // A signal since the exchange above leaves kPending, which the next round takes without sleeping.
        std::int32_t expected = kIdle;
        if (!m_state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) continue;
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
        // The kernel sleeps only while the word still says kSleeping; a signal, the time-out or an interrupt
        // ends the sleep, and the next round tells them apart.
        futex(m_state, FUTEX_WAIT_PRIVATE, kSleeping, &timeout);
    }
}

}  // namespace ov
