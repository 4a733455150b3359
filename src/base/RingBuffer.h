#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace ov {

/// A single-producer, single-consumer ring of trivially copyable records. The capacity is a power of two.
/// One thread writes (push/write), one thread reads (pop/read/peek/skip); neither blocks or allocates, so
/// either side may be the audio callback. Both counters run freely and wrap; the slot is counter & mask.
template <typename T>
class RingBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "records cross threads by copy");

public:
    /// Capacity must be a power of two; the storage is allocated here, never later.
    explicit RingBuffer(std::size_t capacity) : m_size(capacity), m_mask(capacity - 1), m_slots(new T[capacity]) {
        assert(capacity > 0 && (capacity & (capacity - 1)) == 0 && "RingBuffer size must be a power of two");
    }

    std::size_t capacity() const noexcept { return m_size; }

    /// Records waiting to be read. Either side; exact for the reader.
    std::size_t readable() const noexcept {
        return m_writeCount.load(std::memory_order_acquire) - m_readCount.load(std::memory_order_relaxed);
    }
    /// Free slots. Either side; exact for the writer.
    std::size_t writable() const noexcept {
        return m_size - (m_writeCount.load(std::memory_order_relaxed) - m_readCount.load(std::memory_order_acquire));
    }

    /// Writer: adds one record; false (and nothing written) when full.
    bool push(const T& value) noexcept { return write(std::span<const T>(&value, 1)) == 1; }

    /// Writer: adds as many of `values` as fit, in order; returns how many.
    std::size_t write(std::span<const T> values) noexcept {
        const std::size_t w = m_writeCount.load(std::memory_order_relaxed);
        const std::size_t r = m_readCount.load(std::memory_order_acquire);
        const std::size_t n = std::min(values.size(), m_size - (w - r));
        copyIn(w, values.first(n));
        m_writeCount.store(w + n, std::memory_order_release);
        return n;
    }

    /// Writer: adds all of `values` or none.
    bool writeAll(std::span<const T> values) noexcept {
        if (writable() < values.size()) return false;
        return write(values) == values.size();
    }

    /// Reader: takes one record; false when empty.
    bool pop(T& out) noexcept { return read(std::span<T>(&out, 1)) == 1; }

    /// Reader: takes up to out.size() records; returns how many.
    std::size_t read(std::span<T> out) noexcept {
        const std::size_t n = peek(out);
        skip(n);
        return n;
    }

    /// Reader: copies up to out.size() records without taking them.
    std::size_t peek(std::span<T> out) const noexcept {
        const std::size_t r = m_readCount.load(std::memory_order_relaxed);
        const std::size_t w = m_writeCount.load(std::memory_order_acquire);
        const std::size_t n = std::min(out.size(), w - r);
        for (std::size_t i = 0; i < n;) {
            const std::size_t slot = (r + i) & m_mask;
            const std::size_t run = std::min(n - i, m_size - slot);
            std::copy_n(m_slots.get() + slot, run, out.data() + i);
            i += run;
        }
        return n;
    }

    /// Reader: drops up to `count` records; returns how many.
    std::size_t skip(std::size_t count) noexcept {
        const std::size_t r = m_readCount.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, m_writeCount.load(std::memory_order_acquire) - r);
        m_readCount.store(r + n, std::memory_order_release);
        return n;
    }

    /// Reader: empties the ring.
    void clear() noexcept { skip(readable()); }

private:
    void copyIn(std::size_t w, std::span<const T> values) noexcept {
        for (std::size_t i = 0; i < values.size();) {
            const std::size_t slot = (w + i) & m_mask;
            const std::size_t run = std::min(values.size() - i, m_size - slot);
            std::copy_n(values.data() + i, run, m_slots.get() + slot);
            i += run;
        }
    }

    const std::size_t m_size;
    const std::size_t m_mask;
    std::unique_ptr<T[]> m_slots;
    alignas(64) std::atomic<std::size_t> m_writeCount{0};
    alignas(64) std::atomic<std::size_t> m_readCount{0};
};

}  // namespace ov
