#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "app/media/PlotFeed.h"
#include "app/transport/HistoryTransport.h"
#include "app/transport/PlaybackTransport.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "support/app/AppHarness.h"

namespace {

using ov::test::AppHarness;

/// Feeds `seconds` of a sine (0 Hz: silence) as a device would, the host clock moving with every block.
void feed(AppHarness& h, double hz, double seconds) {
    constexpr int kBlock = 512;
    const int channels = h.device.info().inputChannels;
    std::vector<float> block;
    for (double done = 0; done < seconds; done += double(kBlock) / AppHarness::kRate) {
        const std::uint64_t start = h.device.framePosition();
        block.assign(static_cast<std::size_t>(kBlock * channels), 0.0f);
        for (int i = 0; hz > 0 && i < kBlock; ++i) {
            const double t = static_cast<double>(start + static_cast<std::uint64_t>(i)) / AppHarness::kRate;
            const auto v = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * hz * t));
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(i * channels + c)] = v;
        }
        h.device.step(kBlock, block);
        h.clock.advance(double(kBlock) / AppHarness::kRate);
    }
}

TEST(PlotHistory, ThePitchLinesUpWithThePeaksAndAFrozenHistoryPlaysFromItsOldestPeak) {
    AppHarness h;
    h.clock.set(50.0);
    ov::TunerAppDelegate& app = h.launch();
    feed(h, 0, 1.0);
    const double toneStart = h.clock.now();
    feed(h, 440, 2.0);
    feed(h, 0, 1.0);

    const auto data = app.plotFeed().snapshot();
    const ov::PeakSeries& peaks = data->history;
    ASSERT_GT(peaks.held(), 0);
    // The first loud peak and the first pitched step of the track lie within a detector's frame of each other
    // and of when the tone began.
    double loud = 0, pitched = 0;
    for (int k = 0; k < peaks.held() && loud == 0; ++k)
        if (peaks.values[static_cast<std::size_t>(k)] > 0.1f) loud = peaks.times[static_cast<std::size_t>(k)];
    for (const auto& step : data->pitch.steps)
        if (pitched == 0 && std::fabs(step.pitch - 69.0f) < 0.1f) pitched = step.time;
    ASSERT_GT(loud, 0);
    ASSERT_GT(pitched, 0);
    EXPECT_NEAR(loud, toneStart, 0.02);
    EXPECT_NEAR(pitched, toneStart, 0.15);
    // In the middle of the tone the track reads A4 at the peaks' own times.
    QuilAudio::PitchTrackEntry e;
    ASSERT_TRUE(data->pitch.at(toneStart + 1.0, e));
    EXPECT_NEAR(e.pitch, 69.0f, 0.05f);

    ov::HistoryTransport& history = app.plotTransport();
    history.setAudioHistoryMode(true);
    history.setHistoryFrozen(true);
    const int held = app.plotFeed().snapshot()->history.held();
    feed(h, 440, 1.0);
    EXPECT_EQ(app.plotFeed().snapshot()->history.held(), held);

    // Seeking makes the history a take whose time 0 is the oldest peak, as long as the peaks cover.
    history.locate(0.5);
    EXPECT_TRUE(history.lastError().empty()) << history.lastError();
    ASSERT_TRUE(std::filesystem::exists(history.historyFile()));
    const double samples = double(held) * 256;
    const auto bytes = static_cast<double>(std::filesystem::file_size(history.historyFile()));
    EXPECT_GE(bytes, samples * 4);
    EXPECT_LE(bytes, samples * 4 + 4 * 4096);
    EXPECT_FALSE(history.showsRecording());
    history.startPlaying();
    EXPECT_TRUE(history.isPlayingAudio());

    // Resuming stops the playback and the history grows again.
    history.setHistoryFrozen(false);
    history.setAudioHistoryMode(false);
    EXPECT_FALSE(history.isPlayingAudio());
    feed(h, 440, 0.5);
    EXPECT_GT(app.plotFeed().snapshot()->history.held(), held);
    EXPECT_FALSE(app.transport().currentLoadedFilename().has_value());
}

}  // namespace
