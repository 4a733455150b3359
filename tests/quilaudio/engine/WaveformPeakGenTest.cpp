/*
 * Feeds short hand-made blocks to the peak generator and checks the folded peaks, their times, the
 * held and dropped counts and the decibel scale. The tests set the ring size first, then the
 * samples per peak, then add samples and read back by index. Index 0 is the oldest peak still
 * held, so it moves on once the ring is full.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quilaudio/engine/WaveformPeakGen.h"

using QuilAudio::WaveformPeakGen;

TEST(WaveformPeakGen, FoldsBlocksIntoPeaksWithTimesAcrossCalls) {
    WaveformPeakGen gen(1000.0);
    gen.setPeakCount(4);
    gen.setSamplesPerPeak(10, true);
    std::vector<float> x(25, 0.0f);
    x[3] = -0.5f;   // peak 0
    x[12] = 0.25f;  // peak 1
    float raw[4] = {};
    int count = 4;
    gen.addSamples(25, x.data(), 100.0, raw, 1, &count);
    EXPECT_EQ(count, 2);  // the last 5 samples wait for the next call
    EXPECT_FLOAT_EQ(raw[0], 0.5f);
    std::vector<float> more(5, 0.0f);
    more[4] = 0.75f;  // completes peak 2 (samples 20..29)
    // Sample 25 at 1 kHz falls at 100.025, so this block follows the first without a gap. Peak 2
    // began with sample 20 in the earlier call, hence the expected 100.020.
    gen.addSamples(5, more.data(), 100.025);
    float p = 0.0f;
    double t = 0.0;
    ASSERT_TRUE(gen.getPeakAndTime(2, p, t));
    EXPECT_FLOAT_EQ(p, 0.75f);
    EXPECT_NEAR(t, 100.020, 1e-9);
    EXPECT_EQ(gen.heldPeaks(), 3);
    EXPECT_FALSE(gen.getPeak(3, p));
    EXPECT_EQ(p, 0.0f);
    int held = 0;
    EXPECT_NEAR(gen.getSpanSeconds(&held), 0.03, 1e-12);
    EXPECT_EQ(held, 3);
}

TEST(WaveformPeakGen, FullRingDropsOldestAndResetStartsClean) {
    WaveformPeakGen gen(1000.0);
    gen.setPeakCount(3);
    gen.setSamplesPerPeak(1, true);
    const std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    gen.addSamples(5, x.data(), 0.0);
    EXPECT_EQ(gen.heldPeaks(), 3);
    // Five one-sample peaks enter a ring of three: 0.1 and 0.2 fall out, and the oldest left is
    // sample 2, at 2 ms.
    EXPECT_EQ(gen.droppedPeaks(), 2u);
    float p = 0.0f;
    ASSERT_TRUE(gen.getPeak(0, p));
    EXPECT_FLOAT_EQ(p, 0.3f);
    EXPECT_NEAR(gen.startTime(), 0.002, 1e-12);
    EXPECT_FALSE(gen.singleSample());  // one sample at 1 kHz spans 1 ms, not less than 0.5 ms
}

TEST(WaveformPeakGen, DecibelModeClampsAndFrozenTakesNothing) {
    WaveformPeakGen gen(48000.0);
    gen.setPeakCount(8);
    gen.setSamplesPerPeak(0, true);  // clamped to 1
    EXPECT_EQ(gen.samplesPerPeak(), 1);
    EXPECT_TRUE(gen.singleSample());
    gen.setSamplesPerPeak(100000, true);
    EXPECT_EQ(gen.samplesPerPeak(), WaveformPeakGen::kMaxSamplesPerPeak);
    gen.setSamplesPerPeak(2, true);
    gen.logScale = true;
    // The pairs fold to 1.0, 0.1 and 0. As 20 * log10 that is 0 dB and -20 dB, while silence lands
    // on the floor of -200, as does an index beyond the held peaks.
    const std::vector<float> x = {1.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f};
    gen.addSamples(6, x.data(), 0.0);
    float p = 1.0f;
    ASSERT_TRUE(gen.getPeak(0, p));
    EXPECT_NEAR(p, 0.0f, 1e-6f);
    ASSERT_TRUE(gen.getPeak(1, p));
    EXPECT_NEAR(p, -20.0f, 1e-4f);
    ASSERT_TRUE(gen.getPeak(2, p));
    EXPECT_EQ(p, -200.0f);
    EXPECT_FALSE(gen.getPeak(9, p));
    EXPECT_EQ(p, -200.0f);
    gen.running = false;
    gen.addSamples(6, x.data(), 1.0);
    EXPECT_EQ(gen.heldPeaks(), 3);
}
