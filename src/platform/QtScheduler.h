#pragma once

#include <QObject>

#include <unordered_map>

#include "base/Scheduler.h"

class QTimer;

namespace ov {

/// The application's scheduler: each timer is a QTimer of the thread that owns this object (the main
/// thread). Times are on the shared monotonic clock. All members: that thread only.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT

public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    double now() const override;
    std::size_t pendingTimers() const { return m_timers.size(); }

protected:
    void startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) override;
    void cancelTimer(std::uint64_t id) override;
    bool timerActive(std::uint64_t id) const override;

private:
    std::unordered_map<std::uint64_t, QTimer*> m_timers;
};

/// Calls its client about sixty times a second while running, for animations and meters. The screen's own
/// refresh is not known to a Qt Core program; the timer keeps the nominal rate on the scheduler's clock.
class DisplayLink {
public:
    static constexpr double kFramesPerSecond = 60.0;

    /// `frame` gets the scheduler's time of the tick. Main thread.
    DisplayLink(Scheduler& scheduler, std::function<void(double now)> frame);
    void start();
    void stop();
    bool running() const { return m_timer.active(); }

private:
    Scheduler& m_scheduler;
    std::function<void(double)> m_frame;
    TimerHandle m_timer;
};

}  // namespace ov
