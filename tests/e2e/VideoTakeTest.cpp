// Video takes on the real program, its real window and a real sound server, with the synthetic camera: a take of a
// tone with one click is listed in "My Media Files", lasts as long as it ran, holds the tone at its pitch, plays it
// back at its pitch, and has its click where the picture taken at that moment lies; killed at random moments a take
// plays up to a moment before the kill; a disk that fills up stops the take with a message and keeps its pictures.
//
// The camera's picture says when it was taken: a strip across its top gives the wall-clock millisecond of the
// moment it shows, which the graph takes from the clock as it starts. The test plays a steady tone into the
// microphone, and beside it the click in small blocks as the time comes, so that it knows when the click went in.
// OV_VIDEO_KILL_SEED and OV_VIDEO_KILL_ROUNDS choose a longer run of the killing test by hand.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Desktop.h"
#include "e2e/MonitorTake.h"
#include "e2e/PrivateMounts.h"
#include "e2e/RunningApp.h"
#include "e2e/ToneWav.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/ToneAnalysis.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;
using WallClock = std::chrono::system_clock;

constexpr int kRate = 48000;
constexpr double kFps = 30.0;
constexpr double kFrame = 1.0 / kFps;
constexpr double kToneHz = 440.0;
constexpr double kToneLevel = 0.3;
constexpr int kStampBits = 32;
constexpr int kSideBarWidth = 300;  ///< what lies left of this is the recorder's side bar

/// The test picture at 720p30 with a strip across its top: 32 blocks of 40 × 16 pixels, white for a one, least
/// significant first, giving the wall-clock millisecond (modulo 2^32) that the picture shows. The strip is made at
/// 32 × 2 pixels and scaled up, so that drawing it costs next to nothing beside the picture.
std::string cameraGraph() {
    return "lavfi:testsrc2=size=1280x720:rate=30[picture];"
           "color=c=black:s=32x2:r=30,settb=1/1000000,setpts=N/(30*TB)+RTCSTART,"
           "geq=lum='255*mod(floor(T*1000/pow(2\\,X))\\,2)':cb=128:cr=128,setpts=PTS-STARTPTS,"
           "scale=1280x16:flags=neighbor[stamp];[picture][stamp]overlay=0:0[out0]";
}

std::uint32_t stampOf(WallClock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) & 0xffffffffu);
}

/// `a` − `b` in seconds, for stamps less than 24 days apart.
double secondsBetween(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) / 1000.0; }

std::string quotedArg(const fs::path& p) { return "'" + p.string() + "'"; }

/// A movie as the media tools read it.
struct Movie {
    std::string codecs;                 ///< the streams' codecs, one a line
    std::vector<float> sound;           ///< mono, at kRate
    std::vector<double> frameTimes;     ///< each picture's time in the movie
    std::vector<std::uint32_t> stamps;  ///< the moment each picture shows
    double soundSeconds() const { return static_cast<double>(sound.size()) / kRate; }
    /// The picture shown at `seconds` of the movie: the last one that begins by then.
    std::optional<std::size_t> frameAt(double seconds) const {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < frameTimes.size() && frameTimes[i] <= seconds; ++i)
            at = i;
        return at;
    }
};

Movie readMovie(const fs::path& movie, const fs::path& scratch) {
    Movie m;
    m.codecs = commandOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quotedArg(movie) +
                             " 2>/dev/null");
    const fs::path pcm = scratch / "sound.f32", strip = scratch / "strip.gray";
    std::error_code ec;
    fs::remove(pcm, ec);
    fs::remove(strip, ec);
    commandOutput("ffmpeg -v error -y -i " + quotedArg(movie) + " -vn -ac 1 -ar 48000 -f f32le " + quotedArg(pcm) +
                  " 2>/dev/null");
    // Whatever size the take has, its top 16 of 720 lines hold the strip.
    commandOutput("ffmpeg -v error -y -i " + quotedArg(movie) +
                  " -an -vsync passthrough -vf scale=1280:720,crop=1280:16:0:0 -pix_fmt gray -f rawvideo " +
                  quotedArg(strip) + " 2>/dev/null");
    std::ifstream in(pcm, std::ios::binary);
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);)
        m.sound.push_back(v);
    std::stringstream times(
        commandOutput("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " +
                      quotedArg(movie) + " 2>/dev/null"));
    for (std::string line; std::getline(times, line);)
        if (!line.empty() && line != "N/A") m.frameTimes.push_back(std::stod(line));
    std::ifstream pictures(strip, std::ios::binary);
    std::vector<std::uint8_t> rows(1280 * 16);
    while (pictures.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size()))) {
        std::uint32_t stamp = 0;
        for (int bit = 0; bit < kStampBits; ++bit)
            if (rows[8 * 1280 + bit * 40 + 20] > 128) stamp |= 1u << bit;
        m.stamps.push_back(stamp);
    }
    return m;
}

