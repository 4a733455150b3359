#pragma once

#include "base/Scheduler.h"

namespace ov::ui {

/// A scheduler on Qt timers for the main thread's event loop.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    double now() const override;

protected:
    void startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) override;
    void cancelTimer(std::uint64_t id) override;
    bool timerActive(std::uint64_t id) const override;

private:
    struct Impl;
    Impl* m_impl;
};

/// The scheduler behind the kit's delayed calls, animations and display link. The application keeps the default
/// (Qt timers); a test installs a ManualScheduler for its lifetime with ScopedUiScheduler. Main thread only.
Scheduler& uiScheduler();

class ScopedUiScheduler {
public:
    explicit ScopedUiScheduler(Scheduler& scheduler);
    ~ScopedUiScheduler();
    ScopedUiScheduler(const ScopedUiScheduler&) = delete;
    ScopedUiScheduler& operator=(const ScopedUiScheduler&) = delete;

private:
    Scheduler* m_previous;
};

}  // namespace ov::ui
