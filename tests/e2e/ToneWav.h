/*
 * Writes the header field by field and then one sample per frame, each number least significant
 * byte first whatever the machine's own order.
 */
#pragma once

// A steady sine tone as a 16-bit mono WAV file, to play into the sound server's microphone.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace ov::test {

inline void writeToneWav(const std::filesystem::path& path, double hz, double seconds, int rate = 48000,
                         double level = 0.4) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    auto le = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out.write("RIFF", 4);
    // The size counts what follows this field: 36 header bytes and two per frame, so one second at
    // 48000 gives 96036.
    le(36 + frames * 2, 4);
    out.write("WAVEfmt ", 8);
    le(16, 4), le(1, 2), le(1, 2), le(static_cast<std::uint32_t>(rate), 4), le(static_cast<std::uint32_t>(rate) * 2, 4);
    le(2, 2), le(16, 2);
    out.write("data", 4);
    le(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = level * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        // A level above 1 would not fit 16 bits; 0.4 peaks at 13106. Negative samples keep their
        // two's complement bits.
        le(static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0)), 2);
    }
}

}  // namespace ov::test
