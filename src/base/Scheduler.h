#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ov {

class Scheduler;

/// Owns a pending timer: it is cancelled when the handle is reset or destroyed, so a timer ends with its owner.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { reset(); }

    /// Cancels the timer; the call is not made afterwards, even when it is due.
    void reset();
    bool active() const;

private:
    friend class Scheduler;
    TimerHandle(std::weak_ptr<Scheduler*> scheduler, std::uint64_t id) : m_scheduler(std::move(scheduler)), m_id(id) {}
    std::weak_ptr<Scheduler*> m_scheduler;
    std::uint64_t m_id = 0;
};

/// Timers and delayed calls of the main thread. The application uses the Qt scheduler; tests use
/// ManualScheduler and move time on by hand. All members: main thread only.
class Scheduler {
public:
    Scheduler();
    virtual ~Scheduler();

    /// Monotonic seconds.
    virtual double now() const = 0;

    /// Calls `fn` once, `delaySeconds` from now.
    [[nodiscard]] TimerHandle callAfter(double delaySeconds, std::function<void()> fn);
    /// Calls `fn` every `intervalSeconds` until the handle goes.
    [[nodiscard]] TimerHandle callEvery(double intervalSeconds, std::function<void()> fn);

protected:
    virtual void startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) = 0;
    virtual void cancelTimer(std::uint64_t id) = 0;
    virtual bool timerActive(std::uint64_t id) const = 0;

private:
    friend class TimerHandle;
    std::shared_ptr<Scheduler*> m_self;
    std::uint64_t m_nextId = 1;
};

/// A scheduler whose time moves only in advance(). Timers due within the advanced span run in time order.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(double start = 0.0) : m_now(start) {}
    ~ManualScheduler() override;
    double now() const override { return m_now; }
    /// Moves time on by `seconds`, running every timer that falls due, repeating ones as often as they fall.
    void advance(double seconds);
    std::size_t pendingTimers() const;

protected:
    void startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) override;
    void cancelTimer(std::uint64_t id) override;
    bool timerActive(std::uint64_t id) const override;

private:
    struct Entry {
        std::uint64_t id;
        double due;
        double interval;  // 0 for a single call
        std::function<void()> fn;
    };
    double m_now;
    std::vector<Entry> m_entries;
};

}  // namespace ov
