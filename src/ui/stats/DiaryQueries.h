#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "stats/StatsTypes.h"

namespace ov {
class StatsManager;
class OVConfig;
}  // namespace ov

namespace ov::ui {

/// The practice diary's figures as its screens ask for them. Every query function here runs on a worker thread
/// (the store serialises its own queries); the records are plain values the screens swap in on the main thread.

/// Daily goals: seconds of practice, except `recordGoal`, a number of recordings. For a range of days each is
/// multiplied by the number of days.
struct GoalTimeInfo {
    double overallGoal = 0.0;
    double metGoal = 0.0;
    double recordGoal = 0.0;
    double soundGoal = 0.0;
    double analysisGoal = 0.0;
};
/// The configuration's daily goals for `days` days.
GoalTimeInfo goalsFor(const OVConfig& config, int days);

/// What the shell knows of the running session at the moment a query starts.
struct RunningSession {
    double now = 0.0;
    double start = 0.0;      ///< when the current session began
    double lastWrite = 0.0;  ///< when the session was last written to the diary
};
/// The part of the running session that the diary doesn't hold yet; in a range, when the session began in it.
double unstoredSessionTime(const RunningSession& s);
double unstoredSessionTimeIn(const RunningSession& s, double start, double end);

// ---- Calendar ----

struct CalendarDayResults {
    MetStatsAggrResults metronome;
    SessionStatsAggrResults sessions;
    RecStatsAggrResults recordings;
    ToneGenSummary toneGen;
    double dayStart = 0.0;
    double dayEnd = 0.0;  ///< the next local midnight
};

struct CalendarRangeResults {
    TuneGroupSummary tuning;
    MetStatsAggrResults metronome;
    SessionStatsAggrResults sessions;
    TuneGroupSummary currentSessionTuning;  ///< only when the running session began inside the range
    RecStatsAggrResults recordings;
    ToneGenSummary toneGen;
    StreakInfo latestStreak;
    StreakInfo longestStreak;
    std::vector<TimedEventInfo> timedEvents;  ///< each with its own tuning summary
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
};

/// The current and the longest streak, counting every session the store holds, the running one's too.
void readStreaks(StatsManager& stats, StreakInfo& latest, StreakInfo& longest);

/// One local day, [dayStart, next local midnight). Today (`todayStart`) counts the running session when none of
/// today's sessions is stored yet.
CalendarDayResults queryCalendarDay(StatsManager& stats, double dayStart, double todayStart, const RunningSession& s);
/// The range [start, end).
CalendarRangeResults queryCalendarRange(StatsManager& stats, double start, double end, const RunningSession& s);

// ---- Summary table of fixed periods ----

struct StatsRangeSummary {
    TuneGroupSummary tune;
    MetStatsAggrResults metronome;
    SessionStatsAggrResults session;  ///< its carrier's duration is the practice time shown
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
};
/// The seven rows: current session, previous session, last 24 hours, 7 days, 30 days, 90 days, all time.
std::vector<StatsRangeSummary> querySummaryTable(StatsManager& stats, const RunningSession& s);
/// The rows' titles, in order.
QStringList summaryRowNames();

// ---- Detail of a period or a timed event ----

enum class NoteSortMode : std::int32_t { ByNote = 0, ByTime = 1, ByTuning = 2 };

/// The user's choices of the note list; they survive every new query.
struct NoteSortChoices {
    NoteSortMode mode = NoteSortMode::ByNote;
    std::int32_t noteDirection = 1;  ///< 1 ascending, anything else descending
    std::int32_t tuningDirection = -1;
    std::int32_t timeDirection = -1;
    bool groupedByOctaves = false;
    bool hideShortNotes = false;  ///< leave out notes with less than a second in the period
};

struct DetailStatsModel {
    TuneGroupSummary tuneSummary;
    NoteSummaryList noteSummary;  ///< `notes` in the order the sorting leaves them
    TimedEventInfo timedEvent;
    bool eventFound = false;
    SessionStatsAggrResults sessionSummary;
    std::int32_t lowOctave = 2;
    std::int32_t highOctave = 5;
    NoteSortChoices choices;
    float totalNoteDuration = 1.0f, meanNoteDuration = 1.0f, minNoteDuration = 1.0f, maxNoteDuration = 2.0f;
    double startTime = 0.0;  ///< the period the figures cover (an event's own when one was found)
    double endTime = 0.0;
};

/// Fills a detail record for [start, end), or for the event `eventId` when it is above 0. An event that isn't
/// in the diary is not found: the record then covers [start, end) with no figures (never the whole history).
/// `displayOffset` is the offset between stored and shown notes: the grid's octave rows are those of the shown
/// notes.
DetailStatsModel queryDetail(StatsManager& stats, std::int64_t eventId, double start, double end,
                             const NoteSortChoices& choices, int displayOffset);

/// The octave rows that hold the shown notes of the list (stored note - offset), at least 2 to 5.
void octaveRange(const std::vector<QuilAudio::TuneNoteStats>& notes, int displayOffset, std::int32_t& low,
                 std::int32_t& high);

/// The offset between stored and shown notes: the key's offset (taken as k - 12 above 6) in key-relative naming,
/// else the transposition.
int displayOffset(const OVConfig& config);
/// The grid cell's stored note for a shown note: the cell looks its statistics up under this.
inline int storedNoteFor(int shownNote, int offset) { return shownNote + offset; }

/// Sorts the note list by the choices. Selected rows (indexes) that form one run sort in place; scattered ones
/// move to the front first (then `selected` becomes 0 .. k-1 and the function returns true: scroll to the top).
bool sortNotes(std::vector<QuilAudio::TuneNoteStats>& notes, const NoteSortChoices& choices, std::set<int>& selected);
/// Moves the entries whose notes are in `selectedNotes` to the front, in list order; `selected` becomes their rows.
void pinSelectedNotes(std::vector<QuilAudio::TuneNoteStats>& notes, const std::set<int>& selectedNotes,
                      std::set<int>& selected);

// ---- Streak greeting ----

struct StreakScreenResults {
    MetStatsAggrResults metronome;
    SessionStatsAggrResults today;
    SessionStatsAggrResults previousDay;
    bool todayOk = false;
    RecStatsAggrResults recordings;
    ToneGenSummary toneGen;
    StreakInfo latestStreak;
    StreakInfo longestStreak;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
};
StreakScreenResults queryGreeting(StatsManager& stats, double now);

/// "Good Morning!" and the others by the local hour.
QString greetingForHour(int hour);
/// Whole days from the previous practice day's last time (its latest session start + 1) to the start of today,
/// rounded up: 1 is yesterday.
int daysAgo(double todayStart, double previousLastTime);
/// "%d Day" / "%d Days".
QString dayCountText(int days);
/// "%d <singular>" for exactly 1, else "%d <plural>".
QString countText(int count, const QString& singular, const QString& plural);

}  // namespace ov::ui
