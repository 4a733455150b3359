/*
 * Keeps the practice diary in an SQLite database: records go in through queues, and summaries over
 * a time range come out. The producers add the playing context and hand each record to submit; the
 * writer thread empties the queues in writePass and then looks for damage. The connection, its
 * prepared statements and the rescue state belong to m_mutex, which the methods ending in Locked
 * expect to be held. Opening creates the tables, migrates them and then prepares the statements,
 * in that order, because a statement can be prepared only once its columns exist. A damaged file
 * is moved aside and its readable rows are copied into a new one.
 */
#include "stats/StatsManager.h"

#include "stats/SqliteRows.h"
#include "stats/StatsSchema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include "base/FileIO.h"
#include "base/FileNames.h"
#include "base/ThreadWrapper.h"
#include "base/XmlDocument.h"

namespace ov {

using stats::Statement;
using enum stats::Statement;
using namespace stats::sql;

namespace {

/// Julian day number of 1970-01-01 00:00 UTC.
constexpr double kUnixEpochJulianDay = 2440587.5;
constexpr double kSecondsPerDay = 86400.0;
/// A first run of a streak walk that starts this close to the newest stored streak is that streak, grown.
constexpr double kSameStreakSeconds = 20.0;
// Written into each streak row and bound again by queryLongestStreak; with another value here the
// rows already stored would no longer match.
constexpr int kStreakType = 1;
// The root element for both writing and reading: loadStatsConfig refuses a file whose root has
// another name, so changing this shuts out existing files.
constexpr const char* kPrefsRoot = "StatsManager";

}  // namespace

namespace {

/// Practice totals: the whole time and each page's from column 0, then the count and the first and last times.
void readSessionTotals(sqlite3_stmt* s, SessionStatsAggrResults& out) {
    // querySessionSummary and queryPreviousActiveDay both read through this function, so their two
    // statements must answer the same columns in the same order.
    out.session.duration = columnDouble(s, 0);
    out.session.tunerPageDuration = columnDouble(s, 1);
    out.session.soundPageDuration = columnDouble(s, 2);
    out.session.analysisPageDuration = columnDouble(s, 3);
    out.session.metroPageDuration = columnDouble(s, 4);
    out.count = columnInt(s, 5);
    readTimes(s, 6, out.firstTime, out.lastTime);
}

/// A streak row: its start, end and number of days from column 1.
StreakInfo readStreak(sqlite3_stmt* s) {
    return {static_cast<double>(sqlite3_column_int64(s, 1)), static_cast<double>(sqlite3_column_int64(s, 2)),
            columnInt(s, 3)};
}

// With code given, the caller can tell damage from an ordinary failure by passing it to damaged().
// The extended code is fetched at once because the next call on the connection replaces it.
bool exec(sqlite3* db, const char* sql, int* code = nullptr) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db);
    return rc == SQLITE_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Life cycle and producers

StatsManager::StatsManager(bool threaded, const WallClock& clock)
    : m_clock(clock), m_statements(static_cast<std::size_t>(Statement::Count), nullptr) {
    // Without a thread m_writer stays null, which is how the destructor knows that there is
    // nothing to stop or drain.
    if (!threaded) return;
    m_writer = std::make_unique<ThreadWrapper>("stats writer");
    m_writer->setPriority(kWriterPriority, false);
    m_writer->start([this] { writerLoop(); });
}

StatsManager::~StatsManager() {
    if (m_writer) {
        {
            // m_quit is set under the lock so that the writer can't miss it between its test and
            // its wait. The lock is released before the join, because the writer needs it to
            // finish its last pass.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_writer->join();
        m_writer.reset();
        // Whatever a writer that never started left queued.
        std::lock_guard lock(m_mutex);
        writePass();
    }
    // closeDatabase takes m_mutex itself, so the lock used for the last pass has to end with the
    // block above.
    closeDatabase();
}

// A group is dated by its earliest note but never later than now: with the clock at 1000 and the
// first note at 940 it gets 940. A group without notes arrives here with infinity and gets the
// present time.
void StatsManager::stampGroupTime(double& timestamp, double earliestNote) const {
    timestamp = std::min(m_clock.secondsSince1970(), earliestNote);
}

void StatsManager::handleTuneGroup(QuilAudio::TuneGroupStats& group) {
    double earliest = std::numeric_limits<double>::infinity();
    for (const QuilAudio::TuneNoteStats& note : group.notes)
        earliest = std::min(earliest, note.firstTimestamp);
    stampGroupTime(group.timestamp, earliest);
    // The context is read once, so all the fields below come from the same moment even if the
    // settings change meanwhile.
    const StatsContext c = m_context.read();
    group.mode = c.dampMode;
    group.range = c.range;
    group.transpose = c.transpose;
    group.outputType = static_cast<std::int32_t>(c.outputType);
    group.rootKey = c.rootKey;
    group.temperament = c.temperament;
    // The group is handed on as an rvalue, so the caller must not count on its contents
    // afterwards.
    submit(std::move(group), m_tuneGroups, &StatsManager::writeTuneGroup);
}

// Works like handleTuneGroup, with two differences: the instrument comes from the context, and
// group.mode stays as the caller set it.
void StatsManager::pushToneGenGroup(ToneGenGroupStats& group) {
    double earliest = std::numeric_limits<double>::infinity();
    for (const ToneGenNote& note : group.notes)
        earliest = std::min(earliest, note.timestamp);
    stampGroupTime(group.timestamp, earliest);
    const StatsContext c = m_context.read();
    group.transpose = c.transpose;
    group.rootKey = c.rootKey;
    group.instrument = c.instrument;
    group.outputType = static_cast<std::int32_t>(c.outputType);
    group.temperament = c.temperament;
    submit(group, m_toneGenGroups, &StatsManager::writeToneGenGroup);
}

// Runs, sessions and recordings pass through unchanged: no context is added, and the timestamp is
// the one the caller set.
void StatsManager::pushMetronomeRun(const MetroRunStats& run) {
    submit(run, m_metroRuns, &StatsManager::writeMetronomeRun);
}

void StatsManager::pushSession(const SessionStatsInfo& session) {
    submit(session, m_sessions, &StatsManager::writeSession);
}

void StatsManager::pushRecording(const RecordingStats& recording) {
    submit(recording, m_recordings, &StatsManager::writeRecording);
}

void StatsManager::wakeWriter() {
    // Taking the lock orders this wake-up after the writer's last look at the rings, so it can't be lost.
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_all();
}

bool StatsManager::anyPending() const {
    return m_tuneGroups.pending() || m_toneGenGroups.pending() || m_metroRuns.pending() || m_sessions.pending() ||
           m_recordings.pending();
}

// Empties each queue in turn; the caller holds m_mutex. A record whose write fails has already
// left its queue, so it is reported through noteWrite and not tried again.
void StatsManager::writePass() {
    m_tuneGroups.drain([this](const QuilAudio::TuneGroupStats& r) { noteWrite(writeTuneGroup(r), kindOf(r)); });
    m_toneGenGroups.drain([this](const ToneGenGroupStats& r) { noteWrite(writeToneGenGroup(r), kindOf(r)); });
    m_metroRuns.drain([this](const MetroRunStats& r) { noteWrite(writeMetronomeRun(r), kindOf(r)); });
    m_sessions.drain([this](const SessionStatsInfo& r) { noteWrite(writeSession(r), kindOf(r)); });
    m_recordings.drain([this](const RecordingStats& r) { noteWrite(writeRecording(r), kindOf(r)); });
}

// With no database open every write answers false, and there is no connection to ask for a
// message. That state is reported by openProblem and not counted as a loss here.
void StatsManager::noteWrite(bool stored, const char* what) {
    if (stored || !m_db) return;
    noteLoss(what, sqlite3_errmsg(m_db));
}

// Only the count adds up; the kind and the reason are those of the latest loss.
void StatsManager::noteLoss(const char* what, std::string reason) {
    ++m_losses.count;
    m_losses.what = what;
    m_losses.reason = std::move(reason);
    std::fprintf(stderr, "The practice diary lost %s: %s\n", what, m_losses.reason.c_str());
}

StatsManager::Loss StatsManager::losses() const {
    std::lock_guard lock(m_mutex);
    return m_losses;
}

// The lock is held for the whole loop and released only while waiting, so another thread that
// needs it gets in once the queues are empty. A wake-up without cause does no harm: it leads to
// one more pass over empty queues.
void StatsManager::writerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        writePass();
        recoverIfDamaged();
        // Records may have been queued while the pass or a rescue was running; going round again
        // writes them before the quit is looked at.
        if (anyPending()) continue;
        // Quitting only once everything queued before the quit is written.
        if (m_quit) return;
        m_wake.wait(lock);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

sqlite3_stmt* StatsManager::stmt(Statement s) const { return m_statements[static_cast<std::size_t>(s)]; }

bool StatsManager::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

std::string StatsManager::openProblem() const {
    std::lock_guard lock(m_mutex);
    return m_openProblem;
}

std::filesystem::path StatsManager::setAsidePath() const {
    std::lock_guard lock(m_mutex);
    return m_setAside;
}

// Ends any earlier connection and forgets its problem and its set-aside file, so that what the
// getters answer refers to this path only.
bool StatsManager::openDatabase(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    closeLocked();
    m_setAside.clear();
    m_openProblem.clear();
    return openLocked(path, true);
}

// Expects the previous connection to be closed. False does not always mean that nothing is open:
// when a table or a statement fails, m_db is still set and the slot of a failed statement stays
// null, which is why the methods test both. allowSetAside is false on the second open of a rescue,
// so that trouble in the new file can't start another rescue.
bool StatsManager::openLocked(const std::filesystem::path& path, bool allowSetAside) {
    m_path = path;
    sqlite3* db = nullptr;
    // The first failure is the one that tells the user why; what follows usually only repeats it.
    auto noteProblem = [this, &db] {
        if (m_openProblem.empty()) m_openProblem = db ? sqlite3_errmsg(db) : "out of memory";
    };
    // The diary is a regular file or not there yet: anything else in its place (a folder, a FIFO, a device) would
    // fail late or hold the writer in a read that never ends.
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link that leads nowhere also counts as
    // existing and is checked.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) &&
        !isReadableRegularFile(path, &m_openProblem))
        return false;
    // NOMUTEX gives a connection without locking of its own; m_mutex has to keep two threads from
    // using it at once.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        noteProblem();
        // A failed open usually still gives a handle, which holds the message and must be closed.
        // Closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    // A commit a group must not wait for the disk: the log is synced at checkpoints, and a crash loses at most
    // the last groups, never the file.
    // Where the file system can't hold the log the default journal serves; that is no failure.
    int code = SQLITE_OK;
    exec(db, "PRAGMA journal_mode=WAL;", &code);
    bool isDamaged = damaged(code);
    exec(db, "PRAGMA synchronous=NORMAL;");
    // SQLite opens a file lazily, so one that is no database at all shows only when something has
    // to read it, as this query does.
    bool ok = exec(db, "SELECT COUNT(*) FROM sqlite_master;", &code);
    if (!ok) noteProblem();
    isDamaged = isDamaged || damaged(code);
    // Damage inside the file shows only where a statement reads it: the whole file is checked once, here.
    if (ok && !isDamaged) {
        sqlite3_stmt* check = nullptr;
        const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &check, nullptr);
        const int stepped = prepared == SQLITE_OK ? sqlite3_step(check) : prepared;
        // A sound file answers a single row "ok"; otherwise the first row describes a problem. A
        // check that can't be prepared or stepped counts as damage too.
        const bool sound = stepped == SQLITE_ROW && columnText(check, 0) == "ok";
        if (!sound) {
            isDamaged = true;
            std::fprintf(stderr, "The practice diary %s failed its check: %s\n", path.c_str(),
                         stepped == SQLITE_ROW ? columnText(check, 0).c_str() : sqlite3_errmsg(db));
        }
        sqlite3_finalize(check);
    }
    // Runs at every open, so each statement must also succeed on a file that already has its
    // table. The loop goes on after a failure, but noteProblem keeps the first message.
    for (const char* sql : stats::createTables()) {
        if (!exec(db, sql, &code)) {
            noteProblem();
            ok = false;
        }
        isDamaged = isDamaged || damaged(code);
    }
    if (isDamaged && allowSetAside) {
        // Keep the user's file for rescue and start a new one beside it, with what can still be read of it.
        sqlite3_close(db);
        const std::filesystem::path aside = setAsideLocked(path);
        if (aside.empty()) return false;
        // The new file must be open before salvageLocked runs, because the rows go into the tables
        // created by this open. If it gave no connection, salvageLocked answers 0 and the rescue
        // is still recorded, with reopened false.
        const bool reopened = openLocked(path, false);
        const std::uint64_t kept = salvageLocked(aside);
        m_rescue = {m_rescue.count + 1, aside, kept, reopened};
        return reopened;
    }
    // The results are not looked at, so a migration that can't be applied doesn't stop the
    // opening. If a column is still absent, preparing the statement that needs it fails below.
    for (const auto& [name, sql] : stats::migrations())
        exec(db, sql.c_str());
    // Each statement is prepared once and kept until the connection closes, which is what the
    // PERSISTENT flag tells SQLite. One that fails leaves its slot null and the rest are still
    // prepared, so only the methods that need it are lost.
    for (int i = 0; i < static_cast<int>(Statement::Count); ++i) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, stats::statementSql(static_cast<Statement>(i)), -1, SQLITE_PREPARE_PERSISTENT, &s,
                               nullptr) != SQLITE_OK) {
            noteProblem();
            sqlite3_finalize(s);
            s = nullptr;
            ok = false;
        }
        m_statements[static_cast<std::size_t>(i)] = s;
    }
    m_db = db;
    return ok;
}

