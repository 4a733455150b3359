#pragma once

#include <atomic>
#include <type_traits>

namespace ov {

/// A single value that crosses threads with no ordering against others: a level, a flag, a setting.
/// Reads and writes are relaxed atomics, so any thread may use it, the audio callback included.
template <typename T>
class Relaxed {
    static_assert(std::atomic<T>::is_always_lock_free, "audio code must never take a hidden lock");

public:
    constexpr Relaxed() noexcept = default;
    constexpr Relaxed(T value) noexcept : m_value(value) {}  // NOLINT(google-explicit-constructor)
    Relaxed(const Relaxed& other) noexcept : m_value(other.load()) {}
    Relaxed& operator=(const Relaxed& other) noexcept {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) noexcept {
        store(value);
        return *this;
    }

    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void store(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }
    T exchange(T value) noexcept { return m_value.exchange(value, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }  // NOLINT(google-explicit-constructor)

    /// Adds `delta` (integers and reals alike) and returns the new value.
    T add(T delta) noexcept {
        if constexpr (std::is_integral_v<T>) {
            return m_value.fetch_add(delta, std::memory_order_relaxed) + delta;
        } else {
            T expected = load();
            while (!m_value.compare_exchange_weak(expected, expected + delta, std::memory_order_relaxed)) {
            }
            return expected + delta;
        }
    }

private:
    std::atomic<T> m_value{};
};

}  // namespace ov
