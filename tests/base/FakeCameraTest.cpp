// The fake camera stands in for the machine's: what it sends, how it fails, and the frame number that tests read
// back out of its pictures.

#include "base/FakeCamera.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Holding the shared pointers keeps the pictures alive after step returns, so they can be read
// later. The error starts as None, so another value shows that cameraStopped was called.
struct Collect final : CameraSink {
    std::vector<std::shared_ptr<const VideoFrame>> frames;
    CameraError stopped = CameraError::None;
    void cameraFrame(const std::shared_ptr<const VideoFrame>& frame) override { frames.push_back(frame); }
    void cameraStopped(CameraError error, const std::string&) override { stopped = error; }
};

TEST(FakeCamera, PicturesCarryTheirNumberTimeAndTheSizeItOpenedAt) {
    FakeCamera camera;
    camera.setLargestSize(641, 360);
    Collect sink;
    std::string reason;
    ASSERT_EQ(camera.open({"", 1280, 720, 30.0}, sink, reason), CameraError::None);
    EXPECT_EQ(camera.format().width, 640);  // capped and even
    for (double t : {1.0, 1.5, 2.0})
        camera.step(t);
    ASSERT_EQ(sink.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The stride is passed apart from the width because a row may take more bytes than it has
        // pixels. Numbers start at 0 and follow the order of the steps.
        const VideoFrame& f = *sink.frames[i];
        EXPECT_EQ(FakeCamera::readFrameNumber(f.planes[0].data(), f.strides[0], f.width, f.height),
                  static_cast<int>(i));
    }
    EXPECT_DOUBLE_EQ(sink.frames[1]->hostTime, 1.5);
    camera.close();
    EXPECT_FALSE(camera.step(3.0));
}

TEST(FakeCamera, FrameNumbersSurviveNoiseButAGreyPictureReadsAsNone) {
    VideoFrame frame = VideoFrame::make(VideoFrame::Format::Yuv420p, 320, 180);
    // An even grey holds no number. It must read as -1, since 0 is a valid number.
    std::fill(frame.planes[0].begin(), frame.planes[0].end(), 128);
    EXPECT_EQ(FakeCamera::readFrameNumber(frame.planes[0].data(), 320, 320, 180), -1);
    for (const int number : {0, 1, 300, 4095}) {
        // The same frame is used for the four numbers, so each write has to replace the marks of
        // the number before it, with the noise already in them.
        FakeCamera::writeFrameNumber(frame, static_cast<std::uint64_t>(number));
        for (std::size_t i = 0; i < frame.planes[0].size(); i += 7)
            frame.planes[0][i] ^= 0x0f;  // a codec's noise
        // Flipping the low four bits moves a byte by at most 15, for example 128 to 143, so the
        // reader must tell light from dark with more room than that.
        EXPECT_EQ(FakeCamera::readFrameNumber(frame.planes[0].data(), 320, 320, 180), number);
    }
}

TEST(FakeCamera, FailuresAndALostCamera) {
    FakeCamera camera;
    Collect sink;
    std::string reason;
    int listChanges = 0;
    camera.setListChangedHandler([&] { ++listChanges; });

    // The prepared error holds for one open. The next fails because its id matches no camera, and
    // the one after that succeeds.
    camera.failNextOpen(CameraError::Busy, "held elsewhere");
    EXPECT_EQ(camera.open({}, sink, reason), CameraError::Busy);
    EXPECT_EQ(reason, "held elsewhere");
    EXPECT_EQ(camera.open({"fake:9"}, sink, reason), CameraError::NoCamera);
    ASSERT_EQ(camera.open({}, sink, reason), CameraError::None);
    EXPECT_FALSE(camera.setFlash(true));  // this one has none

    // Losing the camera has four effects that must stay together: the sink hears of it, the camera
    // closes, the list empties and its handler runs once. A later open then finds no camera.
    camera.lose();
    EXPECT_EQ(sink.stopped, CameraError::Lost);
    EXPECT_FALSE(camera.isOpen());
    EXPECT_TRUE(camera.cameras().empty());
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(camera.open({}, sink, reason), CameraError::NoCamera);
}

}  // namespace
}  // namespace ov
