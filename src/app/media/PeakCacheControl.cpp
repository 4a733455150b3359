#include "app/media/PeakCacheControl.h"

#include "media/WaveformPeakGenWrap.h"

#include <QMetaObject>

#include <sys/stat.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace ov {
namespace fs = std::filesystem;

namespace {

/// The file's device, inode, size and modification time: a file replaced by a rename, rewritten or touched reads
/// differently. Empty when it can't be read.
std::string stampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

/// The default build queue: one thread, so builds run one at a time in the order queued. Going, it finishes
/// what was queued.
struct PeakCacheControl::Worker {
    Worker() : thread([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }
    void start(std::function<void()> task) {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || !tasks.empty(); });
            if (tasks.empty()) return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    std::thread thread;
};

/// Where finished builds wait for the main thread. The results cross under this mutex, not inside a posted event,
/// so that every tool that follows locks sees them cross; the posted call only wakes the control, which it no
/// longer reaches once the control has gone.
struct PeakCacheControl::Mailbox {
    struct Finished {
        Kind kind;
        fs::path cache;
        bool ok;
    };
    std::mutex mutex;
    PeakCacheControl* owner = nullptr;  // under mutex
    std::vector<Finished> finished;     // under mutex

    void deliver(Kind kind, const fs::path& cache, bool ok) {
        std::lock_guard lock(mutex);
        if (!owner) return;
        finished.push_back({kind, cache, ok});
        QMetaObject::invokeMethod(owner, "takeFinishedBuilds", Qt::QueuedConnection);
    }
};

PeakCacheControl::PeakCacheControl(WaveformPeakGenWrap& wrap, fs::path cachesFolder, TaskQueue queue, QObject* parent)
    : QObject(parent),
      m_wrap(wrap),
      m_caches(std::move(cachesFolder)),
      m_queue(std::move(queue)),
      m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->owner = this;
    if (!m_queue) {
        m_worker = std::make_unique<Worker>();
        m_queue = [worker = m_worker.get()](std::function<void()> task) { worker->start(std::move(task)); };
    }
}

PeakCacheControl::~PeakCacheControl() {
    {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->owner = nullptr;
    }
    m_worker.reset();  // waits for a running build
}

void PeakCacheControl::takeFinishedBuilds() {
    std::vector<Mailbox::Finished> finished;
    {
        std::lock_guard lock(m_mailbox->mutex);
        finished.swap(m_mailbox->finished);
    }
    for (const auto& f : finished)
        buildDone(f.kind, f.cache, f.ok);
}

fs::path PeakCacheControl::cachePath(const fs::path& fileName, const fs::path& subfolder, const char* extension) const {
    const fs::path relative = subfolder.lexically_normal();
    for (const fs::path& part : relative)
        if (part == "..") return {};
    if (relative.is_absolute() || fileName.filename().empty()) return {};
    fs::path folder = m_caches / "peaks";
    if (!relative.empty() && relative != ".") folder /= relative;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder / (fileName.filename().string() + extension);
}

fs::path PeakCacheControl::peakPathFor(const fs::path& fileName, const fs::path& subfolder) const {
    return cachePath(fileName, subfolder, ".peak");
}

fs::path PeakCacheControl::pitchPathFor(const fs::path& fileName, const fs::path& subfolder) const {
    return cachePath(fileName, subfolder, ".pitch");
}

bool PeakCacheControl::removeAllCachedPeaks() {
    m_wrap.closeCachedPeakFile();
    m_wrap.closeCachedPitchFile();
    m_peaksFresh = m_pitchFresh = false;
    std::error_code ec;
    fs::remove_all(m_caches / "peaks", ec);
    return !ec;
}

void PeakCacheControl::setLoadedFile(std::optional<LoadedFile> file) {
    const bool wasFresh = m_peaksFresh || m_pitchFresh;
    m_wrap.closeCachedPeakFile();
    m_wrap.closeCachedPitchFile();
    m_peaksFresh = m_pitchFresh = false;
    m_loaded = std::move(file);
    if (wasFresh) emit cachesUpdated();  // what the plots drew is gone
}

