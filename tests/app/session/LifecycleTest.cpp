/*
 * Checks when the audio engine is kept or stopped, and what is saved, as the program loses the
 * focus, is minimised, comes back or quits. Lifecycle acts through hooks, and the fixture's hooks
 * write into one list of calls, so the tests compare the order of the steps as well as their
 * number. What the hooks report is set through the fixture's plain fields, and timers run only
 * when a test advances the scheduler. The quitting test adds a real looper and a second thread in
 * the part of the audio callback.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "../media/QtApp.h"
#include "app/Lifecycle.h"
#include "base/Clock.h"
#include "base/Scheduler.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"

namespace ov {
namespace {

/// Host time that moves with the timers, so each tick reads its own time.
struct SchedulerClock final : Clock {
    explicit SchedulerClock(const ManualScheduler& s) : scheduler(s) {}
    double now() const noexcept override { return scheduler.now(); }
    const ManualScheduler& scheduler;
};

struct LifecycleTest : test::WithApplication, ::testing::Test {
    ManualScheduler scheduler;
    // Refers to the scheduler and so is declared after it. Members go in reverse order, which
    // destroys life first, before the looper, clock and scheduler it was given.
    SchedulerClock clock{scheduler};
    KeepAliveState state;
    bool engineRunning = true;
    bool playing = false;
    std::vector<std::string> calls;
    std::unique_ptr<QuilAudio::AudioPlayRecLooper> looper;
    std::unique_ptr<Lifecycle> life;

    // Has to run before a test touches life. The looper is passed as a plain pointer and stays
    // owned by the fixture or the caller.
    void make(QuilAudio::AudioPlayRecLooper* withLooper = nullptr) {
        Lifecycle::Hooks h;
        h.keepAliveState = [this] { return state; };
        h.engineRunning = [this] { return engineRunning; };
        h.stopEngine = [this] {
            engineRunning = false;
            calls.push_back("stopEngine");
        };
        // Notes whether a take was still running at the moment of saving, so that a wrong order
        // shows up as a different entry.
        h.saveAll = [this] { calls.push_back(looper && looper->isRecording() ? "save while recording" : "save"); };
        h.pushSession = [this] { calls.push_back("push"); };
        h.endSession = [this] { calls.push_back("end"); };
        h.startSession = [this] { calls.push_back("start"); };
        h.restoreEngine = [this] { engineRunning = true; };
        h.playing = [this] { return playing; };
        h.playbackEnded = [this] { calls.push_back("ended"); };
        life = std::make_unique<Lifecycle>(scheduler, clock, withLooper, std::move(h));
    }
    void advance(double s) { scheduler.advance(s); }
};

TEST(KeepAlive, EachReasonKeepsTheEngine) {
    // Starts from a default state for each case, so only the flags named in the case are set.
    auto with = [](auto set) {
        KeepAliveState s;
        set(s);
        return shouldKeepEngineActive(s);
    };
    EXPECT_FALSE(with([](KeepAliveState&) {}));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.backgroundAudio = true; }));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.metronomeRunning = true; }));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.watchActive = true; }));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.recordingAudio = true; }));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.allowBackgroundDrone = s.playingAnyNote = s.sustained = true; }));
    EXPECT_TRUE(with([](KeepAliveState& s) { s.allowBackgroundDrone = s.playingAnyNote = s.listening = true; }));
    // A drone needs the setting, a sounding note and sustain or listening.
    EXPECT_FALSE(with([](KeepAliveState& s) { s.playingAnyNote = s.sustained = true; }));
    EXPECT_FALSE(with([](KeepAliveState& s) { s.allowBackgroundDrone = s.sustained = true; }));
    EXPECT_FALSE(with([](KeepAliveState& s) { s.allowBackgroundDrone = s.playingAnyNote = true; }));
}

TEST_F(LifecycleTest, FocusLossOnlySaves) {
    make();
    life->focusLost();
    EXPECT_EQ(calls, std::vector<std::string>{"save"});
    EXPECT_TRUE(engineRunning);
    EXPECT_FALSE(life->sleepSentinelRunning());
}

TEST_F(LifecycleTest, MinimisedWithNothingToKeepStopsAndClosesTheSession) {
    make();
    life->enteredBackground();
    // The order matters here: the engine stops first, the save follows, and the session is closed
    // last.
    EXPECT_EQ(calls, (std::vector<std::string>{"stopEngine", "save", "end"}));
    EXPECT_FALSE(life->sleepSentinelRunning());
    life->enteredForeground();  // the closed session makes way for a new one
    EXPECT_EQ(calls.back(), "start");
    EXPECT_TRUE(engineRunning);
}

TEST_F(LifecycleTest, SentinelStopsTheEngineAfterTheMetronomeStops) {
    make();
    state.metronomeRunning = true;
    life->enteredBackground();
    EXPECT_TRUE(engineRunning);
    EXPECT_TRUE(life->sleepSentinelRunning());
    EXPECT_EQ(calls, std::vector<std::string>{"save"});  // the session goes on
    // Twice the 300 s that the sentinel allows, which shows that a running metronome keeps moving
    // the deadline.
    advance(600.0);
    EXPECT_TRUE(engineRunning);
    state.metronomeRunning = false;  // last extended at the tick at 600 s: deadline 900 s
    advance(240.0);
    life->markActivity();  // a MIDI note at 840 s carries it to the tick at 900 s: deadline 1200 s
    // 600 + 240 + 300 = 1140 s, one minute short of the deadline; the 60 s after that reach it.
    advance(300.0);
    EXPECT_TRUE(engineRunning);
    advance(60.0);
    EXPECT_FALSE(engineRunning);
    EXPECT_FALSE(life->sleepSentinelRunning());
    life->enteredForeground();  // the session lived on in the background: no new one
    // The last entry has to be something other than a start, since minimising logged a save but no
    // end.
    EXPECT_NE(calls.back(), "start");
}

TEST_F(LifecycleTest, TransportTimerReportsTheEndOnce) {
    make();
    int ended = 0;
    QObject::connect(life.get(), &Lifecycle::transportStateChanged, [&] { ++ended; });
    playing = true;
    life->startTransportTimer();
    advance(1.0);
    EXPECT_EQ(ended, 0);
    playing = false;
    // In this step the timer finds playback over and reports it; the further second would show a
    // second report.
    advance(0.1);
    advance(1.0);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(life->transportTimerRunning());
    // The hook, too, was called just once, beside the one signal counted above.
    EXPECT_EQ(calls, std::vector<std::string>{"ended"});
}

TEST_F(LifecycleTest, QuittingFinishesARunningTakeBeforeSaving) {
    QTemporaryDir dir;
    const std::filesystem::path take = std::filesystem::path(dir.path().toStdString()) / "take.wav";
    looper = std::make_unique<QuilAudio::AudioPlayRecLooper>(48000.0);
    looper->postCommand({QuilAudio::LooperCommandType::RecordStart, take.string(), {}, -1});
    // 4800 frames are 0.1 s at 48 kHz, so the five blocks below make 24000 frames.
    const std::vector<float> block(4800, 0.25f);
    for (int i = 0; i < 5; ++i)
        looper->recordSamples(block.data(), block.data(), int(block.size()));
    ASSERT_TRUE(looper->isRecording());
    make(looper.get());

    // The audio callback goes on while the program quits; it is what closes the take.
    std::atomic<bool> quit{false};
    std::thread audio([&] {
        const float frame = 0.0f;
        while (!quit.load()) {
            // Frames are fed only while no recording is asked for, so the take doesn't grow until
            // terminate asks for its end; the next call can then close it.
            if (!looper->recordRequested()) looper->recordSamples(&frame, &frame, 1);
            std::this_thread::yield();
        }
    });
    // Must not save until the other thread has closed the take, or the list would begin with "save
    // while recording".
    life->terminate();
    quit = true;
    // The thread uses quit and the looper by reference, so it has to end before they go, and
    // before the checks below read the looper.
    audio.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "push"}));
    EXPECT_FALSE(looper->isRecording());
    EXPECT_TRUE(looper->lastRecordError().empty()) << looper->lastRecordError();
    // The half second recorded (24000 frames of 32-bit floats) is in the closed file.
    ASSERT_TRUE(std::filesystem::exists(take));
    // 96000 bytes are a lower bound, since the file's header and the closing frames come on top.
    EXPECT_GE(std::filesystem::file_size(take), 24000u * 4u);
}

}  // namespace
}  // namespace ov
