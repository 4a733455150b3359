// Instruments: the deferred load picks the stored one, and of overlapping loads the latest request wins.

#include <gtest/gtest.h>

#include "app/AppGlobals.h"
#include "app/InstrumentLoader.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SampleSet.h"
#include "quilaudio/sampler/SampleSetManager.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

std::string loadedSet(const TunerAppDelegate& app) {
    const auto set = app.renderer().sampleSet(0);
    return set ? set->name : std::string();
}

TEST(Instruments, DeferredLoadPlaysTheStoredInstrument) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Flute", "FluteSet", 0.3f);
    h.globals.config.patchname.set("Flute");
    std::filesystem::create_directories(h.documents());
    ASSERT_TRUE(h.globals.config.saveConfig(h.documents() / ".config.xml"));
    TunerAppDelegate& app = h.launch();
    EXPECT_EQ(loadedSet(app), "FluteSet");
    ASSERT_TRUE(h.globals.currentPatch);
    EXPECT_EQ(h.globals.currentPatch->name, "Flute");
    EXPECT_FLOAT_EQ(app.renderer().releaseTime.load(), 0.3f);
}

TEST(Instruments, LatestRequestWinsAndUnknownNamesOnlySilence) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Flute", "FluteSet");
    h.addInstrument("Oboe", "OboeSet");
    TunerAppDelegate& app = h.launch();
    ASSERT_EQ(loadedSet(app), "ClarinetSet");
    int changes = 0;
    QObject::connect(&app.instruments(), &InstrumentLoader::samplesetChanged, [&] { ++changes; });

    // Both loads finish before the main thread looks; the earlier one must not be installed after the later.
    EXPECT_TRUE(app.loadInstrument("Oboe"));
    EXPECT_TRUE(app.loadInstrument("Flute"));
    h.scheduler.advance(0.2);
    EXPECT_EQ(loadedSet(app), "FluteSet");
    EXPECT_EQ(h.globals.currentPatch->name, "Flute");
    EXPECT_EQ(changes, 1);

    EXPECT_FALSE(app.loadInstrument("No Such Instrument"));
    h.scheduler.advance(0.2);
    EXPECT_EQ(loadedSet(app), "FluteSet");
    EXPECT_EQ(h.globals.currentPatch->name, "Flute");
    EXPECT_EQ(changes, 1);
}

// On the worker thread: a set finishing after a newer request is dropped, whatever the order of completion.
TEST(Instruments, ThreadedLoadsKeepTheLatest) {
    test::AppHarness h;
    h.addInstrument("Flute", "FluteSet");
    h.addInstrument("Oboe", "OboeSet");
    AppGlobals globals;
    QuilAudio::SimpleSampleRenderer renderer;
    QuilAudio::SampleSetManager sets;
    sets.setSearchFolders({h.dir / "resources" / "SampleSets"});
    sets.scanSampleSets();
    QuilAudio::PatchConfigManager patches;
    patches.loadPatches(h.dir / "resources" / "DefaultPresets", h.dir / "none");
    InstrumentLoader loader(globals, renderer, sets, patches, true);
    for (int round = 0; round < 20; ++round) {
        const bool oboeLast = round % 2 == 0;
        loader.loadInstrument(oboeLast ? "Flute" : "Oboe");
        if (round % 3 == 0) loader.collect();  // the main thread may look in between
        loader.loadInstrument(oboeLast ? "Oboe" : "Flute");
        loader.waitIdle();
        loader.collect();
        ASSERT_TRUE(renderer.sampleSet(0));
        EXPECT_EQ(renderer.sampleSet(0)->name, oboeLast ? "OboeSet" : "FluteSet") << round;
        EXPECT_EQ(loader.installedRequest(), loader.lastRequest());
    }
}

}  // namespace
}  // namespace ov
