// The real program when things go wrong around it: killed at random moments while it saves or while the user
// edits, a data folder that is read-only or full, a microphone that goes away and no sound server at all. Each
// time it must keep a whole earlier or later state of the settings and presets (losing no more than the last
// second of edits), say clearly what is wrong, and keep running.
//
// The read-only and full folders are private mounts in a user and mount namespace of the program's own
// (`unshare -rm`), so the tests need no privileges; where the system forbids such namespaces they are skipped.
// OV_KILL_SEED and OV_KILL_ROUNDS choose a longer run of the killing tests by hand.

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/Desktop.h"
#include "e2e/PrivateMounts.h"
#include "e2e/RunningApp.h"
#include "e2e/StoredDiary.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPresetsPerGroup = 40;

std::uint32_t envNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

/// A metronome preset group file as another device would send it, with enough presets to make each save of
/// the preset file take a while.
void writeMetronomeGroup(const fs::path& file, const std::string& name, int presets = kPresetsPerGroup) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetroPresetGroup name=\"" << name << "\">\n";
    for (int i = 0; i < presets; ++i)
        out << "  <MetroPreset name=\"" << name << " preset " << i << "\"/>\n";
    out << "</MetroPresetGroup>\n";
}

struct Group {
    std::string name;
    int count = 0;
};

std::optional<std::vector<Group>> metronomeGroups(App& app) {
    const auto reply = app.ask(QStringLiteral("getMetroGroups"), QStringLiteral("metroGroups"));
    if (!reply) return std::nullopt;
    std::vector<Group> groups;
    for (const QVariant& g : reply->value(QStringLiteral("metroGroups")).toList()) {
        const QVariantMap m = g.toMap();
        groups.push_back(
            {m.value(QStringLiteral("name")).toString().toStdString(), m.value(QStringLiteral("count")).toInt()});
    }
    return groups;
}

std::optional<double> tempo(App& app) {
    const auto metro = app.ask(QStringLiteral("getMetro"));
    if (!metro) return std::nullopt;
    return metro->value(QStringLiteral("tempo")).toDouble();
}

/// Empty when the file is absent or a whole XML document; otherwise what is wrong with it.
std::string xmlProblem(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError()) return {};
    return file.filename().string() + ": " + reader.errorString().toStdString();
}

/// Leftovers of a write that was cut short: the atomic writer's temporary files and the copy kept while saving.
int interruptedWrites(const fs::path& documents) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        n += name.find(".tmp") != std::string::npos || name.ends_with(".bak");
    }
    return n;
}

/// A first run that leaves the tempo at `bpm` in a normal data folder.
void saveTempoInAFirstRun(const TempDir& home, double bpm) {
    App first(home);
    ASSERT_TRUE(first.start("first.log")) << first.log("first.log");
    first.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), bpm}});
    ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(first) == bpm; }));
    ASSERT_EQ(first.terminate(), 0);
}

/// Whether the program has its stream on `server`. With nothing to play, the program soon goes over to quiet
/// mode, where it only listens (no sink input, a source output alone); either shows that the sound has started.
bool hasStreamOn(const PulseServer& server, std::string& streams) {
    streams.clear();
    for (const char* kind : {"sink-inputs", "source-outputs"}) {
        std::string listed;
        server.pactl({"list", "short", kind}, &listed);
        streams += listed;
    }
    return !streams.empty();
}

/// The program answers, shows what was saved before, and its metronome starts.
void expectRunningWith(App& app, double bpm) {
    EXPECT_EQ(tempo(app), bpm) << "the saved settings were not read";
    app.tell(QStringLiteral("metroOn"));
    EXPECT_TRUE(waitUntil(5.0, [&] {
        const auto metro = app.ask(QStringLiteral("getMetro"));
        return metro && metro->value(QStringLiteral("metroEnabled")).toBool();
    })) << "the metronome did not start";
    app.tell(QStringLiteral("metroOff"));
    EXPECT_TRUE(app.ask(QStringLiteral("getTuner")).has_value()) << "the tuner does not answer";
}

