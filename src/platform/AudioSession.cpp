/*
 * Mirrors the sound server's devices, defaults and volumes for the main thread, and sends volume
 * and input choices back. Callbacks on the server thread gather answers into a State, and a queued
 * call hands it to AudioSession::apply, which makes it the current snapshot, compares it with the
 * previous one and emits signals. Queries read that snapshot; setters send a request under the
 * loop's lock and their effect shows up in a later snapshot. When a connection is lost, an empty
 * snapshot takes over and a new attempt is scheduled, while Impl's generation number discards late
 * news.
 */
#include "platform/AudioSession.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string property(const pa_proplist* list, const char* key) {
    // A missing list or key gives an empty string, so callers can compare without checking for
    // null.
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

// Averages the channels and gives the share of PA_VOLUME_NORM. A device boosted beyond the norm
// reads above 1.0: 98304 of 65536 is 1.5.
double toLinear(const pa_cvolume& volume) {
    return static_cast<double>(pa_cvolume_avg(&volume)) / static_cast<double>(PA_VOLUME_NORM);
}

// Clamps first, so a request never boosts beyond the norm: 0.5 becomes 32768, and 1.5 becomes
// 65536 just as 1.0 does.
pa_volume_t toServerVolume(double linear) {
    return static_cast<pa_volume_t>(std::lround(std::clamp(linear, 0.0, 1.0) * PA_VOLUME_NORM));
}

template <typename PortInfo>
AudioPortInfo toPort(const PortInfo& port, AudioPortFacts facts) {
    // facts is this call's own copy, so one port's name and type don't leak into the next port or
    // into the device's classification.
    facts.portName = port.name ? port.name : "";
    facts.serverPortType = static_cast<int>(port.type);
    AudioPortInfo info;
    info.name = facts.portName;
    info.description = port.description ? port.description : info.name;
    info.type = classifyAudioPort(facts);
    // A port that can't detect a plug reports its availability as unknown and counts as available;
    // a definite no is what rules it out.
    info.available = port.available != PA_PORT_AVAILABLE_NO;
    return info;
}

/// Sinks and sources carry the same facts under the same names.
template <typename DeviceInfo>
AudioEndpoint toEndpoint(const DeviceInfo& device, bool isOutput, bool isMonitor) {
    AudioPortFacts facts;
    facts.isOutput = isOutput;
    facts.isMonitor = isMonitor;
    facts.bus = property(device.proplist, PA_PROP_DEVICE_BUS);
    facts.formFactor = property(device.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    facts.bluetoothProfile = property(device.proplist, "bluetooth.protocol");
    // PipeWire's PulseAudio server may carry the Bluetooth profile under this key instead.
    if (facts.bluetoothProfile.empty()) facts.bluetoothProfile = property(device.proplist, "api.bluez5.profile");

    AudioEndpoint endpoint;
    endpoint.name = device.name ? device.name : "";
    endpoint.description = device.description ? device.description : endpoint.name;
    endpoint.isMonitor = isMonitor;
    endpoint.volume = toLinear(device.volume);
    endpoint.muted = device.mute != 0;
    endpoint.sampleRate = static_cast<int>(device.sample_spec.rate);
    endpoint.channels = device.channel_map.channels;
    for (std::uint32_t i = 0; i < device.n_ports; ++i)
        endpoint.ports.push_back(toPort(*device.ports[i], facts));
    // The device takes the type of its active port. Without one, the bus and form factor have to
    // decide, with no port name to go by.
    if (device.active_port && device.active_port->name) {
        endpoint.activePort = device.active_port->name;
        endpoint.type = toPort(*device.active_port, facts).type;
    } else {
        endpoint.type = classifyAudioPort(facts);
    }
    return endpoint;
}

// The result points into the list, so it lasts as long as the list is neither changed nor
// destroyed; null when no name matches.
const AudioEndpoint* findNamed(const std::vector<AudioEndpoint>& list, const std::string& name) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const AudioEndpoint& e) { return e.name == name; });
    return found == list.end() ? nullptr : &*found;
}

std::string joinRouteNames(const std::vector<AudioEndpoint>& list) {
    std::string text;
    for (const auto& endpoint : list) {
        if (!text.empty()) text += ", ";
        text += endpoint.routeName();
    }
    return text;
}

