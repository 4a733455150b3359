/*
 * Keeps the lists of MIDI sources and destinations, opens and closes their ports, and moves
 * messages between them and the delegate or sender. Port-list signals and scans change the lists;
 * activating a connection opens its port. Inputs signal m_arrival, which wakes a reader thread
 * that drains them into the delegate, while sends go to the outputs on the caller's thread.
 * m_sourcesMutex guards the sources and the virtual input, m_destinationsMutex the destinations
 * and the virtual output. An optional network session is listed as one more endpoint on both
 * sides.
 */
#include "midi/MidiEndpoints.h"

#include <QSysInfo>

#include <array>

#include "midi/NetworkMidiService.h"

namespace ov {

struct MidiEndpoints::Connection {
    MidiConnectionState state;
    std::unique_ptr<MidiInput> input;    // sources while active
    std::unique_ptr<MidiOutput> output;  // destinations while active
};

namespace {
constexpr double kReadWaitSeconds = 0.25;  // only bounds how late a closing reader notices quit
}

// The handlers are connected before the scan so that ports found by its rescan reach them. The
// delegate is called from the handlers, the reader and the scan, so it must be ready for calls
// before this constructor returns.
MidiEndpoints::MidiEndpoints(MidiPorts& ports, MidiEndpointsDelegate& delegate, std::string virtualName)
    : m_ports(ports), m_delegate(delegate), m_virtualName(std::move(virtualName)) {
    // No receiver object is given, so Qt does not end these connections when this object dies; the
    // handles are kept for the destructor. The delegate is told after connectSource has released
    // the lock, so it can ask for the lists.
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::sourceAdded, [this](const MidiEndpoint& e) {
        connectSource(e);
        m_delegate.sourcesChanged();
    }));
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::sourceRemoved, [this](const MidiEndpoint& e) {
        disconnectSource(e);
        m_delegate.sourcesChanged();
    }));
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::destinationAdded, [this](const MidiEndpoint& e) {
        connectDestination(e);
        m_delegate.destinationsChanged();
    }));
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::destinationRemoved, [this](const MidiEndpoint& e) {
        disconnectDestination(e);
        m_delegate.destinationsChanged();
    }));
    m_reader = std::thread([this] { readLoop(); });
    setUseVirtual(true);
    scanExistingDevices();
}

// Port signals are cut first so that no handler changes the lists during the teardown. The quit
// flag is set before the signal, so the reader woken by it finds the flag.
MidiEndpoints::~MidiEndpoints() {
    for (auto& c : m_signals)
        QObject::disconnect(c);
    enableNetwork(false);
    m_quit.store(true);
    m_arrival.signal();
    m_reader.join();
    // The inputs signal m_arrival from the system's MIDI thread: they close before it goes.
    destroyVirtualPorts();
    const std::lock_guard lock(m_sourcesMutex);
    m_sources.clear();
}

// The delegate runs with m_sourcesMutex held, so a slow midiReceived holds up calls that list or
// change sources. The state pointer it gets is good only during the call, since the connection may
// be erased once the lock is free. allowVoice and allowClock are not tested here; they travel with
// the state.
void MidiEndpoints::readLoop() {
    std::array<MidiMessage, 64> messages;
    while (!m_quit.load()) {
        m_arrival.wait(kReadWaitSeconds);
        const std::lock_guard lock(m_sourcesMutex);
        // Repeats the read until it returns 0, so a burst larger than the 64-message buffer is
        // taken in one wake-up. A null source stands for the virtual input, which has no
        // connection state.
        auto drain = [&](MidiInput& input, const MidiConnectionState* source) {
            for (std::size_t n; (n = input.read(messages)) > 0;)
                for (std::size_t i = 0; i < n; ++i)
                    m_delegate.midiReceived(source, messages[i].data(), messages[i].hostTime);
        };
        if (m_virtualInput) drain(*m_virtualInput, nullptr);
        for (auto& c : m_sources)
            if (c->input && c->state.active) drain(*c->input, &c->state);
    }
}

