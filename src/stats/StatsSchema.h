#pragma once

#include <map>
#include <span>
#include <string>

// The practice diary's tables, their migrations and the statements prepared at every open. The text only: the
// statistics manager runs it.

namespace ov::stats {

/// The statements the diary prepares once at open, by what they do.
enum class Statement : int {
    InsertTuneGroup,
    InsertNote,
    InsertToneGenGroup,
    InsertToneGenNote,
    InsertMetroRun,
    InsertSession,
    UpdateSession,
    InsertRecording,
    UpdateRecording,
    InsertStreak,
    UpdateStreak,
    InsertTimedEvent,
    UpdateTimedEvent,
    QueryTuneGroups,
    QueryNotes,
    QueryToneGen,
    QueryMetro,
    QuerySessions,
    QueryLastSession,
    QueryRecordings,
    QueryTimedEvents,
    QueryTimedEvent,
    QueryStreakDays,
    QueryActiveDayBefore,
    QueryLatestStreak,
    QueryLongestStreak,
    QueryPreviousDay,
    Count
};

/// CREATE TABLE IF NOT EXISTS for every table.
std::span<const char* const> createTables();
/// DROP TABLE IF EXISTS for every table, notes before their groups.
std::span<const char* const> dropTables();
/// The streaks table alone, for rebuilding it.
const char* createStreaksTable();
const char* dropStreaksTable();
/// Run at every open in name order; each must fail harmlessly, or change nothing, when it has run before.
const std::map<std::string, std::string>& migrations();
/// The text of a statement. Range queries take the local day offset as ?1 (0.5 - offset from UTC / 86400) and
/// the range as ?2 and ?3 (seconds since 1970).
const char* statementSql(Statement statement);

}  // namespace ov::stats
