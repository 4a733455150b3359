#include "platform/CubebAudioDevice.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

#include "base/Clock.h"
#include "base/Subnormals.h"
#include "base/Wakeup.h"
#include "platform/CubebAudioDeviceTiming.h"
#include "platform/JackProgramEnd.h"
#include "platform/JackQuiet.h"

namespace ov {

namespace {

/// How often the notice thread wakes by itself: to read the stream's position and to check on the server.
constexpr double kNoticeInterval = 0.1;
/// How often it reads the position of a stream that has just started, until the server has told it once and a
/// little after: the first beats of a start are placed by what is known then.
constexpr double kYoungStreamInterval = 0.01;
constexpr double kYoungStreamSeconds = 0.3;
/// How often a missing or failed server is looked for again.
constexpr double kServerRetryInterval = 2.0;
constexpr int kFallbackSampleRate = 48000;
constexpr std::uint32_t kMaxLatencyFrames = 96000;

/// The back-ends tried, best first, when none is named: the sound server's, then JACK's, then the plain
/// device layer.
const char* const kPreferredBackends[] = {"pulse", "jack", "alsa"};

/// The media role that the sound server's policy reads off a stream. Its cork and ducking rules pause or lower
/// other programs while a "phone" stream plays, and pause "music" for one.
const char* mediaRoleFor(bool mixWithOthers) { return mixWithOthers ? "music" : "phone"; }

/// Runs `open` with the sound-server client library told to give its next connection the media role `role`.
/// The library takes a connection's properties from the environment (PULSE_PROP_…) and the server hands them on
/// to the connection's streams; cubeb's back-end names no role of its own. Once made, the variable keeps its
/// place in the environment and only its value changes, so that a thread reading the environment meanwhile reads
/// one value or the other; afterwards it holds what it held before (empty when nothing), and the programs this
/// one starts take no role from it. Callers are serialised by the device's mutex.
template <typename Open>
auto withMediaRole(const char* role, Open open) {
    static constexpr const char* kVariable = "PULSE_PROP_media.role";
    const char* before = std::getenv(kVariable);
    const std::string kept = before ? before : "";
    ::setenv(kVariable, role, 1);
    auto opened = open();
    ::setenv(kVariable, kept.c_str(), 1);
    return opened;
}

cubeb_channel_layout layoutFor(int channels) {
    switch (channels) {
        case 1:
            return CUBEB_LAYOUT_MONO;
        case 2:
            return CUBEB_LAYOUT_STEREO;
        default:
            return CUBEB_LAYOUT_UNDEFINED;
    }
}

/// A device list from cubeb, destroyed with the context that made it.
struct DeviceCollection {
    cubeb* context = nullptr;
    cubeb_device_collection collection{nullptr, 0};

    DeviceCollection() = default;
    DeviceCollection(const DeviceCollection&) = delete;
    DeviceCollection& operator=(const DeviceCollection&) = delete;
    ~DeviceCollection() { reset(); }

