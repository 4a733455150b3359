#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CameraDevice.h"

namespace ov {

/// A camera that a test drives by hand, behind the same interface as the real ones. Nothing runs on its own:
/// step() hands one picture to the sink on the calling thread, which stands in for the camera's thread. Each
/// picture carries its frame number in its luma (readFrameNumber() reads it back, after a lossy codec too). The
/// list of cameras, a failing open and a camera that goes away can be set.
class FakeCamera final : public CameraDevice {
public:
    /// Bits of the frame number drawn into each picture, as a row of dark and light squares across its top.
    static constexpr int kNumberBits = 12;

    FakeCamera();

    std::vector<CameraInfo> cameras() override { return m_cameras; }
    /// Opens at the requested size (rounded down to even, at most the largest set by setLargestSize()).
    CameraError open(const CameraRequest& request, CameraSink& sink, std::string& reason) override;
    void close() override { m_sink = nullptr; }
    bool isOpen() const override { return m_sink != nullptr; }
    CameraFormat format() const override { return m_format; }
    bool setFlash(bool on) override;
    void setListChangedHandler(std::function<void()> handler) override { m_listChanged = std::move(handler); }

    // What the test sets.
    void setCameras(std::vector<CameraInfo> cameras);
    void setLargestSize(int width, int height) { m_maxWidth = width, m_maxHeight = height; }
    void failNextOpen(CameraError error, std::string reason) { m_nextError = error, m_nextReason = std::move(reason); }
    /// Hands the next picture, taken at `hostTime`, to the sink; false when the camera is not open.
    bool step(double hostTime);
    /// The camera goes away: the sink is told, the camera is closed and leaves the list.
    void lose(const std::string& reason = "the camera was unplugged");

    std::string openedId() const { return m_openedId; }
    int openCount() const { return m_openCount; }
    std::uint64_t framesSent() const { return m_sent; }
    bool flashOn() const { return m_flash; }

    /// Draws `number` into a picture's luma.
    static void writeFrameNumber(VideoFrame& frame, std::uint64_t number);
    /// Reads the number back from a luma plane; -1 when the squares don't read as a number.
    static int readFrameNumber(const std::uint8_t* luma, int stride, int width, int height);

private:
    std::vector<CameraInfo> m_cameras;
    std::function<void()> m_listChanged;
    CameraSink* m_sink = nullptr;
    CameraFormat m_format;
    int m_maxWidth = 1920, m_maxHeight = 1080;
    CameraError m_nextError = CameraError::None;
    std::string m_nextReason;
    std::string m_openedId;
    int m_openCount = 0;
    std::uint64_t m_sent = 0;
    bool m_flash = false;
};

}  // namespace ov
