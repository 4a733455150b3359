/*
 * Moves MIDI events between the program and its outputs and inputs. Callers put events into rings
 * and signal a sender thread, which turns outgoing, clock and thru events into OSC, network MIDI
 * and MIDI bytes through a sink. Received packets are split into events that cross to the same
 * thread, where they reach the delegate as voice, controller and clock calls. Settings are edited
 * in `options` and published as a copy, which the send and dispatch code reads. The rest keeps
 * each endpoint's permissions by name, pushes them to the endpoint layer and stores them in an XML
 * file.
 */
#include "midi/OSCManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/Clock.h"
#include "base/ThreadWrapper.h"
#include "base/XmlDocument.h"
#include "midi/MidiManagerDelegate.h"
#include "midi/NetworkMidiService.h"
#include "midi/OscSender.h"
#include "quilaudio/sampler/PatchConfig.h"

namespace QuilAudio {

namespace {

constexpr const char* kRootName = "OscOptions";
constexpr const char* kSourceElement = "MidiSource";
constexpr const char* kDestElement = "MidiDest";
constexpr const char* kTrustedHostElement = "NetworkTrustedHost";
constexpr float kMaxBendRange = 127.0f;  // the range goes out as one data byte
constexpr float kMinBendRange = 1.0f;
// The longest sleep of the sender thread when no clock message is waiting. Queued events signal
// the thread, so this does not delay them.
constexpr double kIdleWaitSeconds = 1.0;

// Clamps before rounding, so that a value out of range sticks at the limit and does not wrap in
// the cast: 190.5 gives 127, -1 gives 0. Halves round away from zero, so 63.5 gives 64.
std::uint8_t roundByte(double value, double low = 0.0, double high = 127.0) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, low, high)));
}

// The flags of the file, in the order of the file.
struct FlagField {
    // The key in the file. Loading and storing walk the same tables, so a flag added to one of
    // them is both read and written.
    const char* name;
    bool MidiOscOptions::*member;
};

}  // namespace

/// Sends to the real outputs: OSC and network MIDI through the UDP sender, MIDI bytes through the endpoints.
class OSCManager::DeviceSink final : public MidiOutputSink {
public:
    // Keeps only a reference to the manager and looks up its outputs at each call. It can
    // therefore be built in the manager's constructor, before startMidi has made any output; until
    // then what it gets for them is dropped.
    explicit DeviceSink(OSCManager& manager) : m_manager(manager) {}
    void oscMessage(std::string_view address, std::span<const float> arguments) override {
        if (m_manager.m_udp) m_manager.m_udp->sendOsc(address, arguments);
    }
    void networkMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        if (m_manager.m_udp) m_manager.m_udp->writeMidiMessage(status, 0, data1, data2);
    }
    void midiBytes(std::span<const std::uint8_t> bytes) override {
        if (m_manager.m_endpoints) m_manager.m_endpoints->sendBytes(bytes);
    }
    void clockBytes(std::span<const std::uint8_t> bytes, double hostTime) override {
        // Clock messages carry a time and may have to wait for it, so they go through the
        // manager's queue and not straight to the endpoints.
        m_manager.sendClockWhenDue(bytes, hostTime);
    }

private:
    OSCManager& m_manager;
};

OSCManager::OSCManager() : m_deviceSink(std::make_unique<DeviceSink>(*this)) {
    // -1 stands for no voice; noteOn tests for zero or above before it moves the last one.
    m_lastVoice.fill(-1);
    m_slotLevel.fill(-4.0f);
}

// The thread has to be joined first, because its loop uses m_endpoints. The endpoints go next,
// while the rest of the object is still whole, since they hold a reference to it as their
// delegate.
OSCManager::~OSCManager() {
    stopSenderThread();
    m_endpoints.reset();
}

// The override replaces the device sink entirely, and sendEvent then counts it as a MIDI output
// even when there are no endpoints.
MidiOutputSink& OSCManager::sink() { return m_sinkOverride ? *m_sinkOverride : *m_deviceSink; }

// ---------------------------------------------------------------- start-up

void OSCManager::startMidi(ov::MidiPorts* ports) {
    // Published before the thread starts, so that the first event it handles finds the current
    // settings.
    publishOptions();
    m_udp = std::make_unique<ov::UdpMidiOscSender>();
    m_udp->setOscDestPort(options.osc_dest_port);
    ov::MidiEndpointsDelegate& self = *this;
    // Without ports there is no endpoint layer. The methods that need it test for null and do
    // nothing or answer false, while OSC still works through m_udp.
    if (ports) m_endpoints = std::make_unique<ov::MidiEndpoints>(*ports, self);
    syncSources();
    syncDestinations();
    // Last, because the thread reads m_udp and m_endpoints without a lock; both must be in place
    // before it runs.
    startSenderThread();
}

void OSCManager::startSenderThread() {
    // A second call while the thread exists does nothing. Assigning to a joinable std::thread
    // would end the program.
    if (m_sender.joinable()) return;
    // An earlier stop leaves the quit flag set, so it is cleared before the new thread can test
    // it.
    m_quit.store(false);
    // Set before the thread exists, so that the first clock event it handles may already be held
    // back until its time.
    m_senderRunning.store(true);
    // Ten above the creator's priority, fixed, so that time-stamped messages leave on time under load.
    const int base = ov::ThreadWrapper("OSC sender").baseThreadPriority();
    // A base of 40 gives 50 and 52 gives 62; from 53 on the result stays at 63.
    const int priority = base < 53 ? base + 10 : 63;
    m_sender = std::thread([this, priority] {
        pthread_setname_np(pthread_self(), "OSC sender");
        ov::ThreadWrapper::applyPriority(priority, true);
        senderLoop();
    });
}

// The flag is stored before the signal, so that the woken loop sees it and ends. Without the
// signal the join could last until the next clock message was due, or the whole idle wait.
void OSCManager::stopSenderThread() {
    if (!m_sender.joinable()) return;
    m_quit.store(true);
    m_wakeup.signal();
    m_sender.join();
    // Cleared only after the join. From here on sendClockWhenDue sends at once, as nobody is left
    // to send held bytes later.
    m_senderRunning.store(false);
}

// ---------------------------------------------------------------- options

void OSCManager::publishOptions() { m_published.publish(options); }