    bool load(cubeb* ctx, cubeb_device_type type) {
        reset();
        if (!ctx) return false;
        if (cubeb_enumerate_devices(ctx, type, &collection) != CUBEB_OK) {
            collection = {nullptr, 0};
            return false;
        }
        context = ctx;
        return true;
    }
    void reset() {
        if (context) cubeb_device_collection_destroy(context, &collection);
        context = nullptr;
        collection = {nullptr, 0};
    }
    std::span<const cubeb_device_info> devices() const {
        return {collection.device, collection.device ? collection.count : 0};
    }
    const cubeb_device_info* find(const std::string& id) const {
        for (const auto& device : devices()) {
            if (device.device_id && id == device.device_id && device.state == CUBEB_DEVICE_STATE_ENABLED) {
                return &device;
            }
        }
        return nullptr;
    }
    bool anyEnabled() const {
        return std::any_of(devices().begin(), devices().end(),
                           [](const cubeb_device_info& d) { return d.state == CUBEB_DEVICE_STATE_ENABLED; });
    }
};

std::vector<AudioDeviceInfo> toInfos(const DeviceCollection& list) {
    std::vector<AudioDeviceInfo> infos;
    for (const auto& device : list.devices()) {
        if (device.state != CUBEB_DEVICE_STATE_ENABLED || !device.device_id) continue;
        AudioDeviceInfo info;
        info.id = device.device_id;
        info.name = device.friendly_name ? device.friendly_name : device.device_id;
        info.maxChannels = static_cast<int>(device.max_channels);
        info.isDefault = (device.preferred & CUBEB_DEVICE_PREF_MULTIMEDIA) != 0;
        infos.push_back(std::move(info));
    }
    return infos;
}

}  // namespace

struct CubebAudioDevice::Impl {
    /// What the real-time callback reads: fixed while the stream exists, apart from the atomics.
    struct Stream {
        Impl* owner = nullptr;
        cubeb_stream* handle = nullptr;
        AudioCallback* callback = nullptr;
        int inputChannels = 0;
        int outputChannels = 0;
        int sampleRate = 0;
        std::uint64_t framePosition = 0;  // real-time thread only
        std::atomic<std::uint64_t> framesWritten{0};
        std::atomic<double> inputLatency{0.0};
        std::atomic<double> outputLatency{0.0};      // the server's figure, for streams without a position
        std::atomic<double> lastBlockLatency{-1.0};  // what the latest block was told
        OutputTimeline timeline;
        InputTimeline inputTimeline;
        std::atomic<std::uint64_t> blocks{0};
        DeviceCollection inputs;  // the chosen devices' handles live in these lists
        DeviceCollection outputs;
        /// Stopped and left open as the program ends (see JackProgramEnd.h): its owner may go first.
        std::atomic<bool> leftOpen{false};
        std::atomic<int> inCallback{0};  ///< data callbacks running now
    };
    /// Counts a data callback while it runs.
    struct InCallback {
        explicit InCallback(std::atomic<int>& n) : count(n) { count.fetch_add(1); }
        ~InCallback() { count.fetch_sub(1); }
        InCallback(const InCallback&) = delete;
        InCallback& operator=(const InCallback&) = delete;
        std::atomic<int>& count;
    };

    Impl(std::string backendName, std::string name) : backend(std::move(backendName)), contextName(std::move(name)) {
        silenceJackLibrary();
        {
            std::lock_guard lock(mutex);
            std::string ignored;
            ensureContext(ignored);
        }
        noticeThread = std::thread([this] { noticeLoop(); });
    }

    ~Impl() {
        stopStream();
        quit.store(true, std::memory_order_relaxed);
        wakeup.signal();
        noticeThread.join();
        std::lock_guard lock(mutex);
        dropContext();
    }

    // --- context (mutex held) ---

    /// Opens a context on the named back-end, or on the best preferred one ranked below `belowRank`.
    cubeb* openContext(int belowRank, int& rank) const {
        const auto tryBackend = [&](const char* name) -> cubeb* {
            if (std::strncmp(name, "jack", 4) == 0 && !jackServerMayAnswer()) return nullptr;
            cubeb* candidate = nullptr;
            const int rc = withMediaRole(wantedRole, [&] { return cubeb_init(&candidate, contextName.c_str(), name); });
            if (rc != CUBEB_OK) return nullptr;
            // cubeb falls back to another back-end when the named one is missing; keep only what was asked.
            if (std::strncmp(cubeb_get_backend_id(candidate), name, std::strlen(name)) != 0) {
                cubeb_destroy(candidate);
                return nullptr;
            }
            return candidate;
        };
        if (!backend.empty()) {
            rank = 0;
            return belowRank > 0 ? tryBackend(backend.c_str()) : nullptr;
        }
        for (rank = 0; rank < std::min(belowRank, static_cast<int>(std::size(kPreferredBackends))); ++rank) {
            if (cubeb* candidate = tryBackend(kPreferredBackends[rank])) return candidate;
        }
        return nullptr;
    }

    /// Mutex held.
    void installContext(cubeb* ctx, int rank) {
        context = ctx;
        contextRank = rank;
        contextRole = wantedRole;
        cubeb_register_device_collection_changed(
            context, static_cast<cubeb_device_type>(CUBEB_DEVICE_TYPE_INPUT | CUBEB_DEVICE_TYPE_OUTPUT),
            [](cubeb*, void* user) { static_cast<Impl*>(user)->noteListChanged(); }, this);
    }