/// Two views of one device differ in more than volume.
bool routeDiffers(const AudioEndpoint& a, const AudioEndpoint& b) {
    // Volume and mute are left out because apply reports them separately. The name isn't compared,
    // as apply pairs the two views by name.
    return a.description != b.description || a.type != b.type || a.ports != b.ports || a.activePort != b.activePort ||
           a.sampleRate != b.sampleRate || a.channels != b.channels;
}

}  // namespace

const char* audioPortTypeName(AudioPortType type) {
    switch (type) {
        case AudioPortType::Unknown:
            return "Unknown";
        case AudioPortType::Speaker:
            return "Speaker";
        case AudioPortType::Headphones:
            return "Headphones";
        case AudioPortType::HeadsetMic:
            return "Headset Microphone";
        case AudioPortType::BuiltInMic:
            return "Microphone";
        case AudioPortType::LineOut:
            return "Line Out";
        case AudioPortType::LineIn:
            return "Line In";
        case AudioPortType::Hdmi:
            return "HDMI";
        case AudioPortType::Usb:
            return "USB Audio";
        case AudioPortType::Bluetooth:
            return "Bluetooth";
        case AudioPortType::BluetoothHandsFree:
            return "Bluetooth Hands-Free";
        case AudioPortType::Monitor:
            return "Monitor";
    }
    // Reached for a value outside the enumerators. With no default label in the switch, compilers
    // can warn when a new type lacks a name.
    return "Unknown";
}

bool countsAsHeadphones(AudioPortType outputType) {
    // Counts by exclusion: USB, line out, Bluetooth and even Unknown outputs are taken for
    // headphones.
    return outputType != AudioPortType::Speaker && outputType != AudioPortType::Hdmi;
}

// Goes from the strongest evidence to the weakest: monitor flag, bus, the server's port type,
// words in the port's name, the device's form factor. The first match wins, so a USB headset is
// Usb even if its port says headphones.
AudioPortType classifyAudioPort(const AudioPortFacts& f) {
    const bool in = !f.isOutput;
    if (in && f.isMonitor) return AudioPortType::Monitor;
    if (f.bus == "bluetooth") {
        // Hands-free profiles carry a microphone along with the sound, unlike plain playback
        // profiles. A Bluetooth input counts as hands-free without looking at the profile.
        const bool handsFree = contains(f.bluetoothProfile, "headset") || contains(f.bluetoothProfile, "hfp") ||
                               contains(f.bluetoothProfile, "hsp") || contains(f.bluetoothProfile, "handsfree");
        return in || handsFree ? AudioPortType::BluetoothHandsFree : AudioPortType::Bluetooth;
    }
    if (f.bus == "usb") return AudioPortType::Usb;
    switch (f.serverPortType) {
        case PA_DEVICE_PORT_TYPE_SPEAKER:
        case PA_DEVICE_PORT_TYPE_EARPIECE:
            return in ? AudioPortType::Unknown : AudioPortType::Speaker;
        case PA_DEVICE_PORT_TYPE_HEADPHONES:
            return AudioPortType::Headphones;
        case PA_DEVICE_PORT_TYPE_HEADSET:
            return in ? AudioPortType::HeadsetMic : AudioPortType::Headphones;
        case PA_DEVICE_PORT_TYPE_MIC:
            return AudioPortType::BuiltInMic;
        case PA_DEVICE_PORT_TYPE_LINE:
        case PA_DEVICE_PORT_TYPE_SPDIF:
            return in ? AudioPortType::LineIn : AudioPortType::LineOut;
        case PA_DEVICE_PORT_TYPE_HDMI:
        case PA_DEVICE_PORT_TYPE_TV:
            return AudioPortType::Hdmi;
        case PA_DEVICE_PORT_TYPE_USB:
            return AudioPortType::Usb;
        case PA_DEVICE_PORT_TYPE_BLUETOOTH:
            return in ? AudioPortType::BluetoothHandsFree : AudioPortType::Bluetooth;
        default:
            break;
    }
    const std::string& n = f.portName;
    // Must come before the test for "mic": an input port named "analog-input-headset-mic" contains
    // both words and should become HeadsetMic. The comparison is case-sensitive.
    if (contains(n, "headset")) return in ? AudioPortType::HeadsetMic : AudioPortType::Headphones;
    if (contains(n, "headphone")) return AudioPortType::Headphones;
    if (contains(n, "speaker")) return in ? AudioPortType::Unknown : AudioPortType::Speaker;
    if (contains(n, "hdmi") || contains(n, "displayport")) return AudioPortType::Hdmi;
    if (contains(n, "iec958") || contains(n, "spdif") || contains(n, "lineout") || contains(n, "line-out")) {
        return AudioPortType::LineOut;
    }
    if (contains(n, "linein") || contains(n, "line-in")) return AudioPortType::LineIn;
    if (in && contains(n, "mic")) return AudioPortType::BuiltInMic;
    const std::string& form = f.formFactor;
    if (form == "headset") return in ? AudioPortType::HeadsetMic : AudioPortType::Headphones;
    if (form == "headphone") return AudioPortType::Headphones;
    // An internal device is a speaker as an output and a built-in microphone as an input, hence
    // the direction test here and two lines below.
    if (form == "speaker" || (form == "internal" && !in)) return in ? AudioPortType::Unknown : AudioPortType::Speaker;
    if (form == "tv") return AudioPortType::Hdmi;
    if (in && (form == "microphone" || form == "webcam" || form == "internal")) return AudioPortType::BuiltInMic;
    return AudioPortType::Unknown;
}