// Killed at random moments while it saves (during an import of presets, which saves them at once, or during the
// save on SIGTERM), the program finds at its next start a whole state: every preset group saved before, perhaps
// some of those being saved, and the tempo from before or after; the files are never cut short.
TEST(Faults, KilledWhileSavingTheNextStartFindsAWholeEarlierOrLaterState) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    std::mt19937 rng(envNumber("OV_KILL_SEED", 20261229));
    const std::uint32_t rounds = envNumber("OV_KILL_ROUNDS", 10);

    std::vector<std::string> saved;      // groups known to be on disk
    std::vector<std::string> attempted;  // and those handed over since, in order
    std::vector<double> tempos;          // the tempi the next start may find
    int cutShort = 0;
    for (std::uint32_t round = 0; round <= rounds; ++round) {
        const std::string log = "run-" + std::to_string(round) + ".log";
        ASSERT_TRUE(app.start(log)) << "round " << round << ": the program did not come up:\n" << app.log(log);

        const auto groups = metronomeGroups(app);
        ASSERT_TRUE(groups.has_value());
        std::vector<std::string> names;
        for (const Group& g : *groups)
            if (g.name.starts_with("Kill ")) {
                names.push_back(g.name);
                EXPECT_EQ(g.count, kPresetsPerGroup) << g.name << " came back incomplete";
            }
        EXPECT_GE(names.size(), saved.size()) << "round " << round << ": saved groups were lost";
        ASSERT_LE(names.size(), attempted.size()) << "round " << round;
        EXPECT_TRUE(std::equal(names.begin(), names.end(), attempted.begin()))
            << "round " << round << ": the groups are not an earlier or later list";
        const auto now = tempo(app);
        ASSERT_TRUE(now.has_value());
        if (!tempos.empty()) {
            EXPECT_TRUE(std::find(tempos.begin(), tempos.end(), *now) != tempos.end())
                << "round " << round << ": tempo " << *now << " is neither the one before nor the one after";
        }
        saved = attempted = names;
        tempos = {*now};
        if (round == rounds) break;

        const double next = 60.0 + round;
        app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), next}});
        ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(app) == next; }));
        tempos.push_back(next);
        for (int j = 0; j < 3; ++j) {
            const std::string name = "Kill " + std::to_string(round) + "-" + std::to_string(j);
            const fs::path file = home / (name + ".ovtmetgroup");
            writeMetronomeGroup(file, name);
            ASSERT_EQ(app.launchAgain({file.string()}), 0);
            attempted.push_back(name);
        }
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
            // Saving everything takes about twenty milliseconds and begins a few after SIGTERM.
            case 0:  // while the imported groups are saved
                waitUntil(std::uniform_real_distribution<double>(0.0, 0.03)(rng), [] { return false; });
                app.kill();
                break;
            case 1:  // while everything is saved on the way out
                app.terminateThenKill(std::uniform_real_distribution<double>(0.0, 0.03)(rng));
                break;
            default:
                ASSERT_EQ(app.terminate(), 0);
                saved = attempted;
                tempos = {next};
                break;
        }
        cutShort += interruptedWrites(app.documents()) > 0;
        for (const char* file : {".config.xml", ".met_presets.xml", ".config_backup.xml", ".met_presets_backup.xml"})
            EXPECT_EQ(xmlProblem(app.documents() / file), "") << "round " << round;
    }
    EXPECT_EQ(app.terminate(), 0);
    std::printf("%u rounds, %d of them ended in the middle of a write\n", rounds, cutShort);
}

/// The value of `attribute` on the first element `element` of an XML file that `matches` (by its attributes);
/// `fallback` when the file, the element or the attribute is missing (the program's default).
std::string storedAttribute(const fs::path& file, const QString& element, const QString& attribute,
                            const std::string& fallback,
                            const std::function<bool(const QXmlStreamAttributes&)>& matches = nullptr) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement() || reader.name() != element) continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (matches && !matches(a)) continue;
        return a.hasAttribute(attribute) ? a.value(attribute).toString().toStdString() : fallback;
    }
    return fallback;
}

/// A switch the user flips, and where its value is stored: the first element `element` of `file` (in the
/// documents folder) whose `name` attribute is `owner` (any, when empty), its attribute `attribute`.
struct StoredSwitch {
    const char* label;  // its accessible name
    const char* file;
    const char* element;
    const char* owner;
    const char* attribute;
    bool byDefault;
};

