/*
 * Speaks the session protocol of network MIDI over two UDP sockets, a control port and the data
 * port one above it. A join takes two steps, control then data, whichever side invites: ours is
 * tracked as a Pending, while an incoming one becomes a half-open Peer, or first a Request if its
 * sender is not trusted. Once connected, peers exchange clock readings and MIDI on the data port,
 * and whatever is heard there renews lastHeard. A periodic sweep removes what went silent.
 * Sockets, timers and lists are used without locks, so everything belongs on one thread.
 */
#include "midi/NetworkMidiSession.h"

#include <QNetworkInterface>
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

// Copies nothing: the span is good only while the byte array lives unchanged.
std::span<const std::uint8_t> view(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), std::size_t(a.size())};
}

}  // namespace

/// An invitation of ours on its way: to the control port first, then to the data port.
struct NetworkMidiSession::Pending {
    // Each Pending sits behind its own unique_ptr, because the retry timer captures its address
    // and that must not move when m_pending grows or shrinks.
    QHostAddress address;
    quint16 controlPort = 0;
    // Drawn afresh for each invitation and kept for both stages; an answer must repeat it to be
    // matched.
    std::uint32_t token = 0;
    bool dataStage = false;
    int tries = 0;
    std::string peerName;
    std::uint32_t peerSsrc = 0;
    TimerHandle retry;
};

NetworkMidiSession::NetworkMidiSession(std::string name, const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_clock(clock), m_scheduler(scheduler), m_ssrc(randomWord()) {
    // Zero is what a refused or malformed session packet carries: never ours.
    while (m_ssrc == 0)
        m_ssrc = randomWord();
}

NetworkMidiSession::~NetworkMidiSession() { close(); }

// Closes any session already open first, so a failed call leaves the object closed. A given port
// is tried alone; port 0 walks up in steps of two, so i = 0 tries 5004 and 5005, i = 1 tries 5006
// and 5007, and i = 31 ends with 5066 and 5067.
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
        // Both ports of a pair must bind. If only one does, its socket is freed at the end of this
        // pass and the next pair is tried; the members are set only from a complete pair.
        if (!control->bind(address, p) || !data->bind(address, quint16(p + 1))) continue;
        m_control = std::move(control);
        m_data = std::move(data);
        connect(m_control.get(), &QUdpSocket::readyRead, this, &NetworkMidiSession::readControl);
        connect(m_data.get(), &QUdpSocket::readyRead, this, &NetworkMidiSession::readData);
        m_syncTimer = m_scheduler.callEvery(kSyncIntervalSeconds, [this] { syncAll(); });
        m_sweepTimer = m_scheduler.callEvery(1.0, [this] { sweep(); });
        return true;
    }
    return false;
}

// Sends Bye to half-open peers as well as connected ones. Invitations under way are dropped
// without inviteFailed, while the trusted and refused names stay for a later open. Signals come
// last, so a listener finds the session already empty and closed.
void NetworkMidiSession::close() {
    if (!m_control) return;
    for (const Peer& peer : m_peers)
        reply(*m_control, rtpmidi::Command::Bye, 0, peer.address, peer.controlPort);
    m_peers.clear();
    m_pending.clear();
    const bool hadRequests = !m_requests.empty();
    m_requests.clear();
    m_syncTimer.reset();
    m_sweepTimer.reset();
    m_control.reset();
    m_data.reset();
    emit peersChanged();
    if (hadRequests) emit requestsChanged();
}

bool NetworkMidiSession::isOpen() const { return m_control != nullptr; }
quint16 NetworkMidiSession::controlPort() const { return m_control ? m_control->localPort() : 0; }

std::uint64_t NetworkMidiSession::nowTicks() const {
    // A negative clock reading is clamped to 0, as converting a negative double to an unsigned
    // integer is undefined.
    return std::uint64_t(std::max(0.0, m_clock.now()) * rtpmidi::kTicksPerSecond);
}

