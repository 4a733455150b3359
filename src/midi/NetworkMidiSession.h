#pragma once

#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "midi/RtpMidi.h"

class QUdpSocket;

namespace ov {

class Clock;

/// A network MIDI session of our own on a pair of UDP ports (control, and data one above it), speaking the common
/// session protocol: it answers invitations and invites others, keeps their clocks in step with the three-way
/// clock synchronisation, and carries MIDI both ways as RTP packets. A peer that is not in the session is not
/// heard on the data port.
///
/// Who may join: a session on this computer, or one whose name is trusted, is answered at once; another computer's
/// session waits as a request until the owner answers it (answerRequest), and is not answered meanwhile, so that
/// its own retries carry it. Everything a sender can make the session keep is bounded: peers, requests, our own
/// invitations. A request or a half-open join expires, and so does a peer that misses its clock synchronisations.
/// Goodbyes and clock synchronisations count only from the address and port of the peer they name. Main thread.
class NetworkMidiSession final : public QObject {
    Q_OBJECT
public:
    struct Peer {
        std::string name;
        QHostAddress address;
        quint16 controlPort = 0;
        std::uint32_t ssrc = 0;
        bool connected = false;      ///< both ports agreed
        bool synced = false;         ///< a clock synchronisation has come round
        double offsetSeconds = 0.0;  ///< the peer's clock minus ours, from the last synchronisation
        quint16 dataPort = 0;        ///< where its data comes from and goes to
        double lastHeard = 0.0;      ///< the scheduler's time of the last thing it sent that counted
    };

    /// Another computer's session asking to join, not yet answered.
    struct Request {
        std::string name;
        QHostAddress address;
        quint16 controlPort = 0;
        std::uint32_t ssrc = 0;
        std::uint32_t token = 0;  ///< of its latest invitation
        double since = 0.0, lastAsked = 0.0;
    };

    /// `clock` gives the session's time; `scheduler` its retries and synchronisations. Both outlive it.
    NetworkMidiSession(std::string name, const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    ~NetworkMidiSession() override;

    /// Binds the control port `port` (0: the first free pair from 5004 on) and the data port above it on `address`.
    bool open(quint16 port = 0, const QHostAddress& address = QHostAddress::Any);
    /// Says goodbye to every peer and closes the ports.
    void close();
    bool isOpen() const;
    quint16 controlPort() const;
    const std::string& name() const { return m_name; }

    /// Asks the session at `address`:`port` (its control port) to join; it is tried for a while and dropped when
    /// it never answers or refuses.
    void invite(const QHostAddress& address, quint16 port);
    /// Ends the session with the peer that has this SSRC.
    void leave(std::uint32_t ssrc);
    const std::vector<Peer>& peers() const { return m_peers; }

    /// Sessions of these names may join from another computer without asking.
    void setTrustedNames(std::vector<std::string> names) { m_trusted = std::move(names); }
    const std::vector<Request>& requests() const { return m_requests; }
    /// The owner's answer to a request (by its SSRC). Allowed, it joins: its invitation is answered while it still
    /// tries, else it is invited back. Refused, it is told so, and asks no more while this session lasts.
    void answerRequest(std::uint32_t ssrc, bool allow);
    /// Whether `address` is one of this computer's own.
    static bool isThisComputer(const QHostAddress& address);

    /// Sends one complete MIDI message to every connected peer.
    void send(std::span<const std::uint8_t> message);

    static constexpr double kInviteRetrySeconds = 1.0;
    static constexpr int kInviteTries = 12;
    static constexpr double kSyncIntervalSeconds = 10.0;
    /// A connected peer that has sent nothing that counts for this many synchronisation intervals is dropped.
    static constexpr int kMissedSyncs = 3;
    static constexpr std::size_t kMaxPeers = 16;      ///< connected and half-open
    static constexpr std::size_t kMaxRequests = 8;    ///< waiting for the owner's answer
    static constexpr std::size_t kMaxInvites = 16;    ///< our own invitations on their way
    static constexpr double kHalfOpenSeconds = 10.0;  ///< a join whose data port never followed
    static constexpr double kRequestSeconds = 120.0;  ///< a request nobody answered

signals:
    /// One complete MIDI message from a peer.
    void midiReceived(const QByteArray& message);
    void peersChanged();
    /// A request came or went.
    void requestsChanged();
    /// An invitation to the session at that control address and port was refused, or never answered in all its
    /// tries.
    void inviteFailed(const QHostAddress& address, quint16 port, bool refused);

private:
    struct Pending;
    void readControl();
    void readData();
    void handleExchange(bool dataPort, const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    void handleSync(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    void sendInvitation(Pending& pending);
    void startSync(Peer& peer);
    void syncAll();
    void sweep();
    void answerInvitation(const rtpmidi::Exchange& e, const QHostAddress& from, quint16 fromPort);
    void reply(QUdpSocket& socket, rtpmidi::Command command, std::uint32_t token, const QHostAddress& to, quint16 port);
    bool trusts(const std::string& name, const QHostAddress& from) const;
    Peer* peerBySsrc(std::uint32_t ssrc);
    std::uint64_t nowTicks() const;

    std::string m_name;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::unique_ptr<QUdpSocket> m_control, m_data;
    std::uint32_t m_ssrc;
    std::uint16_t m_sequence = 0;
    std::vector<Peer> m_peers;
    std::vector<std::unique_ptr<Pending>> m_pending;
    std::vector<Request> m_requests;
    std::vector<std::string> m_trusted;
    std::vector<std::pair<std::string, QHostAddress>> m_refused;  ///< bounded like the requests
    TimerHandle m_syncTimer, m_sweepTimer;
};

}  // namespace ov
