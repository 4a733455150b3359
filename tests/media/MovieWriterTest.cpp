// Video takes: the camera's pictures and the looper's sound in one movie, lined up on the host clock, kept when the
// program is killed or the disk fills, and put in place only as the take ends. The movies are read back by the
// media tools (ffprobe, ffmpeg), not by our own code.

#include "media/MovieWriter.h"

#include "media/MovieFrames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "base/FakeCamera.h"
#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr double kFps = 30.0;
constexpr double kTone = 440.0;
constexpr int kWidth = 320, kHeight = 180;
constexpr int kClickFrame = 30;
/// How much later than its picture the sound of a moment reaches the take, as an input's latency brings it.
constexpr double kInputLatency = 0.1;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
std::string run(const std::string& command) { return test::commandOutput(command + " 2>/dev/null"); }

/// What the media tools read of a movie.
struct Probe {
    std::string codecs;              ///< the streams' codec names, one a line
    double seconds = 0.0;            ///< sound that decodes
    std::vector<float> sound;        ///< mono, at kRate
    std::vector<double> frameTimes;  ///< each picture's time
    std::vector<int> frameNumbers;   ///< the number drawn in each picture
};

Probe probe(const fs::path& movie, const fs::path& scratch) {
    Probe p;
    p.codecs = run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted(movie));
    const fs::path pcm = scratch / "sound.f32", gray = scratch / "pictures.gray";
    run("ffmpeg -v error -y -i " + quoted(movie) + " -vn -ac 1 -ar 48000 -f f32le " + quoted(pcm));
    run("ffmpeg -v error -y -i " + quoted(movie) + " -an -vsync passthrough -pix_fmt gray -f rawvideo " + quoted(gray));
    std::ifstream in(pcm, std::ios::binary);
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);)
        p.sound.push_back(v);
    p.seconds = static_cast<double>(p.sound.size()) / kRate;
    std::stringstream times(
        run("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " + quoted(movie)));
    for (std::string line; std::getline(times, line);)
        if (!line.empty()) p.frameTimes.push_back(std::stod(line));
    std::ifstream pictures(gray, std::ios::binary);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth * kHeight));
    while (pictures.read(reinterpret_cast<char*>(luma.data()), static_cast<std::streamsize>(luma.size())))
        p.frameNumbers.push_back(FakeCamera::readFrameNumber(luma.data(), kWidth, kWidth, kHeight));
    return p;
}

/// Hands a fake camera's pictures to the movie, as the camera's thread would.
struct ToMovie final : CameraSink {
    MovieWriter* movie = nullptr;
    void cameraFrame(const std::shared_ptr<const VideoFrame>& frame) override { movie->pushFrame(frame); }
    void cameraStopped(CameraError, const std::string&) override {}
};

/// A take as the engine makes one: the looper is fed blocks of a 440 Hz tone stamped on the host clock, with one
/// click at the time the camera takes picture `kClickFrame`, and the camera's pictures go into the movie, each ahead
/// of the sound of its moment by `kInputLatency`. With `realTime` the take runs at the pace of the clock (for a kill
/// to fall in the middle of it). Returns the looper's reason when the take ended early.
std::string recordTake(const fs::path& path, double seconds, bool realTime, MovieWriter::Settings settings = {}) {
    settings.path = path;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.framesPerSecond = kFps;
    auto movie = std::make_shared<MovieWriter>(settings);
    std::string reason;
    if (!movie->prepare(reason)) return reason;
    QuilAudio::AudioPlayRecLooper looper(kRate, "movie test");
    FakeCamera camera;
    ToMovie sink;
    sink.movie = movie.get();
    camera.open({"", kWidth, kHeight, kFps}, sink, reason);

    // The sound's first frame was captured a little after the camera began: 0.1 s and a fraction of a frame.
    const double start = 1000.0, soundStart = start + 0.1 + 0.37 / kFps;
    const double clickAt = start + kClickFrame / kFps;
    QuilAudio::LooperCommand command;
    command.type = QuilAudio::LooperCommandType::RecordStart;
    command.path = path.string();
    command.sink = movie;
    looper.postCommand(command);

    const auto began = std::chrono::steady_clock::now();
    const auto total = static_cast<std::int64_t>(seconds * kRate);
    std::vector<float> block(kBlock);
    int nextFrame = 0;
    for (std::int64_t done = 0; done < total; done += kBlock) {
        const double at = soundStart + static_cast<double>(done) / kRate;
        while (start + nextFrame / kFps < at + kBlock / kRate + kInputLatency) {
            camera.step(start + nextFrame++ / kFps);
            // Faster than real time the test waits for the encoder, once the take has begun, rather than have
            // pictures dropped.
            while (!realTime && done > 0 && movie->queuedFrames() > MovieWriter::kFrameQueue / 2 &&
                   movie->error().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < kBlock; ++i) {
            const double t = at + i / kRate;
            block[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * M_PI * kTone * t));
            if (std::abs(t - clickAt) < 0.5 / kRate) block[static_cast<std::size_t>(i)] = 1.0f;
        }
        looper.recordSamples(block.data(), block.data(), kBlock, at);
        if (!looper.lastRecordError().empty()) break;
        if (realTime)
            std::this_thread::sleep_until(began + std::chrono::duration<double>(static_cast<double>(done) / kRate));
    }
    command.type = QuilAudio::LooperCommandType::RecordStop;
    looper.postCommand(command);
    looper.recordSamples(block.data(), block.data(), kBlock, 0.0);
    looper.waitUntilIdle(30.0);
    camera.close();
    return looper.lastRecordError();
}