    /// Mutex held.
    bool ensureContext(std::string& error) {
        if (context) return true;
        lastContextAttempt = hostTimeSeconds();
        int rank = 0;
        cubeb* ctx = openContext(std::numeric_limits<int>::max(), rank);
        if (!ctx) {
            error = "No sound server answers";
            return false;
        }
        installContext(ctx, rank);
        return true;
    }

    /// Whether the context is on JACK. Mutex held.
    bool onJack() const { return context && std::strncmp(cubeb_get_backend_id(context), "jack", 4) == 0; }
    /// Whether it is on the sound server ("pulse", "pulse-rust"; PipeWire answers as one). Mutex held.
    bool onSoundServer() const { return context && std::strncmp(cubeb_get_backend_id(context), "pulse", 5) == 0; }

    void dropContext() {
        if (!context) return;
        if (contextLeftOpen) {
            // A stream left open as the program ends lives in it.
            keepUntilProcessEnd(std::shared_ptr<const void>(context, [](const void*) {}));
            context = nullptr;
            return;
        }
        cubeb_register_device_collection_changed(
            context, static_cast<cubeb_device_type>(CUBEB_DEVICE_TYPE_INPUT | CUBEB_DEVICE_TYPE_OUTPUT), nullptr,
            nullptr);
        cubeb_destroy(context);
        context = nullptr;
    }

    // --- notices (any thread; never block) ---

    void noteListChanged() {
        lastListChange.store(hostTimeSeconds(), std::memory_order_relaxed);
        listChanged.store(true, std::memory_order_release);
        wakeup.signal();
    }

    void noteFailure() {
        failed.store(true, std::memory_order_release);
        wakeup.signal();
    }

    // --- callbacks from cubeb ---

    static long dataCallback(cubeb_stream*, void* user, const void* input, void* output, long frames) {
        auto& s = *static_cast<Stream*>(user);
        const ov::ScopedSubnormalFlush flush;
        // A stream left open as the program ends plays silence and calls no one (see stopStream).
        const InCallback inside(s.inCallback);
        if (s.leftOpen.load()) {
            if (output) std::fill_n(static_cast<float*>(output), frames * s.outputChannels, 0.0f);
            return frames;
        }
        AudioBlockTime time;
        time.hostTime = hostTimeSeconds();
        if (s.framePosition == 0) s.timeline.noteFirstBlock(time.hostTime);
        // Each block is heard when the stream's position reaches it; the server's latency figure only stands in
        // on a back-end that cannot tell the position.
        const double latency = s.timeline.measured() || !s.owner->latencyOnly.load(std::memory_order_relaxed)
                                   ? s.timeline.latencyAt(s.framePosition, time.hostTime)
                                   : -1.0;
        time.outputLatency = latency >= 0.0 ? latency : s.outputLatency.load(std::memory_order_relaxed);
        s.lastBlockLatency.store(time.outputLatency, std::memory_order_relaxed);
        // A block that the server kept back while the callback was behind was captured that much earlier.
        const double nominalInput = s.inputLatency.load(std::memory_order_relaxed);
        time.inputLatency =
            input ? s.inputTimeline.latencyAt(s.framePosition, static_cast<int>(frames), time.hostTime, nominalInput)
                  : nominalInput;
        time.framePosition = s.framePosition;
        const int inputChannels = input ? s.inputChannels : 0;
        s.callback->process(static_cast<const float*>(input), inputChannels, static_cast<float*>(output),
                            s.outputChannels, static_cast<int>(frames), time);
        s.framePosition += static_cast<std::uint64_t>(frames);
        s.framesWritten.store(s.framePosition, std::memory_order_release);
        s.blocks.fetch_add(1, std::memory_order_relaxed);
        return frames;
    }

