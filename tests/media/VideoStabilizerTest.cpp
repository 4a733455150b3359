// Holding a shaking picture still: a textured scene is filmed by a camera moved by a known jitter (and a pan, and a
// player moving in part of the picture), and what is left of the motion after the stabilizer chose its windows is
// worked out from the known camera positions; a take is then written with and without it and the motion of a mark
// in the decoded movie is read back with the media tools.

#include "media/VideoStabilizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "media/MovieWriter.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;
constexpr int kBorder = 64;  // of the scene around the picture, for the camera to move over
constexpr double kFps = 30.0;
constexpr int kFrames = 150;

/// A scene with detail at several sizes, larger than the picture, and a bright round mark near its middle.
struct Scene {
    int width = kWidth + 2 * kBorder, height = kHeight + 2 * kBorder;
    std::vector<std::uint8_t> luma;
    static constexpr double kMarkRadius = 7.0;
    static constexpr std::uint8_t kMarkLevel = 250, kMarkThreshold = 228;

    explicit Scene(unsigned seed, bool plain = false) : luma(static_cast<std::size_t>(width * height)) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> level(0.0, 1.0);
        // Noise on a coarse grid, smoothly joined, with finer grain over it.
        constexpr int kCell = 12;
        const int gw = width / kCell + 2, gh = height / kCell + 2;
        std::vector<double> grid(static_cast<std::size_t>(gw * gh));
        for (double& v : grid)
            v = level(rng);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double fx = double(x) / kCell, fy = double(y) / kCell;
                const int ix = int(fx), iy = int(fy);
                const double ax = fx - ix, ay = fy - iy;
                auto g = [&](int i, int j) { return grid[static_cast<std::size_t>(j * gw + i)]; };
                const double smooth = (g(ix, iy) * (1 - ax) + g(ix + 1, iy) * ax) * (1 - ay) +
                                      (g(ix, iy + 1) * (1 - ax) + g(ix + 1, iy + 1) * ax) * ay;
                const double v = plain ? 0.5 : 0.8 * smooth + 0.2 * level(rng);
                luma[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(40 + 160 * v);
            }
        }
        if (plain) return;
        const double mx = width / 2.0, my = height / 2.0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::hypot(x - mx, y - my) <= kMarkRadius)
                    luma[static_cast<std::size_t>(y * width + x)] = kMarkLevel;
    }
};

/// Where the camera stands for each picture: the scene's content shows moved by (x, y).
struct Position {
    int x = 0, y = 0;
};

/// The picture the camera takes at `at`, with a little sensor noise. `player` moves a part of the picture (the
/// left third) by a shift of its own, as a player's arm or bow would.
VideoFrame film(const Scene& scene, Position at, double hostTime, std::mt19937& noise, Position player = {},
                bool playerMoves = false) {
    VideoFrame frame = VideoFrame::make(VideoFrame::Format::Yuv420p, kWidth, kHeight);
    std::uniform_int_distribution<int> grain(-2, 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Position p = playerMoves && x < kWidth / 3 ? player : at;
            const int v = scene.luma[static_cast<std::size_t>((y + kBorder - p.y) * scene.width + x + kBorder - p.x)];
            frame.planes[0][static_cast<std::size_t>(y * kWidth + x)] =
                static_cast<std::uint8_t>(std::clamp(v + grain(noise), 0, 255));
        }
    }
    std::fill(frame.planes[1].begin(), frame.planes[1].end(), std::uint8_t{128});
    std::fill(frame.planes[2].begin(), frame.planes[2].end(), std::uint8_t{128});
    frame.hostTime = hostTime;
    return frame;
}

double rms(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x * x;
    return v.empty() ? 0.0 : std::sqrt(s / static_cast<double>(v.size()));
}

// Differences between neighbours, less their mean (so that a steady pan is no motion left over).
std::vector<double> jitterOf(const std::vector<double>& path) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < path.size(); ++i)
        steps.push_back(path[i] - path[i - 1]);
    double mean = 0;
    for (double s : steps)
        mean += s;
    mean /= std::max<std::size_t>(1, steps.size());
    for (double& s : steps)
        s -= mean;
    return steps;
}

struct Motion {
    const char* name;
    std::function<Position(int k, std::mt19937&)> camera;
    bool playerMoves = false;
    bool plain = false;
    double leftOver = 0.0;  ///< the most motion (rms, pixels a picture) that may remain in the kept windows
};

