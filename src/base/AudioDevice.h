#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov {

/// What the device hands the callback with each block.
struct AudioBlockTime {
    double hostTime = 0.0;            ///< hostTimeSeconds() when the callback began
    double outputLatency = 0.0;       ///< seconds from now until the first output frame is heard
    double inputLatency = 0.0;        ///< seconds since the first input frame was captured
    std::uint64_t framePosition = 0;  ///< frames handed to the callback before this block
};

/// Called on the device's real-time thread. Blocks have any size, 127 frames included. Buffers are interleaved
/// float; `input` is null when there is no input. The callback must fill `output` completely.
class AudioCallback {
public:
    virtual ~AudioCallback() = default;
    virtual void process(const float* input, int inputChannels, float* output, int outputChannels, int frames,
                         const AudioBlockTime& time) noexcept = 0;  // output is null on an input-only stream
    /// The stream stopped by itself (server gone, device unplugged). Called on an arbitrary non-real-time thread.
    virtual void streamFailed(const std::string& reason) { (void)reason; }
};

struct AudioDeviceInfo {
    std::string id;    ///< stable identifier to choose it by
    std::string name;  ///< for people
    int maxChannels = 0;
    bool isDefault = false;
};

struct AudioStreamRequest {
    int sampleRate = 0;          ///< 0: the device's preferred rate
    int bufferFrames = 512;      ///< preferred block size
    int inputChannels = 1;       ///< 0 for output only
    int outputChannels = 2;      ///< 0 for input only: the start fails when there is no input to open
    std::string inputDeviceId;   ///< empty: the default
    std::string outputDeviceId;  ///< empty: the default
    std::string streamName = "Orvalta";
    /// Whether other programs' sound goes on while this stream plays. Off, the stream tells the sound server that
    /// it wants the user's attention, and the server's policy may pause or lower other programs meanwhile; on, it
    /// is plain music, which the policy itself may pause for a call. Back-ends without such a policy ignore it.
    bool mixWithOthers = true;
};

/// What a started stream turned out to be.
struct AudioStreamInfo {
    int sampleRate = 0;
    int bufferFrames = 0;
    int inputChannels = 0;
    int outputChannels = 0;
    double inputLatency = 0.0;  ///< seconds, as measured by the device
    double outputLatency = 0.0;
    /// The stream runs through the sound server (PulseAudio or PipeWire), whose input gain and stream roles the
    /// program can set; false on JACK and on the plain device layer.
    bool throughSoundServer = false;
};

/// A duplex audio stream. Control-thread only; the callback runs on the device's thread.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual std::vector<AudioDeviceInfo> inputDevices() = 0;
    virtual std::vector<AudioDeviceInfo> outputDevices() = 0;

    /// Opens and starts a stream. Returns false and sets `error` when it can't; a device that is missing only
    /// its input starts output only (inputChannels 0 in info()).
    virtual bool start(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) = 0;
    /// Stops and closes the stream; after it returns the callback is not called again.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    virtual AudioStreamInfo info() const = 0;

    /// Called on a non-real-time thread when the list of devices changes.
    virtual void setDeviceListChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace ov