// Channels count from 0 here, so 16 becomes 15. The sender thread reads the published copy and not
// `options`, so a change reaches it only by being published.
void OSCManager::setMidiInChannel(int c) {
    options.midi_in_chan_start = std::clamp(c, 0, 15);
    publishOptions();
}
void OSCManager::setMidiOutChannel(int c) {
    options.midi_out_chan_start = std::clamp(c, 0, 15);
    publishOptions();
}
// The base channel for events marked `local`; sendEvent uses midi_out_chan_start for the others.
void OSCManager::setMidiOutVoiceChannel(int c) {
    options.midi_out_voice_chan_start = std::clamp(c, 0, 15);
    publishOptions();
}
void OSCManager::setMidiOutChannelRange(int r) {
    options.midi_out_chan_range = std::clamp(r, 1, 16);
    publishOptions();
}

void OSCManager::setPitchBendRange(float semitones) {
    // A NaN would pass through std::clamp unchanged, so a value that is not finite leaves the old
    // range in place. Otherwise 0 becomes 1 and 200 becomes 127.
    options.pitchbend_range =
        std::isfinite(semitones) ? std::clamp(semitones, kMinBendRange, kMaxBendRange) : options.pitchbend_range;
    publishOptions();
    // Nothing is sent from here. The flag makes sendEvent put the range message in front of the
    // next pitch bend, if the options allow it.
    m_pendingRange.store(true);
}

bool OSCManager::useVirtualPorts() const { return m_endpoints && m_endpoints->useVirtual(); }
bool OSCManager::isNetworkSessionEnabled() const { return m_endpoints && m_endpoints->isNetworkEnabled(); }

bool OSCManager::clockWanted() const { return useVirtualPorts() && m_sendVirtualClock; }

// The delegate hears one answer for two uses of the clock: a destination that takes it, or the
// virtual ports with their clock switched on. Either is enough.
void OSCManager::tellClockEnabled(bool anyClock) {
    if (m_delegate) m_delegate->setClockOutEnabled(anyClock || clockWanted());
}

void OSCManager::setUseVirtualPorts(bool on) {
    if (!m_endpoints) return;
    // Asking for the ports while they are already on switches them off first, so the call below
    // goes from off to on and is not a repeat of the present state.
    if (on && m_endpoints->useVirtual()) m_endpoints->setUseVirtual(false);
    m_endpoints->setUseVirtual(on);
    updateRouting();
    tellClockEnabled(clockToDestination());
}

// The wish is kept even without an endpoint layer, and storeMidiConfig writes it from here. It has
// an effect only while the virtual ports are in use, see clockWanted.
void OSCManager::setSendVirtualClock(bool on) {
    m_sendVirtualClock = on;
    if (m_endpoints) m_endpoints->setSendVirtualClock(on);
    tellClockEnabled(clockToDestination());
}

void OSCManager::setNetworkSessionEnabled(bool on) {
    if (!m_endpoints) return;
    m_endpoints->enableNetwork(on);
    // Switching the session can change which endpoints exist, so both name lists are built again
    // and the settings are pushed to the layer once more.
    syncSources();
    syncDestinations();
    tellClockEnabled(clockToDestination());
}

namespace {
// Changes one permission of an endpoint, clock or voice, and leaves the other as it was; sources
// and destinations share it and differ in the map and the callback. It answers false and changes
// nothing when there is no layer or the layer does not know the name.
template <typename Set>
bool setAllow(ov::MidiEndpoints* layer, std::map<std::string, MidiEndpointSettings>& map, const std::string& name,
              bool value, bool clock, bool isSource, Set&& setActive) {
    ov::MidiConnectionState state;
    if (!layer || !(isSource ? layer->findSource(name, state) : layer->findDestination(name, state))) return false;
    bool active = value;
    if (auto it = map.find(name); it != map.end()) {
        auto& r = it->second;
        (clock ? r.allowClock : r.allowVoice) = value;
        // An endpoint stays active while either permission is left. With both on, switching clock
        // off leaves it active through voice; switching voice off as well makes it inactive.
        r.active = r.allowVoice || r.allowClock;
        active = r.active;
        if (isSource)
            layer->setSourceAllow(name, r.allowVoice, r.allowClock);
        else
            layer->setDestinationAllow(name, r.allowVoice, r.allowClock);
    } else if (isSource) {
        // With no record of ours the other permission comes from the state the layer has just
        // reported, so it is passed back unchanged.
        layer->setSourceAllow(name, clock ? state.allowVoice : value, clock ? value : state.allowClock);
    } else {
        layer->setDestinationAllow(name, clock ? state.allowVoice : value, clock ? value : state.allowClock);
    }
    // The layer keeps permissions and the active state apart, so both have to be set for the
    // change to be complete.
    setActive(name, active);
    return true;
}
}  // namespace

// The callback uses m_endpoints without a test; setAllow reaches it only after finding the layer
// present.
bool OSCManager::setSourceAllow(const std::string& name, bool value, bool clock) {
    if (!setAllow(m_endpoints.get(), m_sourceSettings, name, value, clock, true,
                  [this](const std::string& n, bool a) { m_endpoints->setSourceActive(n, a); }))
        return false;
    updateRouting();
    return true;
}

bool OSCManager::setDestinationAllow(const std::string& name, bool value, bool clock) {
    if (!setAllow(m_endpoints.get(), m_destSettings, name, value, clock, false,
                  [this](const std::string& n, bool a) { m_endpoints->setDestinationActive(n, a); }))
        return false;
    updateRouting();
    // A destination's clock permission can decide whether any clock has to be made at all, so the
    // delegate is told again. Sources have no part in that.
    tellClockEnabled(clockToDestination());
    return true;
}

// True when at least one listed source is active and has voice or clock allowed.
bool OSCManager::listensToASource() const {
    for (const auto& name : m_sourceNames) {
        // The network session brings nothing until another computer's session has joined it.
        if (name == ov::MidiEndpoints::kNetworkEndpointName) {
            const ov::NetworkMidiService* session = m_endpoints ? m_endpoints->networkSession() : nullptr;
            if (!session || session->peers().empty()) continue;
        }
        // These need their false start: getSourceAllow leaves them alone when there is no record
        // for the name.
        bool voice = false, clock = false;
        if (getSourceAllow(name, voice, clock) && (voice || clock)) return true;
    }
    return false;
}

