#include "midi/NetworkMidiSession.h"

#include <QNetworkProxy>
#include <QUdpSocket>

#include <algorithm>
#include <random>

#include "base/Clock.h"
#include "midi/RtpMidi.h"

namespace ov {

namespace {

constexpr quint16 kFirstPort = 5004;  // the port pair network MIDI sessions usually take first
constexpr int kPortPairsTried = 32;

std::uint32_t randomWord() {
    static std::random_device device;
    return std::uint32_t(device());
}

QByteArray bytes(const std::vector<std::uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

std::span<const std::uint8_t> view(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), std::size_t(a.size())};
}

}  // namespace

/// An invitation of ours on its way: to the control port first, then to the data port.
struct NetworkMidiSession::Pending {
    QHostAddress address;
    quint16 controlPort = 0;
    std::uint32_t token = 0;
    bool dataStage = false;
    int tries = 0;
    std::string peerName;
    std::uint32_t peerSsrc = 0;
    TimerHandle retry;
};

NetworkMidiSession::NetworkMidiSession(std::string name, const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_clock(clock), m_scheduler(scheduler), m_ssrc(randomWord()) {}

NetworkMidiSession::~NetworkMidiSession() { close(); }

bool NetworkMidiSession::open(quint16 port, const QHostAddress& address) {
    close();
    const quint16 first = port ? port : kFirstPort;
    const int pairs = port ? 1 : kPortPairsTried;
    for (int i = 0; i < pairs; ++i) {
        const quint16 p = quint16(first + 2 * i);
        auto control = std::make_unique<QUdpSocket>();
        auto data = std::make_unique<QUdpSocket>();
        // A session speaks to the hosts of its own network directly: no proxy is asked for.
        control->setProxy(QNetworkProxy::NoProxy);
        data->setProxy(QNetworkProxy::NoProxy);
        if (!control->bind(address, p) || !data->bind(address, quint16(p + 1))) continue;
        m_control = std::move(control);
        m_data = std::move(data);
        connect(m_control.get(), &QUdpSocket::readyRead, this, &NetworkMidiSession::readControl);
        connect(m_data.get(), &QUdpSocket::readyRead, this, &NetworkMidiSession::readData);
        m_syncTimer = m_scheduler.callEvery(kSyncIntervalSeconds, [this] { syncAll(); });
        return true;
    }
    return false;
}

void NetworkMidiSession::close() {
    if (!m_control) return;
    for (const Peer& peer : m_peers) {
        const auto bye = bytes(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Bye, 0, m_ssrc, {}}));
        m_control->writeDatagram(bye, peer.address, peer.controlPort);
    }
    m_peers.clear();
    m_pending.clear();
    m_syncTimer.reset();
    m_control.reset();
    m_data.reset();
    emit peersChanged();
}

bool NetworkMidiSession::isOpen() const { return m_control != nullptr; }
quint16 NetworkMidiSession::controlPort() const { return m_control ? m_control->localPort() : 0; }

std::uint64_t NetworkMidiSession::nowTicks() const {
    return std::uint64_t(std::max(0.0, m_clock.now()) * rtpmidi::kTicksPerSecond);
}

void NetworkMidiSession::invite(const QHostAddress& address, quint16 port) {
    if (!m_control) return;
    auto pending = std::make_unique<Pending>();
    pending->address = address;
    pending->controlPort = port;
    pending->token = randomWord();
    m_pending.push_back(std::move(pending));
    sendInvitation(*m_pending.back());
}

void NetworkMidiSession::sendInvitation(Pending& pending) {
    if (++pending.tries > kInviteTries) {
        // Nobody answered: the invitation is dropped.
        const QHostAddress address = pending.address;
        const quint16 port = pending.controlPort;
        std::erase_if(m_pending, [&](const auto& p) { return p.get() == &pending; });
        emit inviteFailed(address, port, false);
        return;
    }
    const auto packet =
        bytes(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Invitation, pending.token, m_ssrc, m_name}));
    if (pending.dataStage)
        m_data->writeDatagram(packet, pending.address, quint16(pending.controlPort + 1));
    else
        m_control->writeDatagram(packet, pending.address, pending.controlPort);
    pending.retry = m_scheduler.callAfter(kInviteRetrySeconds, [this, p = &pending] { sendInvitation(*p); });
}

void NetworkMidiSession::leave(const QHostAddress& address, quint16 port) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(),
                                 [&](const Peer& p) { return p.address.isEqual(address) && p.controlPort == port; });
    if (it == m_peers.end()) return;
    if (m_control)
        m_control->writeDatagram(bytes(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Bye, 0, m_ssrc, {}})),
                                 it->address, it->controlPort);
    m_peers.erase(it);
    emit peersChanged();
}

NetworkMidiSession::Peer* NetworkMidiSession::peerBySsrc(std::uint32_t ssrc) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.ssrc == ssrc; });
    return it == m_peers.end() ? nullptr : &*it;
}

namespace {

/// Hands each waiting datagram with its sender to `handle`, while the socket lasts.
template <class Handle>
void readDatagrams(const std::unique_ptr<QUdpSocket>& socket, Handle handle) {
    while (socket && socket->hasPendingDatagrams()) {
        QByteArray datagram(qsizetype(socket->pendingDatagramSize()), Qt::Uninitialized);
        QHostAddress from;
        quint16 fromPort = 0;
        socket->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        handle(datagram, from, fromPort);
    }
}

}  // namespace

void NetworkMidiSession::readControl() {
    readDatagrams(m_control, [this](const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
        handleExchange(false, datagram, from, fromPort);
    });
}

