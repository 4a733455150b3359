#include "platform/CubebAudioDevice.h"

#include <gtest/gtest.h>

#include <cctype>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>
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
    void process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                 const AudioBlockTime& time) noexcept override {
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(time.framePosition + static_cast<std::uint64_t>(i)) / kRate;
            const float sample = kToneAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * t));
            for (int c = 0; c < outputChannels; ++c)
                output[i * outputChannels + c] = sample;
            if (input && inputChannels > 0) captured.push(input[i * inputChannels]);
        }
        blocks.fetch_add(1, std::memory_order_relaxed);
        lastLatency.store(time.outputLatency, std::memory_order_relaxed);
    }
    void streamFailed(const std::string&) override { failures.fetch_add(1); }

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
    return power / (static_cast<double>(x.size()) * x.size() / 4.0);  // a unit sine gives 1
}

double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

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
    const AudioStreamInfo measured = device.info();
    device.stop();
    EXPECT_FALSE(device.running());

    std::vector<float> heard(loop.captured.readable());
    loop.captured.read(heard);
    heard.erase(heard.begin(), heard.end() - kKeep);

    const double level = rms(heard);
    EXPECT_NEAR(level, kToneAmplitude / std::sqrt(2.0), 0.05) << "the monitor should hear the tone at unity gain";
    const double tone = goertzelPower(heard, kToneHz, kRate);
    EXPECT_GT(tone, 0.9 * (kToneAmplitude * kToneAmplitude)) << "the energy should sit at 1 kHz";
    for (double other : {500.0, 900.0, 1100.0, 2000.0}) {
        EXPECT_LT(goertzelPower(heard, other, kRate), 0.01 * tone) << other << " Hz";
    }

    EXPECT_GT(measured.outputLatency, 0.0);
    EXPECT_LT(measured.outputLatency, 1.0);
    EXPECT_GT(measured.inputLatency, 0.0);
    EXPECT_LT(measured.inputLatency, 1.0);
}

TEST(CubebAudioDevice, AServerThatDiesIsReportedAndTheDeviceRecovers) {
    auto server = std::make_unique<test::PulseServer>(kRate);
    OV_REQUIRE_SERVER(*server);
    CubebAudioDevice device("pulse");
    std::atomic<int> listChanges{0};
    device.setDeviceListChangedHandler([&] { listChanges.fetch_add(1); });

    ToneLoop loop;
    std::string error;
    ASSERT_TRUE(device.start(duplexRequest(), loop, error)) << error;
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.blocks.load() > 10; }));

    server->kill();
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return loop.failures.load() > 0; }));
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
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return device.start(duplexRequest(), third, error); })) << error;
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return third.blocks.load() > 10; }));
    device.stop();
}

TEST(CubebAudioDevice, AnUnpluggedDeviceIsReportedWithoutACrash) {
    test::PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    std::string moduleIndex;
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=spare", "norewinds=1"}, &moduleIndex), 0);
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
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return listChanges.load() > 0; }));
    device.stop();
    EXPECT_FALSE(device.running());
}

/// The blocks of `pactl list sink-inputs` whose text holds `mark`: "Corked: yes" or "Corked: no" of each.
std::vector<bool> corkedStreams(const test::PulseServer& server, const std::string& mark) {
    std::string text;
    if (server.pactl({"list", "sink-inputs"}, &text) != 0) return {};
    std::vector<bool> corked;
    std::size_t start = text.find("Sink Input #");
    while (start != std::string::npos) {
        const std::size_t next = text.find("Sink Input #", start + 1);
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
    ASSERT_EQ(server.pactl({"load-module", "module-role-cork"}), 0);
    test::TempDir dir;
    test::ChildProcess music;
    ASSERT_TRUE(music.start({pacat.string(), "--playback", "--raw", "--property=media.role=music",
                             "--property=application.name=other-music", "/dev/zero"},
                            {}, dir / "pacat.log"));
    const std::string other = "application.name = \"other-music\"";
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
    EXPECT_EQ(corkedStreams(server, "media.role = \"phone\"").size(), 1u) << "the stream carries its role";
    device.stop();
    EXPECT_TRUE(test::waitUntil(kWait, [&] { return corkedStreams(server, other) == std::vector<bool>{false}; }));

    request.mixWithOthers = true;
    ToneLoop mixing;
    ASSERT_TRUE(device.start(request, mixing, error)) << error;
    ASSERT_TRUE(test::waitUntil(kWait, [&] { return mixing.blocks.load() > 20; }));
    EXPECT_EQ(corkedStreams(server, "media.role = \"music\"").size(), 2u);
    EXPECT_EQ(corkedStreams(server, other), std::vector<bool>{false});
    device.stop();
    music.stop();
}

TEST(CubebAudioDevice, WithoutAnyServerItRefusesClearly) {
    test::TempDir empty;
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", ("unix:" + (empty / "none").string()).c_str(), 1);
    {
        CubebAudioDevice device("pulse");
        ToneLoop loop;
        std::string error;
        EXPECT_TRUE(device.inputDevices().empty());
        EXPECT_FALSE(device.start(duplexRequest(), loop, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(device.running());
    }
    if (old) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
}  // namespace ov
