#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Snapshot.h"
#include "quilaudio/pitch/PitchTypes.h"
#include "stats/StatsRing.h"
#include "stats/StatsTypes.h"
#include "stats/WallClock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ov {

namespace stats {
enum class Statement : int;
}
class ThreadWrapper;
class XmlNode;

/// The practice diary. Producers push records into fixed rings without touching the database; a writer thread
/// stores them. Queries, timed events, streaks and the reset run on the caller's thread under the store lock, which
/// the writer holds for each whole pass, so a query never sees half a pass (and may miss a record just pushed).
///
/// Time ranges are half-open, [start, end), in seconds since 1970; an end of 0 means no upper limit. Practice days
/// are local calendar days of the time zone in force when the question is asked.
class StatsManager final : public QuilAudio::PitchStatsHandler {
public:
    /// With `threaded` the writer thread starts at once; without, every push is written on the pushing thread, and
    /// pushes and database calls must then come from one thread. The database is not opened here.
    explicit StatsManager(bool threaded, const WallClock& clock = SystemWallClock::instance());
    /// Writes every record still queued, ends the writer and closes the database. Main thread.
    ~StatsManager() override;
    StatsManager(const StatsManager&) = delete;
    StatsManager& operator=(const StatsManager&) = delete;

    // ---- Producers ----

    /// Main thread: the tuning set-up and outputs copied into each new group from now on.
    void setContext(const StatsContext& context) { m_context.publish(context); }
    StatsContext context() const { return m_context.read(); }

    /// Analysis thread: stamps the group (earliest note or now, and the published context) and queues it; the
    /// record is moved from. Dropped when 32 groups are queued already.
    void handleTuneGroup(QuilAudio::TuneGroupStats& group) override;
    /// Main thread: stamps the group like a tuning group (and with the instrument) and queues a copy.
    void pushToneGenGroup(ToneGenGroupStats& group);
    /// Main thread: queue a copy; dropped when the ring of 32 is full.
    void pushMetronomeRun(const MetroRunStats& run);
    void pushSession(const SessionStatsInfo& session);
    void pushRecording(const RecordingStats& recording);
    /// A record that was made but is not in the diary: what it was and why.
    struct Loss {
        std::uint64_t count = 0;  ///< records lost since the database was made or opened
        std::string what;         ///< the latest ("a metronome run")
        std::string reason;       ///< SQLite's words, or why it never reached the database
    };
    /// Any thread: the records lost so far. A closed diary loses nothing here: it was reported when it closed.
    Loss losses() const;
    /// Any thread: wakes the writer (waits while it is in a pass).
    void wakeWriter();
    /// Any thread, without the lock: tune groups the writer has tried to store. Screens re-query when it grows.
    std::uint64_t pitchStatsTransactionCount() const { return m_tuneGroupCount.load(std::memory_order_acquire); }

    // ---- Database. Any thread but the analysis and audio threads. ----

    /// Opens or creates the database. A file that isn't a sound database is set aside (renamed with a time stamp,
    /// see setAsidePath) and a new one made. False when the file can't be opened or part of the schema failed; the
    /// statements that did prepare still work.
    bool openDatabase(const std::filesystem::path& path);
    void closeDatabase();
    bool isOpen() const;
    /// Why the last open failed, in SQLite's words; empty when it worked.
    std::string openProblem() const;
    /// Where the last open, or damage met since, moved a damaged database; empty when it moved none.
    std::filesystem::path setAsidePath() const;
    /// Deletes all history, clears the eight preference values and reopens. False when closed, when a table could
    /// not be dropped or the reopen failed.
    bool resetDatabase();
    /// A damaged diary set aside while the program ran (a statement met damage) or at the open (its check found
    /// damage): where it went, and how many of its rows could be read into the new diary that took its place.
    struct Rescue {
        std::uint64_t count = 0;  ///< diaries set aside since this object was made
        std::filesystem::path aside;
        std::uint64_t rowsKept = 0;
        bool reopened = false;  ///< a new diary is open in its place
    };
    /// Any thread.
    Rescue rescue() const;
    /// A consistent copy of the open database at `target` (through SQLite's backup, under the store lock; written
    /// to a temporary name and renamed). False, with the old target untouched and `error` saying why, on any
    /// failure.
    bool exportDatabase(const std::filesystem::path& target, std::string* error = nullptr);