namespace {

// Sources and destinations are kept alike: a list of connections under the side's own lock.

template <typename List>
auto* connectionNamed(List& list, const std::string& name) {
    for (auto& c : list)
        if (c->state.endpoint.name == name) return c.get();
    // The cast gives both returns the same pointer type, which the auto* return type needs; a bare
    // nullptr would not compile. With equal names the first in the list wins.
    return static_cast<decltype(list.front().get())>(nullptr);
}

template <typename List>
std::vector<MidiConnectionState> statesOf(const List& list) {
    std::vector<MidiConnectionState> out;
    for (const auto& c : list)
        out.push_back(c->state);
    return out;
}

template <typename List>
bool findState(const List& list, const std::string& name, MidiConnectionState& out) {
    const auto* c = connectionNamed(list, name);
    if (c) out = c->state;
    return c != nullptr;
}

template <typename List>
bool setAllowed(List& list, const std::string& name, bool voice, bool clock) {
    auto* c = connectionNamed(list, name);
    if (!c) return false;
    c->state.allowVoice = voice;
    c->state.allowClock = clock;
    return true;
}

// Endpoints are told apart by id here and in removeConnection, but by name in the lookups. An id
// already listed is left as it is, so repeated reports keep its state and open port.
template <typename List>
void addConnection(List& list, const MidiEndpoint& endpoint, bool isSource) {
    for (const auto& c : list)
        if (c->state.endpoint.id == endpoint.id) return;
    auto c = std::make_unique<typename List::value_type::element_type>();
    c->state.endpoint = endpoint;
    c->state.isSource = isSource;
    list.push_back(std::move(c));
}

template <typename List>
void removeConnection(List& list, const MidiEndpoint& endpoint) {
    std::erase_if(list, [&](const auto& c) { return c->state.endpoint.id == endpoint.id; });
}

}  // namespace

std::vector<MidiConnectionState> MidiEndpoints::sources() const {
    const std::lock_guard lock(m_sourcesMutex);
    return statesOf(m_sources);
}

std::vector<MidiConnectionState> MidiEndpoints::destinations() const {
    const std::lock_guard lock(m_destinationsMutex);
    return statesOf(m_destinations);
}

bool MidiEndpoints::findSource(const std::string& name, MidiConnectionState& out) const {
    const std::lock_guard lock(m_sourcesMutex);
    return findState(m_sources, name, out);
}

bool MidiEndpoints::findDestination(const std::string& name, MidiConnectionState& out) const {
    const std::lock_guard lock(m_destinationsMutex);
    return findState(m_destinations, name, out);
}

// The caller holds m_sourcesMutex. When the port cannot be opened, active stays set with a null
// input, and readLoop passes over it.
void MidiEndpoints::applySourceActive(Connection& c, bool active) {
    if (c.state.active == active) return;
    c.state.active = active;
    if (!active) {
        c.input.reset();
        return;
    }
    std::string error;
    if (c.state.endpoint.id == kNetworkEndpointId)
        c.input = m_network ? m_network->openInput(c.state.endpoint) : nullptr;
    else
        c.input = m_ports.openSource(c.state.endpoint.id, error);
    // Without the signal the reader could notice this input's messages only when its wait ends, up
    // to 0.25 s late.
    if (c.input) c.input->setArrivalSignal(&m_arrival);
}

void MidiEndpoints::applyDestinationActive(Connection& c, bool active) {
    if (c.state.active == active) return;
    c.state.active = active;
    if (!active) {
        c.output.reset();
        return;
    }
    std::string error;
    if (c.state.endpoint.id == kNetworkEndpointId)
        c.output = m_network ? m_network->openOutput(c.state.endpoint) : nullptr;
    else
        c.output = m_ports.openDestination(c.state.endpoint.id, error);
}

