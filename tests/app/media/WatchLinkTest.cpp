/*
 * Drives a WatchLink with command maps and checks three outcomes: what it calls on its targets,
 * what it replies and what it writes to the config. Most tests hand messages straight to
 * handleMessage through the fixture, with a recording fake in place of the metronome, tuner and
 * engine and a hand-advanced scheduler for time. The last two tests go through a real local socket
 * instead, so the Qt event loop must run for the link's side to accept, read and answer. Expected
 * call lists are compared whole, so an extra, missing or reordered call fails the test.
 */
#include "app/links/WatchLink.h"
#include "app/links/WatchSocket.h"

#include "app/media/QtApp.h"
#include "base/Scheduler.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "support/app/JsonLines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace ov {
namespace {

// Restates the curve independently of the code under test. At r = 0.5 the eighth root is about
// 0.917, which gives about -16.5 dB and a gain near 0.15. The tolerance scales with the gain
// because the results span several orders of magnitude.
TEST(WatchLevelTest, SliderAndGainFollowTheDecibelCurve) {
    for (double r : {0.05, 0.25, 0.5, 0.8, 1.0}) {
        const double decibels = 198.68 * (std::pow(r, 1.0 / 8.0) - 1.0);
        EXPECT_NEAR(watchSliderToGain(r), std::pow(10.0, decibels / 20.0), 1e-3 * watchSliderToGain(r)) << r;
        EXPECT_NEAR(watchGainToSlider(watchSliderToGain(r)), r, 1e-12) << r;
    }
    EXPECT_EQ(watchSliderToGain(1.0), 1.0);
    // The formula alone would give -198.68 dB at 0, a tiny gain but not silence, so the bottom of
    // the slider must be an exact zero in both directions.
    EXPECT_EQ(watchSliderToGain(0.0), 0.0);
    EXPECT_EQ(watchGainToSlider(0.0), 0.0);
    EXPECT_EQ(watchGainToSlider(1.0), 1.0);
}

// Stands in for the application. Commands append a line to calls and queries answer from plain
// fields without logging, so a test can set the state first and then read back exactly what was
// driven.
struct FakeWatchTargets final : WatchTargets {
    bool running = false, background = false, keepActive = false;
    // Resetting this optional plays the case of having no metronome at all; the same goes for the
    // tuner reading below.
    std::optional<WatchMetronomeState> metro = WatchMetronomeState{};
    std::optional<WatchTunerReading> reading = WatchTunerReading{69.2, true};
    std::vector<std::string> calls;
    // Runs inside setTempo, while the link is still handling the command, so a test can raise a
    // change notice at that very moment.
    std::function<void()> onTempo;

    bool engineRunning() const override { return running; }
    bool inBackground() const override { return background; }
    bool recording() const override { return false; }
    int avMode() const override { return 0; }
    std::optional<WatchMetronomeState> metronome() const override { return metro; }
    std::optional<WatchTunerReading> tunerReading() const override { return reading; }
    void ensureTunerInput() override { calls.push_back("tuner input"); }
    double playedNoteTransposition() const override { return 0.0; }
    int instrumentMinNote() const override { return 40; }
    int instrumentMaxNote() const override { return 80; }
    bool shouldKeepEngineActive() const override { return keepActive; }
    // Unlike most recorded commands, starting and stopping also change the state, so a later
    // engineRunning() query sees the effect.
    void startEngineForCompanion() override {
        calls.push_back("start engine");
        running = true;
    }
    void stopEngine() override {
        calls.push_back("stop engine");
        running = false;
    }
    void setTempo(Tempo tempo) override {
        // The cast drops any fraction, so 132.0 is logged as "tempo 132".
        calls.push_back("tempo " + std::to_string(static_cast<int>(tempo.bpm())));
        if (onTempo) onTempo();
    }
    // std::to_string prints a double with six decimals, hence "gain 1.000000" in the expected
    // lists.
    void setMetronomeGain(double gain) override { calls.push_back("gain " + std::to_string(gain)); }
    void setMetronomeAccent(bool on) override { calls.push_back(on ? "accent on" : "accent off"); }
    void setMeter(Meter meter) override { calls.push_back("meter " + std::to_string(meter.code())); }
    void setSubdivision(Subdivision s) override { calls.push_back("subdiv " + std::to_string(s.code())); }
    void setCurrentMetronomeGroup(int i) override { calls.push_back("group " + std::to_string(i)); }
    void loadMetronomePreset(int i) override { calls.push_back("load " + std::to_string(i)); }
    void setMetronomeSequenceIndex(int i) override { calls.push_back("seq " + std::to_string(i)); }
    void setMetronomeEnabled(bool on) override { calls.push_back(on ? "met on" : "met off"); }
    void setAutoAdvance(bool on, bool single) override {
        calls.push_back(std::string("auto ") + (on ? "on" : "off") + (single ? " single" : ""));
    }
    void playNoteInSlot0(int note) override { calls.push_back("note " + std::to_string(note)); }
    void stopNoteInSlot0() override { calls.push_back("note off"); }
    void updateMetronomeViews() override { calls.push_back("views"); }
};

class WatchLinkTest : public ::testing::Test {
protected:
    WatchLinkTest() { test::ensureApplication(); }
    QVariantMap command(const char* name, QVariantMap extra = {}) {
        // Inserted last, so the name given here replaces any "command" key already in extra.
        extra.insert(QStringLiteral("command"), QString::fromLatin1(name));
        return extra;
    }
    std::optional<QVariantMap> handle(const char* name, QVariantMap extra = {}) {
        return link.handleMessage(command(name, std::move(extra)));
    }

