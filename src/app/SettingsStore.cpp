#include "app/SettingsStore.h"

#include <utility>

#include "app/TemperamentStore.h"
#include "base/FileIO.h"
#include "base/FileNames.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "stats/StatsManager.h"

namespace ov {

namespace {
constexpr const char* kStatsPrefs = ".stats_prefs.xml";
constexpr std::string_view kUnsafeFileNameCharacters = "/\\?%*|\"<>:";
constexpr const char* kWriteCheck = ".write_check";
// About the size of the configuration, so that a nearly full disk shows too. Not synced: launch stays quick, and
// a full disk refuses the write itself.
constexpr std::size_t kWriteCheckBytes = 16 * 1024;
}  // namespace

SettingsStore::SettingsStore(OVConfig& config, Scheduler& scheduler, std::filesystem::path documents, bool threaded)
    : m_config(config), m_scheduler(scheduler), m_documents(std::move(documents)), m_writes(threaded) {
    const auto changed = [this] {
        if (!m_loading) noteChange();
    };
#define OV_SETTING(type, name, ...) m_settingsWatch.add(m_config.name.onChange(changed));
#include "model/OVSettings.inc"
#undef OV_SETTING
    m_settingsWatch.add(m_config.reverb.onChange(changed));
}

bool SettingsStore::loadGuarded(const std::filesystem::path& main, const std::filesystem::path& backup,
                                const std::function<bool(const std::filesystem::path&)>& read,
                                const std::string& what) {
    std::error_code ec;
    const auto there = [&ec](const std::filesystem::path& p) {
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    // A main file that reads is the new last-good copy; a missing one (a first launch) leaves the backup to try.
    if (!there(main)) return read(backup);
    if (read(main)) {
        refreshBackup(main, backup);
        return true;
    }
    // The main file is unreadable: the backup, if it reads, is the only good copy and stays as it is.
    const bool restored = there(backup) && read(backup);
    setAsideIfUnreadable(main, false,
                         restored ? "the " + what + " were taken from their last good copy"
                                  : "the " + what + " start from their defaults");
    if (!restored)
        setAsideIfUnreadable(backup, false,
                             "it was the last good copy of the " + what + " and could not be read either");
    return restored;
}

bool SettingsStore::loadMainConfig() {
    // What the file holds is saved already; the listeners are told of it before the load returns.
    const bool wasLoading = std::exchange(m_loading, true);
    const bool loaded = loadGuarded(
        pathOf(modelfiles::kConfig), pathOf(modelfiles::kConfigBackup),
        [this](const std::filesystem::path& p) { return m_config.loadConfig(p); }, "settings");
    m_loading = wasLoading;
    return loaded;
}

bool SettingsStore::loadMetPresets() {
    m_setListsWritten = 0;
    m_setListsChanged = false;
    return loadGuarded(
        pathOf(modelfiles::kMetPresets), pathOf(modelfiles::kMetPresetsBackup),
        [this](const std::filesystem::path& p) {
            if (!m_config.loadMetPresets(p)) return false;
            // What is on disk, so that saving the same set lists again is seen as no change.
            std::string bytes;
            if (readFile(p, bytes)) m_setListsWritten = std::hash<std::string>{}(bytes);
            return true;
        },
        "set lists");
}

void SettingsStore::loadDroneSequencePresets() {
    const auto path = pathOf(modelfiles::kDronePresets);
    setAsideIfUnreadable(path, m_config.loadDronePresets(path), "the exercises start from their defaults");
}

void SettingsStore::loadAutomatePresets() {
    const auto path = pathOf(modelfiles::kAutomatePresets);
    setAsideIfUnreadable(path, m_config.loadAutomatePresets(path), "the automation starts from its defaults");
}

bool SettingsStore::loadTemperaments() {
    if (!m_temperaments) return false;
    const std::filesystem::path file = pathOf(TemperamentStore::kFileName);
    const bool loaded = m_temperaments->load(file);
    setAsideIfUnreadable(file, loaded, "no temperaments of your own are loaded");
    return loaded;
}

bool SettingsStore::loadStatsConfig() {
    std::error_code ec;
    // A first launch has none yet: the defaults stand, without a complaint.
    if (!m_stats || !std::filesystem::exists(pathOf(kStatsPrefs), ec)) return false;
    return m_stats->loadStatsConfig(pathOf(kStatsPrefs));
}

bool SettingsStore::saveTemperaments() {
    return !m_temperaments || m_temperaments->save(pathOf(TemperamentStore::kFileName));
}

std::string SettingsStore::writeProblem() const {
    std::error_code ec;
    std::filesystem::create_directories(m_documents, ec);
    if (ec) return ec.message();
    const std::filesystem::path probe = pathOf(kWriteCheck);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    const std::string bytes(kWriteCheckBytes, ' ');
    int failure = 0;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0)
        failure = errno;
    else if (static_cast<std::size_t>(written) != bytes.size())
        failure = ENOSPC;  // a short write: the disk filled up on the way
    if (::close(fd) != 0 && failure == 0) failure = errno;
    ::unlink(probe.c_str());
    return failure ? std::strerror(failure) : std::string();
}

void SettingsStore::reportUnwritable(const std::string& reason) {
    std::fprintf(stderr, "Settings can't be saved in %s: %s\n", m_documents.c_str(), reason.c_str());
    if (m_unwritableReported) return;
    m_unwritableReported = true;
    if (m_unwritable) m_unwritable(reason);
}

bool SettingsStore::saveAllConfig(bool flaggedOnly) {
    const bool ok = saveAllFiles(flaggedOnly);
    if (ok) {
        m_unwritableReported = false;
        if (m_saved) m_saved();
    } else {
        const std::string problem = writeProblem();
        reportUnwritable(problem.empty() ? std::string("a file could not be written") : problem);
    }
    return ok;
}

bool SettingsStore::saveAllFiles(bool flaggedOnly) {
    m_pendingSave.reset();
    m_quickSave.reset();
    // What the writer still holds is older than what follows: it goes first, and its failure counts here.
    bool ok = m_writes.flush();
    ok = saveWithTemporaryCopy(pathOf(modelfiles::kConfig),
                               [this](const std::filesystem::path& p) { return m_config.saveConfig(p); }) &&
         ok;
    if (m_midiWriter) ok = m_midiWriter(pathOf(".midi_prefs.xml")) && ok;
    if (m_remoteControlWriter) ok = m_remoteControlWriter() && ok;
    if (m_stats) ok = m_stats->storeStatsConfig(pathOf(kStatsPrefs)) && ok;
    ok = saveTemperaments() && ok;
    ok = saveDroneSequencePresets() && ok;
    // The set lists can be large (tens of megabytes): written only when they changed. The save a minute after a
    // change goes by what was noted; the one as the program ends or loses the focus looks at the set lists too.
    if (!flaggedOnly || m_setListsChanged) ok = saveMetPresets(false) && ok;
    return ok;
}

bool SettingsStore::saveMetPresets(bool always) {
    std::string text = m_config.metPresetsText();
    const std::size_t hash = std::hash<std::string>{}(text);
    if (!always && hash == m_setListsWritten) {
        m_setListsChanged = false;
        return true;
    }
    const bool ok = writeMetPresets(text);
    if (ok) {
        m_setListsWritten = hash;
        m_setListsChanged = false;
    }
    return ok;
}

bool SettingsStore::writeMetPresets(const std::string& text) {
    return saveWithTemporaryCopy(pathOf(modelfiles::kMetPresets), [&text](const std::filesystem::path& p) {
        std::string error;
        if (writeFileAtomically(p, text, &error)) return true;
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    });
}

bool SettingsStore::saveDroneSequencePresets() { return m_config.saveDronePresets(pathOf(modelfiles::kDronePresets)); }

bool SettingsStore::saveAutomatePresets() { return m_config.saveAutomatePresets(pathOf(modelfiles::kAutomatePresets)); }

void SettingsStore::noteSetListChange() {
    m_setListsChanged = true;
    noteChange();
}

void SettingsStore::noteChange() {
    if (!m_quickSave.active()) m_quickSave = m_scheduler.callAfter(kSaveDelaySeconds, [this] { saveInBackground(); });
    if (!m_pendingSave.active())
        m_pendingSave = m_scheduler.callAfter(kFullSaveDelaySeconds, [this] { saveAllConfig(true); });
}

void SettingsStore::saveInBackground() {
    m_quickSave.reset();
    const FileWriteQueue::Writer withCopy = [](const std::filesystem::path& path, const std::string& bytes) {
        return saveWithTemporaryCopy(path, [&bytes](const std::filesystem::path& p) {
            std::string error;
            if (writeFileAtomically(p, bytes, &error)) return true;
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        });
    };
    // The texts are made here, where the settings live; only the disk's part waits on the writer.
    m_writes.write(pathOf(modelfiles::kConfig), m_config.configText(), withCopy);
    // The set lists only when they changed: a tempo or any other setting leaves them as they are.
    if (m_setListsChanged) {
        std::string text = m_config.metPresetsText();
        m_setListsWritten = std::hash<std::string>{}(text);
        m_setListsChanged = false;
        m_writes.write(pathOf(modelfiles::kMetPresets), std::move(text), withCopy);
    }
    m_writes.write(pathOf(modelfiles::kDronePresets), m_config.dronePresetsText());
    if (m_stats) {
        std::string prefs;
        m_stats->storeStatsConfig({}, &prefs);
        m_writes.write(pathOf(kStatsPrefs), std::move(prefs));
    }
    m_writeCheck = m_scheduler.callAfter(kSaveDelaySeconds, [this] { checkBackgroundWrites(); });
}

void SettingsStore::checkBackgroundWrites() {
    std::string reason;
    if (!m_writes.takeFailure(reason)) return;
    m_setListsWritten = 0;  // what failed may have been the set lists: the next save writes them
    const std::string problem = writeProblem();
    reportUnwritable(problem.empty() ? reason : problem);
}

std::string SettingsStore::makeSafeFilename(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (kUnsafeFileNameCharacters.find(c) == std::string_view::npos) out.push_back(c);
    return out;
}

std::filesystem::path SettingsStore::setAsideName(const std::filesystem::path& file) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return datedNameBeside(file, "unreadable", now);
}

void SettingsStore::setAsideIfUnreadable(const std::filesystem::path& file, bool loaded, const std::string& outcome) {
    std::error_code ec;
    if (loaded || !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
    const auto aside = setAsideName(file);
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        std::fprintf(stderr, "Could not set the unreadable file %s aside: %s\n", file.c_str(), ec.message().c_str());
        m_setAside.push_back({file, {}, outcome});
    } else {
        std::fprintf(stderr, "The unreadable file %s was kept as %s; %s\n", file.c_str(), aside.c_str(),
                     outcome.c_str());
        m_setAside.push_back({file, aside, outcome});
    }
}

}  // namespace ov
