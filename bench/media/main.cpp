// Builds both caches of a stereo take, once one minute and once ten minutes long, and prints the time of the long
// one and the growth of the peak memory between the two beside their targets. Then holds a shaking 720p camera
// still: the time a picture takes, and what it adds to a video take's share of a core.

#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/MovieWriter.h"
#include "media/VideoStabilizer.h"
#include "media/WaveformPeakGenWrap.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kTargetSeconds = 10.0;
constexpr double kMemoryTargetMiB = 8.0;

/// A sung-like line: a note every half second with vibrato, on the right a fifth above, with short gaps.
bool writeTake(const fs::path& path, int seconds) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> block(static_cast<std::size_t>(kRate) * kChannels);
    double phase[kChannels] = {};
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < kRate; ++i) {
            const double t = s + static_cast<double>(i) / kRate;
            const int note = 57 + static_cast<int>(t * 2.0) % 12;
            const bool gap = std::fmod(t, 0.5) > 0.45;
            for (int c = 0; c < kChannels; ++c) {
                const double hz =
                    440.0 * std::pow(2.0, (note + 7 * c - 69 + 0.1 * std::sin(2 * std::numbers::pi * 5 * t)) / 12.0);
                phase[c] += 2 * std::numbers::pi * hz / kRate;
                block[static_cast<std::size_t>(i * kChannels + c)] =
                    gap ? 0.0f : static_cast<float>(0.4 * std::sin(phase[c]));
            }
        }
        if (sf_writef_float(f, block.data(), kRate) != kRate) {
            sf_close(f);
            return false;
        }
    }
    return sf_close(f) == 0;
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// Seconds to build both caches of `audio`, or a negative number on failure.
double build(const fs::path& audio, const fs::path& dir) {
    ov::WaveformPeakGenWrap wrap(1);
    wrap.setTimeDecimation(150);
    const auto start = std::chrono::steady_clock::now();
    if (!wrap.generateCachedFiles(dir / "take.peak", dir / "take.pitch", {audio})) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kVideoWidth = 1280, kVideoHeight = 720;
constexpr double kVideoFps = 30.0;
constexpr double kSteadyTargetMs = 3.0;
constexpr double kSteadyShareTarget = 0.10;  // of a core, added to a take

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

/// A second of a shaking camera's pictures over a textured scene: each moved by up to 12 × 8 pixels.
std::vector<std::shared_ptr<ov::VideoFrame>> shakingPictures() {
    constexpr int kBorder = 32;
    const int sw = kVideoWidth + 2 * kBorder, sh = kVideoHeight + 2 * kBorder;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> grain(0, 40), jx(-12, 12), jy(-8, 8);
    std::vector<std::uint8_t> scene(static_cast<std::size_t>(sw * sh));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            scene[static_cast<std::size_t>(y * sw + x)] = static_cast<std::uint8_t>(
                100 + 50 * std::sin(x / 23.0) * std::cos(y / 17.0) + 30 * std::sin((x + 2 * y) / 7.0) + grain(rng));
    std::vector<std::shared_ptr<ov::VideoFrame>> pictures;
    for (int k = 0; k < static_cast<int>(kVideoFps); ++k) {
        auto frame = std::make_shared<ov::VideoFrame>(
            ov::VideoFrame::make(ov::VideoFrame::Format::Yuv420p, kVideoWidth, kVideoHeight));
        const int dx = jx(rng), dy = jy(rng);
        for (int y = 0; y < kVideoHeight; ++y)
            for (int x = 0; x < kVideoWidth; ++x)
                frame->planes[0][static_cast<std::size_t>(y * kVideoWidth + x)] =
                    scene[static_cast<std::size_t>((y + kBorder - dy) * sw + x + kBorder - dx)];
        std::fill(frame->planes[1].begin(), frame->planes[1].end(), std::uint8_t{128});
        std::fill(frame->planes[2].begin(), frame->planes[2].end(), std::uint8_t{128});
        pictures.push_back(std::move(frame));
    }
    return pictures;
}

/// Share of a core that `seconds` of a 720p30 take of `pictures` costs to write, as fast as it goes; negative on
/// failure.
double takeShare(const std::vector<std::shared_ptr<ov::VideoFrame>>& pictures, bool steady, const fs::path& movie,
                 int seconds) {
    ov::MovieWriter::Settings settings;
    settings.path = movie;
    settings.width = kVideoWidth;
    settings.height = kVideoHeight;
    settings.framesPerSecond = kVideoFps;
    settings.steady = steady;
    ov::MovieWriter writer(settings);
    std::string reason;
    if (!writer.prepare(reason) || !writer.open(1, kRate, 0.0)) return -1.0;
    const std::vector<float> sound(static_cast<std::size_t>(kRate / kVideoFps), 0.0f);
    const double before = cpuSeconds();
    for (int k = 0; k < seconds * static_cast<int>(kVideoFps); ++k) {
        // A picture of its own, stamped where it falls in the take, on pixels shared with the others.
        auto picture = std::make_shared<ov::VideoFrame>(*pictures[static_cast<std::size_t>(k) % pictures.size()]);
        picture->hostTime = k / kVideoFps;
        writer.pushFrame(picture);
        if (!writer.write(sound.data(), static_cast<std::int64_t>(sound.size()))) return -1.0;
        while (writer.queuedFrames() > ov::MovieWriter::kFrameQueue / 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!writer.close() || writer.droppedFrames() > 0) return -1.0;
    return (cpuSeconds() - before) / seconds;
}

/// Holds a shaking 720p picture still: prints the time a picture and the share of a core it adds to a take.
int steadiness(const fs::path& dir) {
    const auto pictures = shakingPictures();
    ov::VideoStabilizer steadier;
    constexpr int kRounds = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            pictures[k]->hostTime = static_cast<double>(round * pictures.size() + k) / kVideoFps;
            steadier.steady(*pictures[k]);
        }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      (kRounds * static_cast<double>(pictures.size()));
    const double plain = takeShare(pictures, false, dir / "plain.mov", 10);
    const double steady = takeShare(pictures, true, dir / "steady.mov", 10);
    if (plain < 0 || steady < 0) {
        std::fprintf(stderr, "the takes could not be written\n");
        return 1;
    }
    const double added = steady - plain;
    std::printf("holding a 1280x720 picture still: %.2f ms a picture (target < %.0f ms) %s\n", ms, kSteadyTargetMs,
                ms < kSteadyTargetMs ? "met" : "missed");
    std::printf(
        "a 720p30 take, held still: %.0f %% of a core, %+.1f %% against %.0f %% as filmed (target < %+.0f %%) %s\n",
        steady * 100, added * 100, plain * 100, kSteadyShareTarget * 100,
        added < kSteadyShareTarget ? "met" : "missed");
    return ms < kSteadyTargetMs && added < kSteadyShareTarget ? 0 : 2;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_media_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path shortTake = dir / "short.wav", longTake = dir / "long.wav";
    int rc = 0;
    if (!writeTake(shortTake, 60) || !writeTake(longTake, 600)) {
        std::fprintf(stderr, "cannot write the takes\n");
        rc = 1;
    } else {
        const double shortSeconds = build(shortTake, dir);
        const double before = peakMiB();
        const double longSeconds = build(longTake, dir);
        const double growth = peakMiB() - before;
        if (shortSeconds < 0 || longSeconds < 0) {
            std::fprintf(stderr, "building failed\n");
            rc = 1;
        } else {
            std::printf("both caches of a ten-minute stereo take: %.2f s (target < %.0f s) %s\n", longSeconds,
                        kTargetSeconds, longSeconds < kTargetSeconds ? "met" : "missed");
            std::printf("peak memory growth from a one- to a ten-minute take: %.1f MiB (target < %.0f MiB) %s\n",
                        growth, kMemoryTargetMiB, growth < kMemoryTargetMiB ? "met" : "missed");
            std::printf("peak file %.1f KiB, pitch file %.1f KiB\n", fs::file_size(dir / "take.peak") / 1024.0,
                        fs::file_size(dir / "take.pitch") / 1024.0);
            if (longSeconds >= kTargetSeconds || growth >= kMemoryTargetMiB) rc = 2;
        }
    }
    const int steady = steadiness(dir);
    if (rc == 0) rc = steady;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
