#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/Wakeup.h"
#include "platform/MidiPorts.h"

namespace ov {

/// Told what a StandaloneMidiInput hears. `event` on the main thread; `received` on the input's read thread.
class StandaloneMidiInputDelegate {
public:
    virtual void event(const std::string& text) = 0;
    virtual void received(std::span<const std::uint8_t> bytes, double hostTime) = 0;

protected:
    ~StandaloneMidiInputDelegate() = default;
};

/// A self-contained MIDI client that listens to every source the platform lists and reports every message,
/// and ports coming and going, to one delegate; it sends to every destination. It has no per-endpoint
/// switches and nothing in the application creates it. Main thread, apart from the delegate's `received`.
class StandaloneMidiInput {
public:
    StandaloneMidiInput(MidiPorts& ports, StandaloneMidiInputDelegate* delegate = nullptr);
    ~StandaloneMidiInput();
    StandaloneMidiInput(const StandaloneMidiInput&) = delete;
    StandaloneMidiInput& operator=(const StandaloneMidiInput&) = delete;

    void setDelegate(StandaloneMidiInputDelegate* delegate);
    StandaloneMidiInputDelegate* delegate() const { return m_delegate.load(); }
    unsigned numberOfConnectedDevices() const;

    /// Connects every destination, then every source.
    void scanExistingDevices();
    /// Sends to every destination; logs the size.
    void sendMidi(std::span<const std::uint8_t> bytes);

private:
    struct Source {
        MidiEndpoint endpoint;
        std::unique_ptr<MidiInput> input;
    };
    void connectSource(const MidiEndpoint& endpoint);
    void disconnectSource(const MidiEndpoint& endpoint);
    void connectDestination(const MidiEndpoint& endpoint);
    void disconnectDestination(const MidiEndpoint& endpoint);
    void tell(const std::string& text);
    void readLoop();

    MidiPorts& m_ports;
    std::atomic<StandaloneMidiInputDelegate*> m_delegate;
    mutable std::mutex m_mutex;
    std::vector<Source> m_sources;                                                     // guarded by m_mutex
    std::vector<std::pair<MidiEndpoint, std::unique_ptr<MidiOutput>>> m_destinations;  // main thread
    std::vector<QMetaObject::Connection> m_signals;
    Wakeup m_arrival;
    std::atomic<bool> m_quit{false};
    std::thread m_reader;
};

}  // namespace ov
