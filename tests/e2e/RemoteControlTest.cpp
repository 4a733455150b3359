// Remote control in the real program on a real display and a real JACK server: a key and a controller are each
// learned in the binding editor, as a user does it there, and each then starts and stops the metronome; a key bound
// to the assistant's transposition moves the tone it holds, as the sound server hears it; a controller bound to
// the overlay's next page turns the sheet music shown over the pages.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "e2e/Desktop.h"
#include "e2e/FakeInput.h"
#include "e2e/MonitorTake.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/RunningApp.h"
#include "platform/MidiPorts.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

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

/// Another program's MIDI controller on the JACK server: a source port of its own client, known by the full
/// name JACK made unique.
struct Pedalboard {
    ManualScheduler scheduler;
    MidiPorts ports{scheduler, [] {
                        MidiPorts::Options options;
                        options.useAlsa = false;
                        options.clientName = "Pedalboard";
                        return options;
                    }()};
    std::string error;
    std::unique_ptr<MidiOutput> source = ports.createVirtualSource("pedalboard", error);
    std::string name;

    /// Whether the port is made and has shown under its full name.
    bool ready() {
        if (!source) return false;
        waitUntil(10.0, [&] {
            ports.rescan();
            for (const MidiEndpoint& e : ports.sources())
                if (e.name.ends_with(":pedalboard")) name = e.name;
            return !name.empty();
        });
        if (name.empty()) error = "the port never showed on the server";
        return !name.empty();
    }
    /// Controller `number` on channel 1, fully on.
    void sendController(std::uint8_t number) {
        const std::uint8_t bytes[] = {0xB0, number, 127};
        source->send(bytes);
    }
};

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
    Pedalboard pedalboard;
    ASSERT_TRUE(pedalboard.ready()) << pedalboard.error;
    const std::string& name = pedalboard.name;
    const auto sendController = [&] { pedalboard.sendController(21); };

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

/// One binding as the binding editor stores it in the user's defaults: `command` on a trigger of `type` (1 a key,
/// 3 a MIDI controller) whose `field` ("keycode", "midicc") is `value`.
void bind(const App& app, int command, int type, const char* field, int value) {
    QSettings defaults(QString::fromStdString((app.configHome() / "orvalta" / "orvalta.ini").string()),
                       QSettings::IniFormat);
    const QByteArray number = QByteArray::number(command);
    defaults.setValue(QStringLiteral("RemoteControlBindingData"),
                      "{\"" + number + "\":[{\"command\":" + number + ",\"type\":" + QByteArray::number(type) + ",\"" +
                          field + "\":" + QByteArray::number(value) + "}]}");
    defaults.sync();
}

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

/// The note of a take of one plain tone, C2 to C7: the one whose fundamental sounds strongest.
int strongestNote(const std::vector<float>& x) {
    int best = 0;
    double loudest = 0.0;
    for (int note = 36; note <= 96; ++note)
        if (const double m = windowedMagnitude(x, kMonitorRate, noteHz(note)); m > loudest) loudest = m, best = note;
    return best;
}

/// What the monitor hears over `seconds`, from a recorder started now.
std::vector<float> listen(const TempDir& home, const std::string& name, double seconds) {
    ChildProcess recorder;
    const std::filesystem::path wav = home / (name + ".wav");
    if (!recordMonitor(recorder, wav, home / "parecord.log")) return {};
    waitUntil(seconds, [] { return false; });
    recorder.stop();
    std::vector<float> x = readRecording(wav);
    // The recorder's first moments may miss the stream.
    const auto skip = std::min(x.size(), std::size_t(kMonitorRate / 4));
    x.erase(x.begin(), x.begin() + std::ptrdiff_t(skip));
    return x;
}

