/*
 * Builds the records that the diary's screens show and holds the small rules for sorting,
 * selecting and wording them. A query function starts from an empty record, settles which period
 * it covers, fills the record through successive `StatsManager` calls over that period and returns
 * it by value. The running session comes in as a snapshot, used where stored sessions don't yet
 * account for its time. Nothing is kept here between calls, but reading the streaks also updates
 * them in the store.
 */
#include "ui/stats/DiaryQueries.h"

#include <QObject>

#include <algorithm>
#include <cmath>

#include "model/OVConfig.h"
#include "stats/StatsManager.h"
#include "stats/WallClock.h"
#include "ui/stats/DiaryDays.h"

namespace ov::ui {

GoalTimeInfo goalsFor(const OVConfig& config, int days) {
    // Zero or negative day counts are taken as one day, so a goal isn't wiped out by the
    // multiplication. Minutes become seconds while the recording goal stays a count: 30 minutes a
    // day over 7 days gives 30 * 60 * 7 = 12600.
    const double n = std::max(days, 1);
    GoalTimeInfo g;
    g.overallGoal = config.daily_goal_minutes_new * 60.0 * n;
    g.metGoal = config.daily_met_goal_minutes * 60.0 * n;
    g.recordGoal = config.daily_record_goal_count * n;
    g.soundGoal = config.daily_sound_goal_minutes * 60.0 * n;
    g.analysisGoal = config.daily_analysis_goal_minutes * 60.0 * n;
    return g;
}

namespace {

/// Metronome time over the running session's time, where no stored session holds the runs.
void fillSessionShare(MetStatsAggrResults& m, const RunningSession& s) {
    // A negative share means none was worked out; one that is already set is kept. The test on `d`
    // avoids dividing by zero when the session has just begun. 600 s of metronome in a session of
    // 2400 s gives 0.25.
    const double d = s.now - s.start;
    if (m.sessionShare < 0 && d > 0) m.sessionShare = m.totalDuration / d;
}

}  // namespace

// Counting begins at the later of last write and start, so a write older than this session adds no
// time from before it. With start 1000 and now 1300, a last write at 400 gives 300 and one at 1200
// gives 100. The outer limit keeps the result at 0 if now lies before both.
double unstoredSessionTime(const RunningSession& s) { return std::max(0.0, s.now - std::max(s.lastWrite, s.start)); }

// A start of 0 stands for no session. The start alone decides: a session that began before the
// range adds nothing, and one that began inside it adds its whole unstored part, even past `end`.
double unstoredSessionTimeIn(const RunningSession& s, double start, double end) {
    return s.start > 0 && s.start >= start && s.start < end ? unstoredSessionTime(s) : 0.0;
}

CalendarDayResults queryCalendarDay(StatsManager& stats, double dayStart, double todayStart, const RunningSession& s) {
    CalendarDayResults r;
    r.dayStart = dayStart;
    r.dayEnd = nextLocalMidnight(dayStart);
    stats.queryMetronomeSummary(r.metronome, r.dayStart, r.dayEnd);
    stats.querySessionSummary(r.sessions, r.dayStart, r.dayEnd);
    stats.queryRecordingSummary(r.recordings, r.dayStart, r.dayEnd);
    stats.queryToneGenSummary(r.toneGen, r.dayStart, r.dayEnd);
    fillSessionShare(r.metronome, s);
    // The ten seconds only absorb small differences between two day starts; neighbouring days lie
    // many hours apart. Requiring zero stored sessions keeps the running one from being counted
    // twice, and one begun before midnight isn't counted as today's.
    if (std::abs(dayStart - todayStart) < 10.0 && r.sessions.count == 0 && s.start > 0 && s.start >= dayStart) {
        r.sessions.count = 1;
        r.sessions.session.duration = s.now - s.start;
    }
    return r;
}

void readStreaks(StatsManager& stats, StreakInfo& latest, StreakInfo& longest) {
    // The streaks are brought up to date as a session starts, which may be before the store has written that
    // session: the first session of a day would count only from the next launch on. Bringing them up to date
    // again here changes nothing when they already are.
    StreakInfo current;
    // This has to come before both reads, or they could return streaks without the newest session.
    // Its own output is dropped.
    stats.updateStreaks(current);
    stats.queryLatestStreak(latest);
    stats.queryLongestStreak(longest);
}

CalendarRangeResults queryCalendarRange(StatsManager& stats, double start, double end, const RunningSession& s) {
    CalendarRangeResults r;
    r.rangeStart = start;
    r.rangeEnd = end;
    stats.queryTuneGroupSummary(r.tuning, start, end);
    stats.queryMetronomeSummary(r.metronome, start, end);
    stats.querySessionSummary(r.sessions, start, end);
    // The end lies a second past now because ranges exclude their end, and something stamped
    // exactly now should still count. For other ranges the record keeps its defaults.
    if (s.start >= start && s.start < end) stats.queryTuneGroupSummary(r.currentSessionTuning, s.start, s.now + 1);
    stats.queryRecordingSummary(r.recordings, start, end);
    stats.queryToneGenSummary(r.toneGen, start, end);
    readStreaks(stats, r.latestStreak, r.longestStreak);
    // The events must be loaded first, since each one's tuning is then queried over the event's
    // own period and not the range's. That costs one more query per event.
    stats.queryTimedEvents(r.timedEvents, start, end);
    for (TimedEventInfo& e : r.timedEvents)
        stats.queryTuneGroupSummary(e.tuneSummary, e.startTime, e.endTime);
    // A range that ended by now keeps the share the store gave it, as the running session's length
    // says nothing about it.
    if (end > s.now) fillSessionShare(r.metronome, s);
    return r;
}

QStringList summaryRowNames() {
    return {QObject::tr("Current Session"), QObject::tr("Previous Session"), QObject::tr("Last 24 Hours"),
            QObject::tr("Last 7 Days"),     QObject::tr("Last 30 Days"),     QObject::tr("Custom Time Range"),
            QObject::tr("All Time")};
}

std::vector<StatsRangeSummary> querySummaryTable(StatsManager& stats, const RunningSession& s) {
    std::vector<StatsRangeSummary> rows;
    const double now = s.now, S = s.start, d = now - S;
    {
        StatsRangeSummary r;
        stats.queryTuneGroupSummary(r.tune, S, now);
        // The practice time of this row comes from the snapshot and not from stored sessions, so
        // it is right even before the first write.
        r.session.session.duration = d;
        r.session.firstTime = S;
        r.session.lastTime = now;
        stats.queryMetronomeSummary(r.metronome, S, now);
        fillSessionShare(r.metronome, s);
        r.rangeStart = S;
        r.rangeEnd = now;
        rows.push_back(r);
    }
    {
        StatsRangeSummary r;
        // Set before the lookup, the id of -1 remains when there is no earlier session. The row is
        // still added, with the current session's range, so later rows keep their positions.
        r.session.session.id = -1;
        r.rangeStart = S;
        r.rangeEnd = now;
        if (stats.queryLastSessionBefore(r.session.session, S)) {
            const double p = r.session.session.timestamp, q = p + r.session.session.duration;
            r.session.count = 1;
            stats.queryTuneGroupSummary(r.tune, p, q);
            stats.queryMetronomeSummary(r.metronome, p, q);
            r.rangeStart = p;
            r.rangeEnd = q;
        }
        rows.push_back(r);
    }
    // The stored sessions of the range hold the running one up to its last write; only the rest is added.
    const double unstored = unstoredSessionTime(s);
    // These are rolling windows counted back from now, in days of 86400 s, and don't begin at
    // midnight.
    for (const double back : {86400.0, 604800.0, 2592000.0, 7776000.0}) {
        StatsRangeSummary r;
        const double from = now - back;
        stats.queryTuneGroupSummary(r.tune, from, now);
        stats.queryMetronomeSummary(r.metronome, from, now);
        stats.querySessionSummary(r.session, from, now);
        fillSessionShare(r.metronome, s);
        // If the running session has lasted 1800 s and its first 1200 s are written, only 600 s
        // are added here.
        r.session.session.duration += unstored;
        r.rangeStart = from;
        r.rangeEnd = now;
        rows.push_back(r);
    }
    {
        StatsRangeSummary r;
        stats.queryTuneGroupSummary(r.tune, 0, now);
        stats.queryMetronomeSummary(r.metronome, 0, now);
        stats.querySessionSummary(r.session, 0, now);
        fillSessionShare(r.metronome, s);
        r.session.session.duration += unstored;
        r.rangeStart = 0;
        r.rangeEnd = now;
        rows.push_back(r);
    }
    return rows;
}

int displayOffset(const OVConfig& config) {
    if (config.notation_type == NotationType::MoveableDo) {
        double k = std::fmod(double(config.key_note), 12.0);
        // Folding the upper half of the octave down picks the shorter shift: a key of 7 becomes
        // -5, while 6 stays 6.
        if (k > 6) k -= 12.0;
        return static_cast<int>(k);
    }
    return config.transposenote;
}

namespace {
// Rounding down, unlike integer division, also puts negative notes in the right octave: 60 gives
// 4, 36 gives 2 and -1 gives -2.
int octaveOf(int note) { return static_cast<int>(std::floor(note / 12.0)) - 1; }
}  // namespace

void octaveRange(const std::vector<QuilAudio::TuneNoteStats>& notes, int offset, std::int32_t& low,
                 std::int32_t& high) {
    low = 2;
    high = 5;
    if (notes.empty()) return;
    int f = notes.front().note, l = notes.front().note;
    for (const auto& n : notes) {
        f = std::min(f, n.note);
        l = std::max(l, n.note);
    }
    f -= offset;
    l -= offset;
    // The rows only ever widen from 2 to 5. With an offset of 2, stored note 37 is shown as 35 and
    // lowers the first row to 1; stored note 86 is shown as 84 and raises the last to 6.
    if (f < 36) low = octaveOf(f);
    if (l >= 72) high = octaveOf(l);
}

DetailStatsModel queryDetail(StatsManager& stats, std::int64_t eventId, double start, double end,
                             const NoteSortChoices& choices, int offset) {
    DetailStatsModel m;
    m.choices = choices;
    m.startTime = start;
    m.endTime = end;
    if (eventId > 0) {
        m.eventFound = stats.queryTimedEvent(eventId, m.timedEvent);
        // An event that isn't there has no period: nothing is shown rather than the whole history.
        if (!m.eventFound) return m;
        // The event's period replaces the caller's before the queries below, which all read it
        // from the record.
        m.startTime = m.timedEvent.startTime;
        m.endTime = m.timedEvent.endTime;
    } else {
        stats.querySessionSummary(m.sessionSummary, m.startTime, m.endTime);
    }
    // Hiding short notes affects this list and so the octave rows and duration figures drawn from
    // it, but not the tuning summary.
    stats.queryNoteSummary(m.noteSummary, m.startTime, m.endTime, choices.hideShortNotes ? 1.0f : 0.0f);
    stats.queryTuneGroupSummary(m.tuneSummary, m.startTime, m.endTime);
    octaveRange(m.noteSummary.notes, offset, m.lowOctave, m.highOctave);
    const auto& notes = m.noteSummary.notes;
    if (!notes.empty()) {
        // The starting values give way to the first real duration: 2, 4 and 9 s give total 15,
        // mean 5, least 2 and greatest 9. An empty list skips this and keeps the record's non-zero
        // defaults.
        float total = 0, lo = 1e8f, hi = 0;
        for (const auto& n : notes) {
            total += n.duration;
            lo = std::min(lo, n.duration);
            hi = std::max(hi, n.duration);
        }
        m.totalNoteDuration = total;
        m.meanNoteDuration = total / float(notes.size());
        m.minNoteDuration = lo;
        m.maxNoteDuration = hi;
    }
    return m;
}

namespace {

bool ascending(std::int32_t direction) { return direction == 1; }

// `std::sort` needs a strict order, so descending swaps the operands instead of negating the
// result; equal entries then compare false both ways.
bool lessBy(const QuilAudio::TuneNoteStats& a, const QuilAudio::TuneNoteStats& b, const NoteSortChoices& c) {
    switch (c.mode) {
        case NoteSortMode::ByNote: {
            auto key = [&](const QuilAudio::TuneNoteStats& n) {
                // Grouping compares the place within the octave first, then the note: 48, 50, 60
                // becomes 48, 60, 50. Adding 12 before the second remainder keeps negative notes
                // in 0 to 11.
                return c.groupedByOctaves ? std::pair{((n.note % 12) + 12) % 12, n.note} : std::pair{n.note, 0};
            };
            return ascending(c.noteDirection) ? key(a) < key(b) : key(b) < key(a);
        }
        case NoteSortMode::ByTime:
            // Equal durations fall back to the lower note first, whichever direction is chosen.
            if (a.duration != b.duration)
                return ascending(c.timeDirection) ? a.duration < b.duration : a.duration > b.duration;
            return a.note < b.note;
        case NoteSortMode::ByTuning: {
            const auto ka = std::tuple{a.inTuneRatio, a.outTuneRatio, a.farOutTuneRatio};
            const auto kb = std::tuple{b.inTuneRatio, b.outTuneRatio, b.farOutTuneRatio};
            return ascending(c.tuningDirection) ? ka < kb : kb < ka;
        }
    }
    return false;
}

}  // namespace

bool sortNotes(std::vector<QuilAudio::TuneNoteStats>& notes, const NoteSortChoices& choices, std::set<int>& selected) {
    // Indexes left from a longer list are dropped first, since those remaining are used to address
    // `notes` directly.
    std::erase_if(selected, [&](int i) { return i < 0 || i >= int(notes.size()); });
    std::size_t first = 0, last = notes.size();
    bool moved = false;
    if (!selected.empty()) {
        // The set is ordered and has no duplicates, so its span equals its size only without gaps:
        // 3, 4, 5 spans 3 and is a run, while 3, 5 spans 3 with two entries and isn't.
        const bool oneRun = *selected.rbegin() - *selected.begin() + 1 == int(selected.size());
        if (oneRun) {
            first = std::size_t(*selected.begin());
            last = std::size_t(*selected.rbegin()) + 1;
        } else {
            std::vector<QuilAudio::TuneNoteStats> block;
            // Going from the highest index down keeps the remaining indexes valid as entries are
            // erased. The block comes out reversed, which the sort below makes irrelevant.
            for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
                block.push_back(notes[std::size_t(*it)]);
                notes.erase(notes.begin() + *it);
            }
            notes.insert(notes.begin(), block.begin(), block.end());
            const int k = int(block.size());
            selected.clear();
            for (int i = 0; i < k; ++i)
                selected.insert(i);
            first = 0;
            last = std::size_t(k);
            moved = true;
        }
    }
    // With a selection only its rows are sorted and the others keep their order; without one the
    // whole list is. A single selected row therefore changes nothing.
    std::sort(notes.begin() + std::ptrdiff_t(first), notes.begin() + std::ptrdiff_t(last),
              [&](const auto& a, const auto& b) { return lessBy(a, b, choices); });
    return moved;
}