/// What the next start finds of each switch.
std::vector<bool> storedSwitches(const fs::path& documents, const std::vector<StoredSwitch>& switches) {
    std::vector<bool> out;
    for (const StoredSwitch& s : switches) {
        const std::string owner = s.owner;
        const std::string v = storedAttribute(
            documents / s.file, QString::fromLatin1(s.element), QString::fromLatin1(s.attribute),
            s.byDefault ? "1" : "0", [&owner](const QXmlStreamAttributes& a) {
                return owner.empty() || a.value(QStringLiteral("name")).toString().toStdString() == owner;
            });
        out.push_back(v == "1" || v == "true");
    }
    return out;
}

std::string describe(const std::vector<StoredSwitch>& switches, const std::vector<bool>& values) {
    std::string out;
    for (std::size_t i = 0; i < switches.size(); ++i)
        out += std::string(i ? ", " : "") + switches[i].label + (values[i] ? " on" : " off");
    return out;
}

/// A screen of switches and the way to it from the page `page` (an action's name): the buttons pressed in turn,
/// or keys ("key:Down").
struct SwitchScreen {
    const char* page;
    std::vector<const char*> path;
    std::vector<StoredSwitch> switches;
    /// Its switches are form rows, flipped by a click (a screen reader's press opens nothing there).
    bool clicked = false;
    /// Its edits are steps of an undo history, which Ctrl+Z goes back through.
    bool undoable = false;
};

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Killed at random moments (`rounds` times) while the switches of `screen` are flipped, the program finds at its next
/// start every flip made more than a second before the kill, and perhaps some of the later ones, in order.
void killWhileFlipping(const SwitchScreen& screen, std::uint32_t seed, std::uint32_t rounds) {
    Desktop desktop;
    if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    AccessibilityBus& a11y = desktop.a11y();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    desktop.showOn(app);
    std::mt19937 rng(envNumber("OV_KILL_SEED", seed));
    rounds = envNumber("OV_KILL_ROUNDS", rounds);
    // A save follows the first change of a spell by a second; its writing takes a few milliseconds more.
    constexpr double kMayLoseSeconds = 1.25;
    const std::vector<StoredSwitch>& switches = screen.switches;

    std::vector<std::vector<bool>> mayFind;  // what the next start may find: empty when anything goes
    for (std::uint32_t round = 0; round <= rounds; ++round) {
        const std::string log = "run-" + std::to_string(round) + ".log";
        ASSERT_TRUE(app.start(log, {"--action", screen.page})) << app.log(log);
        std::vector<bool> now = storedSwitches(app.documents(), switches);
        if (!mayFind.empty()) {
            std::string allowed;
            for (const auto& s : mayFind)
                allowed += "\n  " + describe(switches, s);
            EXPECT_TRUE(std::find(mayFind.begin(), mayFind.end(), now) != mayFind.end())
                << "round " << round << ": found " << describe(switches, now) << ", but only these may be:" << allowed;
        }
        if (round == rounds) break;

        std::optional<AccessibilityBus::Node> program;
        ASSERT_TRUE(
            waitUntil(20.0, [&] { return (program = a11y.application(QStringLiteral("orvalta"))).has_value(); }));
        const auto shown = [&](const char* name) {
            std::optional<AccessibilityBus::Node> node;
            waitUntil(10.0, [&] { return (node = a11y.find(*program, QString::fromUtf8(name), true)).has_value(); });
            return node;
        };
        for (const char* step : screen.path) {
            if (std::string_view(step).starts_with("key:")) {
                desktop.input().key(step + 4);
                waitUntil(0.5, [] { return false; });
                continue;
            }
            const auto button = shown(step);
            ASSERT_TRUE(button.has_value()) << "round " << round << ": no \"" << step << "\" to press";
            ASSERT_TRUE(a11y.press(*button)) << step;
        }
        std::vector<AccessibilityBus::Node> nodes;
        for (const StoredSwitch& s : switches) {
            const auto node = shown(s.label);
            ASSERT_TRUE(node.has_value()) << "the screen shows no \"" << s.label << '"';
            nodes.push_back(*node);
        }
        if (screen.undoable && round > 0) {
            // Nothing of the last run is left to undo: going back changes nothing that is stored.
            const std::string before = fileText(app.documents() / switches.front().file);
            desktop.input().key("z", true);
            waitUntil(2.0, [] { return false; });
            EXPECT_EQ(fileText(app.documents() / switches.front().file), before)
                << "round " << round << ": an undo after the restart changed what was stored";
            ASSERT_EQ(storedSwitches(app.documents(), switches), now);
        }
        const auto flip = [&](std::size_t which) {
            if (!screen.clicked) return a11y.press(nodes[which]);
            const auto box = a11y.extents(nodes[which]);
            if (!box) return false;
            desktop.input().click((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
            return true;
        };

        using Clock = std::chrono::steady_clock;
        std::vector<std::pair<Clock::time_point, std::vector<bool>>> states{{Clock::now(), now}};
        const int flips = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < flips; ++i) {
            const auto which = std::uniform_int_distribution<std::size_t>(0, switches.size() - 1)(rng);
            ASSERT_TRUE(flip(which)) << switches[which].label;
            now[which] = !now[which];
            states.emplace_back(Clock::now(), now);
            waitUntil(std::uniform_real_distribution<double>(0.05, 0.7)(rng), [] { return false; });
        }
        if (screen.undoable) {
            // Within the run, Ctrl+Z takes the last flip back: the key reaches the editor's history.
            desktop.input().key("z", true);
            now = states[states.size() - 2].second;
            states.emplace_back(Clock::now(), now);
        }
        waitUntil(std::uniform_real_distribution<double>(0.0, 1.6)(rng), [] { return false; });
        const Clock::time_point killed = Clock::now();
        app.kill();
        // The state after the last flip made long enough before the kill, and every later one.
        std::size_t first = 0;
        for (std::size_t i = 0; i < states.size(); ++i)
            if (std::chrono::duration<double>(killed - states[i].first).count() > kMayLoseSeconds) first = i;
        mayFind.clear();
        for (std::size_t i = first; i < states.size(); ++i)
            mayFind.push_back(states[i].second);
        for (const char* file : {".config.xml", ".met_presets.xml", ".drone_presets.xml"})
            EXPECT_EQ(xmlProblem(app.documents() / file), "") << "round " << round;
    }
    EXPECT_EQ(app.terminate(), 0);
}

// The set list's options in its editor, reached through the preset menu and clicked as a user clicks them, the
// last of them taken back with Ctrl+Z; after each restart, Ctrl+Z in the editor finds nothing to undo.
TEST(Faults, KilledWhileEditingASetListLosesNoMoreThanTheLastSecondAndLeavesNothingToUndo) {
    killWhileFlipping(
        {"showMet",
         {"Preset menu", "key:Down", "key:Down", "key:Return"},  // its second entry, "Edit Current Group"
         {{"Eighth = Eighth", ".met_presets.xml", "MetroPresetGroup", "Default", "eighth_equals_eighth", true},
          {"Accents", ".met_presets.xml", "MetroPresetGroup", "Default", "accent_allowed", true},
          {"Drones", ".met_presets.xml", "MetroPresetGroup", "Default", "drone_enabled", true}},
         true,
         true},
        20261229, 2);
}

// The exercise assistant's switches, pressed as a screen reader presses them: the loop and count-in of the set
// list it plays in, and the clicks of the exercise.
TEST(Faults, KilledWhileEditingTheExerciseAndItsSetListLosesNoMoreThanTheLastSecond) {
    killWhileFlipping(
        {"showSoundWheel",
         {"Exercise Assistant"},
         {{"Loop the exercise", ".met_presets.xml", "MetroPresetGroup", "Default", "loop_presets", true},
          {"Count in before the exercise", ".met_presets.xml", "MetroPresetGroup", "Default", "do_countin", false},
          {"Metronome clicks during the exercise", ".drone_presets.xml", "DroneSequencePreset", "", "allow_met",
           true}}},
        20261230, 3);
}

// The score's options, reached from the exercise's score and clicked as a user clicks them.
TEST(Faults, KilledWhileEditingTheScoreOptionsLosesNoMoreThanTheLastSecond) {
    killWhileFlipping({"showSoundWheel",
                       {"Exercise Assistant", "The exercise as a score", "Score Options"},
                       {{"Show All Accidentals", ".config.xml", "OVConfig", "", "notation_show_all_accidentals", false},
                        {"Use Slurs", ".config.xml", "OVConfig", "", "notation_slur_all", false}},
                       true},
                      20261231, 2);
}

// A later launch with a set list near the most a file may hold ends only once the set list is in, whole, and the
// running program keeps answering its companion while the launch waits.
TEST(Faults, ALaterLaunchEndsOnceItsLargeSetListIsInAndTheProgramAnswersMeanwhile) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    ASSERT_TRUE(app.start("first.log")) << app.log("first.log");
    const fs::path file = home / "Large.ovtmetgroup";
    constexpr int kPresets = 19000;
    writeMetronomeGroup(file, "Large", kPresets);

    ChildProcess later;
    ASSERT_TRUE(later.start({executable().string(), file.string()}, app.environment(), home / "later.log"));
    int answersMeanwhile = 0;
    while (later.running())
        answersMeanwhile += tempo(app).has_value();
    EXPECT_EQ(later.wait(), 0) << app.log("later.log");
    EXPECT_GT(answersMeanwhile, 0) << "the program did not answer while it imported";
    const auto groups = metronomeGroups(app);
    ASSERT_TRUE(groups.has_value());
    const auto large = std::find_if(groups->begin(), groups->end(), [](const Group& g) { return g.name == "Large"; });
    ASSERT_NE(large, groups->end()) << "the launch ended before its set list was in";
    EXPECT_EQ(large->count, kPresets);
    EXPECT_EQ(app.terminate(), 0);
}