void NetworkMidiSession::reply(QUdpSocket& socket, rtpmidi::Command command, std::uint32_t token,
                               const QHostAddress& to, quint16 port) {
    // Carries invitations and goodbyes as well as answers. Only Bye goes without our name.
    const std::string name = command == rtpmidi::Command::Bye ? std::string() : m_name;
    socket.writeDatagram(bytes(rtpmidi::encode(rtpmidi::Exchange{command, token, m_ssrc, name})), to, port);
}

bool NetworkMidiSession::isThisComputer(const QHostAddress& address) {
    if (address.isLoopback()) return true;
    // The interfaces are listed anew on each call, so an address gained since the session opened
    // counts too.
    const auto own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& a) { return a.isEqual(address); });
}

bool NetworkMidiSession::trusts(const std::string& name, const QHostAddress& from) const {
    // Either ground is enough: a listed name from anywhere, or any name from this computer.
    return std::find(m_trusted.begin(), m_trusted.end(), name) != m_trusted.end() || isThisComputer(from);
}

void NetworkMidiSession::invite(const QHostAddress& address, quint16 port) {
    if (!m_control) return;
    if (m_pending.size() >= kMaxInvites) {
        // At the limit the failure is reported at once, in the form of an unanswered invitation
        // rather than a refusal.
        emit inviteFailed(address, port, false);
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->address = address;
    pending->controlPort = port;
    pending->token = randomWord();
    m_pending.push_back(std::move(pending));
    sendInvitation(*m_pending.back());
}

void NetworkMidiSession::sendInvitation(Pending& pending) {
    // Counted before sending, so exactly kInviteTries invitations go out per stage and the call
    // after the last one gives up, a full retry interval later. The address and port are copied
    // because the erase destroys `pending`.
    if (++pending.tries > kInviteTries) {
        // Nobody answered: the invitation is dropped.
        const QHostAddress address = pending.address;
        const quint16 port = pending.controlPort;
        std::erase_if(m_pending, [&](const auto& p) { return p.get() == &pending; });
        emit inviteFailed(address, port, false);
        return;
    }
    if (pending.dataStage)
        reply(*m_data, rtpmidi::Command::Invitation, pending.token, pending.address, quint16(pending.controlPort + 1));
    else
        reply(*m_control, rtpmidi::Command::Invitation, pending.token, pending.address, pending.controlPort);
    // Replaces the previous timer handle, so one retry at most is scheduled for each invitation.
    // The chain ends when the Pending is erased or its tries run out.
    pending.retry = m_scheduler.callAfter(kInviteRetrySeconds, [this, p = &pending] { sendInvitation(*p); });
}

void NetworkMidiSession::leave(std::uint32_t ssrc) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.ssrc == ssrc; });
    if (it == m_peers.end()) return;
    // The peer is removed right after the Bye, without waiting for an answer; an unknown SSRC
    // changes nothing.
    if (m_control) reply(*m_control, rtpmidi::Command::Bye, 0, it->address, it->controlPort);
    m_peers.erase(it);
    emit peersChanged();
}

void NetworkMidiSession::answerRequest(std::uint32_t ssrc, bool allow) {
    const auto it =
        std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& r) { return r.ssrc == ssrc; });
    if (it == m_requests.end() || !m_control) return;
    // Copied because the erase invalidates the iterator and the rest of the method still needs the
    // request.
    const Request request = *it;
    m_requests.erase(it);
    emit requestsChanged();
    if (!allow) {
        // The memory of refusals is bounded: when full, the oldest one is forgotten, and that
        // session may ask again.
        if (m_refused.size() >= kMaxRequests) m_refused.erase(m_refused.begin());
        m_refused.emplace_back(request.name, request.address);
        reply(*m_control, rtpmidi::Command::Reject, request.token, request.address, request.controlPort);
        return;
    }
    if (std::find(m_trusted.begin(), m_trusted.end(), request.name) == m_trusted.end())
        m_trusted.push_back(request.name);
    // A session tries its invitation for a while: one that still does is answered; one that gave up is invited.
    if (m_scheduler.now() - request.lastAsked <= 2.0 * kInviteRetrySeconds) {
        rtpmidi::Exchange e{rtpmidi::Command::Invitation, request.token, request.ssrc, request.name};
        answerInvitation(e, request.address, request.controlPort);
    } else {
        invite(request.address, request.controlPort);
    }
}

