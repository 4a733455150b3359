/*
 * Runs real audio streams through CubebAudioDevice against a sound server and checks the sound,
 * its timing and what happens when the server or a device goes away. ToneLoop and HeldUpListener
 * are the clients: the device calls their process for each block, and they pass results to the
 * test through a ring buffer and atomics. A test starts a stream, waits until enough blocks have
 * passed, stops it and then examines what was collected. Later tests look at the server's own list
 * of streams to see whether other programs were paused.
 */
#include "platform/CubebAudioDevice.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "base/RingBuffer.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0;
constexpr float kToneAmplitude = 0.5f;
constexpr double kWait = 10.0;

/// Plays a sine on every output channel and keeps the first input channel, as a real client would.
class ToneLoop final : public AudioCallback {
public:
    // Buffers are interleaved: sample c of frame i sits at i * channels + c.
    void process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                 const AudioBlockTime& time) noexcept override {
        for (int i = 0; i < frames; ++i) {
            // The phase comes from the stream's frame position, not from a counter of its own, so
            // the sine runs on unbroken from block to block. At 48000 Hz, frame 12 is 0.25 ms in,
            // a quarter of a 1 kHz cycle, and gives the peak of 0.5.
            const double t = static_cast<double>(time.framePosition + static_cast<std::uint64_t>(i)) / kRate;
            const float sample = kToneAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * t));
            for (int c = 0; c < outputChannels; ++c)
                output[i * outputChannels + c] = sample;
            if (input && inputChannels > 0) captured.push(input[i * inputChannels]);
        }
        // Relaxed order is enough, since the count is only watched for progress and no other data
        // is read on the strength of it.
        blocks.fetch_add(1, std::memory_order_relaxed);
        lastLatency.store(time.outputLatency, std::memory_order_relaxed);
    }
    void streamFailed(const std::string&) override { failures.fetch_add(1); }

    // Room for 262144 samples of one channel, about 5.5 seconds at 48 kHz; the tone test waits for
    // one second.
    RingBuffer<float> captured{1 << 18};
    std::atomic<int> blocks{0};
    std::atomic<int> failures{0};
    std::atomic<double> lastLatency{0.0};
};

/// Power of one frequency in a block, by Goertzel's recurrence: independent of the code under test.
double goertzelPower(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x) {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over N samples gives about (A * N / 2) squared, so dividing by N * N /
    // 4 leaves A squared: 0.25 for the test tone of 0.5.
    return power / (static_cast<double>(x.size()) * x.size() / 4.0);  // a unit sine gives 1
}

// Root of the mean square, summed in double so that thousands of small squares do not lose
// precision. The block must not be empty.
double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// One input and two outputs at the server's rate. Device ids and mixing keep their defaults, and
// tests that care about them change the copy they get.
AudioStreamRequest duplexRequest() {
    AudioStreamRequest request;
    request.sampleRate = kRate;
    request.bufferFrames = 512;
    request.inputChannels = 1;
    request.outputChannels = 2;
    return request;
}