// A read-only data folder: the settings saved before are read, the user is told in one alert that changes can't be
// kept and that the practice diary isn't either, everything works, and the folder is left as it was.
TEST(Faults, AReadOnlyDataFolderIsReadAndSaidAndTheProgramRuns) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    if (!namespacesAllowed()) GTEST_SKIP() << "no user and mount namespaces here";
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    ASSERT_NO_FATAL_FAILURE(saveTempoInAFirstRun(home, 97.0));

    {
        App app(home);
        const fs::path data = app.dataHome();
        // Asked to record from the start: the take is refused, and the alert says why.
        ASSERT_TRUE(app.start("readonly.log", {"--action", "startRecording"},
                              inNamespace("mount --bind " + quoted(data) + " " + quoted(data) +
                                          "; mount -o remount,bind,ro " + quoted(data))))
            << app.log("readonly.log");
        ASSERT_TRUE(waitUntil(5.0, [&] {
            return app.log("readonly.log").find("Settings Can't Be Saved") != std::string::npos;
        })) << app.log("readonly.log");
        const std::string log = app.log("readonly.log");
        EXPECT_NE(log.find("Settings Can't Be Saved: Orvalta can't write to its data folder (Read-only file "
                           "system):\n" +
                           app.documents().string() + "\nEverything else works"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("the practice diary is not kept: nothing you practise now is recorded in it"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Practice Diary Not Kept"), std::string::npos) << "the diary was told of twice";
        expectRunningWith(app, 97.0);
        EXPECT_TRUE(waitUntil(5.0, [&] {
            return app.log("readonly.log")
                       .find("Recording Not Started: The take could not start: the folder " +
                             (app.documents() / "Recordings").string()) != std::string::npos;
        })) << app.log("readonly.log");
        app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), 150.0}});
        ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(app) == 150.0; }));
        EXPECT_EQ(app.terminate(), 0) << app.log("readonly.log");
    }

    App again(home);
    ASSERT_TRUE(again.start("after.log"));
    EXPECT_EQ(tempo(again), 97.0) << "the read-only folder was changed";
    EXPECT_EQ(again.terminate(), 0);
    EXPECT_EQ(again.log("after.log").find("practice diary"), std::string::npos) << "the diary was harmed";
}

