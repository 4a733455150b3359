// The application launched on the fake device: the stored files, the engine on the device, the detectors and the
// practice diary.

#include <gtest/gtest.h>

#include <cmath>

#include "quilaudio/theory/QuilUtility.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include <sqlite3.h>
#include <sys/stat.h>

#include "app/Launcher.h"
#include "app/MetronomeController.h"
#include "app/MetronomeGroupDocument.h"
#include "app/SettingsStore.h"
#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/looper/WavRecordingFile.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "stats/StatsManager.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppLaunch, ToneInGivesNoteAndLaterARowInTheDiary) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    ASSERT_TRUE(h.device.running());
    ASSERT_GT(h.device.info().inputChannels, 0);

    // A steady A4 for three seconds: the detector names it.
    h.play(440.0, 3.0);
    const QuilAudio::TunerState state = app.mainTuner().state();
    ASSERT_TRUE(state.hasNote());
    EXPECT_NEAR(state.detectedNote, 69.0, 0.05);
    EXPECT_EQ(app.writableStatsManager().pitchStatsTransactionCount(), 0u);

    // Silence longer than the group gap closes the tuning group, which the diary stores.
    h.play(0.0, 3.0, 0.0f);
    EXPECT_GE(app.writableStatsManager().pitchStatsTransactionCount(), 1u);
    TuneGroupSummary summary;
    ASSERT_TRUE(app.writableStatsManager().queryTuneGroupSummary(summary, 0.0, 0.0));
    EXPECT_EQ(summary.count, 1);
    NoteSummaryList notes;
    ASSERT_TRUE(app.writableStatsManager().queryNoteSummary(notes, 0.0, 0.0, 0.0f));
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_TRUE(notes.byNote.contains(69));
    EXPECT_TRUE(std::filesystem::exists(h.documents() / ".stats.db"));
}

TEST(AppLaunch, DamagedConfigurationFallsBackToItsBackup) {
    test::AppHarness h;
    OVConfig good;
    good.tempo.set(93.0);
    good.reference_freq.set(442.0);
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(good.saveConfig(h.documents() / ".config_backup.xml"));
    const std::string damaged = "<?xml version=\"1.0\"?><OVConfig tempo=\"120\"";  // cut off mid-write
    writeText(h.documents() / ".config.xml", damaged);

    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(h.globals.config.tempo->bpm(), 93.0);
    EXPECT_EQ(h.globals.config.reference_freq, 442.0);
    // The detectors were set from the loaded settings.
    EXPECT_EQ(app.mainTuner().m_referenceFrequency.load(), 442.0);
    // The damaged file is kept aside, so that no save replaces it; the backup is untouched.
    EXPECT_FALSE(std::filesystem::exists(h.documents() / ".config.xml"));

    app.saveAllConfig();
    OVConfig reread;
    ASSERT_TRUE(reread.loadConfig(h.documents() / ".config.xml"));
    EXPECT_EQ(reread.tempo->bpm(), 93.0);
    EXPECT_FALSE(std::filesystem::exists(h.documents() / ".config.xml.bak"));
}

TEST(AppLaunch, StoredNamingAndMonitoringReachTheirPlacesAfterTheLaunch) {
    test::AppHarness h;
    OVConfig stored;
    stored.notation_type.set(NotationType::FixedDoSharp);
    stored.inputmon_level.set(-6.0f);
    stored.inputmon_pan.set(0.2f);
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(stored.saveConfig(h.documents() / ".config.xml"));

    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(QuilAudio::QuilUtility::getNotationType(), int(NotationType::FixedDoSharp));
    EXPECT_EQ(h.globals.config.notation_type_name,
              QuilAudio::QuilUtility::getNotationNameForType(int(NotationType::FixedDoSharp)));
    EXPECT_NEAR(app.engine().inputMonitorGain.load(), std::pow(10.0f, -6.0f / 20.0f), 1e-5);
    EXPECT_FLOAT_EQ(app.engine().inputMonitorPan.load(), 0.2f);
    QuilAudio::QuilUtility::setNotationType(int(NotationType::English));  // naming is process-wide
}

