#include "ui/common/InstrumentChooser.h"
#include "ui/kit/UiScheduler.h"

#include "model/OVConfig.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

TEST(InstrumentChoice, StoredForTheSurfaceInUse) {
    const struct {
        MainPage page;
        TuningPageType tuner;
        TonePlayType play;
        bool perPage;
        const char *patch, *string, *key;
    } rows[] = {
        {MainPage::Tuner, TuningPageType::StringTuner, TonePlayType::ToneWheel, false, "Cello", "Cello", ""},
        {MainPage::Tuner, TuningPageType::StringTuner, TonePlayType::ToneWheel, true, "", "Cello", ""},
        {MainPage::Sounds, TuningPageType::StringTuner, TonePlayType::Keyboard, false, "Cello", "", "Cello"},
        {MainPage::Sounds, TuningPageType::Target, TonePlayType::Keyboard, true, "", "", "Cello"},
        {MainPage::Sounds, TuningPageType::Target, TonePlayType::NoteGrid, true, "Cello", "", ""},
    };
    for (const auto& r : rows) {
        OVConfig c;
        c.patchname = c.string_patchname = c.key_patchname = "";
        c.last_used_page = r.page;
        c.tuning_page_type = r.tuner;
        c.tone_play_type = r.play;
        c.perPageInstrument = r.perPage;
        instruments::storeChoice(c, "Cello");
        EXPECT_EQ(c.patchname, r.patch);
        EXPECT_EQ(c.string_patchname, r.string);
        EXPECT_EQ(c.key_patchname, r.key);
    }
}

TEST(InstrumentChoice, ChoosingLoadsAndSilentUnloads) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Horn", "HornSet");
    h.launch();
    h.globals.config.auto_transpose = true;
    h.globals.config.last_used_page = MainPage::Sounds;
    instruments::choose(*h.app, "Horn");
    h.scheduler.advance(0.5);
    ASSERT_TRUE(h.globals.currentPatch);
    EXPECT_EQ(h.globals.currentPatch->name, "Horn");
    EXPECT_EQ(h.globals.config.patchname, "Horn");
    EXPECT_EQ(h.globals.config.transposenote, int(h.globals.currentPatch->transpose));
    instruments::chooseSilent(*h.app);
    EXPECT_EQ(h.app->renderer().sampleSet(0), nullptr);
}
