// What reaches the running application from outside the window: the companion socket, a later launch's files
// and actions, and the state the window follows.
#include <gtest/gtest.h>

#include "support/app/JsonLines.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "../media/QtApp.h"
#include "app/AudioSessionPolicy.h"
#include "app/MidiParts.h"
#include "app/links/LinkParts.h"
#include "app/links/WatchLink.h"
#include "app/media/NewsService.h"
#include "app/voices/ToneVoices.h"
#include "midi/OSCManager.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "model/PersistedFile.h"
#include "platform/UserDefaults.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"
#include "support/app/LoopbackHttpServer.h"

namespace ov {
namespace {

QVariantMap readLine(QLocalSocket& client) { return test::readJsonLine(client); }

struct AppLinks : ::testing::Test {
    // Declared before the harness, so the Qt application is there before anything in it is built
    // and goes only after it is destroyed.
    test::WithApplication qt;
    test::AppHarness h;
};

TEST_F(AppLinks, CompanionAsksTheRunningApplicationForTheNoteBeingPlayed) {
    TunerAppDelegate& app = h.launch();
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(app.links().watchSocketPath().string()));
    ASSERT_TRUE(client.waitForConnected(5000));
    // This greeting must be read off first, or the next readLine would take it for the answer to a
    // request.
    EXPECT_TRUE(readLine(client).contains("metroGroups")) << "the full state comes first";

    // 440 Hz is A4, note 69, which is why the reply must carry that note's name and an offset near
    // 0 cents.
    h.play(440.0, 1.5);
    // A broken line is passed over; the request after it is answered.
    client.write("{\"command\": \"getTun\n{\"command\": \"getTuner\"}\n");
    // Only one line is read for the two sent, so an answer to the broken one would land here and
    // fail the name check.
    const QVariantMap reply = readLine(client);
    EXPECT_EQ(reply.value("noteName").toString(), QString::fromStdString(QuilAudio::QuilUtility::getNoteName(69)));
    EXPECT_NEAR(reply.value("centsOffset").toDouble(), 0.0, 5.0);

