#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "base/Scheduler.h"

namespace ov {
class StatsManager;
class WallClock;
struct NoteSummaryList;
}  // namespace ov

namespace ov::ui {

/// The per-note tuning summary that the note grid shows, from a chosen moment until now, kept current while the
/// grid is on screen: every kPollSeconds the statistics writer's count of stored tuning groups is compared with
/// the count last seen, and when it grew the summary is queried again on a worker thread and swapped in on the
/// main thread. One query runs at a time; a poll meanwhile is dropped (the next one catches up), a reset is
/// queried once the running query is done. The main thread never waits for the database.
///
/// Main thread, except the query itself.
class NoteStatsFeed : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollSeconds = 0.5;

    NoteStatsFeed(StatsManager& stats, const WallClock& clock, QObject* parent = nullptr);
    /// Waits for a query under way.
    ~NoteStatsFeed() override;

    /// Polls the writer's count (on the UI scheduler) until stop().
    void start();
    void stop();
    bool isPolling() const { return m_poll.active(); }
    /// The summary starts again from now.
    void resetToNow();
    /// Queries again unless a query is under way.
    void refresh();
    bool isQuerying() const { return m_busy; }

    /// The summary last completed: notes in ascending order, empty before the first.
    const NoteSummaryList& results() const { return *m_results; }
    double startTime() const { return m_start; }

signals:
    /// New results are in.
    void updated();

private:
    void poll();
    void finished();

    StatsManager& m_stats;
    const WallClock& m_clock;
    std::unique_ptr<NoteSummaryList> m_results;
    std::unique_ptr<NoteSummaryList> m_pending;  ///< the worker's while a query runs, else unused
    std::thread m_worker;
    bool m_busy = false;
    bool m_queryAgain = false;  ///< the start moved while a query ran
    double m_start = 0;
    std::uint64_t m_lastCount = 0;
    TimerHandle m_poll;
};

}  // namespace ov::ui