// Call it only after the connection is closed. An empty result means that the main file stayed
// where it was.
std::filesystem::path StatsManager::setAsideLocked(const std::filesystem::path& path) {
    const std::filesystem::path aside = datedNameBeside(path, "damaged", m_clock.secondsSince1970());
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        m_openProblem = "the damaged file could not be moved aside: " + ec.message();
        return {};
    }
    // The log can hold commits that are not in the main file yet, and SQLite finds it by name
    // alone. The companions therefore take the new base name with the same suffix, and none is
    // left to be taken for part of the new database.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path side = path.string() + suffix;
        if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, aside.string() + suffix, ec);
    }
    m_setAside = aside;
    // The message described the file just moved away; clearing it lets the next open report a
    // problem of its own.
    m_openProblem.clear();
    return aside;
}

namespace {

/// The names of a table's columns.
std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> names;
    sqlite3_stmt* s = nullptr;
    const std::string sql = "PRAGMA table_info(\"" + table + "\");";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            names.push_back(columnText(s, 1));
    sqlite3_finalize(s);
    return names;
}

}  // namespace

// Copies into the open database what can be read from the set-aside file and answers how many rows
// were added. The list of tables comes from the new database, so a table known only to the old
// file is not copied.
std::uint64_t StatsManager::salvageLocked(const std::filesystem::path& from) {
    if (!m_db) return 0;
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table';", -1, &list, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.push_back(columnText(list, 0));
    sqlite3_finalize(list);
    // Each table is read forward until the damage, then backward from its end until the damage again, so that a
    // damaged page loses only its own rows. The damaged file is opened anew, read-only, for each direction: SQLite
    // reads no more of a file once it has met damage in it.
    std::uint64_t kept = 0;
    // Suppose a table holds rows 1 to 100 and those from 40 to 45 are unreadable: the first
    // direction copies 1 to 39 and the second 100 down to 46. In an undamaged table the second
    // direction stops at once, because row 100 is already there.
    for (const char* order : {"ASC", "DESC"}) {
        sqlite3* old = nullptr;
        if (sqlite3_open_v2(from.c_str(), &old, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(old);
            break;
        }
        // One transaction for each direction spares a separate commit for every row.
        exec(m_db, "BEGIN;");
        for (const std::string& table : tables) {
            // The columns both have: an older diary may lack a column that was added since.
            const std::vector<std::string> had = columnsOf(old, table);
            // The rowid is always the first value, hence the lone placeholder to begin with. With
            // shared columns a and b, columns becomes , "a", "b" and values becomes ?, ?, ?.
            std::string columns, values = "?";
            for (const std::string& c : columnsOf(m_db, table))
                if (std::find(had.begin(), had.end(), c) != had.end()) {
                    columns += ", \"" + c + '"';
                    values += ", ?";
                }
            // No shared column means that the old file lacks the table or that its schema can't be
            // read; the other tables are still tried.
            if (columns.empty()) continue;
            const std::string insertSql =
                "INSERT OR IGNORE INTO \"" + table + "\" (rowid" + columns + ") VALUES (" + values + ");";
            // NOT INDEXED together with the order by rowid walks the table itself, so a damaged
            // index can't stop the reading.
            const std::string readSql =
                "SELECT rowid" + columns + " FROM \"" + table + "\" NOT INDEXED ORDER BY rowid " + order + ";";
            sqlite3_stmt *insert = nullptr, *read = nullptr;
            if (sqlite3_prepare_v2(m_db, insertSql.c_str(), -1, &insert, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(old, readSql.c_str(), -1, &read, nullptr) == SQLITE_OK) {
                // The insert has one parameter for each column that the read answers, the rowid
                // included, so this count serves both.
                const int width = sqlite3_bind_parameter_count(insert);
                while (sqlite3_step(read) == SQLITE_ROW) {
                    for (int i = 0; i < width; ++i)
                        sqlite3_bind_value(insert, i + 1, sqlite3_column_value(read, i));
                    // A row whose rowid or other unique value is already present is ignored: the
                    // step succeeds, but no row counts as changed.
                    const bool added = sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
                    sqlite3_reset(insert);
                    // Backward, the rows meet those read forward: every readable row is in.
                    if (!added) break;
                    ++kept;
                }
            }
            sqlite3_finalize(read);
            sqlite3_finalize(insert);
        }
        // A commit that fails can leave the transaction open; the rollback ends it so that the
        // next direction can begin its own.
        if (!exec(m_db, "COMMIT;")) exec(m_db, "ROLLBACK;");
        sqlite3_close(old);
    }
    return kept;
}

// Runs in the writer thread after each pass, under m_mutex. The note it takes may come from any
// statement that ended in a StatementUse, a query as well as a write, and taking it clears it, so
// one sighting leads to one rescue.
void StatsManager::recoverIfDamaged() {
    if (!m_db || !takeDamage(m_db)) return;
    std::fprintf(stderr, "The practice diary %s is damaged: it is set aside and started anew\n", m_path.c_str());
    // The connection is closed before its file is moved. It also leaves m_db null, so if the move
    // fails the write methods answer false and the damaged file is left alone.
    closeLocked();
    const std::filesystem::path aside = setAsideLocked(m_path);
    if (aside.empty()) {
        // It can't be moved: it is not written into any more, and the diary is unavailable until the next start.
        m_rescue = {m_rescue.count + 1, {}, 0, false};
        return;
    }
    const bool reopened = openLocked(m_path, false);
    const std::uint64_t kept = salvageLocked(aside);
    m_rescue = {m_rescue.count + 1, aside, kept, reopened};
}

StatsManager::Rescue StatsManager::rescue() const {
    std::lock_guard lock(m_mutex);
    return m_rescue;
}

void StatsManager::closeDatabase() {
    std::lock_guard lock(m_mutex);
    closeLocked();
}

// The statements go first, because sqlite3_close refuses a connection that still has some. Both
// calls accept null, so closing twice does no harm.
void StatsManager::closeLocked() {
    for (sqlite3_stmt*& s : m_statements) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

// Empties the diary in place: the tables are dropped, and the open that follows creates them again
// and prepares fresh statements. The preferences held in memory go back to their defaults as well,
// even if a step failed.
bool StatsManager::resetDatabase() {
    std::lock_guard lock(m_mutex);
    if (!m_db) return false;
    bool ok = true;
    // The drop stands before && ok so that every table is tried even after one has failed.
    for (const char* sql : stats::dropTables())
        ok = exec(m_db, sql) && ok;
    closeLocked();
    m_openProblem.clear();
    ok = openLocked(m_path, true) && ok;
    m_prefs = Preferences{};
    return ok;
}

bool StatsManager::exportDatabase(const std::filesystem::path& target, std::string* error) {
    StoreLock lock(*this);
    std::string problem;
    const bool ok = exportLocked(target, problem);
    if (!ok && error) *error = problem.empty() ? "the practice diary is not open" : problem;
    return ok;
}

bool StatsManager::exportLocked(const std::filesystem::path& target, std::string& problem) {
    if (!m_db) return false;
    // The copy grows under a temporary name beside the target and is renamed at the end, so an
    // earlier export of that name stays whole until the new one is complete. A leftover from an
    // interrupted export is removed first.
    const std::filesystem::path partial = target.string() + ".partial";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    sqlite3* copy = nullptr;
    // Keeps only the first message and answers false, so it can stand after || in each step.
    const auto failed = [&](const char* step) {
        if (problem.empty()) problem = std::string(step) + ": " + (copy ? sqlite3_errmsg(copy) : "out of memory");
        return false;
    };
    bool ok =
        sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK ||
        failed("the copy could not be made");
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main");
        // A count of -1 copies all pages in one step.
        ok = (backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE) || failed("the diary could not be copied");
        // The backup is finished before ok is looked at, so it is released even when the step
        // failed; finishing a null backup is harmless.
        ok = (sqlite3_backup_finish(backup) == SQLITE_OK && ok) || failed("the diary could not be copied");
        // One self-contained file, whatever the live database's journal.
        ok = ok && (exec(copy, "PRAGMA journal_mode=DELETE;") || failed("the copy could not be finished"));
    }
    // The copy is closed whatever happened before. If an earlier step failed, its message is
    // already in problem, so failed doesn't ask the closed handle for one.
    ok = (sqlite3_close(copy) == SQLITE_OK && ok) || failed("the copy could not be finished");
    // The copy is the user's file: it takes the user's permissions, not the diary's own.
    ok = ok && giveExportedMode(partial, &problem);
    if (ok) {
        std::filesystem::rename(partial, target, ec);
        if (ec) problem = ec.message();
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(partial, ec);
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

namespace {

/// Inserts the group row that `g` is bound to and then, with the group's id as their first parameter, a row of `n`
/// for each note that `bindNote` binds, all in one transaction. A note that fails is skipped; the rest still go in.
template <typename Notes, typename BindNote>
bool insertGroupWithNotes(sqlite3* db, sqlite3_stmt* g, sqlite3_stmt* n, const Notes& notes, BindNote bindNote) {
    // Without a transaction of its own each note would be committed separately, and an
    // interruption could leave a group with only some of its notes.
    if (!exec(db, "BEGIN")) return false;
    bool stored = sqlite3_step(g) == SQLITE_DONE;
    if (stored) {
        // The group's id is bound once for all notes, because a reset keeps the bindings. bindNote
        // therefore starts at parameter 2 and has to set every other one anew, or the note before
        // would show through.
        sqlite3_bind_int64(n, 1, sqlite3_last_insert_rowid(db));
        for (const auto& note : notes) {
            sqlite3_reset(n);
            bindNote(n, note);
            sqlite3_step(n);
        }
    }
    sqlite3_reset(g);
    sqlite3_reset(n);
    // This also runs when the group row failed, since the transaction begun above has to be ended
    // either way; it then commits nothing. A failed note doesn't change the result, which speaks
    // for the group row and the commit.
    if (!exec(db, "COMMIT")) {
        exec(db, "ROLLBACK");
        stored = false;
    }
    return stored;
}

}  // namespace

bool StatsManager::writeTuneGroup(const QuilAudio::TuneGroupStats& group) {
    sqlite3_stmt* g = stmt(InsertTuneGroup);
    sqlite3_stmt* n = stmt(InsertNote);
    if (!m_db || !g || !n) return false;
    bool stored = false;
    {
        // The inner block ends the use of both statements, and with it any note of damage, before
        // the counter below goes up.
        StatementUse useGroup(g), useNote(n);
        // The numbers follow the placeholders in the text of InsertTuneGroup. A parameter added
        // there needs a bind here, because one left unbound is NULL.
        sqlite3_bind_int64(g, 1, wholeSeconds(group.timestamp));
        sqlite3_bind_double(g, 2, group.duration);
        sqlite3_bind_double(g, 3, group.activeDuration);
        sqlite3_bind_double(g, 4, group.inTuneRatio);
        sqlite3_bind_double(g, 5, group.outTuneRatio);
        sqlite3_bind_double(g, 6, group.farOutTuneRatio);
        sqlite3_bind_int(g, 7, group.mode);
        sqlite3_bind_int(g, 8, group.range);
        sqlite3_bind_double(g, 9, group.gapThreshold);
        bindText(g, 10, group.temperament);
        sqlite3_bind_int(g, 11, group.rootKey);
        sqlite3_bind_int(g, 12, group.transpose);
        sqlite3_bind_int(g, 13, group.outputType);
        sqlite3_bind_int(g, 14, 1);
        stored =
            insertGroupWithNotes(m_db, g, n, group.notes, [](sqlite3_stmt* s, const QuilAudio::TuneNoteStats& note) {
                sqlite3_bind_int(s, 2, note.note);
                sqlite3_bind_double(s, 3, note.meanOffset);
                sqlite3_bind_double(s, 4, note.meanAbsOffset);
                sqlite3_bind_double(s, 5, note.duration);
                sqlite3_bind_double(s, 6, note.stdDevOffset);
                // A note's time is bound with its fraction, while the group's is cut to whole
                // seconds.
                sqlite3_bind_double(s, 7, note.firstTimestamp);
                sqlite3_bind_double(s, 8, note.inTuneRatio);
                sqlite3_bind_double(s, 9, note.outTuneRatio);
                sqlite3_bind_double(s, 10, note.farOutTuneRatio);
            });
    }
    // Counts the groups that were tried, whether or not they were stored; only the early return
    // above leaves the counter alone.
    m_tuneGroupCount.fetch_add(1, std::memory_order_release);
    return stored;
}

// Follows the same scheme as writeTuneGroup with a pair of statements of its own, but raises no
// counter.
bool StatsManager::writeToneGenGroup(const ToneGenGroupStats& group) {
    sqlite3_stmt* g = stmt(InsertToneGenGroup);
    sqlite3_stmt* n = stmt(InsertToneGenNote);
    if (!m_db || !g || !n) return false;
    StatementUse useGroup(g), useNote(n);
    sqlite3_bind_int64(g, 1, wholeSeconds(group.timestamp));
    sqlite3_bind_double(g, 2, group.duration);
    sqlite3_bind_double(g, 3, group.gapThreshold);
    bindText(g, 4, group.instrument);
    bindText(g, 5, group.temperament);
    sqlite3_bind_int(g, 6, group.rootKey);
    sqlite3_bind_int(g, 7, group.transpose);
    sqlite3_bind_double(g, 8, group.aRefHz);
    sqlite3_bind_int(g, 9, group.mode);
    sqlite3_bind_int(g, 10, group.outputType);
    sqlite3_bind_int(g, 11, 1);
    return insertGroupWithNotes(m_db, g, n, group.notes, [](sqlite3_stmt* s, const ToneGenNote& note) {
        sqlite3_bind_int(s, 2, note.note);
        sqlite3_bind_double(s, 3, note.duration);
        sqlite3_bind_double(s, 4, note.timestamp);
    });
}

// A single insert needs no BEGIN: SQLite gives a lone statement its own transaction. The same
// holds for sessions and recordings.
bool StatsManager::writeMetronomeRun(const MetroRunStats& run) {
    sqlite3_stmt* s = stmt(InsertMetroRun);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, wholeSeconds(run.timestamp));
    sqlite3_bind_double(s, 2, run.duration);
    sqlite3_bind_double(s, 3, run.tempo);
    bindText(s, 4, run.meter);
    sqlite3_bind_int(s, 5, run.meterCode);
    sqlite3_bind_int(s, 6, run.subdivCode);
    sqlite3_bind_int(s, 7, run.autoAdvance ? 1 : 0);
    sqlite3_bind_int(s, 8, 1);
    return sqlite3_step(s) == SQLITE_DONE;
}

bool StatsManager::writeSession(const SessionStatsInfo& session) {
    // A negative id marks a session that has no row yet; otherwise the id names the row to update.
    const bool insert = session.id < 0;
    sqlite3_stmt* s = stmt(insert ? InsertSession : UpdateSession);
    if (!m_db || !s) return false;
    StatementUse use(s);
    // The two statements number their parameters differently. An insert has the time at 1, the
    // durations at 2 to 6 and the page at 7; an update has the durations at 1 to 5, the page at 6
    // and the id at 7, and doesn't pass the start time.
    int i = 1;
    if (insert) sqlite3_bind_int64(s, i++, wholeSeconds(session.timestamp));
    sqlite3_bind_double(s, i++, session.duration);
    sqlite3_bind_double(s, i++, session.tunerPageDuration);
    sqlite3_bind_double(s, i++, session.soundPageDuration);
    sqlite3_bind_double(s, i++, session.analysisPageDuration);
    sqlite3_bind_double(s, i++, session.metroPageDuration);
    sqlite3_bind_int(s, i++, session.recentPage);
    if (!insert) sqlite3_bind_int64(s, i++, session.id);
    return sqlite3_step(s) == SQLITE_DONE;
}

bool StatsManager::writeRecording(const RecordingStats& recording) {
    // A take is written as it starts and again as it goes on and stops: the later records update its row.
    if (recording.update) {
        sqlite3_stmt* u = stmt(UpdateRecording);
        if (!m_db || !u) return false;
        StatementUse use(u);
        sqlite3_bind_int64(u, 1, wholeSeconds(recording.timestamp));
        sqlite3_bind_double(u, 2, recording.duration);
        sqlite3_bind_int(u, 3, recording.mode);
        if (sqlite3_step(u) != SQLITE_DONE) return false;
        // An update that matches no row succeeds without changing anything, for instance when the
        // first record of the take was lost. The record then falls through and is inserted as a
        // new row.
        if (sqlite3_changes(m_db) > 0) return true;
    }
    sqlite3_stmt* s = stmt(InsertRecording);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, wholeSeconds(recording.timestamp));
    sqlite3_bind_double(s, 2, recording.duration);
    sqlite3_bind_int(s, 3, recording.mode);
    return sqlite3_step(s) == SQLITE_DONE;
}

// ---------------------------------------------------------------------------------------------------------------
// Queries

bool StatsManager::queryRange(Statement which, double start, double end,
                              const std::function<void(sqlite3_stmt*)>& read) {
    // The lock is declared before the StatementUse, so it is released after it: locals end in
    // reverse order, and the final reset still happens under the lock. The statement is looked up
    // under the lock too, because a reopened database has new ones.
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(which);
    if (!m_db || !s) return false;
    StatementUse use(s);
    bindRange(s, start, end);
    // read runs while the statement stands on its row; the column values are gone once it is
    // stepped or reset.
    return readRow(s, [&] { read(s); });
}

bool StatsManager::queryTuneGroupSummary(TuneGroupSummary& out, double start, double end) {
    return queryRange(QueryTuneGroups, start, end, [&out](sqlite3_stmt* s) {
        out.group.inTuneRatio = columnFloat(s, 0);
        out.group.outTuneRatio = columnFloat(s, 1);
        out.group.farOutTuneRatio = columnFloat(s, 2);
        out.group.duration = columnFloat(s, 3);
        out.group.activeDuration = columnFloat(s, 4);
        out.count = columnInt(s, 5);
        readTimes(s, 6, out.firstTime, out.lastTime);
        // The lists are appended to what out already holds, so the caller should pass a fresh
        // summary. A NULL list counts as one empty piece and adds a single 0.
        appendInts(out.modes, s, 8);
        appendInts(out.ranges, s, 9);
        appendInts(out.outputTypes, s, 10);
    });
}

bool StatsManager::queryNoteSummary(NoteSummaryList& out, double start, double end, float minDuration) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryNotes);
    if (!m_db || !s) return false;
    StatementUse use(s);
    bindRange(s, start, end);
    out.byNote.clear();
    out.notes.clear();
    // The starting values only serve min and max; any keeps them from reaching the caller, so
    // without a matching row the times in out stay as they were.
    std::int64_t first = kNoEnd, last = 0;
    bool any = false;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        QuilAudio::TuneNoteStats e;
        e.duration = columnFloat(s, 5);
        // Rows that are too short are skipped before the times are compared, so they don't widen
        // the reported period either.
        if (e.duration < minDuration) continue;
        e.meanOffset = columnFloat(s, 0);
        e.sharpOffset = columnFloat(s, 1);
        e.flatOffset = columnFloat(s, 2);
        e.meanAbsOffset = columnFloat(s, 3);
        e.stdDevOffset = columnFloat(s, 4);
        e.count = columnInt(s, 6);
        e.sharpCount = columnInt(s, 7);
        e.flatCount = columnInt(s, 8);
        e.note = columnInt(s, 11);
        e.inTuneRatio = columnFloat(s, 12);
        e.outTuneRatio = columnFloat(s, 13);
        e.farOutTuneRatio = columnFloat(s, 14);
        e.firstTimestamp = 0.0;
        first = std::min(first, wholeSeconds(columnDouble(s, 9)));
        last = std::max(last, wholeSeconds(columnDouble(s, 10)));
        any = true;
        // If two rows had the same note, byNote would keep the later one and notes both.
        out.byNote[e.note] = e;
        out.notes.push_back(e);
    }
    if (any) {
        out.firstTime = static_cast<double>(first);
        out.lastTime = static_cast<double>(last) + 1.0;
    }
    // An empty result is a success here, with both lists empty; queryRange answers false when
    // there is no row.
    return rc == SQLITE_DONE;
}