// For each kind of motion: how much is left of it once the windows are taken, and how well each picture's motion
// was told.
TEST(VideoStabilizer, TakesTheShakeOutAndLeavesPansAndPlayersAlone) {
    auto shake = [](int k, std::mt19937& r, int pan) {
        std::uniform_int_distribution<int> x(-10, 10), y(-6, 6);
        return Position{x(r) + k * pan / 4, y(r)};
    };
    const std::vector<Motion> motions = {
        {"a shaking camera", [&](int k, std::mt19937& r) { return shake(k, r, 0); }, false, false, 1.0},
        {"a slow pan, shaking", [&](int k, std::mt19937& r) { return shake(k, r, 1); }, false, false, 1.0},
        // The player moves by a lot in a third of the picture; the camera holds still.
        {"a player moving, the camera still", [](int, std::mt19937&) { return Position{}; }, true, false, 0.3},
        // Nothing to follow: the picture is neither moved nor jolted.
        {"a plain wall", [&](int k, std::mt19937& r) { return shake(k, r, 0); }, false, true},
    };
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.name);
        const Scene scene(7, m.plain);
        std::mt19937 rng(11), noise(5), arm(13);
        std::uniform_int_distribution<int> swing(-12, 12);
        VideoStabilizer steadier;
        const VideoStabilizer::Window still = VideoStabilizer::centred(kWidth, kHeight);
        std::vector<double> shownX, shownY, cameraX, error;
        Position last;
        for (int k = 0; k < kFrames; ++k) {
            const Position at = m.camera(k, rng);
            const Position player{swing(arm), swing(arm)};
            const VideoStabilizer::Window w =
                steadier.steady(film(scene, at, 100.0 + k / kFps, noise, player, m.playerMoves));
            ASSERT_EQ(w.width, still.width);
            ASSERT_EQ(w.height, still.height);
            ASSERT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= kWidth && w.y + w.height <= kHeight);
            // Where the scene shows within the kept window.
            shownX.push_back(at.x - (w.x - still.x));
            shownY.push_back(at.y - (w.y - still.y));
            cameraX.push_back(at.x);
            if (k > 0 && !m.plain && !m.playerMoves) {
                error.push_back(steadier.lastShiftX() - (at.x - last.x));
                error.push_back(steadier.lastShiftY() - (at.y - last.y));
            }
            if (m.plain) {
                EXPECT_EQ(w, still);
            }
            last = at;
        }
        // A plain wall shows nothing that could shake.
        if (!m.plain) {
            EXPECT_LE(rms(jitterOf(shownX)), m.leftOver);
            EXPECT_LE(rms(jitterOf(shownY)), m.leftOver);
        }
        if (!error.empty()) {
            EXPECT_LE(rms(error), 0.75) << "each picture's motion, told to within a pixel";
            EXPECT_GT(rms(jitterOf(cameraX)), 5.0) << "the camera did shake";
        }
    }
}

// A camera re-aimed by more than the margin, and held there, has the window go as far as the margin and then drift
// back to the middle, rather than stay pinned at the edge: a few seconds later the new view shows centred.
TEST(VideoStabilizer, FollowsTheCameraToANewViewWithinTheMargin) {
    const Scene scene(3);
    std::mt19937 noise(1);
    VideoStabilizer steadier;
    const VideoStabilizer::Window still = VideoStabilizer::centred(kWidth, kHeight);
    VideoStabilizer::Window w;
    for (int k = 0; k < 90; ++k) {
        const Position at = k < 10 ? Position{} : Position{40, -24};
        w = steadier.steady(film(scene, at, k / kFps, noise));
        ASSERT_TRUE(w.x >= 0 && w.y >= 0 && w.x + w.width <= kWidth && w.y + w.height <= kHeight);
        if (k == 10) {
            EXPECT_EQ(w.x, 2 * still.x) << "as far as the margin goes";
            EXPECT_EQ(w.y, 0);
        }
    }
    EXPECT_NEAR(w.x, still.x, 2);
    EXPECT_NEAR(w.y, still.y, 2);
}

/// The mark's centre in a decoded grey picture; (-1, -1) when it isn't there.
std::pair<double, double> markIn(const std::vector<std::uint8_t>& luma) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (luma[static_cast<std::size_t>(y * kWidth + x)] >= Scene::kMarkThreshold) sx += x, sy += y, ++n;
    return n > 0 ? std::pair{sx / n, sy / n} : std::pair{-1.0, -1.0};
}

// Written into a movie, a shaking camera's picture shakes as much as the camera did; held still, a mark in it
// moves by a fraction of that, as read from the decoded pictures.
TEST(VideoStabilizer, TakesTheShakeOutOfAMovie) {
    test::TempDir dir;
    const Scene scene(21);
    double shaking = 0.0;
    for (const bool steady : {false, true}) {
        SCOPED_TRACE(steady ? "held still" : "as filmed");
        const fs::path take = dir / (steady ? "steady.mov" : "shaking.mov");
        MovieWriter::Settings settings;
        settings.path = take;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.framesPerSecond = kFps;
        settings.steady = steady;
        MovieWriter movie(settings);
        std::string reason;
        ASSERT_TRUE(movie.prepare(reason)) << reason;
        constexpr int kRate = 48000;
        const double start = 50.0;
        ASSERT_TRUE(movie.open(1, kRate, start));
        std::mt19937 rng(4), noise(9);
        std::uniform_int_distribution<int> x(-10, 10), y(-6, 6);
        const std::vector<float> silence(kRate / static_cast<int>(kFps), 0.0f);
        for (int k = 0; k < 90; ++k) {
            movie.pushFrame(std::make_shared<VideoFrame>(film(scene, {x(rng), y(rng)}, start + k / kFps, noise)));
            ASSERT_TRUE(movie.write(silence.data(), static_cast<std::int64_t>(silence.size())));
            while (movie.queuedFrames() > MovieWriter::kFrameQueue / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(movie.close()) << movie.error();
        EXPECT_EQ(movie.droppedFrames(), 0u);

        const fs::path gray = dir / "pictures.gray";
        test::commandOutput("ffmpeg -v error -y -i '" + take.string() + "' -an -pix_fmt gray -f rawvideo '" +
                            gray.string() + "' 2>/dev/null");
        std::ifstream pictures(gray, std::ios::binary);
        std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth * kHeight));
        std::vector<double> xs, ys;
        while (pictures.read(reinterpret_cast<char*>(luma.data()), static_cast<std::streamsize>(luma.size()))) {
            const auto [mx, my] = markIn(luma);
            ASSERT_GE(mx, 0.0);
            xs.push_back(mx);
            ys.push_back(my);
        }
        ASSERT_GE(xs.size(), 85u);
        const double left = std::hypot(rms(jitterOf(xs)), rms(jitterOf(ys)));
        if (!steady) {
            shaking = left;
            EXPECT_GT(shaking, 10.0);
        } else {
            EXPECT_LT(left, 1.5);
            EXPECT_LT(left, shaking / 6);
        }
    }
}

}  // namespace
}  // namespace ov
