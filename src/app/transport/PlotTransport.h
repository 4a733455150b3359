#pragma once

#include <filesystem>
#include <optional>

namespace ov {

/// What a time plot drives and follows: the frozen live history and the playback of it or of the loaded
/// recording. Times are seconds from the start of what is shown (the history's oldest kept peak, or the
/// recording's start). Main thread only.
class PlotTransport {
public:
    virtual ~PlotTransport() = default;

    /// The live history (peaks and pitch track) is frozen; resuming stops playback.
    virtual bool isHistoryFrozen() const = 0;
    virtual void setHistoryFrozen(bool frozen) = 0;
    /// The frozen history is what plays, in place of the loaded recording.
    virtual bool isAudioHistory() const = 0;
    virtual void setAudioHistoryMode(bool on) = 0;

    /// A recording is shown: one is loaded, the history is not what plays, and nothing is being recorded.
    virtual bool showsRecording() const = 0;
    virtual std::optional<std::filesystem::path> loadedFile() const = 0;
    /// The peak (pitch) cache that the plot source reads belongs to the loaded recording.
    virtual bool cachedPeaksFresh() const = 0;
    virtual bool cachedPitchFresh() const = 0;

    virtual bool isPlayingAudio() const = 0;
    virtual void startPlaying() = 0;
    virtual void stopPlaying() = 0;
    /// With `compensate`, while playing, the position being heard.
    virtual double position(bool compensate) const = 0;
    virtual void locate(double seconds) = 0;
    virtual double loopStart() const = 0;
    virtual double loopEnd() const = 0;
    /// The end is clamped to the length; a start not before the end becomes 0.
    virtual void setLoop(double start, double end) = 0;
    virtual bool looping() const = 0;
    virtual double duration() const = 0;
};

}  // namespace ov
