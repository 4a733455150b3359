#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ov {

/// How a recording was last played, as its hidden side file keeps it.
struct PlaybackSettings {
    bool looping = false;
    double loopStart = 0.0;     ///< seconds from the start of the file
    double loopLength = 0.0;    ///< seconds
    double trackStart = 0.0;    ///< sample frames of the file player for audio files; seconds for movies
    double trackStop = 0.0;     ///< the same units; 0 for a movie means no stop
    double stretchRatio = 1.0;  ///< playback rate = 1 / ratio
    double pitchOffset = 0.0;   ///< semitones
};

/// What a side file held: each group only when its keys were present with usable values. A loop or stretch of
/// zero, a negative or non-finite number is no setting at all, so the loader keeps its defaults for it.
struct StoredPlayback {
    std::optional<bool> looping;
    std::optional<double> loopStart, loopLength;  ///< both or neither
    std::optional<double> trackStart, trackStop;  ///< both or neither
    std::optional<double> stretchRatio;
    std::optional<double> pitchOffset;
};

/// ".<name without its last extension>.plist" beside the media file, so Take 3.wav has .Take 3.plist and a movie
/// that differs from a recording only by its extension shares it.
std::filesystem::path sideFilePath(const std::filesystem::path& mediaFile);

/// Reads the side file of a media file; nothing when there is none or it is not a dictionary.
std::optional<StoredPlayback> readSideFile(const std::filesystem::path& mediaFile);

/// Writes all seven values, replacing the old side file whole. False, with `error`, when it could not be written.
bool writeSideFile(const std::filesystem::path& mediaFile, const PlaybackSettings& settings,
                   std::string* error = nullptr);

/// The side file goes with its recording when the recording is deleted, moved or copied. False when a side file
/// existed and could not follow.
bool removeSideFile(const std::filesystem::path& mediaFile);
bool moveSideFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool copySideFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ov
