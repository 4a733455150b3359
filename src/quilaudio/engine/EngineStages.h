#pragma once

namespace QuilAudio {

/// What every stage is told about the block it works on.
struct EngineBlock {
    int frames = 0;
    double sampleRate = 48000.0;
    double hostTime = 0.0;       ///< host seconds when the block's first output frame is heard
    double inputHostTime = 0.0;  ///< host seconds when the block's first input frame was captured
    double framePosition = 0.0;  ///< frames rendered since the stream started
};

// The stages that other parts of the engine plug into the callbacks. Every method here runs on the audio
// thread and must not allocate, free, block, log or touch a file. The engine holds plain pointers; whoever
// installs a stage keeps it alive until it is removed or the engine stops.

/// A pitch detector's input: the mono input (or the analysed playback) block by block.
class PitchFeed {
public:
    virtual ~PitchFeed() = default;
    virtual void feedSamples(const float* samples, int frames, const EngineBlock& block) noexcept = 0;
    /// Restarts the pitch track (emptying it when `clear`).
    virtual void resetPitchTrack(bool clear) noexcept = 0;
};

/// The recording looper: takes the input (or the instrument mix) and adds its playback into the mix.
class LooperStage {
public:
    virtual ~LooperStage() = default;
    virtual void recordSamples(const float* left, const float* right, int frames,
                               const EngineBlock& block) noexcept = 0;
    virtual void renderPlayback(float* left, float* right, int frames, const EngineBlock& block) noexcept = 0;
    virtual void resetLooper() noexcept = 0;
    /// The stream is about to open anew, after a failure or a restart: the frames in between are lost, so a take
    /// that runs ends with what it holds rather than go on with a gap spliced in. Control thread, stream stopped.
    virtual void endTakeAtStreamRestart() noexcept = 0;
    /// Whether a take is asked for or still being written. Control thread.
    virtual bool isRecording() const = 0;
};

/// The current file player: plays a file at a position the engine can test and move.
class FilePlayerStage {
public:
    virtual ~FilePlayerStage() = default;
    /// Position in the file's frames at the start of the next block.
    virtual double filePosition() const noexcept = 0;
    /// File frames that the next `frames` output frames will advance.
    virtual double fileFramesFor(int frames) const noexcept = 0;
    virtual void locateFile(double frame) noexcept = 0;
    virtual bool isPlayRequested() const noexcept = 0;
    virtual void setPlayRequested(bool on) noexcept = 0;
    /// Adds the block's playback into `left` and `right`.
    virtual void renderFile(float* left, float* right, int frames, const EngineBlock& block) noexcept = 0;
    /// The file loop, given before every block. A player that joins the loop's end to its start itself (without
    /// a gap) returns true, and the engine leaves the loop to it.
    virtual bool followLoop(bool /*on*/, double /*startFrame*/, double /*lengthFrames*/) noexcept { return false; }
    /// The last block played the clip's last frame and there is nothing more to play until a locate. A stretched
    /// clip reaches its end by this, whatever position its last output frame was stamped with.
    virtual bool reachedEnd() const noexcept { return false; }
    /// Each block while nothing plays: a player that reads ahead takes in a change of loop or speed now, so that
    /// play starts from read-ahead made for it.
    virtual void followWhileStopped() noexcept {}
};

}  // namespace QuilAudio