// Whatever the umask it starts under, and however open an earlier start left them, the program's folders are its
// user's alone and the files it makes there are too.
TEST(Faults, TheProgramsOwnFoldersAndFilesAreItsUsersAloneWhateverTheUmask) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    fs::create_directories(app.documents());
    fs::permissions(app.dataHome() / "orvalta", fs::perms::all);
    fs::permissions(app.documents(), fs::perms::all);
    const mode_t before = ::umask(0);
    const bool started = app.start("umask.log");
    ::umask(before);
    ASSERT_TRUE(started) << app.log("umask.log");
    app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), 131.0}});
    ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(app) == 131.0; }));
    EXPECT_EQ(app.terminate(), 0) << app.log("umask.log");

    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    for (const fs::path& folder : {app.dataHome() / "orvalta", app.documents(), app.dataHome() / "orvalta" / "Library",
                                   home / "cache" / "orvalta", home / "run" / "orvalta"})
        EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
    int files = 0;
    for (const fs::path& folder : {app.documents(), app.dataHome() / "orvalta" / "Library"})
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_directory()) {
                EXPECT_EQ(mode(entry.path()), fs::perms::owner_all) << entry.path();
            } else if (entry.is_regular_file()) {
                ++files;
                EXPECT_EQ(mode(entry.path()), fs::perms::owner_read | fs::perms::owner_write) << entry.path();
            }
        }
    EXPECT_GE(files, 3) << "settings, presets and the diary";
    if (fs::exists(home / "config" / "orvalta.ini")) {
        EXPECT_EQ(mode(home / "config" / "orvalta.ini"), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Over the companion socket, a switch takes only a boolean (or 1 or 0), and the reply says what was wrong.
TEST(Faults, TheCompanionsSwitchValuesAreBooleansOnly) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    ASSERT_TRUE(app.start("companion.log")) << app.log("companion.log");
    for (const double v : {2.0, -1.0, 0.5}) {
        const auto reply =
            app.ask(QStringLiteral("setMetAcc"), QStringLiteral("error"), {{QStringLiteral("value"), v}});
        ASSERT_TRUE(reply) << v;
        EXPECT_TRUE(reply->value(QStringLiteral("error")).toString().contains(QStringLiteral("true or false")))
            << reply->value(QStringLiteral("error")).toString().toStdString();
    }
    EXPECT_EQ(app.terminate(), 0);
}

// Without a runtime folder of the session's, someone else has made the shared name first and opened it to all: each
// start finds the same private folder beside it, so a later launch hands its file to the running program at once.
TEST(Faults, ASquattedSharedRuntimeFolderStillLeadsALaterLaunchToTheRunningProgram) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    const fs::path tmp = home / "tmp";
    const fs::path squatted = tmp / ("orvalta-runtime-" + std::to_string(::getuid()));
    fs::create_directories(squatted);
    fs::permissions(squatted, fs::perms::all);
    App app(home);
    app.setEnvironment("XDG_RUNTIME_DIR", "");
    app.setEnvironment("TMPDIR", tmp.string());
    app.setSocketPath(fs::path(squatted.string() + "-1") / "orvalta" / "watch.sock");
    ASSERT_TRUE(app.start("squatted.log")) << app.log("squatted.log");
    for (int round = 0; round < 2; ++round) {
        const fs::path file = home / ("Handed " + std::to_string(round) + ".ovtmetgroup");
        writeMetronomeGroup(file, "Handed " + std::to_string(round));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(app.launchAgain({file.string()}), 0) << app.log("second.log");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << app.log("second.log");
        EXPECT_EQ(app.log("second.log").find("did not answer"), std::string::npos) << app.log("second.log");
    }
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().starts_with("orvalta-")) made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{squatted.filename().string(), squatted.filename().string() + "-1"}))
        << "no folder is made anew at each start";
    EXPECT_TRUE(fs::is_empty(squatted)) << "nothing was put in the squatted folder";
    EXPECT_EQ(app.terminate(), 0);
}

