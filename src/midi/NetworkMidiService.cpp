/*
 * Runs a network MIDI session on its own thread and links it to the main thread and to the MIDI
 * readers and senders. Work goes in as closures through Worker::post, which a mailbox living on
 * the session's thread runs there. Results leave by two routes: MIDI bytes enter the mutex-guarded
 * Inbound queue that an Input drains, while peers, requests and failures travel as copies through
 * m_mainThread. The constructor blocks until the worker has tried its ports; if none opened, the
 * worker is dropped and the calls that need it return early. Shutdown removes discovery first,
 * then ends the thread, which closes the session itself.
 */
#include "midi/NetworkMidiService.h"

#include <QHostInfo>
#include <QThread>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

#include "base/Clock.h"
#include "base/Wakeup.h"
#include "midi/NetworkMidiDiscovery.h"
#include "midi/NetworkMidiSession.h"
#include "platform/QtScheduler.h"

namespace ov {

/// Messages from the session's thread to the source's reader.
struct NetworkMidiService::Inbound {
    std::mutex mutex;
    std::deque<MidiMessage> messages;  // under mutex
    Wakeup* arrival = nullptr;         // under mutex
    bool attached = false;             // under mutex: an input reads; without one, nothing is kept
    // Atomic so that a reader can ask for the count without the mutex. Opening a new Input does
    // not reset it, so it adds up over the life of the service.
    std::atomic<std::uint64_t> dropped{0};

    /// Session thread.
    void push(const QByteArray& bytes, double hostTime) {
        std::lock_guard lock(mutex);
        // With no reader a message is discarded without counting as dropped; the counter covers
        // only what an attached reader missed.
        if (!attached) return;
        // System-exclusive messages and anything longer than a record are not kept, as from the other sources.
        if (bytes.isEmpty() || std::size_t(bytes.size()) > MidiMessage::kMaxBytes ||
            messages.size() >= kInboundCapacity) {
            // A full queue loses the newest message and keeps the older ones, so the reader still
            // gets an unbroken run up to the point of overflow.
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        MidiMessage m;
        m.hostTime = hostTime;
        m.size = std::uint8_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), m.bytes.begin());
        messages.push_back(m);
        // Signalled with the mutex still held: setArrivalSignal takes the same mutex, so once it
        // has replaced the pointer, no push is still using the old Wakeup.
        if (arrival) arrival->signal();
    }
};

class NetworkMidiService::Input final : public MidiInput {
public:
    Input(std::shared_ptr<Inbound> inbound, MidiEndpoint endpoint)
        : m_inbound(std::move(inbound)), m_endpoint(std::move(endpoint)) {
        std::lock_guard lock(m_inbound->mutex);
        // Starts from an empty queue, so the new reader does not get notes that arrived before it
        // was opened.
        m_inbound->messages.clear();
        m_inbound->attached = true;
    }
    ~Input() override {
        std::lock_guard lock(m_inbound->mutex);
        m_inbound->attached = false;
        m_inbound->arrival = nullptr;
        m_inbound->messages.clear();
    }
    // Takes the oldest messages first, up to the size of `out`, and never waits for more. A return
    // of 0 means the queue is empty or `out` is; when `out` comes back full, more may be waiting.
    std::size_t read(std::span<MidiMessage> out) override {
        std::lock_guard lock(m_inbound->mutex);
        std::size_t n = 0;
        for (; n < out.size() && !m_inbound->messages.empty(); ++n) {
            out[n] = m_inbound->messages.front();
            m_inbound->messages.pop_front();
        }
        return n;
    }
    std::uint64_t dropped() const override { return m_inbound->dropped.load(std::memory_order_relaxed); }
    void setArrivalSignal(Wakeup* wakeup) override {
        std::lock_guard lock(m_inbound->mutex);
        m_inbound->arrival = wakeup;
    }
    const MidiEndpoint& endpoint() const override { return m_endpoint; }

private:
    std::shared_ptr<Inbound> m_inbound;
    MidiEndpoint m_endpoint;
};

/// The session's thread: its event loop, its own scheduler for retries and clock synchronisation, and the mailbox
/// through which the other threads hand it work.
class NetworkMidiService::Worker final : public QThread {
public:
    Worker(NetworkMidiService& owner, quint16 port, QHostAddress address, std::vector<std::string> trusted)
        : m_owner(owner), m_port(port), m_address(std::move(address)), m_trusted(std::move(trusted)) {}
    /// After the thread has ended (the owner waits for it): the lock it let go last makes all it did visible here,
    /// to us and to the thread sanitizer, which can't see through the toolkit's own join.
    ~Worker() override {
        wait();
        const std::lock_guard ended(m_ended);
    }

