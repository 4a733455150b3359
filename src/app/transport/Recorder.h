#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "base/Scheduler.h"

namespace QuilAudio {
class AudioMixEngine;
class AudioPlayRecLooper;
}  // namespace QuilAudio

namespace ov {

class CameraControl;
class Clock;
class MovieWriter;
class PlaybackTransport;
class StatsManager;
class WallClock;

/// Starts and stops the takes: names each take (a free name in the folder the recordings browser shows), tells the
/// engine what to record, hands each finished take's record to the statistics and loads it for playback.
///
/// A video take is the camera's pictures with the engine's own input as its sound, both going into one movie that
/// the recording looper writes the sound of; it neither stops playback nor touches the live history.
///
/// The take keeps the full path it was started with, whatever folder is browsed when it stops. Main thread only.
class Recorder {
public:
    enum class TakeKind : int { Microphone = 0, Instrument = 1, Video = 2 };

    static constexpr double kLoadDelaySeconds = 0.4;
    static constexpr double kUpdateDelaySeconds = 0.25;
    /// How often a running take is looked at for a writer that gave up (a full disk, say) or a gap in the sound.
    static constexpr double kWatchSeconds = 0.25;
    /// A take whose sound falls this far behind the clock, at two looks in a row and beyond what it still has to
    /// bring because it comes late, had a gap (the server held the stream, frames were lost): it ends there rather
    /// than go on with the gap spliced in unmarked. (The looper ends it at the block after the gap itself when the
    /// blocks' capture times show it.) A stream that
    /// opens anew (the sound server restarted, the device went) ends the take at its last frame, however short
    /// the gap.
    static constexpr double kGapSeconds = 0.3;
    /// A busy machine hands the input over late (the server keeps what the engine could not take yet, and it comes
    /// in a burst): sound that comes later than it did at the least late look, all of it, is no gap. Sound that
    /// stops coming for this long is one, however it stopped.
    static constexpr double kLateSoundSeconds = 1.5;
    /// A take begins with the sound on its way as it was asked for (the block in hand and the input's latency),
    /// but not with what was captured longer ago than this: a backlog that a busy machine hands over late. It ends
    /// likewise with what was captured up to this long before it was stopped, waiting for it if it is late.
    static constexpr double kTakeLeadSeconds = 0.05;
    /// How fast the clock that a take's frames are held to may drift from the device's (parts per second): a
    /// device a little slower than the computer's clock never looks like a gap, however long the take.
    static constexpr double kDriftAllowance = 500e-6;
    /// A take that a gap ended goes on in a new take as soon as the sound returns, within this many seconds.
    static constexpr double kResumeSeconds = 60.0;
    /// How often a running take's length is brought up to date in the practice diary (it is there from its start).
    static constexpr double kDiarySeconds = 5.0;
    /// How often an ended take is looked at until its file is closed, and for how long at most, before it is loaded.
    static constexpr double kCloseLookSeconds = 0.05;
    static constexpr int kCloseLooks = 200;

    Recorder(QuilAudio::AudioMixEngine& engine, QuilAudio::AudioPlayRecLooper& looper, PlaybackTransport& transport,
             StatsManager* stats, Scheduler& scheduler, const Clock& clock, const WallClock& wallClock);

    /// The folder new takes go to (the one the recordings browser shows).
    void setSessionFolder(const std::filesystem::path& folder);
    std::filesystem::path sessionFolder() const;

    /// A microphone take of the input, or an instrument take of the tone generator's output. False, with
    /// lastError() and onStartFailed, when no sound device is open, no free name is left, or the folder cannot
    /// be made or written.
    bool startRecordingMic() { return start(TakeKind::Microphone); }
    bool startRecording() { return start(TakeKind::Instrument); }
    /// Stops the take and hands over its record. Unless a name is to be asked for, the take is loaded for
    /// playback a moment later. The take's path; nothing when no take ran.
    std::optional<std::filesystem::path> stopRecording(bool askName = false);

