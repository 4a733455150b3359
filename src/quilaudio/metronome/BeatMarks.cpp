/*
 * Passes beat marks through a ring to a reader that keeps recent ones, so copy() can give the same
 * mark again for a later window.
 */
#include "quilaudio/metronome/BeatMarks.h"

namespace QuilAudio {

BeatMarks::BeatMarks() { m_held.reserve(kHeld); }

void BeatMarks::push(const BeatMapInfo& mark) noexcept {
    // A mark the full ring refuses isn't counted, which keeps m_pushed in step with the numbers
    // copy() gives by popping. After 5 marks, reset() drops 0 to 4.
    if (m_ring.push(mark)) m_pushed.store(m_pushed.load() + 1);
}

void BeatMarks::reset() noexcept { m_resetAt.store(m_pushed.load(), std::memory_order_release); }

int BeatMarks::copy(BeatMapInfo* out, int capacity, double from, double to) {
    const std::uint64_t resetAt = m_resetAt.load(std::memory_order_acquire);
    std::erase_if(m_held, [resetAt](const HeldMark& h) { return h.number < resetAt; });
    BeatMapInfo m;
    while (m_ring.pop(m)) {
        const std::uint64_t number = m_popped++;
        if (number < resetAt) continue;
        if (m_held.size() >= kHeld) m_held.erase(m_held.begin(), m_held.begin() + kDroppedWhenFull);
        m_held.push_back(HeldMark{number, m});
    }
    int n = 0;
    for (const auto& h : m_held) {
        if (n >= capacity) break;
        if (h.mark.time >= from && h.mark.time < to) out[n++] = h.mark;
    }
    return n;
}

}  // namespace QuilAudio
