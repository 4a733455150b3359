// Takes recorded through the running application on the fake device, then loaded, looped and stretched.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <fstream>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/AppPresenter.h"
#include "app/EngineObjects.h"
#include "app/Lifecycle.h"
#include "app/media/PeakCacheControl.h"
#include "app/media/PlaybackSideFile.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "stats/StatsManager.h"
#include "support/app/AppHarness.h"

namespace fs = std::filesystem;

namespace ov::test {
namespace {

constexpr int kBlock = 512;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / AppHarness::kRate;

struct RecordAndPlay : ::testing::Test {
    AppHarness h;
    TunerAppDelegate* app = nullptr;

    void SetUp() override { app = &h.launch(); }

    Recorder& recorder() { return app->recorder(); }
    PlaybackTransport& transport() { return app->transport(); }
    fs::path recordings() const { return h.documents() / "Recordings"; }

    /// Records `seconds` of a tone and lets the take be closed and loaded.
    fs::path recordTake(double seconds) {
        EXPECT_TRUE(recorder().startRecordingMic()) << recorder().lastError();
        h.play(440.0, seconds);
        const auto take = recorder().stopRecording();
        EXPECT_TRUE(take);
        finishTake();
        settleLoad();
        return take.value_or(fs::path{});
    }

    /// The audio side ends the take; the writer closes it.
    void finishTake() {
        h.play(0.0, 4 * kBlockSeconds, 0.0f);
        EXPECT_TRUE(app->writableObjects().recordLooper().waitUntilIdle(5.0));
    }

