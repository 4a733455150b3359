// Trimming the loaded take on a running application: a new take beside it, or the take replaced in one step with
// its old settings and caches gone, failures that leave everything as it was, and a process killed at random
// moments while it trims, after which each take is whole, old or new. OV_KILL_SEED and OV_KILL_ROUNDS choose a
// longer run of the killing test by hand.

#include "app/media/TakeTrimmer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "app/media/PlaybackSideFile.h"
#include "app/media/QtApp.h"
#include "app/transport/PlaybackTransport.h"
#include "support/FolderContents.h"
#include "support/LevelWav.h"
#include "support/TempDir.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {
namespace fs = std::filesystem;

/// A 16-bit mono 44.1 kHz WAVE at a constant level.
sf_count_t framesOf(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    sf_close(f);
    return info.frames;
}

std::string readAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "cache";
}

struct TrimmerTest : ::testing::Test {
    test::WithApplication application;
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    fs::path root = h.documents() / "Recordings";
    RecordingsStore store{root, h.dir / "Caches"};
    TakeTrimmer trimmer{store, app.transport()};
    std::vector<TrimResult> results;

    TrimmerTest() {
        QObject::connect(&trimmer, &TakeTrimmer::finished, [this](const TrimResult& r) { results.push_back(r); });
    }
    void waitForTrim() {
        for (int i = 0; i < 400 && trimmer.running(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(TrimmerTest, ReplacingPutsTheTrimInTheTakesPlaceWithoutItsOldSettingsOrCachesAndLoadsIt) {
    const fs::path take = root / "Lessons" / "Take.wav";
    ASSERT_TRUE(test::writeLevelWav(take, 5.0));
    // A namesake in the folder above, with caches of its own that must stay.
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 1.0));
    touch(store.peakCachePath(root / "Take.wav"));
    app.transport().setupPlayingFile(take);
    app.transport().setLoopStart(1.0, 3.0);
    touch(store.peakCachePath(take));
    touch(store.pitchCachePath(take));

    ASSERT_TRUE(trimmer.start(take, 1.0, 3.0, true));
    waitForTrim();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TrimResult::Outcome::Done) << results[0].message.toStdString();
    EXPECT_EQ(framesOf(take), 88200);
    EXPECT_EQ(app.transport().currentLoadedFilename(), take);
    EXPECT_NEAR(app.transport().getCurrentTransportPos(), 0.0, 1e-9);
    EXPECT_NEAR(app.transport().getLoopStartTime(), 0.0, 1e-9) << "the old loop is not carried over";
    // The old caches are gone; the loaded trim may already have caches of its own, built from its sound.
    EXPECT_NE(readAll(store.peakCachePath(take)), "cache");
    EXPECT_NE(readAll(store.pitchCachePath(take)), "cache");
    EXPECT_EQ(readAll(store.peakCachePath(root / "Take.wav")), "cache") << "the caches of the take's own folder only";
    app.transport().cleanupLoadedFile();
    for (const std::string& name : test::namesIn(root / "Lessons"))
        EXPECT_TRUE(name == "Take.wav" || name == ".Take.plist") << name;
}

TEST_F(TrimmerTest, ANewTakeLeavesTheSourceAndIsLoaded) {
    const fs::path take = root / "Take.wav";
    ASSERT_TRUE(test::writeLevelWav(take, 4.0));
    app.transport().setupPlayingFile(take);
    ASSERT_TRUE(trimmer.start(take, 0.5, 2.5, false));
    waitForTrim();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].take, root / "Take_trim.wav");
    EXPECT_EQ(framesOf(take), 4 * 44100);
    EXPECT_EQ(framesOf(root / "Take_trim.wav"), 2 * 44100);
    EXPECT_EQ(app.transport().currentLoadedFilename(), root / "Take_trim.wav");
}

TEST_F(TrimmerTest, AFailedTrimLeavesTheTakeAndNothingElseAndASecondTrimCancelsTheFirstSilently) {
    fs::create_directories(root);
    std::ofstream(root / "Broken.wav") << "not a sound file";
    ASSERT_TRUE(test::writeLevelWav(root / "Take.wav", 30.0));
    for (bool replace : {true, false}) {
        results.clear();
        ASSERT_TRUE(trimmer.start(root / "Broken.wav", 0.0, 1.0, replace));
        waitForTrim();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, TrimResult::Outcome::Failed);
        EXPECT_EQ(results[0].title, QStringLiteral("Error Trimming"));
        EXPECT_EQ(test::fileContents(root / "Broken.wav"), "not a sound file");
        EXPECT_EQ(test::namesIn(root), (std::vector<std::string>{"Broken.wav", "Take.wav"}));
    }
    EXPECT_FALSE(trimmer.start(h.dir / "Outside.wav", 0.0, 1.0, true)) << "only the store's takes";

    results.clear();
    ASSERT_TRUE(trimmer.start(root / "Take.wav", 1.0, 29.0, false));
    ASSERT_TRUE(trimmer.start(root / "Take.wav", 1.0, 3.0, false));
    waitForTrim();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TrimResult::Outcome::Done);
    EXPECT_EQ(framesOf(results[0].take), 2 * 44100);
    EXPECT_EQ(test::namesIn(root).size(), 3u) << "nothing of the cancelled trim";
}

}  // namespace