// A full data folder: the same, and the files written before stay whole however often a save fails.
TEST(Faults, AFullDataFolderIsReadAndSaidAndTheProgramRuns) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    if (!namespacesAllowed()) GTEST_SKIP() << "no user and mount namespaces here";
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    ASSERT_NO_FATAL_FAILURE(saveTempoInAFirstRun(home, 97.0));

    const fs::path kept = home / "kept";
    fs::create_directories(kept);
    {
        App app(home);
        const fs::path data = app.dataHome();
        const fs::path copy = home / "copy";
        fs::copy(data, copy, fs::copy_options::recursive);
        // The folder's own files, then filler up to the last byte; what is in it is copied out at the end.
        ASSERT_TRUE(app.start("full.log", {},
                              inNamespace("mount -t tmpfs -o size=1m tmpfs " + quoted(data) + "; cp -a " +
                                              quoted(copy) + "/. " + quoted(data) + "; dd if=/dev/zero of=" +
                                              quoted(data / "filler") + " bs=4k 2>/dev/null || true",
                                          "cp -a " + quoted(data / "orvalta") + " " + quoted(kept))))
            << app.log("full.log");
        ASSERT_TRUE(waitUntil(5.0, [&] {
            return app.log("full.log").find("Settings Can't Be Saved") != std::string::npos;
        })) << app.log("full.log");
        EXPECT_NE(app.log("full.log").find("data folder (No space left on device):\n"), std::string::npos)
            << app.log("full.log");
        EXPECT_NE(app.log("full.log").find("the practice diary is not kept"), std::string::npos) << app.log("full.log");
        expectRunningWith(app, 97.0);
        app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), 150.0}});
        ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(app) == 150.0; }));
        EXPECT_EQ(app.terminate(), 0) << app.log("full.log");
    }

    const fs::path documents = kept / "orvalta" / "Documents";
    for (const char* file : {".config.xml", ".met_presets.xml"}) {
        EXPECT_TRUE(fs::exists(documents / file)) << file << " was lost";
        EXPECT_EQ(xmlProblem(documents / file), "");
    }
    TempDir second;
    App again(second);
    fs::create_directories(again.dataHome());
    fs::copy(kept / "orvalta", again.dataHome() / "orvalta", fs::copy_options::recursive);
    ASSERT_TRUE(again.start("after.log"));
    EXPECT_EQ(tempo(again), 97.0) << "the settings from before the disk filled up were not kept";
    EXPECT_EQ(again.terminate(), 0);
    EXPECT_EQ(again.log("after.log").find("practice diary"), std::string::npos) << "the diary was harmed";
}