    /// Lets a scheduled load run, waits for the player's thread to read the file, then runs the deferred update.
    void settleLoad() {
        h.scheduler.advance(Recorder::kLoadDelaySeconds + 0.01);
        EXPECT_TRUE(app->writableObjects().fileLooper().waitUntilIdle(5.0));
        // The player's thread publishes the length once it has opened the file; a slow build may need a while.
        for (int i = 0; i < 500 && !(app->fileLooper().lengthFrames() > 0.0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.scheduler.advance(PlaybackTransport::kNotifyDelaySeconds + 0.01);
    }

    /// Plays `seconds` of output, each block once the player's read-ahead holds it. The blocks come faster than
    /// real time, so a block played before the read-ahead has made it would leave a gap as long as the machine is
    /// slow, and the position would lag the output by it. A read-ahead that never catches up fails the test.
    void render(double seconds) {
        const std::vector<float> silence(static_cast<std::size_t>(kBlock * 2), 0.0f);
        for (double done = 0.0; done < seconds - 1e-9; done += kBlockSeconds) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!app->fileLooper().playbackReady(kBlock) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            ASSERT_TRUE(app->fileLooper().playbackReady(kBlock)) << "the read-ahead is stuck at " << done << " s";
            h.device.step(kBlock, silence);
        }
    }
};

TEST_F(RecordAndPlay, TakeIsRecordedLoadedLoopedAndStretched) {
    const fs::path take = recordTake(1.0);
    ASSERT_EQ(take.parent_path(), recordings());
    EXPECT_TRUE(fs::exists(take));
    EXPECT_NE(take.filename().string().find("Microphone.wav"), std::string::npos) << take;
    ASSERT_TRUE(transport().currentLoadedFilename());
    EXPECT_EQ(*transport().currentLoadedFilename(), take);
    EXPECT_TRUE(transport().isAudioLoaded());
    // One second of input, give or take the blocks around the start and stop commands.
    EXPECT_NEAR(transport().getFileDuration(), 1.0, 3 * kBlockSeconds);
    EXPECT_DOUBLE_EQ(recorder().getRecordedDuration(), 0.0);
    // The waveform cache follows the loaded take.
    EXPECT_TRUE(app->peakCaches().buildingPeaks() || app->peakCaches().peaksFresh());

    // Looped: the position stays inside the loop however long it plays.
    if (!transport().settings().looping) transport().toggleLooping();
    transport().setLoopStart(0.25, 0.5);
    EXPECT_DOUBLE_EQ(transport().getLoopStartTime(), 0.25);
    EXPECT_DOUBLE_EQ(transport().getLoopEndTime(), 0.5);
    transport().locateTransportTo(0.25);
    transport().startPlaying();
    EXPECT_TRUE(transport().isPlayingAudio());
    for (int i = 0; i < 8; ++i) {
        render(0.1);
        const double at = transport().getCurrentTransportPos();
        EXPECT_GE(at, 0.25 - 1e-6);
        EXPECT_LT(at, 0.5 + kBlockSeconds);
    }
    transport().stopPlaying();

    // Stretched by 2: half speed, so 0.4 s of output advances the file by 0.2 s.
    transport().toggleLooping();
    transport().changeTimestretchScale(2.0);
    transport().locateTransportTo(0.0);
    transport().startPlaying();
    render(0.4);
    EXPECT_NEAR(transport().getCurrentTransportPos(), 0.2, 2 * kBlockSeconds);
    transport().stopPlaying();

    // The side file keeps the loop and the stretch for the next load.
    transport().cleanupLoadedFile();
    const auto stored = readSideFile(take);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->stretchRatio, 2.0);
    EXPECT_EQ(stored->loopStart, 0.25);
    transport().setupPlayingFile(take);
    settleLoad();
    EXPECT_DOUBLE_EQ(app->globals().playbackStretchRatio, 2.0);
    EXPECT_DOUBLE_EQ(transport().getLoopStartTime(), 0.25);
}

TEST_F(RecordAndPlay, PlaybackIsFollowedTenTimesASecondUntilItEndsWhichIsToldOnce) {
    const fs::path take = recordTake(0.5);
    if (transport().settings().looping) transport().toggleLooping();
    int ticks = 0, ended = 0;
    QObject::connect(&app->lifecycle(), &Lifecycle::transportPositionTick, [&] { ++ticks; });
    QObject::connect(&app->lifecycle(), &Lifecycle::transportStateChanged, [&] { ++ended; });
    int announced = 0;
    QObject::connect(app, &TunerAppDelegate::transportPositionTick, [&] { ++announced; });

    app->startPlayingFile(std::nullopt);
    ASSERT_TRUE(app->lifecycle().transportTimerRunning());
    render(0.2);
    h.scheduler.advance(0.35);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(ended, 0);

    // While it plays, the position heard lies the output latency behind the one played.
    app->writableEngine().outputLatency = 0.05f;
    const double played = transport().getCurrentTransportPos();
    EXPECT_NEAR(transport().getCurrentTransportPos(true), played - 0.05, 1e-6);

    render(0.5);  // past the end
    h.scheduler.advance(0.1);
    h.scheduler.advance(0.5);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(app->lifecycle().transportTimerRunning());
    EXPECT_FALSE(app->engine().analyzePlayback.load());
    EXPECT_DOUBLE_EQ(transport().getCurrentTransportPos(true), transport().getCurrentTransportPos())
        << "stopped, nothing is waiting in the output";
}

TEST_F(RecordAndPlay, TakesInOneSecondGetTheirOwnFilesInTheFolderTheyStartedIn) {
    // The calendar stands still, so both takes start in the same second.
    const fs::path first = recordTake(0.2);
    ASSERT_TRUE(recorder().startRecordingMic());
    recorder().setSessionFolder(h.documents() / "Elsewhere");  // the browser moved on meanwhile
    h.play(440.0, 0.2);
    const auto second = recorder().stopRecording();
    finishTake();
    settleLoad();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first);
    EXPECT_EQ(second->parent_path(), recordings());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(*second));
    EXPECT_GT(fs::file_size(first), 44u);
    EXPECT_GT(fs::file_size(*second), 44u);
    EXPECT_EQ(recorder().lastRecordedFile(), *second);
}

TEST_F(RecordAndPlay, FileWithoutSideFileStartsWithItsOwnDefaults) {
    const fs::path first = recordTake(0.6);
    transport().setLoopStart(0.3, 0.5);
    transport().changeTimestretchScale(1.5);
    const fs::path second = recordTake(0.6);  // loading it stores the first one's side file
    ASSERT_FALSE(fs::exists(sideFilePath(second)));
    EXPECT_DOUBLE_EQ(transport().getLoopStartTime(), 0.0);
    EXPECT_DOUBLE_EQ(app->engine().fileLoopStartFrame.load(), 0.0);
    EXPECT_DOUBLE_EQ(app->globals().playbackStretchRatio, 1.0);
    EXPECT_NEAR(transport().getLoopEndTime(), transport().getFileDuration(), 1e-9);
    EXPECT_TRUE(fs::exists(sideFilePath(first)));
}

