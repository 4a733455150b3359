// The audio policy on the fake device: recovery when the server goes and comes back, the microphone alerts,
// headphones and the sizes it chooses.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/AppPresenter.h"
#include "app/AudioSessionPolicy.h"
#include "app/EngineObjects.h"
#include "app/transport/Recorder.h"
#include "app/voices/ToneVoices.h"
#include "platform/AudioSession.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

struct RecordingPresenter final : AppPresenter {
    std::vector<AppAlert> alerts, withdrawn;
    void showAlert(const AppAlert& alert) override { alerts.push_back(alert); }
    void withdrawAlert(const AppAlert& alert) override { withdrawn.push_back(alert); }
    void showTip(const QString&) override {}
};

AudioRoute routeWith(AudioPortType output, const std::string& inputName = "Microphone") {
    AudioRoute route;
    AudioEndpoint in;
    in.name = in.description = inputName;
    in.type = AudioPortType::BuiltInMic;
    route.inputs.push_back(in);
    AudioEndpoint out;
    out.name = out.description = "Out";
    out.type = output;
    route.outputs.push_back(out);
    return route;
}

// The server dies and stays away for a while: the audio check keeps trying every 5 s, and the sound comes back
// by itself once it returns; after that the check stops.
TEST(AudioRecovery, EngineComesBackWhenTheServerReturns) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    ASSERT_TRUE(h.device.running());
    const int starts = h.device.startCount();
    std::vector<bool> restarts;
    QObject::connect(&app.audioPolicy(), &AudioSessionPolicy::engineRestarted,
                     [&](bool running) { restarts.push_back(running); });

    h.device.failStream("server gone");
    ASSERT_FALSE(h.device.running());
    app.audioPolicy().routeChanged(AudioRoute{}, 0);  // the session reports the server lost

    h.device.failNextStart("no server");
    h.clock.advance(5.0);
    h.scheduler.advance(5.0);
    EXPECT_EQ(restarts, std::vector<bool>{false});
    EXPECT_FALSE(h.device.running());

    h.clock.advance(5.0);
    h.scheduler.advance(5.0);  // the server is back
    EXPECT_EQ(restarts, (std::vector<bool>{false, true}));
    EXPECT_EQ(h.device.startCount(), starts + 1);
    ASSERT_TRUE(h.device.running());
    h.device.step(512);
    EXPECT_EQ(h.device.step(512).size(), 1024u);

    // Rendering again: later checks leave it alone.
    for (int i = 0; i < 4; ++i) {
        h.clock.advance(2.5);
        h.device.step(512);
        h.scheduler.advance(2.5);
    }
    EXPECT_EQ(restarts.size(), 2u);
    // The stream was reopened once more, only for quiet mode: nothing has sounded for ten seconds.
    EXPECT_TRUE(app.engine().quietBlocks());
    EXPECT_EQ(h.device.startCount(), starts + 2);
}

TEST(AudioRecovery, StalledRenderIsRebuiltAtTheActivationCheck) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    h.device.step(512);
    const int starts = h.device.startCount();
    app.becomeActive();
    h.clock.advance(3.0);  // no callback for 3 s
    h.scheduler.advance(5.0);
    EXPECT_EQ(h.device.startCount(), starts + 1);
}

TEST(MicrophoneAlerts, NoMicrophoneAndSilentMicrophone) {
    {
        test::AppHarness h;
        RecordingPresenter presenter;
        h.device.setInputDevices({});
        auto env = h.environment();
        env.presenter = &presenter;
        h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
        h.app->launch();
        ASSERT_TRUE(h.device.running());  // the output still plays
        ASSERT_EQ(presenter.alerts.size(), 1u);
        EXPECT_EQ(presenter.alerts[0].title, QStringLiteral("Cannot Access Microphone"));
        EXPECT_EQ(presenter.alerts[0].buttons, QStringList{QStringLiteral("Dismiss")});
        // It says what still works.
        EXPECT_TRUE(presenter.alerts[0].message.contains(QStringLiteral("metronome")))
            << presenter.alerts[0].message.toStdString();
    }
    for (const bool signal : {false, true}) {
        test::AppHarness h;
        RecordingPresenter presenter;
        auto env = h.environment();
        env.presenter = &presenter;
        h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
        h.app->launch();
        EXPECT_TRUE(presenter.alerts.empty());
        h.play(440.0, 0.1, signal ? 0.3f : 0.0f);
        h.scheduler.advance(16.0);
        if (signal) {
            EXPECT_TRUE(presenter.alerts.empty());
        } else {
            ASSERT_EQ(presenter.alerts.size(), 1u);
            EXPECT_EQ(presenter.alerts[0].title, QStringLiteral("No Mic Input"));
            EXPECT_FALSE(presenter.alerts[0].message.contains(QStringLiteral("Privacy")));
            // It leaves the page usable, and goes once something is heard.
            EXPECT_FALSE(presenter.alerts[0].blocking);
            h.scheduler.advance(5.0);
            EXPECT_TRUE(presenter.withdrawn.empty());
            h.play(440.0, 0.1, 0.3f);
            h.scheduler.advance(1.0);
            ASSERT_EQ(presenter.withdrawn.size(), 1u);
            EXPECT_EQ(presenter.withdrawn[0], presenter.alerts[0]);
        }
    }
}

