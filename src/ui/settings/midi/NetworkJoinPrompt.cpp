/*
 * Puts the join requests of the current network MIDI session to the user one after another. The
 * endpoints' observer leads to follow(), which picks up the session now in force, and the
 * session's own change signal leads to update(), which compares the waiting requests with the
 * alert on screen. An answer goes back to the session and runs update() again, so a queue of
 * requests is worked off alert by alert.
 */
#include "ui/settings/midi/NetworkJoinPrompt.h"

#include <algorithm>

#include "midi/MidiEndpoints.h"
#include "midi/NetworkMidiService.h"
#include "midi/OSCManager.h"
#include "ui/kit/Alert.h"

namespace ov::ui {

NetworkJoinPrompt::NetworkJoinPrompt(QuilAudio::OSCManager& manager, QWidget* window)
    : QObject(window), m_manager(manager), m_window(window) {
    // The observer captures this object, so the destructor has to put an empty one in its place.
    if (ov::MidiEndpoints* endpoints = m_manager.endpoints()) endpoints->setNetworkObserver([this] { follow(); });
    follow();
}

NetworkJoinPrompt::~NetworkJoinPrompt() {
    if (ov::MidiEndpoints* endpoints = m_manager.endpoints()) endpoints->setNetworkObserver({});
}

void NetworkJoinPrompt::follow() {
    ov::MidiEndpoints* endpoints = m_manager.endpoints();
    NetworkMidiService* session = endpoints ? endpoints->networkSession() : nullptr;
    // A repeated notice about the same session changes nothing, while a null session goes on, so
    // that update() takes down an alert left from a session that is gone.
    if (session == m_session && session) return;
    QObject::disconnect(m_changed);
    m_session = session;
    m_asked.clear();
    if (session) m_changed = connect(session, &NetworkMidiService::changed, this, [this] { update(); });
    update();
}

void NetworkJoinPrompt::update() {
    const std::vector<NetworkMidiService::Request> none;
    const auto& requests = m_session ? m_session->requests() : none;
    const auto waiting = [&](std::uint32_t ssrc) {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const NetworkMidiService::Request& r) { return r.ssrc == ssrc; });
    };
    // An alert whose request went (expired, or the session left or was switched off) goes with it.
    if (m_alert && !waiting(m_asking)) {
        Alert* gone = m_alert;
        m_alert = nullptr;
        gone->dismiss();
    }
    // An SSRC is forgotten once its request is gone, so a later request with the same SSRC is put
    // to the user again.
    std::erase_if(m_asked, [&](std::uint32_t ssrc) { return !waiting(ssrc); });
    if (m_alert || !m_session || !m_window) return;
    const auto next = std::find_if(requests.begin(), requests.end(), [&](const NetworkMidiService::Request& r) {
        return std::find(m_asked.begin(), m_asked.end(), r.ssrc) == m_asked.end();
    });
    if (next == requests.end()) return;
    // Copied, because the buttons answer it later, when the session's list may have changed.
    const NetworkMidiService::Request request = *next;
    m_asked.push_back(request.ssrc);
    m_asking = request.ssrc;
    const QString name = QString::fromStdString(request.name);
    auto* alert = new Alert(tr("Allow \u201C%1\u201D to Join?").arg(name),
                            tr("The network MIDI session \u201C%1\u201D on the computer at %2 asks to join this one. "
                               "Once allowed, it can play into Orvalta and hear what it sends, and a session of "
                               "that name joins again without asking; MIDI Settings lists it under Allowed "
                               "Computers.")
                                .arg(name, request.address.toString()));
    const QPointer<NetworkMidiService> session = m_session;
    alert->addAction(
        tr("Don't Allow"),
        [this, session, request] {
            if (session) session->answerRequest(request, false);
            m_alert = nullptr;
            // The answered SSRC stays in m_asked for as long as its request is listed, so this
            // moves on to the next request and does not ask twice.
            update();
        },
        ActionStyle::Cancel);
    alert->addAction(tr("Allow"), [this, session, request] {
        if (session) session->answerRequest(request, true);
        m_alert = nullptr;
        update();
    });
    m_alert = alert;
    alert->show(m_window);
}

}  // namespace ov::ui
