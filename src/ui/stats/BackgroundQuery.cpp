/*
 * Runs one query at a time: start() launches the worker, whose answer returns through the mailbox
 * to delivered(), which then starts the waiting maker or reports idle.
 */
#include "ui/stats/BackgroundQuery.h"

namespace ov::ui {

BackgroundQuery::BackgroundQuery(QObject* parent) : QObject(parent) {}

BackgroundQuery::~BackgroundQuery() {
    if (m_worker.joinable()) m_worker.join();
}

void BackgroundQuery::request(Maker maker) {
    if (!maker) return;
    if (m_busy) {
        m_next = std::move(maker);
        return;
    }
    start(std::move(maker));
}

void BackgroundQuery::start(Maker maker) {
    Work work = maker();
    if (!work) {
        emit idle();
        return;
    }
    m_busy = true;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_worker.joinable()) m_worker.join();
    m_worker = std::thread([this, work = std::move(work)] {
        std::function<void()> done = work();
        m_mailbox.post([this, done = std::move(done)] { delivered(done); });
    });
}

void BackgroundQuery::delivered(const std::function<void()>& done) {
    if (m_worker.joinable()) m_worker.join();
    m_busy = false;
    if (done) done();
    if (m_next) {
        Maker next = std::move(m_next);
        // A moved-from std::function has an unspecified value, and queued() relies on this one
        // being empty.
        m_next = nullptr;
        start(std::move(next));
        return;
    }
    emit idle();
}

}  // namespace ov::ui