bool StatsManager::queryToneGenSummary(ToneGenSummary& out, double start, double end) {
    return queryRange(QueryToneGen, start, end, [&out](sqlite3_stmt* s) {
        out.group.duration = columnFloat(s, 0);
        out.count = columnInt(s, 1);
        readTimes(s, 2, out.firstTime, out.lastTime);
        appendTexts(out.instruments, s, 4);
        appendTexts(out.temperaments, s, 5);
        appendInts(out.rootKeys, s, 6);
        appendInts(out.transposes, s, 7);
        appendDoubles(out.aRefs, s, 8);
        appendInts(out.modes, s, 9);
        appendInts(out.outputTypes, s, 10);
    });
}

bool StatsManager::queryMetronomeSummary(MetStatsAggrResults& out, double start, double end) {
    return queryRange(QueryMetro, start, end, [&out](sqlite3_stmt* s) {
        out.totalDuration = columnDouble(s, 0);
        out.averageDuration = columnDouble(s, 1);
        out.averageTempo = columnDouble(s, 2);
        out.runCount = columnInt(s, 3);
        readTimes(s, 4, out.firstTime, out.lastTime);
        // Reading a NULL as a double would give 0.0, so -1 is used to tell an unknown share from a
        // share of nothing.
        out.sessionShare = columnNull(s, 6) ? -1.0 : columnDouble(s, 6);
    });
}

