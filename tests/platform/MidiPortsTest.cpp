#include "platform/MidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "base/Wakeup.h"
#include "platform/JackQuiet.h"
#include "support/ServerProcess.h"

namespace ov {
namespace {

constexpr double kWait = 5.0;

MidiPorts::Options jackOnly() {
    MidiPorts::Options options;
    options.useAlsa = false;  // the sequencer may or may not exist here; these tests are about JACK
    return options;
}

const MidiEndpoint* findNamed(const std::vector<MidiEndpoint>& list, const std::string& part) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const MidiEndpoint& e) { return e.name.find(part) != std::string::npos; });
    return found == list.end() ? nullptr : &*found;
}

/// Takes messages from `input` until `count` have come or the wait runs out.
std::vector<MidiMessage> receive(MidiInput& input, Wakeup& wakeup, std::size_t count) {
    std::vector<MidiMessage> got;
    const double deadline = hostTimeSeconds() + kWait;
    while (got.size() < count && hostTimeSeconds() < deadline) {
        MidiMessage batch[16];
        const std::size_t n = input.read(batch);
        got.insert(got.end(), batch, batch + n);
        if (n == 0) wakeup.wait(0.1);
    }
    return got;
}

TEST(MidiPorts, NotesGoFromOurOutputPortToOurInputPortThroughJack) {
#if defined(__SANITIZE_THREAD__)
    // The JACK client library's process threads never run under the race detector (the server reports our
    // clients as never finishing a cycle), so nothing would pass through; the rings are checked without it.
    GTEST_SKIP() << "JACK clients do not run under ThreadSanitizer";
#endif
    test::JackServer server;
    OV_REQUIRE_SERVER(server);
    ManualScheduler scheduler;
    MidiPorts ports(scheduler, jackOnly());
    ASSERT_TRUE(ports.available());
    EXPECT_EQ(ports.systems(), std::vector<std::string>{"JACK"});

    std::string error;
    auto input = ports.createVirtualDestination("Orvalta Input Port", error);
    ASSERT_TRUE(input) << error;
    Wakeup arrived;
    input->setArrivalSignal(&arrived);
    ports.rescan();
    const MidiEndpoint* ours = findNamed(ports.destinations(), "Orvalta Input Port");
    ASSERT_TRUE(ours);
    EXPECT_TRUE(ours->ownPort);
    EXPECT_FALSE(ours->hardware);
    EXPECT_EQ(ours->name.rfind("Orvalta MIDI Client", 0), 0u) << ours->name;

    auto output = ports.openDestination(ours->id, error);
    ASSERT_TRUE(output) << error;
    ports.rescan();
    EXPECT_TRUE(findNamed(ports.sources(), "Orvalta Output Port")) << "the output port is listed as a source";

    const std::vector<std::vector<std::uint8_t>> sent = {{0x90, 60, 100}, {0xB0, 7, 64}, {0xE0, 0x00, 0x40},
                                                         {0xF8},          {0x80, 60, 0}, {0xC3, 5}};
    const double before = hostTimeSeconds();
    for (const auto& message : sent)
        ASSERT_TRUE(output->send(message));
    const auto got = receive(*input, arrived, sent.size());
    const double after = hostTimeSeconds();

    ASSERT_EQ(got.size(), sent.size()) << server.log();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_TRUE(std::ranges::equal(got[i].data(), sent[i])) << "message " << i;
        EXPECT_GE(got[i].hostTime, before);
        EXPECT_LE(got[i].hostTime, after);
        if (i > 0) {
            EXPECT_GE(got[i].hostTime, got[i - 1].hostTime);
        }
    }
    EXPECT_EQ(input->dropped(), 0u);
}

