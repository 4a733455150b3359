#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <QHostAddress>

#include "base/Wakeup.h"
#include "platform/MidiPorts.h"

namespace ov {

class NetworkMidiService;

/// One endpoint as the MIDI and OSC manager sees it: the platform's description and three switches.
struct MidiConnectionState {
    MidiEndpoint endpoint;
    bool isSource = false;
    bool active = false;      ///< a source is listened to, a destination sent to
    bool allowClock = false;  ///< clock, start, continue, stop and song position pass
    bool allowVoice = false;  ///< channel messages pass
};

/// Receives what the endpoint layer reports. Packets arrive on the endpoint layer's read thread; endpoint
/// changes on the main thread.
class MidiEndpointsDelegate {
public:
    /// `source` is null for the application's own virtual destination. `allowVoice`/`allowClock` are the
    /// source's switches at the time (both true for the virtual destination).
    virtual void midiReceived(const MidiConnectionState* source, std::span<const std::uint8_t> bytes,
                              double hostTime) = 0;
    virtual void sourcesChanged() = 0;
    virtual void destinationsChanged() = 0;

protected:
    ~MidiEndpointsDelegate() = default;
};

/// The platform's MIDI ports as sources and destinations with per-endpoint switches, a virtual source and
/// destination for other programs, and separate sending paths for voice messages and clock. Endpoints coming
/// and going are taken from the port list's signals. Switches, scans and the list: main thread. Sending: the
/// MIDI sender thread. A destination added or removed on the main thread never disturbs a send.
class MidiEndpoints {
public:
    /// How the system's network MIDI session is opened when it is switched on.
    struct NetworkOptions {
        std::string sessionName;  ///< empty: the computer's name
        quint16 port = 0;         ///< 0: the first free pair from 5004 on
        QHostAddress address = QHostAddress::Any;
        bool announce = true;  ///< on the local network, through Avahi
    };

    /// `ports` and `delegate` outlive this object.
    MidiEndpoints(MidiPorts& ports, MidiEndpointsDelegate& delegate, std::string virtualName = "Orvalta");
    ~MidiEndpoints();
    MidiEndpoints(const MidiEndpoints&) = delete;
    MidiEndpoints& operator=(const MidiEndpoints&) = delete;

    /// Snapshots of the lists, in discovery order. Main thread.
    std::vector<MidiConnectionState> sources() const;
    std::vector<MidiConnectionState> destinations() const;
    /// The first endpoint of that name, or false.
    bool findSource(const std::string& name, MidiConnectionState& out) const;
    bool findDestination(const std::string& name, MidiConnectionState& out) const;

    /// Switches of the first endpoint of that name; false when there is none. Main thread.
    bool setSourceActive(const std::string& name, bool active);
    bool setSourceAllow(const std::string& name, bool voice, bool clock);
    bool setDestinationActive(const std::string& name, bool active);
    bool setDestinationAllow(const std::string& name, bool voice, bool clock);

    /// Polls the platform's lists again. Main thread.
    void scanExistingDevices();

    void setUseVirtual(bool on);
    bool useVirtual() const { return m_useVirtual; }
    void setSendVirtualClock(bool on) { m_sendVirtualClock.store(on, std::memory_order_relaxed); }
    bool sendVirtualClock() const { return m_sendVirtualClock.load(std::memory_order_relaxed); }
    /// The system's network MIDI session: while on, it is a source and a destination named kNetworkEndpointName
    /// like the ports, and other computers' sessions may join it. Main thread.
    void enableNetwork(bool on);
    bool isNetworkEnabled() const { return m_networkEnabled; }
    /// The session while it is on and its ports could be bound; null otherwise. Main thread.
    NetworkMidiService* networkSession() const { return m_network.get(); }
    /// Takes effect the next time the session is switched on.
    void setNetworkOptions(NetworkOptions options) { m_networkOptions = std::move(options); }
    /// The names of the other computers' sessions that the user let join; they join again without asking. Main
    /// thread.
    const std::vector<std::string>& trustedHosts() const { return m_trustedHosts; }
    void setTrustedHosts(std::vector<std::string> names);
    void forgetTrustedHost(const std::string& name);
    /// Called on the main thread each time the session is made or goes (one observer: the join prompt).
    void setNetworkObserver(std::function<void()> observer) { m_networkObserver = std::move(observer); }

    static constexpr char kNetworkEndpointId[] = "network:session";
    static constexpr char kNetworkEndpointName[] = "Network Session";

    /// Sender thread: to every active destination that allows voice, and once more from the virtual source.
    void sendBytes(std::span<const std::uint8_t> bytes);
    /// Sender thread: to every active destination that allows clock, and from the virtual source while its clock
    /// is on. The caller sends when the bytes are due.
    void sendClockBytes(std::span<const std::uint8_t> bytes);

private:
    struct Connection;
    void connectSource(const MidiEndpoint& endpoint);
    void disconnectSource(const MidiEndpoint& endpoint);
    void connectDestination(const MidiEndpoint& endpoint);
    void disconnectDestination(const MidiEndpoint& endpoint);
    void applySourceActive(Connection& connection, bool active);
    void applyDestinationActive(Connection& connection, bool active);
    void createVirtualPorts();
    void destroyVirtualPorts();
    void readLoop();

    MidiPorts& m_ports;
    MidiEndpointsDelegate& m_delegate;
    std::string m_virtualName;
    std::vector<std::unique_ptr<Connection>> m_sources;       // guarded by m_sourcesMutex
    std::vector<std::unique_ptr<Connection>> m_destinations;  // guarded by m_destinationsMutex
    mutable std::mutex m_sourcesMutex;
    mutable std::mutex m_destinationsMutex;
    std::unique_ptr<MidiInput> m_virtualInput;    // guarded by m_sourcesMutex
    std::unique_ptr<MidiOutput> m_virtualOutput;  // guarded by m_destinationsMutex
    bool m_useVirtual = false;
    std::atomic<bool> m_sendVirtualClock{true};
    bool m_networkEnabled = false;
    NetworkOptions m_networkOptions;
    std::vector<std::string> m_trustedHosts;
    std::function<void()> m_networkObserver;
    std::unique_ptr<NetworkMidiService> m_network;
    std::vector<QMetaObject::Connection> m_signals;
    Wakeup m_arrival;
    std::atomic<bool> m_quit{false};
    std::thread m_reader;
};

}  // namespace ov
