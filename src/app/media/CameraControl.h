#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/CameraDevice.h"
#include "model/ConfigEnums.h"

namespace ov {

class MovieWriter;

/// The one camera that the pages and the recorder share. Pages borrow it (start/stop are counted, so that the
/// camera runs while anyone shows or records it); its latest picture waits in one slot for whoever paints it; a
/// video take is handed every picture as it comes. It tells of a camera that went away, and of cameras plugged in
/// or out.
///
/// Control calls on the main thread; the device calls the sink side on the camera's thread, which only takes the
/// short lock around the slot and the take.
class CameraControl final : public CameraSink {
public:
    explicit CameraControl(CameraDevice& device);
    ~CameraControl() override;

    /// The size asked of the camera for a quality: 640×360, 1280×720, 1920×1080.
    static CameraRequest requestFor(VideoQuality quality);
    /// The quality new starts ask for (the camera is asked again as it next starts).
    void setQuality(VideoQuality quality) { m_quality = quality; }
    VideoQuality quality() const { return m_quality; }
    /// Whether video takes hold a shaking picture still; a take keeps what it began with, the next follows.
    void setStabilization(bool on) { m_stabilization = on; }
    bool stabilization() const { return m_stabilization; }

    /// The cameras as last looked at (at the start, and whenever the device says the list changed).
    const std::vector<CameraInfo>& cameras() const { return m_cameras; }
    bool hasCamera() const { return !cameras().empty(); }
    /// More than one camera to switch between.
    bool canSwitch() const { return cameras().size() > 1; }
    /// The camera in use (or the first) has a light.
    bool hasFlash() const;

    /// One more user of the picture; the camera opens for the first. False, with the reason, when it can't.
    bool start(std::string* reason = nullptr);
    /// One user fewer; the camera closes after the last.
    void stop();
    bool isRunning() const { return m_device.isOpen(); }
    int users() const { return m_users; }
    CameraFormat format() const { return m_device.format(); }
    /// Goes on with the next camera of the list; false when there is no other or it can't be opened (the last
    /// one is then taken up again).
    bool switchToNext(std::string* reason = nullptr);
    bool setFlash(bool on);
    bool flashOn() const { return m_flash; }

    /// Any thread: the newest picture, and how many have come since the camera opened.
    std::shared_ptr<const VideoFrame> latestFrame() const;
    std::uint64_t frameCount() const { return m_frames.load(); }

    /// The take that is handed every picture from now on; null: none.
    void attachTake(std::shared_ptr<MovieWriter> take);

    /// The camera went away or failed while open (until the next start): why.
    bool lost() const { return m_lost.load(); }
    std::string lostReason() const;
    /// Why the last start failed.
    const std::string& lastError() const { return m_error; }

    /// Main thread: the list of cameras changed, or the open one was lost.
    std::function<void()> onChanged;

    // CameraSink, camera thread
    void cameraFrame(const std::shared_ptr<const VideoFrame>& frame) override;
    void cameraStopped(CameraError error, const std::string& reason) override;

private:
    bool open(std::string* reason);

    CameraDevice& m_device;
    std::vector<CameraInfo> m_cameras;
    VideoQuality m_quality = VideoQuality::Medium;
    bool m_stabilization = false;
    std::string m_cameraId;
    int m_users = 0;
    bool m_flash = false;
    std::string m_error;

    mutable std::mutex m_lock;
    std::shared_ptr<const VideoFrame> m_latest;
    std::shared_ptr<MovieWriter> m_take;
    std::string m_lostReason;
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<bool> m_lost{false};
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace ov
