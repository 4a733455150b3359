#include "ui/sounds/NoteStatsFeed.h"

#include "stats/StatsManager.h"
#include "stats/StatsTypes.h"
#include "stats/WallClock.h"
#include "ui/kit/UiScheduler.h"

namespace ov::ui {

NoteStatsFeed::NoteStatsFeed(StatsManager& stats, const WallClock& clock, QObject* parent)
    : QObject(parent),
      m_stats(stats),
      m_clock(clock),
      m_results(std::make_unique<NoteSummaryList>()),
      m_pending(std::make_unique<NoteSummaryList>()),
      m_start(clock.secondsSince1970()) {}

NoteStatsFeed::~NoteStatsFeed() {
    m_poll.reset();
    if (m_worker.joinable()) m_worker.join();
}

void NoteStatsFeed::start() {
    if (m_poll.active()) return;
    m_poll = uiScheduler().callEvery(kPollSeconds, [this] { poll(); });
}

void NoteStatsFeed::stop() { m_poll.reset(); }

void NoteStatsFeed::resetToNow() {
    m_start = m_clock.secondsSince1970();
    // A query under way still counts from the old start: its answer is followed by one from the new.
    if (m_busy) m_queryAgain = true;
    refresh();
}

void NoteStatsFeed::poll() {
    // While a query runs the count is left for the next poll: a group stored after the query began (which the
    // query may miss) still makes that poll query again.
    if (m_busy) return;
    const std::uint64_t n = m_stats.pitchStatsTransactionCount();
    if (m_lastCount >= n) return;
    m_lastCount = n;
    refresh();
}

void NoteStatsFeed::refresh() {
    if (m_busy) return;
    m_busy = true;
    if (m_worker.joinable()) m_worker.join();
    m_lastCount = m_stats.pitchStatsTransactionCount();
    // The span runs on to now. It is left open at the end: a range ending now (the store counts whole seconds,
    // the end excluded) would leave out a group stored in the current second until the count grew again.
    const double start = m_start;
    // The worker alone touches the pending summary until it hands it back through the event loop.
    m_worker = std::thread([this, start, pending = m_pending.get()] {
        m_stats.queryNoteSummary(*pending, start, 0.0, 0.0f);
        QMetaObject::invokeMethod(this, &NoteStatsFeed::finished, Qt::QueuedConnection);
    });
}

void NoteStatsFeed::finished() {
    if (m_worker.joinable()) m_worker.join();
    std::swap(m_results, m_pending);
    m_busy = false;
    emit updated();
    if (m_queryAgain) {
        m_queryAgain = false;
        refresh();
    }
}

}  // namespace ov::ui