// The lock covers the opening and closing too, so the reader is never inside an input while it is
// destroyed.
bool MidiEndpoints::setSourceActive(const std::string& name, bool active) {
    const std::lock_guard lock(m_sourcesMutex);
    Connection* c = connectionNamed(m_sources, name);
    if (c) applySourceActive(*c, active);
    return c != nullptr;
}

bool MidiEndpoints::setSourceAllow(const std::string& name, bool voice, bool clock) {
    const std::lock_guard lock(m_sourcesMutex);
    return setAllowed(m_sources, name, voice, clock);
}

bool MidiEndpoints::setDestinationActive(const std::string& name, bool active) {
    const std::lock_guard lock(m_destinationsMutex);
    Connection* c = connectionNamed(m_destinations, name);
    if (c) applyDestinationActive(*c, active);
    return c != nullptr;
}

bool MidiEndpoints::setDestinationAllow(const std::string& name, bool voice, bool clock) {
    const std::lock_guard lock(m_destinationsMutex);
    return setAllowed(m_destinations, name, voice, clock);
}

void MidiEndpoints::connectSource(const MidiEndpoint& endpoint) {
    if (endpoint.ownPort) return;
    const std::lock_guard lock(m_sourcesMutex);
    addConnection(m_sources, endpoint, true);
}

void MidiEndpoints::disconnectSource(const MidiEndpoint& endpoint) {
    const std::lock_guard lock(m_sourcesMutex);
    removeConnection(m_sources, endpoint);
}

void MidiEndpoints::connectDestination(const MidiEndpoint& endpoint) {
    if (endpoint.ownPort) return;
    const std::lock_guard lock(m_destinationsMutex);
    addConnection(m_destinations, endpoint, false);
}

void MidiEndpoints::disconnectDestination(const MidiEndpoint& endpoint) {
    const std::lock_guard lock(m_destinationsMutex);
    removeConnection(m_destinations, endpoint);
}

void MidiEndpoints::scanExistingDevices() {
    // The port list emits what changed, which reaches the handlers above; endpoints already listed are then
    // taken from it directly, so that a first scan finds the ports that were there before this object.
    m_ports.rescan();
    bool changedSources = false, changedDestinations = false;
    for (const auto& e : m_ports.destinations()) {
        MidiConnectionState s;
        if (!e.ownPort && !findDestination(e.name, s)) {
            connectDestination(e);
            changedDestinations = true;
        }
    }
    for (const auto& e : m_ports.sources()) {
        MidiConnectionState s;
        if (!e.ownPort && !findSource(e.name, s)) {
            connectSource(e);
            changedSources = true;
        }
    }
    if (changedDestinations) m_delegate.destinationsChanged();
    if (changedSources) m_delegate.sourcesChanged();
}

void MidiEndpoints::enableNetwork(bool on) {
    // Returns only when both the switch and the session already agree with the request; a flag
    // left on without a session still goes on to create one.
    if (on == m_networkEnabled && (m_network != nullptr) == on) return;
    m_networkEnabled = on;
    // Not a device's port: like another program's, the session starts unheard, and its notes come in only once the
    // user lets them in, so a computer on the network plays nothing into the program unasked.
    const MidiEndpoint endpoint{kNetworkEndpointId, kNetworkEndpointName, false, false};
    if (!on) {
        if (!m_network) return;
        // The session's input and output go before the session, each under its side's lock, so that neither the
        // reader nor a send is inside them then.
        disconnectSource(endpoint);
        disconnectDestination(endpoint);
        m_network.reset();
        if (m_networkObserver) m_networkObserver();
        return;
    }
    std::string name = m_networkOptions.sessionName;
    if (name.empty()) name = QSysInfo::machineHostName().toStdString();
    if (name.empty()) name = m_virtualName;
    m_network = std::make_unique<NetworkMidiService>(name, m_networkOptions.port, m_networkOptions.address,
                                                     m_networkOptions.announce, m_trustedHosts);
    // The session is the context object, so this connection ends with it. The list is copied,
    // extended only by a name it lacks and put through setTrustedHosts, which bounds it and hands
    // it back to the session.
    QObject::connect(m_network.get(), &NetworkMidiService::hostTrusted, m_network.get(), [this](const QString& host) {
        std::vector<std::string> names = m_trustedHosts;
        if (std::find(names.begin(), names.end(), host.toStdString()) == names.end())
            names.push_back(host.toStdString());
        setTrustedHosts(std::move(names));
    });
    if (m_networkObserver) m_networkObserver();
    // A session that could not bind its ports stays listed as nothing; the switch stays the user's choice.
    if (!m_network->isOpen()) return;
    connectSource(endpoint);
    connectDestination(endpoint);
}