// Two answers from two places: the permissions come from our record, the returned active state
// from the layer. False means unknown or inactive. Without a record, or with an unknown name, the
// references are not written, so the caller must initialise them.
bool OSCManager::getSourceAllow(const std::string& name, bool& allowVoice, bool& allowClock) const {
    ov::MidiConnectionState state;
    if (!m_endpoints || !m_endpoints->findSource(name, state)) return false;
    if (auto it = m_sourceSettings.find(name); it != m_sourceSettings.end()) {
        allowVoice = it->second.allowVoice;
        allowClock = it->second.allowClock;
    }
    return state.active;
}

bool OSCManager::getDestinationAllow(const std::string& name, bool& allowVoice, bool& allowClock) const {
    ov::MidiConnectionState state;
    if (!m_endpoints || !m_endpoints->findDestination(name, state)) return false;
    if (auto it = m_destSettings.find(name); it != m_destSettings.end()) {
        allowVoice = it->second.allowVoice;
        allowClock = it->second.allowClock;
    }
    return state.active;
}

void OSCManager::rescanMidiDevices() {
    if (m_endpoints) m_endpoints->scanExistingDevices();
}

// Rebuilds the list of present sources and gives each its settings. Records of sources that have
// gone are kept in the map, so a device that is plugged in again under the same name gets its old
// settings back.
void OSCManager::syncSources() {
    if (!m_endpoints) return;
    m_sourceNames.clear();
    for (const auto& s : m_endpoints->sources()) {
        const auto& name = s.endpoint.name;
        // The name is the key of the settings, so an endpoint without one cannot have any and is
        // left out.
        if (name.empty()) continue;
        m_sourceNames.push_back(name);
        auto it = m_sourceSettings.find(name);
        if (it == m_sourceSettings.end()) {
            // A device's port starts listened to, with voice messages; anything else starts off.
            MidiEndpointSettings r{{}, name, true, s.endpoint.hardware, false, s.endpoint.hardware};
            m_sourceSettings.emplace(name, r);
            m_endpoints->setSourceAllow(name, r.allowVoice, r.allowClock);
            m_endpoints->setSourceActive(name, r.active);
        } else {
            // A known name: our record wins over whatever state the layer has for the endpoint,
            // which may have only just appeared.
            m_endpoints->setSourceAllow(name, it->second.allowVoice, it->second.allowClock);
            m_endpoints->setSourceActive(name, it->second.active);
        }
    }
    updateRouting();
}

// The counterpart of syncSources. A destination seen for the first time starts with everything
// off, hardware or not, so nothing is sent to it until the user allows it.
void OSCManager::syncDestinations() {
    if (!m_endpoints) return;
    m_destNames.clear();
    bool anyClock = false;
    for (const auto& d : m_endpoints->destinations()) {
        const auto& name = d.endpoint.name;
        if (name.empty()) continue;
        m_destNames.push_back(name);
        auto it = m_destSettings.find(name);
        if (it == m_destSettings.end()) {
            // Takes the iterator to the new record, so that the lines below serve new and known
            // names alike.
            it = m_destSettings.emplace(name, MidiEndpointSettings{{}, name, false, false, false, false}).first;
        }
        m_endpoints->setDestinationAllow(name, it->second.allowVoice, it->second.allowClock);
        m_endpoints->setDestinationActive(name, it->second.active);
        anyClock = anyClock || it->second.allowClock;
    }
    updateRouting();
    tellClockEnabled(anyClock);
}

// Boils the destinations and the options down to two flags that can be read from elsewhere without
// a lock or a walk through the maps. With send_osc on and no destination, output counts as enabled
// while the clock flag stays false.
void OSCManager::updateRouting() {
    bool anyVoice = false, anyClock = false;
    for (const auto& name : m_destNames) {
        bool voice = false, clock = false;
        // An inactive destination adds nothing, whatever its permissions say.
        if (!getDestinationAllow(name, voice, clock)) continue;
        anyVoice = anyVoice || voice;
        anyClock = anyClock || clock;
    }
    // Relaxed order is enough, because each flag stands alone and no other data is handed over
    // with it.
    m_clockToDestination.store(options.send_core_midi && anyClock, std::memory_order_relaxed);
    m_outputEnabled.store(options.send_osc || options.send_dsmi || (options.send_core_midi && anyVoice),
                          std::memory_order_relaxed);
}

// The notice does not say what changed, so the whole list is read again.
void OSCManager::sourcesChanged() { syncSources(); }
void OSCManager::destinationsChanged() { syncDestinations(); }

// ---------------------------------------------------------------- file

namespace {
// The tables are split in two because the port, host, channel and bend range entries are written
// between them. Each row's string is the key in stored files, so renaming one makes existing files
// lose that setting.
const FlagField kFlagsBeforePort[] = {
    {"send_dsmi", &MidiOscOptions::send_dsmi},
    {"send_core_midi", &MidiOscOptions::send_core_midi},
    {"send_osc", &MidiOscOptions::send_osc},
    {"send_pitchbend_new", &MidiOscOptions::send_pitchbend_new},
    {"send_pitchbend_range", &MidiOscOptions::send_pitchbend_range},
    {"send_pan", &MidiOscOptions::send_pan},
    {"send_volume", &MidiOscOptions::send_volume},
    {"omni_in_mode", &MidiOscOptions::omni_in_mode},
    {"omni_out_mode", &MidiOscOptions::omni_out_mode},
};
const FlagField kFlagsAfterRange[] = {
    {"use_key_pressure_in", &MidiOscOptions::use_key_pressure_in},
    {"use_key_pressure_in_bend", &MidiOscOptions::use_key_pressure_in_bend},
    {"send_key_pressure", &MidiOscOptions::send_key_pressure},
    {"send_chan_pressure", &MidiOscOptions::send_chan_pressure},
    {"use_chan_pressure_in", &MidiOscOptions::use_chan_pressure_in},
    {"use_chan_pressure_in_bend", &MidiOscOptions::use_chan_pressure_in_bend},
    {"send_continuation", &MidiOscOptions::send_continuation},
    {"do_patch_change", &MidiOscOptions::do_patch_change},
    {"thru_mode", &MidiOscOptions::thru_mode},
};

// Answers false and leaves `out` alone when the key is missing. The caller can thus tell a missing
// key, which keeps the present setting, from a stored 0, which switches it off. Any number other
// than 0 counts as on.
bool readFlag(const ov::XmlNode& node, const char* name, bool& out) {
    int value = 0;
    if (!node.read(name, value)) return false;
    out = value != 0;
    return true;
}

// The kind of endpoint is not stored as a value but in the element's name, from which
// loadMidiConfig sets isSource again.
void writeRecord(ov::XmlNode& root, const MidiEndpointSettings& r) {
    auto& child = root.appendChild(r.isSource ? kSourceElement : kDestElement);
    child.setString("uid", r.uid);
    child.setString("name", r.name);
    child.setInt("active", r.active ? 1 : 0);
    child.setInt("allow_clock", r.allowClock ? 1 : 0);
    child.setInt("allow_voice", r.allowVoice ? 1 : 0);
}
}  // namespace