TEST(AppLaunch, FirstLaunchUsesDefaultsAndFirstSaveLeavesNoCopies) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(h.globals.config.tempo->bpm(), Tempo::kDefaultBpm);
    EXPECT_FALSE(std::filesystem::exists(h.documents() / ".config_backup.xml"));
    app.saveAllConfig();
    for (const char* name : {".config.xml", ".met_presets.xml", ".drone_presets.xml", ".stats_prefs.xml"})
        EXPECT_TRUE(std::filesystem::exists(h.documents() / name)) << name;
    for (const char* name : {".config.xml.bak", ".met_presets.xml.bak"})
        EXPECT_FALSE(std::filesystem::exists(h.documents() / name)) << name;
    // A good load makes the last-good backup.
    test::AppHarness again;
    std::filesystem::create_directories(again.documents());
    std::filesystem::copy_file(h.documents() / ".config.xml", again.documents() / ".config.xml");
    again.launch();
    EXPECT_EQ(readText(again.documents() / ".config_backup.xml"), readText(h.documents() / ".config.xml"));
}

// Copies, saves, trims and conversions cut short by a kill leave hidden temporaries; the next launch removes them
// from the documents and from every folder of recordings, and nothing else: a trim that had not yet replaced its
// take goes, and the take stays as it was.
TEST(AppLaunch, TemporariesLeftByAKillAreRemovedAtTheNextLaunch) {
    test::AppHarness h;
    const std::filesystem::path folder = h.documents() / "Recordings" / "Lessons" / "May";
    std::filesystem::create_directories(folder);
    const std::filesystem::path left[] = {h.documents() / "..config.xml.tmp0123abcd",
                                          h.documents() / "Recordings" / ".track.wav.tmp89abcdef",
                                          folder / ".Take 1.wav.tmp00000001",
                                          folder / ".Take 1.wav.trimmed.wav",
                                          folder / "..Take 1.wav.trimmed.wav.part",
                                          folder / ".Take 1_trim.m4a.pcm.wav",
                                          h.documents() / "Recordings" / ".track.mp3.part"};
    const std::filesystem::path kept[] = {folder / "Take 1.wav", folder / ".Take 1.plist",
                                          h.documents() / "Recordings" / "notes.tmp01234567", folder / "draft.part",
                                          folder / ".Take 1.trimmed.plist"};
    for (const auto& p : left)
        std::ofstream(p) << "half";
    for (const auto& p : kept)
        std::ofstream(p) << "mine";
    h.launch();
    for (const auto& p : left)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    for (const auto& p : kept)
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

// A take killed before its writer first refreshed the header says it holds nothing; the next launch gives it the
// length of the audio it holds. A take that is whole, and a file of another layout, are left as they are.
TEST(AppLaunch, ATakeCutOffBeforeItsHeaderWasRefreshedKeepsAllItHolds) {
    test::AppHarness h;
    const std::filesystem::path folder = h.documents() / "Recordings" / "Lessons";
    std::filesystem::create_directories(folder);
    const auto take = [&](const std::string& name, int framesInHeader, int framesHeld) {
        const std::filesystem::path path = folder / name;
        {
            QuilAudio::WavRecordingFile file;
            EXPECT_TRUE(file.create(path, 2, test::AppHarness::kRate));
            const std::vector<float> frames(std::size_t(2 * framesInHeader), 0.25f);
            EXPECT_TRUE(file.write(frames.data(), framesInHeader));
            EXPECT_TRUE(file.close());
        }
        // What the writer had passed to the disk after its last refresh of the header.
        const std::vector<float> after(std::size_t(2 * (framesHeld - framesInHeader)), 0.25f);
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(after.data()), std::streamsize(after.size() * sizeof(float)));
        return path;
    };
    const auto cut = take("cut.wav", 0, 14400);          // 0.3 s, the header says none
    const auto later = take("later.wav", 24000, 33600);  // 0.7 s, the header says 0.5
    const auto whole = take("whole.wav", 9600, 9600);
    // A take of the earlier layout (a 16-byte format chunk, the data chunk right after it), cut off at 0.4 s with
    // a header that says 0.1 s.
    const std::filesystem::path older = folder / "older.wav";
    {
        const auto le = [](std::string& out, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(char((v >> (8 * i)) & 0xff));
        };
        const std::uint32_t rate = test::AppHarness::kRate, frameBytes = 2 * 4, said = rate / 10 * frameBytes;
        std::string head = "RIFF";
        le(head, 36 + said, 4);
        head += "WAVEfmt ";
        le(head, 16, 4), le(head, 3, 2), le(head, 2, 2), le(head, rate, 4), le(head, rate * frameBytes, 4);
        le(head, frameBytes, 2), le(head, 32, 2);
        head += "data";
        le(head, said, 4);
        const std::vector<float> frames(std::size_t(2 * rate * 4 / 10), 0.25f);
        std::ofstream out(older, std::ios::binary);
        out << head;
        out.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size() * sizeof(float)));
    }
    std::ofstream(folder / "other.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk and more junk than a header";
    const std::string other = readText(folder / "other.wav");
    h.launch();
    const auto seconds = [](const std::filesystem::path& p) {
        std::string error;
        auto reader = QuilAudio::AudioFileReader::open(p, &error);
        return reader ? double(reader->lengthFrames()) / reader->sampleRate() : -1.0;
    };
    EXPECT_DOUBLE_EQ(seconds(cut), 0.3);
    EXPECT_DOUBLE_EQ(seconds(later), 0.7);
    EXPECT_DOUBLE_EQ(seconds(whole), 0.2);
    EXPECT_DOUBLE_EQ(seconds(older), 0.4);
    EXPECT_EQ(readText(folder / "other.wav"), other);
}

