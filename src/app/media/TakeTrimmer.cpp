/*
 * Trims one take at a time on a worker thread and finishes on the main thread. start builds a Job
 * with its thread, the worker posts its outcome to the mailbox, and complete joins it, puts the
 * trim in the take's place if asked, and loads the result. A generation number ties each posted
 * outcome to its job, so one left over from a stopped trim is ignored.
 */
#include "app/media/TakeTrimmer.h"

#include "app/media/PlaybackSideFile.h"
#include "app/transport/PlaybackTransport.h"
#include "media/AudioTrim.h"

#include <system_error>

namespace ov {
namespace fs = std::filesystem;

// The worker holds a plain pointer to its job, so the thread must be joined before the job is
// destroyed. cancel is atomic because the main thread sets it while the worker reads it.
struct TakeTrimmer::Job {
    fs::path source, output;
    bool replace = false;
    unsigned generation = 0;
    std::atomic<bool> cancel{false};
    std::thread thread;
};

TakeTrimmer::TakeTrimmer(RecordingsStore store, PlaybackTransport& transport, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_transport(transport) {
    qRegisterMetaType<TrimResult>();
}

TakeTrimmer::~TakeTrimmer() { stopJob(); }

void TakeTrimmer::stopJob() {
    if (!m_job) return;
    m_job->cancel = true;
    if (m_job->thread.joinable()) m_job->thread.join();
    m_job.reset();  // its queued completion finds another job, or none, and does nothing
}

void TakeTrimmer::cancel() { stopJob(); }

bool TakeTrimmer::start(const fs::path& take, double start, double stop, bool replace) {
    std::error_code ec;
    // symlink_status doesn't follow links, so a link to a sound file is refused.
    if (!m_store.contains(take) || !RecordingsStore::isListedTake(take.filename()) ||
        !fs::is_regular_file(fs::symlink_status(take, ec)))
        return false;
    // The old worker must be gone before the output is chosen and cleared, since two replacing
    // trims of one take can share a path.
    stopJob();
    m_job = std::make_unique<Job>();
    Job* job = m_job.get();
    job->generation = ++m_generation;
    job->source = take;
    job->replace = replace;
    job->output = replace ? replacementPath(take) : trimOutputPath(take);
    if (replace) fs::remove(job->output, ec);  // a trim that was killed before it could replace
    job->thread = std::thread([this, job, start, stop] {
        std::string error;
        const auto status = trimSound(
            job->source, job->output, start, stop, [job](double) { return !job->cancel.load(); }, &error);
        // stopJob set the flag and discards the job itself, so nothing is reported.
        if (status == TranscodeStatus::Cancelled) return;
        m_mailbox.post([this, generation = job->generation, ok = status == TranscodeStatus::Done, error] {
            complete(generation, ok, error);
        });
    });
    return true;
}

void TakeTrimmer::complete(unsigned generation, bool ok, const std::string& error) {
    if (!m_job || m_job->generation != generation) return;  // a cancelled one
    m_job->thread.join();
    // Moved out before finished is emitted, so running() is already false and a slot may start
    // another trim, while done keeps the paths to the end.
    const std::unique_ptr<Job> done = std::move(m_job);
    TrimResult result;
    result.source = done->source;
    result.replaced = done->replace;
    auto failed = [&](const std::string& reason) {
        std::error_code ec;
        if (done->replace) fs::remove(done->output, ec);
        result.outcome = TrimResult::Outcome::Failed;
        result.title = tr("Error Trimming");
        result.message = tr("The recording could not be trimmed: %1").arg(QString::fromStdString(reason));
        emit finished(result);
    };
    if (!ok) return failed(error);
    if (!done->replace) {
        result.take = done->output;
    } else {
        // The player lets go of the take (writing its side file) before the take changes under it.
        const auto loaded = m_transport.currentLoadedFilename();
        if (loaded && *loaded == done->source) m_transport.cleanupLoadedFile();
        std::string reason;
        if (!replaceAtomically(done->output, done->source, &reason)) return failed(reason);
        // The old sound's settings and caches, in the take's own folder.
        std::error_code ec;
        // Comes after the unloading above, which would otherwise write the side file anew.
        if (!RecordingsStore::sideFileShared(done->source)) removeSideFile(done->source);
        fs::remove(m_store.peakCachePath(done->source), ec);
        fs::remove(m_store.pitchCachePath(done->source), ec);
        result.take = done->source;
    }
    m_transport.setupPlayingFile(result.take);
    m_transport.locateTransportTo(0.0);
    emit finished(result);
}

}  // namespace ov
