// The looper at its stage of the engine's callback, driven through the fake device.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "LooperFixture.h"
#include "LooperTestFiles.h"
#include "base/FakeAudioDevice.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "support/TempDir.h"

using namespace QuilAudio;

namespace {

// Wires a fake stereo device and two loopers into a running engine. The engine is given the
// addresses of the loopers, which are declared after it and so destroyed before it; TearDown
// therefore stops the engine while they still exist.
struct EngineLooper : ::testing::Test {
    void SetUp() override {
        device.setInputDevices({{"mic", "Microphone", 2, true}});
        device.setOutputDevices({{"out", "Speakers", 2, true}});
        engine.setDevice(&device);
        // The tests compare samples with their source, so the limiter must not touch the level.
        engine.volumeLimiting = false;
        engine.setLooper(&recorder);
        engine.setFilePlayer(&player);
        engine.setupAudio();
        ASSERT_TRUE(engine.start());
    }
    void TearDown() override { engine.stop(); }

    ov::FakeAudioDevice device;
    AudioMixEngine engine;
    AudioPlayRecLooper recorder{48000.0, "recorder"};
    AudioPlayRecLooper player{48000.0, "player"};
};

}  // namespace

TEST_F(EngineLooper, RecordsTheInputThatTheDeviceDelivers) {
    ov::test::TempDir dir;
    const looper_test::Audio in = looper_test::noise(48000, 2, 48000, 11);
    LooperCommand start;
    start.type = LooperCommandType::RecordStart;
    start.path = (dir / "mic.wav").string();
    recorder.postCommand(start);
    // Uneven blocks, down to a single frame, move the block borders about. One cycle is 1960
    // frames, so 24 cycles give 47040 and the last block is cut from 1000 to 64 frames.
    const int sizes[] = {127, 256, 1, 512, 1000, 64};
    for (std::size_t at = 0, b = 0; at < in.frames(); ++b) {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(sizes[b % 6]), in.frames() - at);
        device.step(static_cast<int>(n), std::span<const float>(in.samples.data() + 2 * at, 2 * n));
        at += n;
    }
    recorder.postCommand(LooperCommand{LooperCommandType::RecordStop, {}, {}, -1});
    // One more callback runs after the stop is posted. The take must still hold exactly 48000
    // frames, so none of these 64 may end up in it.
    device.step(64);
    ASSERT_TRUE(recorder.waitUntilIdle(10.0));
    const looper_test::Audio take = looper_test::readSoundFile(dir / "mic.wav");
    ASSERT_EQ(take.frames(), in.frames());
    for (std::size_t i = 0; i < take.frames(); ++i)
        ASSERT_EQ(take.samples[i], in.samples[2 * i]) << i;  // the first input channel
}

TEST_F(EngineLooper, PlaysTheFileThroughItsLoopWithoutAGap) {
    ov::test::TempDir dir;
    const looper_test::Audio in = looper_test::sine(500.0, 1.0, 48000, 1);
    looper_test::writeSoundFile(dir / "s.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_TRUE(looper_test::load(player, (dir / "s.wav").string()));
    engine.fileLoopStartFrame = 4800.0;
    engine.fileLoopLengthFrames = 4800.0;
    engine.fileLoopEnabled = true;
    engine.setFilePlaying(true, false);
    std::vector<float> left;
    for (int block = 0; left.size() < 4800 * 4; ++block) {
        // Sizes run from 127 to 526 frames, so the loop's seam falls at changing places within a
        // block.
        const int n = 127 + (block * 61) % 400;
        // The fake device runs faster than real time; this gives the read-ahead about two seconds
        // to catch up before a block is asked for.
        for (int i = 0; i < 20000 && !player.playbackReady(n); ++i)
            usleep(100);
        const auto out = device.step(n);
        for (int i = 0; i < n; ++i)
            left.push_back(out[2 * static_cast<std::size_t>(i)]);
    }
    // The loop holds whole periods, so the output is the signal itself, on and on.
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Output frame 9600 is the first after the seam and maps back to 4800; frame 10000 maps to
        // 5200.
        const std::size_t source = i < 4800 ? i : 4800 + (i - 4800) % 4800;
        ASSERT_NEAR(left[i], in.samples[source], 1e-5) << i;
    }
    EXPECT_TRUE(engine.isFilePlaying(1));
}