// Every stored file that can't be read is kept whole under a dated name before anything is saved, never replaced
// by the defaults (a backup included), and one alert names each with its new name and what took its place.
TEST(AppLaunch, UnreadableStoredFilesAreKeptAndNamedInOneAlert) {
    test::AppHarness h;
    const auto docs = h.documents();
    OVConfig good;
    good.insertMetroGroup(0).name = "Good";
    std::filesystem::create_directories(docs);
    ASSERT_TRUE(good.saveMetPresets(docs / ".met_presets_backup.xml"));
    const std::string goodPresets = readText(docs / ".met_presets_backup.xml");
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {".config.xml", "<OVConfig tempo=\"9"},
        {".config_backup.xml", "not xml at all"},
        {".met_presets.xml", "\x01\x02"},
        {".drone_presets.xml", "not an exercise file"},
        {".temperaments.plist", "<plist><array><integer>1"},
        {".stats.db", std::string(4096, 'x')},
    };
    for (const auto& [name, text] : damaged)
        writeText(docs / name, text);

    h.app = std::make_unique<TunerAppDelegate>(h.globals, h.environment());
    QStringList told;
    QObject::connect(&h.app->launcher(), &Launcher::storedFilesSetAside,
                     [&told](const QString&, const QStringList& lines) { told += lines; });
    h.app->launch();
    h.scheduler.advance(0.5);
    h.app->saveAllConfig();

    EXPECT_EQ(told.size(), static_cast<qsizetype>(damaged.size())) << told.join('\n').toStdString();
    for (const auto& [name, text] : damaged) {
        std::filesystem::path kept;
        for (const auto& entry : std::filesystem::directory_iterator(docs)) {
            const std::string n = entry.path().filename().string();
            if (n.rfind(name + ".unreadable-", 0) == 0 || n.rfind(name + ".damaged-", 0) == 0) kept = entry.path();
        }
        ASSERT_FALSE(kept.empty()) << name << " was not kept";
        EXPECT_EQ(readText(kept), text) << name;
        const auto line = std::find_if(told.begin(), told.end(), [&](const QString& l) {
            return l.startsWith(QString::fromStdString(name) + " ") &&
                   l.contains(QString::fromStdString(kept.filename().string()));
        });
        EXPECT_NE(line, told.end()) << name << " is not named with its new name";
    }
    EXPECT_EQ(h.globals.config.getMetroGroup(0).name, "Good") << "the set lists came from their last good copy";
    EXPECT_EQ(readText(docs / ".met_presets_backup.xml"), goodPresets) << "the last good copy stays";
    EXPECT_FALSE(std::filesystem::exists(docs / ".config_backup.xml")) << "an unreadable backup was kept aside";
}

