#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quilaudio/engine/AudioHistory.h"

namespace QuilAudio {
namespace {

// The history keeps the input in 16 bits: what is copied back is each sample to within half a step of 1/32767,
// a quiet one included, and what went past full scale at full scale; the span is found by its host times.
TEST(AudioHistory, GivesTheInputBackToSixteenBitsAndClipsItAtFullScale) {
    AudioHistory history;
    history.setCapacity(64);
    const std::vector<float> input = {0.0f, 0.25f, -0.5f, 3e-5f, -3e-5f, 0.99999f, 1.5f, -2.0f, -1.0f, 0.123456f};
    const double rate = 1000.0;
    history.add(input.data(), static_cast<int>(input.size()), 10.0, rate);

    std::vector<float> out;
    EXPECT_DOUBLE_EQ(history.copy(10.0, 10.0 + (static_cast<double>(input.size()) + 0.5) / rate, out), 10.0);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(out[i], std::clamp(input[i], -1.0f, 1.0f), 0.5 / 32767 + 1e-7) << "sample " << i;
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[6], 1.0f);
    EXPECT_EQ(out[7], -1.0f);

    // The later half of the span alone.
    EXPECT_DOUBLE_EQ(history.copy(10.0055, 10.0105, out), 10.005);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(out[0], 0.99999f, 0.5 / 32767 + 1e-7);
}

}  // namespace
}  // namespace QuilAudio