std::string AudioEndpoint::routeName() const {
    // Prefers the active port's description, so one sound card can read as its speakers or its
    // headphones, depending on what is in use.
    for (const auto& port : ports) {
        if (port.name == activePort && !port.description.empty()) return port.description;
    }
    return description;
}

std::string AudioRoute::inputNames() const { return joinRouteNames(inputs); }
std::string AudioRoute::outputNames() const { return joinRouteNames(outputs); }

bool AudioRoute::headphonesConnected() const {
    return std::any_of(outputs.begin(), outputs.end(),
                       [](const AudioEndpoint& e) { return countsAsHeadphones(e.type); });
}

bool AudioRoute::bluetoothOutputConnected() const {
    // Hands-free outputs have a type of their own and don't count here.
    return std::any_of(outputs.begin(), outputs.end(),
                       [](const AudioEndpoint& e) { return e.type == AudioPortType::Bluetooth; });
}

/// Everything the server told in one round of questions. Made on the server thread, read on the main thread.
struct AudioSession::State {
    // False in a default-made State, which is how "no server" is represented: no devices, no
    // defaults.
    bool connected = false;
    std::string defaultSink;
    std::string defaultSource;
    std::vector<AudioEndpoint> sinks;
    std::vector<AudioEndpoint> sources;  // monitors last

    const AudioEndpoint* defaultOutput() const { return findNamed(sinks, defaultSink); }
    const AudioEndpoint* defaultInput() const { return findNamed(sources, defaultSource); }
};

/// The libpulse side. Its callbacks run on the main loop's thread with the loop's lock held; they only ask
/// questions and collect answers, and hand a finished State to the main thread.
struct AudioSession::Impl {
    AudioSession* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;  // main thread changes it, under the loop's lock
    std::uint64_t generation = 0;   // counts contexts, so that late news of an old one is dropped; main thread
                                    // changes it under the lock

    // Server thread, or the main thread under the lock.
    std::shared_ptr<State> building;
    // Questions of the current round still unanswered; the round ends when it reaches zero.
    int pending = 0;
    bool refreshing = false;
    // Set when an event arrives during a round. The answers being collected may predate that
    // event, so another round has to follow.
    bool refreshAgain = false;

    /// Holds the loop's lock for a scope (main thread).
    struct Locked {
        explicit Locked(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Locked() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop* loop;
    };

    ~Impl() {
        // Without a loop there is no context either, and nothing to lock.
        if (!loop) return;
        {
            Locked lock(loop);
            dropContext();
        }
        // The lock is released by now, as it must be: stopping waits for the server thread to end,
        // and that thread needs the lock to finish.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    /// Loop's lock held.
    void dropContext() {
        if (!context) return;
        // The callbacks go first, because disconnecting changes the context's state and onState
        // would report a deliberate close as a lost server.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        // Calls already queued for the main thread still carry the old number and do nothing when
        // they run.
        ++generation;
        // Questions the old context left unanswered are not waited for.
        building.reset();
        pending = 0;
        // Left set, it would make the next context's first refresh merely note refreshAgain and
        // wait for answers that never come.
        refreshing = false;
        refreshAgain = false;
    }

    static void onState(pa_context* c, void* user) {
        auto* self = static_cast<Impl*>(user);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY: {
                const auto mask =
                    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                        PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);
                // Subscribing before asking leaves no gap: a change made while the questions are
                // under way arrives as an event and starts another round.
                pa_operation_unref(pa_context_subscribe(c, mask, nullptr, nullptr));
                self->refresh(c);
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED: {
                AudioSession* owner = self->owner;
                const std::uint64_t generation = self->generation;
                // serverLost takes the lock, drops this context and emits signals, so it is queued
                // for the main thread instead of being run inside the context's own callback.
                QMetaObject::invokeMethod(
                    owner,
                    [owner, generation] {
                        // By the time this runs, the main thread may have dropped that context or
                        // connected anew; the loss then no longer concerns the current one.
                        if (owner->m_impl->generation == generation) owner->serverLost();
                    },
                    Qt::QueuedConnection);
                break;
            }
            default:
                break;
        }
    }