NetworkMidiSession::Peer* NetworkMidiSession::peerBySsrc(std::uint32_t ssrc) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.ssrc == ssrc; });
    return it == m_peers.end() ? nullptr : &*it;
}

namespace {

/// Hands each waiting datagram with its sender to `handle`, while the socket lasts.
template <class Handle>
void readDatagrams(const std::unique_ptr<QUdpSocket>& socket, Handle handle) {
    // `socket` refers to the owning member itself, so the loop sees null and stops when a handler
    // closes the session.
    while (socket && socket->hasPendingDatagrams()) {
        // A pending size of -1 means no datagram could be measured, and the clamp keeps it from
        // becoming the array's length.
        QByteArray datagram(qsizetype(std::max<qint64>(0, socket->pendingDatagramSize())), Qt::Uninitialized);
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
        // Session commands and MIDI share this port. Whatever carries no command is tried as a
        // MIDI packet, and ignored if it does not decode as one.
        const auto command = rtpmidi::commandOf(view(datagram));
        if (command == rtpmidi::Command::Sync) {
            handleSync(datagram, from, fromPort);
        } else if (command) {
            handleExchange(true, datagram, from, fromPort);
        } else if (const auto packet = rtpmidi::decodeMidi(view(datagram))) {
            Peer* peer = peerBySsrc(packet->ssrc);
            // MIDI counts only from a connected peer, and only from the address and data port
            // recorded when it joined; matching the SSRC alone is not enough.
            if (!peer || !peer->connected || !peer->address.isEqual(from) || peer->dataPort != fromPort) return;
            peer->lastHeard = m_scheduler.now();
            // One packet can hold several commands, and each is emitted as a message of its own,
            // in packet order.
            for (const auto& c : packet->commands)
                emit midiReceived(QByteArray(reinterpret_cast<const char*>(c.bytes.data()), qsizetype(c.bytes.size())));
        }
    });
}

// Called for invitations already let through, by trust or by the user, and for SSRCs already in
// the list. The latter covers retries, which are accepted again without a second entry.
void NetworkMidiSession::answerInvitation(const rtpmidi::Exchange& e, const QHostAddress& from, quint16 fromPort) {
    // The control port's invitation: the session is let in half-open until its data port follows.
    const double now = m_scheduler.now();
    if (Peer* known = peerBySsrc(e.ssrc)) {
        if (!known->address.isEqual(from) || known->controlPort != fromPort) {
            reply(*m_control, rtpmidi::Command::Reject, e.token, from, fromPort);  // another session's SSRC
            return;
        }
        known->lastHeard = now;
        reply(*m_control, rtpmidi::Command::Accept, e.token, from, fromPort);  // a retry of ours was lost
        return;
    }
    // A session started again on the same port, under a new SSRC: the old one is gone.
    const auto before = m_peers.size();
    std::erase_if(m_peers, [&](const Peer& p) { return p.address.isEqual(from) && p.controlPort == fromPort; });
    if (m_peers.size() >= kMaxPeers) {
        reply(*m_control, rtpmidi::Command::Reject, e.token, from, fromPort);
        // The erase above may have removed an old entry even though the newcomer is turned away,
        // and listeners must hear of that.
        if (m_peers.size() != before) emit peersChanged();
        return;
    }
    // Not connected, and with data port 0, until the data port's invitation arrives. Until then
    // send and syncAll skip the peer, and sweep holds it to the shorter-lived half-open rule.
    m_peers.push_back(Peer{e.name, from, fromPort, e.ssrc, false, false, 0.0, 0, now});
    reply(*m_control, rtpmidi::Command::Accept, e.token, from, fromPort);
    emit peersChanged();
}

