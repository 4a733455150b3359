#include "ui/kit/Button.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/KeyStringGrid.h"
#include "ui/sounds/StringSurface.h"
#include "ui/sounds/StringTuner.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/app/AppHarness.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

namespace {
/// The first tuning of the catalogue whose category is (or is not) the orchestral one.
std::pair<int, int> findTuning(bool orchestral) {
    const auto groups = QuilAudio::QuilUtility::getStringTuningGroups();
    for (int g = 0; g < int(groups.size()); ++g)
        for (int i = 0; i < QuilAudio::QuilUtility::getNumItemsInStringTuningGroup(g); ++i)
            if ((QuilAudio::QuilUtility::getStringTuningByGroup(g, i)->category == tunings::kOrchestral) == orchestral)
                return {g, i};
    return {-1, -1};
}
}  // namespace

TEST(StringTunerOnApp, OrchestralTuningsBringTheStretchedTemperamentOncePerChoice) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    const auto [og, oi] = findTuning(true);
    const auto [pg, pi] = findTuning(false);
    ASSERT_GE(og, 0);
    ASSERT_GE(pg, 0);
    config.selected_tuning_group = og;
    config.selected_tuning_group_item = oi;
    config.custom_temperament = "Just / Pure";
    ASSERT_TRUE(h.app->theory().setTemperament(config.custom_temperament));
    // Made but not shown (the tuner page holds it so), it leaves the temperament alone.
    StringTuner tuner(*h.app);
    tuner.resize(600, 400);
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    tuner.show();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    const auto* t = QuilAudio::QuilUtility::getStringTuningByGroup(og, oi);
    EXPECT_EQ(tuner.tuningButton().text(), tunings::title(*t));
    EXPECT_EQ(tuner.surface().grid().items(), t->getNumNotes());
    // A temperament chosen by hand afterwards stays while the strings are filled again...
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    tuner.updateStrings();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    // ...until the orchestral tuning is chosen again.
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    // Hidden, it puts the settings' temperament back.
    tuner.hide();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    tuner.show();
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), tunings::kOrchestralTemperament);
    // Any other tuning brings back the settings' temperament.
    config.selected_tuning_group = pg;
    config.selected_tuning_group_item = pi;
    tuner.tuningChosen();
    EXPECT_EQ(h.app->theory().getTemperament(), "Just / Pure");
    const auto* other = QuilAudio::QuilUtility::getStringTuningByGroup(pg, pi);
    EXPECT_EQ(tuner.tuningButton().text(), tunings::title(*other));
}

TEST(StringTunerTitles, CategoryAndName) {
    QuilAudio::StringTuning t;
    t.name = "Standard";
    EXPECT_EQ(tunings::title(t), "Standard");
    t.category = "Guitar";
    EXPECT_EQ(tunings::title(t), "Guitar - Standard");
}
