#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace ov {

class WaveformPeakGenWrap;

/// Decides where the waveform (peak) and pitch caches of a recording live, maps those that can be used and builds
/// the others on a serial background queue. Each build is keyed by the cache file it makes: when it completes after
/// another recording was loaded, its result is not shown for the new one; when the recording itself was replaced or
/// changed while it ran (a trim in its place), the cache is thrown away and built again.
///
/// Main thread only; builds run on the queue and hand their result back through the main event loop.
class PeakCacheControl : public QObject {
    Q_OBJECT
public:
    /// Runs a task on the serial build queue. The default queue is one worker thread.
    using TaskQueue = std::function<void(std::function<void()>)>;

    struct LoadedFile {
        std::filesystem::path audioFile;
        /// The browsed folder below the recordings folder ("" at its root).
        std::filesystem::path subfolder;
        double clipSampleRate = 44100.0;
        double durationSeconds = 0.0;
    };

    PeakCacheControl(WaveformPeakGenWrap& wrap, std::filesystem::path cachesFolder, TaskQueue queue = {},
                     QObject* parent = nullptr);
    ~PeakCacheControl() override;

    /// "<caches>/peaks/<subfolder>/<name>.peak" (and ".pitch"), the folder created. Empty when the subfolder would
    /// leave the cache folder.
    std::filesystem::path peakPathFor(const std::filesystem::path& fileName,
                                      const std::filesystem::path& subfolder) const;
    std::filesystem::path pitchPathFor(const std::filesystem::path& fileName,
                                       const std::filesystem::path& subfolder) const;
    /// Runs `task` on the build queue after the builds queued before it; the control waits for it when it goes.
    void runOnBuildQueue(std::function<void()> task) { m_queue(std::move(task)); }
    /// Deletes every cached peak and pitch file.
    bool removeAllCachedPeaks();

    /// The recording now loaded; nothing closes both caches and clears the flags.
    void setLoadedFile(std::optional<LoadedFile> file);
    /// Makes the caches of the loaded file current: maps them or builds them.
    void refresh();

    /// The peaks of the loaded file, for the views that draw them.
    const WaveformPeakGenWrap& wrap() const { return m_wrap; }
    bool peaksFresh() const { return m_peaksFresh; }
    bool pitchFresh() const { return m_pitchFresh; }
    bool buildingPeaks() const { return !m_peakBuilds.empty(); }
    bool buildingPitches() const { return !m_pitchBuilds.empty(); }

signals:
    /// A cache of the loaded file became usable (built, or mapped from disk), or the loaded file's caches were let
    /// go; the plots redraw.
    void cachesUpdated();

private:
    enum class Kind { Peaks, Pitch };
    std::filesystem::path cachePath(const std::filesystem::path& fileName, const std::filesystem::path& subfolder,
                                    const char* extension) const;
    void build(Kind kind, const std::filesystem::path& cache, const std::filesystem::path& audio);
    void buildDone(Kind kind, const std::filesystem::path& cache, bool ok);
    /// Main thread: takes the finished builds out of the mailbox.
    Q_INVOKABLE void takeFinishedBuilds();
    struct Mailbox;

    WaveformPeakGenWrap& m_wrap;
    std::filesystem::path m_caches;
    TaskQueue m_queue;
    struct Worker;
    std::unique_ptr<Worker> m_worker;
    std::shared_ptr<Mailbox> m_mailbox;
    std::optional<LoadedFile> m_loaded;
    std::set<std::filesystem::path> m_peakBuilds, m_pitchBuilds;
    /// What each running build reads, as it was when the build was queued: the file, its identity and its time.
    struct Source {
        std::filesystem::path audio;
        std::string stamp;
    };
    std::map<std::filesystem::path, Source> m_buildSources;
    bool m_peaksFresh = false;
    bool m_pitchFresh = false;
};

}  // namespace ov
