#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/RingBuffer.h"

namespace ov {

/// A group of values published by one thread and read whole by others (a sequence lock). The writer never
/// waits; a reader copies again when it raced a write, so it always gets one consistent publication.
/// Readers must not be the audio callback when the writer is slow; use RtHandoff for settings going to audio.
template <typename T>
class Snapshot {
    static_assert(std::is_trivially_copyable_v<T>, "snapshots are copied byte by byte");

public:
    Snapshot() noexcept = default;
    explicit Snapshot(const T& initial) noexcept { publish(initial); }

    /// Writer thread only.
    void publish(const T& value) noexcept {
        const std::uint64_t seq = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(seq + 1, std::memory_order_relaxed);
        // Release stores keep the odd mark above ahead of every byte, for a reader that sees any of them.
        copyBytes(m_storage, &value, std::memory_order_relaxed, std::memory_order_release);
        m_sequence.store(seq + 2, std::memory_order_release);
    }

    /// Any thread. Returns the latest complete publication.
    T read() const noexcept {
        T out;
        for (;;) {
            const std::uint64_t before = m_sequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            // Acquire loads keep the second look at the sequence after every byte.
            copyBytes(&out, m_storage, std::memory_order_acquire, std::memory_order_relaxed);
            if (m_sequence.load(std::memory_order_relaxed) == before) return out;
        }
    }

    /// How many publications there have been; lets a reader skip work when nothing changed.
    std::uint64_t version() const noexcept { return m_sequence.load(std::memory_order_acquire) / 2; }

private:
    // Byte copies through atomics keep the race that the sequence detects well defined (and free of fences,
    // which the thread sanitizer can't follow).
    static void copyBytes(void* dst, const void* src, std::memory_order loadOrder,
                          std::memory_order storeOrder) noexcept {
        auto* d = static_cast<unsigned char*>(dst);
        auto* s = static_cast<unsigned char*>(const_cast<void*>(src));
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            std::atomic_ref<unsigned char>(d[i]).store(std::atomic_ref<unsigned char>(s[i]).load(loadOrder),
                                                       storeOrder);
        }
    }

    std::atomic<std::uint64_t> m_sequence{0};
    alignas(T) mutable unsigned char m_storage[sizeof(T)]{};
};

/// Hands whole objects (settings, sequences, instruments) from a control thread to the audio callback.
/// The control thread publishes; the audio thread picks up the newest at the start of a block and keeps using
/// it until the next. Objects the audio thread lets go are freed on the control thread, never in the callback.
template <typename T>
class RtHandoff {
public:
    explicit RtHandoff(std::size_t retireCapacity = 64) : m_retired(retireCapacity) {}
    RtHandoff(const RtHandoff&) = delete;
    RtHandoff& operator=(const RtHandoff&) = delete;
    ~RtHandoff() {
        delete m_pending.exchange(nullptr);
        delete m_current;
        collect();
    }

    /// Control thread: offers a new object. An earlier one that the audio thread never took is freed here.
    void publish(std::unique_ptr<T> object) {
        collect();
        delete m_pending.exchange(object.release(), std::memory_order_acq_rel);
    }

    /// Control thread: frees what the audio thread has retired. Called by publish; call it now and then too.
    void collect() {
        T* old = nullptr;
        while (m_retired.pop(old))
            delete old;
    }

    /// Audio thread: the object to use for this block, or nullptr before the first publication.
    const T* acquire() noexcept {
        // Take a new object only while there is room to retire the old one; otherwise wait for a collect().
        if (m_current && m_retired.writable() == 0) return m_current;
        if (T* next = m_pending.exchange(nullptr, std::memory_order_acq_rel)) {
            if (m_current) m_retired.push(m_current);
            m_current = next;
        }
        return m_current;
    }

    /// Audio thread: the object taken by the last acquire().
    const T* current() const noexcept { return m_current; }

private:
    std::atomic<T*> m_pending{nullptr};
    T* m_current = nullptr;  // audio thread only
    RingBuffer<T*> m_retired;
};

}  // namespace ov