/// Where a click stands out of the tone: the first sample well above the tone's level after `from` seconds (the
/// sudden start of the tone as a take begins may overshoot it a little).
std::optional<double> clickIn(const std::vector<float>& x, double from) {
    for (auto i = static_cast<std::size_t>(from * kRate); i < x.size(); ++i)
        if (std::abs(x[i]) > 0.5f) return static_cast<double>(i) / kRate;
    return std::nullopt;
}

std::vector<float> part(const std::vector<float>& x, double from, double seconds) {
    const auto a = std::min(x.size(), static_cast<std::size_t>(from * kRate));
    const auto b = std::min(x.size(), a + static_cast<std::size_t>(seconds * kRate));
    return {x.begin() + static_cast<std::ptrdiff_t>(a), x.begin() + static_cast<std::ptrdiff_t>(b)};
}

/// The microphone's sound: a steady tone played from a file, and beside it a stream of silence that the test
/// hands to the sound server in blocks of 5 ms as their time comes (the server holds 10 ms of it at most, the pipe
/// to its player a block or two), so that a click asked for goes in within a block of being asked, and the test
/// knows when.
class Microphone {
public:
    explicit Microphone(const fs::path& folder) : m_folder(folder), m_fifo(folder / "clicks.fifo") {}
    ~Microphone() { stop(); }

    bool start() {
        writeToneWav(m_folder / "tone.wav", kToneHz, 60.0, kRate, kToneLevel);
        if (!m_tone.start({findProgram("paplay").string(), "--device=" + std::string(PulseServer::kSinkName),
                           (m_folder / "tone.wav").string()},
                          {}, m_folder / "paplay.log"))
            return false;
        if (::mkfifo(m_fifo.c_str(), 0600) != 0) return false;
        const std::string command = "exec " + findProgram("pacat").string() +
                                    " --playback --raw --format=s16le --rate=48000 --channels=1 --latency-msec=10 "
                                    "--device=" +
                                    std::string(PulseServer::kSinkName) + " < " + quotedArg(m_fifo);
        if (!m_clicks.start({"/bin/sh", "-c", command}, {}, m_folder / "pacat.log")) return false;
        m_fd = ::open(m_fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        m_quit.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_clicks.stop();
        m_tone.stop();
    }
    /// A click in the next block; when it was handed to the server, once it was.
    void click() { m_clickAsked.store(true); }
    std::optional<WallClock::time_point> clickedAt() const {
        if (!m_clicked.load()) return std::nullopt;
        return m_clickTime;
    }

private:
    void run() {
        constexpr int kBlock = kRate / 200;
        constexpr int kBlockBytes = kBlock * static_cast<int>(sizeof(std::int16_t));
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::int16_t> block(kBlock);
        for (std::int64_t n = 0; !m_quit.load(); ++n) {
            std::this_thread::sleep_until(begin + std::chrono::microseconds(n * 5000));
            // On a busy machine the player falls behind now and then, and what waits in the pipe would stay there
            // for good (it plays at the pace of the server): a click would go in that much later than it was
            // asked. So silence is left out while it lags, and a click counts from when what waits has gone in.
            int waiting = 0;
            if (::ioctl(m_fd, FIONREAD, &waiting) != 0) waiting = 0;
            const bool click = m_clickAsked.exchange(false);
            if (!click && waiting >= 2 * kBlockBytes) continue;
            // A millisecond at two and a half times the tone's level.
            std::fill(block.begin(), block.end(), std::int16_t{0});
            if (click) std::fill(block.begin(), block.begin() + kRate / 1000, std::int16_t{24576});
            if (click)
                m_clickTime = WallClock::now() + std::chrono::duration_cast<WallClock::duration>(
                                                     std::chrono::duration<double>(double(waiting) / (2.0 * kRate)));
            if (::write(m_fd, block.data(), sizeof(std::int16_t) * block.size()) < 0) return;
            if (click) m_clicked.store(true);
        }
    }

    fs::path m_folder, m_fifo;
    ChildProcess m_tone, m_clicks;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_quit{false}, m_clickAsked{false}, m_clicked{false};
    WallClock::time_point m_clickTime;
};

/// The centre of what the screen reader knows by `name`, on screen, left of `leftOf` when given.
std::optional<std::pair<int, int>> centreOf(AccessibilityBus& a11y, const AccessibilityBus::Node& program,
                                            const QString& name, int leftOf = 1 << 20) {
    const auto node = a11y.findIf(
        program, [&name](const QString& n) { return n == name; }, true,
        [leftOf](const std::array<int, 4>& box) { return box[0] < leftOf; });
    if (!node) return std::nullopt;
    const auto box = a11y.extents(*node);
    if (!box) return std::nullopt;
    return std::pair{(*box)[0] + (*box)[2] / 2, (*box)[1] + (*box)[3] / 2};
}

/// The video takes of the recordings folder (their own names, not those being written), oldest first.
std::vector<fs::path> videoTakes(const fs::path& documents) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(documents / "Recordings", ec)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with('.') && name.ends_with(" Video.mov")) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    return out;
}