    static void stateCallback(cubeb_stream*, void* user, cubeb_state state) {
        auto& s = *static_cast<Stream*>(user);
        if (s.leftOpen.load(std::memory_order_acquire)) return;
        if (state == CUBEB_STATE_ERROR || state == CUBEB_STATE_DRAINED) s.owner->noteFailure();
    }

    // --- the stream (control thread) ---

    bool startStream(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) {
        stopStream();
        std::lock_guard lock(mutex);
        // The role is the connection's: a new one connects with it (nothing plays on the old one now).
        wantedRole = mediaRoleFor(request.mixWithOthers);
        if (onSoundServer() && std::strcmp(contextRole, wantedRole) != 0 && !contextLeftOpen) dropContext();
        if (!ensureContext(error)) return false;

        auto s = std::make_unique<Stream>();
        s->owner = this;
        s->callback = &callback;
        s->inputs.load(context, CUBEB_DEVICE_TYPE_INPUT);
        s->outputs.load(context, CUBEB_DEVICE_TYPE_OUTPUT);

        std::uint32_t rate = request.sampleRate > 0 ? static_cast<std::uint32_t>(request.sampleRate) : 0;
        if (rate == 0 && cubeb_get_preferred_sample_rate(context, &rate) != CUBEB_OK) rate = kFallbackSampleRate;
        const int outputChannels = std::clamp(request.outputChannels, 1, 8);

        cubeb_stream_params output{};
        output.format = CUBEB_SAMPLE_FLOAT32NE;
        output.rate = rate;
        output.channels = static_cast<std::uint32_t>(outputChannels);
        output.layout = layoutFor(outputChannels);
        output.prefs = CUBEB_STREAM_PREF_NONE;

        std::uint32_t latency = static_cast<std::uint32_t>(std::max(1, request.bufferFrames));
        std::uint32_t minimum = 0;
        if (cubeb_get_min_latency(context, &output, &minimum) == CUBEB_OK) latency = std::max(latency, minimum);
        latency = std::min(latency, kMaxLatencyFrames);

        // A chosen device that has gone is replaced by the default one rather than leaving the user silent.
        const cubeb_device_info* outputDevice = s->outputs.find(request.outputDeviceId);
        const cubeb_device_info* inputDevice = s->inputs.find(request.inputDeviceId);

        const bool wantInput = request.inputChannels > 0 && s->inputs.anyEnabled();
        const bool wantOutput = request.outputChannels > 0;
        int rc = CUBEB_ERROR;
        if (wantInput) {
            cubeb_stream_params input = output;
            const int inputChannels = std::clamp(request.inputChannels, 1, 8);
            input.channels = static_cast<std::uint32_t>(inputChannels);
            input.layout = layoutFor(inputChannels);
            s->inputChannels = inputChannels;
            s->outputChannels = wantOutput ? outputChannels : 0;
            rc = cubeb_stream_init(context, &s->handle, request.streamName.c_str(),
                                   inputDevice ? inputDevice->devid : nullptr, &input,
                                   wantOutput && outputDevice ? outputDevice->devid : nullptr,
                                   wantOutput ? &output : nullptr, latency, dataCallback, stateCallback, s.get());
        }
        if (rc != CUBEB_OK && !wantOutput) {
            error = "No input to listen to";
            return false;
        }
        if (rc != CUBEB_OK) {
            // No input, or one that refuses to open: the output still plays.
            s->handle = nullptr;
            s->inputChannels = 0;
            s->outputChannels = outputChannels;
            rc = cubeb_stream_init(context, &s->handle, request.streamName.c_str(), nullptr, nullptr,
                                   outputDevice ? outputDevice->devid : nullptr, &output, latency, dataCallback,
                                   stateCallback, s.get());
        }
        if (rc != CUBEB_OK) {
            error = "The sound server refused the stream (" + std::to_string(rc) + ")";
            return false;
        }
        s->sampleRate = static_cast<int>(rate);
        s->timeline.reset(s->sampleRate);
        s->inputTimeline.reset(s->sampleRate);
        if (learnt.sampleRate == s->sampleRate) s->timeline.learnSinkLatency(learnt.sinkLatency);
        failed.store(false, std::memory_order_relaxed);
        latencyOnly.store(false, std::memory_order_relaxed);
        if (cubeb_stream_start(s->handle) != CUBEB_OK) {
            cubeb_stream_destroy(s->handle);
            error = "The sound server would not start the stream";
            return false;
        }
        bufferFrames = static_cast<int>(latency);
        stream = std::move(s);
        streamStart = hostTimeSeconds();
        nextMeasurement = 0;
        measureLatency();
        isRunning.store(true, std::memory_order_release);
        wakeup.signal();  // the notice thread reads the new stream's position soon
        return true;
    }

