/*
 * Numbers timers and ties them to move-only handles, which hold a weak pointer to their scheduler
 * and so do nothing once it is gone. callAfter() and callEvery() leave the timing itself to the
 * virtual startTimer(). The manual scheduler keeps an unsorted list and runs due calls from
 * advance(), on the caller's stack.
 */
#include "base/Scheduler.h"

#include <algorithm>
#include <utility>

namespace ov {

// The source is left with id 0, so its destructor cancels nothing.
TimerHandle::TimerHandle(TimerHandle&& other) noexcept
    : m_scheduler(std::move(other.m_scheduler)), m_id(std::exchange(other.m_id, 0)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        reset();
        m_scheduler = std::move(other.m_scheduler);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void TimerHandle::reset() {
    if (m_id == 0) return;
    if (auto scheduler = m_scheduler.lock()) (*scheduler)->cancelTimer(m_id);
    m_id = 0;
    m_scheduler.reset();
}

bool TimerHandle::active() const {
    if (m_id == 0) return false;
    auto scheduler = m_scheduler.lock();
    return scheduler && (*scheduler)->timerActive(m_id);
}

Scheduler::Scheduler() : m_self(std::make_shared<Scheduler*>(this)) {}
Scheduler::~Scheduler() = default;

TimerHandle Scheduler::callAfter(double delaySeconds, std::function<void()> fn) {
    const std::uint64_t id = m_nextId++;
    startTimer(id, std::max(0.0, delaySeconds), false, std::move(fn));
    return TimerHandle(m_self, id);
}

TimerHandle Scheduler::callEvery(double intervalSeconds, std::function<void()> fn) {
    const std::uint64_t id = m_nextId++;
    // The floor keeps a repeating interval above zero, which ManualScheduler reads as a single
    // call.
    startTimer(id, std::max(1e-4, intervalSeconds), true, std::move(fn));
    return TimerHandle(m_self, id);
}

ManualScheduler::~ManualScheduler() = default;

void ManualScheduler::startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) {
    m_entries.push_back(Entry{id, m_now + delaySeconds, repeating ? delaySeconds : 0.0, std::move(fn)});
}

void ManualScheduler::cancelTimer(std::uint64_t id) {
    std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
}

bool ManualScheduler::timerActive(std::uint64_t id) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

std::size_t ManualScheduler::pendingTimers() const { return m_entries.size(); }

void ManualScheduler::advance(double seconds) {
    const double end = m_now + std::max(0.0, seconds);
    for (;;) {
        // Timers due at the same time run in the order they were made, since ids only rise.
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            return a.due < b.due || (a.due == b.due && a.id < b.id);
        });
        if (next == m_entries.end() || next->due > end) break;
        m_now = next->due;
        std::function<void()> fn = next->fn;  // the call may cancel or add timers
        // The list is updated before the call, as `next` may dangle after it. Counting from the
        // due time avoids drift: an interval of 0.25 started at 0 runs four times in advance(1.0),
        // the last at 1.0 itself.
        if (next->interval > 0.0) {
            next->due += next->interval;
        } else {
            m_entries.erase(next);
        }
        fn();
    }
    m_now = end;
}

}  // namespace ov