bool StatsManager::querySessionSummary(SessionStatsAggrResults& out, double start, double end) {
    return queryRange(QuerySessions, start, end, [&out](sqlite3_stmt* s) { readSessionTotals(s, out); });
}

bool StatsManager::queryLastSessionBefore(SessionStatsInfo& out, double time) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryLastSession);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, wholeSeconds(time));
    return readRow(s, [&] {
        out.timestamp = static_cast<double>(sqlite3_column_int64(s, 0));
        out.duration = columnDouble(s, 1);
        out.tunerPageDuration = columnDouble(s, 2);
        out.soundPageDuration = columnDouble(s, 3);
        out.analysisPageDuration = columnDouble(s, 4);
        out.metroPageDuration = columnDouble(s, 5);
        // With this id in the record, a later pushSession updates the row instead of inserting
        // another.
        out.id = sqlite3_column_int64(s, 6);
    });
}

bool StatsManager::queryRecordingSummary(RecStatsAggrResults& out, double start, double end) {
    return queryRange(QueryRecordings, start, end, [&out](sqlite3_stmt* s) {
        out.totalDuration = columnDouble(s, 0);
        out.averageDuration = columnDouble(s, 1);
        out.count = columnInt(s, 2);
        readTimes(s, 3, out.firstTime, out.lastTime);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Timed events

namespace {

// Both event queries read through this function, so their statements must answer the same nine
// columns in this order.
TimedEventInfo readTimedEvent(sqlite3_stmt* s) {
    TimedEventInfo e;
    e.id = sqlite3_column_int64(s, 0);
    e.startTime = columnDouble(s, 1);
    e.endTime = columnDouble(s, 2);
    e.name = columnText(s, 3);
    e.description = columnText(s, 4);
    e.templateGroupId = columnInt(s, 5);
    e.templateItemId = columnInt(s, 6);
    e.targetDuration = columnDouble(s, 7);
    e.eventType = columnText(s, 8);
    return e;
}

}  // namespace

// Answers the row's id on success, 0 when the database or either statement is unavailable, and -1
// when the step fails. A negative event.id asks for a new row.
std::int64_t StatsManager::storeTimedEvent(const TimedEventInfo& event) {
    StoreLock lock(*this);
    const bool insert = event.id < 0;
    sqlite3_stmt* s = stmt(insert ? InsertTimedEvent : UpdateTimedEvent);
    if (!m_db || !stmt(InsertTimedEvent) || !stmt(UpdateTimedEvent)) return 0;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, wholeSeconds(event.startTime));
    sqlite3_bind_int64(s, 2, wholeSeconds(event.endTime));
    bindText(s, 3, event.name);
    bindText(s, 4, event.description);
    sqlite3_bind_int(s, 5, event.templateGroupId);
    sqlite3_bind_int(s, 6, event.templateItemId);
    sqlite3_bind_double(s, 7, event.targetDuration);
    bindText(s, 8, event.eventType);
    // The first eight parameters are the same for both statements; only the update has a ninth,
    // which picks the row.
    if (!insert) sqlite3_bind_int64(s, 9, event.id);
    if (sqlite3_step(s) != SQLITE_DONE) return -1;
    // The new id is read under the same lock as the insert, before another insert on this
    // connection can replace it. An update answers event.id even if no row had it.
    return insert ? sqlite3_last_insert_rowid(m_db) : event.id;
}

bool StatsManager::deleteTimedEvent(std::int64_t id) {
    StoreLock lock(*this);
    if (!m_db) return false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, "DELETE from timed_events WHERE   id = ? ;", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_bind_int64(s, 1, id);
    // Deleting an id that doesn't exist also ends in SQLITE_DONE, so it answers true.
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    return ok;
}

bool StatsManager::queryTimedEvent(std::int64_t id, TimedEventInfo& out) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryTimedEvent);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, id);
    return readRow(s, [&] { out = readTimedEvent(s); });
}