TEST(CubebAudioDevice, PlaysAToneIntoTheNullSinkAndHearsItOnTheMonitor) {
    test::PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    CubebAudioDevice device;  // the sound server comes first when none is named
    // Finding "pulse" at position 0 is a test for a prefix, so a longer backend name that begins
    // with it passes too.
    EXPECT_EQ(device.backendName().rfind("pulse", 0), 0u) << device.backendName();

    const auto outputs = device.outputDevices();
    ASSERT_FALSE(outputs.empty());
    EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(),
                            [](const AudioDeviceInfo& d) { return d.id == test::PulseServer::kSinkName; }));
    ASSERT_FALSE(device.inputDevices().empty());

    ToneLoop loop;
    std::string error;
    AudioStreamRequest request = duplexRequest();
    request.outputDeviceId = test::PulseServer::kSinkName;
    ASSERT_TRUE(device.start(request, loop, error)) << error;
    const AudioStreamInfo info = device.info();
    EXPECT_EQ(info.sampleRate, kRate);
    EXPECT_EQ(info.inputChannels, 1);
    EXPECT_EQ(info.outputChannels, 2);

    // Half a second of sound after the path has filled.
    constexpr std::size_t kSkip = kRate / 2;
    constexpr std::size_t kKeep = kRate / 2;
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.captured.readable() >= kSkip + kKeep; })) << server.log();
    // Taken while the stream still runs, so the latencies checked at the end are those of a live
    // stream.
    const AudioStreamInfo measured = device.info();
    device.stop();
    EXPECT_FALSE(device.running());

    std::vector<float> heard(loop.captured.readable());
    loop.captured.read(heard);
    // Keeps the newest half second. More may have arrived between the wait and the stop: of 50000
    // samples the first 26000 go. The wait made sure that at least kSkip + kKeep are there, so the
    // iterator stays in range.
    heard.erase(heard.begin(), heard.end() - kKeep);

    const double level = rms(heard);
    // A sine's level is its amplitude over the root of two, here 0.354, so silence, a halved or a
    // doubled signal all fall outside the 0.05 allowed.
    EXPECT_NEAR(level, kToneAmplitude / std::sqrt(2.0), 0.05) << "the monitor should hear the tone at unity gain";
    const double tone = goertzelPower(heard, kToneHz, kRate);
    EXPECT_GT(tone, 0.9 * (kToneAmplitude * kToneAmplitude)) << "the energy should sit at 1 kHz";
    // Half a second holds a whole number of cycles of each of these and of the tone, so a clean
    // tone leaves almost nothing at them; distortion or gaps would.
    for (double other : {500.0, 900.0, 1100.0, 2000.0}) {
        EXPECT_LT(goertzelPower(heard, other, kRate), 0.01 * tone) << other << " Hz";
    }

    EXPECT_GT(measured.outputLatency, 0.0);
    EXPECT_LT(measured.outputLatency, 1.0);
    EXPECT_GT(measured.inputLatency, 0.0);
    EXPECT_LT(measured.inputLatency, 1.0);
}

/// Keeps when each block's first input frame was captured, as the block is told, and holds the callback up once.
class HeldUpListener final : public AudioCallback {
public:
    struct Block {
        std::uint64_t position = 0;
        double called = 0.0, captured = 0.0;
    };
    // Records the block first and sleeps afterwards, so the block that is held up is itself on
    // time and the next one is the first to come late.
    void process(const float* input, int, float* output, int outputChannels, int frames,
                 const AudioBlockTime& time) noexcept override {
        if (output) std::fill_n(output, frames * outputChannels, 0.0f);
        if (!input) return;
        // Capture time is the time of the call less the input latency. Blocks beyond the array are
        // dropped; at 512 frames, the three seconds needed take about 282 of the 16384 places.
        if (count < kBlocks) blocks[count++] = {time.framePosition, time.hostTime, time.hostTime - time.inputLatency};
        // A second in, the program falls behind: its callback takes 0.4 s, and the server keeps the input meanwhile.
        if (!heldUp && time.framePosition >= kRate) {
            heldUp = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        // Set once the stream is three seconds in, which leaves time after the hold-up for the
        // kept input to be handed over.
        done.store(time.framePosition >= 3 * kRate, std::memory_order_release);
    }
    static constexpr std::size_t kBlocks = 1 << 14;
    std::array<Block, kBlocks> blocks{};
    std::size_t count = 0;
    bool heldUp = false;
    std::atomic<bool> done{false};
};

// A callback held up for 0.4 s gets the input the server kept meanwhile in a burst: each block of it is told when
// its frames were captured, which follows from its frame position, not when the late callback took it.
TEST(CubebAudioDevice, InputHandedOverLateIsToldWhenItWasCaptured) {
    test::PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    CubebAudioDevice device;
    // The array of 16384 blocks of 24 bytes takes about 390 KB, so the listener lives on the heap
    // instead of the test's stack.
    auto listener = std::make_unique<HeldUpListener>();
    std::string error;
    ASSERT_TRUE(device.start(duplexRequest(), *listener, error)) << error;
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return listener->done.load(std::memory_order_acquire); })) << server.log();
    // The blocks and their count are plain fields that the callback writes, so they are read only
    // after the stream has stopped.
    device.stop();

    // The capture times of the blocks before the hold-up give the stream's clock; every later block lies on it.
    const auto& blocks = listener->blocks;
    const std::size_t n = listener->count;
    // The time at which frame 0 would have been captured. A block at position 36000 captured at
    // 10.75 s gives 10.75 - 0.75 = 10.0; the smallest such value is kept.
    double origin = std::numeric_limits<double>::infinity();
    std::size_t resumed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The first block at or past one second is the one that slept, so the late blocks begin
        // right after it.
        if (blocks[i].position >= static_cast<std::uint64_t>(kRate)) {
            resumed = i + 1;
            break;
        }
        // Blocks of the first half second are left out of the estimate, so a stream that is still
        // settling does not shift it.
        if (blocks[i].position >= static_cast<std::uint64_t>(kRate / 2))
            origin = std::min(origin, blocks[i].captured - static_cast<double>(blocks[i].position) / kRate);
    }
    // Zero would mean that no block reached one second; the check also keeps the index resumed - 1
    // below in range.
    ASSERT_GT(resumed, 0u);
    ASSERT_LT(resumed, n);
    EXPECT_GT(blocks[resumed].called - blocks[resumed - 1].called, 0.35) << "the callback was not held up";
    double worst = 0.0;
    // If blocks were stamped with the time of the late call, the first of them would be off by up
    // to 0.4 s, far beyond the 10 ms allowed.
    for (std::size_t i = resumed; i < n; ++i) {
        const double expected = origin + static_cast<double>(blocks[i].position) / kRate;
        worst = std::max(worst, std::abs(blocks[i].captured - expected));
    }
    EXPECT_LT(worst, 0.01) << "a block after the hold-up is told it was captured that far from its frames' time";
}

