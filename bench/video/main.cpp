// What the pictures cost, as shares of one core of the whole process: the synthetic camera at 720p30 shown behind a
// page at 1024 × 576, with how long its first picture takes; a take with that preview, its sound a tone written as
// the recording looper writes it, and the pictures it dropped; the take's movie shown as it plays.
// Each runs ten seconds; OV_BENCH_VIDEO_SECONDS sets another length (60 for the take's full minute).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/media/CameraControl.h"
#include "base/Clock.h"
#include "media/MovieFrames.h"
#include "media/MovieWriter.h"
#include "platform/V4l2Cameras.h"
#include "ui/common/VideoView.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCamera = "lavfi:testsrc2=size=1280x720:rate=30";
constexpr int kViewWidth = 1024, kViewHeight = 576;
constexpr double kPreviewTarget = 0.25;
constexpr double kFirstPictureTarget = 0.5;
constexpr double kTakeTarget = 0.60;
constexpr double kMovieTarget = 0.25;
constexpr double kMovieFirstTarget = 0.15;
constexpr int kRate = 48000;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// The process's share of one core while the event loop runs for `seconds`.
double shareWhileRunning(double seconds) {
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - cpu) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

/// Runs the event loop until `done` says so or `seconds` pass; the seconds it took, or a negative number.
template <typename F>
double secondsUntil(double seconds, F done) {
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.nsecsElapsed() > static_cast<qint64>(seconds * 1e9)) return -1.0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<double>(wall.nsecsElapsed()) / 1e9;
}

const char* verdict(bool met) { return met ? "met" : "missed"; }

/// A movie's picture as the pages show one: the picture for the play position asked for each display frame,
/// painted at the view's size.
class MoviePane final : public QWidget {
public:
    explicit MoviePane(ov::MovieFrames& movie, QWidget* parent) : QWidget(parent), m_movie(movie) {}
    std::uint64_t shown = 0;
    void showAt(double seconds) {
        m_movie.show(seconds, width(), height());
        const auto frame = m_movie.frame();
        if (!frame || frame == m_last) return;
        m_last = frame;
        m_image = QImage(frame->planes[0].data(), frame->width, frame->height, frame->strides[0],
                         QImage::Format_ARGB32_Premultiplied);
        ++shown;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) return;
        QPainter(this).drawImage(0, 0, m_image);
    }