bool StatsManager::queryTimedEvents(std::vector<TimedEventInfo>& out, double start, double end) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryTimedEvents);
    if (!m_db || !s) return false;
    StatementUse use(s);
    bindRange(s, start, end);
    sqlite3_bind_text(s, 3, "", 0, SQLITE_STATIC);
    int rc;
    // Events are added to what out already holds. If a step fails midway the answer is false, but
    // the events read so far stay in the list.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back(readTimedEvent(s));
    return rc == SQLITE_DONE;
}

// ---------------------------------------------------------------------------------------------------------------
// Streaks

double StatsManager::dayOffset() const {
    // If the offset from UTC is 7200 seconds, this gives 0.5 - 7200 / 86400, about 0.4167. The
    // offset is the one in force now, and it is applied to all days, earlier ones included.
    return 0.5 - static_cast<double>(localUtcOffsetSeconds(m_clock.secondsSince1970())) / kSecondsPerDay;
}

double StatsManager::startOfToday() const { return localStartOfDay(m_clock.secondsSince1970()); }

namespace {

/// A day number back to seconds since 1970 (noon UTC of the day before the local date; kept as the streaks
/// table has always held it).
double dayStamp(std::int64_t day) { return (static_cast<double>(day) - kUnixEpochJulianDay) * kSecondsPerDay; }

}  // namespace

