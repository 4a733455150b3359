/*
 * Opens every listed port not marked as the program's own and passes what the sources deliver to
 * the delegate. Port signals and scans share the same connect methods, which skip ids they already
 * hold. The main thread adds and removes ports, while a reader thread waits on m_arrival and
 * drains the inputs. m_mutex guards the sources these threads share.
 */
#include "midi/StandaloneMidiInput.h"

#include <array>
#include <cstdio>

namespace ov {

namespace {
constexpr double kReadWaitSeconds = 0.25;  // only bounds how late a closing reader notices quit
}

StandaloneMidiInput::StandaloneMidiInput(MidiPorts& ports, StandaloneMidiInputDelegate* delegate)
    : m_ports(ports), m_delegate(delegate) {
    // Connected without a context object, so Qt won't drop these when this object goes; the
    // destructor needs the handles.
    m_signals.push_back(
        QObject::connect(&ports, &MidiPorts::sourceAdded, [this](const MidiEndpoint& e) { connectSource(e); }));
    m_signals.push_back(
        QObject::connect(&ports, &MidiPorts::sourceRemoved, [this](const MidiEndpoint& e) { disconnectSource(e); }));
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::destinationAdded,
                                         [this](const MidiEndpoint& e) { connectDestination(e); }));
    m_signals.push_back(QObject::connect(&ports, &MidiPorts::destinationRemoved,
                                         [this](const MidiEndpoint& e) { disconnectDestination(e); }));
    m_reader = std::thread([this] { readLoop(); });
    scanExistingDevices();
}

StandaloneMidiInput::~StandaloneMidiInput() {
    for (auto& c : m_signals)
        QObject::disconnect(c);
    // Set before the signal, so that the woken reader sees it and the join needn't wait out the
    // timeout.
    m_quit.store(true);
    m_arrival.signal();
    m_reader.join();
    // The inputs signal m_arrival from the system's MIDI thread: they close before it goes.
    const std::lock_guard lock(m_mutex);
    // Members are destroyed in reverse order and m_arrival is declared after m_sources, so without
    // this it would go first.
    m_sources.clear();
}

void StandaloneMidiInput::setDelegate(StandaloneMidiInputDelegate* delegate) { m_delegate.store(delegate); }

unsigned StandaloneMidiInput::numberOfConnectedDevices() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_sources.size());
}

void StandaloneMidiInput::tell(const std::string& text) {
    if (auto* d = m_delegate.load()) d->event(text);
}

void StandaloneMidiInput::scanExistingDevices() {
    m_ports.rescan();
    for (const auto& e : m_ports.destinations())
        connectDestination(e);
    for (const auto& e : m_ports.sources())
        connectSource(e);
}

void StandaloneMidiInput::connectSource(const MidiEndpoint& endpoint) {
    if (endpoint.ownPort) return;
    {
        // The lock is released before the port is opened, so the reader isn't held up meanwhile.
        const std::lock_guard lock(m_mutex);
        for (const auto& s : m_sources)
            if (s.endpoint.id == endpoint.id) return;
    }
    std::string error;
    auto input = m_ports.openSource(endpoint.id, error);
    if (!input) {
        std::fprintf(stderr, "Error (%s): %s\n", "Connecting to MIDI source", error.c_str());
    } else {
        input->setArrivalSignal(&m_arrival);
    }
    {
        const std::lock_guard lock(m_mutex);
        // A source that failed to open is kept with a null input: it is counted, its removal is
        // reported, and readLoop passes over it.
        m_sources.push_back({endpoint, std::move(input)});
    }
    // Told outside the lock, since a delegate that asks for numberOfConnectedDevices would
    // otherwise deadlock.
    tell("Added a source: " + endpoint.name);
}

void StandaloneMidiInput::disconnectSource(const MidiEndpoint& endpoint) {
    bool removed = false;
    {
        const std::lock_guard lock(m_mutex);
        // Erasing under the lock keeps the reader from using an input while it is destroyed.
        removed = std::erase_if(m_sources, [&](const Source& s) { return s.endpoint.id == endpoint.id; }) > 0;
    }
    if (removed) tell("Removed a source");
}

void StandaloneMidiInput::connectDestination(const MidiEndpoint& endpoint) {
    if (endpoint.ownPort) return;
    for (const auto& d : m_destinations)
        if (d.first.id == endpoint.id) return;
    std::string error;
    m_destinations.emplace_back(endpoint, m_ports.openDestination(endpoint.id, error));
    tell("Added a destination");
}

void StandaloneMidiInput::disconnectDestination(const MidiEndpoint& endpoint) {
    if (std::erase_if(m_destinations, [&](const auto& d) { return d.first.id == endpoint.id; }) > 0)
        tell("Removed a device");
}

void StandaloneMidiInput::sendMidi(std::span<const std::uint8_t> bytes) {
    std::fprintf(stderr, "%s(%u bytes to MIDI)\n", __func__, static_cast<unsigned>(bytes.size()));
    // A destination that fails to send doesn't stop the others.
    for (auto& d : m_destinations)
        if (d.second && !d.second->send(bytes)) std::fprintf(stderr, "Error (%s)\n", "Sending MIDI");
}

void StandaloneMidiInput::readLoop() {
    std::array<MidiMessage, 64> messages;
    while (!m_quit.load()) {
        m_arrival.wait(kReadWaitSeconds);
        // Held while `received` runs, so that callback must not call methods that take m_mutex.
        const std::lock_guard lock(m_mutex);
        // Loaded once, so a whole pass goes to one delegate; with none, the inputs are still
        // drained and the messages dropped.
        auto* d = m_delegate.load();
        for (auto& s : m_sources) {
            if (!s.input) continue;
            for (std::size_t n; (n = s.input->read(messages)) > 0;)
                for (std::size_t i = 0; i < n; ++i)
                    if (d) d->received(messages[i].data(), messages[i].hostTime);
        }
    }
}

}  // namespace ov