// Reads from `text` when it is given; `path` then serves only the error message. A parse failure
// or a wrong root name returns false before any setting is touched. Missing keys keep their
// present values.
bool OSCManager::loadMidiConfig(const std::filesystem::path& path, const std::string* text) {
    ov::XmlDocument doc;
    const bool parsed = text ? doc.parseMemory(*text) : doc.loadFile(path);
    if (!parsed) {
        std::fprintf(stderr, "Error loading midi config xml at %s!\n", path.string().c_str());
        return false;
    }
    const ov::XmlNode* root = doc.rootNamed(kRootName);
    if (!root) return false;

    for (const auto& f : kFlagsBeforePort)
        readFlag(*root, f.name, options.*f.member);
    if (int port = 0; root->read("osc_dest_port", port)) {
        options.osc_dest_port = port;
        // The sender has its own copy of the port. When the file is loaded before startMidi there
        // is no sender yet, and startMidi passes the port on from `options`.
        if (m_udp) m_udp->setOscDestPort(port);
    }
    root->read("osc_dest_host", osc_dest_host);
    // The channels and the bend range go through their setters, which clamp and publish, so a
    // stored channel of 20 becomes 15 and a stored bend range of 0 becomes 1.
    if (int c = 0; root->read("midi_out_chan_start", c)) setMidiOutChannel(c);
    if (int c = 0; root->read("midi_out_voice_chan_start", c)) setMidiOutVoiceChannel(c);
    if (int r = 0; root->read("midi_out_chan_range", r)) setMidiOutChannelRange(r);
    if (int c = 0; root->read("midi_in_chan_start", c)) setMidiInChannel(c);
    if (float range = 0; root->read("pitchbend_range", range)) setPitchBendRange(range);
    for (const auto& f : kFlagsAfterRange)
        readFlag(*root, f.name, options.*f.member);
    // Called only when the key is there: a file without it leaves the ports as they are.
    if (bool on = false; readFlag(*root, "virtual_ports_enable", on)) setUseVirtualPorts(on);
    if (bool on = false; readFlag(*root, "send_virt_clock_new", on)) setSendVirtualClock(on);
    // The sessions the user let join, before the session may open.
    if (m_endpoints) {
        std::vector<std::string> trusted;
        for (const ov::XmlNode* child : root->findChildren(kTrustedHostElement))
            trusted.push_back(child->getString("name"));
        // Replaces the whole list, also with an empty one when the file names no host.
        m_endpoints->setTrustedHosts(std::move(trusted));
    }
    if (bool on = false; readFlag(*root, "enable_network_session", on)) setNetworkSessionEnabled(on);

    for (const bool isSource : {true, false}) {
        auto& map = isSource ? m_sourceSettings : m_destSettings;
        for (const ov::XmlNode* child : root->findChildren(isSource ? kSourceElement : kDestElement)) {
            MidiEndpointSettings r;
            r.isSource = isSource;
            r.uid = child->getString("uid");
            r.name = child->getString("name");
            r.active = child->getInt("active", 0) != 0;
            r.allowClock = child->getInt("allow_clock", 0) != 0;
            r.allowVoice = child->getInt("allow_voice", 0) != 0;
            // The record goes in before the calls below, because setAllow updates the record it
            // finds. An endpoint that is not present keeps its record here until syncSources or
            // syncDestinations meets its name. If a name comes twice, the later element wins.
            map[r.name] = r;
            if (isSource) {
                // One call for each permission, as each sets only one. The results are ignored,
                // since false just means that the endpoint is not present now. For a present one,
                // `active` is worked out anew from the two permissions.
                setSourceAllow(r.name, r.allowVoice, false);
                setSourceAllow(r.name, r.allowClock, true);
            } else {
                setDestinationAllow(r.name, r.allowVoice, false);
                setDestinationAllow(r.name, r.allowClock, true);
            }
        }
    }
    return true;
}

// Writes the text to `textOut`, the file to `path`, or both. An empty path means that only the
// text is wanted and counts as success.
bool OSCManager::storeMidiConfig(const std::filesystem::path& path, std::string* textOut) {
    ov::XmlNode root(kRootName);
    for (const auto& f : kFlagsBeforePort)
        root.setInt(f.name, options.*f.member ? 1 : 0);
    root.setInt("osc_dest_port", options.osc_dest_port);
    root.setString("osc_dest_host", osc_dest_host);
    root.setInt("midi_out_chan_start", options.midi_out_chan_start);
    root.setInt("midi_out_voice_chan_start", options.midi_out_voice_chan_start);
    root.setInt("midi_out_chan_range", options.midi_out_chan_range);
    root.setInt("midi_in_chan_start", options.midi_in_chan_start);
    root.setFloat("pitchbend_range", options.pitchbend_range);
    for (const auto& f : kFlagsAfterRange)
        root.setInt(f.name, options.*f.member ? 1 : 0);
    root.setInt("virtual_ports_enable", useVirtualPorts() ? 1 : 0);
    root.setInt("send_virt_clock_new", m_sendVirtualClock ? 1 : 0);
    root.setInt("enable_network_session", isNetworkSessionEnabled() ? 1 : 0);
    if (m_endpoints)
        for (const std::string& name : m_endpoints->trustedHosts())
            root.appendChild(kTrustedHostElement).setString("name", name);
    // Writes the records of absent endpoints too, so that their settings outlast a session in
    // which the device was not plugged in.
    for (const auto& [name, r] : m_sourceSettings)
        writeRecord(root, r);
    for (const auto& [name, r] : m_destSettings)
        writeRecord(root, r);

    // The root is moved into the document and must not be used after this.
    ov::XmlDocument doc(std::move(root));
    if (textOut) *textOut = doc.toString();
    if (path.empty()) return true;
    if (!doc.saveFile(path)) {
        std::fprintf(stderr, "Failed to store patchfile as %s\n", path.string().c_str());
        return false;
    }
    std::fprintf(stderr, "Stored patch file as %s\n", path.string().c_str());
    return true;
}