TEST_F(RecordAndPlay, UnusableStoredValuesAreIgnored) {
    const fs::path take = recordTake(0.5);
    transport().cleanupLoadedFile();
    PlaybackSettings broken;
    broken.looping = true;
    broken.loopStart = 0.1;
    broken.loopLength = 0.0;
    broken.stretchRatio = 0.0;
    broken.pitchOffset = 3.0;
    ASSERT_TRUE(writeSideFile(take, broken));
    transport().setupPlayingFile(take);
    settleLoad();
    EXPECT_DOUBLE_EQ(app->globals().playbackStretchRatio, 1.0);
    EXPECT_DOUBLE_EQ(app->globals().playbackPitchOffset, 3.0);
    EXPECT_GT(transport().getLoopEndTime() - transport().getLoopStartTime(), 0.0);
    transport().changeTimestretchScale(-1.0);
    EXPECT_DOUBLE_EQ(app->globals().playbackStretchRatio, 1.0);
}

/// Where the output sounds: the first and the last frame above a quiet level, in seconds from the first frame.
struct Sounding {
    double from = -1.0, to = -1.0;
};

TEST_F(RecordAndPlay, ATakePlayedJustAfterItsLoadSoundsFromTheFirstBlockToItsLastFrameAtItsStoredSpeed) {
    // A take that sounds to its last frame: the tone goes on until the audio side has ended the take.
    ASSERT_TRUE(recorder().startRecordingMic());
    h.play(440.0, 1.0);
    const auto recorded = recorder().stopRecording();
    ASSERT_TRUE(recorded);
    h.play(440.0, 4 * kBlockSeconds);
    ASSERT_TRUE(app->writableObjects().recordLooper().waitUntilIdle(5.0));
    settleLoad();
    const fs::path take = *recorded;
    const double length = transport().getFileDuration();
    transport().cleanupLoadedFile();
    PlaybackSettings slow;
    slow.looping = false;
    slow.stretchRatio = 2.0;
    ASSERT_TRUE(writeSideFile(take, slow));
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "played after the deferred update" : "played before the deferred update");
        const std::vector<float> silence(static_cast<std::size_t>(kBlock * 2), 0.0f);
        transport().setupPlayingFile(take);
        if (settled) settleLoad();
        // Play is pressed a moment later: the stream runs a few blocks meanwhile, and by then the read-ahead
        // holds the take's start at its stored speed, so the first block plays it.
        EXPECT_TRUE(app->writableObjects().fileLooper().waitUntilIdle(5.0));
        for (int b = 0; b < 3; ++b)
            h.device.step(kBlock, silence);
        const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!app->fileLooper().playbackReady(kBlock) && std::chrono::steady_clock::now() < loaded)
            std::this_thread::yield();
        transport().startPlaying();
        Sounding heard;
        const int blocks = static_cast<int>(4.0 * length / kBlockSeconds);
        for (int b = 0; b < blocks; ++b) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (transport().isPlayingAudio() && !app->fileLooper().playbackReady(kBlock) &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            const std::vector<float> out = h.device.step(kBlock, silence);
            for (int i = 0; i < kBlock; ++i) {
                if (std::abs(out[static_cast<std::size_t>(2 * i)]) < 0.02f) continue;
                const double at = (b * kBlock + i) / static_cast<double>(AppHarness::kRate);
                if (heard.from < 0.0) heard.from = at;
                heard.to = at;
            }
            // The deferred update comes while it plays, as it does for a user who presses play at once.
            if (b == 10) h.scheduler.advance(PlaybackTransport::kNotifyDelaySeconds + 0.01);
        }
        EXPECT_NEAR(heard.from, 0.0, 0.002);
        EXPECT_NEAR(heard.to - heard.from, 2.0 * length, 0.02) << heard.from << " to " << heard.to;
        EXPECT_FALSE(transport().isPlayingAudio());
        transport().cleanupLoadedFile();
    }
}

struct NameCase {
    const char* typed;
    const char* expected;  // file name after the rename; null: refused, the take keeps its name
};

