#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/media/DocumentImporter.h"

namespace ov {

class ThreadWrapper;

/// Imports handed-over files one at a time, in the order they came: the reading, parsing, unpacking and copying of
/// each on a worker thread, then the adding, saving and alert back on the main thread, so that the window keeps
/// answering during a large import. Without a thread (tests) each import is done at once, on the caller's thread.
///
/// Main thread, apart from the worker it owns.
class ImportQueue final : public QObject {
    Q_OBJECT
public:
    using Finished = std::function<void(const ImportResult&)>;

    ImportQueue(DocumentImporter& importer, bool threaded, QObject* parent = nullptr);
    /// Waits for the file being prepared; what still waits is not imported (finishAll() imports it).
    ~ImportQueue() override;
    ImportQueue(const ImportQueue&) = delete;
    ImportQueue& operator=(const ImportQueue&) = delete;

    /// Imports `file` after everything added before it; `finished` gets the outcome, on the main thread. A sound or
    /// video file goes into `mediaFolder` when one is given (see DocumentImporter::prepare()).
    void add(std::filesystem::path file, Finished finished, std::filesystem::path mediaFolder = {});
    /// Runs `then` once everything added so far has been imported or has failed; at once when nothing waits.
    void whenDone(std::function<void()> then);
    /// Imports everything still waiting before it returns, for the program's end, when the event loop no longer
    /// brings the worker's results back.
    void finishAll();
    /// Nothing is being imported and nothing waits.
    bool idle() const { return !m_current && m_waiting.empty(); }

private:
    struct Job {
        std::filesystem::path file;
        std::filesystem::path mediaFolder;
        Finished finished;
        std::function<void()> then;  ///< set for a mark left by whenDone()
    };
    /// Hands the next waiting file to the worker, unless one is being prepared.
    void startNext();
    /// Adds the file that the worker prepared, when there is one, and goes on with the next.
    void applyPrepared();
    void run();

    DocumentImporter& m_importer;
    std::deque<Job> m_waiting;
    std::optional<Job> m_current;  ///< the job whose file the worker prepares

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_prepareDone;
    /// The file and its media folder; guarded by m_mutex.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> m_toPrepare;
    std::optional<PreparedImport> m_prepared;  ///< guarded by m_mutex
    bool m_stopping = false;                   ///< guarded by m_mutex
    std::unique_ptr<ThreadWrapper> m_thread;
};

}  // namespace ov