void NetworkMidiSession::handleExchange(bool dataPort, const QByteArray& datagram, const QHostAddress& from,
                                        quint16 fromPort) {
    const auto e = rtpmidi::decodeExchange(view(datagram));
    if (!e) return;
    // An answer leaves by the socket the packet came in on, so the other side sees it come from
    // the port it wrote to.
    QUdpSocket& socket = dataPort ? *m_data : *m_control;
    switch (e->command) {
        case rtpmidi::Command::Invitation: {
            // A session with no SSRC or no name, or one that speaks with ours, is not one to join.
            if (e->ssrc == 0 || e->ssrc == m_ssrc || e->name.empty()) {
                reply(socket, rtpmidi::Command::Reject, e->token, from, fromPort);
                return;
            }
            if (dataPort) {
                // The data port's invitation follows the control one from the same sender.
                Peer* peer = peerBySsrc(e->ssrc);
                // A data invitation with no control one before it gets no answer at all.
                if (!peer || !peer->address.isEqual(from)) return;
                const bool changed = !peer->connected;
                peer->connected = true;
                // Taken from the packet rather than computed as control port plus one, so it is
                // the port the peer really sends from.
                peer->dataPort = fromPort;
                peer->lastHeard = m_scheduler.now();
                reply(socket, rtpmidi::Command::Accept, e->token, from, fromPort);
                if (changed) emit peersChanged();
                return;
            }
            // Comes before the list of refusals, so a name that is trusted now gets in even if the
            // user once refused it.
            if (peerBySsrc(e->ssrc) || trusts(e->name, from)) {
                answerInvitation(*e, from, fromPort);
                return;
            }
            const auto refused = std::find_if(m_refused.begin(), m_refused.end(), [&](const auto& r) {
                return r.first == e->name && r.second.isEqual(from);
            });
            if (refused != m_refused.end()) {
                reply(socket, rtpmidi::Command::Reject, e->token, from, fromPort);
                return;
            }
            // Another computer's session: it waits for the owner, and its retries are left unanswered meanwhile.
            const double now = m_scheduler.now();
            const auto asked = std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
                return r.ssrc == e->ssrc && r.address.isEqual(from) && r.controlPort == fromPort;
            });
            if (asked != m_requests.end()) {
                // The token and lastAsked follow the newest retry, but `since` does not: sweep
                // counts the request's lifetime from the first time it asked, however often it
                // repeats.
                asked->token = e->token;
                asked->lastAsked = now;
                return;
            }
            if (m_requests.size() >= kMaxRequests) {
                reply(socket, rtpmidi::Command::Reject, e->token, from, fromPort);
                return;
            }
            m_requests.push_back(Request{e->name, from, fromPort, e->ssrc, e->token, now, now});
            emit requestsChanged();
            break;
        }
        case rtpmidi::Command::Accept:
        case rtpmidi::Command::Reject: {
            // An answer must fit the token, the address, the stage and the port. For an invitation
            // to control port 5004, the first stage accepts an answer only from 5004 and the
            // second only from 5005. A repeated control Accept finds dataStage already set and is
            // ignored.
            const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) {
                return p->token == e->token && p->address.isEqual(from) && p->dataStage == dataPort &&
                       fromPort == (dataPort ? quint16(p->controlPort + 1) : p->controlPort);
            });
            if (it == m_pending.end()) return;
            Pending& pending = **it;
            // An Accept counts as a refusal when its SSRC is zero or ours, or when the data port
            // answers under another SSRC than the control port did.
            if (e->command == rtpmidi::Command::Reject || e->ssrc == 0 || e->ssrc == m_ssrc ||
                (dataPort && e->ssrc != pending.peerSsrc)) {
                const QHostAddress address = pending.address;
                const quint16 port = pending.controlPort;
                m_pending.erase(it);
                emit inviteFailed(address, port, true);
                return;
            }
            if (!dataPort) {
                // The control port accepted, so the same invitation moves on to the data port with
                // a fresh set of tries. sendInvitation also replaces the retry timer still running
                // for the first stage.
                pending.dataStage = true;
                pending.tries = 0;
                pending.peerName = e->name;
                pending.peerSsrc = e->ssrc;
                sendInvitation(pending);
                return;
            }
            // Built before the erase below, which destroys `pending` and the name in it.
            Peer peer{pending.peerName,  pending.address,  pending.controlPort, e->ssrc, true, false, 0.0,
                      quint16(fromPort), m_scheduler.now()};
            const QHostAddress address = pending.address;
            const quint16 port = pending.controlPort;
            m_pending.erase(it);
            // An entry at the same address and control port under another SSRC is what that
            // session was before it restarted.
            std::erase_if(m_peers, [&](const Peer& p) {
                return p.ssrc != peer.ssrc && p.address.isEqual(peer.address) && p.controlPort == peer.controlPort;
            });
            // A session that had also invited us may already be listed; its entry is overwritten,
            // so it counts as not synced until the next clock exchange.
            if (Peer* known = peerBySsrc(peer.ssrc)) {
                *known = peer;
            } else if (m_peers.size() >= kMaxPeers) {
                // The other side already counts us as joined, so it needs a Bye. If the erase
                // above had removed an entry there would be room, so on this path the list has not
                // changed.
                reply(*m_control, rtpmidi::Command::Bye, 0, address, port);
                emit inviteFailed(address, port, false);
                return;
            } else {
                m_peers.push_back(peer);
            }
            emit peersChanged();
            // Looked up again in m_peers because `peer` is a local copy. The first clock exchange
            // starts now instead of waiting for the sync timer.
            startSync(*peerBySsrc(peer.ssrc));
            break;
        }
        case rtpmidi::Command::Bye: {
            // Only from the port of the session it ends: another sender can't end it with a copied SSRC.
            const auto before = m_peers.size();
            std::erase_if(m_peers, [&](const Peer& p) {
                return p.ssrc == e->ssrc && p.address.isEqual(from) &&
                       fromPort == (dataPort ? p.dataPort : p.controlPort);
            });
            if (m_peers.size() != before) emit peersChanged();
            const auto asked = m_requests.size();
            // A sender that gives up before being answered withdraws its request, but only from
            // the control port it asked from.
            std::erase_if(m_requests, [&](const Request& r) {
                return r.ssrc == e->ssrc && r.address.isEqual(from) && r.controlPort == fromPort && !dataPort;
            });
            if (m_requests.size() != asked) emit requestsChanged();
            break;
        }
        // Clock packets are handled in readData before they get here; one that arrives on the
        // control port is ignored.
        case rtpmidi::Command::Sync:
            break;
    }
}