private:
    ov::MovieFrames& m_movie;
    std::shared_ptr<const ov::VideoFrame> m_last;
    QImage m_image;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, through a pipe too
    const char* asked = std::getenv("OV_BENCH_VIDEO_SECONDS");
    const double seconds = asked ? std::max(2.0, std::atof(asked)) : 10.0;
    const fs::path dir = fs::temp_directory_path() / ("bench_video_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    bool allMet = true;

    QWidget window;
    window.resize(kViewWidth, kViewHeight);
    auto* view = new ov::ui::VideoView(&window);
    view->setGeometry(window.rect());
    view->setScale(ov::ui::VideoView::Scale::Fill);
    window.show();

    ov::V4l2Cameras cameras(kCamera);
    ov::CameraControl camera(cameras);
    camera.setQuality(ov::VideoQuality::Medium);

    // The camera behind a page: from the start asked for to the first picture painted, then its steady cost.
    QElapsedTimer first;
    first.start();
    std::string reason;
    if (!camera.start(&reason)) {
        std::printf("camera preview: the synthetic camera can't be opened: %s\n", reason.c_str());
        return 1;
    }
    view->showCamera(&camera);
    const double opening = static_cast<double>(first.nsecsElapsed()) / 1e9;
    const double painted = secondsUntil(5.0, [&] { return view->picturesShown() > 0; });
    const double firstPicture = painted < 0.0 ? -1.0 : opening + painted;
    const double preview = shareWhileRunning(seconds);
    std::printf("camera preview 720p30 at %dx%d: %.1f %% of one core (target <= %.0f %%) %s\n", kViewWidth, kViewHeight,
                100.0 * preview, 100.0 * kPreviewTarget, verdict(preview <= kPreviewTarget));
    std::printf("camera preview, first picture: %.0f ms (target <= %.0f ms) %s\n", 1000.0 * firstPicture,
                1000.0 * kFirstPictureTarget, verdict(firstPicture >= 0.0 && firstPicture <= kFirstPictureTarget));
    allMet = allMet && preview <= kPreviewTarget && firstPicture >= 0.0 && firstPicture <= kFirstPictureTarget;

    // A take with the preview: the camera's pictures and a tone, written as the looper's writer thread writes a
    // take's sound, in blocks of 10 ms as they come.
    ov::MovieWriter::Settings settings;
    settings.path = dir / "take.mov";
    settings.width = camera.format().width;
    settings.height = camera.format().height;
    auto movie = std::make_shared<ov::MovieWriter>(settings);
    if (!movie->prepare(reason)) {
        std::printf("take with preview: no encoder: %s\n", reason.c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread sound([&] {
        constexpr int kBlock = kRate / 100;
        std::vector<float> block(kBlock);
        double phase = 0.0;
        movie->open(1, kRate, ov::hostTimeSeconds());
        const auto begin = std::chrono::steady_clock::now();
        for (int n = 0; !stop.load(); ++n) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * n));
            for (float& v : block) {
                v = static_cast<float>(0.3 * std::sin(phase));
                phase += 2.0 * std::numbers::pi * 440.0 / kRate;
            }
            movie->write(block.data(), kBlock);
        }
    });
    camera.attachTake(movie);
    const double take = shareWhileRunning(seconds);
    camera.attachTake(nullptr);
    stop.store(true);
    sound.join();
    movie->close();
    secondsUntil(10.0, [&] { return movie->finished(); });
    const auto dropped = movie->droppedFrames();
    std::printf("take 720p30 with preview: %.1f %% of one core (target <= %.0f %%) %s\n", 100.0 * take,
                100.0 * kTakeTarget, verdict(take <= kTakeTarget));
    std::printf("take with preview, pictures dropped in %.0f s: %llu of %llu (target 0) %s\n", seconds,
                static_cast<unsigned long long>(dropped),
                static_cast<unsigned long long>(dropped + movie->framesWritten()), verdict(dropped == 0));
    allMet = allMet && take <= kTakeTarget && dropped == 0;
    view->clear();
    camera.stop();

    // The take's picture shown as it plays, at the display's 30 frames a second.
    ov::MovieFrames frames;
    if (!frames.open(settings.path, reason)) {
        std::printf("movie picture: the take can't be opened: %s\n", reason.c_str());
        return 1;
    }
    auto* pane = new MoviePane(frames, &window);
    pane->setGeometry(window.rect());
    pane->show();
    QElapsedTimer playing;
    playing.start();
    QTimer tick;
    tick.setInterval(1000 / 30);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { pane->showAt(std::fmod(static_cast<double>(playing.nsecsElapsed()) / 1e9, seconds)); });
    tick.start();
    const double movieFirst = secondsUntil(5.0, [&] { return pane->shown > 0; });
    const double moviePicture = shareWhileRunning(seconds);
    tick.stop();
    std::printf("movie picture 720p30 at %dx%d: %.1f %% of one core (target <= %.0f %%) %s\n", kViewWidth, kViewHeight,
                100.0 * moviePicture, 100.0 * kMovieTarget, verdict(moviePicture <= kMovieTarget));
    std::printf("movie picture, first picture: %.0f ms (target <= %.0f ms) %s\n", 1000.0 * movieFirst,
                1000.0 * kMovieFirstTarget, verdict(movieFirst >= 0.0 && movieFirst <= kMovieFirstTarget));
    allMet = allMet && moviePicture <= kMovieTarget && movieFirst >= 0.0 && movieFirst <= kMovieFirstTarget;

    std::error_code ec;
    fs::remove_all(dir, ec);
    return allMet ? 0 : 1;
}
