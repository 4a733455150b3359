#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/media/PlaybackSideFile.h"
#include "base/Scheduler.h"
#include "media/MovieFrames.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioPlayRecLooper;
}  // namespace QuilAudio

namespace ov {

struct AppGlobals;
class PeakCacheControl;

/// The one playback transport: loads a recording into the engine's file player, plays and stops it, and keeps its
/// play range, loop, speed and pitch, remembered per file in the file's side file.
///
/// Positions: the play range in frames of the file player; the loop in seconds here and in frames on the engine.
/// Main thread only.
class PlaybackTransport {
public:
    static constexpr double kUpdateDelaySeconds = 0.25;
    static constexpr double kNotifyDelaySeconds = 0.35;
    static constexpr double kStretchTolerance = 0.0001;
    static constexpr double kPitchTolerance = 0.001;

    PlaybackTransport(AppGlobals& globals, QuilAudio::AudioMixEngine& engine, QuilAudio::AudioPlayRecLooper& player,
                      Scheduler& scheduler);

    /// Posted (a moment after loading, starting and stopping) when the transport's state changed.
    std::function<void()> onStateChanged;
    /// The side file of `file` could not be written; the reason.
    std::function<void(const std::filesystem::path& file, const std::string& reason)> onSideFileFailed;

    /// Loads `path`, unloading (and remembering) what was loaded. The loop, speed and pitch come from the file's
    /// side file, or are the defaults for it; nothing of the previous file carries over.
    void setupPlayingFile(const std::filesystem::path& path);
    /// The waveform and pitch caches follow the loaded file; `recordingsFolder` is the root the cache folders mirror.
    void setPeakCaches(PeakCacheControl* caches, std::filesystem::path recordingsFolder);
    void cleanupLoadedFile();
    /// Loads `path` when given, then plays from the play start (or the loop's start when looping outside it).
    void startPlayingFile(const std::optional<std::filesystem::path>& path = std::nullopt);
    void startPlaying() { startPlayingFile(); }
    void stopPlaying();
    /// Completes the initialisation a load deferred, once the player knows the file's length.
    void updateTransportStuff();
    void postTransportStateChanged();
    /// Refreshes the transport and posts its change a moment from now.
    void scheduleTransportUpdates();

    bool isPlayingAudio() const;
    bool isAudioLoaded() const;
    /// A movie is loaded: its sound plays through the file player, its picture is here, for the view that shows it
    /// to follow the play position with.
    bool isVideoLoaded() const { return m_picture.isOpen(); }
    bool isPlayingVideo() const { return isVideoLoaded() && isPlayingAudio(); }
    MovieFrames& moviePicture() { return m_picture; }
    const std::optional<std::filesystem::path>& currentLoadedFilename() const { return m_loaded; }

    /// Side file of the loaded file: written whole; read and applied, ignoring values that cannot be used.
    bool storeFileMetadata(std::string* error = nullptr);
    bool loadFileMetadata();

    // Position, loop and rate; times in seconds.
    void locateTransportTo(double seconds);
    /// The player's position; with `compensate`, while playing, the position being heard (the output latency
    /// earlier).
    double getCurrentTransportPos(bool compensate = false) const;
    /// Playback came to its end: back to the play start, and the detector listens to the microphone again.
    void playbackEnded();
    void setLoopStart(double start, double end);
    double getLoopStartTime() const { return m_settings.loopStart; }
    double getLoopEndTime() const { return m_settings.loopStart + m_settings.loopLength; }
    double getFileDuration() const { return m_totalLength; }
    void loopStartPressed();
    void loopEndPressed();
    void setStartMarkerNow();
    void setEndMarkerNow();
    void toggleLooping();
    /// Playback speed = 1 / ratio; a ratio that is not a finite number above 0 is ignored.
    void changeTimestretchScale(double ratio);
    void changePlaybackPitchOffset(double semitones);

    const PlaybackSettings& settings() const { return m_settings; }

private:
    double playerRate() const;
    double positionFrames() const;
    void applyStretch(double ratio);
    void applyPitch(double semitones);
    void refreshCachedData();

    AppGlobals& m_globals;
    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::AudioPlayRecLooper& m_player;
    Scheduler& m_scheduler;

    std::optional<std::filesystem::path> m_loaded;
    MovieFrames m_picture;
    PlaybackSettings m_settings;
    double m_totalLength = 0.0;
    bool m_firstUpdate = false;
    bool m_firstUpdateStop = false;
    int m_updateRetries = 0;  // deferred updates that found the player still reading the file
    TimerHandle m_update, m_notify;
    PeakCacheControl* m_caches = nullptr;
    std::filesystem::path m_recordingsFolder;
};

}  // namespace ov