// The only microphone goes away: the server records from a monitor of the output instead, and the program says
// that there is no microphone and goes on.
TEST(Faults, WhenTheMicrophoneGoesTheProgramSaysSoAndRuns) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    std::string module;
    ASSERT_EQ(server.pactl(
                  {"load-module", "module-remap-source", "master=" + std::string(PulseServer::kSinkName) + ".monitor",
                   "source_name=mic", "source_properties=device.description=Microphone"},
                  &module),
              0);
    while (!module.empty() && (module.back() == '\n' || module.back() == ' '))
        module.pop_back();
    ASSERT_EQ(server.pactl({"set-default-source", "mic"}), 0);
    TempDir home;
    ASSERT_NO_FATAL_FAILURE(saveTempoInAFirstRun(home, 97.0));

    App app(home);
    ASSERT_TRUE(app.start("nomic.log")) << app.log("nomic.log");
    ASSERT_TRUE(waitUntil(10.0, [&] {
        return app.log("nomic.log").find("Listening to: Microphone") != std::string::npos;
    })) << app.log("nomic.log");

    ASSERT_EQ(server.pactl({"unload-module", module}), 0);
    EXPECT_TRUE(waitUntil(10.0, [&] {
        return app.log("nomic.log")
                   .find(
                       "No microphone: listening to Monitor of Null Output, which hears what this "
                       "computer plays") != std::string::npos;
    })) << app.log("nomic.log");
    expectRunningWith(app, 97.0);
    EXPECT_EQ(app.terminate(), 0) << app.log("nomic.log");
}

// Killed in the middle of a practice session, the program loses at most a second of it: the diary holds the
// session up to then. OV_DIARY_KILL_SECONDS sets how long it runs before the kill (by default 6).
TEST(Faults, KilledDuringAPracticeSessionTheDiaryKeepsAllButTheLastSecond) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    App app(home);
    const double runFor = envNumber("OV_DIARY_KILL_SECONDS", 6);
    ASSERT_TRUE(app.start("session.log")) << app.log("session.log");
    const auto started = std::chrono::steady_clock::now();
    waitUntil(runFor, [] { return false; });
    app.kill();
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto rows = storedRows(app.documents() / ".stats.db", "SELECT duration FROM sessions");
    ASSERT_EQ(rows.size(), 1u) << app.log("session.log");
    EXPECT_GE(rows[0][0], ran - 1.0) << "ran " << ran << " s after the companion answered";
    EXPECT_LE(rows[0][0], ran + 30.0) << "the program's start comes before, never more";
}