TEST(CubebAudioDevice, AServerThatDiesIsReportedAndTheDeviceRecovers) {
    auto server = std::make_unique<test::PulseServer>(kRate);
    OV_REQUIRE_SERVER(*server);
    CubebAudioDevice device("pulse");
    // Atomic because the handler may be called from a thread other than the test's.
    std::atomic<int> listChanges{0};
    device.setDeviceListChangedHandler([&] { listChanges.fetch_add(1); });

    ToneLoop loop;
    std::string error;
    ASSERT_TRUE(device.start(duplexRequest(), loop, error)) << error;
    // More than ten blocks show that the stream is really running, so the failure that follows
    // comes from losing the server and not from starting up.
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.blocks.load() > 10; }));

    server->kill();
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.failures.load() > 0; }));
    // The loss is told once, not once per block, and the device counts as not running even before
    // stop is called.
    EXPECT_EQ(loop.failures.load(), 1);
    EXPECT_FALSE(device.running());
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return listChanges.load() > 0; }));
    device.stop();

    // No server: a clear refusal, not a hang.
    ToneLoop second;
    EXPECT_FALSE(device.start(duplexRequest(), second, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(device.outputDevices().empty());

    // A server that comes back is picked up.
    server.reset();
    server = std::make_unique<test::PulseServer>(kRate);
    ASSERT_TRUE(server->ok()) << server->problem();
    ToneLoop third;
    // Start is tried again until the deadline, so a try that comes before the new server is ready
    // does not fail the test.
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return device.start(duplexRequest(), third, error); })) << error;
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return third.blocks.load() > 10; }));
    device.stop();
}

TEST(CubebAudioDevice, AnUnpluggedDeviceIsReportedWithoutACrash) {
    test::PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    // pactl prints the index of the module it loaded. Unloading by that index takes away this sink
    // alone, while the module's name would fit every null sink.
    std::string moduleIndex;
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=spare", "norewinds=1"}, &moduleIndex), 0);
    // The printed index ends in a newline, which must not go into the later argument. The cast is
    // needed because isspace is undefined for negative char values.
    while (!moduleIndex.empty() && std::isspace(static_cast<unsigned char>(moduleIndex.back())))
        moduleIndex.pop_back();
    CubebAudioDevice device("pulse");
    std::atomic<int> listChanges{0};
    device.setDeviceListChangedHandler([&] { listChanges.fetch_add(1); });

    ToneLoop loop;
    std::string error;
    AudioStreamRequest request = duplexRequest();
    request.outputDeviceId = "spare";
    ASSERT_TRUE(device.start(request, loop, error)) << error;
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.blocks.load() > 10; }));

    // Only the device in use goes, as when a USB interface is pulled; the server's own sink stays.
    ASSERT_EQ(server.pactl({"unload-module", moduleIndex}), 0);
    // Only the changed device list is required here; whether the stream itself reports a failure
    // is left open.
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return listChanges.load() > 0; }));
    device.stop();
    EXPECT_FALSE(device.running());
}