    /// Starts the thread and waits until the ports are bound; the control port, or 0.
    quint16 begin() {
        // The future must be taken before the thread starts and waited on here: serve fills it
        // only after m_session and m_inbox are set, which is what lets post use both without a
        // lock.
        auto opened = m_opened.get_future();
        start();
        return opened.get();
    }

    /// Any thread, between begin and the end of the thread: runs `work` on the session's thread.
    void post(std::function<void(NetworkMidiSession&)> work) {
        m_inbox->post([this, work = std::move(work)] { work(*m_session); });
    }

protected:
    void run() override {
        serve();
        // Taken as the thread's last act, to pair with the lock in the destructor.
        const std::lock_guard ended(m_ended);
    }

private:
    void serve() {
        QtScheduler scheduler;
        // Created on this thread, along with the scheduler, so that posted work runs in this
        // thread's event loop. It outlives the session, which is reset below before these locals
        // go.
        Mailbox inbox;
        auto session = std::make_unique<NetworkMidiSession>(m_owner.m_name, SystemClock::instance(), scheduler);
        session->setTrustedNames(m_trusted);
        const bool open = session->open(m_port, m_address);
        m_session = session.get();
        m_inbox = &inbox;
        std::shared_ptr<Inbound> inbound = m_owner.m_inbound;
        // The message is stamped with the time it reaches this thread; the signal carries only
        // bytes, so no sender's timestamp gets this far. The lambda holds its own reference to the
        // queue.
        QObject::connect(session.get(), &NetworkMidiSession::midiReceived, session.get(),
                         [inbound](const QByteArray& bytes) { inbound->push(bytes, hostTimeSeconds()); });
        QObject::connect(session.get(), &NetworkMidiSession::peersChanged, session.get(), [this] {
            std::vector<Peer> peers;
            // Half-open peers, which have not yet come through on the data port, are left out. The
            // list is rebuilt whole and moved into the closure, so the main thread never reads the
            // session's own vector.
            for (const auto& p : m_session->peers())
                if (p.connected) peers.push_back(Peer{p.name, p.address, p.controlPort, p.ssrc, p.synced});
            m_owner.m_mainThread.post([owner = &m_owner, peers = std::move(peers)] {
                owner->m_peers = peers;
                emit owner->changed();
            });
        });
        QObject::connect(session.get(), &NetworkMidiSession::requestsChanged, session.get(), [this] {
            std::vector<Request> requests;
            for (const auto& r : m_session->requests())
                requests.push_back(Request{r.name, r.address, r.ssrc});
            m_owner.m_mainThread.post([owner = &m_owner, requests = std::move(requests)] {
                owner->m_requests = requests;
                emit owner->changed();
            });
        });
        QObject::connect(session.get(), &NetworkMidiSession::inviteFailed, session.get(),
                         [this](const QHostAddress& address, quint16 port, bool refused) {
                             const QString where = address.toString() + ':' + QString::number(port);
                             m_owner.m_mainThread.post([owner = &m_owner, where, refused] {
                                 owner->m_lastError =
                                     refused ? NetworkMidiService::tr("%1 refused to join the session.").arg(where)
                                             : NetworkMidiService::tr("%1 did not answer.").arg(where);
                                 emit owner->changed();
                             });
                         });
        // Releases begin(). With 0 the event loop is never entered and the thread runs straight to
        // its end, which the owner's constructor waits for.
        m_opened.set_value(open ? session->controlPort() : 0);
        if (open) exec();
        // Goodbye to every peer, from this thread, before the sockets go.
        session.reset();
        // Cleared only after the reset: the session's destructor closes it and emits peersChanged,
        // and the handler above still reads m_session then.
        m_session = nullptr;
    }

    NetworkMidiService& m_owner;
    quint16 m_port;
    QHostAddress m_address;
    std::vector<std::string> m_trusted;
    std::promise<quint16> m_opened;
    NetworkMidiSession* m_session = nullptr;  // the thread's own, set before begin returns
    Mailbox* m_inbox = nullptr;               // likewise
    std::mutex m_ended;
};

