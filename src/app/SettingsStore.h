#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/FileWriteQueue.h"
#include "base/Scheduler.h"
#include "model/Setting.h"

namespace ov {

class OVConfig;
class StatsManager;
class TemperamentStore;

/// Where and when the stored files are read and written. The configuration and the metronome presets keep a
/// last-good backup that is read when the main file fails, and a ".bak" copy of the previous file while a new
/// one is written; every file is written to a temporary name and renamed. Any stored file that can't be read
/// (a backup too) is set aside under a dated name before anything is saved over it, and listed for an alert.
///
/// Saving happens on focus loss, on termination (SIGTERM, SIGINT, SIGHUP included) and after a change: the
/// configuration, the exercises, the diary's preferences and, when they changed, the presets a second after it, on
/// the file writer's thread, so that a kill loses at most that second; every file a minute after it. Every stored
/// setting is watched: a change of any of them, from wherever it is written, marks the files for saving; loading the
/// configuration does not. Main thread only.
class SettingsStore {
public:
    static constexpr double kSaveDelaySeconds = 1.0;
    static constexpr double kFullSaveDelaySeconds = 60.0;

    /// `threaded` false writes on the caller's thread (tests).
    SettingsStore(OVConfig& config, Scheduler& scheduler, std::filesystem::path documents, bool threaded = true);

    /// Set once the statistics manager exists; its preferences are then loaded and saved with the rest.
    void setStatsManager(StatsManager* stats) { m_stats = stats; }
    /// Set once the temperament catalogue exists; the user temperaments are then loaded and saved with the rest.
    void setTemperaments(TemperamentStore* temperaments) { m_temperaments = temperaments; }
    /// The MIDI preferences are written with the rest (they are read by the deferred load).
    void setMidiPreferencesWriter(std::function<bool(const std::filesystem::path&)> writer) {
        m_midiWriter = std::move(writer);
    }
    /// The remote-control bindings are written with the rest; false when they could not be.
    void setRemoteControlWriter(std::function<bool()> writer) { m_remoteControlWriter = std::move(writer); }

    /// Told, with the reason, when the documents folder takes no files: at launch (reportUnwritable()) or when a
    /// save fails. Once, until a save works again.
    void setUnwritableHandler(std::function<void(const std::string& reason)> handler) {
        m_unwritable = std::move(handler);
    }
    /// Told each time everything was saved, so that what was told of a folder that took no files can end.
    void setSavedHandler(std::function<void()> handler) { m_saved = std::move(handler); }
    /// Makes the documents folder and tries a small file in it: why nothing can be written there (the system's
    /// words), or empty when a file can.
    std::string writeProblem() const;
    /// Logs the reason and tells the handler, unless it was told since the last save that worked.
    void reportUnwritable(const std::string& reason);

    std::filesystem::path documents() const { return m_documents; }
    std::filesystem::path pathOf(std::string_view fileName) const { return m_documents / std::string(fileName); }

    // Loading, once at launch, in this order.
    bool loadMainConfig();
    void loadDroneSequencePresets();
    bool loadMetPresets();
    void loadAutomatePresets();
    bool loadStatsConfig();
    /// The user temperaments, after the configuration (which names the alternate temperament).
    bool loadTemperaments();

    // Saving.
    /// Everything: the configuration, the statistics preferences, the user temperaments, the exercises and the
    /// metronome presets (the presets only when they changed; `flaggedOnly`: when noteSetListChange() said so).
    /// Returns whether every file was written (the unwritable handler is told when not); a pending delayed save is
    /// dropped.
    bool saveAllConfig(bool flaggedOnly = false);
    /// Writes the set lists now; unless `always`, only when they differ from what was last read or written.
    bool saveMetPresets(bool always = true);
    bool saveDroneSequencePresets();
    bool saveAutomatePresets();
    bool saveTemperaments();

    /// Something stored changed: the settings are saved kSaveDelaySeconds later and everything
    /// kFullSaveDelaySeconds later (later changes postpone neither). A stored setting needs no call: its change is
    /// seen by itself.
    void noteChange();
    /// The set lists changed: they are saved with the settings. Without it they are left as they are on disk,
    /// however often the settings are saved, until the window loses the focus or the program ends, when they are
    /// written only if they differ from what was last read or written.
    void noteSetListChange();
    bool savePending() const { return m_pendingSave.active() || m_quickSave.active(); }
    /// Waits until what the file writer holds is on disk.
    void finishWrites() { m_writes.flush(); }
    /// The window lost the focus or the program ends: save now.
    void focusLost() { saveAllConfig(); }
    void terminating() { saveAllConfig(); }

    /// The text without / \ ? % * | " < > and : (nothing takes their place), for names of exported files.
    static std::string makeSafeFilename(std::string_view text);

    /// A stored file that could not be read at launch and was kept under another name, and what took its place.
    struct SetAside {
        std::filesystem::path file;
        std::filesystem::path keptAs;  ///< empty when it could not even be renamed (then it is left where it was)
        std::string outcome;           ///< "the settings were taken from their last good copy", ...
    };
    /// What the loads set aside since the last call, for the alert that names them.
    std::vector<SetAside> takeSetAside() { return std::exchange(m_setAside, {}); }
    /// Adds one to the list (the diary's, which sets its own file aside).
    void noteSetAside(SetAside item) { m_setAside.push_back(std::move(item)); }

    /// The name an unreadable file is moved to: "<name>.unreadable-YYYYMMDD-HHMMSS", with "-2" and so on when
    /// that is taken.
    static std::filesystem::path setAsideName(const std::filesystem::path& file);

private:
    /// When `file` exists but `loaded` is false, moves it aside so that the next save doesn't replace it, and
    /// notes it with `outcome`.
    void setAsideIfUnreadable(const std::filesystem::path& file, bool loaded, const std::string& outcome);
    /// Reads `main`, else its last-good `backup`; an unreadable one is set aside, so that nothing saved later
    /// (least of all the defaults) replaces the only good copy there is.
    bool loadGuarded(const std::filesystem::path& main, const std::filesystem::path& backup,
                     const std::function<bool(const std::filesystem::path&)>& read, const std::string& what);
    /// Everything; the set lists only where they were noted as changed (`flaggedOnly`) or differ from what is on
    /// disk.
    bool saveAllFiles(bool flaggedOnly = false);
    bool writeMetPresets(const std::string& text);
    /// Hands the settings' files to the file writer.
    void saveInBackground();
    void checkBackgroundWrites();

    OVConfig& m_config;
    Scheduler& m_scheduler;
    SettingWatch m_settingsWatch;
    bool m_loading = false;
    bool m_setListsChanged = false;
    /// The set lists' text as last read or written, by its hash; 0 when unknown.
    std::size_t m_setListsWritten = 0;
    std::filesystem::path m_documents;
    StatsManager* m_stats = nullptr;
    TemperamentStore* m_temperaments = nullptr;
    std::function<bool(const std::filesystem::path&)> m_midiWriter;
    std::function<bool()> m_remoteControlWriter;
    FileWriteQueue m_writes;
    TimerHandle m_pendingSave;
    TimerHandle m_quickSave;
    TimerHandle m_writeCheck;
    std::function<void(const std::string&)> m_unwritable;
    std::function<void()> m_saved;
    bool m_unwritableReported = false;
    std::vector<SetAside> m_setAside;
};

}  // namespace ov