    void stopStream() {
        // A failure notice being delivered holds the delivery lock: stop waits for it, unless it is the notice
        // thread itself that stops (the lock is recursive).
        std::lock_guard delivering(deliveryMutex);
        std::lock_guard lock(mutex);
        isRunning.store(false, std::memory_order_release);
        if (!stream) return;
        if (stream->timeline.measured()) learnt = {stream->sampleRate, stream->timeline.sinkLatency()};
        if (onJack() && jackClientsLeftOpen()) {
            // Destroying the stream would close its JACK ports one by one; it stays, with its context. Stopping
            // it does not wait for a block in progress, as destroying it would: that block ends first, and none
            // after it reaches the callback.
            stream->leftOpen.store(true);
            cubeb_stream_stop(stream->handle);
            while (stream->inCallback.load() != 0)
                std::this_thread::yield();
            keepUntilProcessEnd(std::shared_ptr<Stream>(std::move(stream)));
            contextLeftOpen = true;
            return;
        }
        cubeb_stream_stop(stream->handle);
        cubeb_stream_destroy(stream->handle);
        stream.reset();
        if (failed.exchange(false, std::memory_order_acq_rel)) {
            // A stream that died usually means a dead server: start afresh next time.
            dropContext();
        }
    }

    /// Reads which frame is being heard now. Mutex held; never while the device list settles (see below).
    void measurePosition() {
        if (!stream || stream->outputChannels == 0) return;  // an input alone has nothing heard to date
        std::uint64_t position = 0;
        const std::uint64_t written = stream->framesWritten.load(std::memory_order_acquire);
        if (cubeb_stream_get_position(stream->handle, &position) != CUBEB_OK) {
            // A stream not yet playing has no position; one that never has one after a second cannot tell it.
            if (!stream->timeline.measured() && hostTimeSeconds() - streamStart > 1.0) {
                latencyOnly.store(true, std::memory_order_relaxed);
            }
            return;
        }
        // The back-end reads the position under its own lock and dates it on the host's monotonic clock; the
        // moment just after is the closest this side can name.
        const double at = hostTimeSeconds();
        const bool taken = stream->timeline.notePosition(position, at, written);
        if (debugLatency && taken) {
            std::fprintf(stderr,
                         "output latency: frame %llu heard at %.4f s, origin %.4f s; last block told %.2f ms, "
                         "server's figure %.2f ms\n",
                         static_cast<unsigned long long>(position), at, stream->timeline.origin(),
                         stream->lastBlockLatency.load(std::memory_order_relaxed) * 1e3,
                         stream->outputLatency.load(std::memory_order_relaxed) * 1e3);
        }
    }

    /// Mutex held.
    void measureLatency() {
        if (!stream) return;
        std::uint32_t frames = 0;
        if (stream->outputChannels > 0 && cubeb_stream_get_latency(stream->handle, &frames) == CUBEB_OK) {
            stream->outputLatency.store(static_cast<double>(frames) / stream->sampleRate, std::memory_order_relaxed);
        }
        if (stream->inputChannels > 0) {
            if (cubeb_stream_get_input_latency(stream->handle, &frames) == CUBEB_OK) {
                stream->inputLatency.store(static_cast<double>(frames) / stream->sampleRate, std::memory_order_relaxed);
            } else {
                // A back-end that does not measure its input: one buffer is the least it can be.
                stream->inputLatency.store(static_cast<double>(bufferFrames) / stream->sampleRate,
                                           std::memory_order_relaxed);
            }
        }
    }