bool StatsManager::updateStreaks(StreakInfo& current) {
    StoreLock lock(*this);
    return updateStreaksLocked(current);
}

// Begins at the start of the newest stored streak, reads the active days from there, splits them
// into runs wherever a day is missing, and stores the runs. The last run is the current streak.
// Days 10, 11, 12 and 15 give the runs {10, 3} and {15, 1}. The caller holds the lock, which lets
// rebuildStreaks call this within its own.
bool StatsManager::updateStreaksLocked(StreakInfo& current) {
    sqlite3_stmt* days = stmt(QueryStreakDays);
    sqlite3_stmt* before = stmt(QueryActiveDayBefore);
    sqlite3_stmt* latest = stmt(QueryLatestStreak);
    sqlite3_stmt* insert = stmt(InsertStreak);
    sqlite3_stmt* update = stmt(UpdateStreak);
    if (!m_db || !days || !before || !latest || !insert || !update) return false;

    // These values stand for an empty streaks table: the walk then begins in 1970 and no run is
    // taken for a stored one.
    std::int64_t newestId = -1;
    double newestStart = 0.0;
    {
        // The block resets this query before the walk and the transaction below begin, so it isn't
        // left open across the writing.
        StatementUse use(latest);
        if (sqlite3_step(latest) == SQLITE_ROW) {
            newestId = sqlite3_column_int64(latest, 0);
            newestStart = static_cast<double>(sqlite3_column_int64(latest, 1));
        }
    }

    struct Run {
        std::int64_t first = 0;
        std::int64_t length = 0;
    };
    std::vector<Run> runs;
    // Computed once, so that both day queries number the days alike even if the clock moves on
    // during the walk.
    const double offset = dayOffset();
    {
        StatementUse use(days);
        sqlite3_bind_double(days, 1, offset);
        sqlite3_bind_int64(days, 2, wholeSeconds(newestStart));
        Run run;
        bool firstRow = true;
        std::int64_t previous = 0;
        int rc;
        while ((rc = sqlite3_step(days)) == SQLITE_ROW) {
            const std::int64_t day = sqlite3_column_int64(days, 0);
            bool continues;
            if (firstRow) {
                // The walk may start after active days; the first day's gap is to the latest of those.
                StatementUse useBefore(before);
                sqlite3_bind_double(before, 1, offset);
                sqlite3_bind_int64(before, 2, day);
                if (sqlite3_step(before) != SQLITE_ROW) return false;
                continues = !columnNull(before, 0) && day - sqlite3_column_int64(before, 0) == 1;
                firstRow = false;
            } else {
                continues = day - previous == 1;
            }
            // A run that continues an earlier day still opens here when the walk holds no run yet.
            if (continues && run.length > 0) {
                ++run.length;
            } else {
                if (run.length > 0) runs.push_back(run);
                run = {day, 1};
            }
            previous = day;
        }
        // An error in the walk ends here, before anything is stored and before current is changed.
        if (rc != SQLITE_DONE) return false;
        if (run.length > 0) runs.push_back(run);
    }

    if (!runs.empty()) {
        const Run& open = runs.back();
        // The end is the stamp of the day after the last active one: a run from day 10 with length
        // 3 ends at the stamp of day 13.
        const double start = dayStamp(open.first), end = dayStamp(open.first + open.length);
        const double today = startOfToday();
        // Stamps lie at noon UTC of the day before. With local time at UTC, a streak last active
        // yesterday ends half a day before today began and still counts, while one that stopped a
        // day earlier ends 1.5 days before and is reported as length 0.
        if (end < today - kSecondsPerDay)
            current = {today, today, 0};
        else
            current = {start, end, static_cast<std::int32_t>(open.length)};
    }
    // Without active days there is nothing to store, and current keeps what the caller put in.
    if (runs.empty()) return true;

    if (!exec(m_db, "BEGIN")) return false;
    bool ok = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double start = dayStamp(runs[i].first), end = dayStamp(runs[i].first + runs[i].length);
        // Only the first run can be the stored streak, because the walk began at that streak's
        // start. Stored with days 10 and 11 and found again with 10 to 12, it is updated to length
        // 3 under its old id instead of being added twice.
        const bool grows = i == 0 && newestId >= 0 && std::abs(start - newestStart) < kSameStreakSeconds;
        sqlite3_stmt* s = grows ? update : insert;
        StatementUse use(s);
        sqlite3_bind_int64(s, 1, wholeSeconds(start));
        sqlite3_bind_int64(s, 2, wholeSeconds(end));
        sqlite3_bind_int64(s, 3, runs[i].length);
        sqlite3_bind_double(s, 4, 0.0);
        sqlite3_bind_int(s, 5, 1);
        sqlite3_bind_int(s, 6, kStreakType);
        if (grows) sqlite3_bind_int64(s, 7, newestId);
        // The step comes before && ok so that it runs for every run; a single failure then rolls
        // all of them back.
        ok = sqlite3_step(s) == SQLITE_DONE && ok;
    }
    // current has been filled in by now, so it can hold the new streak even when storing it fails
    // and the answer is false.
    if (!ok || !exec(m_db, "COMMIT")) {
        exec(m_db, "ROLLBACK");
        return false;
    }
    return true;
}

