/*
 * Checks that a frozen audio history can be saved as a WAV file with the right samples, format and
 * name. The fixture feeds a 440 Hz tone through a fake device, freezes the history and waits until
 * the detector's count stops growing; the tests start from that state. A save hands back its path
 * while the file is still being written, so the tests that inspect contents poll the disk first.
 * Device, clock and scheduler are moved by hand, whereas the background threads run in real time,
 * which is why the waits mix both kinds of time.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>

#include "app/transport/HistorySaver.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/Recorder.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"

namespace {

namespace fs = std::filesystem;
using ov::HistorySaver;
using ov::RecorderMode;
using ov::test::AppHarness;

// Takes the sine's phase from the device's frame position, so a second call carries the tone on
// without a jump. Only whole blocks are fed, which rounds the time up to the next 512 frames. The
// clock moves by the same amount as the sound to keep the two in step.
void feed(AppHarness& h, double hz, double seconds) {
    constexpr int kBlock = 512;
    const int channels = h.device.info().inputChannels;
    std::vector<float> block;
    for (double done = 0; done < seconds; done += double(kBlock) / AppHarness::kRate) {
        const std::uint64_t start = h.device.framePosition();
        block.assign(static_cast<std::size_t>(kBlock * channels), 0.0f);
        for (int i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / AppHarness::kRate;
            const auto v = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * hz * t));
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(i * channels + c)] = v;
        }
        h.device.step(kBlock, block);
        h.clock.advance(double(kBlock) / AppHarness::kRate);
    }
}

struct Wav {
    // Zeroed because sf_open expects the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    std::vector<short> samples;
};

/// The saved file as the sound-file library reads it, once the background write has put it in place.
Wav readWhenWritten(const fs::path& path) {
    Wav w;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::error_code ec;
        // On failure file_size returns the largest uintmax_t, which also passes the size test;
        // without the check of ec a file not there yet would end the wait.
        if (fs::file_size(path, ec) > 44 && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    // sf_read_short counts single samples rather than frames, hence frames times channels.
    w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
    sf_read_short(f, w.samples.data(), static_cast<sf_count_t>(w.samples.size()));
    sf_close(f);
    return w;
}

class SaveSession : public ::testing::Test {
protected:
    void SetUp() override {
        h.clock.set(50.0);
        app = &h.launch();
        feed(h, 440, 3.0);
        // History mode has to come before the freeze: a freeze outside it does not set the
        // recorder to save the history.
        history().setAudioHistoryMode(true);
        history().setHistoryFrozen(true);
        // Wait for the detector's thread to take in what was fed.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // No count can equal -1, so at least two readings are taken. Two equal readings above
        // zero, 50 ms apart, mean the detector has caught up; a count still at zero keeps waiting.
        std::int64_t last = -1;
        while (std::chrono::steady_clock::now() < giveUp) {
            const std::int64_t now = app->mainTuner().sampleHistoryHeld();
            if (now == last && now > 0) break;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ov::HistoryTransport& history() { return app->plotTransport(); }
    HistorySaver& saver() { return app->historySaver(); }
    const QuilAudio::AudioTuner& detector() { return app->mainTuner(); }

    AppHarness h;
    // Borrowed from launch(), and null until SetUp has run, so the accessors above can't be used
    // before that.
    ov::TunerAppDelegate* app = nullptr;
};

TEST_F(SaveSession, FreezingInHistoryModeSetsTheRecorderToSaveTheHistoryAndResumingClosesIt) {
    EXPECT_EQ(app->globals().session.avMode, RecorderMode::FrozenHistory);
    history().setHistoryFrozen(false);
    EXPECT_EQ(app->globals().session.avMode, RecorderMode::Closed);
    // A freeze outside history mode (the waveform view's) leaves the recorder alone.
    history().setAudioHistoryMode(false);
    // Microphone differs from both modes a freeze or a resume would set, so any interference would
    // show.
    app->globals().session.avMode.set(RecorderMode::Microphone);
    history().setHistoryFrozen(true);
    EXPECT_EQ(app->globals().session.avMode, RecorderMode::Microphone);
}

TEST_F(SaveSession, TheWholeHistoryIsSavedAsSixteenBitMonoAtTheDetectorsRate) {
    const std::int64_t held = detector().sampleHistoryHeld();
    ASSERT_GT(held, AppHarness::kRate);
    const fs::path path = saver().saveRecordedHistory();
    ASSERT_FALSE(path.empty()) << saver().lastError();
    EXPECT_EQ(path.parent_path(), app->recorder().sessionFolder());
    // rfind with position 0 matches only at the start of the name, so this is a prefix test.
    EXPECT_EQ(path.filename().string().rfind("Session_", 0), 0u) << path;
    const Wav w = readWhenWritten(path);
    EXPECT_EQ(w.info.channels, 1);
    EXPECT_EQ(w.info.samplerate, static_cast<int>(detector().sampleRate()));
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(w.info.frames, held);
    // The tone fed in: 440 rising zero crossings a second over its last two seconds.
    const std::size_t from = w.samples.size() - static_cast<std::size_t>(2 * w.info.samplerate);
    int rising = 0;
    for (std::size_t i = from + 1; i < w.samples.size(); ++i)
        if (w.samples[i - 1] < 0 && w.samples[i] >= 0) ++rising;
    EXPECT_NEAR(rising, 880, 2);
}

TEST_F(SaveSession, TheLoopRangeChoosesTheSamples) {
    const double rate = static_cast<float>(detector().sampleRate());
    const std::int64_t held = detector().sampleHistoryHeld();
    struct Case {
        double start, end;
        std::int64_t frames;
    };
    // Each end is cut to a whole sample before subtracting. At a rate of 44100.5 the first case
    // gives 88201 - 44100 = 44101 frames, while cutting the one-second difference itself would
    // give 44100.
    const Case cases[] = {
        {1.0, 2.0, static_cast<std::int64_t>(2.0 * rate) - static_cast<std::int64_t>(1.0 * rate)},
        {1000.0, 2000.0, 1},  // beyond what is held: the last sample alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const auto r = HistorySaver::rangeFor(held, rate, c.start, c.end);
        // The range is half-open: for the case past the end, first is held - 1 and end is held,
        // one frame in all.
        EXPECT_EQ(r.end - r.first, c.frames);
        if (c.start > 100) {
            EXPECT_EQ(r.first, held - 1);
        }
    }
    // The history becomes playable (as a take of its own) once sought; its load, which opens the file on the
    // player's own thread in real time, settles before the loop is set.
    history().locate(0.0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        // Runs the scheduled work, while the sleep below gives the player's thread real time. The
        // wait asks for more than 2.0 s so that the loop set next fits inside the take.
        h.scheduler.advance(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (!(history().duration() > 2.0) && std::chrono::steady_clock::now() < giveUp);
    history().setLoop(1.0, 2.0);
    ASSERT_NEAR(history().loopEnd() - history().loopStart(), 1.0, 1e-6);
    const fs::path path = saver().saveRecordedHistoryAs("Looped");
    ASSERT_FALSE(path.empty()) << saver().lastError();
    EXPECT_EQ(readWhenWritten(path).info.frames, cases[0].frames);
}

TEST_F(SaveSession, ATypedNameIsOneSafeWavNameAndNamesInUseGetAHashEach) {
    const fs::path folder = app->recorder().sessionFolder();
    struct Case {
        const char* typed;
        const char* saved;  // null: any name of the folder's own that the listing shows
    };
    // The order matters, since all cases save into one folder. The third finds Scales.wav and
    // Scales#.wav taken and gets a second hash; its typed extension is not doubled. Etude.WAV
    // shows that an extension in capitals is accepted and kept.
    const Case cases[] = {
        {"Scales", "Scales.wav"},   {"Scales", "Scales#.wav"}, {"Scales.wav", "Scales##.wav"},
        {"Etude.WAV", "Etude.WAV"}, {"../up", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path path = saver().saveRecordedHistoryAs(QString::fromUtf8(c.typed));
        ASSERT_FALSE(path.empty()) << saver().lastError();
        EXPECT_EQ(path.parent_path(), folder);
        if (c.saved) {
            EXPECT_EQ(path.filename().string(), c.saved);
        } else {
            EXPECT_NE(path.filename().string().front(), '.') << path;
        }
        // Reading the file back also waits for it to be on disk before the next name is tried.
        EXPECT_GT(readWhenWritten(path).info.frames, 0);
    }
    EXPECT_FALSE(fs::exists(folder.parent_path() / "up.wav"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "up"));
    // Nothing usable is left of a name made of dots alone, so the save is refused with an empty
    // path.
    EXPECT_TRUE(saver().saveRecordedHistoryAs("...").empty());
}

TEST_F(SaveSession, StartingATakeReturnsToLiveInput) {
    // SetUp left the history frozen and in history mode, so both flags checked below have to
    // change.
    ASSERT_TRUE(app->recorder().startRecordingMic());
    EXPECT_FALSE(history().isHistoryFrozen());
    EXPECT_FALSE(history().isAudioHistory());
    app->recorder().stopRecording();
}

}  // namespace