    AudioStreamInfo currentInfo() {
        std::lock_guard lock(mutex);
        AudioStreamInfo info;
        if (!stream) return info;
        info.sampleRate = stream->sampleRate;
        info.bufferFrames = bufferFrames;
        info.inputChannels = stream->inputChannels;
        info.outputChannels = stream->outputChannels;
        info.inputLatency = stream->inputLatency.load(std::memory_order_relaxed);
        const double told = stream->lastBlockLatency.load(std::memory_order_relaxed);
        info.outputLatency = told >= 0.0 ? told : stream->outputLatency.load(std::memory_order_relaxed);
        info.throughSoundServer = onSoundServer();
        return info;
    }

    // --- the notice thread ---

    /// The PulseAudio back-end aborts the process when it is asked for the latency of a stream whose device is
    /// going away (it asserts on a flag that the server leaves unset then). So the latency figure is read while
    /// the stream settles after a start, then rarely, and neither it nor the position (which asserts nothing but
    /// asks the same server) in the seconds after the device list changed.
    bool deviceListSettled() const {
        static constexpr double kQuietAfterListChange = 3.0;
        return hostTimeSeconds() - lastListChange.load(std::memory_order_relaxed) >= kQuietAfterListChange;
    }

    bool latencyMeasurementDue() {
        static constexpr double kSettleTimes[] = {0.5, 1.0, 2.0, 4.0};
        static constexpr double kLaterInterval = 30.0;
        const double now = hostTimeSeconds();
        if (!deviceListSettled()) return false;
        const double age = now - streamStart;
        const double due =
            nextMeasurement < std::size(kSettleTimes)
                ? kSettleTimes[nextMeasurement]
                : kSettleTimes[std::size(kSettleTimes) - 1] +
                      kLaterInterval * static_cast<double>(nextMeasurement - std::size(kSettleTimes) + 1);
        if (age < due) return false;
        ++nextMeasurement;
        return true;
    }

    /// Mutex held.
    bool streamIsYoung() const {
        return stream && !failed.load(std::memory_order_relaxed) &&
               (!stream->timeline.measured() || hostTimeSeconds() - streamStart < kYoungStreamSeconds) &&
               hostTimeSeconds() - streamStart < 2.0;
    }

    void noticeLoop() {
        while (!quit.load(std::memory_order_relaxed)) {
            bool young = false;
            {
                std::lock_guard lock(mutex);
                young = streamIsYoung();
            }
            wakeup.wait(young ? kYoungStreamInterval : kNoticeInterval);
            if (quit.load(std::memory_order_relaxed)) break;
            bool deliverFailure = false;
            bool deliverList = false;
            {
                std::lock_guard lock(mutex);
                if (stream && failed.load(std::memory_order_acquire) && !failureDelivered) {
                    failureDelivered = true;
                    deliverFailure = true;
                    isRunning.store(false, std::memory_order_release);
                }
                if (stream && !failed.load(std::memory_order_relaxed)) {
                    if (debugLatency && stream->inputChannels > 0 && stream->inputTimeline.backlog() > 0.005) {
                        std::fprintf(stderr, "input latency: the latest block came %.1f ms behind the stream\n",
                                     stream->inputTimeline.backlog() * 1e3);
                    }
                    if (deviceListSettled()) measurePosition();
                    if (latencyMeasurementDue()) measureLatency();
                } else if (!stream) {
                    failureDelivered = false;
                    deliverList = checkServer();
                }
            }
            if (deliverFailure) {
                std::lock_guard delivering(deliveryMutex);
                AudioCallback* callback = nullptr;
                {
                    std::lock_guard lock(mutex);
                    if (stream) callback = stream->callback;
                }
                if (callback) callback->streamFailed("The sound server stopped the stream");
                deliverList = true;
            }
            if (listChanged.exchange(false, std::memory_order_acq_rel)) deliverList = true;
            if (deliverList) {
                std::lock_guard delivering(deliveryMutex);
                std::function<void()> handler;
                {
                    std::lock_guard lock(handlerMutex);
                    handler = listHandler;
                }
                if (handler) handler();
            }
        }
    }