    // Activation is what the life cycle sees, and it keeps the engine out of sight.
    client.write("{\"command\": \"activate\"}\n{\"command\": \"getMetro\"}\n");
    // Both commands went out in one write and are handled in order, so this reply shows that
    // activate has been dealt with and the flag can be read without waiting.
    EXPECT_TRUE(readLine(client).contains("tempo"));
    EXPECT_TRUE(app.globals().watchActive.load());
    app.enteredBackground();
    EXPECT_TRUE(app.engine().running.load());
}

TEST_F(AppLinks, LaterLaunchStartsTheClicksAndShowsThePageItAsksFor) {
    TunerAppDelegate& app = h.launch();
    std::vector<bool> running;
    std::vector<int> pages;
    QObject::connect(&app, &TunerAppDelegate::metronomeRunningChanged, [&](bool on) { running.push_back(on); });
    QObject::connect(&app, &TunerAppDelegate::pageRequested, [&](int page) { pages.push_back(page); });

    // The first list holds files, the second actions. An unknown action is passed over without
    // stopping the others.
    app.handleLaunchRequest({{}, {"startMet", "showtuner", "noSuchAction"}});
    EXPECT_TRUE(app.isMetronomeEnabled());
    // The whole list is compared, so a repeated signal fails as much as a missing one.
    EXPECT_EQ(running, std::vector<bool>{true});
    EXPECT_EQ(pages, std::vector<int>{0});

    app.handleLaunchRequest({{}, {"stopMet"}});
    EXPECT_FALSE(app.isMetronomeEnabled());
    EXPECT_EQ(running, (std::vector<bool>{true, false}));

    // Choosing a set list refreshes every metronome view.
    int changed = 0;
    QObject::connect(&app, &TunerAppDelegate::metronomeChanged, [&] { ++changed; });
    app.setCurrentMetronomeGroup(0);
    // At least one signal is required; how many a change of group sends is left open.
    EXPECT_GE(changed, 1);
}

TEST_F(AppLinks, ImportedTemperamentsJoinTheOneCatalogueAndAreSavedWithTheRest) {
    TunerAppDelegate& app = h.launch();
    const auto file = h.dir / "mine.txt";
    std::ofstream(file)
        << R"({"temperaments":[{"name":"Mine","shortname":"Mi","intervals":[0,0,0,0,0,0,0,0,0,-0.1,0,0]}]})";
    app.handleLaunchRequest({{file.string()}, {}});
    EXPECT_TRUE(std::filesystem::exists(file)) << "the user's own file stays where it was";
    ASSERT_EQ(app.theory().userTemperaments().size(), 1u);

    // The catalogue the played and detected notes follow is the one that learnt the temperament.
    ASSERT_TRUE(app.theory().setTemperament("Mine"));
    // The interval at index 9 is -0.1, and 69 mod 12 is 9, so note 69 comes out as 68.9.
    EXPECT_NEAR(app.theory().applyTemperament(69.0f, 0.0f), 68.9f, 1e-4);
    // The test asks for no save itself, so the import has to lead to the file being written.
    ASSERT_TRUE(std::filesystem::exists(h.documents() / ".temperaments.plist"));

    // The next launch reads them back.
    h.app.reset();
    // A second harness with its own documents folder: the temperament can reach it only through
    // the copied file, which must be in place before the launch.
    test::AppHarness again;
    std::filesystem::create_directories(again.documents());
    std::filesystem::copy_file(h.documents() / ".temperaments.plist", again.documents() / ".temperaments.plist");
    EXPECT_EQ(again.launch().theory().userTemperaments().size(), 1u);
}

// The program ends (SIGTERM) while a later launch's set list is still being read on the worker: the set list is
// added and saved whole before the last save, and the launch gets its answer.
TEST_F(AppLinks, AnImportInProgressAtTheEndIsSavedWholeAndTheLaunchAnswered) {
    // Set before the launch so that the import really runs on a worker and the request can return
    // before it is finished.
    h.threaded = true;
    TunerAppDelegate& app = h.launch();
    MetronomePresetGroup group;
    group.name = "Late";
    // Enough presets that the reading is still going on when the request returns; a short list
    // could be in already and make the test pointless.
    for (int i = 0; i < 10000; ++i)
        group.addPreset(MetroPreset{});
    const auto file = h.dir / "Late.ovtmetgroup";
    std::ofstream(file) << group.toText();

    bool answered = false;
    app.handleLaunchRequest({{file.string()}, {}}, [&] { answered = true; });
    EXPECT_FALSE(answered) << "answered before the set list was in";
    // No wait follows, so terminate() must itself see the import through, save the result and call
    // the answer before it returns.
    app.terminate();
    EXPECT_TRUE(answered);

    // A fresh configuration reads the file, so the count comes from the disk and not from the
    // application's memory.
    OVConfig stored;
    ASSERT_TRUE(stored.loadMetPresets(h.documents() / modelfiles::kMetPresets));
    // Stays -1 if no group of that name was stored, while a number below 10000 shows a list cut
    // short.
    int found = -1;
    for (int i = 0; i < stored.metroGroupCount(); ++i)
        if (stored.getMetroGroup(i).name == "Late") found = stored.getMetroGroup(i).count();
    EXPECT_EQ(found, 10000) << "the set list is not in the saved file, or not whole";
}

TEST_F(AppLinks, SetListLinkIsHandledAndOtherTargetsAreRefused) {
    TunerAppDelegate& app = h.launch();
    int groupsChanged = 0;
    QObject::connect(&app, &TunerAppDelegate::metronomeGroupsChanged, [&] { ++groupsChanged; });
    EXPECT_TRUE(app.links().openTarget("ovtmet://setlists/subscribe?c=abc"));
    EXPECT_EQ(groupsChanged, 1);
    EXPECT_FALSE(app.links().openTarget((h.dir / "notes.pdf").string()));
    // The scheme alone is not enough: the same ovtmet link with another target is refused.
    EXPECT_FALSE(app.links().openTarget("ovtmet://elsewhere"));
}

TEST_F(AppLinks, SampleRateChangeReachesBothDetectorsAndBothLoopers) {
    // Set before the launch, so the engine opens at 44100 Hz and the later change is a real one.
    h.device.setPreferredSampleRate(44100);
    TunerAppDelegate& app = h.launch();
    // Reads all four rates anew at each call, so one comparison shows which of them lagged behind.
    const auto rates = [&app] {
        return std::vector<double>{app.mainTuner().sampleRate(), app.secondTuner().sampleRate(),
                                   app.recordLooper().sampleRate(), app.fileLooper().sampleRate()};
    };
    // The parentheses matter: they make four copies of the rate, where braces would make a list of
    // the two numbers 4 and 44100.
    EXPECT_EQ(rates(), std::vector<double>(4, 44100.0));

    h.device.setPreferredSampleRate(48000);
    app.audioPolicy().updateAndRestartEngine(true);
    EXPECT_EQ(rates(), std::vector<double>(4, 48000.0));
}

/// Collects the MIDI bytes the manager would send.
class MidiBytes final : public QuilAudio::MidiOutputSink {
public:
    void oscMessage(std::string_view, std::span<const float>) override {}
    void networkMidi(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    // The span is only a view of the sender's bytes, so they are copied; the lock covers a manager
    // that sends from another thread.
    void midiBytes(std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(m_mutex);
        m_messages.emplace_back(bytes.begin(), bytes.end());
    }
    // Clock bytes are not kept, so the recorded list holds just what came through midiBytes.
    void clockBytes(std::span<const std::uint8_t>, double) override {}
    // Returns a copy taken under the lock, so the test can walk it while more messages arrive.
    std::vector<std::vector<std::uint8_t>> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_messages;
};

TEST_F(AppLinks, PlayedNotesAreMirroredToTheMidiOutput) {
    h.addInstrument("Clarinet Full Range", "Clarinet");
    // Built by hand instead of with h.launch(), because the sink has to be in place before the
    // launch.
    h.app = std::make_unique<TunerAppDelegate>(h.globals, h.environment());
    TunerAppDelegate& app = *h.app;
    MidiBytes sent;
    app.midi().manager().setOutputSink(&sent);
    app.launch();
    h.scheduler.advance(0.5);  // the deferred load starts MIDI
    ASSERT_TRUE(app.midi().started());
    QuilAudio::OSCManager& midi = app.midi().manager();
    // The option is changed in place, then published, then the routing is worked out again; the
    // assertion below confirms that output is on before a note is played.
    midi.options.send_osc = true;  // any output switched on counts; the sink stands in for all of them
    midi.publishOptions();
    midi.updateRouting();
    ASSERT_TRUE(midi.outputEnabled());

    // The 3 ties the two calls together: stopNote names the voice by it, not by pitch.
    app.voices().playNote(69.0f, 3);
    app.voices().stopNote(3, false);
    // Brings what is still queued to the sink; copying the messages before this could miss the
    // note off.
    midi.drainForTesting();
    const auto messages = sent.messages();
    // The mask drops the channel in the low four bits, so 0x93 counts as 0x90 and the test does
    // not depend on the channel used.
    const auto has = [&](std::uint8_t status) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const auto& m) { return m.size() == 3 && (m[0] & 0xF0) == status && m[1] == 69; });
    };
    EXPECT_TRUE(has(0x90)) << "note on";
    // MIDI allows a note on with velocity 0 in place of a note off, so either form is accepted.
    EXPECT_TRUE(has(0x80) || std::any_of(messages.begin(), messages.end(),
                                         [](const auto& m) {
                                             return m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[1] == 69 && m[2] == 0;
                                         }))
        << "note off";
}

