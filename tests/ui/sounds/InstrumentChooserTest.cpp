/*
 * Follows an instrument choice from the chooser's list to the stored settings, the loaded patch
 * and the name on show. The first test calls storeChoice on a bare OVConfig and SessionState; the
 * others launch an AppHarness and reach the app through instrumentParts, so their instruments and
 * preset files are put in place before launch(). Time is the harness's fake clock: after a choice
 * or a dismissal the tests advance it before they look at what loading or closing has left behind.
 */
#include "ui/AppParts.h"
#include "ui/common/InstrumentChooser.h"
#include "ui/kit/UiScheduler.h"

#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/PatchConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "support/app/AppHarness.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

// The three names start out empty, so an empty expectation means the choice did not go there. The
// page decides first: on Sounds the string name stays empty even though the tuner is set to
// StringTuner. The string tuner writes string_patchname and the keyboard key_patchname, and
// without perPageInstrument patchname takes the choice as well. The note grid writes only
// patchname, even with the flag on.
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
        SessionState session;
        c.patchname.set("");
        c.string_patchname.set("");
        c.key_patchname.set("");
        // storeChoice is not told the surface; it finds it in these settings, so they must be set
        // before the call.
        c.last_used_page.set(r.page);
        c.tuning_page_type.set(r.tuner);
        c.tone_play_type.set(r.play);
        session.perPageInstrument.set(r.perPage);
        instruments::storeChoice(c, session, "Cello");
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
    h.globals.config.auto_transpose.set(true);
    h.globals.config.last_used_page.set(MainPage::Sounds);
    instruments::choose(instrumentParts(*h.app), "Horn");
    h.scheduler.advance(0.5);
    ASSERT_TRUE(h.globals.currentPatch);
    EXPECT_EQ(h.globals.currentPatch->name, "Horn");
    EXPECT_EQ(h.globals.config.patchname, "Horn");
    // The setting holds whole semitones while a patch may carry a fraction, hence the cast, which
    // truncates.
    EXPECT_EQ(h.globals.config.transposenote, int(h.globals.currentPatch->transpose));
    instruments::chooseSilent(instrumentParts(*h.app));
    // Checked without advancing the clock: the sample set is gone as soon as chooseSilent returns.
    EXPECT_EQ(h.app->renderer().sampleSet(0), nullptr);
}

#include "ui/ListRows.h"
#include "ui/kit/Alert.h"
#include "ui/kit/ListView.h"
#include "ui/kit/Presentation.h"

#include <QPointer>

#include <fstream>

