/*
 * Exercises the control that builds, maps and reports the peak and pitch caches of the loaded
 * sound. The fixture hands it a queue that merely collects build tasks, so a test decides when a
 * build runs and when its result arrives. The usual path is setLoadedFile, refresh, then
 * runBuilds, which runs the tasks and lets the event loop deliver their results. The checks read
 * the same WaveformPeakGenWrap the control fills, and a count of cachesUpdated signals shows when
 * listeners would be told.
 */
#include "app/media/PeakCacheControl.h"

#include "app/media/QtApp.h"
#include "base/FileIO.h"
#include "media/WaveformPeakGenWrap.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace ov {
namespace {
namespace fs = std::filesystem;

/// A mono 16-bit WAV of a sine, written byte by byte.
void writeSineWav(const fs::path& path, double seconds, double frequency, int rate = 44100) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::string bytes;
    const auto u32 = [&bytes](std::uint32_t v) {
        // Low byte first, as WAV wants: 44100 is 0xAC44 and goes out as 44 AC 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    bytes += "RIFF";
    // The RIFF size leaves out the eight bytes before it ends: 36 header bytes plus two per frame,
    // so one second at 44100 gives 88236.
    u32(36 + frames * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(frames * 2);
    // The amplitude of 12000 stays inside the 16-bit range, and the cast through int16_t keeps the
    // bits of a negative sample: -1 goes out as FF FF.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * frequency * i / rate))));
    ASSERT_TRUE(writeFileAtomically(path, bytes));
}

class PeakCacheControlTest : public ::testing::Test {
protected:
    PeakCacheControlTest() {
        test::ensureApplication();
        writeSineWav(tmp / "A.wav", 1.0, 440.0);
        writeSineWav(tmp / "B.wav", 1.0, 220.0);
        QObject::connect(&control, &PeakCacheControl::cachesUpdated, [this] { ++updates; });
    }
    /// Runs the queued builds in order and delivers their results.
    void runBuilds(std::size_t count = SIZE_MAX) {
        // Each task leaves the queue before it runs, so one that queued more work could not
        // disturb the entry being called.
        for (std::size_t i = 0; i < count && !tasks.empty(); ++i) {
            auto task = std::move(tasks.front());
            tasks.erase(tasks.begin());
            task();
        }
        // A finished build reaches the control through the event loop; without this call the fresh
        // flags and the update count would stay as they were.
        QCoreApplication::processEvents();
    }
    // The subfolder changes where the caches go, while the path of the sound stays directly in the
    // temporary folder.
    PeakCacheControl::LoadedFile file(const char* name, const char* subfolder = "") {
        return {tmp / name, subfolder, 44100.0, 1.0};
    }

    test::WithApplication app;
    test::TempDir tmp;
    WaveformPeakGenWrap wrap{1};
    std::vector<std::function<void()>> tasks;
    // Declared after the wrap, the folder and the task list it uses, so it is built after them and
    // destroyed before them.
    PeakCacheControl control{wrap, tmp / "caches", [this](std::function<void()> t) { tasks.push_back(std::move(t)); }};
    int updates = 0;
};

TEST_F(PeakCacheControlTest, CachePathsFollowTheBrowsedFolder) {
    EXPECT_EQ(control.peakPathFor("Take.wav", ""), tmp / "caches" / "peaks" / "Take.wav.peak");
    EXPECT_EQ(control.pitchPathFor("Take.wav", "Songs/Live"),
              tmp / "caches" / "peaks" / "Songs" / "Live" / "Take.wav.pitch");
    // Asking for the pitch path was enough to create its folder; no build has run.
    EXPECT_TRUE(fs::is_directory(tmp / "caches" / "peaks" / "Songs" / "Live"));
    EXPECT_TRUE(control.peakPathFor("Take.wav", "../outside").empty());
    EXPECT_TRUE(control.peakPathFor("Take.wav", "/abs").empty());
    EXPECT_TRUE(control.removeAllCachedPeaks());
    EXPECT_FALSE(fs::exists(tmp / "caches" / "peaks"));
}

TEST_F(PeakCacheControlTest, BuildsOnceThenMapsWhatIsOnDisk) {
    control.setLoadedFile(file("A.wav"));
    control.refresh();
    // The first refresh's builds are still waiting, so a second one must not queue them again.
    control.refresh();
    EXPECT_EQ(tasks.size(), 2u) << "one peak and one pitch build, however often asked";
    EXPECT_FALSE(control.peaksFresh());
    runBuilds();
    EXPECT_TRUE(control.peaksFresh());
    EXPECT_TRUE(control.pitchFresh());
    EXPECT_EQ(updates, 2);
    EXPECT_GT(wrap.cachedPeakCount(), 0);

    control.setLoadedFile(std::nullopt);
    EXPECT_FALSE(control.peaksFresh());
    EXPECT_EQ(updates, 3) << "the plots let go of what they drew";
    control.setLoadedFile(file("A.wav"));
    // Mapping happens inside refresh, with no task and no event processing, and reports both
    // caches in one signal: two builds, one unload and one mapping make 4.
    control.refresh();
    EXPECT_TRUE(tasks.empty()) << "caches on disk are mapped, not rebuilt";
    EXPECT_TRUE(control.peaksFresh());
    EXPECT_TRUE(control.pitchFresh());
    EXPECT_EQ(updates, 4) << "and told, as built ones are";
    control.refresh();
    EXPECT_EQ(updates, 4) << "once";
}

TEST_F(PeakCacheControlTest, LateBuildOfAnotherFileIsNotShown) {
    control.setLoadedFile(file("A.wav"));
    control.refresh();
    control.setLoadedFile(file("B.wav", "sub"));
    control.refresh();
    ASSERT_EQ(tasks.size(), 4u);
    runBuilds(2);  // A's builds end while B is loaded
    EXPECT_FALSE(control.peaksFresh());
    EXPECT_FALSE(control.pitchFresh());
    EXPECT_NE(wrap.loadedPeakFileName(), control.peakPathFor("A.wav", ""));
    EXPECT_NE(wrap.loadedPitchFileName(), control.pitchPathFor("A.wav", ""));
    // Neither the change of file nor A's late results may signal, as none of B's caches is ready
    // yet.
    EXPECT_EQ(updates, 0);
    runBuilds();
    EXPECT_TRUE(control.peaksFresh());
    EXPECT_EQ(wrap.loadedPeakFileName(), control.peakPathFor("B.wav", "sub"));
    EXPECT_EQ(wrap.loadedPitchFileName(), control.pitchPathFor("B.wav", "sub"));
    EXPECT_TRUE(fs::exists(control.peakPathFor("A.wav", ""))) << "A's cache is kept for its next load";
}

// A take replaced while its caches were built (a trim in its place): what the builds read is thrown away, and the
// caches are built again from the new sound.
TEST_F(PeakCacheControlTest, ABuildOfASoundReplacedWhileItRanIsThrownAwayAndBuiltAgain) {
    control.setLoadedFile(file("B.wav"));
    control.refresh();
    runBuilds();
    ASSERT_TRUE(control.peaksFresh());
    const int oneSecond = wrap.cachedPeakCount();
    ASSERT_GT(oneSecond, 0);

    control.setLoadedFile(file("A.wav"));
    control.refresh();
    ASSERT_EQ(tasks.size(), 2u);
    // Run by hand rather than through runBuilds, which would deliver the results before the sound
    // can be replaced.
    for (auto& task : tasks)
        task();  // both read the one-second sound ...
    tasks.clear();
    writeSineWav(tmp / "A.wav", 2.0, 440.0);  // ... which is replaced before their results arrive
    control.setLoadedFile(file("A.wav"));
    control.refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(control.peaksFresh());
    EXPECT_FALSE(control.pitchFresh());
    // The list was cleared above, so these two tasks are new ones for the replaced sound.
    EXPECT_EQ(tasks.size(), 2u) << "both caches are built again";
    runBuilds();
    EXPECT_TRUE(control.peaksFresh());
    EXPECT_TRUE(control.pitchFresh());
    EXPECT_NEAR(wrap.cachedPeakCount(), 2 * oneSecond, 1) << "the peaks are the two-second sound's";
}

TEST_F(PeakCacheControlTest, DefaultQueueBuildsInTheBackground) {
    // Without a third argument the control uses its own queue; a separate cache folder keeps it
    // from finding caches on disk.
    PeakCacheControl threaded{wrap, tmp / "caches2"};
    int ready = 0;
    QEventLoop loop;
    QObject::connect(&threaded, &PeakCacheControl::cachesUpdated, &loop, [&] {
        // Peak and pitch builds signal separately, so the second signal ends the wait. If one
        // never comes, the timer ends the loop and the count check fails instead of hanging.
        if (++ready == 2) loop.quit();
    });
    threaded.setLoadedFile(file("A.wav"));
    threaded.refresh();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a wait for time
    loop.exec();
    EXPECT_EQ(ready, 2);
    EXPECT_TRUE(threaded.peaksFresh());
    EXPECT_TRUE(threaded.pitchFresh());
}

}  // namespace
}  // namespace ov