    test::WithApplication app;
    test::TempDir tmp;
    OVConfig config;
    QuilAudio::QuilUtility theory;
    FakeWatchTargets targets;
    ManualScheduler scheduler;
    WatchSocket socket;
    // Declared last so that it is built after everything it is given and destroyed before it.
    // Tests change config and targets after this point and the link sees the changes.
    WatchLink link{config, theory, targets, scheduler, socket};
};

TEST_F(WatchLinkTest, CommandsReachTheirTargets) {
    // Group index 2 is only valid once there are three groups.
    while (config.metroGroupCount() < 3)
        config.insertMetroGroup(config.metroGroupCount());
    const auto v = [](QVariant x) { return QVariantMap{{QStringLiteral("value"), x}}; };
    handle("setTempo", {{QStringLiteral("tempo"), 132.0}});
    // 1 and 0 map to themselves on the slider curve, so the expected gains can be written exactly.
    handle("setMetVol", v(1.0));
    handle("setMetVol", v(0.0));
    handle("setMetAcc", v(false));
    handle("setMeter", {{QStringLiteral("meterCode"), 302}});
    handle("setSubdiv", {{QStringLiteral("subdivCode"), 110}});
    handle("setMetroGroup", v(2));
    handle("autoAdvSingle");
    handle("startSoundNote", v(62));
    handle("stopSoundNote");
    // An unknown command leaves no trace: the expected list ends with the "note off" before it.
    handle("dance");
    EXPECT_EQ(targets.calls,
              (std::vector<std::string>{"tempo 132", "views", "gain 1.000000", "views", "gain 0.000000", "views",
                                        "accent off", "views", "meter 302", "views", "subdiv 110", "views", "group 2",
                                        "auto on single", "views", "note 62", "note off"}));
}

// Each command alone: what it drives, whether the metronome's views follow, and that it has no reply.
TEST_F(WatchLinkTest, EachCommandDrivesOnlyItsTarget) {
    // Gives the rows below a group and a preset at index 0, which would otherwise risk being
    // refused as out of range.
    config.insertMetroGroup(0);
    config.getCurrentMetroGroup().addPreset(MetroPreset(203, 104));
    const auto v = [](QVariant x) { return QVariantMap{{QStringLiteral("value"), x}}; };
    // The accent takes 1 and 0 as well as true and false. The last two rows show that names are
    // matched with their case, and that an unknown or empty name is passed over without even an
    // error reply.
    const struct {
        const char* command;
        QVariantMap extra;
        std::vector<std::string> calls;
    } rows[] = {
        {"metroOn", {}, {"met on", "views"}},
        {"metroOff", {}, {"met off", "views"}},
        {"autoAdvOn", {}, {"auto on", "views"}},
        {"autoAdvSingle", {}, {"auto on single", "views"}},
        {"autoAdvOff", {}, {"auto off", "views"}},
        {"setMetAcc", v(true), {"accent on", "views"}},
        {"setMetAcc", v(1), {"accent on", "views"}},
        {"setMetAcc", v(0), {"accent off", "views"}},
        {"setPresetIndex", v(0), {"load 0", "views"}},
        {"startSoundNote", v(0), {"note 0"}},
        {"startSoundNote", v(127), {"note 127"}},
        {"stopSoundNote", {}, {"note off"}},
        {"setMetroGroup", v(0), {"group 0"}},
        {"METROON", {}, {}},
        {"", {}, {}},
    };
    for (const auto& row : rows) {
        // Cleared for each row, because the fixture and its link are shared by the whole table.
        targets.calls.clear();
        EXPECT_FALSE(handle(row.command, row.extra)) << row.command;
        EXPECT_EQ(targets.calls, row.calls) << row.command;
    }
}

TEST_F(WatchLinkTest, TemposAndCodesOutsideTheCatalogueAreRefused) {
    const std::pair<const char*, QVariantMap> refused[] = {
        {"setTempo", {{QStringLiteral("tempo"), 0.0}}},          {"setTempo", {{QStringLiteral("tempo"), 1000.5}}},
        {"setTempo", {{QStringLiteral("tempo"), std::nan("")}}}, {"setTempo", {}},
        {"setMeter", {{QStringLiteral("meterCode"), 304}}},      {"setMeter", {{QStringLiteral("meterCode"), 216}}},
        {"setMeter", {{QStringLiteral("meterCode"), -1}}},       {"setSubdiv", {{QStringLiteral("subdivCode"), 108}}},
        {"setSubdiv", {{QStringLiteral("subdivCode"), 0}}},
    };
    for (const auto& [command, message] : refused)
        handle(command, message);
    // Neither a setter nor a view refresh may have run: a refused command stops before both.
    EXPECT_TRUE(targets.calls.empty());
    // The upper tempo bound is inclusive: 1000 passes where 1000.5 was refused.
    handle("setTempo", {{QStringLiteral("tempo"), 1000.0}});
    handle("setMeter", {{QStringLiteral("meterCode"), 0}});  // a meter given by its beats alone
    EXPECT_EQ(targets.calls, (std::vector<std::string>{"tempo 1000", "views", "meter 0", "views"}));
}

// A value the setting can't hold is refused with an error reply, and nothing at all changes: out of range, of the
// wrong kind, not a whole number, a code the catalogue doesn't know, an index past the end, or missing.
TEST_F(WatchLinkTest, ValuesOutsideTheirSettingsAreRefusedWithAnError) {
    // With two groups, index 2 in the table is the first one past the end and index 1, used at the
    // close of the test, is the last valid one.
    while (config.metroGroupCount() < 2)
        config.insertMetroGroup(config.metroGroupCount());
    const auto with = [](const char* key, QVariant x) { return QVariantMap{{QString::fromLatin1(key), x}}; };
    // Wrong kinds sit beside wrong numbers: the text "120" is refused even though it reads as a
    // valid tempo, and 203.5 is refused rather than rounded to a known meter code. The preset row
    // uses the count itself, the first index past the end.
    const std::vector<std::pair<const char*, QVariantMap>> hostile = {
        {"setTempo", with("tempo", 1e308)},
        {"setTempo", with("tempo", 0.5)},
        {"setTempo", with("tempo", -5)},
        {"setTempo", with("tempo", QStringLiteral("120"))},
        {"setTempo", {}},
        {"setMetVol", with("value", 1e9)},
        {"setMetVol", with("value", -0.01)},
        {"setMetVol", with("value", QVariantList{1})},
        {"setMetAcc", with("value", QStringLiteral("yes"))},
        {"setMetAcc", with("value", 2)},
        {"setMetAcc", with("value", -1)},
        {"setMetAcc", with("value", 0.5)},
        {"setMeter", with("meterCode", 999999)},
        {"setMeter", with("meterCode", 998)},
        {"setMeter", with("meterCode", 203.5)},
        {"setSubdiv", with("subdivCode", 999999)},
        {"setSubdiv", with("subdivCode", -1)},
        {"setMetroGroup", with("value", 2)},
        {"setMetroGroup", with("value", -1)},
        {"setPresetIndex", with("value", config.getCurrentMetroGroup().count())},
        {"startSoundNote", with("value", 128)},
        {"startSoundNote", with("value", 1e10)},
    };
    // The targets are fakes that never touch the config, so a difference in this text afterwards
    // could only come from the link writing to it directly.
    const std::string before = config.configText() + config.metPresetsText();
    for (const auto& [name, extra] : hostile) {
        const auto reply = handle(name, extra);
        // Must stop the test here, since the reply is dereferenced next.
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->value("command").toString(), QString::fromLatin1(name));
        // Only the "setTempo:" style of prefix is fixed; the wording after it may change freely.
        EXPECT_TRUE(reply->value("error").toString().startsWith(QString::fromLatin1(name) + QLatin1Char(':')))
            << name << ": " << reply->value("error").toString().toStdString();
    }
    EXPECT_EQ(targets.calls, std::vector<std::string>{});
    EXPECT_EQ(config.configText() + config.metPresetsText(), before);