void sleepFor(double seconds) {
    waitUntil(seconds, [] { return false; });
}

class VideoTakes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.skipReason().empty()) GTEST_SKIP() << desktop.skipReason();
        for (const char* tool : {"pacat", "parecord", "ffmpeg", "ffprobe"})
            if (findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
        OV_REQUIRE_SERVER(server);
        ASSERT_TRUE(microphone.start()) << "the tone can't be played into the microphone";
        app.setEnvironment("ORVALTA_CAMERA", cameraGraph());
        desktop.showOn(app);
    }

    /// Finds the program on the screen reader's bus and opens its recorder in video mode; the record button.
    std::optional<std::pair<int, int>> openVideoRecorder() {
        AccessibilityBus& a11y = desktop.a11y();
        program.reset();
        std::optional<AccessibilityBus::Node> handle;
        if (!waitUntil(20.0, [&] {
                if (!program) program = a11y.application(QStringLiteral("orvalta"));
                if (program) handle = a11y.find(*program, QStringLiteral("Recorder panel"), true);
                return handle.has_value();
            }))
            return std::nullopt;
        // The closed side bar's handle lies at the window's left edge; the screen reader is asked only for its
        // height, as the place it gives is that of the open side bar's edge. The pointer enters the window on the
        // empty top bar first.
        const auto box = a11y.extents(*handle);
        if (!box) return std::nullopt;
        desktop.input().click(300, 40);
        desktop.input().click(6, (*box)[1] + (*box)[3] / 2);
        std::optional<std::pair<int, int>> video, record;
        if (!waitUntil(5.0, [&] {
                video = centreOf(a11y, *program, QStringLiteral("Video"), kSideBarWidth);
                return video.has_value();
            }))
            return std::nullopt;
        desktop.input().click(video->first, video->second);
        // The camera comes up behind the page before the take begins, as a user would see it first.
        sleepFor(1.0);
        waitUntil(5.0, [&] {
            return (record = centreOf(a11y, *program, QStringLiteral("Record"), kSideBarWidth)).has_value();
        });
        return record;
    }

    /// Presses at `at`; the wall-clock time just before the press went out.
    WallClock::time_point press(std::pair<int, int> at) {
        const auto now = WallClock::now();
        desktop.input().clickNow(at.first, at.second);
        return now;
    }

    Desktop desktop{};
    PulseServer server{kRate};
    TempDir home;
    Microphone microphone{home.path()};
    App app{home};
    std::optional<AccessibilityBus::Node> program;
};

