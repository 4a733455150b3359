#pragma once

// What the program plays, as the sound server's monitor of its output hears it: a take recorded with `parecord`,
// its samples, and the onsets in it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ServerProcess.h"

namespace ov::test {

constexpr int kMonitorRate = 48000;

/// The samples of a 16-bit mono WAV file that a recorder may have left without its final sizes: everything after
/// the "data" chunk's header.
inline std::vector<float> readRecording(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    for (std::size_t i = 12; i + 8 <= bytes.size();) {
        const std::string id(bytes.data() + i, 4);
        std::uint32_t size = 0;
        for (int b = 0; b < 4; ++b)
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 4 + b])) << (8 * b);
        if (id == "data") {
            for (std::size_t j = i + 8; j + 1 < bytes.size(); j += 2) {
                const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[j]) |
                                                         (static_cast<unsigned char>(bytes[j + 1]) << 8));
                samples.push_back(static_cast<float>(v) / 32768.0f);
            }
            break;
        }
        i += 8 + size + (size & 1);
    }
    return samples;
}

/// Onsets in seconds: a sample above `threshold` after at least `quietSeconds` below it.
inline std::vector<double> onsets(const std::vector<float>& x, float threshold, double quietSeconds) {
    std::vector<double> out;
    const auto quiet = static_cast<std::size_t>(quietSeconds * kMonitorRate);
    std::size_t lastLoud = 0;
    bool any = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) < threshold) continue;
        if (!any || i - lastLoud > quiet) out.push_back(static_cast<double>(i) / kMonitorRate);
        any = true;
        lastLoud = i;
    }
    return out;
}

/// The clicks of a take in which tones well below 2 kHz sound beside them: the onsets (as `onsets` finds them, at
/// a fifth of the loudest) of the take's fourth difference, which leaves a tone of 700 Hz 80 dB down and the
/// broadband attack of a click nearly whole.
inline std::vector<double> clickOnsets(const std::vector<float>& x, double quietSeconds) {
    std::vector<float> edge(x.size(), 0.0f);
    float loudest = 0.0f;
    for (std::size_t i = 4; i < x.size(); ++i) {
        // Centred on sample i - 2.
        edge[i - 2] = x[i] - 4.0f * x[i - 1] + 6.0f * x[i - 2] - 4.0f * x[i - 3] + x[i - 4];
        loudest = std::max(loudest, std::abs(edge[i - 2]));
    }
    return onsets(edge, 0.2f * loudest, quietSeconds);
}

/// Where a note of `hz` rises, given its level over time (`bandLevel` every `hopSeconds`): the time, within
/// `from`..`to` seconds, at which the level last passes half of `steady` on its way up. For an attack that
/// rises evenly that is its middle. Nothing when the level never rises through it there.
inline std::optional<double> halfRise(const std::vector<double>& level, double hopSeconds, double from, double to,
                                      double steady) {
    const auto index = [&](double t) {
        return std::min(level.size() - 1, static_cast<std::size_t>(std::max(0.0, t / hopSeconds)));
    };
    const std::size_t first = index(from), last = index(to);
    const double half = steady / 2.0;
    for (std::size_t i = last; i > first; --i)
        if (level[i] >= half && level[i - 1] < half)
            return (static_cast<double>(i - 1) + (half - level[i - 1]) / (level[i] - level[i - 1])) * hopSeconds;
    return std::nullopt;
}

/// Starts recording the test sink's monitor into `wav` (mono, 16 bits, at the server's rate).
inline bool recordMonitor(ChildProcess& recorder, const std::filesystem::path& wav, const std::filesystem::path& log) {
    return recorder.start(
        {findProgram("parecord").string(), "--device=" + std::string(PulseServer::kSinkName) + ".monitor",
         "--channels=1", "--rate=" + std::to_string(kMonitorRate), "--format=s16le", "--file-format=wav", wav.string()},
        {}, log);
}

}  // namespace ov::test
