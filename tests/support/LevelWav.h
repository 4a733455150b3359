#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace ov::test {

/// A 16-bit 44.1 kHz WAVE of `seconds` at a constant `level` on every channel, written by the sound-file library:
/// a fixture whose every sample is known, so fades and cuts show in it exactly. False when it can't be written.
inline bool writeLevelWav(const std::filesystem::path& path, double seconds, int channels = 1, float level = 0.5f) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const auto frames = static_cast<sf_count_t>(seconds * 44100);
    const std::vector<float> samples(static_cast<std::size_t>(frames * channels), level);
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

/// A 16-bit mono WAVE of a sine of `hz` at `amplitude`, `seconds` long at `rate`, written by the sound-file
/// library. False when it can't be written.
inline bool writeToneWav(const std::filesystem::path& path, double hz, double seconds, int rate = 48000,
                         double amplitude = 0.4) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (sf_count_t i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

}  // namespace ov::test