// Killed at random moments while it trims the take again and again, in its place and into new takes beside it, the
// application finds at its next launch each take whole, as it was or as it was trimmed, and nothing of an
// unfinished trim in the folder.
namespace killed {

constexpr double kSeconds = 30.0;
constexpr double kCut = 0.25;  // off each end, by each trim
constexpr sf_count_t kRate = 44100;

std::uint32_t envNumber(const char* name, std::uint32_t fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

/// The application, over the folders under `dir` rather than its own.
void launchOver(test::AppHarness& h, const fs::path& dir) {
    AppEnvironment env = h.environment();
    env.documents = dir / "Documents";
    env.caches = dir / "Caches";
    h.app = std::make_unique<TunerAppDelegate>(h.globals, env);
    h.app->launch();
    h.scheduler.advance(0.5);
}

/// The child: trims the loaded take, alternately in its place and into a new take, until it is killed. Tells
/// `ready` its own temporary folder once the first trim runs.
[[noreturn]] void trimUntilKilled(const fs::path& dir, int ready) {
    test::ensureApplication();
    test::AppHarness h;
    launchOver(h, dir);
    const fs::path root = dir / "Documents" / "Recordings", take = root / "Take.wav";
    TakeTrimmer trimmer{RecordingsStore(root, dir / "Caches"), h.app->transport()};
    for (int n = 0; n < 8; ++n) {
        h.app->transport().setupPlayingFile(take);
        const double seconds = static_cast<double>(framesOf(take)) / kRate;
        if (!trimmer.start(take, kCut, seconds - kCut, n % 2 == 0)) break;
        if (n == 0) {
            const std::string line = h.dir.path().string() + "\n";
            if (::write(ready, line.data(), line.size()) < 0) break;
        }
        while (trimmer.running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (;;)
        ::pause();
}

/// What the parent reads from the child: its temporary folder; empty when it said nothing in time.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

bool isWholeLength(sf_count_t frames) {
    for (double s = kSeconds; s > 0.0; s -= 2 * kCut)
        if (frames == static_cast<sf_count_t>(std::llround(s * kRate))) return true;
    return false;
}

/// The frames that can be read from `path`, all of them; -1 when it can't be opened or reads short.
sf_count_t readableFrames(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(f, samples.data(), info.frames);
    sf_close(f);
    return read == info.frames ? read : -1;
}

TEST(TakeTrimmerKilled, AtRandomMomentsEachTakeIsWholeOldOrNewAndNothingUnfinishedStays) {
    test::ensureApplication();
    std::mt19937 rng(envNumber("OV_KILL_SEED", 20261229));
    const std::uint32_t rounds = envNumber("OV_KILL_ROUNDS", 8);
    test::TempDir shared;
    const fs::path root = shared / "Documents" / "Recordings", take = root / "Take.wav";
    ASSERT_TRUE(test::writeLevelWav(take, kSeconds));
    int cutShort = 0;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            trimUntilKilled(shared.path(), pipeFds[1]);
        }
        ::close(pipeFds[1]);
        const std::string childDir = readLine(pipeFds[0]);
        ::close(pipeFds[0]);
        if (!childDir.empty())
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, 0.3)(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::error_code ec;
        if (!childDir.empty()) fs::remove_all(childDir, ec);
        ASSERT_FALSE(childDir.empty()) << "the trimming process did not start";

        std::vector<std::string> names = test::namesIn(root);
        cutShort += std::any_of(names.begin(), names.end(),
                                [](const std::string& n) { return n.starts_with(".") && !n.ends_with(".plist"); });
        {
            test::AppHarness next;
            launchOver(next, shared.path());
        }
        for (const std::string& name : test::namesIn(root)) {
            if (name.starts_with('.')) {
                EXPECT_TRUE(name.ends_with(".plist")) << name << " was left by an unfinished trim";
                continue;
            }
            const sf_count_t frames = readableFrames(root / name);
            EXPECT_TRUE(isWholeLength(frames)) << name << " holds " << frames << " frames, not a whole trim";
            if (name != "Take.wav") fs::remove(root / name, ec);  // the new takes have been seen
        }
        ASSERT_TRUE(fs::exists(take)) << "the take is gone";
    }
    std::printf("%u rounds, %d of them ended in the middle of a trim\n", rounds, cutShort);
}

}  // namespace killed
}  // namespace ov
