#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace QuilAudio {

/// Reads an audio file as interleaved 32-bit float frames at the file's own rate: wav, aiff, caf and flac through
/// the sound-file library, mp3, m4a and the sound of anything else the media libraries know through those. A file
/// that can't be decoded is refused at open; samples that aren't finite are read as 0, so nothing downstream ever
/// sees NaN. One thread at a time (the player's read-ahead thread, or a worker); never the audio callback.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;

    /// The reader for `path`, or null with the reason in `error`.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path, std::string* error = nullptr);

    int channels() const { return m_channels; }
    double sampleRate() const { return m_sampleRate; }
    /// Length in frames as the file states it; compressed files may end a little before or after it.
    std::int64_t lengthFrames() const { return m_lengthFrames; }

    /// Reads up to `frames` frames into `out` (frames × channels floats) from the current position; returns how
    /// many were read, 0 at the end or after a decoding error.
    virtual std::int64_t read(float* out, std::int64_t frames) = 0;
    /// Moves to `frame` (clamped to 0); false when the file can't seek there.
    virtual bool seek(std::int64_t frame) = 0;

protected:
    int m_channels = 0;
    double m_sampleRate = 0.0;
    std::int64_t m_lengthFrames = 0;
};

/// The largest channel count and the rate range a file may have to be accepted.
inline constexpr int kMaxFileChannels = 8;
inline constexpr double kMinFileSampleRate = 1000.0;
inline constexpr double kMaxFileSampleRate = 768000.0;

}  // namespace QuilAudio
