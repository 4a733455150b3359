// Builds both caches of a stereo take, once one minute and once ten minutes long, and prints the time of the long
// one and the growth of the peak memory between the two beside their targets.

#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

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
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
