#pragma once

#include <memory>
#include <string>

#include "base/AudioDevice.h"

namespace ov {

/// The sound server's devices through cubeb: one duplex stream of interleaved float, any block size.
///
/// Failures never crash or hang: a server that goes away or a device that is unplugged ends the stream, and the
/// callback's `streamFailed` and the device-list handler are told on the device's own notice thread (never on
/// the real-time thread, never inside a cubeb call, so either may call stop() and start() again). When no
/// server answers, the lists are empty and start() fails with a message; the notice thread keeps looking and
/// calls the device-list handler once a server appears.
///
/// Each block is told when its first frame will be heard from the stream's position: which frame the server is
/// playing, read every 10 ms just after a start and ten times a second after that (see OutputTimeline). The server's
/// latency figure is read too, for info() and for back-ends that cannot tell a position.
class CubebAudioDevice final : public AudioDevice {
public:
    /// `backend` picks one of cubeb's back-ends by name ("pulse", "jack", "alsa"); empty: cubeb's own order.
    explicit CubebAudioDevice(std::string backend = {}, std::string contextName = "Orvalta");
    ~CubebAudioDevice() override;
    CubebAudioDevice(const CubebAudioDevice&) = delete;
    CubebAudioDevice& operator=(const CubebAudioDevice&) = delete;

    /// Control thread.
    std::vector<AudioDeviceInfo> inputDevices() override;
    std::vector<AudioDeviceInfo> outputDevices() override;
    bool start(const AudioStreamRequest& request, AudioCallback& callback, std::string& error) override;
    void stop() override;
    /// Any thread.
    bool running() const override;
    AudioStreamInfo info() const override;
    /// Control thread; the handler is called on the notice thread.
    void setDeviceListChangedHandler(std::function<void()> handler) override;

    /// The back-end in use ("pulse-rust", "pulse", "jack", ...), empty without a server. Control thread.
    std::string backendName();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace ov