// ---------------------------------------------------------------- rings and the sender thread

void OSCManager::queueOutgoingEvent(RTevent event) {
    // The event was taken by value so that it can be stamped here.
    event.queuedTime = ov::hostTimeSeconds();
    // A full ring drops the event, and a dropped one must not be counted: drainForTesting waits
    // until as many were handled as queued and would not end otherwise.
    if (m_outgoing.push(event)) m_queued.fetch_add(1);
    // Signalled even after a failed push, so that the thread wakes and empties the full ring.
    m_wakeup.signal();
}

// The clock has a ring of its own, so a burst of notes that fills the outgoing ring does not cost
// clock ticks.
void OSCManager::queueClockEvent(RTevent event) {
    event.queuedTime = ov::hostTimeSeconds();
    if (m_clockOut.push(event)) m_queued.fetch_add(1);
    m_wakeup.signal();
}

void OSCManager::queueThruEvent(RTevent event) {
    event.queuedTime = ov::hostTimeSeconds();
    if (m_thru.push(event)) m_queued.fetch_add(1);
    m_wakeup.signal();
}

// Hands a received event over to the sender thread, where the delegate is called. The event keeps
// its own time and gets no queue stamp.
void OSCManager::queueIncomingEvent(const RTevent& event) {
    if (m_incoming.push(event)) m_queued.fetch_add(1);
    m_wakeup.signal();
}

// One pass over the four rings, those going out before the incoming one. It returns whether
// anything was handled, so that the caller knows when to stop repeating.
bool OSCManager::drainOnce() {
    std::uint64_t handled = 0;
    RTevent e;
    for (auto* ring : {&m_outgoing, &m_clockOut, &m_thru}) {
        // The number of events is read once at the start, so a producer that keeps pushing cannot
        // hold the pass at one ring; later events wait for the next pass.
        for (std::size_t n = ring->readable(); n > 0 && ring->pop(e); --n, ++handled)
            sendEvent(e);
    }
    for (std::size_t n = m_incoming.readable(); n > 0 && m_incoming.pop(e); --n, ++handled)
        dispatchIncomingEvent(e);
    // Added after the work is done, so that drainForTesting does not return early. An incoming
    // note with thru raises the queued count to 2 during its dispatch, this pass raises the
    // handled count to 1, and the next pass, sending the thru event, makes them equal.
    m_handled.fetch_add(handled);
    return handled > 0;
}

void OSCManager::senderLoop() {
    while (!m_quit.load()) {
        const double now = ov::hostTimeSeconds();
        const double untilClock = flushDueClock(now);
        // Sleeps until a signal or until the next held clock message is due: 0.004 means at most 4
        // ms. The negative answer means that none is held.
        m_wakeup.wait(untilClock >= 0.0 ? untilClock : kIdleWaitSeconds);
        if (m_quit.load()) break;
        // Repeated until a pass finds nothing, because handling an incoming event can queue a thru
        // event behind the rings already emptied.
        while (drainOnce() && !m_quit.load()) {
        }
        // Held clock messages may have come due while the rings were being emptied.
        flushDueClock(ov::hostTimeSeconds());
    }
}

// Waits for the thread to catch up when there is one; without it the rings are emptied on the
// calling thread.
void OSCManager::drainForTesting() {
    while (m_handled.load() < m_queued.load()) {
        if (!m_sender.joinable()) {
            drainOnce();
            continue;
        }
        std::this_thread::yield();
    }
}

// Sends clock bytes now or holds them until `time`. The holding queue has no lock, so it must be
// used from one thread only, the one that runs sendEvent.
void OSCManager::sendClockWhenDue(std::span<const std::uint8_t> bytes, double time) {
    if (!m_endpoints) return;
    const double now = ov::hostTimeSeconds();
    // Bytes that are due still queue up behind any that wait, so that a Start cannot overtake an
    // earlier tick. Without the sender thread nobody would flush the queue, so everything is sent
    // at once.
    if ((time <= now && m_pendingClockCount == 0) || !m_senderRunning.load()) {
        m_endpoints->sendClockBytes(bytes);
        return;
    }
    if (m_pendingClockCount == m_pendingClock.size()) {  // far too many waiting: the oldest goes now
        flushDueClock(1e300);
    }
    // The free slot after the last waiting one, wrapping round the array. With 8 slots, the head
    // at 6 and 3 waiting, it is (6 + 3) % 8 = 1.
    auto& slot = m_pendingClock[(m_pendingClockHead + m_pendingClockCount) % m_pendingClock.size()];
    slot.time = time;
    slot.size = static_cast<std::uint8_t>(std::min(bytes.size(), slot.bytes.size()));
    // The bytes must be copied, since the span points at a local of sendEvent that is gone by the
    // time they are sent.
    std::copy_n(bytes.begin(), slot.size, slot.bytes.begin());
    ++m_pendingClockCount;
}

// Sends held messages from the front until one is not yet due and returns the seconds until that
// one, or -1 when none is left. They leave in order of arrival: a message behind one that is not
// due waits, even if its own time has come.
double OSCManager::flushDueClock(double now) {
    while (m_pendingClockCount > 0) {
        const auto& front = m_pendingClock[m_pendingClockHead];
        if (front.time > now) return front.time - now;
        if (m_endpoints) m_endpoints->sendClockBytes({front.bytes.data(), front.size});
        m_pendingClockHead = (m_pendingClockHead + 1) % m_pendingClock.size();
        --m_pendingClockCount;
    }
    return -1.0;
}

// ---------------------------------------------------------------- sending