void NetworkMidiSession::readData() {
    readDatagrams(m_data, [this](const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
        const auto command = rtpmidi::commandOf(view(datagram));
        if (command == rtpmidi::Command::Sync) {
            handleSync(datagram, from, fromPort);
        } else if (command) {
            handleExchange(true, datagram, from, fromPort);
        } else if (const auto packet = rtpmidi::decodeMidi(view(datagram))) {
            const Peer* peer = peerBySsrc(packet->ssrc);
            if (!peer || !peer->connected || !peer->address.isEqual(from)) return;
            for (const auto& c : packet->commands)
                emit midiReceived(QByteArray(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size())));
        }
    });
}

void NetworkMidiSession::handleExchange(bool dataPort, const QByteArray& datagram, const QHostAddress& from,
                                        quint16 fromPort) {
    const auto e = rtpmidi::decodeExchange(view(datagram));
    if (!e) return;
    QUdpSocket& socket = dataPort ? *m_data : *m_control;
    switch (e->command) {
        case rtpmidi::Command::Invitation: {
            // Another session asks us in: the control port first, then the data port from the same sender.
            Peer* peer = peerBySsrc(e->ssrc);
            if (!dataPort) {
                if (!peer) {
                    m_peers.push_back(Peer{e->name, from, fromPort, e->ssrc, false, false, 0.0});
                    peer = &m_peers.back();
                }
            } else if (!peer || !peer->address.isEqual(from)) {
                return;  // a data-port invitation without the control one before it
            } else {
                peer->connected = true;
            }
            socket.writeDatagram(
                bytes(rtpmidi::encode(rtpmidi::Exchange{rtpmidi::Command::Accept, e->token, m_ssrc, m_name})), from,
                fromPort);
            emit peersChanged();
            break;
        }
        case rtpmidi::Command::Accept:
        case rtpmidi::Command::Reject: {
            const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) {
                return p->token == e->token && p->address.isEqual(from) && p->dataStage == dataPort;
            });
            if (it == m_pending.end()) return;
            Pending& pending = **it;
            if (e->command == rtpmidi::Command::Reject) {
                const QHostAddress address = pending.address;
                const quint16 port = pending.controlPort;
                m_pending.erase(it);
                emit inviteFailed(address, port, true);
                return;
            }
            if (!dataPort) {
                pending.dataStage = true;
                pending.tries = 0;
                pending.peerName = e->name;
                pending.peerSsrc = e->ssrc;
                sendInvitation(pending);
                return;
            }
            Peer peer{pending.peerName, pending.address, pending.controlPort, e->ssrc, true, false, 0.0};
            m_pending.erase(it);
            if (Peer* known = peerBySsrc(peer.ssrc))
                *known = peer;
            else
                m_peers.push_back(peer);
            emit peersChanged();
            startSync(*peerBySsrc(peer.ssrc));
            break;
        }
        case rtpmidi::Command::Bye: {
            const auto before = m_peers.size();
            std::erase_if(m_peers, [&](const Peer& p) { return p.ssrc == e->ssrc && p.address.isEqual(from); });
            if (m_peers.size() != before) emit peersChanged();
            break;
        }
        case rtpmidi::Command::Sync:
            break;
    }
}

void NetworkMidiSession::startSync(Peer& peer) {
    rtpmidi::Sync s;
    s.ssrc = m_ssrc;
    s.count = 0;
    s.timestamps[0] = nowTicks();
    m_data->writeDatagram(bytes(rtpmidi::encode(s)), peer.address, quint16(peer.controlPort + 1));
}

void NetworkMidiSession::syncAll() {
    // The sessions we invited keep the clocks in step; those that invited us do it from their side.
    for (Peer& peer : m_peers)
        if (peer.connected) startSync(peer);
}

void NetworkMidiSession::handleSync(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
    auto s = rtpmidi::decodeSync(view(datagram));
    if (!s) return;
    Peer* peer = peerBySsrc(s->ssrc);
    if (!peer || !peer->connected || !peer->address.isEqual(from)) return;
    s->ssrc = m_ssrc;
    if (s->count == 0) {
        s->count = 1;
        s->timestamps[1] = nowTicks();
        m_data->writeDatagram(bytes(rtpmidi::encode(*s)), from, fromPort);
        return;
    }
    const auto t1 = double(s->timestamps[0]), t2 = double(s->timestamps[1]);
    if (s->count == 1) {
        s->count = 2;
        s->timestamps[2] = nowTicks();
        m_data->writeDatagram(bytes(rtpmidi::encode(*s)), from, fromPort);
        // The peer read its clock halfway through the round trip.
        peer->offsetSeconds = (t2 - (t1 + double(s->timestamps[2])) / 2.0) / rtpmidi::kTicksPerSecond;
    } else {
        const auto t3 = double(s->timestamps[2]);
        peer->offsetSeconds = ((t1 + t3) / 2.0 - t2) / rtpmidi::kTicksPerSecond;
    }
    const bool wasSynced = peer->synced;
    peer->synced = true;
    if (!wasSynced) emit peersChanged();
}

void NetworkMidiSession::send(std::span<const std::uint8_t> message) {
    if (!m_data || message.empty()) return;
    const rtpmidi::TimedCommand command{0, std::vector<std::uint8_t>(message.begin(), message.end())};
    const auto packet = bytes(rtpmidi::encodeMidi(m_sequence++, std::uint32_t(nowTicks()), m_ssrc, {&command, 1}));
    for (const Peer& peer : m_peers)
        if (peer.connected) m_data->writeDatagram(packet, peer.address, quint16(peer.controlPort + 1));
}

}  // namespace ov
