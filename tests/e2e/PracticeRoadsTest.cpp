// The practice roads on the real program and a real sound server, each heard at the sink's monitor: a set list
// handed over by a second launch plays its presets one after the other with auto-advance, and the exercise that
// the tone settings build, started from a second launch, plays its notes at their pitches; its score, exported as
// PDF through the screens as a screen reader and the keyboard reach them, is a searchable document of its pages.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/Desktop.h"
#include "e2e/MonitorTake.h"
#include "e2e/RunningApp.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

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

double noteHz(int note, double a4 = 440.0) { return a4 * std::pow(2.0, (note - 69) / 12.0); }

/// A note heard in a take: where it begins and ends (seconds) and its frequency.
struct HeardNote {
    int note = 0;
    double from = 0.0, to = 0.0, hz = 0.0;
};

/// The notes of a take of single tones, from C2 to C7: in windows of 85 ms, the note whose first eight harmonics
/// sound strongest together (a tone whose fundamental is weak is still heard as its note, not as a harmonic),
/// and runs of one note at least 170 ms long; each measured at its fundamental over its middle.
std::vector<HeardNote> heardNotes(const std::vector<float>& x) {
    constexpr std::size_t kWindow = 4096;
    std::vector<int> perWindow;
    for (std::size_t at = 0; at + kWindow <= x.size(); at += kWindow) {
        const std::vector<float> w(x.begin() + static_cast<std::ptrdiff_t>(at),
                                   x.begin() + static_cast<std::ptrdiff_t>(at + kWindow));
        double power = 0.0;
        for (float v : w)
            power += static_cast<double>(v) * v;
        int best = -1;
        if (std::sqrt(power / kWindow) > 0.01) {
            double bestScore = 0.0;
            for (int note = 36; note <= 96; ++note) {
                double score = 0.0;
                for (int k = 1; k <= 8; ++k)
                    score += windowedMagnitude(w, kMonitorRate, k * noteHz(note));
                if (score > bestScore) bestScore = score, best = note;
            }
        }
        perWindow.push_back(best);
    }
    std::vector<HeardNote> notes;
    for (std::size_t i = 0; i < perWindow.size();) {
        std::size_t j = i;
        while (j < perWindow.size() && perWindow[j] == perWindow[i])
            ++j;
        if (perWindow[i] >= 0 && j - i >= 2) {
            HeardNote n{perWindow[i], static_cast<double>(i * kWindow) / kMonitorRate,
                        static_cast<double>(j * kWindow) / kMonitorRate};
            // The middle, away from the onset and the release.
            const std::size_t from = i * kWindow + kWindow / 2, to = j * kWindow - kWindow / 2;
            n.hz = measureFrequency(std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                                       x.begin() + static_cast<std::ptrdiff_t>(to)),
                                    kMonitorRate, noteHz(n.note));
            notes.push_back(n);
        }
        i = j;
    }
    return notes;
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