TEST_F(VideoTakes, ATakeIsListedLastsAsLongAsItRanAndHasItsClickAtThePictureTakenThen) {
    ASSERT_TRUE(app.start("app.log")) << app.log("app.log");
    const auto record = openVideoRecorder();
    ASSERT_TRUE(record.has_value()) << "the recorder shows no record button in video mode\n" << app.log("app.log");
    const auto started = press(*record);
    sleepFor(5.0);
    microphone.click();
    sleepFor(5.0);
    const auto stopped = press(*record);
    sleepFor(1.0);
    microphone.stop();
    ASSERT_TRUE(microphone.clickedAt().has_value());

    const fs::path documents = app.documents();
    // The take's name is claimed, empty, as it starts; the movie takes it once written to its end, which on a busy
    // machine waits for the sound of its last moments.
    ASSERT_TRUE(waitUntil(10.0, [&] {
        const auto takes = videoTakes(documents);
        std::error_code ec;
        return takes.size() == 1 && fs::file_size(takes.front(), ec) > 0 && !ec;
    })) << app.log("app.log");
    const fs::path take = videoTakes(documents).front();
    const Movie movie = readMovie(take, home.path());
    EXPECT_NE(movie.codecs.find("h264"), std::string::npos) << movie.codecs;
    EXPECT_NE(movie.codecs.find("aac"), std::string::npos) << movie.codecs;
    ASSERT_GT(movie.frameTimes.size(), 250u) << "the take holds few pictures";
    ASSERT_EQ(movie.stamps.size(), movie.frameTimes.size());

    // The take runs from the first press to the second, as the pictures tell: the moment its start shows is that
    // of any picture less its time in the movie, and its end that of its last picture. Neither lies before its
    // press, more than the sound that the start found waiting, and both come soon after it.
    const double began = secondsBetween(movie.stamps[1], stampOf(started)) - movie.frameTimes[1];
    const double ended = secondsBetween(movie.stamps.back(), stampOf(stopped)) + kFrame;
    EXPECT_GT(began, -0.2) << "the take holds what came before it was started";
    EXPECT_LT(began, 0.5);
    EXPECT_GT(ended, -kFrame) << "the take ended before it was stopped";
    EXPECT_LT(ended, 0.5);
    // It lasts as long as the presses lay apart, to a frame beyond how much sooner one was answered than the
    // other; sound and pictures end together. The pictures follow one another a frame apart, none left out.
    const double pressed = std::chrono::duration<double>(stopped - started).count();
    EXPECT_NEAR(movie.soundSeconds(), pressed, kFrame + std::abs(ended - began));
    EXPECT_NEAR(movie.frameTimes.back() + kFrame, movie.soundSeconds(), kFrame);
    for (std::size_t i = 1; i < movie.stamps.size(); ++i)
        ASSERT_NEAR(secondsBetween(movie.stamps[i], movie.stamps[i - 1]), kFrame, 0.002)
            << "picture " << i << " is not the one after picture " << i - 1;

    // The tone, as it went in.
    EXPECT_NEAR(centsBetween(measureFrequency(part(movie.sound, 1.0, 3.0), kRate, kToneHz), kToneHz), 0.0, 1.0);
    EXPECT_NEAR(centsBetween(measureFrequency(part(movie.sound, 6.0, 3.0), kRate, kToneHz), kToneHz), 0.0, 1.0);

    // The click lies where the picture taken as it went in lies: the picture shown at the click's time shows that
    // moment, give or take a frame. It sounded at most the server's 10 ms, and a block, after it was handed over.
    const auto heard = clickIn(movie.sound, 1.0);
    ASSERT_TRUE(heard.has_value()) << "no click in the take";
    const auto shown = movie.frameAt(*heard);
    ASSERT_TRUE(shown.has_value());
    const double offset = secondsBetween(movie.stamps[*shown], stampOf(*microphone.clickedAt()));
    std::printf(
        "click at %.3f s of the take; its picture shows %+.1f ms from when it went in; take began %.0f ms and "
        "ended %.0f ms after its presses\n",
        *heard, offset * 1000.0, began * 1000.0, ended * 1000.0);
    EXPECT_GT(offset, -2 * kFrame);
    EXPECT_LT(offset, kFrame + 0.015);

    // "My Media Files" lists it.
    AccessibilityBus& a11y = desktop.a11y();
    const auto files = centreOf(a11y, *program, QStringLiteral("Recordings"), kSideBarWidth);
    ASSERT_TRUE(files.has_value()) << "the side bar shows no recordings button";
    desktop.input().click(files->first, files->second);
    EXPECT_TRUE(waitUntil(10.0,
                          [&] {
                              return a11y
                                  .findIf(*program,
                                          [&](const QString& n) {
                                              return n.startsWith(QString::fromStdString(take.filename().string()));
                                          })
                                  .has_value();
                          }))
        << take.filename() << " is not listed";
    desktop.input().key("Escape");

    // Played back, its sound is heard at its pitch.
    ChildProcess capture;
    ASSERT_TRUE(recordMonitor(capture, home / "played.wav", home / "parecord.log"));
    sleepFor(0.3);
    EXPECT_EQ(app.launchAgain({"--action", "startPlayback"}), 0);
    sleepFor(4.0);
    EXPECT_EQ(app.launchAgain({"--action", "stopPlayback"}), 0);
    capture.stop();
    const std::vector<float> played = readRecording(home / "played.wav");
    const auto begins = onsets(played, 0.1f, 0.5);
    ASSERT_FALSE(begins.empty()) << "nothing was played";
    EXPECT_NEAR(centsBetween(measureFrequency(part(played, begins.front() + 0.5, 2.0), kRate, kToneHz), kToneHz), 0.0,
                1.0);
    EXPECT_EQ(app.terminate(), 0) << app.log("app.log");
}

