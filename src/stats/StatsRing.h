#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace ov {

/// A fixed ring of 32 records between one producer thread and the statistics writer. A record pushed while the
/// ring is full is dropped. The slots are made once; a push copies or moves into one.
template <typename T>
class StatsRing {
public:
    static constexpr std::uint32_t kCapacity = 32;
    static constexpr std::uint32_t kMask = kCapacity - 1;

    /// Producer thread. False, and nothing stored, when the ring is full.
    template <typename U>
    bool push(U&& record) {
        const std::uint32_t written = m_writeCount.load(std::memory_order_relaxed);
        if (written - m_readCount.load(std::memory_order_acquire) >= kCapacity) return false;
        m_slots[static_cast<std::size_t>(written & kMask)] = std::forward<U>(record);
        m_writeCount.store(written + 1, std::memory_order_release);
        return true;
    }

    /// Writer thread: hands each queued record, oldest first, to `write`, then frees their slots. Returns how many.
    template <typename F>
    std::uint32_t drain(F&& write) {
        const std::uint32_t read = m_readCount.load(std::memory_order_relaxed);
        const std::uint32_t n = m_writeCount.load(std::memory_order_acquire) - read;
        for (std::uint32_t i = 0; i < n; ++i)
            write(m_slots[static_cast<std::size_t>((read + i) & kMask)]);
        m_readCount.store(read + n, std::memory_order_release);
        return n;
    }

    /// Any thread; a hint only.
    bool pending() const {
        return m_writeCount.load(std::memory_order_acquire) != m_readCount.load(std::memory_order_acquire);
    }

private:
    std::array<T, kCapacity> m_slots{};
    // Both only grow (modulo 2^32); the difference is the number of queued records.
    std::atomic<std::uint32_t> m_writeCount{0};
    std::atomic<std::uint32_t> m_readCount{0};
};

}  // namespace ov