    // The edges of each range are values like any other.
    handle("setTempo", with("tempo", 1000));
    handle("setMetVol", with("value", 1));
    handle("setMetroGroup", with("value", 1));
    EXPECT_EQ(targets.calls, (std::vector<std::string>{"tempo 1000", "views", "gain 1.000000", "views", "group 1"}));
}

// An empty set list has no preset to choose: the reply says so, not a range that runs backwards.
TEST_F(WatchLinkTest, APresetOfAnEmptySetListIsRefusedAsSuch) {
    MetronomePresetGroup& group = config.getCurrentMetroGroup();
    // Removing from the end keeps each index valid while the list shrinks.
    while (group.count() > 0)
        group.removePreset(group.count() - 1);
    const auto reply = handle("setPresetIndex", {{QStringLiteral("value"), 0}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("error").toString(),
              QStringLiteral("setPresetIndex: the set list is empty, so there is no preset to choose"));
    EXPECT_EQ(targets.calls, std::vector<std::string>{});
}

// Three cases. Running with auto-advance only moves the sequence position; stopped with
// auto-advance loads the preset and then moves the position; without auto-advance the preset is
// only loaded.
TEST_F(WatchLinkTest, PresetSelectionFollowsAutoAdvance) {
    // Six presets make 5, the highest index used below, a valid choice.
    while (config.getCurrentMetroGroup().count() < 6)
        config.getCurrentMetroGroup().addPreset(MetroPreset(203, 104));
    targets.metro->autoAdvance = true;
    targets.metro->running = true;
    handle("setPresetIndex", {{QStringLiteral("value"), 3}});
    targets.metro->running = false;
    handle("setPresetIndex", {{QStringLiteral("value"), 4}});
    targets.metro->autoAdvance = false;
    handle("setPresetIndex", {{QStringLiteral("value"), 5}});
    EXPECT_EQ(targets.calls,
              (std::vector<std::string>{"seq 3", "views", "load 4", "seq 4", "views", "load 5", "views"}));
}

TEST_F(WatchLinkTest, RepliesCarryTheState) {
    config.metro_gain.set(1.0f);
    config.metro_meter_code.set(302);
    // The reply draws on two sources: the tempo comes from the metronome's state, the volume and
    // meter code from the config.
    targets.metro->tempo = Tempo(90.0);
    const auto metro = handle("getMetro");
    ASSERT_TRUE(metro);
    EXPECT_EQ(metro->value("tempo").toDouble(), 90.0);
    EXPECT_EQ(metro->value("metVol").toDouble(), 1.0);
    EXPECT_EQ(metro->value("meterCode").toInt(), 302);

    const auto tuner = handle("getTuner");
    ASSERT_TRUE(tuner);
    EXPECT_EQ(tuner->value("noteName").toString(), QString::fromStdString(QuilAudio::QuilUtility::getNoteName(69)));
    // The reading 69.2 is nearest to note 69, and the remaining 0.2 of a semitone is 20 cents.
    EXPECT_NEAR(tuner->value("centsOffset").toDouble(), 20.0, 1e-9);
    EXPECT_TRUE(tuner->value("stable").toBool());
    // Asking for the tuner also makes sure its input is on. It is the first entry because getMetro
    // before it drove nothing.
    EXPECT_EQ(targets.calls.front(), "tuner input");

    targets.metro.reset();
    targets.reading.reset();
    EXPECT_FALSE(handle("getMetro")) << "no metronome, no reply";
    EXPECT_FALSE(handle("getTuner"));
    // A valid tempo with no metronome to take it is dropped silently, not answered with an error.
    EXPECT_FALSE(handle("setTempo", {{QStringLiteral("tempo"), 100.0}}));

    const auto groups = handle("getMetroGroups");
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->value("metroGroups").toList().size(), config.metroGroupCount());
    handle("showingTuner");
    // The page shown on the companion is stored straight in the config, without passing through
    // the targets.
    EXPECT_EQ(config.init_watch_page, WatchPage::Tuner);
}