std::uint32_t envNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Killed at random moments while it records, the program finds at its next start each take under its own name,
// with sound and pictures up to at most 1.5 s before the kill.
TEST_F(VideoTakes, KilledAtRandomMomentsATakePlaysUpToMomentsBeforeTheKill) {
    std::mt19937 rng(envNumber("OV_VIDEO_KILL_SEED", 20261230));
    const std::uint32_t rounds = envNumber("OV_VIDEO_KILL_ROUNDS", 3);
    std::vector<double> cut;  // how long each take that a kill cut off had run
    for (std::uint32_t round = 0; round <= rounds; ++round) {
        const std::string log = "round-" + std::to_string(round) + ".log";
        ASSERT_TRUE(app.start(log)) << app.log(log);
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<fs::path> found = videoTakes(app.documents());
        ASSERT_EQ(found.size(), cut.size()) << "a cut-off take did not get its name back\n" << app.log(log);
        for (std::size_t i = 0; i < cut.size(); ++i) {
            const Movie movie = readMovie(found[i], home.path());
            const double ran = cut[i];
            EXPECT_GE(movie.soundSeconds(), ran - 1.5) << found[i] << " ran " << ran << " s";
            // A take begins with the sound on its way as it was started, a block of the server's at most.
            EXPECT_LE(movie.soundSeconds(), ran + 0.2);
            ASSERT_FALSE(movie.frameTimes.empty()) << found[i] << " holds no picture";
            EXPECT_GE(movie.frameTimes.back(), ran - 1.5) << found[i] << " ran " << ran << " s";
            EXPECT_NEAR(movie.frameTimes.back() + kFrame, movie.soundSeconds(), 0.6) << "sound and pictures end apart";
            if (round == rounds)
                std::printf("killed after %.2f s: %.2f s of sound, %zu pictures\n", ran, movie.soundSeconds(),
                            movie.frameTimes.size());
        }
        if (round == rounds) break;
        const auto record = openVideoRecorder();
        ASSERT_TRUE(record.has_value()) << app.log(log);
        const auto started = press(*record);
        sleepFor(std::uniform_real_distribution<double>(1.5, 6.0)(rng));
        app.kill();
        cut.push_back(std::chrono::duration<double>(WallClock::now() - started).count());
    }
    EXPECT_EQ(app.terminate(), 0);
}

// The data folder fills up during a take: the take stops at once with a clear message, and the pictures and sound
// written until then play; the program runs on.
TEST_F(VideoTakes, AFullDiskStopsATakeWithAMessageAndKeepsItsPictures) {
    if (!namespacesAllowed()) GTEST_SKIP() << "no user and mount namespaces here";
    const fs::path data = app.dataHome();
    const fs::path kept = home / "kept";
    fs::create_directories(data);
    // A take at 720p needs about a megabyte a second: this folder is full after a few.
    ASSERT_TRUE(app.start("full.log", {},
                          inNamespace("mount -t tmpfs -o size=3m tmpfs " + quoted(data),
                                      "cp -a " + quoted(data / "orvalta") + " " + quoted(kept))))
        << app.log("full.log");
    const auto record = openVideoRecorder();
    ASSERT_TRUE(record.has_value()) << app.log("full.log");
    const auto started = press(*record);
    ASSERT_TRUE(waitUntil(20.0, [&] { return app.log("full.log").find("Recording Stopped") != std::string::npos; }))
        << app.log("full.log");
    const double ran = std::chrono::duration<double>(WallClock::now() - started).count();
    EXPECT_NE(app.log("full.log").find("Recording Stopped: The disk is full. What was recorded until then is kept."),
              std::string::npos)
        << app.log("full.log");
    EXPECT_TRUE(app.ask(QStringLiteral("getTuner")).has_value()) << "the tuner does not answer";
    EXPECT_EQ(app.terminate(), 0) << app.log("full.log");

    const std::vector<fs::path> found = videoTakes(kept / "Documents");
    ASSERT_EQ(found.size(), 1u) << "the take was not put in place";
    const Movie movie = readMovie(found.front(), home.path());
    ASSERT_GT(movie.frameTimes.size(), 30u) << "fewer than a second of pictures kept";
    // What was kept ends no more than a fragment and a frame before the take stopped.
    EXPECT_GT(movie.soundSeconds(), 1.0);
    EXPECT_LT(movie.soundSeconds(), ran);
    EXPECT_NEAR(movie.frameTimes.back() + kFrame, movie.soundSeconds(), 0.6);
    EXPECT_NEAR(centsBetween(measureFrequency(part(movie.sound, 0.3, 0.6), kRate, kToneHz), kToneHz), 0.0, 1.0);
}

}  // namespace
}  // namespace ov::test