TEST_F(RecordAndPlay, TypedNamesBecomeOneSafeFreeNameInTheTakesFolder) {
    const NameCase cases[] = {
        {"Scales", "Scales.wav"},
        {"Scales", "Scales 2.wav"},  // in use: a free form of it
        {"Arpeggio.WAV", "Arpeggio.WAV"},
        {"../../outside", "outside.wav"},  // stays in the folder
        {"...", nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path take = recordTake(0.1);
        const auto renamed = recorder().nameLastTake(QString::fromUtf8(c.typed));
        if (!c.expected) {
            EXPECT_FALSE(renamed);
            EXPECT_FALSE(recorder().lastError().empty());
            EXPECT_TRUE(fs::exists(take));
            continue;
        }
        ASSERT_TRUE(renamed) << recorder().lastError();
        EXPECT_EQ(renamed->parent_path(), recordings());
        EXPECT_EQ(renamed->filename().string(), c.expected);
        EXPECT_TRUE(fs::exists(*renamed));
        EXPECT_FALSE(fs::exists(take));
    }
    for (const auto& entry : fs::recursive_directory_iterator(h.dir.path())) {
        if (entry.path().filename().string().find("outside") != std::string::npos) {
            EXPECT_EQ(entry.path().parent_path(), recordings());
        }
    }
}

TEST_F(RecordAndPlay, SideFileThatCannotBeWrittenIsReported) {
    const fs::path take = recordTake(0.2);
    fs::create_directories(sideFilePath(take));  // a folder stands where the side file goes
    std::string reported;
    transport().onSideFileFailed = [&](const fs::path& file, const std::string& reason) {
        EXPECT_EQ(file, take);
        reported = reason;
    };
    transport().cleanupLoadedFile();
    EXPECT_FALSE(reported.empty());
}

TEST_F(RecordAndPlay, TheAnalysersFollowThePlayingTakeWhileAskedAndTheMicrophoneOtherwise) {
    recordTake(0.5);
    OVConfig& config = h.globals.config;
    config.analyze_playback.set(true);
    transport().startPlaying();
    EXPECT_TRUE(app->engine().analyzePlayback.load());
    config.analyze_playback.set(false);
    EXPECT_FALSE(app->engine().analyzePlayback.load());
    config.analyze_playback.set(true);
    EXPECT_TRUE(app->engine().analyzePlayback.load());
    transport().stopPlaying();
    EXPECT_FALSE(app->engine().analyzePlayback.load());
    // While stopped the choice waits for the next start; the next take records the microphone.
    config.analyze_playback.set(false);
    config.analyze_playback.set(true);
    EXPECT_FALSE(app->engine().analyzePlayback.load());
    config.analyze_playback.set(false);
    transport().startPlaying();
    EXPECT_FALSE(app->engine().analyzePlayback.load());
}

TEST_F(RecordAndPlay, CancelledTakeIsDeleted) {
    ASSERT_TRUE(recorder().startRecordingMic());
    h.play(440.0, 0.2);
    const auto take = recorder().stopRecording(true);
    finishTake();
    ASSERT_TRUE(take);
    EXPECT_TRUE(recorder().discardLastTake());
    EXPECT_FALSE(fs::exists(*take));
}

TEST_F(RecordAndPlay, ATakeThatCanNotBeMadeIsRefusedWithItsReason) {
    std::vector<std::string> told;
    recorder().onStartFailed = [&](const std::string& reason) { told.push_back(reason); };
    // A file stands where the recordings folder goes.
    fs::remove_all(recordings());
    std::ofstream(recordings()) << "not a folder";
    EXPECT_FALSE(recorder().startRecordingMic());
    EXPECT_FALSE(recorder().isRecordingAudio());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(recordings().string()), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("can't be made"), std::string::npos) << told[0];
    fs::remove(recordings());

    // No sound device open: nothing would reach the take.
    app->writableObjects().engine().stop();
    EXPECT_FALSE(recorder().startRecordingMic());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("no sound device"), std::string::npos) << told[1];
}

/// Frames in a take's file, read by the sound-file library.
sf_count_t framesIn(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    sf_close(f);
    return info.frames;
}

