/*
 * Accumulates practice time from two clocks: differences between readings of the host clock give
 * the lengths, while the wall clock dates the session and bounds the diary queries. start() sets
 * the stamps and a repeating timer, whose push() credits the shown page and hands the running
 * totals to the statistics manager. The day's total joins what the diary held at the start to the
 * running session, and the goal check compares it with its previous reading.
 */
#include "app/PracticeSession.h"

#include <cmath>
#include <random>

#include "app/AppPresenter.h"
#include "base/Clock.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"

namespace ov {

namespace {
constexpr double kSecondsPerDay = 86400.0;
constexpr int kPageCount = 4;
}  // namespace

std::optional<QString> soundPageIconName(int tonePlayType) {
    switch (tonePlayType) {
        case 0:
            return QStringLiteral("wheel_icon.png");
        case 1:
            return QStringLiteral("guitar_icon.png");
        case 2:
            return QStringLiteral("grandpiano_icon.png");
        case 3:
            return QStringLiteral("grid_icon2.png");
        default:
            return std::nullopt;
    }
}

// Unknown types fall back to the target icon here, whereas soundPageIconName returns nothing for
// them.
QString tunerPageIconName(int tuningPageType) {
    return tuningPageType == 1 ? QStringLiteral("tuningpegs_mono.png") : QStringLiteral("target_tuner_mono_icon.png");
}

QStringList PracticeSession::dailyAffirmations() {
    return {QStringLiteral("Keep on practicing. You met today's goal!"),
            QStringLiteral("You met today's goal! Now back to practicing!"),
            QStringLiteral("Keep it going. Today's goal met!")};
}

PracticeSession::PracticeSession(StatsManager& stats, const Clock& clock, const WallClock& wallClock,
                                 Scheduler& scheduler, AppPresenter* presenter, Inputs inputs)
    : m_stats(stats),
      m_clock(clock),
      m_wallClock(wallClock),
      m_scheduler(scheduler),
      m_presenter(presenter),
      m_inputs(std::move(inputs)) {
    // The engine is held by a shared pointer, so the lambda can advance it without being mutable
    // and copies of the function continue one sequence.
    m_random = [engine = std::make_shared<std::mt19937>(std::random_device{}())] { return (*engine)(); };
}

void PracticeSession::start() {
    m_started = true;
    m_startTime = m_wallClock.secondsSince1970();
    m_startStamp = m_pageStartStamp = m_clock.now();
    for (double& d : m_pageDurations)
        d = 0.0;
    push();
    m_pushTimer = m_scheduler.callEvery(kPushInterval, [this] { push(); });

    StreakInfo streak;
    if (m_stats.updateStreaks(streak)) m_streakDays = streak.dayCount == 0 ? 1 : streak.dayCount;

    // Read while this session is only just begun: currentDayElapsed() adds its running length
    // itself, so a later reading would count that time twice.
    const double dayStart = localStartOfDay(m_startTime);
    SessionStatsAggrResults today;
    if (m_stats.querySessionSummary(today, dayStart, dayStart + kSecondsPerDay))
        m_dayUsageBefore = today.session.duration;
}

void PracticeSession::push() {
    if (!m_started) return;
    // Must come before the copy below, so that the record includes the stretch up to now.
    updatePageDurations();
    const double now = m_wallClock.secondsSince1970();

    // The writer updates the row of the session that started in the same second: this one's, once written.
    SessionStatsInfo record;
    record.timestamp = m_startTime;
    record.duration = m_clock.now() - m_startStamp;
    record.tunerPageDuration = m_pageDurations[0];
    record.soundPageDuration = m_pageDurations[1];
    record.analysisPageDuration = m_pageDurations[2];
    record.metroPageDuration = m_pageDurations[3];
    record.recentPage = m_inputs.currentPage ? m_inputs.currentPage() : 0;
    m_stats.pushSession(record);
    m_lastUpdateTime = now;
}

void PracticeSession::end() {
    push();
    m_pushTimer.reset();
}

void PracticeSession::updatePageDurations() {
    const double now = m_clock.now();
    const int page = m_inputs.currentPage ? m_inputs.currentPage() : -1;
    if (m_started && page >= 0 && page < kPageCount) m_pageDurations[page] += now - m_pageStartStamp;
    // The stamp moves even when no page was credited; otherwise time on an uncounted page would go
    // to the next one shown.
    m_pageStartStamp = now;
}

double PracticeSession::currentPageDuration(MainPage page) const {
    const int index = static_cast<int>(page);
    double d = m_pageDurations[index];
    const int shown = m_inputs.currentPage ? m_inputs.currentPage() : -1;
    // Adds the open stretch without moving the stamp, so reading never alters the totals.
    if (shown == index && m_started) d += m_clock.now() - m_pageStartStamp;
    return d;
}

double PracticeSession::metronomeUse(double runningSeconds) const {
    MetStatsAggrResults runs;
    const bool read = m_started && m_stats.queryMetronomeSummary(runs, m_startTime, m_wallClock.secondsSince1970());
    return (read ? runs.totalDuration : 0.0) + runningSeconds;
}

double PracticeSession::currentDayElapsed() const {
    return m_dayUsageBefore + (m_started ? m_clock.now() - m_startStamp : 0.0);
}

// With a goal of 30 minutes (1800 s), checks at 1799 and 1801 show the tip; the next finds the
// previous reading past the goal and stays silent. A previous reading of 0 only sets the baseline.
// Returning early during onboarding leaves that reading untouched, so a goal crossed meanwhile is
// still noticed afterwards.
void PracticeSession::checkUsageGoals() {
    if (!m_started || m_onboardingShowing) return;
    const double elapsed = currentDayElapsed();
    const double goal = (m_inputs.dailyGoalMinutes ? m_inputs.dailyGoalMinutes() : 0) * 60.0;
    if (goal > 0.0 && elapsed >= goal && m_lastCheckedElapsed > 0.0 && m_lastCheckedElapsed < goal && m_presenter) {
        const QStringList texts = dailyAffirmations();
        m_presenter->showTip(texts.at(static_cast<int>(m_random() % static_cast<std::uint32_t>(texts.size()))));
    }
    m_lastCheckedElapsed = elapsed;
}

}  // namespace ov