// Whatever another program left where a stored file belongs (a folder, a FIFO, a link to a device) is no file of
// ours: the application comes up on its defaults, neither stopped by an exception nor held in open() or read().
TEST(AppLaunch, AnythingButAFileInAStoredFilesPlaceLeavesTheApplicationRunning) {
    const char* names[] = {".config.xml",        ".config_backup.xml",    ".met_presets.xml",
                           ".drone_presets.xml", ".automate_presets.xml", ".temperaments.plist",
                           ".stats_prefs.xml",   ".midi_prefs.xml",       ".stats.db"};
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> kinds = {
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); }},
        {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"device", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (const auto& [kind, make] : kinds) {
        test::AppHarness h;
        std::filesystem::create_directories(h.documents());
        for (const char* name : names)
            make(h.documents() / name);
        TunerAppDelegate& app = h.launch();
        EXPECT_EQ(h.globals.config.tempo->bpm(), Tempo::kDefaultBpm) << kind;
        EXPECT_TRUE(h.device.running()) << kind;
        h.globals.config.tempo.set(91.0);
        app.saveAllConfig();
        app.terminate();
    }
}

// A kill loses at most the last second of settings: whatever moment the file is read at, it holds a tempo set
// no more than a second before, however steadily the changes come (they are written once a second, not each).
TEST(AppLaunch, SettingsReachTheDiskWithinASecondOfAChange) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    const auto config = h.documents() / ".config.xml";
    const auto presets = h.documents() / ".met_presets.xml";
    std::vector<std::pair<double, double>> set;  // (time, tempo)
    double now = 0.0;
    for (int step = 0; step < 40; ++step) {
        const double tempo = 60.0 + step;
        h.globals.config.tempo.set(Tempo::clamped(tempo));
        app.settingsChanged();
        set.emplace_back(now, tempo);
        h.scheduler.advance(0.25);
        now += 0.25;
        OVConfig reread;
        if (now < SettingsStore::kSaveDelaySeconds) continue;
        ASSERT_TRUE(reread.loadConfig(config)) << "at " << now;
        const auto stored =
            std::find_if(set.begin(), set.end(), [&](auto& s) { return s.second == reread.tempo->bpm(); });
        ASSERT_NE(stored, set.end());
        // The newest tempo older than a second must be in, or a later one.
        const auto due = std::find_if(set.rbegin(), set.rend(), [&](auto& s) { return now - s.first >= 1.0; });
        if (due != set.rend()) {
            EXPECT_GE(reread.tempo->bpm(), due->second) << "at " << now;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(presets));

    OVConfig reread;
    h.globals.config.tempo.set(79.0);
    app.resignActive();
    ASSERT_TRUE(reread.loadConfig(config));
    EXPECT_EQ(reread.tempo->bpm(), 79.0);
    h.globals.config.tempo.set(80.0);
    app.terminate();
    ASSERT_TRUE(reread.loadConfig(config));
    EXPECT_EQ(reread.tempo->bpm(), 80.0);
}