// A gap in the sound ends the take where the sound stopped, says so, and a new take takes up the sound once it
// returns: nothing is spliced in, and nothing played after the gap is lost. Two kinds: the stream goes quiet
// while the clock runs on (the server held it), and the stream opens anew after a gap far shorter than a look.
TEST_F(RecordAndPlay, AGapInTheSoundEndsTheTakeThereAndANewOneBeginsWhenItReturns) {
    std::vector<std::pair<std::string, bool>> told;
    recorder().onTakeFailed = [&](const std::string& reason, bool kept) { told.emplace_back(reason, kept); };
    // The blocks come far faster than real time. Between two looks a real writer has a quarter of a second to
    // close a take that ended; here it is given the time it needs, or a loaded machine would seem to lose sound.
    const auto flow = [&](double seconds) {
        for (double done = 0.0; done < seconds - 1e-9; done += Recorder::kWatchSeconds) {
            h.play(440.0, Recorder::kWatchSeconds);
            if (!recorder().isRecordingAudio()) {
                EXPECT_TRUE(app->writableObjects().recordLooper().waitUntilIdle(5.0));
            }
            h.clock.advance(Recorder::kWatchSeconds);
            h.scheduler.advance(Recorder::kWatchSeconds);
        }
    };
    const auto quiet = [&](double seconds) {
        h.clock.advance(seconds);
        h.scheduler.advance(seconds);
    };
    const double rate = AppHarness::kRate;
    const struct {
        const char* name;
        std::function<void()> gap;
    } gaps[] = {
        {"the stream goes quiet for 0.5 s", [&] { quiet(0.5); }},
        {"the stream opens anew at once",
         [&] {
             auto& engine = app->writableObjects().engine();
             engine.stop();
             ASSERT_TRUE(engine.start(true)) << engine.lastError();
         }},
    };
    for (const auto& gap : gaps) {
        SCOPED_TRACE(gap.name);
        told.clear();
        ASSERT_TRUE(recorder().startRecordingMic());
        const fs::path first = recorder().takePath();
        // The sound flows in step with the clock (a block a little late included): the take goes on.
        flow(1.0);
        h.clock.advance(0.1);
        flow(1.0);
        EXPECT_TRUE(told.empty());
        ASSERT_EQ(recorder().takePath(), first);
        gap.gap();
        flow(1.0);
        ASSERT_EQ(told.size(), 1u) << "no gap is spliced into the take";
        EXPECT_NE(told[0].first.find("sound stopped"), std::string::npos);
        EXPECT_TRUE(told[0].second) << "what came before is kept";
        ASSERT_TRUE(recorder().isRecordingAudio()) << "the sound that returned is in a new take";
        const fs::path second = recorder().takePath();
        EXPECT_NE(second, first);
        flow(1.0);
        recorder().stopRecording();
        finishTake();
        EXPECT_FALSE(recorder().isRecordingAudio());
        // The first take holds the two seconds before the gap (to a block a look), and nothing after it.
        const double slack = 8.0 * 512 / rate;
        EXPECT_NEAR(framesIn(first) / rate, 2.0, slack);
        // The second take holds the sound after the gap, less what came before it was begun (two looks at most).
        EXPECT_GE(framesIn(second) / rate, 2.0 - 2 * Recorder::kWatchSeconds - slack);
        EXPECT_LE(framesIn(second) / rate, 2.0 + slack);
        settleLoad();
    }
}

// A busy machine holds the engine up: for 0.8 s no block comes, then the server hands over what it kept, in a
// burst, each block told when it was captured. Nothing was lost, so the take goes on as one and tells nothing.
TEST_F(RecordAndPlay, SoundThatComesLateButWholeIsNoGap) {
    std::vector<std::string> told;
    recorder().onTakeFailed = [&](const std::string& reason, bool) { told.push_back(reason); };
    const double rate = AppHarness::kRate;
    constexpr int kBlock = 512;
    const auto wait = [&](double seconds) {
        h.clock.advance(seconds);
        h.scheduler.advance(seconds);
    };
    const auto flow = [&](double seconds) {
        for (double done = 0.0; done < seconds - 1e-9; done += Recorder::kWatchSeconds) {
            h.play(440.0, Recorder::kWatchSeconds, 0.3f, kBlock);
            wait(Recorder::kWatchSeconds);
        }
    };
    ASSERT_TRUE(recorder().startRecordingMic());
    const fs::path take = recorder().takePath();
    const std::uint64_t first = h.device.framePosition();
    flow(1.0);
    constexpr double kHeld = 0.8;
    for (int look = 0; look < 3; ++look)
        wait(Recorder::kWatchSeconds);
    wait(kHeld - 3 * Recorder::kWatchSeconds);
    for (double late = kHeld; late > 1e-9; late -= kBlock / rate) {
        h.device.setLatencies(late, 0.0);
        h.play(440.0, kBlock / rate, 0.3f, kBlock);
    }
    h.device.setLatencies(0.0, 0.0);
    flow(1.0);
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(recorder().takePath(), take) << "the take was cut";
    const std::uint64_t played = h.device.framePosition() - first;
    recorder().stopRecording();
    finishTake();
    EXPECT_NEAR(static_cast<double>(framesIn(take)), static_cast<double>(played), kBlock) << "sound was lost";
    settleLoad();
}

