/*
 * Tests how practice statistics get from the callers into a SQLite file, and what happens when
 * that file is old, locked, damaged or can't be opened. Values are stamped with a context made
 * from the tuning settings, handed to StatsManager and then checked through its queries or through
 * RawDb, a second connection that reads the tables directly. With false as its first argument the
 * store has written a row by the time the push returns, so the tests can look at once; the one
 * test that passes true has to destroy the store first. The preferences are separate from the
 * database and are read and written as XML.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "StatsTestSupport.h"
#include "model/OVConfig.h"
#include "stats/StatsManager.h"

namespace ov {
namespace {

using test::RawDb;
using test::TempDir;

// The group tests depend on firstTimestamp, as the earliest one becomes the time of the whole
// group.
QuilAudio::TuneNoteStats note(int number, double firstTimestamp, float meanOffset = 0.0f, float duration = 1.0f) {
    QuilAudio::TuneNoteStats n;
    n.note = number;
    n.firstTimestamp = firstTimestamp;
    n.meanOffset = meanOffset;
    n.duration = duration;
    return n;
}

// The ring holds 32 entries. A push into a full ring is refused and what is queued stays, so 99
// must not turn up in the drained list; draining makes room again.
TEST(StatsRing, DropsWhenFullAndHandsOverOldestFirst) {
    StatsRing<RecordingStats> ring;
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(ring.push(RecordingStats{double(i), 1.0, 0}));
    EXPECT_FALSE(ring.push(RecordingStats{99.0, 1.0, 0}));
    std::vector<double> seen;
    EXPECT_EQ(ring.drain([&](const RecordingStats& r) { seen.push_back(r.timestamp); }), 32u);
    ASSERT_EQ(seen.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(seen[std::size_t(i)], double(i));
    EXPECT_TRUE(ring.push(RecordingStats{33.0, 1.0, 0}));
}

// Each row picks one of three skill values as the range: the general one, 10, for mode 0, the
// voice one, 20, for mode 2 and the string one, 30, for modes 1 and 5. Bluetooth wins when
// headphones are reported too. A custom name counts only with its flag set; with the flag set and
// no name, the temperament is empty and not "Equal".
TEST(StatsContext, StampsFromTheTuningSetUp) {
    struct Row {
        int dampMode;
        bool bluetooth, headphones, custom;
        const char* customName;
        int range;
        OutputType output;
        const char* temperament;
    };
    const Row rows[] = {
        {0, false, false, false, "Werckmeister", 10, OutputType::Other, "Equal"},
        {2, false, true, true, "Werckmeister", 20, OutputType::Headphones, "Werckmeister"},
        {5, true, true, true, "", 30, OutputType::Bluetooth, ""},
        {1, true, false, false, "", 30, OutputType::Bluetooth, "Equal"},
    };
    for (const Row& r : rows) {
        StatsContextSource s;
        s.dampMode = r.dampMode;
        s.skillMode = 10;
        s.skillModeVoice = 20;
        s.skillModeString = 30;
        // The fraction is cut towards zero, giving -2; rounding down would give -3.
        s.keyNote = -2.7;
        s.bluetoothOutput = r.bluetooth;
        s.headphones = r.headphones;
        s.useCustomTemperament = r.custom;
        s.customTemperament = r.customName;
        const StatsContext c = makeStatsContext(s);
        EXPECT_EQ(c.range, r.range) << r.dampMode;
        EXPECT_EQ(c.outputType, r.output) << r.dampMode;
        EXPECT_STREQ(c.temperament, r.temperament) << r.dampMode;
        EXPECT_EQ(c.rootKey, -2);
    }
}

TEST(StatsContext, TakesTheTuningSettingsOfTheConfiguration) {
    OVSettings settings;
    settings.damp_mode.set(InstrumentFamily::Voice);
    settings.skill_mode_voice.set(SkillLevel::UltraFine);
    settings.key_note.set(62.9f);
    settings.transposenote.set(-3);
    settings.use_custom_temperament.set(true);
    StatsContextSource source = statsContextSource(settings);
    // The settings supply the flag and the test adds the name. Without the flag the result would
    // be "Equal", so this shows that use_custom_temperament was carried over.
    source.customTemperament = "Kirnberger III";
    const StatsContext c = makeStatsContext(source);
    // The enum values end up as plain numbers in the context: Voice is 2, and UltraFine is 2 as
    // well. Range 2 comes from the voice setting because the mode is Voice.
    EXPECT_EQ(c.dampMode, 2);
    EXPECT_EQ(c.range, 2);
    EXPECT_EQ(c.rootKey, 62);
    EXPECT_EQ(c.transpose, -3);
    EXPECT_STREQ(c.temperament, "Kirnberger III");
}

TEST(StatsContext, LongNamesAreCutAtACharacterBoundary) {
    StatsContextSource source;
    // Two bytes per character, 200 in all.
    for (int i = 0; i < 100; ++i)
        source.instrument += "\xC3\xA9";  // é
    const StatsContext c = makeStatsContext(source);
    // 126 bytes are 63 whole characters. A cut at 127 would leave the first byte of the next one,
    // which is not valid UTF-8.
    EXPECT_EQ(std::string(c.instrument), source.instrument.substr(0, 126));
}

// Holds no store: the tests make their own, as several have to prepare or damage the file before
// it is opened. The clock is set by hand, so "now" can be compared exactly.
class StatsStore : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path dbPath = dir / ".stats.db";
    ManualWallClock clock{1'700'000'000.0};
};

TEST_F(StatsStore, TuneGroupIsStampedAndStoredWithItsNotesInOneGroup) {
    StatsManager store(false, clock);
    ASSERT_TRUE(store.openDatabase(dbPath));
    StatsContextSource src;
    src.dampMode = 2;
    src.skillModeVoice = 3;
    src.keyNote = 7;
    src.transposeNote = -2;
    src.headphones = true;
    // Has to come before handleTuneGroup, which stamps the group with the context set at that
    // moment.
    store.setContext(makeStatsContext(src));

    QuilAudio::TuneGroupStats g;
    g.duration = 5.0f;
    // The earliest note is at 1699999990.9. The stored time is cut to 1699999990, ten seconds
    // before the clock; rounding would make it nine.
    g.notes = {note(60, clock.secondsSince1970() - 9.1), note(62, clock.secondsSince1970() - 3.9),
               note(64, clock.secondsSince1970() - 2.0)};
    store.handleTuneGroup(g);
    // A group without notes isn't dropped: it gets a row and counts as the second transaction.
    QuilAudio::TuneGroupStats empty;
    store.handleTuneGroup(empty);
    EXPECT_EQ(store.pitchStatsTransactionCount(), 2u);

    RawDb raw(dbPath);
    // Stamped with the earliest note, stored as whole seconds; a group without notes is stamped now.
    EXPECT_EQ(raw.integer("SELECT timestamp FROM tunegroup_history WHERE id = 1"), 1'700'000'000 - 10);
    EXPECT_EQ(raw.integer("SELECT timestamp FROM tunegroup_history WHERE id = 2"), 1'700'000'000);
    // Range 3 is the voice skill, chosen by mode 2, and output type 2 is the headphones. The
    // temperament is "Equal" as no custom one was switched on.
    EXPECT_EQ(raw.text("SELECT mode || ',' || range || ',' || root_key || ',' || transpose || ',' || output_type || "
                       "',' || temperament FROM tunegroup_history WHERE id = 1"),
              "2,3,7,-2,2,Equal");
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM note_history WHERE groupid = 1"), 3);
    // Note times keep their fraction.
    EXPECT_EQ(raw.text("SELECT timestamp FROM note_history WHERE note = 62"), "1699999996.1");
}

TEST_F(StatsStore, SessionInsertsThenUpdatesItsRowAndTextsStayTexts) {
    StatsManager store(false, clock);
    ASSERT_TRUE(store.openDatabase(dbPath));
    // The last field is the row id, and -1 asks for a new row. The start time is stored as whole
    // seconds, so 1000.9 reads back as 1000.
    SessionStatsInfo s{1000.9, 60, 10, 20, 30, 0, 1, -1};
    store.pushSession(s);
    SessionStatsInfo last;
    ASSERT_TRUE(store.queryLastSessionBefore(last, 2000));
    EXPECT_EQ(last.timestamp, 1000.0);
    // With the id of the stored row the same call updates it. The duration, the page times and the
    // recent page change, but the new start of 5000 is ignored and the row keeps 1000.
    s = {5000, 120, 40, 20, 30, 30, 3, last.id};
    store.pushSession(s);
    RawDb raw(dbPath);
    EXPECT_EQ(raw.text("SELECT timestamp || ',' || duration || ',' || tuner_page_duration || ',' || recent_page FROM "
                       "sessions"),
              "1000,120.0,40.0,3");
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sessions"), 1);

    // Texts that look like numbers: SQLite would turn "007" into 7 and "1e3" into 1000 if they
    // were bound or declared as numbers.
    store.pushMetronomeRun(MetroRunStats{100, 10, 90, "007", 1, 2, true});
    EXPECT_EQ(raw.text("SELECT typeof(meter) || ':' || meter FROM met_history"), "text:007");
    TimedEventInfo e;
    e.name = "007";
    e.eventType = "1e3";
    const std::int64_t id = store.storeTimedEvent(e);
    TimedEventInfo back;
    ASSERT_TRUE(store.queryTimedEvent(id, back));
    EXPECT_EQ(back.name, "007");
    EXPECT_EQ(back.eventType, "1e3");
}

TEST_F(StatsStore, WriterStoresEveryKindAndWritesWhatIsQueuedAtExit) {
    {
        // true starts the background writer, so rows reach the file some time after the push and
        // can't be checked before the store is gone.
        StatsManager store(true, clock);
        ASSERT_TRUE(store.openDatabase(dbPath));
        // Tune groups arrive from a second thread while this one changes the context and pushes
        // the other kinds, so both ends of the hand-over run at the same time.
        std::thread analysis([&] {
            for (int i = 0; i < 20; ++i) {
                QuilAudio::TuneGroupStats g;
                g.notes = {note(60, 1000.0 + i)};
                store.handleTuneGroup(g);
            }
        });
        for (int i = 0; i < 20; ++i) {
            StatsContextSource context;
            context.transposeNote = i;
            store.setContext(makeStatsContext(context));
            store.pushSession(SessionStatsInfo{1000.0 + i, 1, 0, 0, 0, 0, 0, -1});
            store.pushMetronomeRun(MetroRunStats{1000.0 + i, 1, 100, "4/4", 0, 0, false});
            store.pushRecording(RecordingStats{1000.0 + i, 1, 0});
            ToneGenGroupStats t;
            // One note in each group, here and in the tune groups, so the note tables must hold 20
            // rows like the others.
            t.notes = {{60, 0.5f, 1000.0 + i}};
            store.pushToneGenGroup(t);
        }
        // The thread uses the store, so it must have ended before the block destroys it.
        analysis.join();
        // Destroyed at once: what is still queued must be written first.
    }
    RawDb raw(dbPath);
    for (const char* table : {"tunegroup_history", "sessions", "met_history", "recording_stats", "tonegengroup_history",
                              "tonegen_note_history", "note_history"})
        EXPECT_EQ(raw.integer(std::string("SELECT COUNT(*) FROM ") + table), 20) << table;
    // Oldest first.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sessions a JOIN sessions b ON a.id < b.id AND a.timestamp > "
                          "b.timestamp"),
              0);
}

TEST_F(StatsStore, ClosedStoreWritesAndAnswersNothing) {
    StatsManager store(false, clock);
    QuilAudio::TuneGroupStats g;
    // With no database open the group is dropped without an error, and the transaction count shows
    // that nothing was tried.
    store.handleTuneGroup(g);
    EXPECT_EQ(store.pitchStatsTransactionCount(), 0u);
    EXPECT_FALSE(store.writeSession(SessionStatsInfo{}));
    SessionStatsAggrResults r;
    // A recognizable value: the failed query must leave the caller's result alone.
    r.count = 42;
    EXPECT_FALSE(store.querySessionSummary(r, 0, 0));
    EXPECT_EQ(r.count, 42);
    EXPECT_FALSE(store.resetDatabase());
    EXPECT_FALSE(store.deleteTimedEvent(1));
    // 0 stands for a closed store; a write that fails on an open one gives -1, as the next test
    // shows.
    EXPECT_EQ(store.storeTimedEvent(TimedEventInfo{}), 0);
    EXPECT_FALSE(store.exportDatabase(dir / "stats.db"));
}

TEST_F(StatsStore, FailedWritesResetsAndDeletesReportFailure) {
    StatsManager store(false, clock);
    ASSERT_TRUE(store.openDatabase(dbPath));
    TimedEventInfo e;
    const std::int64_t id = store.storeTimedEvent(e);
    ASSERT_GT(id, 0);
    RawDb other(dbPath);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for the first change, so
    // the store's writes meet a locked file.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // another writer holds the file

    QuilAudio::TuneGroupStats g;
    g.notes = {note(60, 10)};
    EXPECT_FALSE(store.writeTuneGroup(g));
    EXPECT_FALSE(store.writeSession(SessionStatsInfo{}));
    // e has no id of its own, so this is an attempt at a second row.
    EXPECT_EQ(store.storeTimedEvent(e), -1);
    EXPECT_FALSE(store.deleteTimedEvent(id));
    EXPECT_FALSE(store.resetDatabase());

    ASSERT_TRUE(other.exec("ROLLBACK"));
    // Nothing of the failed group stayed behind, and the store writes again.
    EXPECT_TRUE(store.writeTuneGroup(g));
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM tunegroup_history"), 1);
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM note_history"), 1);
    // Still the one event stored at the start: the failed insert added none, and neither the
    // failed delete nor the failed reset removed it.
    EXPECT_EQ(other.integer("SELECT COUNT(*) FROM timed_events"), 1);
}

TEST_F(StatsStore, OldDatabaseGainsTheOutputTypeColumnOnce) {
    {
        // A table without output_type and with one row in it. The inner block closes this
        // connection before the store opens the file.
        RawDb raw(dbPath);
        ASSERT_TRUE(
            raw.exec("CREATE TABLE tunegroup_history ( id integer PRIMARY KEY, timestamp integer, duration "
                     "real, active_duration real, in_tune_ratio real, out_tune_ratio real, far_out_tune_ratio "
                     "real, mode integer, range integer, gap_threshold real, temperament text, root_key "
                     "integer, transpose integer, active integer );"
                     "INSERT INTO tunegroup_history (timestamp, duration) VALUES (5, 1);"));
    }
    // The first round adds the column. The second opens a database that already has it, where
    // SQLite would refuse to add a column of the same name.
    for (int round = 0; round < 2; ++round) {
        StatsManager store(false, clock);
        EXPECT_TRUE(store.openDatabase(dbPath));
        RawDb raw(dbPath);
        // The row from before the change must read as 0 and not as NULL.
        EXPECT_EQ(raw.text("SELECT output_type FROM tunegroup_history WHERE timestamp = 5"), "0");
        TuneGroupSummary sum;
        ASSERT_TRUE(store.queryTuneGroupSummary(sum, 0, 0));
        EXPECT_EQ(sum.count, 1);
    }
}

TEST_F(StatsStore, DamagedDatabaseIsSetAsideAndANewOneMade) {
    const std::string garbage(4096, 'x');
    // The file is there but has no SQLite header. The temporary stream closes with the statement,
    // so the bytes are on hand when the store opens the path.
    std::ofstream(dbPath, std::ios::binary) << garbage;
    StatsManager store(false, clock);
    EXPECT_TRUE(store.openDatabase(dbPath));
    const std::filesystem::path aside = store.setAsidePath();
    ASSERT_FALSE(aside.empty());
    // Kept in the folder of the database and, as the next check shows, byte for byte what it was.
    EXPECT_EQ(aside.parent_path(), dbPath.parent_path());
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
    store.pushRecording(RecordingStats{10, 5, 1});
    RecStatsAggrResults rec;
    ASSERT_TRUE(store.queryRecordingSummary(rec, 0, 0));
    EXPECT_EQ(rec.count, 1);
}

/// A diary of `rows` recordings, one a minute, larger than the pages SQLite keeps in memory, written by another
/// connection and closed again.
void writeLargeDiary(const std::filesystem::path& path, const WallClock& clock, int rows) {
    {
        // Opened just to create the tables; the block closes the store again before the bulk
        // insert.
        StatsManager store(false, clock);
        ASSERT_TRUE(store.openDatabase(path));
    }
    RawDb db(path);
    // Leaving WAL mode puts the rows into the main file, which is where damagePages overwrites
    // them. The recursive query counts i from 0 to rows - 1, so 200,000 rows run from 1600000000
    // to 1611999940.
    ASSERT_TRUE(
        db.exec("PRAGMA journal_mode=DELETE; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                "WHERE i + 1 < " +
                std::to_string(rows) +
                ") INSERT INTO recording_stats (timestamp, duration, mode) SELECT 1600000000 + 60 * i, 12.5, 1 "
                "FROM n;"));
}

/// Overwrites four leaf pages of the recordings a third of the way into them with bytes that are no page.
void damagePages(const std::filesystem::path& path) {
    std::vector<long long> pages;
    {
        // The connection lives in its own block and is closed before the file is changed
        // underneath.
        RawDb db(path);
        // dbstat is SQLite's table of pages and exists only in builds that include it. Ordering by
        // path follows the tree, so the four offsets pick neighbouring leaves beginning a third of
        // the way in.
        for (int i = 0; i < 4; ++i)
            pages.push_back(
                db.integer("SELECT pageno FROM dbstat WHERE name = 'recording_stats' AND pagetype = 'leaf' "
                           "ORDER BY path LIMIT 1 OFFSET (SELECT COUNT(*) / 3 FROM dbstat WHERE name = "
                           "'recording_stats' AND pagetype = 'leaf') + " +
                           std::to_string(i) + ";"));
    }
    // in together with out opens the file without truncating it; out alone would empty it.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(4096, '\xAB');
    for (const long long page : pages) {
        // Page 1 carries the file header and the schema. Overwriting it would spoil the whole
        // database and not just some rows.
        ASSERT_GT(page, 1);
        // Pages are numbered from 1, so page 3 starts at byte 8192. This counts on a page size of
        // 4096, SQLite's default.
        f.seekp(std::streamoff((page - 1) * 4096));
        f.write(junk.data(), std::streamsize(junk.size()));
    }
}

// Runs the same damage twice, once before the store opens the file and once behind its back, and
// expects the same rescue both times.
TEST_F(StatsStore, ADiaryDamagedInTheMiddleIsSetAsideWithItsReadableRowsKeptAtTheStartOrAsSoonAsAStatementMeetsIt) {
    constexpr int kRows = 200'000;
    for (const bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "damaged while open" : "damaged before the start");
        // The second round needs a fresh start without the file set aside in the first. remove_all
        // takes the directory too, so it has to be made again.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        writeLargeDiary(dbPath, clock, kRows);
        StatsManager store(false, clock);
        if (!whileOpen) damagePages(dbPath);
        ASSERT_TRUE(store.openDatabase(dbPath));
        if (whileOpen) {
            ASSERT_TRUE(store.setAsidePath().empty()) << "sound at the start";
            damagePages(dbPath);
            RecStatsAggrResults all;
            // The result isn't checked: what matters is that the statement runs into the damage,
            // and the rescue is examined below.
            store.queryRecordingSummary(all, 0, 0);  // reads the damaged pages
        }
        const StatsManager::Rescue rescue = store.rescue();
        // One damaged file must lead to exactly one rescue, however many pages are bad.
        ASSERT_EQ(rescue.count, 1u);
        ASSERT_FALSE(rescue.aside.empty());
        EXPECT_TRUE(std::filesystem::exists(rescue.aside));
        EXPECT_TRUE(rescue.reopened);
        // Every row but those of the damaged pages is kept (a leaf holds a few hundred of these rows).
        EXPECT_GE(rescue.rowsKept, std::uint64_t(kRows - 4 * 400));
        // The rows on the overwritten pages can't be read, so keeping the full number would mean
        // that the damage missed the table.
        EXPECT_LT(rescue.rowsKept, std::uint64_t(kRows));
        // The new diary answers, is sound, and takes what comes next.
        RecStatsAggrResults kept;
        ASSERT_TRUE(store.queryRecordingSummary(kept, 0, 0));
        // Recordings are the only rows in this diary, so the rescue's total and the table's count
        // have to agree.
        EXPECT_EQ(std::uint64_t(kept.count), rescue.rowsKept);
        store.pushRecording(RecordingStats{2'000'000'000, 5, 1});
        RecStatsAggrResults after;
        ASSERT_TRUE(store.queryRecordingSummary(after, 0, 0));
        EXPECT_EQ(after.count, kept.count + 1);
        EXPECT_EQ(store.rescue().count, 1u) << "the new diary is not damaged";
        // The store lets go of the file before another connection checks it.
        store.closeDatabase();
        EXPECT_EQ(RawDb(dbPath).text("PRAGMA integrity_check;"), "ok");
    }
}

TEST_F(StatsStore, ADatabaseThatCantOpenSaysWhyUntilAnOpenWorks) {
    StatsManager store(false, clock);
    // A directory stands where the file should be, so the open fails although nothing is damaged.
    std::filesystem::create_directories(dbPath);
    EXPECT_FALSE(store.openDatabase(dbPath));
    EXPECT_FALSE(store.openProblem().empty());
    EXPECT_TRUE(store.setAsidePath().empty()) << "a file that is not damaged is not moved";
    // A push without an open database must do no harm, and the query after it reports failure.
    store.pushRecording(RecordingStats{10, 5, 1});
    RecStatsAggrResults rec;
    EXPECT_FALSE(store.queryRecordingSummary(rec, 0, 0));

    // remove deletes a directory only when it is empty, so this also relies on the failed open
    // having left nothing inside.
    std::filesystem::remove(dbPath);
    EXPECT_TRUE(store.openDatabase(dbPath));
    EXPECT_EQ(store.openProblem(), "");
}

TEST_F(StatsStore, ResetEmptiesEveryTableAndClearsThePreferences) {
    StatsManager store(false, clock);
    ASSERT_TRUE(store.openDatabase(dbPath));
    store.pushSession(SessionStatsInfo{100, 1, 0, 0, 0, 0, 0, -1});
    store.pushRecording(RecordingStats{100, 1, 0});
    store.preferences().longestStreakDays = 9;
    store.preferences().bestWeekDuration = 3600;
    EXPECT_TRUE(store.resetDatabase());
    // preferences() gives access to the live values, so the 9 and the 3600 set above must be back
    // at their defaults.
    EXPECT_EQ(store.preferences(), StatsManager::Preferences{});
    RawDb raw(dbPath);
    // The tables themselves have to be there after the reset, as the store goes on using them.
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 9);
    for (const char* table : {"sessions", "recording_stats"})
        EXPECT_EQ(raw.integer(std::string("SELECT COUNT(*) FROM ") + table), 0);
}

TEST_F(StatsStore, ExportIsAStandAloneCopyAndFailsCleanly) {
    StatsManager store(false, clock);
    ASSERT_TRUE(store.openDatabase(dbPath));
    store.pushSession(SessionStatsInfo{100, 1, 0, 0, 0, 0, 0, -1});
    const auto target = dir / "stats.db";
    ASSERT_TRUE(store.exportDatabase(target));
    // In WAL mode recent rows may sit in a file beside the database. The copy has to be complete
    // by itself, hence no such file and the journal mode "delete".
    EXPECT_FALSE(std::filesystem::exists(target.string() + "-wal"));
    RawDb copy(target);
    EXPECT_EQ(copy.integer("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(copy.text("PRAGMA journal_mode"), "delete");
    std::string error;
    EXPECT_FALSE(store.exportDatabase(dir / "missing-folder" / "stats.db", &error));
    EXPECT_NE(error.find("the copy could not be made"), std::string::npos) << error;
    // A failed export must not create the folder it was pointed at.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST_F(StatsStore, PreferencesFileRoundTripsAndLoadsPartially) {
    StatsManager store(false, clock);
    // A reference into the store, so the loads further down show through p without asking again.
    auto& p = store.preferences();
    // Fractions of a quarter and a half are exact in binary, but they still have to be written
    // with enough digits to come back equal beside values above a thousand million.
    p = {1.5e9 + 0.25, 1.6e9, 12, 3.0, 4.0, 5.0, 6.0, 7200.5};
    const auto path = dir / ".stats_prefs.xml";
    ASSERT_TRUE(store.storeStatsConfig(path));
    StatsManager other(false, clock);
    ASSERT_TRUE(other.loadStatsConfig(path));
    EXPECT_EQ(other.preferences(), p);

    const std::string partial = R"(<?xml version="1.0"?><StatsManager longest_streak_days="5"/>)";
    // Given a text, the call reads that and needs no path. Attributes that are missing keep their
    // present value, so the streak goes from 12 to 5 while its end stays at 1.6e9.
    ASSERT_TRUE(store.loadStatsConfig({}, &partial));
    EXPECT_EQ(p.longestStreakDays, 5);
    EXPECT_EQ(p.longestStreakEnd, 1.6e9);

    const std::string other_root = R"(<Other longest_streak_days="7"/>)";
    // The root element's name is checked before a value is taken over, so the 7 must not arrive.
    EXPECT_FALSE(store.loadStatsConfig({}, &other_root));
    EXPECT_EQ(p.longestStreakDays, 5);

    std::string text;
    // Storing works the same way: with a text to fill, the path can be empty.
    ASSERT_TRUE(store.storeStatsConfig({}, &text));
    EXPECT_NE(text.find("<StatsManager longest_streak_start="), std::string::npos);
    EXPECT_NE(text.find("longest_streak_days=\"5\""), std::string::npos);
    EXPECT_FALSE(store.loadStatsConfig(dir / "none.xml"));
}

}  // namespace
}  // namespace ov