// A record that an open diary doesn't take (here its table is gone, as on a damaged file) is told of once, with
// what it was and SQLite's reason, not only on stderr; more of the same add no alert.
TEST(AppLaunch, ARecordTheDiaryLosesIsToldOfOnce) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    std::vector<std::pair<QString, QString>> told;
    QObject::connect(&app.launcher(), &Launcher::diaryRecordLost,
                     [&told](const QString& what, const QString& why) { told.emplace_back(what, why); });
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((h.documents() / ".stats.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE met_history;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    MetroRunStats run;
    run.timestamp = h.wallClock.secondsSince1970();
    run.duration = 120.0;
    run.tempo = 96.0;
    app.writableStatsManager().pushMetronomeRun(run);
    h.scheduler.advance(Launcher::kServiceIntervalSeconds * 2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "a metronome run");
    EXPECT_TRUE(told[0].second.contains("met_history")) << told[0].second.toStdString();

    app.writableStatsManager().pushMetronomeRun(run);
    h.scheduler.advance(Launcher::kServiceIntervalSeconds * 2);
    EXPECT_EQ(told.size(), 1u);
}

// A diary damaged in the middle while the program runs is set aside as soon as a statement meets the damage, a new
// one takes what could be read of it and what comes next, and the user is told.
TEST(AppLaunch, ADiaryDamagedWhileTheProgramRunsIsSetAsideAndToldWithWhatWasKept) {
    test::AppHarness h;
    const auto file = h.documents() / ".stats.db";
    std::filesystem::create_directories(h.documents());
    {
        StatsManager schema(false, h.wallClock);
        ASSERT_TRUE(schema.openDatabase(file));
    }
    const auto run = [&file](const std::string& sql, long long* answer = nullptr) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK;
        const int rc = ok ? sqlite3_step(s) : SQLITE_ERROR;
        if (answer && rc == SQLITE_ROW) *answer = sqlite3_column_int64(s, 0);
        ok = ok && (rc == SQLITE_ROW || rc == SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return ok;
    };
    // Ten years of takes, several an hour: more than SQLite keeps in memory.
    ASSERT_TRUE(
        run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 200000) INSERT INTO "
            "recording_stats (timestamp, duration, mode) SELECT 1500000000 + 1500 * i, 30, 0 FROM n;"));
    TunerAppDelegate& app = h.launch();
    QStringList told;
    QObject::connect(&app.launcher(), &Launcher::storedFilesSetAside,
                     [&told](const QString&, const QStringList& lines) { told += lines; });
    long long page = 0;
    ASSERT_TRUE(
        run("SELECT pageno FROM dbstat WHERE name = 'recording_stats' AND pagetype = 'leaf' ORDER BY path "
            "LIMIT 1 OFFSET 200;",
            &page));
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff((page - 1) * 4096));
        const std::string junk(4096, '\xAB');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    StatsManager& stats = app.writableStatsManager();
    RecStatsAggrResults all;
    stats.queryRecordingSummary(all, 0, 0);
    h.scheduler.advance(Launcher::kServiceIntervalSeconds * 2);
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(".stats.db ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(".damaged-")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("records of the old one that could still be read")) << told[0].toStdString();

    RecStatsAggrResults kept;
    ASSERT_TRUE(stats.queryRecordingSummary(kept, 0, 0));
    EXPECT_GT(kept.count, 199000) << told[0].toStdString();
    stats.pushRecording(RecordingStats{h.wallClock.secondsSince1970(), 12, 0});
    RecStatsAggrResults after;
    ASSERT_TRUE(stats.queryRecordingSummary(after, 0, 0));
    EXPECT_EQ(after.count, kept.count + 1);
    long long check = 0;
    app.terminate();
    h.app.reset();
    EXPECT_TRUE(run("SELECT COUNT(*) FROM recording_stats;", &check));
    EXPECT_EQ(check, after.count);
}

// A tempo, or any other setting, is saved without the set lists, which can be large; the set lists are written only
// when they changed, also at the end.
TEST(AppLaunch, SettingsAreSavedApartFromTheSetListsWhichAreWrittenOnlyWhenTheyChange) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    ASSERT_TRUE(app.settings().saveAllConfig());
    const auto presets = h.documents() / ".met_presets.xml";
    const auto config = h.documents() / ".config.xml";
    // Which file stands there: a write makes a new one (written to a temporary name and renamed).
    const auto written = [](const std::filesystem::path& p) {
        struct stat info {};
        if (::stat(p.c_str(), &info) != 0) return std::string();
        return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    };
    const std::string first = written(presets);
    ASSERT_FALSE(first.empty());

    for (const double bpm : {97.0, 131.0, 64.0}) {
        app.metronome().setTempo(Tempo::clamped(bpm));
        h.scheduler.advance(SettingsStore::kSaveDelaySeconds + 0.1);
    }
    h.scheduler.advance(SettingsStore::kFullSaveDelaySeconds + 0.1);
    app.settings().finishWrites();
    EXPECT_NE(readText(config).find("\"64\""), std::string::npos) << "the settings were saved";
    EXPECT_EQ(written(presets), first) << "the set lists were not written again";

    // An edit of a set list is saved a moment later.
    app.groups().rename(app.groups().currentGroupIndex(), "Renamed For The Test");
    h.scheduler.advance(SettingsStore::kSaveDelaySeconds + 0.1);
    app.settings().finishWrites();
    const std::string edited = written(presets);
    EXPECT_NE(edited, first);
    EXPECT_NE(readText(presets).find("Renamed For The Test"), std::string::npos);

    // The end saves what changed, and leaves unchanged set lists alone.
    h.scheduler.advance(SettingsStore::kFullSaveDelaySeconds + 0.1);
    app.settings().terminating();
    EXPECT_EQ(written(presets), edited);
}