    static void onEvent(pa_context* c, pa_subscription_event_type_t, std::uint32_t, void* user) {
        static_cast<Impl*>(user)->refresh(c);
    }

    /// Asks for the whole picture again; events that arrive meanwhile fold into one more round.
    void refresh(pa_context* c) {
        if (refreshing) {
            refreshAgain = true;
            return;
        }
        refreshing = true;
        building = std::make_shared<State>();
        building->connected = true;
        // One for each question below, and each must lead to exactly one call of answered. Adding
        // a question means raising this number; otherwise the round would end before its last
        // answer.
        pending = 3;
        pa_operation_unref(pa_context_get_server_info(c, onServerInfo, this));
        pa_operation_unref(pa_context_get_sink_info_list(c, onSink, this));
        pa_operation_unref(pa_context_get_source_info_list(c, onSource, this));
    }

    void answered(pa_context* c) {
        // Counts 3, 2, 1 and goes on at 0, in whatever order the answers finish.
        if (--pending > 0) return;
        refreshing = false;
        // Moving empties building, so the next round fills a State of its own and this one is no
        // longer written to once the main thread has it.
        std::shared_ptr<const State> finished = std::move(building);
        auto& sources = std::const_pointer_cast<State>(finished)->sources;
        // Puts real inputs before monitors and keeps the server's order within both groups. This
        // happens before the State is handed over, while no other thread can see it.
        std::stable_partition(sources.begin(), sources.end(), [](const AudioEndpoint& e) { return !e.isMonitor; });
        const std::uint64_t current = generation;
        QMetaObject::invokeMethod(
            owner,
            [session = owner, finished, current] {
                if (session->m_impl->generation == current) session->apply(finished);
            },
            Qt::QueuedConnection);
        // However many events came in during the round, one further round covers them. It starts
        // here because building and pending are free again.
        if (refreshAgain) {
            refreshAgain = false;
            refresh(c);
        }
    }

    static void onServerInfo(pa_context* c, const pa_server_info* info, void* user) {
        auto* self = static_cast<Impl*>(user);
        // On failure the names stay empty and the round still completes, with no default device to
        // be found.
        if (info) {
            self->building->defaultSink = info->default_sink_name ? info->default_sink_name : "";
            self->building->defaultSource = info->default_source_name ? info->default_source_name : "";
        }
        self->answered(c);
    }

    static void onSink(pa_context* c, const pa_sink_info* info, int eol, void* user) {
        auto* self = static_cast<Impl*>(user);
        // Runs once for each sink and once more at the end, with eol positive after the last one
        // or negative on an error. That closing call is the one that counts as the answer.
        if (eol != 0 || !info) {
            self->answered(c);
            return;
        }
        self->building->sinks.push_back(toEndpoint(*info, true, false));
    }

