/*
 * Jobs pass from a waiting deque through one worker slot and back: startNext() fills m_toPrepare,
 * run() turns it into m_prepared, and applyPrepared() takes that on the main thread and calls
 * startNext() again. m_mutex covers both hand-over slots and the stop flag; the deque and
 * m_current belong to the main thread alone and need no lock.
 */
#include "app/media/ImportQueue.h"

#include <utility>

#include "base/ThreadWrapper.h"

namespace ov {

ImportQueue::ImportQueue(DocumentImporter& importer, bool threaded, QObject* parent)
    : QObject(parent), m_importer(importer) {
    if (!threaded) return;
    m_thread = std::make_unique<ThreadWrapper>("ov-importer");
    // When the thread cannot start, m_thread goes back to null and startNext() imports on the
    // caller's thread.
    if (!m_thread->start([this] { run(); })) m_thread.reset();
}

ImportQueue::~ImportQueue() {
    if (!m_thread) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->join();
}

void ImportQueue::add(std::filesystem::path file, Finished finished, std::filesystem::path mediaFolder) {
    m_waiting.push_back({std::move(file), std::move(mediaFolder), std::move(finished), {}});
    startNext();
}

void ImportQueue::whenDone(std::function<void()> then) {
    if (!then) return;
    m_waiting.push_back({{}, {}, {}, std::move(then)});
    startNext();
}

void ImportQueue::startNext() {
    while (!m_current && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        // The job leaves the deque before its callback runs, since that callback may call add()
        // and re-enter startNext().
        m_waiting.pop_front();
        if (job.then) {
            job.then();
        } else if (!m_thread) {
            const ImportResult result = m_importer.importFile(job.file, job.mediaFolder);
            if (job.finished) job.finished(result);
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_toPrepare = std::make_pair(job.file, job.mediaFolder);
            }
            m_current = std::move(job);
            m_wake.notify_one();
        }
    }
}

void ImportQueue::applyPrepared() {
    std::optional<PreparedImport> prepared;
    {
        std::lock_guard lock(m_mutex);
        prepared = std::exchange(m_prepared, std::nullopt);
    }
    // Already added by finishAll(), or not yet prepared.
    if (!prepared || !m_current) return;
    Job job = std::move(*m_current);
    // Cleared before the callback, so that an add() made there can start its file at once.
    m_current.reset();
    const ImportResult result = m_importer.apply(std::move(*prepared));
    if (job.finished) job.finished(result);
    startNext();
}

void ImportQueue::finishAll() {
    while (!idle()) {
        if (m_current) {
            std::unique_lock lock(m_mutex);
            // The lock ends with this block because applyPrepared() takes the same mutex. The call
            // that the worker queued still arrives later and finds an empty slot or the next
            // file's result.
            m_prepareDone.wait(lock, [this] { return m_prepared.has_value(); });
        }
        applyPrepared();
    }
}

void ImportQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_toPrepare; });
        if (!m_toPrepare) break;  // stopping, with nothing half prepared
        // Copies the pair, so that prepare() can run with the mutex released.
        const auto [file, mediaFolder] = *m_toPrepare;
        lock.unlock();
        PreparedImport prepared = m_importer.prepare(file, mediaFolder);
        lock.lock();
        m_toPrepare.reset();
        m_prepared = std::move(prepared);
        m_prepareDone.notify_all();
        QMetaObject::invokeMethod(
            this, [this] { applyPrepared(); }, Qt::QueuedConnection);
    }
}

}  // namespace ov