void PeakCacheControl::refresh() {
    if (!m_loaded) return;
    const fs::path peak = peakPathFor(m_loaded->audioFile, m_loaded->subfolder);
    const fs::path pitch = pitchPathFor(m_loaded->audioFile, m_loaded->subfolder);
    if (peak.empty() || pitch.empty()) return;
    const bool peaksBefore = m_peaksFresh, pitchBefore = m_pitchFresh;

    if (m_wrap.loadedPeakFileName() == peak) {
        m_peaksFresh = m_wrap.isLoaded() && !m_peakBuilds.count(peak);
    } else {
        m_wrap.setFallbackSampleRate(static_cast<std::uint32_t>(std::lround(m_loaded->clipSampleRate)));
        if (!m_peakBuilds.count(peak) && m_wrap.loadCachedPeakFile(peak, false)) {
            if (m_wrap.cachedPeakCount() == 0 && m_loaded->durationSeconds > 0.0)
                build(Kind::Peaks, peak, m_loaded->audioFile);
            else
                m_peaksFresh = true;
        } else if (!m_peakBuilds.count(peak)) {
            build(Kind::Peaks, peak, m_loaded->audioFile);
        }
    }

    if (m_wrap.loadedPitchFileName() == pitch) {
        m_pitchFresh = m_wrap.isPitchLoaded() && !m_pitchBuilds.count(pitch);
    } else if (!m_pitchBuilds.count(pitch) && m_wrap.loadCachedPitchFile(pitch, false)) {
        m_pitchFresh = true;
    } else if (!m_pitchBuilds.count(pitch)) {
        build(Kind::Pitch, pitch, m_loaded->audioFile);
    }
    // Caches already on disk are mapped at once; they are as new to the plots as built ones.
    if (m_peaksFresh != peaksBefore || m_pitchFresh != pitchBefore) emit cachesUpdated();
}

void PeakCacheControl::build(Kind kind, const fs::path& cache, const fs::path& audio) {
    (kind == Kind::Peaks ? m_peakBuilds : m_pitchBuilds).insert(cache);
    m_buildSources[cache] = {audio, stampOf(audio)};
    WaveformPeakGenWrap* wrap = &m_wrap;
    m_queue([mailbox = m_mailbox, wrap, kind, cache, audio] {
        // The wrapper outlives this control, which waits for its builds when it goes.
        const bool ok = kind == Kind::Peaks ? wrap->generateCachedFiles(cache, {}, {audio})
                                            : wrap->generateCachedFiles({}, cache, {audio});
        mailbox->deliver(kind, cache, ok);
    });
}

void PeakCacheControl::buildDone(Kind kind, const fs::path& cache, bool ok) {
    (kind == Kind::Peaks ? m_peakBuilds : m_pitchBuilds).erase(cache);
    if (const auto source = m_buildSources.extract(cache);
        !source.empty() && ok && stampOf(source.mapped().audio) != source.mapped().stamp) {
        // The recording changed under the build, which may have read the old sound: its cache describes neither.
        std::error_code ec;
        fs::remove(cache, ec);
        ok = false;
        if (m_loaded && m_loaded->audioFile == source.mapped().audio) {
            refresh();
            return;
        }
    }
    const bool current =
        m_loaded && cache == (kind == Kind::Peaks ? peakPathFor(m_loaded->audioFile, m_loaded->subfolder)
                                                  : pitchPathFor(m_loaded->audioFile, m_loaded->subfolder));
    if (!current) {
        // Built for a recording that is no longer loaded: keep the file, but never show it for the new one.
        if (kind == Kind::Peaks && m_wrap.loadedPeakFileName() == cache) {
            m_wrap.closeCachedPeakFile();
            m_peaksFresh = false;
            refresh();
        } else if (kind == Kind::Pitch && m_wrap.loadedPitchFileName() == cache) {
            m_wrap.closeCachedPitchFile();
            m_pitchFresh = false;
            refresh();
        }
        return;
    }
    bool mapped = false;
    if (ok)
        mapped =
            kind == Kind::Peaks ? m_wrap.loadCachedPeakFile(cache, false) : m_wrap.loadCachedPitchFile(cache, false);
    (kind == Kind::Peaks ? m_peaksFresh : m_pitchFresh) = mapped;
    if (mapped) emit cachesUpdated();
}

}  // namespace ov
