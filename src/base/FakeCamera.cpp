/*
 * Makes grey test pictures with their frame number painted across the top, and hands them to the
 * sink on the caller's thread. open() settles the size and stores the sink, whose pointer doubles
 * as the open flag; step() then builds, numbers and delivers one picture for each call.
 * writeFrameNumber() and readFrameNumber() share square(), so both place the bits alike.
 */
#include "base/FakeCamera.h"

#include <algorithm>
#include <memory>

namespace ov {
namespace {

constexpr std::uint8_t kDark = 16;
constexpr std::uint8_t kLight = 235;
constexpr std::uint8_t kGrey = 128;
// (16 + 235) / 2 is 125 in whole numbers.
constexpr std::uint8_t kMiddle = (kDark + kLight) / 2;

// Square i of the number's row: its left edge, its width and its height in pixels.
struct Square {
    int x, size;
};
Square square(int width, int bit) {
    // A width of 1280 gives squares of 106 pixels; the 8 columns left over at the right keep the
    // background.
    const int size = width / FakeCamera::kNumberBits;
    return {bit * size, size};
}

}  // namespace

FakeCamera::FakeCamera() { m_cameras = {{"fake:0", "Test Camera", false}}; }

CameraError FakeCamera::open(const CameraRequest& request, CameraSink& sink, std::string& reason) {
    // The error is reset as it is reported, so only one open fails.
    if (m_nextError != CameraError::None) {
        const CameraError error = m_nextError;
        reason = m_nextReason;
        m_nextError = CameraError::None;
        return error;
    }
    if (m_cameras.empty()) {
        reason = "there is no camera";
        return CameraError::NoCamera;
    }
    auto found =
        std::find_if(m_cameras.begin(), m_cameras.end(), [&](const CameraInfo& c) { return c.id == request.id; });
    if (!request.id.empty() && found == m_cameras.end()) {
        reason = "the camera " + request.id + " is not there";
        return CameraError::NoCamera;
    }
    m_openedId = request.id.empty() ? m_cameras.front().id : request.id;
    // Clearing the lowest bit makes the size even, 1281 becoming 1280, because Yuv420p halves the
    // chroma planes both ways.
    m_format.width = std::min(request.width, m_maxWidth) & ~1;
    m_format.height = std::min(request.height, m_maxHeight) & ~1;
    m_format.framesPerSecond = request.framesPerSecond;
    m_sink = &sink;
    // Numbers begin at 0 again with each successful open.
    m_sent = 0;
    ++m_openCount;
    return CameraError::None;
}

bool FakeCamera::setFlash(bool on) {
    // The light is looked up in the current list, so a camera taken out of it by setCameras()
    // refuses even while open.
    const auto it =
        std::find_if(m_cameras.begin(), m_cameras.end(), [&](const CameraInfo& c) { return c.id == m_openedId; });
    if (!isOpen() || it == m_cameras.end() || !it->hasFlash) return false;
    m_flash = on;
    return true;
}

void FakeCamera::setCameras(std::vector<CameraInfo> cameras) {
    m_cameras = std::move(cameras);
    if (m_listChanged) m_listChanged();
}

bool FakeCamera::step(double hostTime) {
    if (!m_sink) return false;
    // Each picture gets its own buffer, so a sink may keep one while later ones are made.
    auto frame =
        std::make_shared<VideoFrame>(VideoFrame::make(VideoFrame::Format::Yuv420p, m_format.width, m_format.height));
    std::fill(frame->planes[0].begin(), frame->planes[0].end(), kGrey);
    std::fill(frame->planes[1].begin(), frame->planes[1].end(), kGrey);
    std::fill(frame->planes[2].begin(), frame->planes[2].end(), kGrey);
    frame->hostTime = hostTime;
    frame->number = m_sent;
    writeFrameNumber(*frame, m_sent);
    // Counted before delivery, so framesSent() already includes this picture inside cameraFrame().
    ++m_sent;
    m_sink->cameraFrame(frame);
    return true;
}

void FakeCamera::lose(const std::string& reason) {
    // The camera is closed and off the list before the sink hears of it, so cameraStopped() sees
    // the final state and may open another camera.
    CameraSink* sink = m_sink;
    m_sink = nullptr;
    std::erase_if(m_cameras, [&](const CameraInfo& c) { return c.id == m_openedId; });
    if (sink) sink->cameraStopped(CameraError::Lost, reason);
    if (m_listChanged) m_listChanged();
}

void FakeCamera::writeFrameNumber(VideoFrame& frame, std::uint64_t number) {
    if (frame.format != VideoFrame::Format::Yuv420p) return;
    const int height = frame.height / 4;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const Square s = square(frame.width, bit);
        // The highest bit is leftmost: 5 lights squares 9 and 11. Only 12 bits fit, so 4097 is
        // drawn as 1.
        const std::uint8_t value = (number >> (kNumberBits - 1 - bit)) & 1 ? kLight : kDark;
        for (int y = 0; y < height; ++y)
            std::fill_n(frame.planes[0].begin() + static_cast<std::ptrdiff_t>(y) * frame.strides[0] + s.x, s.size,
                        value);
    }
}

int FakeCamera::readFrameNumber(const std::uint8_t* luma, int stride, int width, int height) {
    const int rows = height / 4;
    // Under 48 pixels wide or 16 high, the squares are too small to sample.
    if (!luma || width < kNumberBits * 4 || rows < 4) return -1;
    int number = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const Square s = square(width, bit);
        // The middle half of the square, away from its edges, which a codec blurs.
        long sum = 0, count = 0;
        for (int y = rows / 4; y < rows * 3 / 4; ++y)
            for (int x = s.x + s.size / 4; x < s.x + s.size * 3 / 4; ++x, ++count)
                sum += luma[y * stride + x];
        const long mean = count ? sum / count : 0;
        // A mean from 85 to 165 is neither dark nor light, and one such square rejects the whole
        // number instead of yielding a wrong one.
        if (mean > kMiddle + 40)
            number = number << 1 | 1;
        else if (mean < kMiddle - 40)
            number <<= 1;
        else
            return -1;
    }
    return number;
}

}  // namespace ov