// The offset of the click in the decoded sound, in seconds.
double clickTime(const std::vector<float>& sound) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < sound.size(); ++i) {
        // The click stands out of the tone as its second difference.
        const auto edge = [&](std::size_t k) { return std::abs(2 * sound[k] - sound[k - 1] - sound[k + 1]); };
        if (edge(i) > edge(best ? best : 1)) best = i;
    }
    return static_cast<double>(best) / kRate;
}

TEST(MovieWriter, TakeHoldsPictureAndSoundLinedUpAndEndsUnderItsOwnName) {
    test::TempDir dir;
    const fs::path take = dir / "Take Video.mov";
    ASSERT_EQ(recordTake(take, 3.0, false), "");
    EXPECT_TRUE(fs::exists(take));
    EXPECT_FALSE(fs::exists(MovieWriter::temporaryPath(take)));

    const Probe p = probe(take, dir.path());
    EXPECT_EQ(p.codecs, "h264\naac\n");
    EXPECT_NEAR(p.seconds, 3.0, 1.0 / kFps);
    // The pictures end with the sound, though the camera's came on ahead of it.
    ASSERT_FALSE(p.frameTimes.empty());
    EXPECT_NEAR(p.frameTimes.back() + 1.0 / kFps, p.seconds, 1.0 / kFps);
    // The tone reads 440 Hz: its rising zero crossings over the middle second.
    int crossings = 0;
    for (std::size_t i = 48001; i < 96000; ++i)
        crossings += p.sound[i - 1] < 0 && p.sound[i] >= 0;
    EXPECT_NEAR(crossings, 440, 2);

    // The click was made at the moment picture 30 was taken: it falls within a frame of that picture.
    const auto at = std::find(p.frameNumbers.begin(), p.frameNumbers.end(), kClickFrame);
    ASSERT_NE(at, p.frameNumbers.end());
    ASSERT_EQ(p.frameTimes.size(), p.frameNumbers.size());
    const double pictureTime = p.frameTimes[static_cast<std::size_t>(at - p.frameNumbers.begin())];
    EXPECT_NEAR(clickTime(p.sound), pictureTime, 1.0 / kFps);
    // Pictures taken before the sound began are not in the take.
    EXPECT_GE(p.frameNumbers.front(), 3);
    EXPECT_EQ(p.frameNumbers.back() - p.frameNumbers.front() + 1, static_cast<int>(p.frameNumbers.size()));
}

