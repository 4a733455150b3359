/*
 * Writes whole files in the background, one at a time and in queue order. Callers add jobs under
 * the mutex, and the worker takes the front one and writes it with the mutex released, so queueing
 * never waits for the disk. Failures don't come back from the write call; the first is kept until
 * a caller takes it.
 */
#include "app/FileWriteQueue.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/FileIO.h"
#include "base/ThreadWrapper.h"

namespace ov {

FileWriteQueue::FileWriteQueue(bool threaded) {
    if (!threaded) return;
    m_thread = std::make_unique<ThreadWrapper>("ov-file-writer");
    // If the thread can't start, dropping it makes write() do each job on the caller's thread.
    if (!m_thread->start([this] { run(); })) m_thread.reset();
}

FileWriteQueue::~FileWriteQueue() {
    if (!m_thread) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->join();
}

void FileWriteQueue::write(std::filesystem::path path, std::string bytes, Writer writer) {
    Job job{std::move(path), std::move(bytes), std::move(writer)};
    if (!m_thread) {
        perform(job);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // A job being written has already left the queue, so newer content for its path is queued
        // behind it and lands last. A replaced job keeps its place in the queue.
        const auto waiting =
            std::find_if(m_jobs.begin(), m_jobs.end(), [&job](const Job& j) { return j.path == job.path; });
        if (waiting != m_jobs.end())
            *waiting = std::move(job);
        else
            m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool FileWriteQueue::flush(std::string* failure) {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    const bool ok = m_failure.empty();
    if (failure) *failure = m_failure;
    m_failure.clear();
    return ok;
}

bool FileWriteQueue::takeFailure(std::string& reason) {
    std::lock_guard lock(m_mutex);
    if (m_failure.empty()) return false;
    reason = std::exchange(m_failure, {});
    return true;
}

void FileWriteQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) break;  // stopping, with everything written
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before unlocking: the queue may be empty now, and flush() must still wait for this
        // job.
        m_busy = true;
        lock.unlock();
        perform(job);
        lock.lock();
        m_busy = false;
        if (m_jobs.empty()) m_idle.notify_all();
    }
}

void FileWriteQueue::perform(const Job& job) {
    std::string error;
    const bool ok = job.writer ? job.writer(job.path, job.bytes) : writeFileAtomically(job.path, job.bytes, &error);
    if (ok) return;
    if (error.empty()) error = "Can't write " + job.path.string();
    std::fprintf(stderr, "%s\n", error.c_str());
    // The mutex is not recursive, so callers must not hold it here.
    std::lock_guard lock(m_mutex);
    if (m_failure.empty()) m_failure = error;
}

}  // namespace ov
