// The main road on the real executable and a real sound server: a tone played into the microphone is read back as
// its note; the metronome, started from a second launch, clicks at the right spacing; after SIGTERM the settings
// and the statistics are there at the next start. On a display, the analysis page's spectrum, read as a screen
// reader reads it, peaks at the tone.

#include <QCoreApplication>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "e2e/Desktop.h"
#include "e2e/MonitorTake.h"
#include "e2e/RunningApp.h"
#include "e2e/StoredDiary.h"
#include "e2e/ToneWav.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

constexpr int kRate = 48000;
constexpr double kToneHz = 442.0;
// A4 at A = 440 is note 69; 442 Hz lies 12 × log2(442 / 440) semitones above it.
const double kToneNote = 69.0 + 12.0 * std::log2(kToneHz / 440.0);

std::string streams(const PulseServer& server) {
    std::string out, part;
    for (const char* kind : {"sink-inputs", "source-outputs", "clients"}) {
        server.pactl({"list", "short", kind}, &part);
        out += std::string(kind) + ":\n" + part;
    }
    return out;
}

TEST(MainRoad, ToneReadBackClicksSpacedSettingsAndStatisticsKept) {
    if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    for (const char* tool : {"paplay", "parecord"})
        if (findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    writeToneWav(home / "tone.wav", kToneHz, 6.0);

    {
        App app(home);
        ASSERT_TRUE(app.start("first.log")) << "the program did not open its companion socket:\n"
                                            << app.log("first.log");

        // A tone into the microphone (the null sink's monitor) is read back as its note.
        ChildProcess tone;
        ASSERT_TRUE(tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                                (home / "tone.wav").string()},
                               {}, home / "paplay.log"));
        // Read as a musician does: once the note has been steady for a second.
        std::optional<QVariantMap> reading;
        int steadyReadings = 0;
        waitUntil(5.0, [&] {
            reading = app.ask(QStringLiteral("getTuner"));
            steadyReadings = reading && reading->value(QStringLiteral("stable")).toBool() ? steadyReadings + 1 : 0;
            waitUntil(0.1, [] { return false; });
            return steadyReadings >= 10;
        });
        ASSERT_TRUE(reading.has_value()) << "no tuner reading";
        EXPECT_TRUE(reading->value(QStringLiteral("stable")).toBool())
            << "no steady note heard; the server's streams:\n"
            << streams(server);
        EXPECT_EQ(reading->value(QStringLiteral("noteName")).toString(), QStringLiteral("A4"));
        EXPECT_NEAR(reading->value(QStringLiteral("raw")).toDouble(), kToneNote, 0.005);
        EXPECT_NEAR(reading->value(QStringLiteral("centsOffset")).toDouble(), 100.0 * (kToneNote - 69.0), 0.5);
        tone.wait();

        // A second launch starts the metronome; its clicks, recorded from the output, are a beat apart. They are
        // measured in the sink's frames, which keep the program's spacing as long as its stream never runs dry: a
        // gap (the program not run in time on a busy machine) delays all that follows, so a take with one is
        // recorded again. The first take holds the start.
        app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), 97.0}});
        constexpr int kTakes = 3;
        std::vector<double> clicks;
        int takesWithGaps = 0;
        for (int take = 0; take < kTakes; ++take) {
            const auto wav = home / ("clicks-" + std::to_string(take) + ".wav");
            const int gapsBefore = server.underruns();
            ChildProcess recorder;
            ASSERT_TRUE(recordMonitor(recorder, wav, home / "parecord.log"));
            if (take == 0) {
                EXPECT_EQ(app.launchAgain({"--action", "startMet"}), 0);
                std::optional<QVariantMap> metro;
                waitUntil(5.0, [&] {
                    metro = app.ask(QStringLiteral("getMetro"));
                    return metro && metro->value(QStringLiteral("metroEnabled")).toBool();
                });
                ASSERT_TRUE(metro && metro->value(QStringLiteral("metroEnabled")).toBool())
                    << "the clicks did not start";
                EXPECT_DOUBLE_EQ(metro->value(QStringLiteral("tempo")).toDouble(), 97.0);
            }
            waitUntil(4.0, [] { return false; });  // four seconds of clicks, by the outside clock
            recorder.stop();
            clicks = onsets(readRecording(wav), 0.05f, 0.2);
            // A later take may begin inside a click.
            if (take > 0 && !clicks.empty()) clicks.erase(clicks.begin());
            if (server.underruns() == gapsBefore) break;
            ++takesWithGaps;
        }
        app.tell(QStringLiteral("metroOff"));
        ASSERT_LT(takesWithGaps, kTakes) << "the program's stream ran dry in every take; the server's log:\n"
                                         << server.log();
        ASSERT_GE(clicks.size(), 5u) << "too few clicks recorded";
        const double beat = 60.0 / 97.0;
        for (std::size_t i = 1; i < clicks.size(); ++i)
            EXPECT_NEAR(clicks[i] - clicks[i - 1], beat, 0.001) << "between clicks " << i - 1 << " and " << i;

        waitUntil(1.0, [] { return false; });
        EXPECT_EQ(app.terminate(), 0) << "SIGTERM is a normal quit";
    }

    // The statistics of the tuned note and of the metronome run are in the database.
    const std::filesystem::path db = home / "data" / "orvalta" / "Documents" / ".stats.db";
    EXPECT_GE(countRows(db, "tunegroup_history"), 1);
    EXPECT_GE(countRows(db, "met_history"), 1);

    // At the next start the tempo set before is there.
    App again(home);
    ASSERT_TRUE(again.start("second-run.log"));
    const auto metro = again.ask(QStringLiteral("getMetro"));
    ASSERT_TRUE(metro.has_value());
    EXPECT_DOUBLE_EQ(metro->value(QStringLiteral("tempo")).toDouble(), 97.0);
    EXPECT_FALSE(metro->value(QStringLiteral("metroEnabled")).toBool());
}