// With the table empty again, the walk starts from 1970 and finds every streak anew. The prepared
// streak statements survive the drop, because SQLite prepares them again by itself when the schema
// has changed.
bool StatsManager::rebuildStreaks() {
    StoreLock lock(*this);
    if (!m_db) return false;
    bool ok = exec(m_db, stats::dropStreaksTable());
    ok = exec(m_db, stats::createStreaksTable()) && ok;
    if (!ok) return false;
    StreakInfo scratch;
    return updateStreaksLocked(scratch);
}

bool StatsManager::queryLatestStreak(StreakInfo& out) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryLatestStreak);
    if (!m_db || !s) return false;
    StatementUse use(s);
    return readRow(s, [&] {
        out = readStreak(s);
        const double today = startOfToday();
        // The same rule as in updateStreaksLocked, applied when reading: a stored streak may have
        // lapsed since it was written, and only the answer changes, not the row.
        if (out.end < today - kSecondsPerDay) out = {today, today, 0};
    });
}

bool StatsManager::queryLongestStreak(StreakInfo& out) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryLongestStreak);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_int(s, 1, kStreakType);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) out = readStreak(s);
    // Having no streak yet is a success too and leaves out untouched; queryLatestStreak answers
    // false in that case.
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool StatsManager::queryPreviousActiveDay(SessionStatsAggrResults& out) {
    StoreLock lock(*this);
    sqlite3_stmt* s = stmt(QueryPreviousDay);
    if (!m_db || !s) return false;
    StatementUse use(s);
    sqlite3_bind_double(s, 1, dayOffset());
    sqlite3_bind_int64(s, 2, wholeSeconds(m_clock.secondsSince1970()));
    return readRow(s, [&] { readSessionTotals(s, out); });
}

