/*
 * Drives an AudioSession against a running sound server and checks what it reports, then checks on
 * a table how ports are classified. Server answers arrive through the Qt event loop, so the
 * session tests make a change, pump the loop with runUntil until the session shows it, and only
 * then compare values. Notices counts and keeps the signals that came meanwhile. Reconnecting
 * hangs on a ManualScheduler, whose time moves only when a test advances it.
 */
#include "platform/AudioSession.h"

#include <gtest/gtest.h>
#include <pulse/def.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "base/Scheduler.h"
#include "support/ServerProcess.h"

namespace ov {
namespace {

/// Runs the event loop until `done`: the server answers in its own time.
template <typename F>
bool runUntil(F done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before each pass, so one that already holds returns at once; a pass
    // handles events for at most about 5 ms before the clock is looked at again.
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so that a condition met during the last pass counts even when the time ran
    // out with it.
    return done();
}

// Records the session's signals. It has to be built before the first runUntil, or the notice that
// the server appeared could be missed, and it must stay where it was built, because the connected
// lambdas hold its address.
struct Notices {
    explicit Notices(AudioSession& session) {
        QObject::connect(&session, &AudioSession::routeChanged, [this](AudioRouteChange c) { changes.push_back(c); });
        QObject::connect(&session, &AudioSession::volumeChanged, [this] { ++volumes; });
        QObject::connect(&session, &SystemVolume::systemVolumeChanged, [this] { ++systemVolumes; });
    }
    // Searches everything recorded since the list was last cleared, so an old notice satisfies it
    // as well as a new one.
    bool saw(AudioRouteChange c) const { return std::find(changes.begin(), changes.end(), c) != changes.end(); }
    std::vector<AudioRouteChange> changes;
    int volumes = 0;
    int systemVolumes = 0;
};

TEST(AudioSession, FollowsTheServersDevicesAndDefaults) {
    test::PulseServer server(48000);
    OV_REQUIRE_SERVER(server);
    ManualScheduler scheduler;
    AudioSession session(scheduler);
    Notices notices(session);
    ASSERT_TRUE(runUntil([&] { return session.connected(); }));
    EXPECT_TRUE(notices.saw(AudioRouteChange::ServerAppeared));

    AudioRoute route = session.currentRoute();
    ASSERT_EQ(route.outputs.size(), 1u);
    // The one input is the monitor that a PulseAudio sink brings with it; no microphone is
    // involved.
    ASSERT_EQ(route.inputs.size(), 1u);
    EXPECT_EQ(route.outputs[0].name, test::PulseServer::kSinkName);
    EXPECT_EQ(route.inputs[0].type, AudioPortType::Monitor);
    EXPECT_EQ(route.inputNames(), route.inputs[0].description);
    EXPECT_TRUE(route.headphonesConnected()) << "an output of unknown kind counts as headphones";
    EXPECT_FALSE(route.bluetoothOutputConnected());
    EXPECT_EQ(session.sampleRate(), 48000);

    // A second sink is a new device but not a new default: the list of outputs grows to two while
    // the current route keeps the first.
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=spare", "norewinds=1"}), 0);
    ASSERT_TRUE(runUntil([&] { return notices.saw(AudioRouteChange::DeviceAdded); }));
    EXPECT_EQ(session.outputs().size(), 2u);
    EXPECT_EQ(session.currentRoute().outputs[0].name, test::PulseServer::kSinkName);

    ASSERT_EQ(server.pactl({"set-default-sink", "spare"}), 0);
    ASSERT_TRUE(runUntil([&] { return notices.saw(AudioRouteChange::DefaultChanged); }));
    EXPECT_EQ(session.currentRoute().outputs[0].name, "spare");

    // Success means that the request was accepted; the route shows the new input only after the
    // server has answered, hence the wait.
    ASSERT_TRUE(session.selectInput("spare.monitor", ""));
    ASSERT_TRUE(runUntil([&] { return session.currentRoute().inputs.at(0).name == "spare.monitor"; }));
    EXPECT_FALSE(session.selectInput("no-such-device", "")) << "an unknown input changes nothing";

    // Starts a fresh record, so that the removal seen below belongs to this step.
    notices.changes.clear();
    ASSERT_EQ(server.pactl({"unload-module", "module-null-sink"}), 0);
    // Both null sinks go, each with its own notice: wait for the last rather than the first.
    ASSERT_TRUE(runUntil([&] { return session.outputs().empty(); }));
    EXPECT_TRUE(notices.saw(AudioRouteChange::DeviceRemoved));
    EXPECT_TRUE(session.currentRoute().outputs.empty());
    // With no output left there is no volume to give, and the optional is empty instead of holding
    // 0.
    EXPECT_FALSE(session.outputVolume());
}

TEST(AudioSession, ReadsAndSetsSystemVolumeAndInputGain) {
    test::PulseServer server(48000);
    OV_REQUIRE_SERVER(server);
    ManualScheduler scheduler;
    AudioSession session(scheduler);
    Notices notices(session);
    ASSERT_TRUE(runUntil([&] { return session.connected(); }));
    // The fallback of -1 lies far from the expected value, so a missing volume fails the check and
    // is not taken for a level.
    EXPECT_NEAR(session.outputVolume().value_or(-1.0), 1.0, 1e-4);

    ASSERT_TRUE(session.setOutputVolume(0.5));
    // A missing volume reads as 0 here, which is 0.5 away from the target, so the wait goes on
    // until a real value arrives.
    ASSERT_TRUE(runUntil([&] { return std::abs(session.outputVolume().value_or(0.0) - 0.5) < 1e-4; }));
    EXPECT_GT(notices.volumes, 0);
    // The single entry is the notice from connecting; setting the volume must not have added
    // another.
    EXPECT_TRUE(notices.changes.size() == 1u) << "a volume is not a route change";
    std::string text;
    ASSERT_EQ(server.pactl({"get-sink-volume", test::PulseServer::kSinkName}, &text), 0);
    EXPECT_NE(text.find("50%"), std::string::npos) << text;
    // The system volume is the default output's, and follows a change made outside the program.
    notices.systemVolumes = 0;
    // PulseAudio keeps volumes as whole numbers with 65536 for 100%. 30% would be 19660.8, so the
    // value read back is off by less than 1/65536, well within the tolerance of 1e-4.
    ASSERT_EQ(server.pactl({"set-sink-volume", test::PulseServer::kSinkName, "30%"}), 0);
    ASSERT_TRUE(runUntil([&] { return notices.systemVolumes > 0; }));
    EXPECT_NEAR(session.systemVolume().value_or(-1.0), 0.3, 1e-4);

    // Notices does not listen for gain changes, so this test counts them itself.
    int gainNotices = 0;
    QObject::connect(&session, &SystemVolume::inputGainChanged, [&] { ++gainNotices; });
    ASSERT_TRUE(session.setInputGain({}, 0.25));
    ASSERT_TRUE(runUntil([&] { return std::abs(session.inputGain({}).value_or(0.0) - 0.25) < 1e-4; }));
    EXPECT_GT(gainNotices, 0);
    // A named input is set and read by its own name; one that isn't there changes nothing.
    const std::string monitor = std::string(test::PulseServer::kSinkName) + ".monitor";
    // 0.6 differs from the 0.25 set before, so the wait cannot end on the old gain.
    ASSERT_TRUE(session.setInputGain(monitor, 0.6));
    ASSERT_TRUE(runUntil([&] { return std::abs(session.inputGain(monitor).value_or(0.0) - 0.6) < 1e-4; }));
    ASSERT_EQ(server.pactl({"get-source-volume", monitor}, &text), 0);
    EXPECT_NE(text.find("60%"), std::string::npos) << text;
    EXPECT_FALSE(session.setInputGain("no-such-input", 0.5));
    EXPECT_FALSE(session.inputGain("no-such-input"));
    ASSERT_TRUE(session.setOutputVolume(7.0));  // held to the server's unity
    // The volume stood at 0.3 from the earlier step, so reaching 1.0 shows that the request for
    // 7.0 was carried out at the limit and not dropped.
    ASSERT_TRUE(runUntil([&] { return std::abs(session.outputVolume().value_or(0.0) - 1.0) < 1e-4; }));
}

TEST(AudioSession, RunsWithoutAServerAndPicksOneUpWhenItAppears) {
    // Held by pointer so that the test can destroy this server and build another while the session
    // lives on.
    auto server = std::make_unique<test::PulseServer>(48000);
    OV_REQUIRE_SERVER(*server);
    ManualScheduler scheduler;
    AudioSession session(scheduler);
    Notices notices(session);
    ASSERT_TRUE(runUntil([&] { return session.connected(); }));

    server->kill();
    ASSERT_TRUE(runUntil([&] { return !session.connected(); }));
    EXPECT_TRUE(notices.saw(AudioRouteChange::ServerLost));
    EXPECT_GT(notices.systemVolumes, 0) << "the system volume went with the server";
    EXPECT_FALSE(session.systemVolume());
    EXPECT_TRUE(session.currentRoute().outputs.empty());
    // Without a server, setters refuse with false, volume and gain are empty and the sample rate
    // is 0; none of them keeps the last known value.
    EXPECT_FALSE(session.setOutputVolume(0.3));
    EXPECT_FALSE(session.inputGain({}));
    EXPECT_EQ(session.sampleRate(), 0);

    // Still nothing there: the next try fails quietly and another is planned.
    scheduler.advance(AudioSession::kReconnectSeconds);
    // Gives the attempt that was just set off a few passes of the event loop in which to fail,
    // before the session is checked to be still unconnected.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(session.connected());

    // Assigning alone would build the new server before destroying the old one, so the old one is
    // let go first.
    server.reset();
    // The rate differs from the first server's 48000, so reading 44100 proves that the session
    // talks to the new one.
    server = std::make_unique<test::PulseServer>(44100);
    ASSERT_TRUE(server->ok()) << server->problem();
    ASSERT_TRUE(runUntil([&] {
        // Time moves on in every pass, because a try made before the server is ready fails and the
        // next one waits for the scheduler.
        scheduler.advance(AudioSession::kReconnectSeconds);
        return session.connected() && session.sampleRate() == 44100;
    }));
    EXPECT_EQ(notices.changes.back(), AudioRouteChange::ServerAppeared);
}

// Needs no server: each row gives the facts about one port, the type they must lead to and, for
// outputs, whether that type counts as headphones.
TEST(AudioPortType, IsReadFromWhatTheServerTells) {
    struct Case {
        AudioPortFacts facts;
        AudioPortType expected;
        bool headphones;  // for outputs
    };
    // Type 0 is PulseAudio's unknown port type, so rows that leave it out test what is decided
    // from the name, bus, form factor and profile.
    const auto out = [](std::string port, int type = 0, std::string bus = {}, std::string form = {},
                        std::string profile = {}) {
        return AudioPortFacts{true, false, std::move(port), type, std::move(bus), std::move(form), std::move(profile)};
    };
    const auto in = [](std::string port, int type = 0, std::string bus = {}, std::string form = {}) {
        return AudioPortFacts{false, false, std::move(port), type, std::move(bus), std::move(form), {}};
    };
    // The rows also fix which fact wins. A webcam on the usb bus is Usb, but without a bus it is
    // BuiltInMic. Two bluetooth outputs with the same port name are told apart as Bluetooth with
    // a2dp_sink and BluetoothHandsFree with headset_head_unit. An output about which nothing is
    // known is Unknown and still counts as headphones.
    const Case cases[] = {
        {out("analog-output-speaker", PA_DEVICE_PORT_TYPE_SPEAKER), AudioPortType::Speaker, false},
        {out("analog-output-speaker"), AudioPortType::Speaker, false},
        {out("analog-output-headphones", PA_DEVICE_PORT_TYPE_HEADPHONES), AudioPortType::Headphones, true},
        {out("hdmi-output-0", PA_DEVICE_PORT_TYPE_HDMI), AudioPortType::Hdmi, false},
        {out("hdmi-output-1"), AudioPortType::Hdmi, false},
        {out("iec958-stereo-output"), AudioPortType::LineOut, true},
        {out("analog-output-lineout", PA_DEVICE_PORT_TYPE_LINE), AudioPortType::LineOut, true},
        {out("analog-output", 0, "usb", "headset"), AudioPortType::Usb, true},
        {out("headset-output", 0, "bluetooth", "headphone", "a2dp_sink"), AudioPortType::Bluetooth, true},
        {out("headset-output", 0, "bluetooth", "headset", "headset_head_unit"), AudioPortType::BluetoothHandsFree,
         true},
        {out("", 0, "pci", "internal"), AudioPortType::Speaker, false},
        {out(""), AudioPortType::Unknown, true},
        {in("analog-input-internal-mic", PA_DEVICE_PORT_TYPE_MIC), AudioPortType::BuiltInMic, false},
        {in("analog-input-headset-mic", PA_DEVICE_PORT_TYPE_HEADSET), AudioPortType::HeadsetMic, false},
        {in("analog-input-headset-mic"), AudioPortType::HeadsetMic, false},
        {in("analog-input-linein", PA_DEVICE_PORT_TYPE_LINE), AudioPortType::LineIn, false},
        {in("", 0, "usb", "webcam"), AudioPortType::Usb, false},
        {in("", 0, "", "webcam"), AudioPortType::BuiltInMic, false},
        {in("headset-input", 0, "bluetooth"), AudioPortType::BluetoothHandsFree, false},
        {AudioPortFacts{false, true, "", 0, "", "", ""}, AudioPortType::Monitor, false},
    };
    for (const Case& c : cases) {
        const AudioPortType got = classifyAudioPort(c.facts);
        EXPECT_EQ(got, c.expected) << c.facts.portName << " " << c.facts.bus << " " << c.facts.formFactor << " got "
                                   << audioPortTypeName(got);
        // The headphones column means nothing for inputs, so their rows hold false and it is not
        // compared.
        if (c.facts.isOutput) {
            EXPECT_EQ(countsAsHeadphones(got), c.headphones) << audioPortTypeName(got);
        }
    }
}

}  // namespace
}  // namespace ov