TEST_F(WatchLinkTest, ActivationStartsTheEngineAndSilenceInTheBackgroundEndsIt) {
    handle("activate");
    handle("getMetro");
    EXPECT_EQ(targets.calls, std::vector<std::string>{"start engine"}) << "started once";
    EXPECT_TRUE(link.watchActive());

    scheduler.advance(20.0);
    EXPECT_TRUE(link.watchActive()) << "in the foreground nothing times out";

    targets.background = true;
    // This message restarts the silence count while in the background. The link is still active 15
    // s later and gone at 15.5 s, so the limit lies between the two.
    handle("getMetro");
    scheduler.advance(15.0);
    EXPECT_TRUE(link.watchActive());
    scheduler.advance(0.5);
    EXPECT_FALSE(link.watchActive());
    EXPECT_EQ(targets.calls.back(), "stop engine");
    // Once inactive, the link must not leave a timer behind.
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

QVariantMap readLine(QLocalSocket& client) { return test::readJsonLine(client); }

TEST_F(WatchLinkTest, SocketIsOwnerOnlyAndIgnoresMalformedLines) {
    const QString path = QString::fromStdString((tmp / "orvalta" / "watch.sock").string());
    ASSERT_TRUE(socket.listen(path));
    struct stat info {};
    ASSERT_EQ(::stat((tmp / "orvalta").c_str(), &info), 0);
    // The mask strips the file type bits from st_mode, leaving the permissions. The directory must
    // match 0700 exactly, while the socket below is only checked for group and other bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "nobody else may connect";

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(5000));
    // Sent on connection without being asked for, so it has to be read off before any reply can
    // be.
    const QVariantMap context = readLine(client);
    EXPECT_TRUE(context.contains("metroGroups")) << "the full state comes first";
    EXPECT_TRUE(context.contains("initpage"));

    // A tempo change made from the companion is not pushed back to it.
    handle("activate");
    // Raises the change notice from within the command's own setTempo, which is how the link can
    // tell this change from one made elsewhere.
    targets.onTempo = [this] { link.metronomeChangedWhileActive(); };
    // Plain text, an array where an object is expected, and an object cut short; the newline ends
    // each, so the next line starts afresh.
    client.write("not json at all\n[1, 2, 3]\n{\"command\": \n");
    // setTempo has no reply, so the next line read must answer getMetroGroups. A tempo pushed back
    // to the companion would arrive first and fail the check.
    client.write("{\"command\": \"setTempo\", \"tempo\": 100}\n{\"command\": \"getMetroGroups\"}\n");
    const QVariantMap reply = readLine(client);
    EXPECT_TRUE(reply.contains("metroGroups"))
        << "got " << QJsonDocument(QJsonObject::fromVariantMap(reply)).toJson().toStdString();
    EXPECT_NE(std::find(targets.calls.begin(), targets.calls.end(), "tempo 100"), targets.calls.end());

    // A change elsewhere does reach it.
    link.metronomeChangedWhileActive();
    // The same notice outside a command is pushed, without the client asking.
    EXPECT_TRUE(readLine(client).contains("tempo"));

    client.write("{\"command\": \"getTuner\"}\n");
    EXPECT_EQ(readLine(client).value("noteName").toString(),
              QString::fromStdString(QuilAudio::QuilUtility::getNoteName(69)));
}

