#pragma once

#include <condition_variable>
#include <mutex>

namespace QuilAudio {

/// A lock that worker threads wait on and the audio thread only tries.
class Lock {
public:
    virtual ~Lock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    /// Never blocks; the only form the audio thread may use.
    virtual bool tryLock() = 0;
};

/// A plain mutex behind Lock, with the condition variable that a worker sleeps on. `lock` waits.
class NonBlockingLock final : public Lock {
public:
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }
    bool tryLock() override { return m_mutex.try_lock(); }

    /// Worker, holding the lock: sleeps until notified or `seconds` pass. Returns false on time-out.
    bool waitFor(double seconds);
    /// Any thread; wakes the waiting worker.
    void notify() { m_condition.notify_all(); }

    std::mutex& mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_condition;
};

}  // namespace QuilAudio