// ---------------------------------------------------------------------------------------------------------------
// Preferences file

void StatsManager::readStatsConfigNode(const XmlNode& node) {
    node.read("longest_streak_start", m_prefs.longestStreakStart);
    node.read("longest_streak_end", m_prefs.longestStreakEnd);
    int days = m_prefs.longestStreakDays;
    if (node.read("longest_streak_days", days)) m_prefs.longestStreakDays = days;
    node.read("last_checked_streakstart", m_prefs.lastCheckedStreakStart);
    node.read("current_streakstart", m_prefs.currentStreakStart);
    node.read("last_checked_bestweekstart", m_prefs.lastCheckedBestWeekStart);
    node.read("bestweek_start", m_prefs.bestWeekStart);
    node.read("bestweek_duration", m_prefs.bestWeekDuration);
}

// The names must match those in readStatsConfigNode; one changed in only one of the two would lose
// its value between storing and loading.
XmlNode StatsManager::makeStatsConfigNode() const {
    XmlNode node(kPrefsRoot);
    node.setDouble("longest_streak_start", m_prefs.longestStreakStart);
    node.setDouble("longest_streak_end", m_prefs.longestStreakEnd);
    node.setInt("longest_streak_days", m_prefs.longestStreakDays);
    node.setDouble("last_checked_streakstart", m_prefs.lastCheckedStreakStart);
    node.setDouble("current_streakstart", m_prefs.currentStreakStart);
    node.setDouble("last_checked_bestweekstart", m_prefs.lastCheckedBestWeekStart);
    node.setDouble("bestweek_start", m_prefs.bestWeekStart);
    node.setDouble("bestweek_duration", m_prefs.bestWeekDuration);
    return node;
}

// When xmlText is given it is parsed instead of the file, and path serves only for the message.
// Each failure returns before the values are read, so the preferences stay as they were.
bool StatsManager::loadStatsConfig(const std::filesystem::path& path, const std::string* xmlText) {
    XmlDocument doc;
    if (!(xmlText ? doc.parseMemory(*xmlText) : doc.loadFile(path))) {
        std::fprintf(stderr, "Error loading stats config at %s!\n", path.c_str());
        return false;
    }
    const XmlNode* root = doc.rootNamed(kPrefsRoot);
    if (!root) return false;
    readStatsConfigNode(*root);
    return true;
}

bool StatsManager::storeStatsConfig(const std::filesystem::path& path, std::string* xmlTextOut) {
    XmlDocument doc(makeStatsConfigNode());
    // The text is handed over before anything is saved, so the caller has it even if the file
    // can't be written. With an empty path this is all that is done, and it counts as success.
    if (xmlTextOut) *xmlTextOut = doc.toString();
    if (path.empty()) return true;
    const bool ok = doc.saveFile(path);
    std::fprintf(stderr, ok ? "Stored stats config file as %s\n" : "Failed to store stats config as %s\n",
                 path.c_str());
    return ok;
}

}  // namespace ov