// The mixer's switch only writes the setting: the application hands it to the policy, which keeps the
// microphone off the speakers.
TEST(AudioPolicy, TheStoredMonitorSwitchReachesTheEngineOnlyThroughHeadphones) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.audioPolicy().routeChanged(routeWith(AudioPortType::Headphones), 0);
    h.globals.config.inputmon_enabled.set(true);
    EXPECT_TRUE(app.engine().inputMonitor.load());
    EXPECT_EQ(app.engine().bufferFrames(), 256);
    h.globals.config.inputmon_enabled.set(false);
    EXPECT_FALSE(app.engine().inputMonitor.load());
    app.audioPolicy().routeChanged(routeWith(AudioPortType::Speaker), 0);
    h.globals.config.inputmon_enabled.set(true);
    EXPECT_FALSE(app.engine().inputMonitor.load());
}

TEST(AudioPolicy, MonitoringOnlyThroughHeadphones) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    AudioSessionPolicy& policy = app.audioPolicy();
    policy.routeChanged(routeWith(AudioPortType::Headphones), 0);
    policy.setInputMonitoringEnabled(true);
    EXPECT_TRUE(app.engine().inputMonitor.load());
    EXPECT_EQ(app.engine().bufferFrames(), 256);

    policy.routeChanged(routeWith(AudioPortType::Speaker), 0);  // unplugged
    EXPECT_FALSE(app.engine().inputMonitor.load());
    EXPECT_TRUE(h.globals.config.inputmon_enabled);
    EXPECT_EQ(app.engine().bufferFrames(), 256);

    // The noise that keeps a Bluetooth output awake plays only into one.
    EXPECT_FALSE(app.engine().bluetoothSilenceMitigation.load());
    policy.routeChanged(routeWith(AudioPortType::Bluetooth), 0);
    EXPECT_TRUE(policy.headphonesConnected());
    EXPECT_TRUE(policy.bluetoothOutputConnected());
    EXPECT_TRUE(app.engine().bluetoothSilenceMitigation.load());
    policy.routeChanged(routeWith(AudioPortType::Hdmi), 0);
    EXPECT_FALSE(policy.headphonesConnected());
    EXPECT_FALSE(policy.bluetoothOutputConnected());
    EXPECT_FALSE(app.engine().bluetoothSilenceMitigation.load());

    policy.setInputMonitoringLevel(-6.0f);
    EXPECT_NEAR(app.engine().inputMonitorGain.load(), 0.501187f, 1e-5f);
    policy.setInputMonitoringLevel(-90.0f);
    EXPECT_EQ(app.engine().inputMonitorGain.load(), 0.0f);
}

// Without a microphone the server records from a monitor of an output: the user is told there is no microphone,
// and that input is never monitored, which would feed the output back into itself.
TEST(AudioPolicy, AMonitorAsTheOnlyInputIsNoMicrophoneAndIsNeverMonitored) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    AudioSessionPolicy& policy = app.audioPolicy();
    std::vector<QString> announced;
    QObject::connect(&policy, &AudioSessionPolicy::inputRouteAnnounced,
                     [&](const QString& text) { announced.push_back(text); });
    policy.setInputMonitoringEnabled(true);

    AudioRoute monitorOnly = routeWith(AudioPortType::Headphones, "Monitor of Speakers");
    monitorOnly.inputs.front().isMonitor = true;
    monitorOnly.inputs.front().type = AudioPortType::Monitor;
    policy.routeChanged(monitorOnly, 0);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.back(),
              QStringLiteral("No microphone: listening to Monitor of Speakers, which hears what this computer plays"));
    EXPECT_FALSE(app.engine().inputMonitor.load());
    EXPECT_FALSE(policy.inputMonitoringActive());

    policy.routeChanged(routeWith(AudioPortType::Headphones, "Headset Microphone"), 0);  // plugged in
    EXPECT_EQ(announced.back(), QStringLiteral("Listening to: Headset Microphone"));
    EXPECT_TRUE(app.engine().inputMonitor.load());

    // Chosen by the user in the audio options, the monitor is named without the warning, and still not monitored.
    app.globals().config.input_port.set("monitor-of-speakers");
    policy.routeChanged(monitorOnly, 0);
    EXPECT_EQ(announced.back(), QStringLiteral("Listening to: Monitor of Speakers"));
    EXPECT_FALSE(app.engine().inputMonitor.load());
}

