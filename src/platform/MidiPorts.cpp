#include "platform/MidiPorts.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <regex>

#include "base/Clock.h"
#include "base/RingBuffer.h"
#include "base/Wakeup.h"
#include "platform/JackProgramEnd.h"
#include "platform/JackQuiet.h"

namespace ov {

namespace {

/// The system's own stamps (RtMidi hands only the time since the previous message) are trusted while they stay
/// this close to the arrival time; otherwise the arrival time is taken.
constexpr double kStampSlack = 0.005;

/// A JACK client without ports that tells when the server goes away; RtMidi's own clients never do. Opened
/// quietly, since the JACK library and RtMidi both print when there is no server, and that is asked every
/// poll while there is none.
class JackWatch {
public:
    JackWatch() = default;
    JackWatch(const JackWatch&) = delete;
    JackWatch& operator=(const JackWatch&) = delete;
    ~JackWatch() { close(); }

    bool open(const std::string& clientName) {
        silenceJackLibrary();
        if (!jackServerMayAnswer()) return false;
        jack_status_t status{};
        m_client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (!m_client) return false;
        m_gone.store(false);
        jack_on_shutdown(
            m_client, [](void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); }, &m_gone);
        jack_activate(m_client);
        return true;
    }
    void close() {
        // Closing a client whose server has gone crashes inside the JACK library: it is left behind.
        if (m_client && !leftOpen()) jack_client_close(m_client);
        m_client = nullptr;
    }
    /// The server shut down or dropped us. Any thread.
    bool gone() const { return m_gone.load(); }
    /// The clients on this server are not to be closed: the server has gone, or the program is ending (see
    /// JackProgramEnd.h). Any thread.
    bool leftOpen() const { return gone() || jackClientsLeftOpen(); }
    /// Whether a port (by its full name) belongs to a device rather than to a program. Main thread.
    bool physical(const std::string& portName) const {
        if (!m_client || gone()) return false;
        const jack_port_t* port = jack_port_by_name(m_client, portName.c_str());
        return port && (jack_port_flags(port) & JackPortIsPhysical) != 0;
    }

private:
    jack_client_t* m_client = nullptr;
    std::atomic<bool> m_gone{false};
};

void quietErrors(RtMidiError::Type, const std::string&, void* failed) {
    if (failed) static_cast<std::atomic<bool>*>(failed)->store(true, std::memory_order_relaxed);
}

/// One message source inside an input: an RtMidi input object and the ring its callback fills.
struct Receiver {
    Receiver(std::size_t capacity, std::shared_ptr<const JackWatch> watch)
        : ring(capacity), serverWatch(std::move(watch)) {}
    ~Receiver() {
        if (!in) return;
        in->cancelCallback();
        if (serverWatch && serverWatch->gone()) {
            // Closing a port of a JACK server that has gone crashes inside the JACK library; the object is
            // left behind instead (its threads ended with the server, so nothing calls back).
            (void)in.release();
            return;
        }
        if (serverWatch && jackClientsLeftOpen()) {
            // Its client stays open to the process's end; with the callback cancelled it no longer calls back.
            keepUntilProcessEnd(std::shared_ptr<RtMidiIn>(std::move(in)));
            keepUntilProcessEnd(serverWatch);
            return;
        }
        in->closePort();
    }

    static void onMessage(double delta, std::vector<unsigned char>* message, void* user) {
        auto& self = *static_cast<Receiver*>(user);
        const double now = hostTimeSeconds();
        double stamp = self.lastStamp + delta;
        if (self.lastStamp == 0.0 || stamp > now || now - stamp > kStampSlack) stamp = now;
        self.lastStamp = stamp;
        if (!message || message->empty() || message->size() > MidiMessage::kMaxBytes) {
            self.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        MidiMessage record;
        record.hostTime = stamp;
        record.size = static_cast<std::uint8_t>(message->size());
        std::copy(message->begin(), message->end(), record.bytes.begin());
        if (!self.ring.push(record)) self.dropped.fetch_add(1, std::memory_order_relaxed);
        if (Wakeup* wakeup = self.wakeup.load(std::memory_order_acquire)) wakeup->signal();
    }

    RingBuffer<MidiMessage> ring;
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<Wakeup*> wakeup{nullptr};
    double lastStamp = 0.0;  // receive thread only
    std::atomic<bool> failed{false};
    std::shared_ptr<const JackWatch> serverWatch;  // JACK only
    std::unique_ptr<RtMidiIn> in;                  // last, so that it closes before the ring goes
};

class RtMidiInputImpl final : public MidiInput {
public:
    explicit RtMidiInputImpl(MidiEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}
    std::size_t read(std::span<MidiMessage> out) override {
        std::size_t taken = 0;
        for (auto& receiver : m_receivers)
            taken += receiver->ring.read(out.subspan(taken));
        return taken;
    }
    std::uint64_t dropped() const override {
        std::uint64_t total = 0;
        for (const auto& receiver : m_receivers)
            total += receiver->dropped.load(std::memory_order_relaxed);
        return total;
    }
    void setArrivalSignal(Wakeup* wakeup) override {
        for (auto& receiver : m_receivers)
            receiver->wakeup.store(wakeup, std::memory_order_release);
    }
    const MidiEndpoint& endpoint() const override { return m_endpoint; }