/// The blocks of `pactl list sink-inputs` whose text holds `mark`: "Corked: yes" or "Corked: no" of each.
std::vector<bool> corkedStreams(const test::PulseServer& server, const std::string& mark) {
    std::string text;
    // A failed listing looks the same as one without a match, so callers compare with an exact
    // vector and an empty answer never passes for a playing or paused stream.
    if (server.pactl({"list", "sink-inputs"}, &text) != 0) return {};
    std::vector<bool> corked;
    std::size_t start = text.find("Sink Input #");
    while (start != std::string::npos) {
        const std::size_t next = text.find("Sink Input #", start + 1);
        // A block runs from one heading to the next, and the last one to the end of the text.
        const std::string block = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
        if (block.find(mark) != std::string::npos) corked.push_back(block.find("Corked: yes") != std::string::npos);
        start = next;
    }
    return corked;
}

// "Mix with Other Programs" off: while the stream plays, the server's policy pauses another program's music; on,
// the stream is music itself and leaves it playing.
TEST(CubebAudioDevice, AStreamThatDoesNotMixPausesOtherProgramsMusic) {
    test::PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    const std::filesystem::path pacat = test::findProgram("pacat");
    if (pacat.empty()) GTEST_SKIP() << "pacat is not installed";
    // This PulseAudio module pauses streams with the role music while a stream with the role phone
    // exists, which is the policy the test relies on.
    ASSERT_EQ(server.pactl({"load-module", "module-role-cork"}), 0);
    test::TempDir dir;
    test::ChildProcess music;
    // /dev/zero never ends, so the stream lasts until it is stopped. The application name is the
    // mark by which it is found in the listing.
    ASSERT_TRUE(music.start({pacat.string(), "--playback", "--raw", "--property=media.role=music",
                             "--property=application.name=other-music", "/dev/zero"},
                            {}, dir / "pacat.log"));
    const std::string other = "application.name = \"other-music\"";
    // The music has to be listed as playing first, or a later "Corked: yes" would not show that
    // our stream caused it.
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return corkedStreams(server, other) == std::vector<bool>{false}; }));

    CubebAudioDevice device("pulse");
    ToneLoop loop;
    std::string error;
    AudioStreamRequest request = duplexRequest();
    request.mixWithOthers = false;
    ASSERT_TRUE(device.start(request, loop, error)) << error;
    EXPECT_TRUE(device.info().throughSoundServer);
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return corkedStreams(server, other) == std::vector<bool>{true}; }))
        << server.log();
    // Exactly one stream has the phone role, and it is ours, since the other program was started
    // with music.
    EXPECT_EQ(corkedStreams(server, "media.role = \"phone\"").size(), 1u) << "the stream carries its role";
    device.stop();
    // Stopping must also remove the stream at the server, because only then does the module let
    // the music go on.
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return corkedStreams(server, other) == std::vector<bool>{false}; }));

    request.mixWithOthers = true;
    ToneLoop mixing;
    ASSERT_TRUE(device.start(request, mixing, error)) << error;
    // Lets the mixing stream run for a while, so that the checks below see its effect on the other
    // program and not the moment before it.
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return mixing.blocks.load() > 20; }));
    // Two music streams are expected: the other program's and our own.
    EXPECT_EQ(corkedStreams(server, "media.role = \"music\"").size(), 2u);
    EXPECT_EQ(corkedStreams(server, other), std::vector<bool>{false});
    device.stop();
    music.stop();
}

TEST(CubebAudioDevice, WithoutAnyServerItRefusesClearly) {
    test::TempDir empty;
    // The text is copied because setenv may replace what the pointer refers to; afterwards the
    // pointer only tells whether the variable was set.
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    // Names a socket in a fresh, empty directory, where no server listens. This changes the
    // environment of the whole test process, so it has to be put back.
    setenv("PULSE_SERVER", ("unix:" + (empty / "none").string()).c_str(), 1);
    {
        // The inner scope destroys the device before the variable is restored. The checks in it
        // are all EXPECT, so a failing one does not skip the restoring.
        CubebAudioDevice device("pulse");
        ToneLoop loop;
        std::string error;
        EXPECT_TRUE(device.inputDevices().empty());
        EXPECT_FALSE(device.start(duplexRequest(), loop, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(device.running());
    }
    // A variable that was not set is removed again, because an empty value is not the same as
    // none.
    if (old) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace ov
