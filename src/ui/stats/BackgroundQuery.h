#pragma once

#include <QObject>

#include "platform/Mailbox.h"

#include <functional>
#include <thread>

namespace ov::ui {

/// Runs a screen's diary queries one at a time on a worker thread and hands each answer back to the main thread,
/// so that a screen never waits for the database.
///
/// A request names a maker, which runs on the main thread when the query starts and copies what the query needs
/// (the range, the options): the worker never reads the screen's state. A request made while a query runs is not
/// dropped: once the running query has delivered, the latest maker runs again with the state of that moment.
///
/// Main thread, except the work itself.
class BackgroundQuery : public QObject {
    Q_OBJECT
public:
    /// What runs on the worker; it returns what then runs on the main thread (the swap and the redraw).
    using Work = std::function<std::function<void()>()>;
    using Maker = std::function<Work()>;

    explicit BackgroundQuery(QObject* parent = nullptr);
    /// Waits for a query under way; its answer is dropped.
    ~BackgroundQuery() override;

    void request(Maker maker);
    bool busy() const { return m_busy; }
    /// A request is waiting for the running query.
    bool queued() const { return static_cast<bool>(m_next); }

signals:
    /// Every answer has been delivered and nothing waits.
    void idle();

private:
    void start(Maker maker);
    void delivered(const std::function<void()>& done);

    Mailbox m_mailbox;     ///< carries each answer to the main thread
    std::thread m_worker;  ///< joined by the destructor, so nothing posts to the mailbox once it is gone
    bool m_busy = false;
    Maker m_next;
};

}  // namespace ov::ui