// The tone settings a user left (the key G and A at 442 Hz) build the sounds page's exercise, started from a
// second launch: with the exercise's own settings as they come (the major scale over an octave, up and down), it
// plays G major from G4 to G5 and back, each note at its equal-tempered pitch over that A.
TEST(PracticeRoads, AnExerciseBuiltFromTheToneSettingsPlaysItsNotesAtTheirPitches) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    if (findProgram("parecord").empty()) GTEST_SKIP() << "parecord is not installed";
    PulseServer server(kMonitorRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    constexpr double kA4 = 442.0;
    fs::create_directories(app.documents());
    std::ofstream(app.documents() / ".config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVConfig key_note=\"67\" reference_freq=\"" << kA4 << "\"/>\n";
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
    const fs::path wav = home / "exercise.wav";
    ChildProcess recorder;
    ASSERT_TRUE(recordMonitor(recorder, wav, home / "parecord.log"));
    ASSERT_EQ(app.launchAgain({"--action", "startExercise"}), 0) << app.log("second.log");
    ASSERT_TRUE(waitUntil(5.0, [&] { return metronomeRuns(app); })) << "the exercise did not start";
    waitUntil(8.5, [] { return false; });
    recorder.stop();
    ASSERT_EQ(app.launchAgain({"--action", "stopExercise"}), 0) << app.log("second.log");
    EXPECT_TRUE(waitUntil(5.0, [&] { return !metronomeRuns(app); })) << "the exercise did not stop";

    const std::vector<int> expected = {67, 69, 71, 72, 74, 76, 78, 79, 78, 76, 74, 72, 71, 69, 67};
    const std::vector<HeardNote> heard = heardNotes(readRecording(wav));
    std::vector<int> notes;
    for (const HeardNote& n : heard)
        notes.push_back(n.note);
    ASSERT_GE(notes.size(), expected.size());
    notes.resize(expected.size());
    EXPECT_EQ(notes, expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(centsBetween(heard[i].hz, noteHz(heard[i].note, kA4)), 0.0, 1.5)
            << "note " << i << " (" << heard[i].note << ") at " << heard[i].from << " s: " << heard[i].hz << " Hz";
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

// The exercise assistant's automatic scale exercise (C major over an octave, up and down, a note a beat), with
// automatic transposition by a fourth and the plain sine voice, whose attack rises evenly over 20 ms: its first two
// rounds, started from a second launch, play C major and then F major, each note at its pitch and on the
// metronome's click of its beat, both read from the output. A note's time is the middle of its rise at its own
// frequency, less half the attack; a click's is the first edge of its broadband attack. The reverb is off: its
// tail, added to a held tone, raises or lowers the tone's level by a different amount at each pitch, and so moves
// the level that the middle of the rise is measured against.
TEST(PracticeRoads, AnExerciseTransposedByAFourthPlaysItsFirstTwoRoundsOnTheClicksOfTheirBeats) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    if (findProgram("parecord").empty()) GTEST_SKIP() << "parecord is not installed";
    PulseServer server(kMonitorRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    fs::create_directories(app.documents());
    std::ofstream(app.documents() / ".config.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<OVConfig key_note=\"60\" tone_octave=\"4\" patchname=\"Sine Wave\" tempo=\"120\" reverb_send=\"0\"/>\n";
    std::ofstream(app.documents() / ".met_presets.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OVMetronomePresets>\n"
           "  <MetroPresetGroup name=\"Default\"/>\n"
           "  <AutomateMetroPreset><DroneSequencePreset>"
           "<DroneSequence auto_trans_mode=\"1\" auto_trans_value=\"5\"/></DroneSequencePreset></AutomateMetroPreset>\n"
           "</OVMetronomePresets>\n";
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");

    const std::vector<int> scale = {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0};
    std::vector<int> expected;
    for (const int root : {60, 65})
        for (const int step : scale)
            expected.push_back(root + step);
    constexpr double kBeat = 0.5;          // 120 BPM
    constexpr double kHalfAttack = 0.010;  // the sine voice's attack rises evenly over 20 ms
    constexpr double kBandSeconds = 0.04;  // notes a semitone apart stay 35 dB apart in each other's band
    constexpr std::size_t kHop = 12;       // a quarter of a millisecond
    const double seconds = 1.0 + kBeat * static_cast<double>(expected.size()) + 1.0;

    // A gap in the program's stream (a busy machine) shifts what follows it, so such a take is played again.
    std::vector<float> take;
    bool whole = false;
    for (int attempt = 0; attempt < 3 && !whole; ++attempt) {
        const fs::path wav = home / ("exercise-" + std::to_string(attempt) + ".wav");
        const int gapsBefore = server.underruns();
        ChildProcess recorder;
        ASSERT_TRUE(recordMonitor(recorder, wav, home / "parecord.log"));
        waitUntil(0.3, [] { return false; });
        ASSERT_EQ(app.launchAgain({"--action", "startExercise"}), 0) << app.log("second.log");
        ASSERT_TRUE(waitUntil(5.0, [&] { return metronomeRuns(app); })) << "the exercise did not start";
        waitUntil(seconds, [] { return false; });
        recorder.stop();
        ASSERT_EQ(app.launchAgain({"--action", "stopExercise"}), 0) << app.log("second.log");
        EXPECT_TRUE(waitUntil(5.0, [&] { return !metronomeRuns(app); })) << "the exercise did not stop";
        take = readRecording(wav);
        whole = server.underruns() == gapsBefore;
    }
    ASSERT_TRUE(whole) << "the program's stream ran dry in every take; the server's log:\n" << server.log();

    const std::vector<double> clicks = clickOnsets(take, 0.2);
    ASSERT_GE(clicks.size(), expected.size()) << "fewer clicks than beats";
    for (std::size_t i = 1; i < expected.size(); ++i)
        EXPECT_NEAR(clicks[i] - clicks[i - 1], kBeat, 0.001) << "between clicks " << i - 1 << " and " << i;

    std::map<int, std::vector<double>> levels;  // each note's band, once
    std::vector<double> offsets;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int note = expected[i];
        const double hz = noteHz(note);
        auto& level = levels[note];
        if (level.empty()) level = bandLevel(take, kMonitorRate, hz, kBandSeconds, kHop);
        const double hop = static_cast<double>(kHop) / kMonitorRate;
        const double beat = clicks[i];
        // The note holds its level from the band's reach after its rise to the band's reach before its end.
        std::vector<double> held(level.begin() + static_cast<std::ptrdiff_t>((beat + 0.15) / hop),
                                 level.begin() + static_cast<std::ptrdiff_t>((beat + 0.35) / hop));
        std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2), held.end());
        const double steady = held[held.size() / 2];
        ASSERT_GT(steady, 0.01) << "nothing sounds at " << hz << " Hz on beat " << i;
        const std::optional<double> rise = halfRise(level, hop, beat - 0.2, beat + 0.15, steady);
        ASSERT_TRUE(rise.has_value()) << "note " << i << " (" << note << ") does not rise near its beat";
        offsets.push_back(*rise - kHalfAttack - beat);
        const auto from = static_cast<std::ptrdiff_t>((beat + 0.15) * kMonitorRate),
                   to = static_cast<std::ptrdiff_t>((beat + 0.40) * kMonitorRate);
        const double heard =
            measureFrequency(std::vector<float>(take.begin() + from, take.begin() + to), kMonitorRate, hz);
        EXPECT_NEAR(centsBetween(heard, hz), 0.0, 1.5) << "note " << i << " (" << note << "): " << heard << " Hz";
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    std::printf("note onsets less their clicks: median %.2f ms, from %.2f to %.2f ms\n",
                1000.0 * sorted[sorted.size() / 2], 1000.0 * sorted.front(), 1000.0 * sorted.back());
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_NEAR(offsets[i], 0.0, 0.0015) << "note " << i << " (" << expected[i] << ")";
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

/// What `program` prints for `args`; empty when it can't be run.
std::string output(const std::string& program, const std::vector<std::string>& args, const fs::path& folder) {
    const fs::path out = folder / (program + ".out");
    ChildProcess child;
    std::vector<std::string> argv{findProgram(program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.start(argv, {}, out)) return {};
    child.wait();
    std::ifstream in(out);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sounds page's exercise (the C major scale up and down, four bars of 4/4) fits one page of the default page
// set-up, US Letter: exported from its score and saved where the save dialog proposes, the PDF is that one page,
// and its title and credit are text that `pdftotext` finds.
TEST(PracticeRoads, AnExportedScoreHasItsPagesAndItsTitleCanBeFound) {
    Desktop desktop({"pdfinfo", "pdftotext"});
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    AccessibilityBus& a11y = desktop.a11y();
    PulseServer server(kMonitorRate);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    desktop.showOn(app);
    const fs::path saved = home / "home" / "Documents" / "Exercise.pdf";
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(app.start("app.log", {"--action", "showSoundWheel"})) << app.log("app.log");
    std::optional<AccessibilityBus::Node> program;
    ASSERT_TRUE(waitUntil(20.0, [&] { return (program = a11y.application(QStringLiteral("orvalta"))).has_value(); }));
    for (const char* step : {"Exercise Assistant", "The exercise as a score", "Export", "Export PDF…"}) {
        std::optional<AccessibilityBus::Node> button;
        ASSERT_TRUE(
            waitUntil(10.0, [&] { return (button = a11y.find(*program, QString::fromUtf8(step), true)).has_value(); }))
            << "no \"" << step << "\" to press";
        ASSERT_TRUE(a11y.press(*button)) << step;
    }
    // The save dialog proposes the score's title in the documents folder; Return takes it.
    waitUntil(1.5, [] { return false; });
    desktop.input().key("Return");
    ASSERT_TRUE(waitUntil(10.0, [&] { return fs::exists(saved) && fs::file_size(saved) > 0; }))
        << "no PDF was saved at " << saved << "\n"
        << app.log("app.log");

    const std::string info = output("pdfinfo", {saved.string()}, home.path());
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Exercise\n"), std::string::npos) << info;
    const std::string text = output("pdftotext", {saved.string(), "-"}, home.path());
    EXPECT_NE(text.find("Exercise"), std::string::npos) << "the page holds no title as text:\n" << text;
    EXPECT_NE(text.find("Made with Orvalta"), std::string::npos) << text;
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

}  // namespace
}  // namespace ov::test
