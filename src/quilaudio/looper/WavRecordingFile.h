#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace QuilAudio {

/// A take being written: a 32-bit float WAV file whose header is kept valid while it grows, so that a file cut
/// off at any moment (the process killed, the disk full) plays up to the last header refresh. The owner refreshes
/// the header as often as it likes (the looper does it every half second of audio) and at close. Writer thread only.
class WavRecordingFile {
public:
    WavRecordingFile() = default;
    ~WavRecordingFile();
    WavRecordingFile(const WavRecordingFile&) = delete;
    WavRecordingFile& operator=(const WavRecordingFile&) = delete;

    /// Creates (or truncates) the file and writes a header for no audio. False with the reason in error().
    bool create(const std::filesystem::path& path, int channels, int sampleRate);
    /// Appends whole frames; false on a short write (disk full, file too large), after which the file holds the
    /// frames that were written whole and nothing more can be appended.
    bool write(const float* interleaved, std::int64_t frames);
    /// Writes the sizes of the audio written so far into the header.
    bool refreshHeader();
    /// Refreshes the header and closes; true when every step succeeded.
    bool close();

    bool isOpen() const { return m_fd >= 0; }
    std::int64_t framesWritten() const { return m_frames; }
    const std::string& error() const { return m_error; }

    static constexpr int kHeaderBytes = 44;

    /// A take of this layout whose header says less audio than the file holds (the program was stopped before it
    /// refreshed the header) is given the sizes of the whole frames it holds. True when the header was mended;
    /// any other file is left as it is.
    static bool mendCutOff(const std::filesystem::path& path);

private:
    bool fail(const char* what, int err);

    int m_fd = -1;
    int m_channels = 0;
    int m_sampleRate = 0;
    std::int64_t m_frames = 0;
    bool m_failed = false;
    std::string m_error;
};

}  // namespace QuilAudio