    std::vector<std::unique_ptr<Receiver>> m_receivers;

private:
    MidiEndpoint m_endpoint;
};

class RtMidiOutputImpl final : public MidiOutput {
public:
    explicit RtMidiOutputImpl(MidiEndpoint endpoint) : m_endpoint(std::move(endpoint)) {}
    ~RtMidiOutputImpl() override {
        for (std::size_t i = 0; i < m_outs.size(); ++i) {
            if (m_watches[i] && m_watches[i]->gone()) {
                (void)m_outs[i].release();  // as for inputs: the JACK library crashes on closing it
            } else if (m_watches[i] && jackClientsLeftOpen()) {
                keepUntilProcessEnd(std::shared_ptr<RtMidiOut>(std::move(m_outs[i])));
                keepUntilProcessEnd(m_watches[i]);
            } else {
                m_outs[i]->closePort();
            }
        }
    }
    void add(std::unique_ptr<RtMidiOut> out, std::shared_ptr<const JackWatch> watch) {
        m_outs.push_back(std::move(out));
        m_watches.push_back(std::move(watch));
    }
    bool send(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) return false;
        m_failed.store(false, std::memory_order_relaxed);
        for (auto& out : m_outs)
            out->sendMessage(bytes.data(), bytes.size());
        return !m_failed.load(std::memory_order_relaxed);
    }
    const MidiEndpoint& endpoint() const override { return m_endpoint; }

    std::vector<std::unique_ptr<RtMidiOut>> m_outs;
    std::vector<std::shared_ptr<const JackWatch>> m_watches;  // one for each output; null for ALSA
    std::atomic<bool> m_failed{false};

private:
    MidiEndpoint m_endpoint;
};

}  // namespace

/// One MIDI system (ALSA sequencer or JACK) and the two idle RtMidi objects that list its ports.
struct MidiPorts::System {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    std::string tag;    // id prefix
    std::string label;  // for people
    std::unique_ptr<RtMidiIn> lister;
    std::unique_ptr<RtMidiOut> outLister;
    std::atomic<bool> failed{false};
    std::shared_ptr<JackWatch> watch;  // JACK only

    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    ~System() {
        if (jackClientsLeftOpen()) disconnect();
    }

    bool connected() const { return lister && outLister; }

    void disconnect() {
        if (lost()) {
            // Their JACK clients died with the server and cannot be closed (see JackWatch::close).
            (void)lister.release();
            (void)outLister.release();
        } else if (watch && jackClientsLeftOpen()) {
            keepUntilProcessEnd(std::shared_ptr<RtMidiIn>(std::move(lister)));
            keepUntilProcessEnd(std::shared_ptr<RtMidiOut>(std::move(outLister)));
            keepUntilProcessEnd(watch);
        }
        lister.reset();
        outLister.reset();
        watch.reset();
    }

    /// A system that was connected and has gone since (a JACK server that stopped).
    bool lost() const { return watch && watch->gone(); }

    /// Creates the listing objects; false when the system does not answer.
    bool connect(const std::string& clientName) {
        if (api == RtMidi::UNIX_JACK) {
            auto newWatch = std::make_shared<JackWatch>();
            if (!newWatch->open(clientName)) return false;
            watch = std::move(newWatch);
        }
        try {
            auto in = std::make_unique<RtMidiIn>(api, clientName);
            in->setErrorCallback(quietErrors, &failed);
            auto out = std::make_unique<RtMidiOut>(api, clientName);
            out->setErrorCallback(quietErrors, &failed);
            failed.store(false);
            in->getPortCount();
            out->getPortCount();
            if (failed.load()) {  // JACK without a server warns here instead of failing
                watch.reset();
                return false;
            }
            lister = std::move(in);
            outLister = std::move(out);
            return true;
        } catch (const RtMidiError&) {
            watch.reset();
            return false;
        }
    }

    template <typename Port>
    static std::vector<std::string> portNames(Port& port) {
        std::vector<std::string> names;
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(port.getPortName(i));
        return names;
    }