TEST(AudioPolicy, DetectorSizes) {
    struct Case {
        double rate;
        int frames;
        bool lowPitch;
        DetectorSizes expected;
    };
    const Case cases[] = {
        {8000.0, 512, false, {4096, 8, 2048, 4}},  {44100.0, 256, false, {8192, 4, 2048, 8}},
        {44100.0, 512, false, {8192, 4, 2048, 4}}, {48000.0, 256, true, {8192, 4, 8192, 16}},  // 32 capped
        {48000.0, 0, false, {8192, 4, 2048, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectorSizesFor(c.rate, c.frames, c.lowPitch), c.expected) << c.rate;
    EXPECT_EQ(bufferFramesFor(false, false), 512);
    EXPECT_EQ(bufferFramesFor(true, false), 256);
    EXPECT_EQ(bufferFramesFor(false, true), 256);
}

// Moves the application on by `seconds` in steps of a quarter second, feeding the microphone a sine of `hz` at
// `amplitude` (0: silence) in blocks of `blockFrames`.
void run(test::AppHarness& h, double seconds, float amplitude = 0.0f, double hz = 440.0, int blockFrames = 512) {
    constexpr double kStep = 0.25;
    for (double t = 0; t < seconds - 1e-9; t += kStep) {
        h.play(hz, kStep, amplitude, blockFrames);
        h.clock.advance(kStep);
        h.scheduler.advance(kStep);
    }
}

int requestedFrames(const test::AppHarness& h) { return h.device.lastRequest().bufferFrames; }
int outputChannels(const test::AppHarness& h) { return h.device.info().outputChannels; }

// Long blocks once nothing has sounded for a while, on a stream that only listens; whatever starts a sound through
// the engine gets the normal blocks and the output back before it plays, and a sound from elsewhere gets them at
// the next check.
TEST(QuietBlocks, LongBlocksOnlyWhileNothingSounds) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    TunerAppDelegate& app = h.launch();
    QuilAudio::AudioMixEngine& engine = app.writableEngine();
    ASSERT_EQ(requestedFrames(h), 512);

    run(h, 4.0, 0.3f);  // someone plays into the microphone
    EXPECT_EQ(requestedFrames(h), 512);
    run(h, 3.5);
    EXPECT_TRUE(engine.quietBlocks());
    EXPECT_EQ(requestedFrames(h), QuilAudio::AudioMixEngine::kQuietBufferFrames);
    EXPECT_TRUE(h.device.running());
    EXPECT_EQ(outputChannels(h), 0);

    struct Start {
        const char* what;
        std::function<void()> start, stop;
    };
    const Start starts[] = {
        {"a tone", [&] { app.voices().playNote(69.0f); }, [&] { app.voices().stopAllNotes(); }},
        {"the metronome", [&] { app.setMetronomeEnabled(true); }, [&] { app.setMetronomeEnabled(false); }},
        {"a recording", [&] { app.recorder().startRecordingMic(); }, [&] { app.recorder().stopRecording(false); }},
    };
    for (const Start& s : starts) {
        const int deviceStarts = h.device.startCount();
        s.start();
        // The stream was reopened at the normal size before a single block of the sound was rendered.
        EXPECT_EQ(requestedFrames(h), 512) << s.what;
        EXPECT_EQ(outputChannels(h), 2) << s.what;
        EXPECT_EQ(h.device.startCount(), deviceStarts + 1) << s.what;
        run(h, 5.0);  // it goes on: no long blocks meanwhile
        EXPECT_EQ(requestedFrames(h), 512) << s.what;
        EXPECT_EQ(h.device.startCount(), deviceStarts + 1) << s.what;
        s.stop();
        // A take is closed by the writer thread; quiet mode waits for it.
        for (int i = 0; i < 400 && !engine.quietBlocks(); ++i) {
            run(h, 0.25);
            if (!engine.quietBlocks()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(engine.quietBlocks()) << s.what;
    }

    // A note from the MIDI thread's queue does not pass the engine's starts.
    app.writableObjects().renderer().startNote(0, false, -1, 0.0, 69.0, -6.0f, 1.0f, 0.0f, 0.0f,
                                               QuilAudio::SimpleSampleRenderer::NoteProducer::Midi);
    EXPECT_TRUE(engine.quietBlocks());
    run(h, 1.0);
    EXPECT_FALSE(engine.quietBlocks());
    EXPECT_EQ(requestedFrames(h), 512);
    EXPECT_EQ(outputChannels(h), 2);
}

// Without an input to listen to, or where the stream plays through no sound server, the quiet stream keeps its
// output; the long blocks are the same.
TEST(QuietBlocks, KeepsTheOutputWhereThereIsNothingToListenTo) {
    struct Case {
        const char* what;
        bool microphone, soundServer;
    };
    for (const Case& c : {Case{"no microphone", false, true}, Case{"no sound server", true, false}}) {
        test::AppHarness h;
        if (!c.microphone) h.device.setInputDevices({});
        h.device.setThroughSoundServer(c.soundServer);
        TunerAppDelegate& app = h.launch();
        run(h, 4.0);
        EXPECT_TRUE(app.engine().quietBlocks()) << c.what;
        EXPECT_EQ(requestedFrames(h), QuilAudio::AudioMixEngine::kQuietBufferFrames) << c.what;
        EXPECT_EQ(outputChannels(h), 2) << c.what;
    }
}

// While a MIDI keyboard may play, the blocks stay short: its first notes would otherwise sound late.
TEST(QuietBlocks, NotWhileNotesMayComeFromOutside) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    TunerAppDelegate& app = h.launch();
    bool keyboard = true;
    app.audioPolicy().setOutsideNotesPossible([&] { return keyboard; });
    run(h, 6.0);
    EXPECT_FALSE(app.engine().quietBlocks());
    EXPECT_EQ(requestedFrames(h), 512);
    keyboard = false;
    run(h, 3.5);
    EXPECT_TRUE(app.engine().quietBlocks());
    keyboard = true;
    run(h, 1.0);
    EXPECT_FALSE(app.engine().quietBlocks());
    EXPECT_EQ(requestedFrames(h), 512);
}

// In quiet mode the sound server hands over the input a quarter of the long latency at a time; a note sung
// out of silence is still named in time for the page's next look at it (every 0.05 s) within 0.25 s.
TEST(QuietBlocks, ANoteOutOfSilenceIsNamedWithinAQuarterSecond) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    run(h, 4.0);
    ASSERT_TRUE(app.engine().quietBlocks());
    ASSERT_EQ(outputChannels(h), 0);
    const int block = QuilAudio::AudioMixEngine::kQuietBufferFrames / 4;
    double named = -1.0;
    for (int i = 0; i < 40 && named < 0; ++i) {
        h.play(442.0, double(block) / test::AppHarness::kRate, 0.3f, block);
        const QuilAudio::TunerState state = app.mainTuner().state();
        if (state.hasNote() && std::abs(state.detectedNote - 69.078) < 0.1)
            named = double((i + 1) * block) / test::AppHarness::kRate;
    }
    ASSERT_GT(named, 0.0);
    EXPECT_LE(named + 0.05, 0.25);
    EXPECT_TRUE(app.engine().quietBlocks());  // the input alone never ends quiet mode
}

// A deaf main detector doesn't hear the tone that plays; fed again, it names it.
TEST(AudioPolicy, TheMainDetectorHearsTheInputOnlyWhileFed) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    AudioSessionPolicy& policy = app.audioPolicy();
    h.play(440.0, 1.0);
    ASSERT_TRUE(app.mainTuner().state().hasNote());
    policy.setMainTunerFeed(false);
    EXPECT_FALSE(policy.mainTunerFeed());
    h.play(523.25, 1.0);
    const QuilAudio::TunerState deaf = app.mainTuner().state();
    EXPECT_FALSE(deaf.hasNote() && std::abs(deaf.detectedNote - 72.0) < 0.5) << "the C is not heard";
    policy.setMainTunerFeed(true);
    EXPECT_TRUE(policy.mainTunerFeed());
    h.play(523.25, 1.0);
    const QuilAudio::TunerState state = app.mainTuner().state();
    ASSERT_TRUE(state.hasNote());
    EXPECT_NEAR(state.detectedNote, 72.0, 0.05);
}

}  // namespace
}  // namespace ov
