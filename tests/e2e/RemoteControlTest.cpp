// Remote control in the real program on a real display and a real JACK server: a key and a controller are each
// learned in the binding editor, as a user does it there, and each then starts and stops the metronome.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/Scheduler.h"
#include "e2e/FakeInput.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/RunningApp.h"
#include "platform/MidiPorts.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

// Places in the window at its first size (1024 × 768, at the display's corner), as the screens lay them out.
constexpr int kFormX = 500, kFormY = 400;
constexpr int kSettingsWheelNotches = 30;  // from the top of the settings to its remote-control section
constexpr int kRemoteControlRowY = 610;    // "Remote Control Commands" then
constexpr int kRowX = 400;
constexpr int kOnOffRowY = 121;        // "Metronome On/Off", the first command
constexpr int kLearnRowY = 140;        // "Learn New Trigger" while the command has no trigger
constexpr int kLearnRowStepY = 45;     // and lower by one row for each trigger learned
constexpr double kBetweenSends = 1.2;  // a controller repeated sooner counts once

bool metronomeRuns(App& app) {
    const auto reply = app.ask(QStringLiteral("getMetro"), QStringLiteral("metroEnabled"));
    return reply && reply->value(QStringLiteral("metroEnabled")).toBool();
}

TEST(RemoteControl, AKeyAndAControllerLearnedInTheProgramEachStartAndStopTheMetronome) {
    if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    Display display;
    if (!display.skipReason().empty()) GTEST_SKIP() << display.skipReason();
    ASSERT_FALSE(display.name().empty()) << "the display did not start";
    FakeInput input(display.name());
    if (!input.ok()) GTEST_SKIP() << "no test extension for the display";
    JackServer server;
    OV_REQUIRE_SERVER(server);

    // Another program's controller on the JACK server.
    ManualScheduler scheduler;
    MidiPorts::Options options;
    options.useAlsa = false;
    options.clientName = "Pedalboard";
    MidiPorts pedalboard(scheduler, options);
    std::string error;
    auto controller = pedalboard.createVirtualSource("pedalboard", error);
    ASSERT_TRUE(controller) << error;
    // Its full name, as JACK made it unique.
    std::string name;
    ASSERT_TRUE(waitUntil(10.0, [&] {
        pedalboard.rescan();
        for (const MidiEndpoint& e : pedalboard.sources())
            if (e.name.ends_with(":pedalboard")) name = e.name;
        return !name.empty();
    }));
    const auto sendController = [&] {
        const std::uint8_t bytes[] = {0xB0, 21, 127};
        controller->send(bytes);
    };

    // The user has let its notes and controls in on the MIDI screen before; what that screen stores is written here.
    TempDir home;
    App app(home);
    std::filesystem::create_directories(app.documents());
    std::ofstream(app.documents() / ".midi_prefs.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OscOptions><MidiSource uid=\"\" name=\"" << name
        << "\" active=\"1\" allow_clock=\"0\" allow_voice=\"1\"/></OscOptions>\n";
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", display.name());
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
    ASSERT_TRUE(waitUntil(
        10.0, [&] { return app.ask(QStringLiteral("getMetro"), QStringLiteral("metroEnabled")).has_value(); }));
    ASSERT_FALSE(metronomeRuns(app));

    // Settings, its remote-control commands, the first command's editor, and there the learn row.
    input.key("5", true);
    input.wheel(kFormX, kFormY, kSettingsWheelNotches);
    input.click(kRowX, kRemoteControlRowY);
    input.click(kRowX, kOnOffRowY);
    input.click(kRowX, kLearnRowY);
    input.key("F9");
    EXPECT_FALSE(metronomeRuns(app)) << "the key learned runs nothing yet";
    for (const bool expected : {true, false}) {
        input.key("F9");
        EXPECT_TRUE(waitUntil(5.0, [&] { return metronomeRuns(app) == expected; })) << "F9 " << expected;
    }

    input.click(kRowX, kLearnRowY + kLearnRowStepY);
    sendController();
    waitUntil(kBetweenSends, [] { return false; });
    EXPECT_FALSE(metronomeRuns(app)) << "the controller learned runs nothing yet";
    for (const bool expected : {true, false}) {
        sendController();
        EXPECT_TRUE(waitUntil(5.0, [&] { return metronomeRuns(app) == expected; })) << "CC 21 " << expected;
        waitUntil(kBetweenSends, [] { return false; });
    }
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