    /// The index of a port by its full name right now, or -1.
    template <typename Port>
    static int indexOf(Port& port, const std::string& name) {
        const auto names = portNames(port);
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }

    MidiEndpoint endpointFor(const std::string& portName, const std::string& clientName) const {
        MidiEndpoint endpoint;
        endpoint.id = tag + ":" + portName;
        endpoint.name = portName;
        if (api == RtMidi::LINUX_ALSA) {
            // "Client:Port 20:0": the numbers are the sequencer's address, of no use to people.
            static const std::regex address(R"( \d+:\d+$)");
            endpoint.name = std::regex_replace(portName, address, "");
        }
        endpoint.ownPort = portName.rfind(clientName, 0) == 0;
        if (api == RtMidi::LINUX_ALSA) {
            // Clients below 128 are the kernel's, that is devices; its through port is no device.
            static const std::regex client(R"( (\d+):\d+$)");
            std::smatch match;
            endpoint.hardware = std::regex_search(portName, match, client) && std::stoi(match[1].str()) < 128 &&
                                portName.rfind("Midi Through", 0) != 0;
        } else if (watch) {
            endpoint.hardware = watch->physical(portName);
        }
        return endpoint;
    }
};

MidiPorts::MidiPorts(Scheduler& scheduler, QObject* parent) : MidiPorts(scheduler, Options{}, parent) {}

