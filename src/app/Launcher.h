#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <string>

#include "base/Scheduler.h"

namespace ov {

struct AppEnvironment;
struct AppGlobals;
class EngineObjects;
class InstrumentLoader;
class SettingsStore;
class TuningController;

/// The instrument the deferred load chooses: the stored one (or the factory default when none is stored), but
/// the string tuner's own when it shows on the tuner page.
std::string initialInstrumentName(const std::string& patchname, const std::string& stringPatchname, int tuningPageType,
                                  int lastUsedPage);

/// The launch and the deferred load, in their order: the stored files, the engine's settings and start, then a
/// moment later the instruments, the detectors and the statistics context. Main thread.
class Launcher final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDeferredLoadDelaySeconds = 0.01;
    static constexpr double kHistoryResetDelaySeconds = 0.25;
    static constexpr double kServiceIntervalSeconds = 0.05;
    static constexpr const char* kDefaultInstrument = "Clarinet Full Range";

    Launcher(AppGlobals& globals, const AppEnvironment& environment, EngineObjects& objects, SettingsStore& settings,
             TuningController& tuning, InstrumentLoader& instruments);

    void launch();
    /// Runs kDeferredLoadDelaySeconds after launch().
    void initialLoad();
    bool initialLoadDone() const { return m_initialLoadDone; }
    /// Whether the practice diary opened at launch; while it is not, nothing practised is recorded.
    bool diaryKept() const { return m_diaryKept; }
    /// The statistics stamp groups with the current tuning set-up, instrument and outputs.
    void updateStatsContext();

signals:
    /// The engine runs: the metronome and drone settings can be applied to it.
    void engineStarted();
    /// The engine could not start (no device, server gone); `message` says why.
    void audioStartFailed(const QString& message);
    /// The practice diary could not be opened although the data folder takes files; `reason` says why. (With a
    /// folder that takes none, the settings store's report covers the diary too.)
    void diaryUnavailable(const QString& file, const QString& reason);
    /// Stored files that could not be read were kept under new names in `folder`: one line each, naming the
    /// file, its new name and what was done instead.
    void storedFilesSetAside(const QString& folder, const QStringList& lines);
    /// A record made while the diary was open didn't reach it (a full disk, a damaged file): `what` it was and
    /// why. Told for the first such record and again only when the reason changes.
    void diaryRecordLost(const QString& what, const QString& reason);
    /// The deferred load is done: instruments are indexed and the detectors set.
    void initialLoadFinished();

private:
    void openDiary(bool folderWritable);
    void applyEngineSettings();
    void startEngine();
    void checkDiaryLosses();
    void reportSetAside();

    AppGlobals& m_globals;
    const AppEnvironment& m_environment;
    EngineObjects& m_objects;
    SettingsStore& m_settings;
    TuningController& m_tuning;
    InstrumentLoader& m_instruments;
    TimerHandle m_deferredLoad;
    TimerHandle m_historyReset;
    TimerHandle m_service;
    bool m_initialLoadDone = false;
    bool m_diaryKept = false;
    std::uint64_t m_lossesSeen = 0;
    std::uint64_t m_rescuesSeen = 0;
    std::string m_lossReported;
};

}  // namespace ov