// Opens a three-packet exchange: count 0 carries our time, the peer adds its own with count 1, and
// handleSync closes it with count 2. The answers also renew lastHeard, so a peer that plays
// nothing is not swept away.
void NetworkMidiSession::startSync(Peer& peer) {
    rtpmidi::Sync s;
    s.ssrc = m_ssrc;
    s.count = 0;
    s.timestamps[0] = nowTicks();
    m_data->writeDatagram(bytes(rtpmidi::encode(s)), peer.address, peer.dataPort);
}

void NetworkMidiSession::syncAll() {
    for (Peer& peer : m_peers)
        if (peer.connected) startSync(peer);
}

void NetworkMidiSession::sweep() {
    // What a sender left unfinished does not stay: half-open joins, silent peers and unanswered requests.
    const double now = m_scheduler.now();
    const auto peers = m_peers.size();
    std::erase_if(m_peers, [&](const Peer& p) {
        // A connected peer may miss kMissedSyncs sync intervals plus a retry interval; a half-open
        // one gets only kHalfOpenSeconds.
        const bool gone = p.connected ? now - p.lastHeard > kMissedSyncs * kSyncIntervalSeconds + kInviteRetrySeconds
                                      : now - p.lastHeard > kHalfOpenSeconds;
        // The goodbye is sent from inside the predicate, which erase_if applies once to each peer,
        // so each one removed gets a single Bye.
        if (gone && m_control) reply(*m_control, rtpmidi::Command::Bye, 0, p.address, p.controlPort);
        return gone;
    });
    if (m_peers.size() != peers) emit peersChanged();
    const auto requests = m_requests.size();
    std::erase_if(m_requests, [&](const Request& r) { return now - r.since > kRequestSeconds; });
    if (m_requests.size() != requests) emit requestsChanged();
}