void pinSelectedNotes(std::vector<QuilAudio::TuneNoteStats>& notes, const std::set<int>& selectedNotes,
                      std::set<int>& selected) {
    selected.clear();
    if (selectedNotes.empty()) return;
    // `selectedNotes` holds note numbers, `selected` row indexes. The partition keeps the order
    // within both groups, and the loop then marks the leading matches; a chosen note missing from
    // the list gets no row.
    std::stable_partition(notes.begin(), notes.end(), [&](const auto& n) { return selectedNotes.contains(n.note); });
    for (int i = 0; i < int(notes.size()) && selectedNotes.contains(notes[std::size_t(i)].note); ++i)
        selected.insert(i);
}

StreakScreenResults queryGreeting(StatsManager& stats, double now) {
    StreakScreenResults r;
    const double today = localStartOfDay(now);
    stats.queryPreviousActiveDay(r.previousDay);
    r.todayOk = stats.querySessionSummary(r.today, today, now);
    r.rangeStart = today;
    r.rangeEnd = now;
    // With at most the running session today the greeting shows the previous practice day: all of it, so that
    // what was done during its last session counts too.
    if (r.todayOk && r.today.count <= 1 && r.previousDay.count > 0) {
        // The range must be settled before the three queries below, which follow it. `today`
        // itself still describes today, and a failed query for it leaves the range on today.
        r.rangeStart = localStartOfDay(r.previousDay.firstTime);
        r.rangeEnd = nextLocalMidnight(r.previousDay.firstTime);
    }
    stats.queryToneGenSummary(r.toneGen, r.rangeStart, r.rangeEnd);
    stats.queryMetronomeSummary(r.metronome, r.rangeStart, r.rangeEnd);
    stats.queryRecordingSummary(r.recordings, r.rangeStart, r.rangeEnd);
    readStreaks(stats, r.latestStreak, r.longestStreak);
    return r;
}

QString greetingForHour(int hour) {
    if (hour >= 2 && hour <= 11) return QObject::tr("Good Morning!");
    if (hour >= 12 && hour <= 16) return QObject::tr("Good Afternoon!");
    if (hour >= 17 && hour <= 21) return QObject::tr("Good Evening!");
    // Hours 22, 23, 0 and 1 end up here.
    return QObject::tr("Hello, Night Owl!");
}

int daysAgo(double todayStart, double previousLastTime) {
    // A last time 12 hours before today's start gives 0.5, rounded up to 1; one 36 hours before
    // gives 2.
    return static_cast<int>(std::ceil((todayStart - previousLastTime) / 86400.0));
}

QString countText(int count, const QString& singular, const QString& plural) {
    // The words arrive already translated, and zero takes the plural: "0 Days".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

QString dayCountText(int days) { return countText(days, QObject::tr("Day"), QObject::tr("Days")); }

}  // namespace ov::ui
