#pragma once

#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Scheduler.h"

class QUdpSocket;

namespace ov {

class Clock;

/// A network MIDI session of our own on a pair of UDP ports (control, and data one above it), speaking the common
/// session protocol: it answers invitations and invites others, keeps their clocks in step with the three-way
/// clock synchronisation, and carries MIDI both ways as RTP packets. A peer that is not in the session is not
/// heard on the data port. Main thread.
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
    /// Ends the session with a peer (by its control address and port).
    void leave(const QHostAddress& address, quint16 port);
    const std::vector<Peer>& peers() const { return m_peers; }

    /// Sends one complete MIDI message to every connected peer.
    void send(std::span<const std::uint8_t> message);

    static constexpr double kInviteRetrySeconds = 1.0;
    static constexpr int kInviteTries = 12;
    static constexpr double kSyncIntervalSeconds = 10.0;

signals:
    /// One complete MIDI message from a peer.
    void midiReceived(const QByteArray& message);
    void peersChanged();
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
    TimerHandle m_syncTimer;
};

}  // namespace ov