void OSCManager::sendEvent(const RTevent& e) {
    // Read once for each event, so that a change of settings halfway cannot split one event
    // between two sets of options.
    const MidiOscOptions o = m_published.read();
    const int base = e.local ? o.midi_out_voice_chan_start : o.midi_out_chan_start;
    // Wraps the channel into 0 to 15, also from below, since % keeps the sign in C++: 14 + 5 gives
    // 3, and -1 gives 15.
    const auto m = static_cast<std::uint8_t>(((base + e.channel) % 16 + 16) % 16);
    MidiOutputSink& out = sink();
    const bool toMidi = o.send_core_midi && (m_endpoints || m_sinkOverride);

    // Sends one event by up to three ways, each with its own option: as OSC with the float values,
    // as network MIDI and as MIDI bytes. A null `osc` leaves out the first.
    auto three = [&](const char* osc, std::initializer_list<float> args, std::uint8_t status, std::uint8_t d1,
                     std::uint8_t d2, bool network = true) {
        if (o.send_osc && osc) out.oscMessage(osc, std::span<const float>(args.begin(), args.size()));
        if (o.send_dsmi && network) out.networkMidi(static_cast<std::uint8_t>(status | m), d1, d2);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(status | m), d1, d2};
        if (toMidi) out.midiBytes(bytes);
    };
    const float d1 = e.data1;
    switch (e.type) {
        case RTeventType::NoteOff:
        case RTeventType::NoteOn: {
            const bool on = e.type == RTeventType::NoteOn;
            const std::uint8_t note = roundByte(d1);
            // A note off goes out as a note on with velocity 0, which MIDI defines as the same
            // thing. OSC gets the pitch unrounded, so 60.4 stays 60.4 there and becomes note 60 in
            // MIDI.
            const std::uint8_t velocity = on ? roundByte(double(e.data2) * 127.0) : 0;
            three("/qk/1/note", {d1, on ? e.data2 : 0.0f, on ? 1.0f : 0.0f}, 0x90, note, velocity);
            break;
        }
        case RTeventType::PitchBend: {
            if (!o.send_pitchbend_new) break;
            // Maps -1 to 1, 0 to the centre 8192 and 1 to 16383, so the result fits the 14 bits.
            // They are sent as two 7-bit halves, the low one first: the centre is 0x00, 0x40.
            const int v = static_cast<int>(std::lround(std::clamp(double(d1), -1.0, 1.0) * 8191.0 + 8192.0));
            const auto low = static_cast<std::uint8_t>(v & 0x7F), high = static_cast<std::uint8_t>(v >> 7);
            // The exchange clears the flag, so the range goes out once after a change and not with
            // each bend. It goes ahead of the bend, so that the receiver scales the bend by the
            // new range.
            if (m_pendingRange.exchange(false) && o.send_pitchbend_range && toMidi) {
                const std::uint8_t cc = 0xB0 | m;
                // Selects the registered parameter for the bend range, writes the semitones, then
                // deselects it, so that a later data entry message cannot change the range by
                // accident.
                const std::uint8_t rpn[15] = {cc, 0x65, 0x00, cc, 0x64, 0x00, cc, 0x06, roundByte(o.pitchbend_range),
                                              cc, 0x65, 0x7F, cc, 0x64, 0x7F};
                out.midiBytes(rpn);
            }
            three("/qk/1/bend", {d1}, 0xE0, low, high);
            break;
        }
        case RTeventType::Pan:
            // 0 gives 63, 0.5 gives 127, and -0.5 gives -1, which is clamped to 0.
            if (o.send_pan) three("/qk/1/pan", {d1}, 0xB0, 10, roundByte(double(d1) * 128.0 + 63.0));
            break;
        case RTeventType::Volume:
            if (o.send_volume) three("/qk/1/vol", {d1}, 0xB0, 7, roundByte(double(d1) * 127.0));
            break;
        case RTeventType::AllNotesOff:
            if (o.send_osc) out.oscMessage("/qk/1/alloff", {});
            // The OSC message has already gone out above, hence the null name.
            three(nullptr, {}, 0xB0, 123, 0);
            break;
        case RTeventType::Sustain:
            // MIDI gets the pedal as fully down or up, with any value above 0 as down; OSC gets
            // the value itself.
            three("/qk/1/damper", {d1}, 0xB0, 64, d1 > 0.0f ? 127 : 0);
            break;
        case RTeventType::KeyPressure:
            if (o.send_key_pressure)
                three("/qk/1/pressure", {d1, e.data2}, 0xA0, roundByte(d1), roundByte(double(e.data2) * 127.0));
            break;
        case RTeventType::ChannelPressure:
            if (o.send_chan_pressure) {
                if (o.send_osc) {
                    const float a[1] = {d1};
                    out.oscMessage("/qk/1/chanpress", a);
                }
                // Channel pressure has a single data byte, so it is built here: the helper above
                // sends three bytes.
                const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(0xD0 | m), roundByte(double(d1) * 127.0)};
                if (toMidi) out.midiBytes(bytes);
            }
            break;
        case RTeventType::VoiceSelect:
            if (o.send_continuation && toMidi) {
                const std::uint8_t cc = 0xB0 | m;
                const std::uint8_t bytes[9] = {cc, 0x63, 0x09, cc, 0x62, 0x47, cc, 0x06, roundByte(d1)};
                out.midiBytes(bytes);
            }
            break;
        case RTeventType::ControlChange: {
            const auto controller = static_cast<std::uint8_t>(static_cast<int>(d1) & 0x7F);
            const auto value = static_cast<std::uint8_t>(roundByte(e.data2) & 0x7F);
            three("/qk/1/cc", {d1, e.data2}, 0xB0, controller, value);
            break;
        }
        case RTeventType::ClockTick:
        case RTeventType::Start:
        case RTeventType::Continue:
        case RTeventType::Stop: {
            if (!toMidi) break;
            static constexpr std::uint8_t kBytes[] = {0xF8, 0xFA, 0xFB, 0xFC};
            // Relies on ClockTick, Start, Continue and Stop standing in this order, without gaps,
            // in RTeventType. Continue gives index 2 and so 0xFB.
            const std::uint8_t byte = kBytes[static_cast<int>(e.type) - static_cast<int>(RTeventType::ClockTick)];
            out.clockBytes({&byte, 1}, e.time);
            break;
        }
        case RTeventType::SongPosition: {
            if (!toMidi) break;
            // The position has 14 bits, sent low half first: 200 becomes 72 and 1.
            const int p = std::clamp(static_cast<int>(d1), 0, 16383);
            const std::uint8_t bytes[3] = {0xF2, static_cast<std::uint8_t>(p & 0x7F),
                                           static_cast<std::uint8_t>((p >> 7) & 0x7F)};
            // Goes the same way as the ticks and not through midiBytes, so that it keeps its place
            // among them.
            out.clockBytes(bytes, e.time);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- input

void OSCManager::midiReceived(const ov::MidiConnectionState* source, std::span<const std::uint8_t> bytes,
                              double hostTime) {
    // A packet without a source has no permissions to ask for and passes both tests.
    handlePacket(bytes, hostTime, source ? source->allowVoice : true, source ? source->allowClock : true);
}

// Cuts a packet into messages at the status bytes and queues an event for each one that is allowed
// and understood. For 90 3C 64 F8 it queues a note on, then a clock tick.
void OSCManager::handlePacket(std::span<const std::uint8_t> bytes, double hostTime, bool allowVoice, bool allowClock) {
    // A time of zero or less counts as none given, and the present time is used.
    const double time = hostTime > 0.0 ? hostTime : ov::hostTimeSeconds();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const int c = bytes[i];
        const bool clockByte = c == 0xF2 || c == 0xF8 || c == 0xFA || c == 0xFB || c == 0xFC;
        // The clock permission covers the song position and the transport bytes as well as the
        // ticks; the voice permission covers the messages with a channel.
        const bool skip = (clockByte && !allowClock) || (c < 0xF0 && !allowVoice);
        if (!skip) {
            // Data bytes missing at the end of the packet are read as 0, so the reads stay within
            // the span.
            const int d1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            const int d2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
            RTevent e;
            if (parseMidiMessage(e, c, d1, d2, -1, time)) queueIncomingEvent(e);
        }
        // Steps over this byte and then over data bytes up to the next one with its top bit set. A
        // refused message is skipped in the same way, and stray data bytes at the start of a
        // packet give no event.
        ++i;
        while (i < bytes.size() && !(bytes[i] & 0x80))
            ++i;
    }
}