MidiPorts::MidiPorts(Scheduler& scheduler, Options options, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_options(std::move(options)) {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    const auto has = [&](RtMidi::Api api) {
        return std::find(compiled.begin(), compiled.end(), api) != compiled.end();
    };
    const auto add = [this](RtMidi::Api api, const char* tag, const char* label) {
        auto system = std::make_unique<System>();
        system->api = api;
        system->tag = tag;
        system->label = label;
        m_systems.push_back(std::move(system));
    };
    if (m_options.useAlsa && has(RtMidi::LINUX_ALSA)) add(RtMidi::LINUX_ALSA, "alsa", "ALSA");
    if (m_options.useJack && has(RtMidi::UNIX_JACK)) add(RtMidi::UNIX_JACK, "jack", "JACK");
    rescan();
    m_pollTimer = m_scheduler.callEvery(m_options.pollIntervalSeconds, [this] { rescan(); });
}

MidiPorts::~MidiPorts() = default;

void MidiPorts::connectSystems() {
    for (auto& system : m_systems) {
        if (system->lost()) system->disconnect();
        if (!system->connected()) system->connect(m_options.clientName);
    }
}

bool MidiPorts::available() const {
    return std::any_of(m_systems.begin(), m_systems.end(), [](const auto& s) { return s->connected(); });
}

std::vector<std::string> MidiPorts::systems() const {
    std::vector<std::string> labels;
    for (const auto& system : m_systems) {
        if (system->connected()) labels.push_back(system->label);
    }
    return labels;
}

void MidiPorts::rescan() {
    connectSystems();
    std::vector<MidiEndpoint> sources;
    std::vector<MidiEndpoint> destinations;
    for (auto& system : m_systems) {
        if (!system->connected()) continue;
        for (const auto& name : System::portNames(*system->lister)) {
            sources.push_back(system->endpointFor(name, m_options.clientName));
        }
        for (const auto& name : System::portNames(*system->outLister)) {
            destinations.push_back(system->endpointFor(name, m_options.clientName));
        }
    }
    const auto notify = [this](const std::vector<MidiEndpoint>& before, const std::vector<MidiEndpoint>& after,
                               auto removed, auto added) {
        const auto known = [](const std::vector<MidiEndpoint>& list, const MidiEndpoint& e) {
            return std::any_of(list.begin(), list.end(), [&](const MidiEndpoint& x) { return x.id == e.id; });
        };
        for (const auto& e : before) {
            if (!known(after, e)) emit(this->*removed)(e);
        }
        for (const auto& e : after) {
            if (!known(before, e)) emit(this->*added)(e);
        }
    };
    const auto oldSources = std::exchange(m_sources, sources);
    const auto oldDestinations = std::exchange(m_destinations, destinations);
    notify(oldSources, m_sources, &MidiPorts::sourceRemoved, &MidiPorts::sourceAdded);
    notify(oldDestinations, m_destinations, &MidiPorts::destinationRemoved, &MidiPorts::destinationAdded);
}

MidiPorts::System* MidiPorts::systemFor(const std::string& id, std::string& portName) {
    for (auto& system : m_systems) {
        const std::string prefix = system->tag + ":";
        if (system->connected() && id.rfind(prefix, 0) == 0) {
            portName = id.substr(prefix.size());
            return system.get();
        }
    }
    return nullptr;
}

MidiPorts::System* MidiPorts::portFor(const std::string& id, bool source, std::string& portName, int& index,
                                      std::string& error) {
    System* system = systemFor(id, portName);
    if (!system) {
        error = "No MIDI system for " + id;
        return nullptr;
    }
    index = source ? System::indexOf(*system->lister, portName) : System::indexOf(*system->outLister, portName);
    if (index < 0) {
        error = (source ? "The MIDI source " : "The MIDI destination ") + portName + " is gone";
        return nullptr;
    }
    return system;
}

namespace {

/// An input on `system` that hears notes, controllers and clock (not system exclusive or active sensing) and
/// hands them to `receiver`. Throws what the MIDI library throws.
void makeInput(Receiver& receiver, RtMidi::Api api, const std::string& clientName) {
    receiver.in = std::make_unique<RtMidiIn>(api, clientName);
    receiver.in->setErrorCallback(quietErrors, &receiver.failed);
    receiver.in->ignoreTypes(true, false, true);
    receiver.in->setCallback(&Receiver::onMessage, &receiver);
}

}  // namespace

std::unique_ptr<MidiInput> MidiPorts::openSource(const std::string& id, std::string& error) {
    std::string portName;
    int index = -1;
    System* system = portFor(id, true, portName, index, error);
    if (!system) return nullptr;
    auto input = std::make_unique<RtMidiInputImpl>(system->endpointFor(portName, m_options.clientName));
    auto receiver = std::make_unique<Receiver>(m_options.ringCapacity, system->watch);
    try {
        makeInput(*receiver, system->api, m_options.clientName);
        receiver->in->openPort(static_cast<unsigned>(index), m_options.inputPortName);
    } catch (const RtMidiError& e) {
        error = e.getMessage();
        return nullptr;
    }
    if (receiver->failed.load() || !receiver->in->isPortOpen()) {
        error = "The MIDI source " + portName + " could not be opened";
        return nullptr;
    }
    input->m_receivers.push_back(std::move(receiver));
    return input;
}

std::unique_ptr<MidiOutput> MidiPorts::openDestination(const std::string& id, std::string& error) {
    std::string portName;
    int index = -1;
    System* system = portFor(id, false, portName, index, error);
    if (!system) return nullptr;
    auto output = std::make_unique<RtMidiOutputImpl>(system->endpointFor(portName, m_options.clientName));
    try {
        auto out = std::make_unique<RtMidiOut>(system->api, m_options.clientName);
        out->setErrorCallback(quietErrors, &output->m_failed);
        out->openPort(static_cast<unsigned>(index), m_options.outputPortName);
        if (output->m_failed.load() || !out->isPortOpen()) {
            error = "The MIDI destination " + portName + " could not be opened";
            return nullptr;
        }
        output->add(std::move(out), system->watch);
    } catch (const RtMidiError& e) {
        error = e.getMessage();
        return nullptr;
    }
    return output;
}

std::unique_ptr<MidiInput> MidiPorts::createVirtualDestination(const std::string& name, std::string& error) {
    auto input = std::make_unique<RtMidiInputImpl>(MidiEndpoint{"virtual:" + name, name, true});
    for (auto& system : m_systems) {
        if (!system->connected()) continue;
        auto receiver = std::make_unique<Receiver>(m_options.ringCapacity, system->watch);
        try {
            makeInput(*receiver, system->api, m_options.clientName);
            receiver->in->openVirtualPort(name);
        } catch (const RtMidiError&) {
            continue;
        }
        if (!receiver->failed.load()) input->m_receivers.push_back(std::move(receiver));
    }
    if (input->m_receivers.empty()) {
        error = "No MIDI system would make the port " + name;
        return nullptr;
    }
    return input;
}

std::unique_ptr<MidiOutput> MidiPorts::createVirtualSource(const std::string& name, std::string& error) {
    auto output = std::make_unique<RtMidiOutputImpl>(MidiEndpoint{"virtual:" + name, name, true});
    for (auto& system : m_systems) {
        if (!system->connected()) continue;
        try {
            auto out = std::make_unique<RtMidiOut>(system->api, m_options.clientName);
            out->setErrorCallback(quietErrors, &output->m_failed);
            out->openVirtualPort(name);
            if (!output->m_failed.load()) output->add(std::move(out), system->watch);
        } catch (const RtMidiError&) {
        }
        output->m_failed.store(false);
    }
    if (output->m_outs.empty()) {
        error = "No MIDI system would make the port " + name;
        return nullptr;
    }
    return output;
}

}  // namespace ov
