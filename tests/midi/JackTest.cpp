/*
 * Runs the MIDI ports against a real JACK server and outside command line programs, so that both
 * ends of a connection are not our own code. The fixture starts the server and joins ports,
 * manager and bridge; a test then starts a program, waits for its port to be listed, allows it,
 * and looks at the program's log or at what a listener received. Everything outside happens in its
 * own time, so results are polled for up to kWait seconds. A test is skipped when a program it
 * needs is not installed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/Clock.h"
#include "base/Scheduler.h"
#include "midi/MidiEngineBridge.h"
#include "midi/OSCManager.h"
#include "platform/MidiPorts.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace QuilAudio {
constexpr double kWait = 10.0;  // for outside programs and servers only
namespace {

// A file that does not exist yet reads as empty, so a log can be polled before its program has
// written anything.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lower(std::string s) {
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

/// Keeps the notes that reach it.
struct NoteListener final : RTeventListener {
    // Guards `got`, which is filled as events are delivered while the test's own thread is
    // counting.
    std::mutex mutex;
    std::vector<RTevent> got;
    bool handleEvent(const RTevent& e, bool) override {
        const std::lock_guard lock(mutex);
        got.push_back(e);
        return true;
    }
    std::size_t count(RTeventType type) {
        const std::lock_guard lock(mutex);
        return std::count_if(got.begin(), got.end(), [&](const RTevent& e) { return e.type == type; });
    }
};

/// The endpoints list, polled until a name containing `part` shows; its full name, or empty.
std::string waitForEndpoint(OSCManager& manager, bool source, const std::string& part) {
    std::string found;
    ov::test::waitUntil(kWait, [&] {
        // Ports appear when the other program gets that far, so each poll runs the pending Qt
        // events and rescans before it reads the names. The loop does not stop at a match: if
        // several names contain `part`, the last one is returned.
        QCoreApplication::processEvents();
        manager.rescanMidiDevices();
        const auto& names = source ? manager.sourceNames() : manager.destinationNames();
        for (const auto& n : names)
            if (n.find(part) != std::string::npos) found = n;
        return !found.empty();
    });
    return found;
}

class MidiThroughJack : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "JACK clients do not run under ThreadSanitizer";
#endif
        OV_REQUIRE_SERVER(server);
        ov::MidiPorts::Options options;
        options.useAlsa = false;
        ports = std::make_unique<ov::MidiPorts>(scheduler, options);
        ASSERT_TRUE(ports->available());
        bridge =
            std::make_unique<MidiEngineBridge>(manager, MidiBridgeContext{.patch = &patch, .configuredTempo = &tempo});
        // The delegate is set before the ports start, so that the first message to come in already
        // finds the bridge.
        manager.setDelegate(bridge.get());
        manager.startMidi(ports.get());
    }
    // googletest calls this even when SetUp skipped or failed, so it may run although startMidi
    // was never reached. It must not use `ports` or `bridge`, which can still be null then.
    void TearDown() override { manager.stopSenderThread(); }

    // Declared first and so destroyed last: the server is still there when the ports are closed.
    ov::test::JackServer server;
    ov::test::TempDir dir;
    ov::ManualScheduler scheduler;
    std::unique_ptr<ov::MidiPorts> ports;
    std::atomic<double> tempo{120.0};
    PatchConfig patch;
    OSCManager manager;
    std::unique_ptr<MidiEngineBridge> bridge;
};

TEST_F(MidiThroughJack, NotesAndClockReachAMonitorWeDidNotWrite) {
    const auto dumpProgram = ov::test::findProgram("jack_midi_dump");
    if (dumpProgram.empty()) GTEST_SKIP() << "jack_midi_dump is not installed";
    const auto log = dir.path() / "dump.log";
    ov::test::ChildProcess dump;
    ASSERT_TRUE(dump.start({dumpProgram.string(), "monitor"}, {}, log));
    const std::string name = waitForEndpoint(manager, false, "monitor");
    ASSERT_FALSE(name.empty()) << readFile(log) << server.log();
    // The last argument picks what is being allowed: false for notes, true for clock. The two are
    // separate permissions, so both calls are needed for a destination that takes everything.
    ASSERT_TRUE(manager.setDestinationAllow(name, true, false));
    ASSERT_TRUE(manager.setDestinationAllow(name, true, true));
    EXPECT_TRUE(manager.outputEnabled());
    EXPECT_TRUE(manager.clockToDestination());

    RTevent note;
    note.type = RTeventType::NoteOn;
    note.data1 = 60.0f;
    note.data2 = 1.0f;
    // The note is queued again on each poll, so one that is sent before the monitor can hear it
    // does no harm. Key 60 is 3c, and a velocity of 1.0 goes out as 7f.
    ASSERT_TRUE(ov::test::waitUntil(kWait, [&] {
        manager.queueOutgoingEvent(note);
        return lower(readFile(log)).find("90 3c 7f") != std::string::npos;
    })) << readFile(log);

    bridge->setClockOut(false, 120.0, ov::hostTimeSeconds());
    // At 120 BPM 48 ticks go out each second, so more than 30 lines are there in under a second
    // once the clock runs.
    EXPECT_TRUE(ov::test::waitUntil(kWait, [&] {
        const std::string text = lower(readFile(log));
        return text.find("fa") != std::string::npos && std::count(text.begin(), text.end(), '\n') > 30 &&
               text.find("f8") != std::string::npos;
    })) << readFile(log);
    // Tempo 0 ends the clock before the fixture is taken down.
    bridge->setClockOut(false, 0.0, ov::hostTimeSeconds());
}

TEST_F(MidiThroughJack, ADestinationThatTakesOnlyClockGetsNoNotes) {
    const auto dumpProgram = ov::test::findProgram("jack_midi_dump");
    if (dumpProgram.empty()) GTEST_SKIP() << "jack_midi_dump is not installed";
    const auto log = dir.path() / "dump.log";
    ov::test::ChildProcess dump;
    ASSERT_TRUE(dump.start({dumpProgram.string(), "monitor"}, {}, log));
    const std::string name = waitForEndpoint(manager, false, "monitor");
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(manager.setDestinationAllow(name, true, true));
    EXPECT_FALSE(manager.outputEnabled()) << "no destination takes notes, and OSC and network MIDI are off";
    RTevent note;
    note.type = RTeventType::NoteOn;
    note.data1 = 60.0f;
    note.data2 = 1.0f;
    // The note is queued before the clock starts. Once a tick shows up in the log, the path to the
    // monitor is known to work, so the missing note was held back and is not merely late.
    manager.queueOutgoingEvent(note);
    bridge->setClockOut(false, 120.0, ov::hostTimeSeconds());
    EXPECT_TRUE(ov::test::waitUntil(kWait, [&] { return lower(readFile(log)).find("f8") != std::string::npos; }));
    bridge->setClockOut(false, 0.0, ov::hostTimeSeconds());
    EXPECT_EQ(lower(readFile(log)).find("90 3c"), std::string::npos) << readFile(log);
}

TEST_F(MidiThroughJack, NotesFromASequencerWeDidNotWriteReachTheListeners) {
    const auto seqProgram = ov::test::findProgram("jack_midiseq");
    if (seqProgram.empty()) GTEST_SKIP() << "jack_midiseq is not installed";
    NoteListener listener;
    bridge->addListener(&listener);
    ov::test::ChildProcess seq;
    // The sequencer repeats a loop of 24000 frames in which key 60 sounds from frame 0 for 8000
    // frames. Waiting for two notes on and two off therefore takes at least two rounds.
    ASSERT_TRUE(seq.start({seqProgram.string(), "sequencer", "24000", "0", "60", "8000"}, {}, dir.path() / "seq.log"));
    const std::string name = waitForEndpoint(manager, true, "sequencer");
    ASSERT_FALSE(name.empty()) << server.log();
    EXPECT_FALSE(manager.listensToASource()) << "a program's port starts unheard";
    ASSERT_TRUE(manager.setSourceAllow(name, true, false));
    EXPECT_TRUE(manager.listensToASource());
    EXPECT_TRUE(ov::test::waitUntil(kWait, [&] {
        return listener.count(RTeventType::NoteOn) >= 2 && listener.count(RTeventType::NoteOff) >= 2;
    })) << listener.got.size();
    // The listener is a local while the bridge belongs to the fixture and outlives it, so it is
    // taken off before it goes out of scope.
    bridge->removeListener(&listener);
    const std::lock_guard lock(listener.mutex);
    for (const auto& e : listener.got)
        if (e.type == RTeventType::NoteOn) {
            EXPECT_FLOAT_EQ(e.data1, 60.0f);
        }
}

TEST_F(MidiThroughJack, ASourceThatReturnsGetsItsStoredSettingsBack) {
    const auto seqProgram = ov::test::findProgram("jack_midiseq");
    if (seqProgram.empty()) GTEST_SKIP() << "jack_midiseq is not installed";
    const std::vector<std::string> argv = {seqProgram.string(), "sequencer", "24000", "0", "60", "8000"};
    auto seq = std::make_unique<ov::test::ChildProcess>();
    ASSERT_TRUE(seq->start(argv, {}, dir.path() / "seq.log"));
    const std::string name = waitForEndpoint(manager, true, "sequencer");
    ASSERT_FALSE(name.empty());
    // Ending the program removes its port. The settings are loaded only after the list is empty,
    // so they must be kept for a source that is not there and applied when it returns.
    seq.reset();
    ASSERT_TRUE(ov::test::waitUntil(kWait, [&] {
        manager.rescanMidiDevices();
        return manager.sourceNames().empty();
    }));
    // The uid is empty, which leaves the name to match by. That is why the restarted program must
    // come back under exactly the same name.
    const std::string text = "<OscOptions><MidiSource uid=\"\" name=\"" + name +
                             "\" active=\"1\" allow_clock=\"0\" allow_voice=\"1\"/></OscOptions>";
    ASSERT_TRUE(manager.loadMidiConfig("in-memory", &text));

    NoteListener listener;
    bridge->addListener(&listener);
    seq = std::make_unique<ov::test::ChildProcess>();
    ASSERT_TRUE(seq->start(argv, {}, dir.path() / "seq2.log"));
    ASSERT_EQ(waitForEndpoint(manager, true, "sequencer"), name);
    // Nobody has called setSourceAllow in this test: a note can arrive only because the stored
    // settings were applied.
    EXPECT_TRUE(ov::test::waitUntil(kWait, [&] { return listener.count(RTeventType::NoteOn) >= 1; }));
    bridge->removeListener(&listener);
    // Both start as the opposite of what is expected, so the checks fail if getSourceAllow leaves
    // them untouched.
    bool voice = false, clock = true;
    EXPECT_TRUE(manager.getSourceAllow(name, voice, clock));
    EXPECT_TRUE(voice);
    EXPECT_FALSE(clock);
}

TEST_F(MidiThroughJack, OurClockComesBackInAndIsFollowed) {
    const auto connect = ov::test::findProgram("jack_connect");
    const auto lsp = ov::test::findProgram("jack_lsp");
    if (connect.empty() || lsp.empty()) GTEST_SKIP() << "the JACK tools are not installed";
    const auto dumpProgram = ov::test::findProgram("jack_midi_dump");
    if (dumpProgram.empty()) GTEST_SKIP() << "jack_midi_dump is not installed";
    // The monitor opens our output port; the server's own tool then also connects it to our virtual input.
    ov::test::ChildProcess dump;
    ASSERT_TRUE(dump.start({dumpProgram.string(), "monitor"}, {}, dir.path() / "dump.log"));
    const std::string name = waitForEndpoint(manager, false, "monitor");
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(manager.setDestinationAllow(name, true, true));

    const auto portsLog = dir.path() / "ports.log";
    ov::test::ChildProcess list;
    ASSERT_TRUE(list.start({lsp.string(), "-p"}, {}, portsLog));
    // The list is complete only when the program has ended, so it is waited for before its log is
    // read.
    list.wait();
    // Port names, each followed by an indented line of properties that says which way it goes.
    std::string output, input, port;
    std::istringstream lines(readFile(portsLog));
    for (std::string line; std::getline(lines, line);) {
        // An unindented line names a port and is remembered; the indented line after it decides
        // whether that port is one of the two wanted. For the input the direction is checked too,
        // since the name alone does not tell it.
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
            port = line;
            continue;
        }
        const bool isInput = line.find("input") != std::string::npos;
        if (port.find("Orvalta Output Port") != std::string::npos) output = port;
        if (isInput && port.find("Orvalta") != std::string::npos && port.find("Input Port") == std::string::npos)
            input = port;
    }
    ASSERT_FALSE(output.empty() || input.empty()) << readFile(portsLog);
    ov::test::ChildProcess link;
    // The sending port comes first and the receiving one second. An exit code of 0 means that the
    // link was made.
    ASSERT_TRUE(link.start({connect.string(), output, input}, {}, dir.path() / "connect.log"));
    EXPECT_EQ(link.wait(), 0) << readFile(dir.path() / "connect.log") << readFile(portsLog);

    bridge->setClockOut(false, 120.0, ov::hostTimeSeconds());
    // The configured tempo is 120 as well, so the tempo alone says little; the clock becoming
    // active is what shows that our ticks went through the server and came back in.
    EXPECT_TRUE(ov::test::waitUntil(kWait, [&] { return bridge->isClockSyncActive(); }));
    EXPECT_NEAR(bridge->followedTempo(), 120.0, 0.5) << "the start that went out first arms the follower";
    bridge->setClockOut(false, 0.0, ov::hostTimeSeconds());
}

}  // namespace
}  // namespace QuilAudio
