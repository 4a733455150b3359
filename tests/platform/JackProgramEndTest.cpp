// As the program ends, what it has open on a JACK server (the sound stream's ports and the MIDI ports) is left
// for the server to drop when the process goes, rather than closed port by port (see JackProgramEnd.h); until
// then, ports close as usual.

#include "platform/JackProgramEnd.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/Scheduler.h"
#include "platform/CubebAudioDevice.h"
#include "platform/MidiPorts.h"
#include "support/ServerProcess.h"

namespace ov {
namespace {

constexpr double kWait = 10.0;

class CountingCallback final : public AudioCallback {
public:
    void process(const float*, int, float* output, int outputChannels, int frames,
                 const AudioBlockTime&) noexcept override {
        std::fill(output, output + frames * outputChannels, 0.0f);
        blocks.fetch_add(1, std::memory_order_relaxed);
    }
    void streamFailed(const std::string&) override {}
    std::atomic<int> blocks{0};
};

/// The names of the ports on the server whose names contain `part`, as another program sees them.
std::vector<std::string> portsNamed(jack_client_t* observer, const std::string& part) {
    std::vector<std::string> names;
    if (const char** ports = jack_get_ports(observer, nullptr, nullptr, 0)) {
        for (const char** p = ports; *p; ++p)
            if (std::string(*p).find(part) != std::string::npos) names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

/// Fails the child process with a message that the parent's expectation shows.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(3);
}

/// Runs in a process of its own: the state it sets lasts to the process's end.
void programEnds() {
    jack_status_t status{};
    jack_client_t* observer = jack_client_open("Observer", JackNoStartServer, &status);
    require(observer, "another program reaches the server");

    CubebAudioDevice device("jack", "Tuner");
    CountingCallback callback;
    AudioStreamRequest request;
    request.sampleRate = 48000;
    request.bufferFrames = 512;
    request.inputChannels = 1;
    request.outputChannels = 2;
    std::string error;
    require(device.start(request, callback, error), "a stream starts on JACK");
    require(test::waitUntil(kWait, [&] { return callback.blocks.load() > 4; }), "the stream runs");

    ManualScheduler scheduler;
    MidiPorts::Options options;
    options.useAlsa = false;
    auto ports = std::make_unique<MidiPorts>(scheduler, options);
    auto stays = ports->createVirtualDestination("Stays", error);
    auto closed = ports->createVirtualDestination("Closed", error);
    auto out = ports->createVirtualSource("Sends", error);
    require(stays && closed && out, "the MIDI ports are made");
    require(test::waitUntil(kWait, [&] { return portsNamed(observer, ":Closed").size() == 1; }), "ports shown");
    closed.reset();
    require(test::waitUntil(kWait, [&] { return portsNamed(observer, ":Closed").empty(); }),
            "a port closed while the program runs goes");

    leaveJackClientsOpen();
    device.stop();
    const int blocks = callback.blocks.load();
    stays.reset();
    out.reset();
    ports.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    require(callback.blocks.load() == blocks, "a stopped stream calls no more");
    require(portsNamed(observer, "Tuner:").size() == 3, "the stream's ports are left open");
    require(portsNamed(observer, ":Stays").size() == 1 && portsNamed(observer, ":Sends").size() == 1,
            "the MIDI ports are left open");
    jack_client_close(observer);
    std::exit(0);  // the sanitizers' checks at exit run too
}

TEST(JackProgramEnd, AsTheProgramEndsItsJackPortsAreLeftForTheServerToDrop) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "JACK clients do not run under ThreadSanitizer";
#endif
    test::JackServer server;
    OV_REQUIRE_SERVER(server);
    // Forked, not run again from the start: a second server started beside this one could fail to start.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(programEnds(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov
