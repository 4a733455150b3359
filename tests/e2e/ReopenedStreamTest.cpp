// A steady tone in the microphone, read by the real program on a real sound server, is read the same again after
// the program's sound stream was reopened or moved: the default device changed to another one, to one at another
// sample rate, went away and came back, the server itself was restarted at another rate and at its own, and the
// stream went over to the long blocks of a quiet spell, which it keeps while only the microphone sounds; and, on a
// display, after the monitoring switch changed the stream's buffer size. What it must read is the tone that was
// generated, to a cent.

#include "AccessibilityBus.h"
#include "FakeInput.h"
#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "support/LevelWav.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ov::test {
namespace {

constexpr double kToneHz = 442.0;
// A4 at A = 440 is note 69; 442 Hz lies 12 × log2(442 / 440) semitones above it.
const double kToneNote = 69.0 + 12.0 * std::log2(kToneHz / 440.0);
constexpr double kCent = 0.01;  ///< in semitones
constexpr double kToneSeconds = 40.0;

/// The lines of `pactl list short KIND`, split at tabs.
std::vector<std::vector<std::string>> listShort(const PulseServer& server, const char* kind) {
    std::string out;
    server.pactl({"list", "short", kind}, &out);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() >= 2) rows.push_back(fields);
    }
    return rows;
}

/// The last word of a sample format as the server lists it ("s16le 1ch 44100Hz"): the rate.
std::string rateOf(const std::string& format) { return format.substr(format.find_last_of(' ') + 1); }

/// The program's recording stream as the server sees it: its index, its sample format, the name of the source it
/// records from and that source's format; empty while it has none. The test's own players only play.
struct RecordStream {
    std::string index, format, source, sourceFormat;
    /// The program records at the rate its device runs at (the server need not resample what it hears).
    bool atDeviceRate() const { return !format.empty() && rateOf(format) == rateOf(sourceFormat); }
};

RecordStream recordStream(const PulseServer& server) {
    std::map<std::string, std::vector<std::string>> sources;
    for (const auto& row : listShort(server, "sources"))
        sources[row[0]] = row;
    for (const auto& row : listShort(server, "source-outputs")) {
        if (row.size() < 5) continue;
        const auto& source = sources[row[1]];
        return {row[0], row[4], source.size() > 1 ? source[1] : "", source.size() > 3 ? source[3] : ""};
    }
    return {};
}

/// Tones played into sinks, each by a player of its own, at the sink's own rate: a sink the server may switch to
/// another rate (the pair of rates it has) keeps its rate only while what plays into it is at that rate.
class Tones {
public:
    explicit Tones(const TempDir& home) : m_home(home) {
        for (int rate : {44100, 48000})
            m_ok = m_ok && writeToneWav(file(rate), kToneHz, kToneSeconds, rate);
    }
    bool ok() const { return m_ok; }
    void playInto(const std::vector<std::pair<std::string, int>>& sinks) {
        m_players.clear();
        for (const auto& [sink, rate] : sinks) {
            auto& player = m_players[sink];
            player = std::make_unique<ChildProcess>();
            player->start({findProgram("paplay").string(), "--device=" + sink, file(rate).string()}, {},
                          m_home / ("paplay-" + sink + ".log"));
        }
    }
    void stop() { m_players.clear(); }

private:
    std::filesystem::path file(int rate) const { return m_home / ("tone-" + std::to_string(rate) + ".wav"); }
    const TempDir& m_home;
    bool m_ok = true;
    std::map<std::string, std::unique_ptr<ChildProcess>> m_players;
};

/// What the tuner reads once the note has been steady for a second (as a musician reads it), averaged over half
/// a second more; nothing if it never is within `seconds`.
std::optional<double> steadyNote(App& app, double seconds) {
    int steady = 0;
    std::vector<double> raw;
    waitUntil(seconds, [&] {
        const auto reading = app.ask(QStringLiteral("getTuner"));
        if (reading && reading->value(QStringLiteral("stable")).toBool()) {
            if (++steady > 10) raw.push_back(reading->value(QStringLiteral("raw")).toDouble());
        } else {
            steady = 0;
            raw.clear();
        }
        waitUntil(0.1, [] { return false; });
        return raw.size() >= 5;
    });
    if (raw.size() < 5) return std::nullopt;
    double sum = 0;
    for (double r : raw)
        sum += r;
    return sum / static_cast<double>(raw.size());
}

