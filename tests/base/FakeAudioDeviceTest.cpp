/*
 * Runs the fake audio device through starts, hand-made blocks and failures, and checks both sides
 * of the stream. A test passes a request and a callback to start, then calls step or stepBlocks,
 * which run the callback and hand back the interleaved output it wrote. What the device told the
 * callback is read from the callback's own records of times, input and failure text. Those records
 * outlive a stream, so a callback used for a second start keeps the earlier entries. A step yields
 * output just while the stream runs, so the order of start, step and failure matters.
 */
#include "base/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "base/Clock.h"

namespace {

using ov::AudioBlockTime;
using ov::AudioStreamRequest;
using ov::FakeAudioDevice;

/// Doubles its first input channel into every output channel and remembers what it was told.
class Doubler final : public ov::AudioCallback {
public:
    void process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                 const AudioBlockTime& time) noexcept override {
        // One entry is added per block, so the size of this list also counts the calls made to the
        // callback.
        times.push_back(time);
        sawInput = input != nullptr;
        // Samples are interleaved, so frame f of channel c sits at f * outputChannels + c. With
        // mono input, 0.2 in frame 1 becomes 0.4 in output[2] and output[3]. The constant 0.5
        // marks a block that ran without input, and can't be taken for silence.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < outputChannels; ++c)
                output[f * outputChannels + c] = input ? 2.0f * input[f * inputChannels] : 0.5f;
    }
    void streamFailed(const std::string& reason) override { failure = reason; }

    std::vector<AudioBlockTime> times;
    bool sawInput = false;
    std::string failure;
};

TEST(FakeAudioDevice, StepsTheCallbackWithTheTestsInputOnOneTimeline) {
    FakeAudioDevice device;
    device.setPreferredSampleRate(44100);
    device.setLatencies(0.004, 0.012);
    device.setStartHostTime(100.0);
    Doubler callback;
    std::string error;
    // A sample rate of 0 leaves the choice to the device, which answers with the preferred 44100
    // set above.
    ASSERT_TRUE(
        device.start({.sampleRate = 0, .bufferFrames = 127, .inputChannels = 1, .outputChannels = 2}, callback, error))
        << error;
    EXPECT_EQ(device.info().sampleRate, 44100);
    EXPECT_EQ(device.info().bufferFrames, 127);
    EXPECT_EQ(device.info().inputChannels, 1);

    const std::vector<float> input = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    const std::vector<int> blocks = {2, 3};
    // The blocks take 2 + 3 = 5 frames, which uses up the five mono samples, and both blocks'
    // stereo output comes back joined as 10 values.
    const std::vector<float> output = device.stepBlocks(blocks, input);
    EXPECT_EQ(output, (std::vector<float>{0.2f, 0.2f, 0.4f, 0.4f, 0.6f, 0.6f, 0.8f, 0.8f, 1.0f, 1.0f}));
    ASSERT_EQ(callback.times.size(), 2u);
    // The second block starts after the 2 frames of the first, so its host time is the start time
    // plus 2 / 44100 s, about 45 microseconds.
    EXPECT_EQ(callback.times[1].framePosition, 2u);
    EXPECT_DOUBLE_EQ(callback.times[1].hostTime, 100.0 + 2.0 / 44100.0);
    EXPECT_EQ(callback.times[1].outputLatency, 0.012);
    EXPECT_EQ(callback.times[1].inputLatency, 0.004);
    // Four mono frames need four samples. Five are passed, and the mismatch throws instead of
    // dropping one.
    EXPECT_THROW(device.step(4, input), std::invalid_argument);

    // With a clock attached, host time follows the clock: 7.0 + 0.5 = 7.5. The last entry is read
    // because the callback still holds the first device's blocks.
    ov::ManualClock clock(7.0);
    FakeAudioDevice clocked(&clock);
    ASSERT_TRUE(clocked.start({}, callback, error));
    clock.advance(0.5);
    clocked.step(16);
    EXPECT_EQ(callback.times.back().hostTime, 7.5);
}

TEST(FakeAudioDevice, UnfilledOutputShowsAsNaN) {
    struct Lazy final : ov::AudioCallback {
        void process(const float*, int, float* output, int, int, const AudioBlockTime&) noexcept override {
            output[0] = 0.0f;
        }
    } lazy;
    FakeAudioDevice device;
    std::string error;
    ASSERT_TRUE(device.start({}, lazy, error));
    const std::vector<float> output = device.step(4);
    // The default request opens two output channels, so 4 frames give 8 samples. Just the first
    // was written; the NaN in the next one exposes a callback that leaves part of its buffer
    // unfilled.
    ASSERT_EQ(output.size(), 8u);
    EXPECT_EQ(output[0], 0.0f);
    EXPECT_TRUE(std::isnan(output[1]));
}

TEST(FakeAudioDevice, DevicesFailuresAndStops) {
    FakeAudioDevice device;
    int listChanges = 0;
    device.setDeviceListChangedHandler([&] { ++listChanges; });
    Doubler callback;
    std::string error;

    // The prepared failure is used up by one start: the next one fails for its own reason, the
    // unknown device id.
    device.failNextStart("server refused");
    EXPECT_FALSE(device.start({}, callback, error));
    EXPECT_EQ(error, "server refused");
    EXPECT_FALSE(device.running());
    EXPECT_TRUE(device.step(8).empty());

    EXPECT_FALSE(device.start({.outputDeviceId = "hdmi"}, callback, error));
    EXPECT_NE(error.find("hdmi"), std::string::npos);

    // Without a microphone the output still plays.
    device.setInputDevices({});
    EXPECT_EQ(listChanges, 1);
    ASSERT_TRUE(device.start({.inputChannels = 1}, callback, error)) << error;
    EXPECT_EQ(device.info().inputChannels, 0);
    EXPECT_EQ(device.step(3), std::vector<float>(6, 0.5f));
    EXPECT_FALSE(callback.sawInput);

    device.failStream("device unplugged");
    EXPECT_EQ(callback.failure, "device unplugged");
    EXPECT_FALSE(device.running());
    const std::size_t blocks = callback.times.size();
    EXPECT_TRUE(device.step(8).empty());
    EXPECT_EQ(callback.times.size(), blocks) << "no callback after the stream stopped";

    device.setOutputDevices({});
    EXPECT_FALSE(device.start({}, callback, error));
    // Four starts were tried, and the single successful one is counted.
    EXPECT_EQ(device.startCount(), 1);
}

}  // namespace
