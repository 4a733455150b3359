#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio {
class SampleSetManager;
class PatchConfigManager;
struct PatchConfig;
class SimpleSampleRenderer;
}  // namespace QuilAudio

namespace ov {

struct AppGlobals;

/// Switches the current instrument patch by name and loads its sample set off the main thread. Requests may
/// overlap; the latest one wins: a set that finishes loading after a newer request was made is dropped, never
/// installed over the newer one. The finished set is installed on the main thread by collect() (the
/// application's service timer calls it), which then emits samplesetChanged.
///
/// Main thread, except the worker inside.
class InstrumentLoader final : public QObject {
    Q_OBJECT
public:
    /// `threaded` false: sets load inside the request, for tests; collect() still installs them.
    InstrumentLoader(AppGlobals& globals, QuilAudio::SimpleSampleRenderer& renderer,
                     QuilAudio::SampleSetManager& sampleSets, QuilAudio::PatchConfigManager& patches, bool threaded);
    ~InstrumentLoader() override;

    /// Silences every voice (interrupting them), then, when the patch is known, makes it current, takes its
    /// envelope times and starts loading its sample set. Returns whether the patch was found.
    bool loadInstrument(const std::string& patchName);
    /// Starts loading a sample set by name; an unknown name does nothing.
    void loadSampleSet(const std::string& setName);
    /// The built-in instrument falls silent: its sample set is unloaded, and `keptPatch`, when known, becomes the
    /// current patch, whose settings stay in force. Notes still go to MIDI out.
    void unloadToSilence(const std::string& keptPatch);
    /// Whether the built-in instrument is silent: no sample set loaded, the renderer silenced, or no patch.
    bool isSilent() const;
    /// The patch in use (null before the first load). The reference stays valid; what it holds changes with loads.
    const std::shared_ptr<const QuilAudio::PatchConfig>& currentPatch() const;
    /// The installed and the user's patches.
    const QuilAudio::PatchConfigManager& patches() const { return m_patches; }
    /// Installs the latest finished load, if it is still the latest request. Returns whether one was installed.
    bool collect();
    /// Waits until the worker has finished every request made so far (tests and shutdown).
    void waitIdle();

    /// The request number of the last load started, and of the set installed last.
    std::uint64_t lastRequest() const { return m_lastRequest; }
    std::uint64_t installedRequest() const { return m_installed; }

signals:
    /// A sample set was installed (or could not be prepared) after a load.
    void samplesetChanged();

private:
    struct Job {
        std::uint64_t request = 0;
        QuilAudio::SampleSetInfo info;  ///< a copy: the index may be rescanned while the worker loads
    };
    struct Result {
        std::uint64_t request = 0;
        std::string name;
        std::shared_ptr<const QuilAudio::SampleSet> set;  ///< null: could not be prepared or loaded
        std::string error;
    };
    Result load(const Job& job) const;
    void workerLoop();

    AppGlobals& m_globals;
    QuilAudio::SimpleSampleRenderer& m_renderer;
    QuilAudio::SampleSetManager& m_sampleSets;
    QuilAudio::PatchConfigManager& m_patches;
    const bool m_threaded;
    std::uint64_t m_lastRequest = 0;
    std::uint64_t m_installed = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_pending;  ///< only the latest waits; an older one not yet started is replaced
    std::optional<Result> m_done;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_worker;
};

}  // namespace ov