// The analysis page shows the spectrum of a tone played into the microphone, chosen from its plot menu with the
// keyboard; its strongest peak, as the plot tells a screen reader, is the tone's frequency.
TEST(MainRoad, TheAnalysisSpectrumPeaksAtTheTone) {
    Desktop desktop({"paplay"});
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    FakeInput& input = desktop.input();
    AccessibilityBus& a11y = desktop.a11y();
    const Display& display = desktop.display;
    PulseServer server(kRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    writeToneWav(home / "tone.wav", kToneHz, 30.0);

    App app(home);
    desktop.showOn(app);
    ASSERT_TRUE(app.start("app.log", {"--action", "showAnalysis"})) << app.log("app.log");
    std::optional<AccessibilityBus::Node> program, chooser;
    ASSERT_TRUE(waitUntil(20.0, [&] {
        if (!program) program = a11y.application(QStringLiteral("orvalta"));
        if (program) chooser = a11y.find(*program, QStringLiteral("Plot"));
        return chooser.has_value();
    })) << "the analysis page's plot menu is not among the program's accessible objects";
    // Chosen as a user would: a click opens the menu, and the keys pick its second plot, the spectrum.
    const auto box = a11y.extents(*chooser);
    ASSERT_TRUE(box.has_value());
    input.click((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
    input.key("Home");
    input.key("Down");
    input.key("Return");
    const auto spectrum = a11y.find(*program, QStringLiteral("Spectrum"));
    ASSERT_TRUE(spectrum.has_value());

    ChildProcess tone;
    ASSERT_TRUE(tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                            (home / "tone.wav").string()},
                           {}, home / "paplay.log"));
    // Read as a listener would: once the same peak has been told for a second.
    QString told;
    int steady = 0;
    waitUntil(15.0, [&] {
        const QString now = a11y.text(*spectrum, "Description");
        steady = !now.isEmpty() && now == told ? steady + 1 : 0;
        told = now;
        waitUntil(0.1, [] { return false; });
        return steady >= 10;
    });
    {
        ChildProcess shot;
        shot.start({"/usr/bin/import", "-display", display.name(), "-window", "root", "/tmp/faults-shot.png"}, {},
                   home / "shot.log");
        shot.wait();
    }
    tone.stop();
    const std::string text = told.toStdString();
    ASSERT_TRUE(text.starts_with("Strongest peak ") && text.ends_with(" Hz")) << "the plot tells: \"" << text << '"';
    const double hz = std::stod(text.substr(15));
    // The peak lies between two bins; placed there by their levels it is within a hertz or two of the tone.
    EXPECT_NEAR(hz, kToneHz, 2.0) << text;
    std::printf("The spectrum tells: %s\n", text.c_str());
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
