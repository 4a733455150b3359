#include "platform/QtScheduler.h"

#include <QTimer>

#include <cmath>

#include "base/Clock.h"

namespace ov {

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : m_timers)
        delete timer;
}

double QtScheduler::now() const { return hostTimeSeconds(); }

void QtScheduler::startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(!repeating);
    // Milliseconds are Qt's grain; intervals under 20 ms (display ticks) keep to it precisely.
    timer->setTimerType(delaySeconds < 0.02 ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer->setInterval(static_cast<int>(std::lround(delaySeconds * 1000.0)));
    connect(timer, &QTimer::timeout, this, [this, id, repeating, fn = std::move(fn)] {
        if (!repeating) {
            // Gone before the call, so that the call may start new timers or find this one inactive.
            auto found = m_timers.find(id);
            if (found == m_timers.end()) return;
            found->second->deleteLater();
            m_timers.erase(found);
        }
        fn();
    });
    m_timers.emplace(id, timer);
    timer->start();
}

void QtScheduler::cancelTimer(std::uint64_t id) {
    auto found = m_timers.find(id);
    if (found == m_timers.end()) return;
    found->second->stop();
    found->second->deleteLater();  // it may be the timer whose call is running now
    m_timers.erase(found);
}

bool QtScheduler::timerActive(std::uint64_t id) const { return m_timers.count(id) != 0; }

DisplayLink::DisplayLink(Scheduler& scheduler, std::function<void(double now)> frame)
    : m_scheduler(scheduler), m_frame(std::move(frame)) {}

void DisplayLink::start() {
    if (m_timer.active()) return;
    m_timer = m_scheduler.callEvery(1.0 / kFramesPerSecond, [this] { m_frame(m_scheduler.now()); });
}

void DisplayLink::stop() { m_timer.reset(); }

}  // namespace ov