// No sound server and no device at all: the program says so, runs, and keeps its settings; once a server
// appears, the sound starts by itself.
TEST(Faults, WithoutAnySoundDeviceTheProgramSaysSoRunsAndPicksUpAServerThatAppears) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    TempDir home;
    {
        PulseServer server;
        OV_REQUIRE_SERVER(server);
        ASSERT_NO_FATAL_FAILURE(saveTempoInAFirstRun(home, 97.0));
    }
    // Nothing answers: the sound server's address leads nowhere and is not started on demand, there is no JACK
    // server, and the sound library's own configuration names no device.
    const fs::path address = home / "server-socket";
    std::ofstream(home / "client.conf") << "autospawn = no\n";
    std::ofstream(home / "alsa.conf") << "\n";
    App app(home);
    app.setEnvironment("PULSE_SERVER", "unix:" + address.string());
    app.setEnvironment("PULSE_CLIENTCONFIG", (home / "client.conf").string());
    app.setEnvironment("JACK_NO_START_SERVER", "1");
    app.setEnvironment("JACK_DEFAULT_SERVER", "orvalta-test-none");
    app.setEnvironment("ALSA_CONFIG_PATH", (home / "alsa.conf").string());
    ASSERT_TRUE(app.start("nodevice.log")) << app.log("nodevice.log");
    ASSERT_TRUE(waitUntil(10.0, [&] { return app.log("nodevice.log").find("No Sound Device: ") != std::string::npos; }))
        << app.log("nodevice.log");
    EXPECT_NE(app.log("nodevice.log").find("Everything else works"), std::string::npos) << app.log("nodevice.log");
    EXPECT_EQ(tempo(app), 97.0);
    EXPECT_TRUE(app.ask(QStringLiteral("getTuner")).has_value()) << "the tuner does not answer";
    app.tell(QStringLiteral("setTempo"), {{QStringLiteral("tempo"), 88.0}});
    ASSERT_TRUE(waitUntil(5.0, [&] { return tempo(app) == 88.0; }));

    // A server appears where the program looks for one.
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    fs::create_symlink(server.serverAddress().substr(std::string("unix:").size()), address);
    std::string streams;
    EXPECT_TRUE(waitUntil(30.0, [&] { return hasStreamOn(server, streams); }))
        << "the program did not start its sound on the new server:\n"
        << app.log("nodevice.log");
    EXPECT_EQ(app.terminate(), 0) << app.log("nodevice.log");

    App again(home);
    ASSERT_TRUE(again.start("after.log"));
    EXPECT_EQ(tempo(again), 88.0) << "the settings changed without sound were not saved";
    EXPECT_EQ(again.terminate(), 0);
}

// A sound server that answers but has no device at all (every sink and source gone): the same message and a
// program that runs, and once a device is added there, the sound starts by itself.
TEST(Faults, ASoundServerWithoutAnyDeviceIsSaidAndADeviceAddedLaterIsTaken) {
    if (!fs::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    PulseServer server;
    OV_REQUIRE_SERVER(server);
    TempDir home;
    ASSERT_NO_FATAL_FAILURE(saveTempoInAFirstRun(home, 97.0));
    ASSERT_EQ(server.pactl({"unload-module", "module-null-sink"}), 0) << server.log();
    std::string sinks;
    ASSERT_EQ(server.pactl({"list", "short", "sinks"}, &sinks), 0);
    ASSERT_EQ(sinks, "") << "the server still has a device";

    App app(home);
    ASSERT_TRUE(app.start("nodevice.log")) << app.log("nodevice.log");
    ASSERT_TRUE(waitUntil(10.0, [&] { return app.log("nodevice.log").find("No Sound Device: ") != std::string::npos; }))
        << app.log("nodevice.log");
    expectRunningWith(app, 97.0);

    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=late", "rate=48000"}), 0);
    std::string streams;
    EXPECT_TRUE(waitUntil(30.0, [&] { return hasStreamOn(server, streams); }))
        << "the program did not start its sound on the new device:\n"
        << app.log("nodevice.log");
    EXPECT_EQ(app.terminate(), 0) << app.log("nodevice.log");
}

}  // namespace
}  // namespace ov::test
