// The practice roads on the real program and a real sound server, each heard at the sink's monitor: a set list
// handed over by a second launch plays its presets one after the other with auto-advance.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/MonitorTake.h"
#include "e2e/RunningApp.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;

std::optional<int> groupIndex(App& app, const QString& name) {
    const auto reply = app.ask(QStringLiteral("getMetroGroups"), QStringLiteral("metroGroups"));
    if (!reply) return std::nullopt;
    const QVariantList groups = reply->value(QStringLiteral("metroGroups")).toList();
    for (int i = 0; i < groups.size(); ++i)
        if (groups[i].toMap().value(QStringLiteral("name")).toString() == name) return i;
    return std::nullopt;
}

bool metronomeRuns(App& app) {
    const auto metro = app.ask(QStringLiteral("getMetro"));
    return metro && metro->value(QStringLiteral("metroEnabled")).toBool();
}

struct PresetSpec {
    const char* name;
    double bpm;
    int bars;  // of 4/4
};

// Two presets of two bars each, at tempi far enough apart that the clicks tell which one plays: the set list does
// not loop, so it stops after the second.
TEST(PracticeRoads, ASetListOfTwoPresetsPlaysTheirClicksInOrderAndStops) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    if (findProgram("parecord").empty()) GTEST_SKIP() << "parecord is not installed";
    PulseServer server(kMonitorRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    constexpr PresetSpec kPresets[] = {{"Quick", 150.0, 2}, {"Broad", 100.0, 2}};
    const fs::path file = home / "Two Presets.ovtmetgroup";
    {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<MetroPresetGroup name=\"Two Presets\" loop_presets=\"0\" do_countin=\"0\">\n";
        for (const PresetSpec& p : kPresets)
            out << "  <MetroPreset name=\"" << p.name << "\" usetempo=\"1\">"
                << "<TempoMap><MetroTempoMapInfo tempo=\"" << p.bpm << "\"/></TempoMap>"
                << "<MeterMap><MetroMeterMapInfo meter=\"203\" subdiv=\"104\" barcount=\"" << p.bars
                << "\"/></MeterMap></MetroPreset>\n";
        out << "</MetroPresetGroup>\n";
    }

    App app(home);
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
    ASSERT_EQ(app.launchAgain({file.string()}), 0) << app.log("second.log");
    std::optional<int> group;
    ASSERT_TRUE(waitUntil(5.0, [&] { return (group = groupIndex(app, QStringLiteral("Two Presets"))).has_value(); }))
        << "the set list was not taken in";
    app.tell(QStringLiteral("setMetroGroup"), {{QStringLiteral("value"), *group}});
    app.tell(QStringLiteral("setPresetIndex"), {{QStringLiteral("value"), 0}});
    app.tell(QStringLiteral("autoAdvOn"));
    ASSERT_TRUE(waitUntil(5.0, [&] {
        const auto metro = app.ask(QStringLiteral("getMetro"));
        return metro && metro->value(QStringLiteral("autoAdv")).toBool() &&
               metro->value(QStringLiteral("tempo")).toDouble() == kPresets[0].bpm;
    })) << "the first preset was not chosen";

    // Played in full: each preset's beats, then the end of the list. A gap in the program's stream (a busy
    // machine) shifts what follows it, so such a take is played again.
    std::vector<double> clicks;
    std::vector<double> beats;  // each click's beat: the time to the next one
    for (const PresetSpec& p : kPresets)
        beats.insert(beats.end(), 4 * p.bars, 60.0 / p.bpm);
    double seconds = 1.0;
    for (const PresetSpec& p : kPresets)
        seconds += 4 * p.bars * 60.0 / p.bpm;
    bool whole = false;
    for (int take = 0; take < 3 && !whole; ++take) {
        const fs::path wav = home / ("set-list-" + std::to_string(take) + ".wav");
        const int gapsBefore = server.underruns();
        ChildProcess recorder;
        ASSERT_TRUE(recordMonitor(recorder, wav, home / "parecord.log"));
        waitUntil(0.3, [] { return false; });
        app.tell(QStringLiteral("setPresetIndex"), {{QStringLiteral("value"), 0}});
        app.tell(QStringLiteral("metroOn"));
        ASSERT_TRUE(waitUntil(5.0, [&] { return metronomeRuns(app); })) << "the clicks did not start";
        EXPECT_TRUE(waitUntil(seconds + 2.0, [&] { return !metronomeRuns(app); }))
            << "the set list did not stop after its last preset";
        waitUntil(1.0, [] { return false; });
        recorder.stop();
        clicks = onsets(readRecording(wav), 0.05f, 0.2);
        whole = server.underruns() == gapsBefore;
        app.tell(QStringLiteral("metroOff"));
    }
    ASSERT_TRUE(whole) << "the program's stream ran dry in every take; the server's log:\n" << server.log();
    ASSERT_EQ(clicks.size(), beats.size()) << "a click too many or too few";
    for (std::size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i] - clicks[i - 1], beats[i - 1], 0.002) << "after click " << i - 1;
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