// Fills `e` from one message and returns whether there is an event to pass on. Velocities,
// pressures and controller values come out as 0 to 1, note and controller numbers as they are.
bool OSCManager::parseMidiMessage(RTevent& e, int s, int d1, int d2, int frameOffset, double time) {
    e.channel = s & 0x0F;
    e.time = time != 0.0 ? time : ov::hostTimeSeconds();
    e.frameOffset = frameOffset;
    d1 &= 0x7F;
    d2 &= 0x7F;
    // Channel messages are told apart by the high half of the status; system messages need the
    // whole byte.
    const int kind = s < 0xF0 ? (s & 0xF0) : s;
    switch (kind) {
        case 0x80:
            e.type = RTeventType::NoteOff, e.data1 = float(d1), e.data2 = 0.0f;
            return true;
        case 0x90:
            // A note on with velocity 0 is a note off, so the code behind needs to know only one
            // form of it.
            e.type = d2 == 0 ? RTeventType::NoteOff : RTeventType::NoteOn;
            e.data1 = float(d1), e.data2 = float(d2) / 127.0f;
            return true;
        case 0xA0:
            e.type = RTeventType::KeyPressure, e.data1 = float(d1), e.data2 = float(d2) / 127.0f;
            return true;
        case 0xB0:
            // Bank select makes no event. The two halves are kept until a program change, whose
            // dispatch reads them on the sender thread; hence the atomics.
            if (d1 == 0) {
                m_bankMsb.store(d2, std::memory_order_relaxed);
                return false;
            }
            if (d1 == 32) {
                m_bankLsb.store(d2, std::memory_order_relaxed);
                return false;
            }
            e.type = RTeventType::ControlChange, e.data1 = float(d1), e.data2 = float(d2) / 127.0f;
            return true;
        case 0xC0:
            e.type = RTeventType::ProgramChange, e.data1 = float(d1);
            return true;
        case 0xD0:
            e.type = RTeventType::ChannelPressure, e.data1 = float(d1) / 127.0f;
            return true;
        case 0xE0:
            e.type = RTeventType::PitchBend;
            // 0 gives -1, 8192 gives 0, and 16383 gives just under 1, because the upper half has
            // one step less.
            e.data1 = float(double(((d2 << 7) | d1) - 8192) * (1.0 / 8192.0));
            return true;
        case 0xF2:
            e.type = RTeventType::SongPosition, e.data1 = float((d2 << 7) | d1);
            return true;
        case 0xF8:
            e.type = RTeventType::ClockTick;
            return true;
        case 0xFA:
            e.type = RTeventType::Start;
            return true;
        case 0xFB:
            e.type = RTeventType::Continue;
            return true;
        case 0xFC:
            e.type = RTeventType::Stop;
            return true;
        default:
            return false;
    }
}

// Passes a received event on to the outputs if thru is on. Called during dispatch, it only queues,
// and the sender loop's next pass sends the event.
void OSCManager::queueThru(const RTevent& event) {
    if (m_published.read().thru_mode) queueThruEvent(event);
}

// Hands one received event to the delegate, normally on the sender thread. It returns false when
// there is no delegate or patch, when the channel does not match, or when a note started nothing.
bool OSCManager::dispatchIncomingEvent(const RTevent& e) {
    MidiManagerDelegate* d = m_delegate;
    if (!d) return false;
    // Clock and transport come before the channel test, as they have no channel, and they need no
    // patch. An empty answer means that the event is of another kind.
    if (std::optional<bool> taken = dispatchClock(e, *d)) return *taken;
    const MidiOscOptions o = m_published.read();
    if (!o.omni_in_mode && e.channel != o.midi_in_chan_start) return false;
    const PatchConfig* patch = d->getPatchConfig(0);
    if (!patch) return false;
    // Notes go to the screen's listeners (a note input, say) while there are any, else to the voices.
    const bool listened = d->hasListeners();
    const bool note = e.type == RTeventType::NoteOn || e.type == RTeventType::NoteOff ||
                      e.type == RTeventType::AllNotesOff || e.type == RTeventType::Sustain;
    if (note && listened) {
        d->dispatchToListeners(e);
        return true;
    }
    switch (e.type) {
        case RTeventType::NoteOff:
            noteOff(e, *d);
            return true;
        case RTeventType::NoteOn:
            return noteOn(e, *d, *patch);
        case RTeventType::AllNotesOff:
            allNotesOff(e, *d);
            return true;
        case RTeventType::PitchBend:
            pitchBend(e, *d, o.pitchbend_range);
            return true;
        case RTeventType::Volume:
            queueThru(e);
            return true;
        case RTeventType::VoiceSelect:
            selectVoice(e);
            return true;
        case RTeventType::ProgramChange:
            // The bank comes from the controllers 0 and 32 that parseMidiMessage kept back; it is
            d->programChange(m_bankMsb.load(std::memory_order_relaxed), m_bankLsb.load(std::memory_order_relaxed),
                             static_cast<int>(std::lround(e.data1)), e.channel);
            return true;
        case RTeventType::ControlChange:
            d->controlChange(static_cast<int>(std::lround(e.data1)), e.channel, e.data2);
            return true;
        default:
            // Sustain without listeners, and whatever else comes, is taken and has no effect.
            return true;
    }
}