class NetworkMidiService::Output final : public MidiOutput {
public:
    Output(Worker& worker, MidiEndpoint endpoint) : m_worker(worker), m_endpoint(std::move(endpoint)) {}
    // The bytes are copied because the span need not outlive the call. True means the message was
    // queued for the session's thread, not that a peer received it.
    bool send(std::span<const std::uint8_t> bytes) override {
        m_worker.post([message = std::vector<std::uint8_t>(bytes.begin(), bytes.end())](NetworkMidiSession& s) {
            s.send(message);
        });
        return true;
    }
    const MidiEndpoint& endpoint() const override { return m_endpoint; }

private:
    Worker& m_worker;
    MidiEndpoint m_endpoint;
};

NetworkMidiService::NetworkMidiService(std::string name, quint16 port, const QHostAddress& address, bool announce,
                                       std::vector<std::string> trusted, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_inbound(std::make_shared<Inbound>()) {
    // The thread reads m_name and m_inbound as it starts, so both must be set by the initializer
    // list before this.
    m_worker = std::make_unique<Worker>(*this, port, address, std::move(trusted));
    m_port = m_worker->begin();
    if (!m_port) {
        m_worker->wait();
        m_worker.reset();
        m_lastError = tr("No network ports were free for the session.");
        return;
    }
    if (announce) {
        // Announces the port really bound, not the one asked for, which may have been 0.
        m_discovery = std::make_unique<NetworkMidiDiscovery>(QString::fromStdString(m_name), m_port);
        connect(m_discovery.get(), &NetworkMidiDiscovery::changed, this, &NetworkMidiService::changed);
    }
}

NetworkMidiService::~NetworkMidiService() {
    m_discovery.reset();
    if (m_worker) {
        m_worker->quit();
        // Waits while the members are still alive, because the closing session posts its last peer
        // list through m_mainThread.
        m_worker->wait();
    }
}

void NetworkMidiService::connectTo(const QString& host, quint16 port) {
    if (!m_worker) return;
    m_lastError.clear();
    const QString trimmed = host.trimmed();
    m_worker->post([this, trimmed, port](NetworkMidiSession& session) {
        // A literal address, IPv4 or IPv6, is invited at once. Anything else is looked up without
        // blocking the session's thread, with the session as context so that an answer arriving
        // after its end is not delivered.
        if (QHostAddress address; address.setAddress(trimmed)) {
            session.invite(address, port);
            return;
        }
        QHostInfo::lookupHost(trimmed, &session, [this, &session, trimmed, port](const QHostInfo& info) {
            for (const QHostAddress& a : info.addresses()) {
                // Only the first IPv4 address is invited. A host that resolves to IPv6 addresses
                // alone falls through to the not-found message.
                if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
                session.invite(a, port);
                return;
            }
            m_mainThread.post([this, trimmed] {
                m_lastError = tr("\"%1\" was not found on the network.").arg(trimmed);
                emit changed();
            });
        });
    });
}

void NetworkMidiService::disconnectFrom(std::uint32_t ssrc) {
    if (!m_worker) return;
    m_worker->post([ssrc](NetworkMidiSession& session) { session.leave(ssrc); });
}

void NetworkMidiService::answerRequest(const Request& request, bool allow) {
    if (!m_worker) return;
    const std::uint32_t ssrc = request.ssrc;
    m_worker->post([ssrc, allow](NetworkMidiSession& session) { session.answerRequest(ssrc, allow); });
    // Taken off this copy at once so the user does not see an answered request linger; the
    // session's next requestsChanged replaces the whole list anyway.
    std::erase_if(m_requests, [&](const Request& r) { return r.ssrc == ssrc; });
    if (allow) emit hostTrusted(QString::fromStdString(request.name));
    emit changed();
}

void NetworkMidiService::setTrustedNames(std::vector<std::string> names) {
    if (!m_worker) return;
    m_worker->post([names = std::move(names)](NetworkMidiSession& session) { session.setTrustedNames(names); });
}

// The pointer leads into m_peers and is good only until the next peer list from the worker
// replaces that vector.
const NetworkMidiService::Peer* NetworkMidiService::peerNamed(const QString& name) const {
    const std::string n = name.toStdString();
    const auto it = std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.name == n; });
    return it == m_peers.end() ? nullptr : &*it;
}

std::unique_ptr<MidiInput> NetworkMidiService::openInput(const MidiEndpoint& endpoint) {
    if (!m_worker) return nullptr;
    return std::make_unique<Input>(m_inbound, endpoint);
}

std::unique_ptr<MidiOutput> NetworkMidiService::openOutput(const MidiEndpoint& endpoint) {
    if (!m_worker) return nullptr;
    // The output keeps a plain reference to the worker, hence the rule that outputs go before the
    // service does.
    return std::make_unique<Output>(*m_worker, endpoint);
}

}  // namespace ov