    static void onSource(pa_context* c, const pa_source_info* info, int eol, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (eol != 0 || !info) {
            self->answered(c);
            return;
        }
        // A monitor source names the sink it listens to; a real input has no such index.
        self->building->sources.push_back(toEndpoint(*info, false, info->monitor_of_sink != PA_INVALID_INDEX));
    }
};

AudioSession::AudioSession(Scheduler& scheduler, QObject* parent)
    : SystemVolume(parent),
      m_scheduler(scheduler),
      m_impl(std::make_unique<Impl>()),
      m_state(std::make_shared<const State>()) {
    // Must precede connecting, since callbacks on the server thread reach the session through
    // owner. Until their first answer arrives, queries read the empty State made above.
    m_impl->owner = this;
    connectToServer();
}

AudioSession::~AudioSession() {
    // Goes before m_impl because the scheduled retry calls connectToServer, which uses it.
    m_reconnect.reset();
    m_impl.reset();  // stops the server thread before the members it reports to go
}

void AudioSession::connectToServer() {
    auto& impl = *m_impl;
    // The loop and its thread are made once and kept for later attempts; just the context is
    // replaced.
    if (!impl.loop) {
        impl.loop = pa_threaded_mainloop_new();
        if (!impl.loop || pa_threaded_mainloop_start(impl.loop) < 0) {
            if (impl.loop) pa_threaded_mainloop_free(impl.loop);
            impl.loop = nullptr;
            return;
        }
    }
    // The loop's thread is already running, so the context is replaced and set up under its lock.
    Impl::Locked lock(impl.loop);
    impl.dropContext();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Orvalta");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "orvalta");
    impl.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(impl.loop), "Orvalta", properties);
    pa_proplist_free(properties);
    if (!impl.context) return;
    // Both callbacks are in place before connecting, so no change of state goes unnoticed.
    pa_context_set_state_callback(impl.context, &Impl::onState, &impl);
    pa_context_set_subscribe_callback(impl.context, &Impl::onEvent, &impl);
    // A negative result is an immediate failure; later ones arrive through onState. NOAUTOSPAWN
    // keeps the attempt from starting a server itself, so the retry below waits for one to appear.
    if (pa_context_connect(impl.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        impl.dropContext();
        m_reconnect = m_scheduler.callAfter(kReconnectSeconds, [this] { connectToServer(); });
    }
}

void AudioSession::serverLost() {
    {
        // The scope ends before apply, so slots run without the lock and don't hold up the server
        // thread.
        Impl::Locked lock(m_impl->loop);
        m_impl->dropContext();
    }
    apply(std::make_shared<const State>());
    m_reconnect = m_scheduler.callAfter(kReconnectSeconds, [this] { connectToServer(); });
}

void AudioSession::apply(std::shared_ptr<const State> state) {
    // Swapped before any signal goes out, so a slot that queries the session gets the new values.
    // old keeps the previous snapshot alive for the comparisons.
    const std::shared_ptr<const State> old = std::exchange(m_state, std::move(state));
    const State& now = *m_state;
    const auto outputVolumeOf = [](const State& s) -> std::optional<double> {
        const AudioEndpoint* output = s.defaultOutput();
        return output ? std::optional<double>(output->volume) : std::nullopt;
    };
    // Compares the default output's volume, not its identity: moving from one device at 0.4 to
    // another at 0.4 emits nothing here, while losing the output does.
    if (outputVolumeOf(*old) != outputVolumeOf(now)) emit systemVolumeChanged();
    const auto inputGainsOf = [](const State& s) {
        // The first entry holds the default's name with a dummy gain, so choosing another default
        // input counts as a change even when no gain moved.
        std::vector<std::pair<std::string, double>> gains{{s.defaultSource, 0.0}};
        for (const AudioEndpoint& e : s.sources)
            gains.emplace_back(e.name, e.volume);
        return gains;
    };
    if (inputGainsOf(*old) != inputGainsOf(now)) emit inputGainChanged();
    // A server coming or going is one event. Returning here avoids reporting each of its devices
    // as added or removed as well.
    if (old->connected != now.connected) {
        emit routeChanged(now.connected ? AudioRouteChange::ServerAppeared : AudioRouteChange::ServerLost);
        emit connectedChanged(now.connected);
        return;
    }
    if (!now.connected) return;

    bool added = false, removed = false, changed = false, volumes = false;
    // Pairs devices by name and gathers flags over sinks and sources, so three new devices still
    // give one DeviceAdded. A device whose route and volume both changed counts as changed, not as
    // a volume change.
    const auto compare = [&](const std::vector<AudioEndpoint>& before, const std::vector<AudioEndpoint>& after) {
        for (const auto& e : after) {
            const AudioEndpoint* previous = findNamed(before, e.name);
            if (!previous) {
                added = true;
            } else if (routeDiffers(*previous, e)) {
                changed = true;
            } else if (previous->volume != e.volume || previous->muted != e.muted) {
                volumes = true;
            }
        }
        for (const auto& e : before) {
            if (!findNamed(after, e.name)) removed = true;
        }
    };
    compare(old->sinks, now.sinks);
    compare(old->sources, now.sources);
    // These tests are independent: plugging in a headset that becomes the default emits
    // DeviceAdded and then DefaultChanged.
    if (added) emit routeChanged(AudioRouteChange::DeviceAdded);
    if (removed) emit routeChanged(AudioRouteChange::DeviceRemoved);
    if (old->defaultSink != now.defaultSink || old->defaultSource != now.defaultSource) {
        emit routeChanged(AudioRouteChange::DefaultChanged);
    }
    if (changed) emit routeChanged(AudioRouteChange::DeviceChanged);
    if (volumes) emit volumeChanged();
}

bool AudioSession::connected() const { return m_state->connected; }

AudioRoute AudioSession::currentRoute() const {
    AudioRoute route;
    // Holds at most one input and one output, copied from the snapshot; a default name that
    // matches no device leaves its list empty.
    if (const AudioEndpoint* input = m_state->defaultInput()) route.inputs.push_back(*input);
    if (const AudioEndpoint* output = m_state->defaultOutput()) route.outputs.push_back(*output);
    return route;
}

std::vector<AudioEndpoint> AudioSession::inputs() const { return m_state->sources; }

std::vector<AudioEndpoint> AudioSession::outputs() const { return m_state->sinks; }

int AudioSession::sampleRate() const {
    const AudioEndpoint* output = m_state->defaultOutput();
    // Zero stands for no default output.
    return output ? output->sampleRate : 0;
}

std::optional<double> AudioSession::inputGain(const std::string& device) const {
    // An empty device name means the default input.
    const AudioEndpoint* input = device.empty() ? m_state->defaultInput() : findNamed(m_state->sources, device);
    if (!input) return std::nullopt;
    return input->volume;
}

std::optional<double> AudioSession::outputVolume() const {
    const AudioEndpoint* output = m_state->defaultOutput();
    if (!output) return std::nullopt;
    return output->volume;
}

bool AudioSession::setInputGain(const std::string& device, double gain) {
    const AudioEndpoint* input = device.empty() ? m_state->defaultInput() : findNamed(m_state->sources, device);
    // The context is tested without the lock, which is fine because the main thread is the one
    // that changes it. A non-null context also guarantees that there is a loop to lock.
    if (!input || !m_impl->context || input->channels <= 0) return false;
    pa_cvolume volume;
    // Sets every channel to the same level, so a balance between channels is lost.
    pa_cvolume_set(&volume, static_cast<unsigned>(input->channels), toServerVolume(gain));
    Impl::Locked lock(m_impl->loop);
    pa_operation* op =
        pa_context_set_source_volume_by_name(m_impl->context, input->name.c_str(), &volume, nullptr, nullptr);
    if (!op) return false;
    pa_operation_unref(op);
    // True means the request was sent, not that the server carried it out. m_state keeps the old
    // gain until the server's event brings a new snapshot.
    return true;
}

bool AudioSession::setOutputVolume(double level) {
    const AudioEndpoint* output = m_state->defaultOutput();
    // Works like setInputGain, but on the default output alone.
    if (!output || !m_impl->context || output->channels <= 0) return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(output->channels), toServerVolume(level));
    Impl::Locked lock(m_impl->loop);
    pa_operation* op =
        pa_context_set_sink_volume_by_name(m_impl->context, output->name.c_str(), &volume, nullptr, nullptr);
    if (!op) return false;
    pa_operation_unref(op);
    return true;
}

bool AudioSession::selectInput(const std::string& device, const std::string& port) {
    const AudioEndpoint* input = findNamed(m_state->sources, device);
    if (!input || !m_impl->context) return false;
    // Looked up in the snapshot: a port the device doesn't list is skipped, and the device is
    // still selected.
    const bool hasPort =
        std::any_of(input->ports.begin(), input->ports.end(), [&](const AudioPortInfo& p) { return p.name == port; });
    Impl::Locked lock(m_impl->loop);
    pa_operation* op = pa_context_set_default_source(m_impl->context, device.c_str(), nullptr, nullptr);
    if (!op) return false;
    pa_operation_unref(op);
    if (hasPort) {
        // The result speaks for the default source alone; a port request that can't be sent
        // doesn't turn it into false.
        if (pa_operation* portOp =
                pa_context_set_source_port_by_name(m_impl->context, device.c_str(), port.c_str(), nullptr, nullptr)) {
            pa_operation_unref(portOp);
        }
    }
    return true;
}

}  // namespace ov