    /// The write operations, each true when the main row (and, for groups, its transaction) was stored. Called by
    /// the writer holding the store lock, or directly without a writer thread.
    bool writeTuneGroup(const QuilAudio::TuneGroupStats& group);
    bool writeToneGenGroup(const ToneGenGroupStats& group);
    bool writeMetronomeRun(const MetroRunStats& run);
    bool writeSession(const SessionStatsInfo& session);
    bool writeRecording(const RecordingStats& recording);

    // ---- Queries. False, with the result untouched, when closed or the query fails. ----

    bool queryTuneGroupSummary(TuneGroupSummary& out, double start, double end);
    /// Leaves out notes whose summed duration is below `minDuration` seconds. Clears `out` first.
    bool queryNoteSummary(NoteSummaryList& out, double start, double end, float minDuration);
    bool queryToneGenSummary(ToneGenSummary& out, double start, double end);
    bool queryMetronomeSummary(MetStatsAggrResults& out, double start, double end);
    bool querySessionSummary(SessionStatsAggrResults& out, double start, double end);
    /// The latest session that started before `time`; false when there is none.
    bool queryLastSessionBefore(SessionStatsInfo& out, double time);
    bool queryRecordingSummary(RecStatsAggrResults& out, double start, double end);

    /// Inserts (id < 0) or updates the event. The row id; -1 when the statement failed; 0 when closed.
    std::int64_t storeTimedEvent(const TimedEventInfo& event);
    /// True when the statement ran (also for an id that doesn't exist).
    bool deleteTimedEvent(std::int64_t id);
    /// False, with `out` untouched, when there is no such event or the query failed.
    bool queryTimedEvent(std::int64_t id, TimedEventInfo& out);
    /// Appends the events that lie wholly inside the range, in the order they were stored.
    bool queryTimedEvents(std::vector<TimedEventInfo>& out, double start, double end);

    // ---- Streaks ----

    /// Extends the newest stored streak from the sessions since its start and reports the current streak (0 days
    /// from today's start when the newest ended before yesterday). Called each time a session starts.
    bool updateStreaks(StreakInfo& current);
    /// Recomputes the whole streaks table from the sessions.
    bool rebuildStreaks();
    bool queryLatestStreak(StreakInfo& out);
    bool queryLongestStreak(StreakInfo& out);
    /// Sessions of the latest local day before today that has any.
    bool queryPreviousActiveDay(SessionStatsAggrResults& out);

    // ---- Preferences file: main thread ----

    struct Preferences {
        double longestStreakStart = 0.0;
        double longestStreakEnd = 0.0;
        std::int32_t longestStreakDays = 0;
        double lastCheckedStreakStart = 0.0;
        double currentStreakStart = 0.0;
        double lastCheckedBestWeekStart = 0.0;
        double bestWeekStart = 0.0;
        double bestWeekDuration = 0.0;
        friend bool operator==(const Preferences&, const Preferences&) = default;
    };
    Preferences& preferences() { return m_prefs; }
    const Preferences& preferences() const { return m_prefs; }

    /// Reads the eight values from `xmlText` when given, else from the file at `path`. A missing or unreadable
    /// attribute keeps its value; another root element loads nothing and gives false.
    bool loadStatsConfig(const std::filesystem::path& path, const std::string* xmlText = nullptr);
    /// Puts the document into `xmlTextOut` when given, and writes it to `path` when that is not empty.
    bool storeStatsConfig(const std::filesystem::path& path, std::string* xmlTextOut = nullptr);
    void readStatsConfigNode(const XmlNode& node);
    XmlNode makeStatsConfigNode() const;

