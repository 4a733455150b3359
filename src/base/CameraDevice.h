#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/VideoFrame.h"

namespace ov {

/// A camera the machine offers.
struct CameraInfo {
    std::string id;    ///< what open() takes: a device node, or a synthetic source's description
    std::string name;  ///< for people
    bool hasFlash = false;
};

/// What a camera is asked for. The camera may give less: a smaller size, another rate (see CameraDevice::format()).
struct CameraRequest {
    std::string id;  ///< empty: the first camera
    int width = 1280;
    int height = 720;
    double framesPerSecond = 30.0;
};

enum class CameraError {
    None,
    NoCamera,          ///< none is there, or not the one asked for
    PermissionDenied,  ///< the device node may not be opened (the user is not in its group)
    Busy,              ///< another program holds it
    Unsupported,       ///< it offers no picture this program can take
    Lost,              ///< it went away while open (unplugged)
    Failed,            ///< anything else
};

/// Where a camera's pictures go. Called on the camera's own thread: quick, no waiting on the main thread.
class CameraSink {
public:
    virtual ~CameraSink() = default;
    /// A picture in Yuv420p, at the size format() reports.
    virtual void cameraFrame(const std::shared_ptr<const VideoFrame>& frame) = 0;
    /// The camera stopped on its own (unplugged, failed); no more frames follow. Not called for close().
    virtual void cameraStopped(CameraError error, const std::string& reason) = 0;
};

/// The size and rate a camera runs at once open.
struct CameraFormat {
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0;
};

/// The machine's cameras behind one interface, so that the recorder and the screens run in a test with a fake one.
/// One camera is open at a time. Control calls come from one thread (the main thread); frames arrive on the
/// camera's thread.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual std::vector<CameraInfo> cameras() = 0;
    /// Opens the camera and starts its pictures flowing into `sink`, which must outlive close(). On failure the
    /// error's kind, and the reason in words for people in `reason`.
    virtual CameraError open(const CameraRequest& request, CameraSink& sink, std::string& reason) = 0;
    /// Stops the pictures; no call reaches the sink once it returns.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual CameraFormat format() const = 0;
    /// Turns the open camera's light on or off; false when it has none or refused.
    virtual bool setFlash(bool on) {
        (void)on;
        return false;
    }
    /// Called (on the control thread) when a camera is plugged in or removed.
    virtual void setListChangedHandler(std::function<void()> handler) = 0;
};

/// Words for people for an error kind, to go before the reason.
inline const char* cameraErrorText(CameraError error) {
    switch (error) {
        case CameraError::None:
            return "";
        case CameraError::NoCamera:
            return "No camera";
        case CameraError::PermissionDenied:
            return "The camera may not be used";
        case CameraError::Busy:
            return "The camera is in use by another program";
        case CameraError::Unsupported:
            return "The camera offers no picture this program can take";
        case CameraError::Lost:
            return "The camera went away";
        case CameraError::Failed:
            return "The camera failed";
    }
    return "";
}

}  // namespace ov
