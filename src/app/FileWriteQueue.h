#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ov {

class ThreadWrapper;

/// The worker that writes the stored files, so that the control thread never waits for the disk. Each job is the
/// whole content of one file, made on the control thread; a job for a file that is still waiting replaces it, so a
/// burst of changes is written once. Without a thread (tests) every job is written at once, on the caller's thread.
class FileWriteQueue {
public:
    /// How one file is written: the default is ov::writeFileAtomically; the stored files with a last-good copy pass
    /// their own way.
    using Writer = std::function<bool(const std::filesystem::path& path, const std::string& bytes)>;

    explicit FileWriteQueue(bool threaded);
    /// Writes what is still waiting, then ends the worker.
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue&) = delete;
    FileWriteQueue& operator=(const FileWriteQueue&) = delete;

    /// Control thread: queues `bytes` for `path`, replacing what still waits for it.
    void write(std::filesystem::path path, std::string bytes, Writer writer = {});
    /// Control thread: waits until everything queued is on disk. Returns whether every write since the last
    /// call worked, and the reason of the first that failed.
    bool flush(std::string* failure = nullptr);
    /// Control thread: whether a write has failed since the last flush() or takeFailure(), and why.
    bool takeFailure(std::string& reason);

private:
    struct Job {
        std::filesystem::path path;
        std::string bytes;
        Writer writer;
    };
    void run();
    void perform(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::string m_failure;  ///< the first failure not yet taken
    std::unique_ptr<ThreadWrapper> m_thread;
};

}  // namespace ov
