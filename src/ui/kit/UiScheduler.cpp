#include "ui/kit/UiScheduler.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <unordered_map>

namespace ov::ui {

struct QtScheduler::Impl {
    QElapsedTimer clock;
    std::unordered_map<std::uint64_t, QTimer*> timers;
};

QtScheduler::QtScheduler() : m_impl(new Impl) { m_impl->clock.start(); }

QtScheduler::~QtScheduler() {
    for (auto& [id, timer] : m_impl->timers)
        delete timer;
    delete m_impl;
}

double QtScheduler::now() const { return double(m_impl->clock.nsecsElapsed()) * 1e-9; }

void QtScheduler::startTimer(std::uint64_t id, double delaySeconds, bool repeating, std::function<void()> fn) {
    auto* timer = new QTimer;
    timer->setTimerType(delaySeconds < 0.1 ? Qt::PreciseTimer : Qt::CoarseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(std::max(0, int(std::lround(delaySeconds * 1000.0))));
    m_impl->timers[id] = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeating, fn = std::move(fn)] {
        if (!repeating) {
            // The timer goes before the call, so that the call may start new timers or end this scheduler's owner.
            auto it = m_impl->timers.find(id);
            if (it != m_impl->timers.end()) {
                it->second->deleteLater();
                m_impl->timers.erase(it);
            }
        }
        fn();
    });
    timer->start();
}

void QtScheduler::cancelTimer(std::uint64_t id) {
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end()) return;
    it->second->stop();
    it->second->deleteLater();
    m_impl->timers.erase(it);
}

bool QtScheduler::timerActive(std::uint64_t id) const { return m_impl->timers.count(id) != 0; }

namespace {
Scheduler* g_override = nullptr;
}

Scheduler& uiScheduler() {
    if (g_override) return *g_override;
    static QtScheduler scheduler;
    return scheduler;
}

ScopedUiScheduler::ScopedUiScheduler(Scheduler& scheduler) : m_previous(g_override) { g_override = &scheduler; }
ScopedUiScheduler::~ScopedUiScheduler() { g_override = m_previous; }

}  // namespace ov::ui