TEST_F(AppLinks, NewsComesFromTheNewsHostOnceTheLaunchIsDone) {
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.listening());
    server.enqueue({"HTTP/1.1 200 OK\r\nETag: \"v1\"",
                    R"(<NewsCollection update_time="2026-03-02 09:00"><NewsItems>)"
                    R"(<NewsItem title="One" body="First" date="2026-03-01 09:00"/></NewsItems></NewsCollection>)"});
    QNetworkAccessManager network;
    // Kept in the test's own folder, so the defaults of whoever runs the test are neither read nor
    // changed.
    UserDefaults defaults(QString::fromStdString((h.dir / "defaults.conf").string()));
    AppEnvironment env = h.environment();
    env.network = &network;
    env.userDefaults = &defaults;
    env.appVersion = "1.0";
    // Pointed at the local server before the application is built, so the request never leaves the
    // machine.
    h.globals.config.news_host.set(server.host().toStdString());
    h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
    TunerAppDelegate& app = *h.app;
    ASSERT_NE(app.links().news(), nullptr);
    bool read = false;
    QEventLoop loop;
    // Connected before the launch so that the end of the transfer can't be missed; with the loop
    // as context, the connection ends when the loop does.
    QObject::connect(app.links().news(), &NewsService::transferFinished, &loop, [&](bool ok) {
        read = ok;
        loop.quit();
    });
    app.launch();
    h.scheduler.advance(0.5);  // the deferred load asks for the news
    // Makes sure a transfer is under way, as otherwise the loop would just sit until the timer
    // ends it with read still false.
    ASSERT_TRUE(app.links().news()->busy());
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net, not a wait for time
    loop.exec();
    EXPECT_TRUE(read);
    ASSERT_EQ(app.links().news()->news().items.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(h.dir / "Library" / "news.xml"));
    ASSERT_EQ(server.requests.size(), 1u);
    // The space after the name fixes the end of the path, so a query added to it would fail here.
    EXPECT_TRUE(server.requests[0].startsWith("GET /news.xml "));
}

}  // namespace
}  // namespace ov