// A companion that asks and asks but never reads the answers is dropped once what waits for it passes the bound,
// instead of growing the program without end.
TEST_F(WatchLinkTest, ACompanionThatDoesNotReadIsDropped) {
    const QString path = QString::fromStdString((tmp / "orvalta" / "watch.sock").string());
    ASSERT_TRUE(socket.listen(path));
    // A raw socket, because a QLocalSocket would read incoming data into its own buffer whenever
    // events are processed, and the answers would never pile up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // The extra byte copies the terminating zero that QByteArray keeps after its data.
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    QByteArray asks;
    for (int i = 0; i < 200; ++i)
        asks += "{\"command\": \"getMetroGroups\"}\n{\"command\": \"getMetro\"}\n";
    bool dropped = false;
    // Each round asks 400 times, and the cap of 2000 rounds ends the test if no drop happens. A
    // send may take only part of the text; the cut request then runs into the next round's first
    // line and is ignored as malformed.
    for (int round = 0; round < 2000 && !dropped; ++round) {
        // Both ends live on this thread, so a blocking send into a full buffer would hang: the
        // reader only runs in processEvents below. MSG_NOSIGNAL turns a write to a closed peer
        // into an error instead of a SIGPIPE that would end the process. EAGAIN only means the
        // buffer is full.
        if (::send(fd, asks.constData(), static_cast<std::size_t>(asks.size()), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
            errno != EAGAIN)
            dropped = true;  // the other end is gone
        QCoreApplication::processEvents();
        // The first round is left out because the connection may not have been accepted yet, which
        // could look like a drop.
        dropped = dropped || (round > 0 && !socket.reachable());
    }
    EXPECT_TRUE(dropped);
    // A failed send alone can end the loop, so this confirms that the link's side has let go of
    // the client too.
    EXPECT_FALSE(socket.reachable());
    ::close(fd);
}

}  // namespace
}  // namespace ov