    /// Without a stream: notices a server that went or came. Mutex held; true when the device list changed.
    bool checkServer() {
        const double now = hostTimeSeconds();
        if (now - lastContextAttempt < kServerRetryInterval) return false;
        if (context) {
            lastContextAttempt = now;
            DeviceCollection probe;
            if (!probe.load(context, CUBEB_DEVICE_TYPE_OUTPUT)) {
                probe.reset();
                dropContext();
                return true;
            }
            probe.reset();
            if (contextRank == 0) return false;
            // On a fallback back-end: take a better one as soon as it answers.
            int rank = 0;
            cubeb* better = openContext(contextRank, rank);
            if (!better) return false;
            dropContext();
            installContext(better, rank);
            return true;
        }
        std::string ignored;
        return ensureContext(ignored);
    }

    std::string backend;
    std::string contextName;

    std::mutex mutex;  // context, stream, bufferFrames, lastContextAttempt, failureDelivered
    cubeb* context = nullptr;
    int contextRank = 0;
    const char* wantedRole = mediaRoleFor(true);  ///< for the next connection. Mutex held.
    const char* contextRole = wantedRole;         ///< the context's. Mutex held.
    double lastContextAttempt = 0.0;
    std::unique_ptr<Stream> stream;
    bool contextLeftOpen = false;  ///< a stream was left open in it as the program ends. Mutex held.
    int bufferFrames = 0;
    bool failureDelivered = false;

    std::recursive_mutex deliveryMutex;  // held while a notice is delivered
    std::mutex handlerMutex;
    std::function<void()> listHandler;

    std::atomic<bool> isRunning{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> listChanged{false};
    std::atomic<double> lastListChange{-1e9};
    double streamStart = 0.0;         // mutex held
    std::size_t nextMeasurement = 0;  // mutex held
    std::atomic<bool> quit{false};
    /// Set once the running stream could not tell its position: its blocks take the server's latency figure.
    std::atomic<bool> latencyOnly{false};
    /// What the last stream found of the sink's own latency, for the first blocks of the next. Mutex held.
    struct {
        int sampleRate = 0;
        double sinkLatency = 0.0;
    } learnt;
    /// With ORVALTA_DEBUG_LATENCY set, each position read is printed to standard error.
    const bool debugLatency = std::getenv("ORVALTA_DEBUG_LATENCY") != nullptr;
    Wakeup wakeup;
    std::thread noticeThread;
};

CubebAudioDevice::CubebAudioDevice(std::string backend, std::string contextName)
    : m_impl(std::make_unique<Impl>(std::move(backend), std::move(contextName))) {}

CubebAudioDevice::~CubebAudioDevice() = default;

std::vector<AudioDeviceInfo> CubebAudioDevice::inputDevices() {
    std::lock_guard lock(m_impl->mutex);
    std::string ignored;
    if (!m_impl->ensureContext(ignored)) return {};
    DeviceCollection list;
    list.load(m_impl->context, CUBEB_DEVICE_TYPE_INPUT);
    return toInfos(list);
}

std::vector<AudioDeviceInfo> CubebAudioDevice::outputDevices() {
    std::lock_guard lock(m_impl->mutex);
    std::string ignored;
    if (!m_impl->ensureContext(ignored)) return {};
    DeviceCollection list;
    list.load(m_impl->context, CUBEB_DEVICE_TYPE_OUTPUT);
    return toInfos(list);
}

bool CubebAudioDevice::start(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) {
    return m_impl->startStream(request, callback, error);
}

void CubebAudioDevice::stop() { m_impl->stopStream(); }

bool CubebAudioDevice::running() const { return m_impl->isRunning.load(std::memory_order_acquire); }

AudioStreamInfo CubebAudioDevice::info() const { return m_impl->currentInfo(); }

void CubebAudioDevice::setDeviceListChangedHandler(std::function<void()> handler) {
    std::lock_guard delivering(m_impl->deliveryMutex);
    std::lock_guard lock(m_impl->handlerMutex);
    m_impl->listHandler = std::move(handler);
}

std::string CubebAudioDevice::backendName() {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->context ? cubeb_get_backend_id(m_impl->context) : std::string();
}

}  // namespace ov