std::optional<bool> OSCManager::dispatchClock(const RTevent& e, MidiManagerDelegate& d) {
    switch (e.type) {
        case RTeventType::ClockTick:
            d.clockTick(e.time);
            return true;
        case RTeventType::Start:
            d.clockStart(e.time);
            return true;
        case RTeventType::Continue:
            d.clockContinue(e.time);
            return true;
        case RTeventType::Stop:
            d.clockStop(e.time);
            return true;
        case RTeventType::SongPosition:
            d.songPosition(static_cast<int>(e.data1));
            return true;
        default:
            return std::nullopt;
    }
}

// Stops the voices that this key started. They are found by the received note and channel and not
// by pitch, because the mapping or a later move can have changed the pitch.
void OSCManager::noteOff(const RTevent& e, MidiManagerDelegate& d) {
    const float pitch = d.mapNoteToPitch(kNoteSlot, e.data1);
    const int note = static_cast<int>(e.data1);
    for (auto& [key, r] : m_voices) {
        // The selected voice is left sounding although its key is up, so that the next note on can
        // move it.
        if (!r.active || r.note != note || r.channel != e.channel || r.voice == m_selectedVoice) continue;
        d.stopVoice(r.voice, false, r.channel, r.pitch);
        r.active = false;
        if (m_lastVoice[kNoteSlot] == r.voice) m_lastVoice[kNoteSlot] = -1;
    }
    recountVoices();
    RTevent thru = e;
    // Thru carries the mapped pitch, as in noteOn, so that the outputs see the same pitch in both
    // events.
    thru.data1 = pitch;
    queueThru(thru);
}

bool OSCManager::noteOn(const RTevent& e, MidiManagerDelegate& d, const PatchConfig& patch) {
    // Kept within the table of channel bends, which it indexes below.
    const int channel = std::clamp(e.channel, 0, 15);
    // A selected voice, or the one voice of a patch that drags its pitch, moves to the note rather than a new one
    // starting.
    const bool move = m_selectedVoice >= 0 || (!patch.polyphonic && patch.drag_pitch_mode != DragPitchMode::Off &&
                                               m_activeCount >= 1 && m_lastVoice[kNoteSlot] >= 0);
    const float pitch = d.mapNoteToPitch(kNoteSlot, e.data1);
    // A negative pitch means that the note maps to nothing: no voice starts and nothing goes to
    // thru.
    if (pitch < 0.0f) return false;
    RTevent thru = e;
    thru.data1 = pitch;
    if (move) {
        const int voice = m_selectedVoice >= 0 ? m_selectedVoice : m_lastVoice[kNoteSlot];
        auto& record = m_voices[{kNoteSlot, voice}];
        // The delegate may carry the note on in another voice and returns the one that now sounds.
        const int now = d.setVoicePitch(voice, pitch);
        d.setVoiceBend(now, m_channelBend[channel]);
        if (now == voice) {
            record.voice = voice;
            record.pitch = pitch, record.channel = e.channel, record.note = static_cast<int>(e.data1);
        } else {
            // If voice 3 comes back as 5, the record of 3 ends and 5 gets a new one as the last
            // voice. The number of active voices stays the same.
            record.active = false;
            m_voices[{kNoteSlot, now}] = VoiceRecord{e.channel, now, pitch, true, static_cast<int>(e.data1)};
            m_lastVoice[kNoteSlot] = now;
        }
        // A selection is good for one move; the next note starts a voice again, unless the patch
        // drags its pitch.
        m_selectedVoice = -1;
        queueThru(thru);
        return true;
    }
    const int voice =
        d.startVoice(e.channel, e.frameOffset, pitch, e.data2, m_slotLevel[kNoteSlot], m_channelBend[channel]);
    // Before the test, so that a note still reaches the outputs when no voice could be started
    // here.
    queueThru(thru);
    if (voice < 0) return false;
    m_voices[{kNoteSlot, voice}] = VoiceRecord{e.channel, voice, pitch, true, static_cast<int>(e.data1)};
    m_lastVoice[kNoteSlot] = voice;
    ++m_activeCount;
    return true;
}

// Unlike noteOff, this also stops a selected voice, and it takes every active one on the channel
// whatever its note.
void OSCManager::allNotesOff(const RTevent& e, MidiManagerDelegate& d) {
    for (auto& [key, r] : m_voices) {
        if (!r.active || r.channel != e.channel) continue;
        d.stopVoice(r.voice, true, r.channel, r.pitch);
        r.active = false;
        if (m_lastVoice[kNoteSlot] == r.voice) m_lastVoice[kNoteSlot] = -1;
    }
    recountVoices();
    queueThru(e);
}

void OSCManager::pitchBend(const RTevent& e, MidiManagerDelegate& d, float range) {
    // In semitones: half the wheel's way with a range of 12 gives 6.
    const float bend = e.data1 * range;
    // True means that the delegate has bent the whole channel itself; otherwise each of its active
    // voices is bent here.
    if (!d.pitchBendChannel(e.channel, e.data1, range))
        for (auto& [key, r] : m_voices)
            if (r.active && r.channel == e.channel) d.setVoiceBend(r.voice, bend);
    // Kept for voices that start or move later, so that they begin with the wheel where it stands.
    m_channelBend[std::size_t(std::clamp(e.channel, 0, 15))] = bend;
    queueThru(e);
}

void OSCManager::selectVoice(const RTevent& e) {
    // Cleared first, so a note that matches no active voice takes back an earlier selection.
    // Otherwise the first match in the map's order is taken.
    m_selectedVoice = -1;
    for (const auto& [key, r] : m_voices)
        if (r.active && r.note == static_cast<int>(e.data1) && r.channel == e.channel) {
            m_selectedVoice = r.voice;
            break;
        }
}

// Counts the records afresh, as one note off can end several voices or none, so there is no fixed
// number to subtract.
void OSCManager::recountVoices() {
    m_activeCount = static_cast<int>(
        std::count_if(m_voices.begin(), m_voices.end(), [](const auto& v) { return v.second.active; }));
}

}  // namespace QuilAudio
