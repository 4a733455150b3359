#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Scheduler.h"

namespace QuilAudio {
struct VoiceSampleSet;
}

namespace ov {

/// Loads the metronome's voices (spoken numbers, cue words) away from the main thread: a voice is read, decoded
/// and converted on a worker of its own, one at a time in the order asked, and handed to whoever asked on the main
/// thread, from a scheduler poll that runs only while a load is on its way. Unthreaded (tests), a load runs
/// inside the request and is handed over at once.
///
/// Main thread, except the worker inside. What is still loading when the loader goes is dropped unseen.
class VoiceLoader {
public:
    using Voice = std::shared_ptr<const QuilAudio::VoiceSampleSet>;
    /// Reads one voice; runs on the worker, so it must hold everything it reads (null: it would not load).
    using Load = std::function<Voice()>;
    using Done = std::function<void(Voice)>;

    static constexpr double kPollSeconds = 0.02;

    VoiceLoader(Scheduler& scheduler, bool threaded);
    ~VoiceLoader();
    VoiceLoader(const VoiceLoader&) = delete;
    VoiceLoader& operator=(const VoiceLoader&) = delete;

    /// Runs `load` on the worker and then `done` with what it gave, on the main thread.
    void request(Load load, Done done);
    /// Whether a load is queued, running or finished but not yet handed over.
    bool busy() const;

private:
    struct Job {
        Load load;
        Done done;
        Voice voice;
    };
    void workerLoop();
    void deliver();

    Scheduler& m_scheduler;
    TimerHandle m_poll;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queued;     // under m_mutex
    std::vector<Job> m_finished;  // under m_mutex
    int m_running = 0;            // under m_mutex
    bool m_quit = false;          // under m_mutex
    std::thread m_worker;
};

}  // namespace ov
