// Video takes through the running application: the fake camera's pictures and the fake device's input in one
// movie, named, counted and loaded as audio takes are; refused with a reason, and ended with what they hold when the
// camera goes away.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/EngineObjects.h"
#include "app/media/CameraControl.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "base/FakeCamera.h"
#include "media/MovieWriter.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/ServerProcess.h"
#include "support/app/AppHarness.h"

namespace fs = std::filesystem;

namespace ov::test {
namespace {

constexpr double kFps = 30.0;

struct VideoTake : ::testing::Test {
    // Made before the application and gone after it, which gives it back as it goes.
    FakeCamera camera;
    AppHarness h;
    TunerAppDelegate* app = nullptr;
    std::vector<std::pair<std::string, bool>> failures;

    void SetUp() override {
        camera.setLargestSize(320, 180);
        h.cameras = &camera;
        // Well away from 0, so that a sound and a picture stamped on different clocks could not line up.
        h.clock.set(5000.0);
        app = &h.launch();
        app->recorder().onTakeFailed = [this](const std::string& reason, bool kept) {
            failures.emplace_back(reason, kept);
        };
    }
    Recorder& recorder() { return app->recorder(); }
    fs::path recordings() const { return h.documents() / "Recordings"; }

    /// `seconds` of a tone on the input with the camera's pictures, the host clock moving with both.
    void film(double seconds) {
        for (int k = 0; k < static_cast<int>(seconds * kFps); ++k) {
            camera.step(h.clock.now());
            h.play(440.0, 1.0 / kFps, 0.3f, 400);
            h.clock.advance(1.0 / kFps);
        }
    }
    /// Lets the take close and the application load it.
    void settle() {
        h.play(0.0, 0.05, 0.0f, 400);
        EXPECT_TRUE(app->writableObjects().recordLooper().waitUntilIdle(10.0));
        for (int i = 0; i < 100 && !app->transport().currentLoadedFilename(); ++i) {
            h.scheduler.advance(Recorder::kCloseLookSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(app->writableObjects().fileLooper().waitUntilIdle(5.0));
        for (int i = 0; i < 500 && !(app->fileLooper().lengthFrames() > 0.0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.scheduler.advance(PlaybackTransport::kNotifyDelaySeconds + 0.01);
    }
};

TEST_F(VideoTake, IsAMovieOfPictureAndSoundThatIsLoadedAsItEnds) {
    ASSERT_TRUE(recorder().startRecordingVideo()) << recorder().lastError();
    EXPECT_TRUE(recorder().isRecordingVideo());
    EXPECT_FALSE(recorder().isRecordingAudio());  // the take is a video take, whatever carries its sound
    EXPECT_TRUE(camera.isOpen());
    film(2.0);
    EXPECT_NEAR(recorder().getRecordedDuration(), 2.0, 1e-9);
    const auto take = recorder().stopRecording();
    ASSERT_TRUE(take);
    EXPECT_FALSE(camera.isOpen());  // no page borrowed it: it closes with the take
    EXPECT_EQ(take->parent_path(), recordings());
    EXPECT_TRUE(take->filename().string().ends_with(" Video.mov")) << *take;
    settle();

    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(MovieWriter::temporaryPath(*take)));
    const std::string codecs = commandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" +
                                             take->string() + "' 2>/dev/null");
    EXPECT_EQ(codecs, "h264\naac\n");
    // The pictures span the take as the sound does: both are on the host clock.
    const std::string pictures = commandOutput(
        "ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
        "csv=p=0 '" +
        take->string() + "' 2>/dev/null | tail -1");
    EXPECT_NEAR(std::stod(pictures), 2.0, 0.1);
    // Its sound plays through the file player, as an audio take's does.
    ASSERT_TRUE(app->transport().currentLoadedFilename());
    EXPECT_EQ(*app->transport().currentLoadedFilename(), *take);
    EXPECT_NEAR(app->transport().getFileDuration(), 2.0, 0.1);
}

// The stabilization setting holds for the takes that begin after it is changed; a take keeps what it began with,
// and a steadied take keeps the camera's size, its margin scaled back.
TEST_F(VideoTake, TakesAreSteadiedFromTheNextOneOnceTheSettingSaysSo) {
    h.globals.config.video_stabilization_mode.set(true);
    ASSERT_TRUE(recorder().startRecordingVideo()) << recorder().lastError();
    ASSERT_TRUE(recorder().movie());
    EXPECT_TRUE(recorder().movie()->settings().steady);
    film(0.5);
    h.globals.config.video_stabilization_mode.set(false);
    EXPECT_TRUE(recorder().movie()->settings().steady);
    film(0.5);
    const auto take = recorder().stopRecording();
    ASSERT_TRUE(take);
    settle();
    EXPECT_EQ(commandOutput("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 '" +
                            take->string() + "'"),
              "320,180\n");

    ASSERT_TRUE(recorder().startRecordingVideo()) << recorder().lastError();
    EXPECT_FALSE(recorder().movie()->settings().steady);
    film(0.2);
    recorder().stopRecording();
    settle();
}

TEST_F(VideoTake, IsRefusedWithItsReasonAndLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* reason;
    };
    const Case cases[] = {
        {"busy", [&] { camera.failNextOpen(CameraError::Busy, "held by another program"); },
         "The camera is in use by another program: held by another program"},
        {"not allowed", [&] { camera.failNextOpen(CameraError::PermissionDenied, "permission denied"); },
         "The camera may not be used: permission denied"},
        {"no camera", [&] { camera.setCameras({}); }, "No camera"},
    };
    std::vector<std::string> told;
    recorder().onStartFailed = [&](const std::string& reason) { told.push_back(reason); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(recorder().startRecordingVideo());
        EXPECT_EQ(recorder().lastError(), c.reason);
        EXPECT_FALSE(recorder().isRecordingVideo());
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(recordings(), ec) || fs::is_empty(recordings(), ec));
    }
    EXPECT_EQ(told.size(), std::size(cases));
}

TEST_F(VideoTake, ACameraThatGoesAwayEndsTheTakeKeepingWhatItHolds) {
    ASSERT_TRUE(recorder().startRecordingVideo());
    film(1.0);
    camera.lose();
    h.play(440.0, 0.3, 0.3f, 400);
    h.clock.advance(0.3);
    h.scheduler.advance(Recorder::kWatchSeconds + 0.01);
    EXPECT_FALSE(recorder().isRecordingVideo());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, "The camera went away: the camera was unplugged");
    EXPECT_TRUE(failures[0].second);
    settle();
    ASSERT_TRUE(app->transport().currentLoadedFilename());
    EXPECT_GT(app->transport().getFileDuration(), 0.9);
}

}  // namespace
}  // namespace ov::test
