/*
 * Runs load callbacks one by one on a worker thread and passes their results back through a
 * finished list, which a repeating main-thread timer empties. One mutex guards both lists, the
 * running count and the quit flag.
 */
#include "app/VoiceLoader.h"

namespace ov {

VoiceLoader::VoiceLoader(Scheduler& scheduler, bool threaded) : m_scheduler(scheduler) {
    if (threaded) m_worker = std::thread([this] { workerLoop(); });
}

VoiceLoader::~VoiceLoader() {
    // Stopping the poll first means no handler is called from here on. The join still waits for a
    // load already running.
    m_poll.reset();
    if (!m_worker.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_queued.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

void VoiceLoader::request(Load load, Done done) {
    if (!m_worker.joinable()) {
        Voice voice = load ? load() : nullptr;
        if (done) done(std::move(voice));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back({std::move(load), std::move(done), nullptr});
    }
    m_wake.notify_all();
    if (!m_poll.active()) m_poll = m_scheduler.callEvery(kPollSeconds, [this] { deliver(); });
}

bool VoiceLoader::busy() const {
    std::lock_guard lock(m_mutex);
    return !m_queued.empty() || m_running > 0 || !m_finished.empty();
}

void VoiceLoader::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queued.empty(); });
        if (m_quit) return;
        Job job = std::move(m_queued.front());
        m_queued.pop_front();
        // Counts a job that is in neither list while it loads, so busy() stays true and the poll
        // keeps going.
        ++m_running;
        lock.unlock();
        if (job.load) job.voice = job.load();
        job.load = nullptr;  // what it held is let go here, off the main thread
        lock.lock();
        --m_running;
        m_finished.push_back(std::move(job));
    }
}

void VoiceLoader::deliver() {
    std::vector<Job> finished;
    bool idle = false;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
        idle = m_queued.empty() && m_running == 0;
    }
    // The poll ends before the handlers run: one of them may ask for another voice, which starts it again.
    if (idle) m_poll.reset();
    // Runs without the lock, since a handler that calls request() takes the same mutex.
    for (Job& job : finished)
        if (job.done) job.done(std::move(job.voice));
}

}  // namespace ov
