/*
 * Holds the diary's SQL as constant text and hands it out by pointer, span or reference; no
 * database is touched here. The order of use matters: the tables must exist before the migrations
 * alter and index them, and SQLite can prepare a statement only when the tables and columns it
 * names are there. Three links are by position alone: the statement texts follow the order of the
 * enum, and two index constants pick the streaks table out of the create and drop lists. Adding a
 * column usually means changing the table text, a migration and the statements that bind or read
 * it.
 */
#include "stats/StatsSchema.h"

#include <iterator>

namespace ov::stats {

namespace {

// IF NOT EXISTS leaves an existing table as it is, so a column added here reaches only new
// databases; older ones need an ALTER TABLE in the migrations, as `output_type` has. Each `id
// integer PRIMARY KEY` is SQLite's row id, which is why the inserts leave it out and SQLite
// assigns it. `groupid` is a plain integer without a foreign key: a group has to be inserted first
// to learn its id, and deleting a group would not delete its notes. An `integer` timestamp column
// still keeps a fraction such as 12.5, since SQLite converts only when nothing is lost.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS tunegroup_history ( id integer PRIMARY KEY, timestamp integer, duration real, "
    "active_duration real, in_tune_ratio real, out_tune_ratio real, far_out_tune_ratio real, mode integer, range "
    "integer, gap_threshold real, temperament text, root_key integer, transpose integer, output_type integer DEFAULT "
    "0, active integer );",
    "CREATE TABLE IF NOT EXISTS note_history ( id integer PRIMARY KEY, groupid integer, note integer, avg_offset "
    "real, avg_abs_offset real, duration real, stdev real, timestamp real, in_tune_ratio real, out_tune_ratio real, "
    "far_out_tune_ratio real );",
    // Text columns are declared `text`: with any other declared type SQLite turns a text like "007" into a number.
    "CREATE TABLE IF NOT EXISTS met_history ( id integer PRIMARY KEY, timestamp integer, duration real, tempo real, "
    "meter text, metercode integer, subdivcode integer, auto_advance integer, active integer );",
    "CREATE TABLE IF NOT EXISTS sessions ( id integer PRIMARY KEY, timestamp integer, duration real, "
    "tuner_page_duration real, sound_page_duration real, analysis_page_duration real, metro_page_duration real, "
    "recent_page integer );",
    "CREATE TABLE IF NOT EXISTS recording_stats ( id integer PRIMARY KEY, timestamp integer, duration real, mode "
    "integer );",
    "CREATE TABLE IF NOT EXISTS tonegengroup_history ( id integer PRIMARY KEY, timestamp integer, duration real, "
    "gap_threshold real, instrument text, temperament text, root_key integer, transpose integer, aref_hz real, mode "
    "integer, output_type integer DEFAULT 0, active integer );",
    "CREATE TABLE IF NOT EXISTS tonegen_note_history ( id integer PRIMARY KEY, groupid integer, note integer, "
    "duration real, timestamp real );",
    "CREATE TABLE IF NOT EXISTS streaks ( id integer PRIMARY KEY, start_timestamp integer, end_timestamp integer, "
    "day_count integer, total_value real, closed integer, streak_type integer );",
    "CREATE TABLE IF NOT EXISTS timed_events ( id integer PRIMARY KEY, start_timestamp integer, end_timestamp "
    "integer, name text, description text, template_groupid integer, template_itemid integer, target_duration real, "
    "event_type text );",
};
// Position of the streaks table in kCreateTables, counted from 0. A table inserted before it moves
// it, and nothing checks this number at compile time.
constexpr int kStreaksTable = 7;

// IF EXISTS makes a missing table no error, so the list can be run again after a partial run.
// SQLite drops a table's indexes along with it, so after these drops the migrations must run again
// as well as the table creation.
constexpr const char* kDropTables[] = {
    "DROP TABLE IF EXISTS note_history;",         "DROP TABLE IF EXISTS tunegroup_history;",
    "DROP TABLE IF EXISTS tonegen_note_history;", "DROP TABLE IF EXISTS tonegengroup_history;",
    "DROP TABLE IF EXISTS met_history;",          "DROP TABLE IF EXISTS sessions;",
    "DROP TABLE IF EXISTS recording_stats;",      "DROP TABLE IF EXISTS streaks;",
    "DROP TABLE IF EXISTS timed_events;",
};
// Position of the streaks entry in kDropTables. It equals kStreaksTable only by coincidence,
// because the two lists are ordered differently: entry 0 is `note_history` here but
// `tunegroup_history` there. Keep the two constants separate.
constexpr int kDropStreaks = 7;

// The local day number of a timestamp column: CAST(JULIANDAY(t, 'unixepoch') - ?1 AS INTEGER), where ?1 is
// 0.5 - (local offset from UTC) / 86400.
// A row that reaches into a range can't start earlier than the range start minus the longest duration in its
// table; the bound lets the time index skip the years before (the row set stays exactly the same).
#define MAX_DURATION(table) "(SELECT IFNULL(MAX(duration), 0) FROM " table ")"

// Julian days begin at noon, hence the 0.5 in ?1. At UTC+1, ?1 is 0.5 - 3600 / 86400 = 0.4583;
// timestamp 84600 (23:30 UTC, 00:30 local) gives 2440588.4792 - 0.4583 = 2440588.02, so day
// 2440588, while in UTC it is still 2440587. The argument must be a string literal, as it is
// joined to its neighbours. Every use in a statement shares the one ?1. What ?2 means differs: a
// day number in QueryActiveDayBefore, but seconds in QueryStreakDays and QueryPreviousDay.
#define OV_DAY(column) "CAST(JULIANDAY(" column ", 'unixepoch') - ?1 AS INTEGER)"

// Entries stand in the order of Statement. In the range queries ?1 is the start and ?2 the end,
// compared as they are, so an open end must be bound as a large number, not 0. Tuning and tone
// groups count when they overlap the range, with their full duration: for [100, 200), a group at
// 90 lasting 20 s is in, since 100 <= 110. With a longest duration of 30 the index search starts
// at 70. Metronome runs, sessions and recordings count by their start alone. In the streak
// queries, the bare `id` beside MAX() relies on SQLite taking it from the row that holds the
// maximum.
constexpr const char* kStatementSql[] = {
    "INSERT INTO tunegroup_history ( timestamp, duration, active_duration, in_tune_ratio, out_tune_ratio, "
    "far_out_tune_ratio, mode, range, gap_threshold, temperament, root_key, transpose, output_type, active ) VALUES "
    "( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );",
    "INSERT INTO note_history ( groupid, note, avg_offset, avg_abs_offset, duration, stdev, timestamp, "
    "in_tune_ratio, out_tune_ratio, far_out_tune_ratio ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );",
    "INSERT INTO tonegengroup_history ( timestamp, duration, gap_threshold, instrument, temperament, root_key, "
    "transpose, aref_hz, mode, output_type, active ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );",
    "INSERT INTO tonegen_note_history ( groupid, note, duration, timestamp ) VALUES ( ?, ?, ?, ? );",
    "INSERT INTO met_history ( timestamp, duration, tempo, meter, metercode, subdivcode, auto_advance , active ) "
    "VALUES ( ?, ?, ?, ?, ?, ?, ?, ? );",
    "INSERT INTO sessions ( timestamp, duration, tuner_page_duration, sound_page_duration, analysis_page_duration, "
    "metro_page_duration, recent_page ) VALUES ( ?, ?, ?, ?, ?, ?, ? );",
    "UPDATE sessions SET duration = ?, tuner_page_duration = ? , sound_page_duration = ?, analysis_page_duration = "
    "?, metro_page_duration = ?, recent_page = ? WHERE id = ? ;",
    "INSERT INTO recording_stats ( timestamp, duration, mode ) VALUES ( ?, ?, ? );",
    // The take's row from its start, made longer as it goes on.
    "UPDATE recording_stats SET duration = ?2 WHERE id = (SELECT MAX(id) FROM recording_stats WHERE timestamp = ?1 "
    "AND mode = ?3) ;",
    "INSERT INTO streaks ( start_timestamp, end_timestamp, day_count, total_value, closed, streak_type ) VALUES ( "
    "?, ?, ?, ?, ?, ? );",
    "UPDATE streaks SET start_timestamp = ?, end_timestamp = ?, day_count = ?, total_value = ?, closed = ?, "
    "streak_type = ? WHERE   id = ? ;",
    "INSERT INTO timed_events ( start_timestamp, end_timestamp, name, description, template_groupid, "
    "template_itemid, target_duration, event_type ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ? );",
    "UPDATE timed_events SET start_timestamp = ?, end_timestamp = ?, name = ?, description = ?, template_groupid = "
    "?, template_itemid = ?, target_duration = ?, event_type = ? WHERE   id = ? ;",
    "select AVG(in_tune_ratio), AVG(out_tune_ratio), AVG(far_out_tune_ratio), SUM(duration), SUM(active_duration), "
    "COUNT(tunegroup_history.id), MIN(timestamp), MAX(timestamp), GROUP_CONCAT(DISTINCT mode), GROUP_CONCAT(DISTINCT "
    "range), GROUP_CONCAT(DISTINCT output_type) from tunegroup_history where (?1 <= (timestamp+duration) AND "
    "timestamp < ?2 AND timestamp >= ?1 - " MAX_DURATION("tunegroup_history") ");",
    "select AVG(avg_offset), AVG(CASE WHEN avg_offset > 0 THEN avg_offset ELSE NULL END) as sharpoffset, AVG(CASE "
    "WHEN avg_offset < 0 THEN avg_offset ELSE NULL END) as flatoffset, AVG(avg_abs_offset), AVG(stdev), "
    "SUM(note_history.duration), COUNT(note), SUM(avg_offset >= 0) as sharpcount, SUM(avg_offset < 0) as flatcount, "
    "MIN(note_history.timestamp), MAX(note_history.timestamp), note, AVG(note_history.in_tune_ratio), "
    "AVG(note_history.out_tune_ratio), AVG(note_history.far_out_tune_ratio) from note_history INNER JOIN "
    "tunegroup_history ON tunegroup_history.id = note_history.groupid WHERE "
    "(tunegroup_history.timestamp+tunegroup_history.duration) >= ?1 AND ?2 > tunegroup_history.timestamp AND "
    "tunegroup_history.timestamp >= ?1 - " MAX_DURATION("tunegroup_history") " GROUP BY note ORDER BY note ;",
    "select SUM(duration), COUNT(tonegengroup_history.id), MIN(timestamp), MAX(timestamp), GROUP_CONCAT(DISTINCT "
    "instrument), GROUP_CONCAT(DISTINCT temperament), GROUP_CONCAT(DISTINCT root_key), GROUP_CONCAT(DISTINCT "
    "transpose), GROUP_CONCAT(DISTINCT aref_hz), GROUP_CONCAT(DISTINCT mode), GROUP_CONCAT(DISTINCT output_type) "
    "from tonegengroup_history where (?1 <= (timestamp+duration) AND timestamp < ?2 AND timestamp >= ?1 - " MAX_DURATION(
        "tonegengroup_history") ");",
    "SELECT SUM(met_history.duration), AVG(met_history.duration), AVG(tempo), COUNT(met_history.id), "
    "MIN(met_history.timestamp), MAX(met_history.timestamp), ( SUM(met_history.duration) / SUM(sessions.duration) ) "
    "from met_history LEFT JOIN sessions ON (met_history.timestamp >= sessions.timestamp AND (met_history.timestamp "
    "< sessions.timestamp + sessions.duration) AND sessions.timestamp >= ?1 - " MAX_DURATION("sessions") " ) where (?1 "
    "<= met_history.timestamp AND met_history.timestamp < ?2);",
    "SELECT SUM(duration), SUM(tuner_page_duration), SUM(sound_page_duration), SUM(analysis_page_duration), "
    "SUM(metro_page_duration), COUNT(id), MIN(timestamp), MAX(timestamp) from sessions where (? <= timestamp AND "
    "timestamp < ?);",
    "SELECT timestamp, duration, tuner_page_duration, sound_page_duration, analysis_page_duration, "
    "metro_page_duration, id from sessions where timestamp < ? ORDER BY timestamp DESC LIMIT 1 ;",
    "SELECT SUM(duration), AVG(duration), COUNT(id), MIN(timestamp), MAX(timestamp) from recording_stats where (? "
    "<= timestamp AND timestamp < ?);",
    "SELECT id, start_timestamp, end_timestamp, name, description, template_groupid, template_itemid, "
    "target_duration, event_type from timed_events where (?1 <= start_timestamp AND end_timestamp <= ?2 AND (?3 = '' "
    "OR event_type = ?3 ));",
    "SELECT id, start_timestamp, end_timestamp, name, description, template_groupid, template_itemid, "
    "target_duration, event_type from timed_events where (?1 == id);",
    // Distinct local days of the sessions from ?2 on, in day order.
    "SELECT DISTINCT " OV_DAY("timestamp") " AS day FROM sessions WHERE timestamp >= ?2 ORDER BY day ;",
    // The latest active day before day ?2, over all sessions; NULL when there is none.
    "SELECT MAX(" OV_DAY("timestamp") ") FROM sessions WHERE " OV_DAY("timestamp") " < ?2 ;",
    "SELECT   streaks.id,  start_timestamp,  end_timestamp,   day_count,   total_value,   streak_type FROM streaks   "
    "INNER JOIN (     SELECT id, MAX(start_timestamp) AS maxstart FROM streaks GROUP BY streak_type   ) ms ON "
    "streaks.id = ms.id AND start_timestamp = maxstart WHERE streaks.streak_type IN (0,1)",
    "SELECT   streaks.id,  start_timestamp,  end_timestamp,   day_count,   total_value,   streak_type FROM streaks   "
    "INNER JOIN (     SELECT id, MAX(day_count) AS maxday FROM streaks GROUP BY streak_type   ) ms ON streaks.id = "
    "ms.id AND day_count = maxday WHERE streaks.streak_type = ?",
    // Today is bound (?2, seconds since 1970) so that the store's clock decides it.
    "SELECT SUM(duration), SUM(tuner_page_duration), SUM(sound_page_duration), SUM(analysis_page_duration), "
    "SUM(metro_page_duration), COUNT(id), MIN(timestamp), MAX(timestamp) from sessions, (SELECT "
    "CAST(JULIANDAY(MAX(s1.timestamp), 'unixepoch') - ?1 AS INTEGER) as activeday from sessions as s1 where " OV_DAY(
        "s1.timestamp") " < " OV_DAY("?2") " ) as prev where " OV_DAY("timestamp") " = prev.activeday ",
};
// Catches a missing or surplus text, and also a forgotten comma, which would join two texts into
// one. It can't notice two entries in the wrong order.
static_assert(std::size(kStatementSql) == static_cast<std::size_t>(Statement::Count));

}  // namespace

