/*
 * Moves values between C++ and SQLite statements and keeps a note of connections that met damage.
 * A StatementUse brackets each use of a shared statement: bind, step and read columns inside its
 * scope, and its end resets the statement and passes a damage code to noteDamage. takeDamage
 * collects that note later, possibly on another thread, so the list has a mutex of its own.
 */
#include "stats/SqliteRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace ov::stats::sql {

bool damaged(int code) {
    // Extended codes carry the primary code in their low byte: 779 (a corrupt index) & 0xff is 11,
    // SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

namespace {
std::mutex g_damageMutex;
std::vector<sqlite3*> g_damaged;  // under g_damageMutex
}  // namespace

void noteDamage(sqlite3* db) {
    const std::lock_guard lock(g_damageMutex);
    if (std::find(g_damaged.begin(), g_damaged.end(), db) == g_damaged.end()) g_damaged.push_back(db);
}

bool takeDamage(sqlite3* db) {
    const std::lock_guard lock(g_damageMutex);
    return std::erase(g_damaged, db) > 0;
}

std::int64_t wholeSeconds(double t) {
    if (std::isnan(t)) return 0;
    // The bounds lie just inside the int64 range of about 9.22e18; casting a double beyond that
    // range is undefined.
    if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}
std::int64_t rangeEnd(double end) { return end == 0.0 ? kNoEnd : wholeSeconds(end); }

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text may go before the statement is
    // stepped.
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* text = sqlite3_column_text(s, i);
    // The text is fetched before its length, so that the byte count refers to the UTF-8 form.
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                : std::string();
}
double columnDouble(sqlite3_stmt* s, int i) { return sqlite3_column_double(s, i); }
float columnFloat(sqlite3_stmt* s, int i) { return static_cast<float>(sqlite3_column_double(s, i)); }
std::int32_t columnInt(sqlite3_stmt* s, int i) { return static_cast<std::int32_t>(sqlite3_column_int64(s, i)); }
bool columnNull(sqlite3_stmt* s, int i) { return sqlite3_column_type(s, i) == SQLITE_NULL; }

void readTimes(sqlite3_stmt* s, int minColumn, double& first, double& last) {
    first = static_cast<double>(sqlite3_column_int64(s, minColumn));
    // The added second makes the end exclusive: rows at 100 and 200 give 100 and 201, and a range
    // query up to 201 still includes the last row.
    last = static_cast<double>(sqlite3_column_int64(s, minColumn + 1)) + 1.0;
}

// Empty pieces are kept, so "3,,5" gives "3", "" and "5", and lists from columns of one row stay
// the same length.
std::vector<std::string> splitConcat(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        pieces.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return pieces;
        from = comma + 1;
    }
}
std::int32_t parseInt(const std::string& piece) {
    std::size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    std::int64_t value = 0;
    // Capping at 2^32 keeps the next multiplication within int64, yet stays beyond int32 so that
    // the clamp below still applies.
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (piece[i] - '0'), std::int64_t{1} << 32);
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
double parseDouble(const std::string& piece) {
    double value = 0.0;
    const char* begin = piece.data();
    // from_chars doesn't accept a leading plus sign. On text it can't read, value keeps its 0.
    if (!piece.empty() && *begin == '+') ++begin;
    std::from_chars(begin, piece.data() + piece.size(), value);
    return value;
}
void appendInts(std::vector<std::int32_t>& out, sqlite3_stmt* s, int column) {
    for (const std::string& piece : splitConcat(columnText(s, column)))
        out.push_back(parseInt(piece));
}
void appendTexts(std::vector<std::string>& out, sqlite3_stmt* s, int column) {
    for (std::string& piece : splitConcat(columnText(s, column)))
        out.push_back(std::move(piece));
}
void appendDoubles(std::vector<double>& out, sqlite3_stmt* s, int column) {
    for (const std::string& piece : splitConcat(columnText(s, column)))
        out.push_back(parseDouble(piece));
}

// A reset at the start as well gives a statement that was left partway a clean beginning.
StatementUse::StatementUse(sqlite3_stmt* statement) : s(statement) { sqlite3_reset(s); }

StatementUse::~StatementUse() {
    sqlite3_clear_bindings(s);
    // The reset answers what the last step met.
    if (damaged(sqlite3_reset(s))) noteDamage(sqlite3_db_handle(s));
}

void bindRange(sqlite3_stmt* s, double start, double end) {
    sqlite3_bind_int64(s, 1, wholeSeconds(start));
    sqlite3_bind_int64(s, 2, rangeEnd(end));
}

bool stepToRow(sqlite3_stmt* s) { return sqlite3_step(s) == SQLITE_ROW; }

}  // namespace ov::stats::sql
