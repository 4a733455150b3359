/*
 * Gathers posted work under a lock and wakes the receiving thread with one queued event per batch.
 */
#include "platform/Mailbox.h"

namespace ov {

Mailbox::Mailbox(QObject* parent) : QObject(parent) {}

void Mailbox::post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(work));
    if (m_wakeSent) return;
    m_wakeSent = true;
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void Mailbox::deliver() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mutex);
        ready.swap(m_pending);
        m_wakeSent = false;
    }
    // Runs without the lock, so work may itself post; that waits for the next delivery.
    for (auto& work : ready)
        work();
}

}  // namespace ov
