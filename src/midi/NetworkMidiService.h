#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include "platform/Mailbox.h"
#include "platform/MidiPorts.h"

namespace ov {

class NetworkMidiDiscovery;

/// The system's network MIDI session as the endpoint layer offers it: one source that carries what the session's
/// peers play, one destination that they all hear, the peers themselves, and the other sessions found on the
/// network. The session's sockets live on a thread of their own; what they bring is handed over to the source's
/// reader (MIDI) and to the main thread (peers), never through Qt's queue with data. Main thread, except the
/// objects of openInput and openOutput, which keep the contracts of MidiInput and MidiOutput.
class NetworkMidiService final : public QObject {
    Q_OBJECT
public:
    /// One peer of the session, as the main thread last heard of it.
    struct Peer {
        std::string name;  ///< the name its session gave
        QHostAddress address;
        quint16 port = 0;  ///< its control port
        std::uint32_t ssrc = 0;
        bool synced = false;
    };
    /// Another computer's session that asks to join and waits for the user's answer.
    struct Request {
        std::string name;
        QHostAddress address;
        std::uint32_t ssrc = 0;
    };

    /// Opens the session on control port `port` (0: the first free pair from 5004 on) at `address` and announces
    /// it as `name` when `announce` is set and an Avahi daemon answers. Returns once the ports are bound or have
    /// failed (isOpen).
    /// Sessions named in `trusted` join from other computers without asking.
    NetworkMidiService(std::string name, quint16 port = 0, const QHostAddress& address = QHostAddress::Any,
                       bool announce = true, std::vector<std::string> trusted = {}, QObject* parent = nullptr);
    /// Says goodbye to every peer. Every input and output it gave must be gone before.
    ~NetworkMidiService() override;

    bool isOpen() const { return m_port != 0; }
    quint16 controlPort() const { return m_port; }
    const std::string& name() const { return m_name; }

    /// Invites the session on `host` (a name or an address) at control port `port`. A name that does not resolve
    /// is said through lastError.
    void connectTo(const QString& host, quint16 port);
    /// Ends the session with that peer (by its SSRC, so that a session started again on the same port is not the
    /// one ended).
    void disconnectFrom(std::uint32_t ssrc);
    const std::vector<Peer>& peers() const { return m_peers; }
    /// The requests waiting for an answer, oldest first.
    const std::vector<Request>& requests() const { return m_requests; }
    /// The user's answer to a request. Allowed, its name is trusted from then on (hostTrusted).
    void answerRequest(const Request& request, bool allow);
    /// The names that join without asking; takes effect for the next invitation.
    void setTrustedNames(std::vector<std::string> names);
    /// The first peer that gave this name, or null.
    const Peer* peerNamed(const QString& name) const;
    /// The last thing that went wrong, for people; empty when nothing did.
    const QString& lastError() const { return m_lastError; }

    /// The sessions found on the network; null when the session is not announced.
    NetworkMidiDiscovery* discovery() const { return m_discovery.get(); }

    /// What the session's peers play: at most one input at a time (a second one takes over). Its messages carry the
    /// time they arrived.
    std::unique_ptr<MidiInput> openInput(const MidiEndpoint& endpoint);
    /// Sends to every peer. Any number of outputs; each keeps the one-sender contract of MidiOutput.
    std::unique_ptr<MidiOutput> openOutput(const MidiEndpoint& endpoint);

    /// Messages held for a reader that has not come yet.
    static constexpr std::size_t kInboundCapacity = 1024;

signals:
    /// The peers, the requests, the last error or the found sessions changed.
    void changed();
    /// The user allowed the session of this name to join: it joins without asking from now on.
    void hostTrusted(const QString& name);

private:
    class Worker;
    struct Inbound;
    class Input;
    class Output;

    std::string m_name;
    quint16 m_port = 0;
    std::shared_ptr<Inbound> m_inbound;
    Mailbox m_mainThread;  ///< where the worker's news of peers and errors is delivered
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<NetworkMidiDiscovery> m_discovery;
    std::vector<Peer> m_peers;
    std::vector<Request> m_requests;
    QString m_lastError;
};

}  // namespace ov
