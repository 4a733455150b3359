// Trimming the loaded take on a running application: a new take beside it, or the take replaced in one step with
// its old settings and caches gone, and failures that leave everything as it was.

#include "app/media/TakeTrimmer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <vector>

#include "app/media/PlaybackSideFile.h"
#include "app/media/QtApp.h"
#include "app/transport/PlaybackTransport.h"
#include "support/FolderContents.h"
#include "support/LevelWav.h"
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
    EXPECT_FALSE(fs::exists(store.peakCachePath(take)));
    EXPECT_FALSE(fs::exists(store.pitchCachePath(take)));
    EXPECT_TRUE(fs::exists(store.peakCachePath(root / "Take.wav"))) << "the caches of the take's own folder only";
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
}  // namespace ov
