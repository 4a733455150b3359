#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/AudioDevice.h"

namespace ov {

class Clock;

/// An audio device that a test drives by hand, behind the same interface as the real one. Nothing runs on its
/// own: step() calls the callback synchronously on the calling thread with the input the test gives and returns
/// what the callback wrote. Sample rate, latencies, block size and device lists are settable; start failures and a
/// stream that dies (streamFailed) can be simulated.
///
/// One thread only: the test's, which stands in for both the control thread and the device thread.
class FakeAudioDevice final : public AudioDevice {
public:
    /// With a clock, each block's hostTime is clock->now(); without, the device keeps its own timeline:
    /// startHostTime() plus the frames handed out so far divided by the sample rate.
    explicit FakeAudioDevice(const Clock* clock = nullptr);

    // AudioDevice
    std::vector<AudioDeviceInfo> inputDevices() override { return m_inputs; }
    std::vector<AudioDeviceInfo> outputDevices() override { return m_outputs; }
    /// Starts with the request's rate, or the preferred rate when it asks for 0, and the request's block size
    /// unless setBufferFrames() fixed one. Input channels are limited by the chosen input device; without input
    /// devices the stream is output only. Fails when failNextStart() was called, when there is no output device,
    /// or when a device id is asked for that isn't in the lists.
    bool start(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) override;
    void stop() override;
    bool running() const override { return m_callback != nullptr; }
    AudioStreamInfo info() const override { return m_info; }
    void setDeviceListChangedHandler(std::function<void()> handler) override { m_listChanged = std::move(handler); }

    // What the test sets. Changing a list calls the device-list handler, as a plugged or unplugged device would.
    void setInputDevices(std::vector<AudioDeviceInfo> devices);
    void setOutputDevices(std::vector<AudioDeviceInfo> devices);
    void setPreferredSampleRate(int rate) { m_preferredRate = rate; }
    /// 0: the request's block size.
    void setBufferFrames(int frames) { m_fixedBufferFrames = frames; }
    void setLatencies(double inputSeconds, double outputSeconds);
    void setStartHostTime(double seconds) { m_startHostTime = seconds; }
    double startHostTime() const { return m_startHostTime; }
    /// Whether its streams count as the sound server's (info().throughSoundServer); they do from the start.
    void setThroughSoundServer(bool on) { m_throughSoundServer = on; }
    /// The next start() fails with this message.
    void failNextStart(std::string error) { m_nextStartError = std::move(error); }

    /// Runs one callback of `frames` frames. `input` holds frames × inputChannels interleaved samples, or is empty
    /// for silence; it is ignored when the stream has no input. The output buffer is filled with NaN before the
    /// call, so that samples the callback forgot to write show. Returns frames × outputChannels samples, or
    /// nothing when the stream isn't running. Throws std::invalid_argument when `input` has the wrong size.
    std::vector<float> step(int frames, std::span<const float> input = {});
    /// Runs blocks of the given sizes in turn (127 frames, say), slicing `input` among them, and returns all the
    /// output one after the other.
    std::vector<float> stepBlocks(std::span<const int> blockSizes, std::span<const float> input = {});

    /// The stream dies as when the server goes away: it stops, then the callback's streamFailed(reason) is called.
    void failStream(const std::string& reason);

    const AudioStreamRequest& lastRequest() const { return m_lastRequest; }
    std::uint64_t framePosition() const { return m_framePosition; }
    int startCount() const { return m_startCount; }

private:
    const Clock* m_clock;
    std::vector<AudioDeviceInfo> m_inputs;
    std::vector<AudioDeviceInfo> m_outputs;
    std::function<void()> m_listChanged;
    int m_preferredRate = 48000;
    int m_fixedBufferFrames = 0;
    double m_inputLatency = 0.0;
    double m_outputLatency = 0.0;
    double m_startHostTime = 0.0;
    std::string m_nextStartError;
    bool m_throughSoundServer = true;

    AudioCallback* m_callback = nullptr;
    AudioStreamInfo m_info;
    AudioStreamRequest m_lastRequest;
    std::uint64_t m_framePosition = 0;
    int m_startCount = 0;
    std::vector<float> m_silence;
};

}  // namespace ov