// Record is pressed, and later Stop, while the engine is held up and the server keeps the input meanwhile: the
// take holds the sound between the presses (and the sound on its way at each), not the backlog that came in
// before its start, and not less than what was captured until its stop.
TEST_F(RecordAndPlay, ATakeStartedAndStoppedDuringBacklogsHoldsTheSoundBetweenItsPresses) {
    const double rate = AppHarness::kRate;
    constexpr int kBlock = 512;
    const auto wait = [&](double seconds) {
        h.clock.advance(seconds);
        h.scheduler.advance(seconds);
    };
    // The engine held up for `seconds`, with `press` at its end; then the burst, each block told when it was
    // captured.
    const auto heldUp = [&](double seconds, const std::function<void()>& press) {
        wait(seconds);
        press();
        for (double late = seconds; late > 1e-9; late -= kBlock / rate) {
            h.device.setLatencies(late, 0.0);
            h.play(440.0, kBlock / rate, 0.3f, kBlock);
        }
        h.device.setLatencies(0.0, 0.0);
    };
    h.play(440.0, 0.5, 0.3f, kBlock);
    wait(0.5);
    fs::path take;
    heldUp(0.6, [&] {
        ASSERT_TRUE(recorder().startRecordingMic());
        take = recorder().takePath();
    });
    const std::uint64_t between = h.device.framePosition();
    for (int look = 0; look < 4; ++look) {
        h.play(440.0, Recorder::kWatchSeconds, 0.3f, kBlock);
        wait(Recorder::kWatchSeconds);
    }
    // The stop comes as the next hold-up ends: what that holds is the take's too. From 50 ms before the start to
    // 50 ms before the stop is as long as from the first burst's end to the second's.
    heldUp(0.6, [&] { recorder().stopRecording(); });
    h.play(440.0, 0.1, 0.3f, kBlock);
    const auto played = static_cast<double>(h.device.framePosition() - between) - 0.1 * rate;
    finishTake();
    EXPECT_NEAR(static_cast<double>(framesIn(take)), played, 2 * kBlock);
    settleLoad();
}

// What the user is told of a gap: while the next take waits, that the take was interrupted; once it records, that
// the take went on in a new one, in place of the first words. Never that a recording failed while one runs.
struct RecordingPresenter final : AppPresenter {
    std::vector<AppAlert> alerts, withdrawn;
    void showAlert(const AppAlert& alert) override { alerts.push_back(alert); }
    void withdrawAlert(const AppAlert& alert) override { withdrawn.push_back(alert); }
    void showTip(const QString&) override {}
};

struct RecordAndPlayTold : RecordAndPlay {
    RecordingPresenter presenter;
    void SetUp() override {
        h.presenter = &presenter;
        RecordAndPlay::SetUp();
    }
};

