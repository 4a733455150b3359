#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace looper_test {

/// Interleaved frames with their layout.
struct Audio {
    std::vector<float> samples;
    int channels = 1;
    int sampleRate = 48000;
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

/// A sine of `hz` at `amplitude`, the same in every channel but scaled by 1, 0.5, ... per channel.
Audio sine(double hz, double seconds, int sampleRate, int channels = 1, double amplitude = 0.5);
/// Deterministic noise in -1..1 with the full float resolution, different in each channel.
Audio noise(std::size_t frames, int channels, int sampleRate, unsigned seed = 1);

/// Writes through the sound-file library; `format` is an SF_FORMAT_* major | subtype.
void writeSoundFile(const std::filesystem::path& path, const Audio& audio, int format);
/// Encodes mp3 (by the extension ".mp3") or AAC in an MP4 container (".m4a") through the media libraries.
void writeCompressed(const std::filesystem::path& path, const Audio& audio);
/// Reads any file the sound-file library knows, as float.
Audio readSoundFile(const std::filesystem::path& path);

}  // namespace looper_test