/// Loads a null sink called `name` at `rate`; its module's index, or empty.
std::string loadSink(const PulseServer& server, const std::string& name, int rate) {
    std::string out;
    if (server.pactl(
            {"load-module", "module-null-sink", "norewinds=1", "sink_name=" + name, "rate=" + std::to_string(rate)},
            &out) != 0)
        return {};
    return out.substr(0, out.find_first_not_of("0123456789"));
}

void makeDefault(const PulseServer& server, const std::string& sink) {
    server.pactl({"set-default-sink", sink});
    server.pactl({"set-default-source", sink + ".monitor"});
}

TEST(ReopenedStream, TheTunerReadsTheSameToneAfterEachChangeOfTheStream) {
    if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    for (const char* tool : {"paplay", "pactl"})
        if (findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    PulseServer server(48000);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    Tones tones(home);
    ASSERT_TRUE(tones.ok());
    App app(home);
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");

    // Reads the tone once the program records from `source`, and tells how the stream changed.
    const auto readAfter = [&](const std::string& what, const std::string& source, const RecordStream& before,
                               double seconds) -> RecordStream {
        SCOPED_TRACE(what);
        // The program has followed the change once it records from the device at the rate the device runs at.
        // Which rate that is, the server decides: an idle device takes the rate of the first stream it is given.
        RecordStream now;
        waitUntil(seconds, [&] {
            now = recordStream(server);
            return now.source == source && now.atDeviceRate();
        });
        EXPECT_EQ(now.source, source) << "the program does not record from the device it should";
        EXPECT_TRUE(now.atDeviceRate()) << now.format << " from a device at " << now.sourceFormat;
        const std::optional<double> note = steadyNote(app, seconds);
        if (!note) {
            ADD_FAILURE() << "no steady note heard; the program's log:\n" << app.log("app.log");
            return now;
        }
        EXPECT_NEAR(*note, kToneNote, kCent)
            << "stream " << before.index << " (" << before.source << ", " << before.format << ") became " << now.index
            << " (" << now.source << ", " << now.format << ")";
        std::fprintf(stderr, "%s: stream %s (%s, %s) -> %s (%s at %s, %s), note %.4f, off by %.2f cents\n",
                     what.c_str(), before.index.c_str(), before.source.c_str(), before.format.c_str(),
                     now.index.c_str(), now.source.c_str(), rateOf(now.sourceFormat).c_str(), now.format.c_str(), *note,
                     100.0 * (*note - kToneNote));
        return now;
    };

    const std::string first = PulseServer::kSinkName;
    tones.playInto({{first, 48000}});
    RecordStream stream = readAfter("at the start", first + ".monitor", {}, 10.0);

    // Another device becomes the default; the tone plays only into it.
    ASSERT_FALSE(loadSink(server, "ovother", 48000).empty());
    tones.playInto({{"ovother", 48000}});
    makeDefault(server, "ovother");
    stream = readAfter("another device", "ovother.monitor", stream, 15.0);

    // A device at another sample rate becomes the default.
    const std::string low = loadSink(server, "ovlow", 44100);
    ASSERT_FALSE(low.empty());
    tones.playInto({{"ovlow", 44100}});
    makeDefault(server, "ovlow");
    stream = readAfter("a device at 44.1 kHz", "ovlow.monitor", stream, 15.0);

    // That device goes: the server falls back on the first one.
    tones.playInto({{first, 48000}, {"ovother", 48000}});
    server.pactl({"unload-module", low});
    makeDefault(server, first);
    stream = readAfter("the device gone", first + ".monitor", stream, 20.0);

    // And comes back.
    ASSERT_FALSE(loadSink(server, "ovlow", 44100).empty());
    tones.playInto({{"ovlow", 44100}});
    makeDefault(server, "ovlow");
    stream = readAfter("the device back", "ovlow.monitor", stream, 15.0);

    // The server is restarted, its device at another rate: the program's stream is opened anew at that rate.
    tones.stop();
    ASSERT_TRUE(server.restart(44100)) << server.problem();
    tones.playInto({{first, 44100}});
    stream = readAfter("the server restarted at 44.1 kHz", first + ".monitor", stream, 30.0);

    // And again at the rate it had.
    tones.stop();
    ASSERT_TRUE(server.restart(48000)) << server.problem();
    tones.playInto({{first, 48000}});
    stream = readAfter("the server restarted at 48 kHz", first + ".monitor", stream, 30.0);

    // A quiet spell: the stream takes long blocks, and keeps them while only the microphone sounds again.
    tones.stop();
    waitUntil(4.0, [] { return false; });
    tones.playInto({{first, 48000}});
    stream = readAfter("after a quiet spell", first + ".monitor", stream, 15.0);

    tones.stop();
    EXPECT_EQ(app.terminate(), 0);
}

// The monitoring switch asks for shorter buffers: the stream is opened again with them, and again without them
// when the switch goes off.
TEST(ReopenedStream, TheTunerReadsTheSameToneAfterTheBufferSizeChanges) {
    if (!std::filesystem::exists(executable())) GTEST_SKIP() << "no program at " << executable();
    for (const char* tool : {"paplay", "pactl"})
        if (findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    Display display;
    if (!display.skipReason().empty()) GTEST_SKIP() << display.skipReason();
    ASSERT_FALSE(display.name().empty()) << "the display did not start";
    AccessibilityBus a11y;
    if (!a11y.skipReason().empty()) GTEST_SKIP() << a11y.skipReason();
    ASSERT_TRUE(a11y.connected()) << "the accessibility bus did not start";
    PulseServer server(48000);
    OV_REQUIRE_SERVER(server);
    TempDir home;
    Tones tones(home);
    ASSERT_TRUE(tones.ok());
    App app(home);
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", display.name());
    app.setEnvironment("DBUS_SESSION_BUS_ADDRESS", a11y.sessionAddress());
    app.setEnvironment("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_TRUE(app.start("app.log", {"--action", "showTuner"})) << app.log("app.log");
    FakeInput input(display.name());
    if (!input.ok()) GTEST_SKIP() << "no test extension for the display";
    // The switch is on the sound mixer, which its handle at the page's edge slides in.
    const auto click = [&](const AccessibilityBus::Node& node) {
        const auto box = a11y.extents(node);
        if (!box) return false;
        input.click((*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2);
        return true;
    };
    std::optional<AccessibilityBus::Node> program, handle, monitor;
    ASSERT_TRUE(waitUntil(20.0, [&] {
        if (!program) program = a11y.application(QStringLiteral("orvalta"));
        if (program) handle = a11y.find(*program, QStringLiteral("Sound mixer"), true);
        return handle.has_value();
    })) << "the sound mixer's handle is not among the program's accessible objects";
    ASSERT_TRUE(click(*handle));
    ASSERT_TRUE(waitUntil(5.0, [&] {
        monitor = a11y.find(*program, QStringLiteral("Monitor the microphone in the headphones"), true);
        return monitor.has_value();
    })) << "the monitoring switch does not show";
    waitUntil(0.5, [] { return false; });  // the panel has slid in

    tones.playInto({{PulseServer::kSinkName, 48000}});
    for (const char* step : {"monitoring on", "monitoring off"}) {
        SCOPED_TRACE(step);
        const RecordStream before = recordStream(server);
        ASSERT_FALSE(before.index.empty()) << "the program records nothing";
        ASSERT_TRUE(click(*monitor));
        RecordStream now;
        EXPECT_TRUE(waitUntil(10.0, [&] {
            now = recordStream(server);
            return !now.index.empty() && now.index != before.index;
        })) << "the stream was not opened again";
        const std::optional<double> note = steadyNote(app, 15.0);
        ASSERT_TRUE(note.has_value()) << "no steady note heard; the program's log:\n" << app.log("app.log");
        EXPECT_NEAR(*note, kToneNote, kCent);
        std::fprintf(stderr, "%s: stream %s -> %s, note %.4f, off by %.2f cents\n", step, before.index.c_str(),
                     now.index.c_str(), *note, 100.0 * (*note - kToneNote));
    }
    tones.stop();
    EXPECT_EQ(app.terminate(), 0);
}

}  // namespace
}  // namespace ov::test