TEST(InstrumentChoice, TheFirstTransposingInstrumentOffersAutoTransposeOnce) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.addInstrument("Horn", "HornSet");
    h.addInstrument("Trumpet", "HornSet");
    // Two transposing instruments and one in concert pitch, stored the way the factory ships them.
    for (auto [name, transpose] :
         {std::pair{"Horn", "-2.5"}, std::pair{"Trumpet", "-7"}, std::pair{"Clarinet Full Range", "0"}})
        std::ofstream(h.dir / "resources" / "DefaultPresets" / (std::string(name) + ".vrelpatch"))
            << "<PatchConfig name=\"" << name << "\" sampleset_name=\"HornSet\" category=\"Brass\" transpose=\""
            << transpose << "\"/>";
    h.launch();
    // Declared before the window, so that it is destroyed after it.
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    config.last_used_page.set(MainPage::Sounds);
    config.auto_transpose.set(false);
    config.auto_transpose_prompted.set(false);
    config.transposenote.set(0);
    QWidget window;
    window.resize(1024, 768);
    window.show();
    // The cast gives null when the topmost presentation is not an alert. A false result therefore
    // means that no offer is in front, not that nothing is open: the chooser's own popover may
    // still be there.
    auto topAlert = [&] {
        Presentation* p = Presentation::top(&window);
        return p ? qobject_cast<Alert*>(p->content()) : nullptr;
    };
    // Returns a QPointer because a closed popover may delete its list; the pointer then turns null
    // instead of dangling.
    auto openList = [&] {
        auto* list = instruments::makeChooser(instrumentParts(*h.app), {});
        PopoverOptions options;
        options.anchor = &window;
        Presentation::popover(list, options);
        return QPointer<ListView>(list);
    };
    // Returns a plain pair, so that later steps can reassign s and r through std::tie.
    auto rowOf = [](ListView& list, const QString& name) {
        const ListIndex i = listIndexOf(list, name);
        return std::pair{i.section, i.row};
    };

    QPointer<ListView> list = openList();
    auto [s, r] = rowOf(*list, "Horn");
    ASSERT_GE(s, 0);
    list->tapRow({s, r});
    Alert* offer = topAlert();
    ASSERT_TRUE(offer);
    EXPECT_TRUE(config.auto_transpose_prompted);  // as soon as it is asked
    EXPECT_TRUE(list);                            // the list waits behind the offer, Horn checked
    EXPECT_EQ(list->row({s, r}).accessory, Accessory::Check);
    EXPECT_EQ(config.transposenote, 0);
    // Accepting the offer applies the waiting choice too: the transposition was still 0 while the
    // alert was up, and becomes int(-2.5) = -2 now.
    offer->trigger(QStringLiteral("Enable Auto Transpose"));
    EXPECT_TRUE(config.auto_transpose);
    EXPECT_EQ(config.transposenote, -2);  // truncated toward zero
    list->dismiss(false);
    // Lets the dismissal run out on the fake clock before the chooser is opened again.
    h.scheduler.advance(1.0);

    // Asked once: a later transposing choice just takes its transposition and closes the list.
    list = openList();
    std::tie(s, r) = rowOf(*list, "Trumpet");
    list->tapRow({s, r});
    EXPECT_FALSE(topAlert());
    EXPECT_EQ(config.transposenote, -7);
    h.scheduler.advance(1.0);
    // Passes whether the closed list has been deleted or merely hidden.
    EXPECT_FALSE(list && list->isVisible());

    // With automatic transposition on, an instrument in concert pitch sets it back to 0.
    list = openList();
    std::tie(s, r) = rowOf(*list, "Clarinet Full Range");
    ASSERT_GE(s, 0);
    list->tapRow({s, r});
    // The Trumpet left -7 here, so 0 proves that the choice wrote the setting.
    EXPECT_EQ(config.transposenote, 0);
    h.scheduler.advance(1.0);
}

// The chooser checks what sounds: the loaded instrument, or the silent choice once the instrument is unloaded
// (the patch it leaves behind is not what plays).
TEST(InstrumentChoice, TheChooserAndTheNameShowWhatSounds) {
    test::AppHarness h;
    h.addInstrument("Horn", "HornSet");
    std::ofstream(h.dir / "resources" / "DefaultPresets" / "Horn.vrelpatch")
        << "<PatchConfig name=\"Horn\" category=\"Brass\" sampleset_name=\"HornSet\" release_time=\"0.05\"/>";
    h.launch();
    instruments::choose(instrumentParts(*h.app), "Horn");
    h.scheduler.advance(0.5);
    // Builds a fresh chooser on each call, so its check marks come from the app's present state
    // and not from an earlier list. It gathers the titles of all checked rows, and comparing them
    // with a one-element list also proves that no second row is checked.
    auto checked = [&h] {
        std::unique_ptr<ListView> list(instruments::makeChooser(instrumentParts(*h.app), {}));
        QStringList marked;
        for (const ListIndex& i : list->indexes())
            if (list->row(i).accessory == Accessory::Check) marked << list->row(i).title;
        return marked;
    };
    EXPECT_EQ(checked(), QStringList{"Horn"});
    EXPECT_EQ(instruments::shownName(instrumentParts(*h.app)), "Horn");
    instruments::chooseSilent(instrumentParts(*h.app));
    EXPECT_EQ(checked(), QStringList{"Silent (MIDI Out)"});
    EXPECT_EQ(instruments::shownName(instrumentParts(*h.app)), "Silent (MIDI Out)");
}