// In manual mode with the interval a fifth, the assistant's sustain (pressed as a screen reader presses it) holds
// C4 on the plain sine voice; F9, bound to "AEC Manual Transpose Up" in the stored bindings, moves the tone to G4,
// and again to D5. Pitches are read from the output.
TEST(RemoteControl, AKeyBoundToTransposeUpMovesTheAssistantsHeldToneByItsInterval) {
    Desktop desktop({"parecord"});
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    PulseServer server(kMonitorRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    desktop.showOn(app);
    std::filesystem::create_directories(app.documents());
    std::ofstream(app.documents() / ".config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVConfig key_note=\"60\" tone_octave=\"4\" "
           "patchname=\"Sine Wave\" reverb_send=\"0\" auto_tone_mode=\"0\" tone_transpose_with_scale=\"0\" "
           "tone_transpose_interval=\"7\"/>\n";
    constexpr int kTransposeUp = 25;  // the stored number of "AEC Manual Transpose Up"
    constexpr int kF9 = 0x42;         // its HID usage
    bind(app, kTransposeUp, 1, "keycode", kF9);
    ASSERT_TRUE(app.start("app.log", {"--action", "showSoundWheel"})) << app.log("app.log");
    AccessibilityBus& a11y = desktop.a11y();
    std::optional<AccessibilityBus::Node> program;
    ASSERT_TRUE(waitUntil(20.0, [&] { return (program = a11y.application(QStringLiteral("orvalta"))).has_value(); }));
    for (const char* control : {"Exercise Assistant", "Hold the tone"}) {
        std::optional<AccessibilityBus::Node> button;
        ASSERT_TRUE(waitUntil(
            10.0, [&] { return (button = a11y.find(*program, QString::fromUtf8(control), true)).has_value(); }))
            << "no \"" << control << "\" to press";
        ASSERT_TRUE(a11y.press(*button)) << control;
    }
    waitUntil(0.5, [] { return false; });

    for (const int expected : {60, 67, 74}) {
        if (expected != 60) {
            desktop.input().key("F9");
            waitUntil(0.3, [] { return false; });
        }
        const std::vector<float> heard = listen(home, "note-" + std::to_string(expected), 1.0);
        ASSERT_FALSE(heard.empty()) << "nothing was recorded";
        const int note = strongestNote(heard);
        EXPECT_EQ(note, expected) << app.log("app.log");
        EXPECT_NEAR(centsBetween(measureFrequency(heard, kMonitorRate, noteHz(expected)), noteHz(expected)), 0.0, 1.5)
            << "at " << expected;
    }
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

/// A PDF of `pages` pages, each a black bar at another height, written out by hand: its objects, then the table of
/// where each begins.
void writePdf(const std::filesystem::path& file, int pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        const std::string draw = "0 g 50 " + std::to_string(700 - 150 * i) + " 495 60 re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    std::ofstream(file, std::ios::binary) << pdf;
}

/// The value of `attribute` in the stored configuration; empty when it is not there.
std::string storedSetting(const App& app, const std::string& attribute) {
    std::ifstream in(app.documents() / ".config.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = " " + attribute + "=\"";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return text.substr(from, text.find('"', from) - from);
}

// A four-page PDF kept from before comes back over the tuner page when its button is pressed (as a screen reader
// presses it); another program's controller on the JACK server, bound to "Next Overlay Page", turns it twice, and
// the page the program keeps for next time is the third.
TEST(RemoteControl, AControllerBoundToTheNextPageTurnsTheOverlaysDocument) {
    Desktop desktop;
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    JackServer server;
    OV_REQUIRE_SERVER(server);
    PulseServer sound(kMonitorRate);
    OV_REQUIRE_SERVER(sound);
    Pedalboard pedalboard;
    ASSERT_TRUE(pedalboard.ready()) << pedalboard.error;
    const std::string& name = pedalboard.name;

    TempDir home;
    App app(home);
    desktop.showOn(app);
    std::filesystem::create_directories(app.documents());
    const std::filesystem::path caches = home / "cache" / "orvalta";
    std::filesystem::create_directories(caches);
    writePdf(caches / "OverlayDocument.pdf", 4);
    std::ofstream(app.documents() / ".config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVConfig doc_overlay_button_shown=\"1\" "
           "doc_overlay_fname=\"OverlayDocument.pdf\" doc_overlay_page=\"0\" doc_overlay_2up=\"0\" "
           "shown_mode_tooltip=\"1\"/>\n";
    std::ofstream(app.documents() / ".midi_prefs.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OscOptions><MidiSource uid=\"\" name=\"" << name
        << "\" active=\"1\" allow_clock=\"0\" allow_voice=\"1\"/></OscOptions>\n";
    constexpr int kNextOverlayPage = 23;  // its stored number
    constexpr int kController = 21;
    bind(app, kNextOverlayPage, 3, "midicc", kController);
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");

    AccessibilityBus& a11y = desktop.a11y();
    std::optional<AccessibilityBus::Node> program, button;
    ASSERT_TRUE(waitUntil(20.0, [&] { return (program = a11y.application(QStringLiteral("orvalta"))).has_value(); }));
    ASSERT_TRUE(waitUntil(10.0, [&] {
        return (button = a11y.find(*program, QStringLiteral("Document overlay"), true)).has_value();
    })) << "no overlay button on the tuner page";
    ASSERT_TRUE(a11y.press(*button));
    // The overlay fades in.
    waitUntil(1.0, [] { return false; });
    for (int turn = 0; turn < 2; ++turn) {
        pedalboard.sendController(kController);
        waitUntil(kBetweenSends, [] { return false; });
    }
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
    EXPECT_EQ(storedSetting(app, "doc_overlay_page"), "2") << "the page kept is not the third";
}

}  // namespace
}  // namespace ov::test
