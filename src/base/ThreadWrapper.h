#pragma once

#include <pthread.h>
#include <atomic>
#include <functional>
#include <string>

namespace ov {

/// A worker thread with a name and a scheduling priority. The priority is relative to the creating thread's own
/// (read when the wrapper is made); a fixed priority asks for real-time scheduling and falls back to the normal
/// policy when the system refuses it. Start and join from the owning thread.
class ThreadWrapper {
public:
    explicit ThreadWrapper(std::string name);
    ThreadWrapper(const ThreadWrapper&) = delete;
    ThreadWrapper& operator=(const ThreadWrapper&) = delete;
    /// Joins a thread that is still running.
    ~ThreadWrapper();

    /// The creating thread's priority, on the same 0 to 99 scale as setPriority.
    int baseThreadPriority() const { return m_basePriority; }
    /// Sets the priority that the thread takes when it starts (0 to 99; 60 for analysis, 31 for statistics).
    void setPriority(int priority, bool fixed);

    /// Starts `body` on the new thread. Returns false, with a message on stderr, when it is running already or
    /// the thread can't be made.
    bool start(std::function<void()> body);
    /// Waits for the thread to end. Returns false when it wasn't running or the join failed.
    bool join();
    bool running() const { return m_running.load(std::memory_order_acquire); }

    /// The priority applied to the calling thread: real-time when fixed and allowed, else a nice value.
    static void applyPriority(int priority, bool fixed);

private:
    static void* entry(void* self);

    std::string m_name;
    int m_basePriority = 0;
    int m_priority = 0;
    bool m_fixed = false;
    pthread_t m_thread{};
    std::function<void()> m_body;
    std::atomic<bool> m_running{false};
};

}  // namespace ov