// A take the writer can no longer write (the disk filled) stops with that reason, also while the writer is still
// closing it: it is no gap in the sound, and no new take begins. The file size limit stands in for a full disk.
TEST_F(RecordAndPlay, AWriteThatFailsStopsTheTakeWithItsReasonAndNoNewTakeBegins) {
    std::vector<std::pair<std::string, bool>> told;
    recorder().onTakeFailed = [&](const std::string& reason, bool kept) { told.emplace_back(reason, kept); };
    ASSERT_TRUE(recorder().startRecordingMic());
    const fs::path take = recorder().takePath();
    for (int look = 0; look < 4; ++look) {
        h.play(440.0, Recorder::kWatchSeconds);
        h.clock.advance(Recorder::kWatchSeconds);
        h.scheduler.advance(Recorder::kWatchSeconds);
    }
    auto& looper = app->writableObjects().recordLooper();
    // What was played is on the disk (a second of mono floats); from here on the take's file can't grow.
    const auto written = static_cast<std::uintmax_t>(AppHarness::kRate * sizeof(float));
    for (int i = 0; i < 500 && fs::file_size(take) < written; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit full = before;
    full.rlim_cur = static_cast<rlim_t>(fs::file_size(take));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // One block, which the writer fails to write; none after it yet.
    h.play(440.0, kBlockSeconds);
    for (int i = 0; i < 500 && looper.lastRecordError().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(looper.lastRecordError().empty()) << "the write did not fail";

    // The next look comes before the audio side has passed the take's end to the writer.
    h.clock.advance(Recorder::kWatchSeconds);
    h.scheduler.advance(Recorder::kWatchSeconds);
    for (int look = 0; look < 8; ++look) {
        h.play(440.0, Recorder::kWatchSeconds);
        h.clock.advance(Recorder::kWatchSeconds);
        h.scheduler.advance(Recorder::kWatchSeconds);
    }
    finishTake();
    settleLoad();
    EXPECT_FALSE(recorder().isRecordingAudio()) << "a new take began after the failed one";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first.find("sound stopped"), std::string::npos) << told[0].first;
    EXPECT_EQ(told[0].first, looper.lastRecordError());
    EXPECT_TRUE(told[0].second) << "what was written is kept";
    EXPECT_GT(framesIn(take) / AppHarness::kRate, 0.9);
}

TEST_F(RecordAndPlayTold, AGapIsToldAsAnInterruptionAndTheNewTakeReplacesTheWords) {
    ASSERT_TRUE(recorder().startRecordingMic());
    const auto flow = [&](double seconds) {
        for (double done = 0.0; done < seconds - 1e-9; done += Recorder::kWatchSeconds) {
            h.play(440.0, Recorder::kWatchSeconds);
            // As in the test before: the writer is given the time a look leaves it to close the ended take.
            if (!recorder().isRecordingAudio()) {
                EXPECT_TRUE(app->writableObjects().recordLooper().waitUntilIdle(5.0));
            }
            h.clock.advance(Recorder::kWatchSeconds);
            h.scheduler.advance(Recorder::kWatchSeconds);
        }
    };
    flow(1.0);
    presenter.alerts.clear();
    auto& engine = app->writableObjects().engine();
    engine.stop();
    ASSERT_TRUE(engine.start(true)) << engine.lastError();
    flow(Recorder::kWatchSeconds);
    ASSERT_FALSE(presenter.alerts.empty());
    const AppAlert interrupted = presenter.alerts.front();
    EXPECT_EQ(interrupted.title, QStringLiteral("Recording Interrupted"));
    EXPECT_TRUE(interrupted.message.contains(QStringLiteral("kept"))) << interrupted.message.toStdString();
    flow(1.0);
    ASSERT_TRUE(recorder().isRecordingAudio());
    ASSERT_EQ(presenter.withdrawn.size(), 1u);
    EXPECT_EQ(presenter.withdrawn.front(), interrupted);
    EXPECT_EQ(presenter.alerts.back().title, QStringLiteral("Recording Resumed"));
    for (const AppAlert& a : presenter.alerts)
        EXPECT_FALSE(a.title.contains(QStringLiteral("failed"), Qt::CaseInsensitive)) << a.title.toStdString();
    recorder().stopRecording();
    finishTake();
    settleLoad();
}

// A take is in the practice diary from its start, and its length there follows it, so that one the program never
// saw stop is counted too; two takes are two rows, each with its own length.
TEST_F(RecordAndPlay, ATakeIsInTheDiaryFromItsStartAndItsLengthFollowsIt) {
    StatsManager& stats = app->writableStatsManager();
    const auto recorded = [&] {
        RecStatsAggrResults r;
        EXPECT_TRUE(stats.queryRecordingSummary(r, 0, 0));
        return r;
    };
    ASSERT_TRUE(recorder().startRecordingMic());
    EXPECT_EQ(recorded().count, 1);
    EXPECT_EQ(recorded().totalDuration, 0.0);
    for (int i = 0; i < 24; ++i) {  // six seconds
        h.play(440.0, Recorder::kWatchSeconds);
        h.clock.advance(Recorder::kWatchSeconds);
        h.scheduler.advance(Recorder::kWatchSeconds);
    }
    EXPECT_EQ(recorded().count, 1);
    EXPECT_GE(recorded().totalDuration, Recorder::kDiarySeconds);
    recorder().stopRecording();
    finishTake();
    EXPECT_EQ(recorded().count, 1);
    EXPECT_NEAR(recorded().totalDuration, 6.0, 0.01);
    recordTake(0.5);
    EXPECT_EQ(recorded().count, 2);
}

}  // namespace
}  // namespace ov::test
