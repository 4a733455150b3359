/*
 * Runs one timed event at a time and builds the statistics menu that controls it. start() notes
 * the time and, for an event with a target, sets a repeating tick that calls finish() once the
 * target is reached. finish() stores the event and returns its id, while cancel() drops it
 * unstored. choose() turns a menu item into one of these calls or into a hook that opens a screen;
 * the practice timer methods feed a stored limit into start(). Hooks are optional and tested
 * before use.
 */
#include "app/TimedEvents.h"

#include <algorithm>

#include "base/Clock.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"

namespace ov {

namespace {
constexpr double kTickSeconds = 1.0;
// The statistics screens open a moment after the menu closes.
constexpr double kShowStatsDelay = 0.6;

StatsMenuEntry entry(StatsMenuItem id) {
    switch (id) {
        case StatsMenuItem::StartEvent:
            return {id, QStringLiteral("Start New Timed Event"), "stopwatch_icon.png"};
        case StatsMenuItem::PracticeTimer:
            return {id, QStringLiteral("Practice Timer"), "timer_icon.png"};
        case StatsMenuItem::FinishEvent:
            return {id, QStringLiteral("Finish Timed Event"), "stopwatch_icon.png"};
        case StatsMenuItem::FinishAndView:
            return {id, QStringLiteral("Finish and View Timed Event"), "glasses_white.png"};
        case StatsMenuItem::ViewLastEvent:
            return {id, QStringLiteral("View Last Timed Event"), "glasses_white.png"};
        case StatsMenuItem::ShowAllActivity:
            return {id, QStringLiteral("Show All Activity"), "calendar_icon.png"};
        case StatsMenuItem::ShowCurrentSession:
            return {id, QStringLiteral("Show Current Session"), "pitchcircle_icon.png"};
    }
    return {id, {}, {}};
}
}  // namespace

// Sections hold indexes into the flat entry list. With no event running and a last id of 7 they
// are {0,1}, {2}, {3,4}; with a last id of 0 the middle one is left out, giving {0,1}, {2,3}.
StatsMenu buildStatsMenu(bool eventRunning, std::int64_t lastEventId) {
    using I = StatsMenuItem;
    StatsMenu menu;
    auto add = [&](std::initializer_list<I> ids) {
        std::vector<int> section;
        for (I id : ids) {
            section.push_back(static_cast<int>(menu.entries.size()));
            menu.entries.push_back(entry(id));
        }
        menu.sections.push_back(std::move(section));
    };
    if (eventRunning) {
        add({I::FinishEvent, I::FinishAndView});
    } else {
        add({I::StartEvent, I::PracticeTimer});
        if (lastEventId >= 1) add({I::ViewLastEvent});
    }
    add({I::ShowCurrentSession, I::ShowAllActivity});
    return menu;
}

double clampPracticeTimerLimit(double seconds) {
    // Written as a negated comparison because every comparison with NaN is false.
    if (!(seconds > 0.0)) return 0.0;  // also NaN
    return std::min(seconds, kMaxPracticeTimerLimit);
}

TimedEvents::TimedEvents(StatsManager& stats, const Clock& clock, const WallClock& wallClock, Scheduler& scheduler,
                         Hooks hooks, QObject* parent)
    : QObject(parent),
      m_stats(stats),
      m_clock(clock),
      m_wallClock(wallClock),
      m_scheduler(scheduler),
      m_hooks(std::move(hooks)) {}

// An event already running is discarded without being stored. Two times are kept: m_clock measures
// the duration, the wall clock gives the start that is stored. A target of zero or less means an
// open-ended event, which gets no timer.
void TimedEvents::start(double targetSeconds) {
    if (isStarted()) cancel();
    m_startStamp = m_clock.now();
    m_startTime = m_wallClock.secondsSince1970();
    m_target = targetSeconds > 0.0 ? targetSeconds : 0.0;
    m_running = true;
    emit timedEventStarted();
    if (m_target > 0.0) m_timer = m_scheduler.callEvery(kTickSeconds, [this] { tick(); });
    if (m_hooks.updateViews) m_hooks.updateViews();
}

void TimedEvents::cancel() {
    m_running = false;
    m_startTime = 0.0;
    m_startStamp = 0.0;
    m_timer.reset();
}

double TimedEvents::currentDuration() const { return m_running ? m_clock.now() - m_startStamp : 0.0; }

// Checked once a second, so an event with a 90 second target ends at the first tick that finds 90
// or more, not exactly on the target.
void TimedEvents::tick() {
    if (m_target > 0.0 && currentDuration() >= m_target) finish();  // the automatic finish's id is not kept
}

// Returns 0 when nothing is running. The end time is read before the tune group is closed, so that
// work doesn't lengthen the event, and the group is closed before the event is stored.
std::int64_t TimedEvents::finish() {
    if (!m_running) return 0;
    const double end = m_wallClock.secondsSince1970();
    if (m_hooks.closeTuneGroup) m_hooks.closeTuneGroup();

    TimedEventInfo event;
    event.id = -1;
    event.startTime = m_startTime;
    event.endTime = end;
    event.targetDuration = m_target;
    event.eventType = "manual";
    event.templateGroupId = -1;
    event.templateItemId = -1;
    const std::int64_t id = m_stats.storeTimedEvent(event);

    // The running state is cleared before the hooks are called, so that views updated from here
    // find no event. Sound is stopped only for an event that had a target; for an open-ended one
    // the refresh is left to the caller.
    const bool hadTarget = m_target > 0.0;
    m_running = false;
    m_startTime = 0.0;
    m_startStamp = 0.0;
    m_timer.reset();
    if (hadTarget) {
        if (m_hooks.stopSound) m_hooks.stopSound();
        if (m_hooks.updateViews) m_hooks.updateViews();
    }
    return id;
}

void TimedEvents::choose(StatsMenuItem item) {
    // An empty function is skipped, so a hook that isn't set schedules nothing.
    auto later = [this](std::function<void()> fn) {
        if (fn) m_delayed = m_scheduler.callAfter(kShowStatsDelay, std::move(fn));
    };
    switch (item) {
        case StatsMenuItem::StartEvent:
            start(0.0);
            break;
        case StatsMenuItem::PracticeTimer:
            if (m_hooks.showPracticeTimer) m_hooks.showPracticeTimer();
            break;
        case StatsMenuItem::FinishEvent:
            m_lastEventId = finish();
            break;
        case StatsMenuItem::FinishAndView: {
            m_lastEventId = finish();
            // The id is copied into the delayed call, so an event finished during the delay
            // doesn't change which one is shown.
            const std::int64_t id = m_lastEventId;
            if (m_hooks.showEvent) later([this, id] { m_hooks.showEvent(id); });
            break;
        }
        case StatsMenuItem::ViewLastEvent:
            if (m_lastEventId >= 1 && m_hooks.showEvent) later([this, id = m_lastEventId] { m_hooks.showEvent(id); });
            break;
        case StatsMenuItem::ShowAllActivity:
            later(m_hooks.showAllActivity);
            break;
        case StatsMenuItem::ShowCurrentSession:
            if (m_hooks.showEvent) later([this] { m_hooks.showEvent(0); });
            break;
    }
    // Comes after m_lastEventId is assigned, so the views can take the new id into account.
    // finish() can't do this itself: its own refresh runs before it returns the id.
    if (m_hooks.updateViews && (item == StatsMenuItem::StartEvent || item == StatsMenuItem::FinishEvent ||
                                item == StatsMenuItem::FinishAndView))
        m_hooks.updateViews();
}

void TimedEvents::setPracticeTimerLimitAccess(std::function<double()> get, std::function<void(double)> set) {
    m_getLimit = std::move(get);
    m_setLimit = std::move(set);
}

// The limit is clamped before it is stored: -5 becomes 0, and a value above the maximum becomes
// the maximum.
void TimedEvents::practiceTimerLimitChanged(double seconds) {
    if (m_setLimit) m_setLimit(clampPracticeTimerLimit(seconds));
}

// With the metronome an event starts even at limit 0, as an open-ended one. Without it, limit 0
// starts nothing. The dismissal is signalled either way.
void TimedEvents::practiceTimerStarted(bool startingMetronome) {
    const double limit = m_getLimit ? m_getLimit() : 0.0;
    if (startingMetronome) {
        start(limit);
        if (m_hooks.setMetronome) m_hooks.setMetronome(true);
        if (m_hooks.updateViews) m_hooks.updateViews();
    } else if (limit > 0.0) {
        start(limit);
    }
    emit practiceTimerDismissed();
}

// The running event is dropped, not stored. The metronome is touched only on request, so it can go
// on playing.
void TimedEvents::practiceTimerCancelled(bool stoppingMetronome) {
    cancel();
    if (stoppingMetronome && m_hooks.setMetronome) m_hooks.setMetronome(false);
    if (m_hooks.updateViews) m_hooks.updateViews();
}

}  // namespace ov
