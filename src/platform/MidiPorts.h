#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Scheduler.h"

namespace ov {

class Wakeup;

/// One MIDI endpoint as the system lists it.
struct MidiEndpoint {
    std::string id;         ///< names the endpoint for opening; stable while it exists ("jack:…", "alsa:…")
    std::string name;       ///< for people
    bool ownPort = false;   ///< one of this application's own ports (its virtual endpoints, its connections)
    bool hardware = false;  ///< a device's port, not another program's
    friend bool operator==(const MidiEndpoint&, const MidiEndpoint&) = default;
};

/// One received message, as it crosses from the receive thread. System-exclusive messages are not kept.
struct MidiMessage {
    static constexpr std::size_t kMaxBytes = 12;
    double hostTime = 0.0;  ///< hostTimeSeconds() at which the message arrived
    std::uint8_t size = 0;
    std::array<std::uint8_t, kMaxBytes> bytes{};
    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};

/// Messages from one opened source, or from the application's virtual destination. The system's MIDI thread
/// pushes them into a ring of fixed size; one reader thread takes them. Closing happens on destruction.
class MidiInput {
public:
    virtual ~MidiInput() = default;
    /// Reader thread: takes up to out.size() waiting messages, oldest first.
    virtual std::size_t read(std::span<MidiMessage> out) = 0;
    /// Messages lost to a full ring or too long for a record. Any thread.
    virtual std::uint64_t dropped() const = 0;
    /// Signalled on the receive thread after each message (never blocks). Set before messages are expected;
    /// the object must outlive this input. Control thread.
    virtual void setArrivalSignal(Wakeup* wakeup) = 0;
    virtual const MidiEndpoint& endpoint() const = 0;
};

/// Sends to one opened destination, or from the application's virtual source to whoever listens to it.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    /// One sending thread at a time. False when the message could not be handed to the system.
    virtual bool send(std::span<const std::uint8_t> bytes) = 0;
    virtual const MidiEndpoint& endpoint() const = 0;
};

/// The machine's MIDI ports through RtMidi, on the ALSA sequencer and on JACK, whichever answer. RtMidi tells
/// nothing of endpoints coming and going, so the lists are polled on the scheduler and the differences given
/// as signals. All members: main thread.
class MidiPorts : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::string clientName = "Orvalta MIDI Client";
        std::string inputPortName = "Orvalta Input Port";
        std::string outputPortName = "Orvalta Output Port";
        double pollIntervalSeconds = 1.0;
        std::size_t ringCapacity = 1024;  ///< messages held for the reader; a power of two
        bool useAlsa = true;
        bool useJack = true;
    };

    explicit MidiPorts(Scheduler& scheduler, QObject* parent = nullptr);
    MidiPorts(Scheduler& scheduler, Options options, QObject* parent = nullptr);
    ~MidiPorts() override;

    /// Whether any MIDI system answers; without one the lists stay empty and opening fails with a message.
    bool available() const;
    /// The systems in use, for people ("ALSA", "JACK").
    std::vector<std::string> systems() const;

    /// As last polled.
    const std::vector<MidiEndpoint>& sources() const { return m_sources; }
    const std::vector<MidiEndpoint>& destinations() const { return m_destinations; }
    /// Polls now and emits what changed; also retries a system that did not answer before.
    void rescan();

    /// Listens to a source (by id); messages reach the returned input's ring.
    std::unique_ptr<MidiInput> openSource(const std::string& id, std::string& error);
    /// Connects the output port to a destination (by id).
    std::unique_ptr<MidiOutput> openDestination(const std::string& id, std::string& error);
    /// A destination other programs can send to, on every system in use.
    std::unique_ptr<MidiInput> createVirtualDestination(const std::string& name, std::string& error);
    /// A source other programs can listen to, on every system in use.
    std::unique_ptr<MidiOutput> createVirtualSource(const std::string& name, std::string& error);

signals:
    void sourceAdded(const ov::MidiEndpoint& endpoint);
    void sourceRemoved(const ov::MidiEndpoint& endpoint);
    void destinationAdded(const ov::MidiEndpoint& endpoint);
    void destinationRemoved(const ov::MidiEndpoint& endpoint);

private:
    struct System;
    void connectSystems();
    System* systemFor(const std::string& id, std::string& portName);
    /// The system and port index of a source's or destination's id; null, with `error` said, when either is gone.
    System* portFor(const std::string& id, bool source, std::string& portName, int& index, std::string& error);

    Scheduler& m_scheduler;
    Options m_options;
    std::vector<std::unique_ptr<System>> m_systems;
    std::vector<MidiEndpoint> m_sources;
    std::vector<MidiEndpoint> m_destinations;
    TimerHandle m_pollTimer;
};

}  // namespace ov

Q_DECLARE_METATYPE(ov::MidiEndpoint)
