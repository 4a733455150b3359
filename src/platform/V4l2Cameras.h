#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/CameraDevice.h"

class QFileSystemWatcher;

namespace ov {

/// The machine's cameras: the video capture devices under /dev (found by asking each node what it can do), read
/// through the media libraries on a thread of their own, each picture converted to Yuv420p and stamped on the host
/// clock as it arrives. A camera id of the form `lavfi:<graph>` is a synthetic picture made by a filter graph
/// (`lavfi:testsrc2=size=1280x720:rate=30`), paced to its own frame rate as a camera would be: it stands in for a
/// camera in tests and on machines that have none. The environment's ORVALTA_CAMERA, when set, gives the only
/// camera offered (`none`: no camera at all). Plugging a camera in or out calls the list-changed handler.
///
/// Control calls on the main thread; the sink is called on the capture thread.
class V4l2Cameras final : public CameraDevice {
public:
    /// `only`: the one camera to offer in place of the machine's (as ORVALTA_CAMERA gives it); empty: the
    /// environment's, else the machine's.
    explicit V4l2Cameras(std::string only = {});
    ~V4l2Cameras() override;

    std::vector<CameraInfo> cameras() override;
    CameraError open(const CameraRequest& request, CameraSink& sink, std::string& reason) override;
    void close() override;
    bool isOpen() const override { return m_capture != nullptr; }
    CameraFormat format() const override;
    void setListChangedHandler(std::function<void()> handler) override;

private:
    struct Capture;
    std::string m_only;
    std::function<void()> m_listChanged;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<Capture> m_capture;
};

}  // namespace ov