    /// The camera that video takes record; none: video takes are refused.
    void setCamera(CameraControl* camera) { m_camera = camera; }
    CameraControl* camera() const { return m_camera; }
    /// Video takes can be asked for: there is a camera.
    bool hasCamera() const;
    /// A video take. False, with lastError() and onStartFailed, when there is no camera or it can't be opened, the
    /// machine has no encoder for a movie, or for any reason an audio take can't start.
    bool startRecordingVideo() { return start(TakeKind::Video); }
    /// Stops a video take (as stopRecording() does any take).
    void stopRecordingVideo() {
        if (isRecordingVideo()) stopRecording(false);
    }
    bool isRecordingVideo() const;
    /// A video take to `path`, replacing the movie there once the take has ended (the one before stays whole until
    /// then). No one else is told: it is neither counted in the diary nor loaded. The camera screen's take.
    bool startCameraTake(const std::filesystem::path& path) { return start(TakeKind::Video, path); }

    /// The answer to the name prompt: renames the last take to a safe, free form of `text` in its own folder and
    /// loads it. The new path; nothing, with lastError(), when the name is unusable or the move failed (the take
    /// keeps its name and is loaded all the same).
    std::optional<std::filesystem::path> nameLastTake(const QString& text);
    /// "Cancel" in the name prompt: the take (and its side file) is deleted.
    bool discardLastTake();

    /// An audio take runs, or is still being closed.
    bool isRecordingAudio() const;
    /// Seconds of the running take; 0 when none runs.
    double getRecordedDuration() const;
    const std::filesystem::path& lastRecordedFile() const { return m_lastRecordedFile; }
    /// The file the running take goes to; empty when none runs.
    const std::filesystem::path& takePath() const { return m_takePath; }
    /// The writer of the running video take (or of the last, while its movie is closed); null when none.
    std::shared_ptr<const MovieWriter> movie() const { return m_movie; }
    /// Why the last start, take, rename or delete failed; empty when it did not.
    const std::string& lastError() const { return m_error; }

    /// Runs as a take starts: the frozen live history goes back to live input.
    std::function<void()> beforeTake;
    /// A take failed to be written (the disk filled, say), and stopped; the reason, and whether what was written
    /// until then is kept.
    std::function<void(const std::string&, bool kept)> onTakeFailed;
    /// A take could not start; the reason, in words for people.
    std::function<void(const std::string&)> onStartFailed;
    /// A gap in the sound ended the take, and the next one waits for the sound to return (told, as the take
    /// ends, through onTakeFailed).
    bool waitsToResume() const { return m_resume.has_value(); }
    /// The sound returned after a gap and the new take began.
    std::function<void()> onTakeResumed;

private:
    bool start(TakeKind kind, const std::filesystem::path& fixedPath = {});
    bool refuse(std::string reason);
    void handOverRecord();
    /// Writes the take to the diary: as it starts (`first`, no length yet), or its length so far.
    void recordInDiary(bool first);
    void loadLater(const std::filesystem::path& path);
    /// Loads the ended take once its file is closed, and says what happened when it failed.
    void finishTake(const std::filesystem::path& path, int looks);
    /// Stops the take once the writer has given up on it or the sound had a gap.
    void watchTake();
    /// Ends the take at a gap in the sound, says so, and waits for the sound to begin the next one.
    void endAtGap(double recorded);
    /// While a take that a gap ended waits: begins the next one once the stream plays again.
    void resumeAfterGap();

    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::AudioPlayRecLooper& m_looper;
    PlaybackTransport& m_transport;
    StatsManager* m_stats;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    const WallClock& m_wallClock;

    double m_recordStartStamp = 0.0;
    double m_recordStartTime = 0.0;
    double m_lastDiaryStamp = 0.0;
    std::optional<double> m_soundStart;  ///< the clock's time of the take's first frame, by the frames since
    int m_lateLooks = 0;                 ///< watches in a row that found the sound behind the clock
    std::optional<double> m_leastLate;   ///< the clock less the newest frame's capture, at the least late look
    double m_heldSeconds = 0.0;          ///< the most the running take was seen to hold
    std::optional<TakeKind> m_resume;    ///< the kind of take that a gap ended, while the next one waits
    double m_resumeUntil = 0.0;
    double m_renderAtGap = 0.0;  ///< the engine's last block when the gap was found; a later one is the sound back
    TakeKind m_recordMode = TakeKind::Microphone;
    std::filesystem::path m_takePath;
    std::filesystem::path m_lastRecordedFile;
    std::string m_error;
    TimerHandle m_load;
    TimerHandle m_watch;
    CameraControl* m_camera = nullptr;
    std::shared_ptr<MovieWriter> m_movie;  ///< the video take, until its movie is closed
    bool m_quietTake = false;              ///< the take is the camera screen's: not counted, not loaded
};

}  // namespace ov