    /// The writer thread's priority (relative, on ThreadWrapper's scale).
    static constexpr int kWriterPriority = 31;

private:
    void writerLoop();
    void writePass();
    bool anyPending() const;
    void stampGroupTime(double& timestamp, double earliestNote) const;
    /// Writes a record at once without a writer thread, else queues it for the writer (dropped when full).
    template <typename Record>
    void submit(Record record, StatsRing<Record>& ring, bool (StatsManager::*write)(const Record&)) {
        if (!m_writer) {
            StoreLock lock(*this);
            noteWrite((this->*write)(record), kindOf(record));
        } else if (ring.push(std::move(record))) {
            wakeWriter();
        } else {
            std::lock_guard lock(m_mutex);
            noteLoss(kindOf(record), "too many records were waiting to be written");
        }
    }
    static const char* kindOf(const QuilAudio::TuneGroupStats&) { return "a tuning group"; }
    static const char* kindOf(const ToneGenGroupStats&) { return "a group of played notes"; }
    static const char* kindOf(const MetroRunStats&) { return "a metronome run"; }
    static const char* kindOf(const SessionStatsInfo&) { return "a practice session"; }
    static const char* kindOf(const RecordingStats&) { return "a recording"; }
    /// Holding the store lock: counts a record that an open diary didn't take.
    void noteWrite(bool stored, const char* what);
    void noteLoss(const char* what, std::string reason);
    bool openLocked(const std::filesystem::path& path, bool allowSetAside);
    bool exportLocked(const std::filesystem::path& target, std::string& problem);
    /// Moves the diary file and its side files to a dated name beside it; the new path, or empty (with the open
    /// problem said).
    std::filesystem::path setAsideLocked(const std::filesystem::path& path);
    /// Copies every row of the diary at `from` that can still be read into the open one; the number copied.
    std::uint64_t salvageLocked(const std::filesystem::path& from);
    /// Holding the store lock: once a statement has met damage, the diary is set aside and started anew with
    /// what could be read of it, so that nothing more is written into a damaged file.
    void recoverIfDamaged();
    /// The store lock for one operation, which recovers from damage the operation met before it is let go.
    class StoreLock {
    public:
        explicit StoreLock(StatsManager& manager) : m_manager(manager), m_lock(manager.m_mutex) {}
        ~StoreLock() { m_manager.recoverIfDamaged(); }
        StoreLock(const StoreLock&) = delete;
        StoreLock& operator=(const StoreLock&) = delete;

    private:
        StatsManager& m_manager;
        std::lock_guard<std::mutex> m_lock;
    };
    void closeLocked();
    sqlite3_stmt* stmt(stats::Statement s) const;
    /// Runs the summary query `which` over [start, end) under the store lock and hands its one row to `read`;
    /// false without a database or a row.
    bool queryRange(stats::Statement which, double start, double end, const std::function<void(sqlite3_stmt*)>& read);
    double dayOffset() const;
    double startOfToday() const;
    bool updateStreaksLocked(StreakInfo& current);

    const WallClock& m_clock;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
    std::filesystem::path m_path;
    std::filesystem::path m_setAside;
    std::string m_openProblem;
    Loss m_losses;
    Rescue m_rescue;

    bool m_quit = false;  // under m_mutex
    std::unique_ptr<ThreadWrapper> m_writer;
    // The store lock: the writer holds it for each whole pass; every database operation takes it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;

    StatsRing<QuilAudio::TuneGroupStats> m_tuneGroups;
    StatsRing<MetroRunStats> m_metroRuns;
    StatsRing<SessionStatsInfo> m_sessions;
    StatsRing<RecordingStats> m_recordings;
    StatsRing<ToneGenGroupStats> m_toneGenGroups;

    Snapshot<StatsContext> m_context{StatsContext{}};
    Preferences m_prefs;
    std::atomic<std::uint64_t> m_tuneGroupCount{0};
};

}  // namespace ov
