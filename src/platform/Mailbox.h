#pragma once

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

namespace ov {

// Hands work from any thread to the thread that this object lives on. What is posted crosses under a lock of our
// own and is run, then destroyed, on the receiving thread; the event that wakes that thread carries nothing. So a
// worker can hand over strings, paths and results without relying on the synchronisation inside Qt's event queue,
// which the thread sanitizer cannot see.
//
// Whoever owns a mailbox makes sure that no thread posts to it once it is gone (join the worker first).
class Mailbox : public QObject {
    Q_OBJECT

public:
    explicit Mailbox(QObject* parent = nullptr);

    // Any thread. Runs `work` on this object's thread, in the order posted.
    void post(std::function<void()> work);

private slots:
    void deliver();

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_pending;  // under m_mutex
    bool m_wakeSent = false;                       // under m_mutex
};

}  // namespace ov
