#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Reading and binding the diary's columns: times as whole seconds, texts, and the comma lists of GROUP_CONCAT.
// Plain functions on a prepared statement; the statistics manager calls them under its lock.

namespace ov::stats::sql {

/// An upper bound of a range query that leaves it open.
inline constexpr std::int64_t kNoEnd = 9000000000000000000LL;

/// Whether an SQLite result code says the file is damaged or no database at all.
bool damaged(int code);
/// Any thread: `db` answered a statement with damage (StatementUse notes it as the statement ends).
void noteDamage(sqlite3* db);
/// Any thread: whether damage was noted for `db` since the last call; forgets it.
bool takeDamage(sqlite3* db);

/// Seconds since 1970 as the integer the columns hold: truncated toward zero, clamped, NaN as 0.
std::int64_t wholeSeconds(double t);
/// The end of a range: 0 leaves it open.
std::int64_t rangeEnd(double end);

void bindText(sqlite3_stmt* s, int i, const std::string& text);
/// The range [start, end) of a summary query, in its first two parameters; an end of 0 leaves it open.
void bindRange(sqlite3_stmt* s, double start, double end);

std::string columnText(sqlite3_stmt* s, int i);
double columnDouble(sqlite3_stmt* s, int i);
float columnFloat(sqlite3_stmt* s, int i);
std::int32_t columnInt(sqlite3_stmt* s, int i);
bool columnNull(sqlite3_stmt* s, int i);
/// First and last time of a summary from MIN and MAX columns: the earliest, and the latest + 1.
void readTimes(sqlite3_stmt* s, int minColumn, double& first, double& last);

/// The pieces of a GROUP_CONCAT text; an empty or NULL text is one empty piece.
std::vector<std::string> splitConcat(const std::string& text);
/// Optional sign, then decimal digits; a piece without digits is 0, a number beyond int32 is clamped.
std::int32_t parseInt(const std::string& piece);
/// A number in the C locale's form; a piece that is none is 0.
double parseDouble(const std::string& piece);
/// The pieces of a GROUP_CONCAT column, appended to `out`.
void appendInts(std::vector<std::int32_t>& out, sqlite3_stmt* s, int column);
void appendTexts(std::vector<std::string>& out, sqlite3_stmt* s, int column);
void appendDoubles(std::vector<double>& out, sqlite3_stmt* s, int column);

/// Clears the bindings and resets the statement when the scope ends.
/// Resets the statement at both ends of its use; damage that its last step met is noted for its database.
struct StatementUse {
    explicit StatementUse(sqlite3_stmt* statement);
    ~StatementUse();
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* s;
};

/// Steps the statement; true when it answered a row.
bool stepToRow(sqlite3_stmt* s);

/// Steps a query that answers one row and hands that row to `read`; false when it answers none.
template <typename Read>
bool readRow(sqlite3_stmt* s, Read&& read) {
    if (!stepToRow(s)) return false;
    read();
    return true;
}

}  // namespace ov::stats::sql