void MidiEndpoints::setTrustedHosts(std::vector<std::string> names) {
    // Bounded like any list a file gives: a name is a session's, and a few dozen are more than a studio has.
    constexpr std::size_t kMaxTrusted = 64;
    // Empty names go before the cut, so they take up no places: 70 names with 3 empty become 67,
    // and the first 64 stay. A name appended to a full list is the one dropped.
    std::erase_if(names, [](const std::string& n) { return n.empty(); });
    if (names.size() > kMaxTrusted) names.resize(kMaxTrusted);
    m_trustedHosts = std::move(names);
    if (m_network) m_network->setTrustedNames(m_trustedHosts);
}

void MidiEndpoints::forgetTrustedHost(const std::string& name) {
    std::vector<std::string> names = m_trustedHosts;
    std::erase(names, name);
    setTrustedHosts(std::move(names));
}

void MidiEndpoints::setUseVirtual(bool on) {
    if (on == m_useVirtual) return;
    m_useVirtual = on;
    destroyVirtualPorts();
    if (on) createVirtualPorts();
}

// A virtual destination is what other programs send to, so it serves as the input here, and the
// virtual source as the output. Both are created without a lock and moved in under their side's
// lock, so the reader first sees the input with its signal already set.
void MidiEndpoints::createVirtualPorts() {
    std::string error;
    auto input = m_ports.createVirtualDestination(m_virtualName, error);
    if (input) input->setArrivalSignal(&m_arrival);
    auto output = m_ports.createVirtualSource(m_virtualName, error);
    {
        const std::lock_guard lock(m_sourcesMutex);
        m_virtualInput = std::move(input);
    }
    const std::lock_guard lock(m_destinationsMutex);
    m_virtualOutput = std::move(output);
}

// The two locks are taken in turn, never together, and each waits out a read or send in progress
// before its port is destroyed.
void MidiEndpoints::destroyVirtualPorts() {
    {
        const std::lock_guard lock(m_sourcesMutex);
        m_virtualInput.reset();
    }
    const std::lock_guard lock(m_destinationsMutex);
    m_virtualOutput.reset();
}

// The lock is held through the sends, so an output cannot be closed halfway. The virtual output
// has no connection state and gets the bytes whatever the flags of the others.
void MidiEndpoints::sendBytes(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(m_destinationsMutex);
    for (auto& c : m_destinations)
        if (c->state.active && c->state.allowVoice && c->output) c->output->send(bytes);
    if (m_virtualOutput) m_virtualOutput->send(bytes);
}

// Clock follows allowClock instead of allowVoice, and the virtual output also needs
// m_sendVirtualClock. Relaxed order is enough because the flag only decides this one send.
void MidiEndpoints::sendClockBytes(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(m_destinationsMutex);
    for (auto& c : m_destinations)
        if (c->state.active && c->state.allowClock && c->output) c->output->send(bytes);
    if (m_virtualOutput && m_sendVirtualClock.load(std::memory_order_relaxed)) m_virtualOutput->send(bytes);
}

}  // namespace ov
