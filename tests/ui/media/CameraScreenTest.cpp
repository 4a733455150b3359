// The camera page on a whole application with the fake camera: which of its buttons show, and a take that replaces
// the page's movie only once it has been written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>

#include "app/EngineObjects.h"
#include "app/media/CameraControl.h"
#include "app/transport/PlaybackTransport.h"
#include "app/transport/Recorder.h"
#include "base/FakeCamera.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/app/AppHarness.h"
#include "ui/common/VideoView.h"
#include "ui/kit/Button.h"
#include "ui/media/CameraScreen.h"

using namespace ov;
using namespace ov::ui;
namespace fs = std::filesystem;

namespace {

struct CameraScreenTest : ::testing::Test {
    // Made before the application and gone after it, which gives it back as it goes.
    FakeCamera camera;
    test::AppHarness h;

    void SetUp() override {
        camera.setLargestSize(320, 180);
        h.cameras = &camera;
    }
    fs::path movie() const { return h.documents() / "test1.mov"; }
};

TEST_F(CameraScreenTest, ButtonsFollowWhatTheCamerasOffer) {
    struct Case {
        const char* what;
        std::vector<CameraInfo> cameras;
        bool flash, switcher;
    };
    const Case cases[] = {
        {"one camera without a light", {{"a", "A", false}}, false, false},
        {"one camera with a light", {{"a", "A", true}}, true, false},
        {"two cameras", {{"a", "A", false}, {"b", "B", false}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.setCameras(c.cameras);
        h.launch();
        {  // the screen goes before the application whose recorder it reads
            CameraScreen screen(h.app->camera(), h.app->recorder(), movie());
            screen.resize(390, 844);
            screen.show();  // it appears: the camera opens
            EXPECT_EQ(screen.flashButton()->isVisible(), c.flash);
            EXPECT_EQ(screen.switchButton()->isVisible(), c.switcher);
            EXPECT_FALSE(screen.errorLabel()->isVisible());
            // The record button sits 15 above the bottom, in the middle; the switch 5 from the top right.
            EXPECT_EQ(screen.recordButton()->geometry(), QRect(160, 844 - 15 - 70, 70, 70));
            if (c.switcher) {
                EXPECT_EQ(screen.switchButton()->geometry(), QRect(390 - 5 - 49, 5, 49, 42));
                screen.switchButton()->click();
                EXPECT_EQ(camera.openedId(), "b");
            }
            if (c.flash) {
                screen.flashButton()->click();
                EXPECT_TRUE(camera.flashOn());
            }
            screen.hide();
            EXPECT_FALSE(camera.isOpen());
        }
        h.app.reset();
    }
}

TEST_F(CameraScreenTest, ARefusedCameraSaysWhy) {
    h.launch();
    camera.failNextOpen(CameraError::PermissionDenied, "permission denied");
    CameraScreen screen(h.app->camera(), h.app->recorder(), movie());
    screen.resize(1024, 768);
    screen.show();
    EXPECT_TRUE(screen.errorLabel()->isVisible());
    EXPECT_EQ(screen.errorLabel()->text(), "We need permission for the camera.\nPlease go to your settings.");
    EXPECT_FALSE(screen.recordButton()->isEnabled());
}

// The page's movie is replaced by the next take only once that take is whole: one that fails leaves it as it was.
TEST_F(CameraScreenTest, ATakeReplacesThePagesMovieOnlyOnceWritten) {
    h.launch();
    fs::create_directories(h.documents());
    std::ofstream(movie()) << "the last take";
    CameraScreen screen(h.app->camera(), h.app->recorder(), movie());
    screen.resize(1024, 768);
    screen.show();

    QTest::mouseClick(screen.recordButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.recording());
    EXPECT_FALSE(screen.flashButton()->isVisible());
    for (int k = 0; k < 30; ++k) {
        camera.step(h.clock.now());
        h.play(440.0, 1.0 / 30, 0.3f, 400);
        h.clock.advance(1.0 / 30);
    }
    // Mid-take the last one is still there, whole.
    std::ifstream last(movie());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(last), {}), "the last take");

    QTest::mouseClick(screen.recordButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.recording());
    h.play(0.0, 0.05, 0.0f, 400);
    ASSERT_TRUE(h.app->writableObjects().recordLooper().waitUntilIdle(10.0));
    // The movie takes its place as its writer closes it, on a thread of its own.
    for (int i = 0; i < 500 && fs::file_size(movie()) < 1000u; ++i) {
        h.scheduler.advance(Recorder::kCloseLookSeconds);
        QTest::qWait(10);
    }
    EXPECT_GT(fs::file_size(movie()), 1000u);
    // Nobody else hears of it: nothing is loaded.
    EXPECT_FALSE(h.app->transport().currentLoadedFilename());
}

}  // namespace