void NetworkMidiSession::handleSync(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort) {
    auto s = rtpmidi::decodeSync(view(datagram));
    if (!s) return;
    Peer* peer = peerBySsrc(s->ssrc);
    if (!peer || !peer->connected || !peer->address.isEqual(from) || peer->dataPort != fromPort) return;
    peer->lastHeard = m_scheduler.now();
    // From here on the packet is reused as our answer, so it must carry our SSRC; the sender's has
    // already been used to find the peer.
    s->ssrc = m_ssrc;
    // The peer opened this exchange. Our time alone gives no offset yet, so nothing is marked
    // synced until its closing packet arrives.
    if (s->count == 0) {
        s->count = 1;
        s->timestamps[1] = nowTicks();
        m_data->writeDatagram(bytes(rtpmidi::encode(*s)), from, fromPort);
        return;
    }
    const auto t1 = double(s->timestamps[0]), t2 = double(s->timestamps[1]);
    // We opened this exchange: t1 and the third reading are ours, t2 is the peer's. With t1 =
    // 1000, t2 = 5020 and the third at 1040, our midpoint is 1020 and the peer's clock is 4000
    // ticks ahead.
    if (s->count == 1) {
        s->count = 2;
        s->timestamps[2] = nowTicks();
        m_data->writeDatagram(bytes(rtpmidi::encode(*s)), from, fromPort);
        // The peer read its clock halfway through the round trip.
        peer->offsetSeconds = (t2 - (t1 + double(s->timestamps[2])) / 2.0) / rtpmidi::kTicksPerSecond;
    } else {
        const auto t3 = double(s->timestamps[2]);
        // Here the peer opened the exchange, so t1 and t3 are its readings and t2 is ours. The
        // subtraction is reversed to keep the sign: t1 = 5000, t3 = 5040 and t2 = 1020 again give
        // 4000 ticks ahead.
        peer->offsetSeconds = ((t1 + t3) / 2.0 - t2) / rtpmidi::kTicksPerSecond;
    }
    const bool wasSynced = peer->synced;
    peer->synced = true;
    // Only the first sync is announced; later exchanges refine the offset without a signal.
    if (!wasSynced) emit peersChanged();
}

void NetworkMidiSession::send(std::span<const std::uint8_t> message) {
    if (!m_data || message.empty()) return;
    const rtpmidi::TimedCommand command{0, std::vector<std::uint8_t>(message.begin(), message.end())};
    // Encoded once, so all peers get the same packet under the same sequence number. The sequence
    // advances even when nobody is connected. The tick count is cut to its low 32 bits and so
    // wraps around.
    const auto packet = bytes(rtpmidi::encodeMidi(m_sequence++, std::uint32_t(nowTicks()), m_ssrc, {&command, 1}));
    for (const Peer& peer : m_peers)
        if (peer.connected) m_data->writeDatagram(packet, peer.address, peer.dataPort);
}

}  // namespace ov
