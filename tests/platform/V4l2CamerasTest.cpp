// The machine's cameras, through the synthetic source that stands in for one: pictures at the source's pace,
// stamped on the host clock, and a camera list that the environment can empty.

#include "platform/V4l2Cameras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/Clock.h"

namespace ov {
namespace {

struct Collect final : CameraSink {
    std::mutex lock;
    std::vector<double> times;     // when each picture was stamped
    std::vector<double> arrivals;  // when it reached us
    int width = 0;
    void cameraFrame(const std::shared_ptr<const VideoFrame>& frame) override {
        std::lock_guard guard(lock);
        times.push_back(frame->hostTime);
        arrivals.push_back(hostTimeSeconds());
        width = frame->width;
    }
    void cameraStopped(CameraError, const std::string&) override {}
};

TEST(V4l2Cameras, SyntheticCameraGivesPicturesAtItsRateOnTheHostClock) {
    V4l2Cameras cameras("lavfi:testsrc2=size=320x240:rate=30");
    ASSERT_EQ(cameras.cameras().size(), 1u);
    Collect sink;
    std::string reason;
    const double opened = hostTimeSeconds();
    ASSERT_EQ(cameras.open({}, sink, reason), CameraError::None) << reason;
    const double ready = hostTimeSeconds();
    EXPECT_EQ(cameras.format().width, 320);
    EXPECT_NEAR(cameras.format().framesPerSecond, 30.0, 0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double closed = hostTimeSeconds();
    cameras.close();
    std::lock_guard guard(sink.lock);
    ASSERT_GE(sink.times.size(), 25u);
    // Paced, not as fast as the filter can make them: no more pictures than the time since the first one holds.
    EXPECT_LE(static_cast<double>(sink.times.size()), (closed - sink.times.front()) * 30.0 + 2.0);
    EXPECT_LT(sink.arrivals.front() - opened, 0.5);
    EXPECT_EQ(sink.width, 320);
    for (std::size_t i = 1; i < sink.times.size(); ++i) {
        EXPECT_NEAR(sink.times[i] - sink.times[i - 1], 1.0 / 30, 1e-3);
        // The picture's clock starts as its graph is made: those due while a slow machine still opened it come
        // at once, the others as they are due.
        if (sink.times[i] > ready + 0.2) {
            EXPECT_NEAR(sink.arrivals[i], sink.times[i], 0.05);
        }
    }
}

TEST(V4l2Cameras, RefusalsNameTheirKind) {
    V4l2Cameras none("none");
    Collect sink;
    std::string reason;
    EXPECT_TRUE(none.cameras().empty());
    EXPECT_EQ(none.open({}, sink, reason), CameraError::NoCamera);

    V4l2Cameras broken("lavfi:nosuchfilter");
    EXPECT_NE(broken.open({}, sink, reason), CameraError::None);
    EXPECT_FALSE(broken.isOpen());
    EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace ov
