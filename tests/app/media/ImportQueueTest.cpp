// Handed-over files imported off the main thread: the event loop goes on during a large import, files go in one
// at a time in the order given, and the program's end imports what is still on its way.
#include "app/media/ImportQueue.h"

#include "base/FileIO.h"
#include "model/MetronomePresetGroup.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QtApp.h"

namespace ov {
namespace {
namespace fs = std::filesystem;

/// A set list of `presets` presets, as another device would export it.
fs::path writeSetList(const fs::path& file, const std::string& name, std::size_t presets) {
    MetronomePresetGroup group;
    group.name = name;
    MetroPreset preset;
    for (std::size_t i = 0; i < presets; ++i) {
        preset.name = name + " " + std::to_string(i);
        group.addPreset(preset);
    }
    EXPECT_TRUE(writeFileAtomically(file, group.toText()));
    return file;
}

struct ImportQueueTest : ::testing::Test {
    ImportQueueTest() {
        fs::create_directories(tmp / "Documents");
        importer.setMetronomeGroupAdder(
            [this](const MetronomePresetGroup& g) { config.insertMetroGroup(config.metroGroupCount()) = g; });
    }

    /// The set lists' names and sizes, in their order.
    std::vector<std::pair<std::string, int>> groups() {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < config.metroGroupCount(); ++i)
            out.emplace_back(config.getMetroGroup(i).name, config.getMetroGroup(i).count());
        return out;
    }

    /// Runs the event loop until `done` holds (at most a minute).
    static void runUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    test::WithApplication qt;
    test::TempDir tmp;
    OVConfig config;
    QuilAudio::QuilUtility temperaments;
    int saves = 0;
    DocumentImporter importer{config,
                              temperaments,
                              {tmp / "Documents", tmp / "Documents" / "Recordings"},
                              {[this] { return ++saves, true; }, [] { return true; }, [] { return true; }}};
    ImportQueue queue{importer, true};
};

// A set list near the most a file may hold takes a good part of a second to read; meanwhile the event loop runs
// and the collections stay as they were until the set list is added, whole, and saved.
TEST_F(ImportQueueTest, TheEventLoopRunsWhileALargeFileIsImported) {
    const fs::path file = writeSetList(tmp / "Large.ovtmetgroup", "Large", OVConfig::kMaxPresetsPerFile - 1);
    bool finished = false;
    int ticksWhileImporting = 0;
    bool touchedEarly = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (finished) return;
        ++ticksWhileImporting;
        touchedEarly = touchedEarly || config.metroGroupCount() != 0 || saves != 0;
    });
    ticker.start(1);
    queue.add(file, [&](const ImportResult& result) {
        EXPECT_TRUE(result.ok);
        ASSERT_TRUE(result.alert);
        EXPECT_EQ(result.alert->title.toStdString(), "Import Success");
        finished = true;
    });
    EXPECT_FALSE(finished) << "the import was done before the event loop could run";
    runUntil([&] { return finished; });
    ASSERT_TRUE(finished);
    EXPECT_GT(ticksWhileImporting, 0) << "the event loop stood still during the import";
    EXPECT_FALSE(touchedEarly) << "the collections changed before the import was added";
    EXPECT_EQ(groups(), (std::vector<std::pair<std::string, int>>{{"Large", int(OVConfig::kMaxPresetsPerFile - 1)}}));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(queue.idle());
}

// A large file given first still goes in first; a broken one in between fails alone; a mark left after them all
// comes after the last; with nothing waiting a mark runs at once.
TEST_F(ImportQueueTest, FilesGoInOneAtATimeInTheOrderGiven) {
    bool markedAtOnce = false;
    queue.whenDone([&] { markedAtOnce = true; });
    EXPECT_TRUE(markedAtOnce);

    const fs::path broken = tmp / "Broken.ovtmetgroup";
    ASSERT_TRUE(writeFileAtomically(broken, "<MetroPresetGroup name=\"Broken\"><MetroPreset"));
    std::vector<std::string> outcomes;
    const auto note = [&outcomes](std::string name) {
        return [&outcomes, name](const ImportResult& r) { outcomes.push_back(name + (r.ok ? " in" : " failed")); };
    };
    queue.add(writeSetList(tmp / "First.ovtmetgroup", "First", 10000), note("First"));
    queue.add(broken, note("Broken"));
    queue.add(writeSetList(tmp / "Second.ovtmetgroup", "Second", 1), note("Second"));
    bool marked = false;
    queue.whenDone([&] {
        marked = true;
        EXPECT_EQ(outcomes.size(), 3u) << "the mark came before the files given before it";
    });
    runUntil([&] { return marked; });
    EXPECT_EQ(outcomes, (std::vector<std::string>{"First in", "Broken failed", "Second in"}));
    EXPECT_EQ(groups(), (std::vector<std::pair<std::string, int>>{{"First", 10000}, {"Second", 1}}));
}

// At the program's end, without the event loop, the file being read and those waiting still go in, each once.
TEST_F(ImportQueueTest, FinishingImportsTheFileInProgressAndThoseWaiting) {
    std::vector<std::string> finished;
    queue.add(writeSetList(tmp / "Busy.ovtmetgroup", "Busy", 10000),
              [&](const ImportResult& r) { finished.push_back(r.ok ? "Busy" : "failed"); });
    queue.add(writeSetList(tmp / "Next.ovtmetgroup", "Next", 2),
              [&](const ImportResult& r) { finished.push_back(r.ok ? "Next" : "failed"); });
    bool marked = false;
    queue.whenDone([&] { marked = true; });
    queue.finishAll();
    EXPECT_TRUE(queue.idle());
    EXPECT_TRUE(marked);
    EXPECT_EQ(finished, (std::vector<std::string>{"Busy", "Next"}));
    EXPECT_EQ(saves, 2);
    // What the worker had posted back finds nothing left to add.
    QCoreApplication::processEvents();
    EXPECT_EQ(groups(), (std::vector<std::pair<std::string, int>>{{"Busy", 10000}, {"Next", 2}}));
    EXPECT_EQ(saves, 2);
}

}  // namespace
}  // namespace ov