TEST(MidiPorts, PortsThatComeAndGoAreNoticedOnThePoll) {
    test::JackServer server;
    OV_REQUIRE_SERVER(server);
    ManualScheduler scheduler;
    MidiPorts ports(scheduler, jackOnly());
    std::vector<std::string> added, removed;
    QObject::connect(&ports, &MidiPorts::sourceAdded, [&](const MidiEndpoint& e) { added.push_back(e.name); });
    QObject::connect(&ports, &MidiPorts::sourceRemoved, [&](const MidiEndpoint& e) { removed.push_back(e.name); });

    std::string error;
    auto source = ports.createVirtualSource("Practice Pedal", error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(added.empty()) << "nothing is told before the poll";
    scheduler.advance(1.0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find("Practice Pedal"), std::string::npos);

    source.reset();
    scheduler.advance(1.0);
    ASSERT_EQ(removed, added);
    EXPECT_FALSE(findNamed(ports.sources(), "Practice Pedal"));

    EXPECT_FALSE(ports.openSource("jack:nobody:nothing", error));
    EXPECT_FALSE(error.empty());
}

TEST(MidiPorts, WithoutAnyMidiSystemNothingOpensAndNothingBreaks) {
    const char* old = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = old ? old : "";
    setenv("JACK_DEFAULT_SERVER", "ovtest-no-such-server", 1);
    {
        ManualScheduler scheduler;
        MidiPorts ports(scheduler, jackOnly());
        EXPECT_FALSE(ports.available());
        EXPECT_TRUE(ports.sources().empty());
        std::string error;
        EXPECT_FALSE(ports.createVirtualDestination("Orvalta Input Port", error));
        EXPECT_FALSE(error.empty());
        scheduler.advance(3.0);
    }
    if (old) {
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
}

// The JACK library is asked for a server only while one listens: each client it opens opens its store in shared
// memory too, which a look once a second while no server runs would keep making and unmaking.
TEST(MidiPorts, TheJackLibraryIsAskedOnlyWhileAServerListens) {
    const char* old = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = old ? old : "";
    setenv("JACK_DEFAULT_SERVER", "ovtest-no-such-server", 1);
    EXPECT_FALSE(jackServerMayAnswer());
    {
        auto server = std::make_unique<test::JackServer>();  // it names itself the default while it runs
        OV_REQUIRE_SERVER(*server);
        EXPECT_TRUE(jackServerMayAnswer());
        const std::string name = std::getenv("JACK_DEFAULT_SERVER");
        server.reset();
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);  // a server that has gone leaves no socket behind
        EXPECT_FALSE(jackServerMayAnswer());
    }
    if (old) {
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("JACK_DEFAULT_SERVER");
    }
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST(MidiPorts, AJackServerThatDiesTakesItsPortsAwayAndOneThatReturnsBringsThemBack) {
    auto server = std::make_unique<test::JackServer>();
    OV_REQUIRE_SERVER(*server);
    ManualScheduler scheduler;
    MidiPorts ports(scheduler, jackOnly());
    std::vector<std::string> removed;
    QObject::connect(&ports, &MidiPorts::destinationRemoved, [&](const MidiEndpoint& e) { removed.push_back(e.name); });
    std::string error;
    auto input = ports.createVirtualDestination("Orvalta Input Port", error);
    ASSERT_TRUE(input) << error;
    scheduler.advance(1.0);
    ASSERT_TRUE(findNamed(ports.destinations(), "Orvalta Input Port"));

    server.reset();
    // The server's end reaches the watching client on its own thread, a moment later.
    ASSERT_TRUE(test::waitUntil(kWait, [&] {
        scheduler.advance(1.0);
        return !ports.available();
    }));
    EXPECT_TRUE(ports.destinations().empty());
    ASSERT_EQ(removed.size(), 1u);
    input.reset();  // closing a port of a dead server is harmless

    server = std::make_unique<test::JackServer>();
    ASSERT_TRUE(server->ok()) << server->problem();
    scheduler.advance(1.0);
    EXPECT_TRUE(ports.available());
    auto again = ports.createVirtualDestination("Orvalta Input Port", error);
    ASSERT_TRUE(again) << error;
    scheduler.advance(1.0);
    EXPECT_TRUE(findNamed(ports.destinations(), "Orvalta Input Port"));
}

}  // namespace
}  // namespace ov
