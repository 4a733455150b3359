/*
 * Writes small WAV files of a known rate, channel count and length, so tests can check what is
 * read from them against exact numbers.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace ov::test {

/// A 16-bit PCM WAV of a sine (0 Hz: silence) on every channel, the header written by hand.
inline void writeWav(const std::filesystem::path& path, int rate, int channels, double seconds, double hz = 0.0) {
    // Rounded to the nearest frame, so a product just below a whole number doesn't lose one.
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    std::ofstream f(path, std::ios::binary);
    // The bytes go out in memory order, which on a little-endian machine is the order WAV wants.
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes per sample and channel: 1.5 seconds of stereo at 48000 are 72000 frames and 288000
    // bytes.
    const std::uint32_t bytes = frames * 2u * static_cast<std::uint32_t>(channels);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    // Channels are interleaved: in stereo, frame 1 of channel 1 lands at index 3.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::uint32_t>(channels) + static_cast<std::uint32_t>(c)] =
                static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

}  // namespace ov::test
