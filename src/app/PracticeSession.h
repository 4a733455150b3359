#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/Scheduler.h"
#include "model/ConfigEnums.h"

namespace ov {

class AppPresenter;
class Clock;
class Scheduler;
class StatsManager;
class WallClock;

/// The tab icon of the sounds page for a tone-play type; none for an unknown type (the icon stays).
std::optional<QString> soundPageIconName(int tonePlayType);
/// The tab icon of the tuner page for a tuning-page type.
QString tunerPageIconName(int tuningPageType);

/// Measures the practice session (its length and the time on each of the four pages), writes it to the practice
/// diary, knows how long was practised today and congratulates once when today's goal is reached.
///
/// A running session is written every kPushInterval seconds (the diary's writer stores it), so that a program
/// that is killed or crashes loses that much of it and the writer's own delay, under a second. Main thread only.
class PracticeSession {
public:
    struct Inputs {
        std::function<int()> currentPage;       ///< the page shown now (0..3; other values count nowhere)
        std::function<int()> dailyGoalMinutes;  ///< 0: no goal
    };

    static constexpr double kPushInterval = 0.5;

    PracticeSession(StatsManager& stats, const Clock& clock, const WallClock& wallClock, Scheduler& scheduler,
                    AppPresenter* presenter, Inputs inputs);

    /// Starts a session (launch, or a return after a background period that closed the previous one) and writes
    /// it from now on.
    void start();
    /// Writes the current session; a second push in one session updates the same row.
    void push();
    /// Writes the session a last time and stops writing it (the program went into the background for good).
    void end();
    /// Credits the time since the last page change to the page shown; call before every page change.
    void updatePageDurations();

    /// Seconds on `page` in this session, including the running stretch when it is shown now.
    double currentPageDuration(MainPage page) const;
    double analysisPageDuration() const { return currentPageDuration(MainPage::Analysis); }
    double metronomePageDuration() const { return currentPageDuration(MainPage::Metronome); }
    /// Seconds the metronome played in this session: the runs the diary holds since the session began (none when
    /// it can't be read), plus `runningSeconds` of a run still going.
    double metronomeUse(double runningSeconds) const;
    /// Seconds practised today, including this session.
    double currentDayElapsed() const;
    /// Shows the goal message when the goal was crossed since the previous check. Called by the pages now and then.
    void checkUsageGoals();

    /// While the streaks introduction is on screen the goal message waits.
    void setOnboardingShowing(bool on) { m_onboardingShowing = on; }
    bool onboardingShowing() const { return m_onboardingShowing; }
    void setVisibleTouches(bool on) { m_visibleTouches = on; }
    bool visibleTouches() const { return m_visibleTouches; }

    /// The texts of the goal message; tests may replace the random choice among them.
    void setRandomSource(std::function<std::uint32_t()> random) { m_random = std::move(random); }
    static QStringList dailyAffirmations();

    double startTime() const { return m_startTime; }
    double lastUpdateTime() const { return m_lastUpdateTime; }
    std::int32_t currentStreakDays() const { return m_streakDays; }
    double pageDuration(MainPage page) const { return m_pageDurations[static_cast<int>(page)]; }

private:
    StatsManager& m_stats;
    const Clock& m_clock;
    const WallClock& m_wallClock;
    Scheduler& m_scheduler;
    TimerHandle m_pushTimer;
    AppPresenter* m_presenter;
    Inputs m_inputs;
    std::function<std::uint32_t()> m_random;

    bool m_started = false;          // host time may start at 0, so no time stands for "none"
    double m_startTime = 0.0;        // seconds since 1970
    double m_startStamp = 0.0;       // host seconds
    double m_pageStartStamp = 0.0;   // host seconds
    double m_pageDurations[4] = {};  // tuner, sounds, analysis, metronome
    double m_lastUpdateTime = 0.0;   // seconds since 1970
    std::int32_t m_streakDays = 0;
    double m_dayUsageBefore = 0.0;  // today's seconds before this session
    double m_lastCheckedElapsed = 0.0;
    bool m_onboardingShowing = false;
    bool m_visibleTouches = false;
};

}  // namespace ov
