#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Scheduler.h"

namespace ov {

class Clock;
class StatsManager;
class WallClock;

/// An entry of the statistics menu of the pages.
enum class StatsMenuItem : int {
    StartEvent = 0,
    PracticeTimer = 1,
    FinishEvent = 2,
    FinishAndView = 3,
    ViewLastEvent = 4,
    ShowAllActivity = 5,
    ShowCurrentSession = 6,
};

struct StatsMenuEntry {
    StatsMenuItem id;
    QString text;
    QString image;
};

/// The statistics menu: its entries in display order and its sections (indexes into the entries).
struct StatsMenu {
    std::vector<StatsMenuEntry> entries;
    std::vector<std::vector<int>> sections;
};

/// The menu for the state: whether an event runs and the id of the last event finished from the menu.
StatsMenu buildStatsMenu(bool eventRunning, std::int64_t lastEventId);

/// The longest practice-timer limit, in seconds.
inline constexpr double kMaxPracticeTimerLimit = 86400.0;
/// A practice-timer limit as entered, clamped to 0 .. one day.
double clampPracticeTimerLimit(double seconds);

/// Timed practice events: a stretch the user starts and finishes, open-ended or with a target. Finishing stores a
/// row in the practice diary; a target reached finishes the event by itself and stops the sound.
///
/// Main thread only.
class TimedEvents final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> closeTuneGroup;         ///< the main detector closes its group at its next block
        std::function<void()> stopSound;              ///< a target was reached: metronome, notes, automatic drone off
        std::function<void()> updateViews;            ///< the metronome views show the new state
        std::function<void(bool)> setMetronome;       ///< the practice timer starts or stops the clicks
        std::function<void(std::int64_t)> showEvent;  ///< open the statistics screen on an event (0: the session)
        std::function<void()> showAllActivity;
        std::function<void()> showPracticeTimer;
    };

    TimedEvents(StatsManager& stats, const Clock& clock, const WallClock& wallClock, Scheduler& scheduler, Hooks hooks,
                QObject* parent = nullptr);

    /// Starts an event (a running one is dropped unstored); target 0 is open-ended.
    void start(double targetSeconds);
    /// Drops the running event without storing it.
    void cancel();
    /// Stores the running event; its row id (-1 on a database error, 0 when none ran or the diary is closed).
    std::int64_t finish();

    bool isStarted() const { return m_running; }
    double currentDuration() const;
    double targetDuration() const { return m_target; }
    std::int64_t lastEventId() const { return m_lastEventId; }
    bool timerRunning() const { return m_timer.active(); }

    StatsMenu menu() const { return buildStatsMenu(isStarted(), m_lastEventId); }
    /// The user chose an entry of the statistics menu.
    void choose(StatsMenuItem item);
    /// Where the menu's views of the diary open (the shell sets them once its statistics screens exist).
    void setStatisticsScreens(std::function<void(std::int64_t)> showEvent, std::function<void()> showAllActivity) {
        m_hooks.showEvent = std::move(showEvent);
        m_hooks.showAllActivity = std::move(showAllActivity);
    }
    bool hasStatisticsScreens() const { return m_hooks.showEvent && m_hooks.showAllActivity; }

    /// The practice timer's limit (seconds), held by the current automate preset.
    void setPracticeTimerLimitAccess(std::function<double()> get, std::function<void(double)> set);
    void practiceTimerLimitChanged(double seconds);
    void practiceTimerStarted(bool startingMetronome);
    void practiceTimerCancelled(bool stoppingMetronome);

signals:
    void timedEventStarted();
    /// The practice-timer panel is to close.
    void practiceTimerDismissed();

private:
    void tick();

    StatsManager& m_stats;
    const Clock& m_clock;
    const WallClock& m_wallClock;
    Scheduler& m_scheduler;
    Hooks m_hooks;
    std::function<double()> m_getLimit;
    std::function<void(double)> m_setLimit;
    TimerHandle m_timer;
    TimerHandle m_delayed;
    bool m_running = false;     // host time may start at 0, so no time stands for "none"
    double m_startTime = 0.0;   // seconds since 1970
    double m_startStamp = 0.0;  // host seconds
    double m_target = 0.0;
    std::int64_t m_lastEventId = 0;
};

}  // namespace ov