// The picture at a play position, stepping on, jumping back and far ahead, as a playing movie and its locates ask.
TEST(MovieFrames, ShowsThePictureOfEachPlayPosition) {
    test::TempDir dir;
    const fs::path take = dir / "Take Video.mov";
    ASSERT_EQ(recordTake(take, 4.0, false), "");
    MovieFrames frames;
    std::string error;
    ASSERT_TRUE(frames.open(take, error)) << error;
    EXPECT_EQ(frames.width(), kWidth);
    EXPECT_TRUE(frames.hasSound());
    // Picture n was taken n / 30 s after the camera began, which was 0.1 s and 0.37 of a frame before the sound.
    const auto expected = [](double t) { return static_cast<int>(std::floor((t + 0.1 + 0.37 / kFps) * kFps + 1e-6)); };
    for (const double t : {0.0, 0.04, 0.5, 0.51, 2.5, 0.7, 3.9, 1.2, 1.2}) {
        SCOPED_TRACE(t);
        frames.show(t, kWidth, kHeight);
        ASSERT_TRUE(frames.waitForFrame(5.0));
        const auto frame = frames.frame();
        ASSERT_EQ(frame->format, VideoFrame::Format::Bgra);
        // The number's squares read from the blue channel of the BGRA picture, which follows the luma here.
        std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth * kHeight));
        for (std::size_t i = 0; i < luma.size(); ++i)
            luma[i] = frame->planes[0][i * 4 + 1];
        EXPECT_EQ(FakeCamera::readFrameNumber(luma.data(), kWidth, kWidth, kHeight), expected(t));
    }
    MovieFrames none;
    EXPECT_FALSE(none.open(dir / "missing.mov", error));
}

// A take killed at any moment keeps all but its last fragment, and gets its name back at the next look.
TEST(MovieWriter, KilledTakePlaysToWithinASecondAndAHalfOfTheKill) {
    for (const double killAt : {1.3, 2.6, 4.1}) {
        SCOPED_TRACE(killAt);
        test::TempDir dir;
        const fs::path take = dir / "Take Video.mov";
        std::ofstream(take).close();  // the take's name, claimed as it began
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            recordTake(take, 10.0, true);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(killAt));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_EQ(MovieWriter::recoverCutOff(dir.path()), std::vector<fs::path>{take});
        const Probe p = probe(take, dir.path());
        EXPECT_GE(p.seconds, killAt - 1.5);
        EXPECT_FALSE(p.frameNumbers.empty());
        // Its play end is where its sound ends, not the longer one the cut-off container claims.
        const auto reader = QuilAudio::AudioFileReader::open(take);
        ASSERT_TRUE(reader);
        EXPECT_NEAR(static_cast<double>(reader->lengthFrames()) / reader->sampleRate(), p.seconds, 0.05);
    }
}

TEST(MovieWriter, RecoveryLeavesAnotherFileOfTheNameAlone) {
    test::TempDir dir;
    std::ofstream(dir / "Take.mov") << "someone else's";
    std::ofstream(MovieWriter::temporaryPath(dir / "Take.mov")) << "cut off";
    EXPECT_TRUE(MovieWriter::recoverCutOff(dir.path()).empty());
    EXPECT_TRUE(fs::exists(MovieWriter::temporaryPath(dir / "Take.mov")));
}

// Runs `body` in a child with a 256 kB disk of its own at `folder` (a user and mount namespace); its exit status.
int onSmallDisk(const fs::path& folder, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(77);
    _exit(body());
}

TEST(MovieWriter, FullDiskEndsTheTakeWithTheReasonAndKeepsWhatWasWritten) {
    test::TempDir disk, scratch;
    const fs::path take = disk / "Take Video.mov";
    const int status = onSmallDisk(disk.path(), [&] {
        const std::string reason = recordTake(take, 30.0, false);
        if (reason != "the disk is full") return std::fprintf(stderr, "ended with: %s\n", reason.c_str()), 1;
        if (!fs::exists(take) || fs::exists(MovieWriter::temporaryPath(take))) return 2;
        // Read inside the child, which alone sees the small disk.
        const Probe p = probe(take, scratch.path());
        if (p.seconds < 0.5 || p.frameNumbers.empty()) return 3;
        // The last fragment was cut off mid-write: the play end is where the sound that decodes ends.
        const auto reader = QuilAudio::AudioFileReader::open(take);
        if (!reader) return 4;
        const double length = static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
        if (std::abs(length - p.seconds) > 0.05)
            return std::fprintf(stderr, "plays to %.3f s, holds %.3f s\n", length, p.seconds), 5;
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ov