// The span covers a constant array, so it and its texts stay valid for the whole run of the
// program.
std::span<const char* const> createTables() { return kCreateTables; }
std::span<const char* const> dropTables() { return kDropTables; }
// The same text that an open uses, so a rebuilt streaks table can't differ from a newly created
// one. No migration alters or indexes this table, so dropping and creating it is enough to restore
// its layout.
const char* createStreaksTable() { return kCreateTables[kStreaksTable]; }
const char* dropStreaksTable() { return kDropTables[kDropStreaks]; }

// The map sorts by name as text, so the zero padding keeps the order numeric: "0000010" follows
// "0000009", while "10" would come before "9". Names must differ, as a second entry with the same
// name is silently left out. The ALTER TABLE fails with a duplicate column where `output_type`
// exists already, which includes new databases. IF NOT EXISTS compares only the index name, so
// changed index columns need a new name to reach existing databases. The index on duration alone
// lets SQLite find the longest tuning group without a scan.
const std::map<std::string, std::string>& migrations() {
    static const std::map<std::string, std::string> list = {
        {"0000001 - added output_type to tunegroup_history",
         "ALTER TABLE tunegroup_history ADD COLUMN output_type integer DEFAULT 0"},
        // The range queries and the note join stay fast over years of history.
        {"0000002 - index tunegroup_history by time",
         "CREATE INDEX IF NOT EXISTS tunegroup_history_time ON tunegroup_history ( timestamp, duration )"},
        {"0000003 - index note_history by group",
         "CREATE INDEX IF NOT EXISTS note_history_group ON note_history ( groupid )"},
        {"0000004 - index tonegengroup_history by time",
         "CREATE INDEX IF NOT EXISTS tonegengroup_history_time ON tonegengroup_history ( timestamp, duration )"},
        {"0000005 - index met_history by time",
         "CREATE INDEX IF NOT EXISTS met_history_time ON met_history ( timestamp )"},
        {"0000006 - index sessions by time", "CREATE INDEX IF NOT EXISTS sessions_time ON sessions ( timestamp )"},
        {"0000007 - index recording_stats by time",
         "CREATE INDEX IF NOT EXISTS recording_stats_time ON recording_stats ( timestamp )"},
        {"0000008 - index tunegroup_history by duration",
         "CREATE INDEX IF NOT EXISTS tunegroup_history_duration ON tunegroup_history ( duration )"},
    };
    return list;
}

// `statement` must be below Statement::Count, as the index isn't checked. Plain ? parameters are
// numbered from 1 in text order, so an insert and its update may differ: a session's duration is
// parameter 2 in InsertSession but 1 in UpdateSession, which ends with the id as 7. For streaks
// and timed events the insert's parameters keep their places and the update adds the id as 7 and
// 9.
const char* statementSql(Statement statement) { return kStatementSql[static_cast<int>(statement)]; }

}  // namespace ov::stats