// A device at another rate reaches both detectors, calibration included.
TEST(AppLaunch, DeviceRateSetsBothDetectors) {
    test::AppHarness h;
    h.device.setPreferredSampleRate(44100);
    h.globals.config.calibration_ratio.set(1.001);
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(h.globals.config.saveConfig(h.documents() / ".config.xml"));
    TunerAppDelegate& app = h.launch();
    EXPECT_DOUBLE_EQ(app.mainTuner().sampleRate(), 44100.0 * 1.001);
    EXPECT_DOUBLE_EQ(app.secondTuner().sampleRate(), 44100.0 * 1.001);
    app.tuning().sampleRateChanged(96000.0);
    EXPECT_DOUBLE_EQ(app.mainTuner().sampleRate(), 96000.0 * 1.001);
    EXPECT_DOUBLE_EQ(app.secondTuner().sampleRate(), 96000.0 * 1.001);
}

TEST(AppLaunch, EngineStartFailureIsReportedAndTheApplicationRuns) {
    test::AppHarness h;
    h.device.failNextStart("no server");
    QString reported;
    h.app = std::make_unique<TunerAppDelegate>(h.globals, h.environment());
    QObject::connect(&h.app->launcher(), &Launcher::audioStartFailed, [&](const QString& m) { reported = m; });
    h.app->launch();
    h.scheduler.advance(0.5);
    EXPECT_FALSE(h.device.running());
    EXPECT_TRUE(reported.contains(QStringLiteral("no server"))) << reported.toStdString();
    EXPECT_TRUE(h.app->launcher().initialLoadDone());
}

TEST(TuningSetUp, DetectorWindowsComeFromTheFamilysRows) {
    OVConfig config;
    config.damp_mode.set(InstrumentFamily::Strings);
    config.skill_mode_string.set(SkillLevel::UltraFine);
    DetectorSettings s = detectorSettingsFor(config, 48000.0, 1.0);
    EXPECT_FLOAT_EQ(s.inTuneWindow, 0.01f);
    EXPECT_FLOAT_EQ(s.nearWindow, 0.30f);
    EXPECT_EQ(s.inTuneStatistic, 2);
    EXPECT_FLOAT_EQ(s.steadyCentsLimit, 3.0f);

    config.damp_mode.set(InstrumentFamily::Voice);
    config.skill_mode_voice.set(SkillLevel::Wide);
    s = detectorSettingsFor(config, 48000.0, 1.0);
    EXPECT_FLOAT_EQ(s.inTuneWindow, 0.40f);
    EXPECT_EQ(s.inTuneStatistic, 0);

    config.pitch_stats_reset_mode.set(PitchStatsReset::Fast);
    config.pitch_stats_fastreset.set(0.7f);
    EXPECT_FLOAT_EQ(detectorSettingsFor(config, 48000.0, 1.0).groupGapTime, 0.7f);
}

TEST(TuningSetUp, InitialInstrument) {
    struct Case {
        const char* patch;
        const char* stringPatch;
        int pageType, page;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", 0, 0, "Clarinet Full Range"}, {"Flute", "Cello", 0, 0, "Flute"}, {"Flute", "Cello", 1, 0, "Cello"},
        {"Flute", "Cello", 1, 3, "Flute"},     {"Flute", "", 1, 0, "Flute"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initialInstrumentName(c.patch, c.stringPatch, c.pageType, c.page), c.expected)
            << c.patch << "/" << c.stringPatch << " " << c.pageType << " " << c.page;
}

TEST(SettingsFiles, SafeFilenameDropsPathAndShellCharacters) {
    EXPECT_EQ(SettingsStore::makeSafeFilename("a/b:c?d"), "abcd");
    EXPECT_EQ(SettingsStore::makeSafeFilename("\\%*|\"<>x y"), "x y");
}

}  // namespace
}  // namespace ov
