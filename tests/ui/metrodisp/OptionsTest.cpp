/*
 * Checks that the metronome option screens carry a change all the way into the engine. Rows are
 * found by name in a form and their switches clicked with the mouse; the tests then read the
 * config and the engine's settings, which must agree. The tempo sync page is tried in the same way
 * against the engine's link object, and the last test opens five popovers one after another.
 */
#include "ui/SupportUi.h"

#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/LinkSync.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/kit/Form.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/Switch.h"
#include "ui/metronome/screens/AutomationEditor.h"
#include "ui/metronome/screens/MetronomeOptions.h"
#include "ui/metronome/screens/MetronomeScreens.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace ov;
using namespace ov::ui;

// The switch goes before the count: when it is off, 3 still reads "Off". When it is on, the count
// alone decides between "Enabled" and "Connected".
TEST(MetronomeOptionsText, LinkStates) {
    EXPECT_EQ(linkStateText(false, 0), "Off");
    EXPECT_EQ(linkStateText(false, 3), "Off");
    EXPECT_EQ(linkStateText(true, 0), "Enabled");
    EXPECT_EQ(linkStateText(true, 2), "Connected");
}

class MetronomeOptionsTest : public UiTest {
protected:
    MetronomeOptionsTest() {
        harness.launch();
        options = new MetronomeOptions(metronomeContext(*harness.app), tempoSync(*harness.app), &window);
        options->setGeometry(0, 0, 420, 1200);
        options->show();
        QApplication::processEvents();
    }
    // Looks in the options form unless another form is given. A failed ASSERT leaves only this
    // helper, not the test that called it. Each click flips the switch, so a second call with the
    // same row undoes the first.
    void click(const QString& row, Form* form = nullptr) {
        QWidget* r = (form ? form : options->form())->rowNamed(row);
        ASSERT_TRUE(r) << row.toStdString();
        auto* s = r->findChild<Switch*>();
        ASSERT_TRUE(s) << row.toStdString();
        QTest::mouseClick(s, Qt::LeftButton);
        QApplication::processEvents();
    }
    // A reference to the live settings, fetched anew in each check, so it shows what the last
    // click did.
    const QuilAudio::MetronomeSettings& engine() { return harness.app->engine().metronome().settings(); }
    test::AppHarness harness;
    MetronomeOptions* options;
};

TEST_F(MetronomeOptionsTest, SwitchesReachTheEngine) {
    click("Change on Next Measure");
    EXPECT_TRUE(harness.globals.config.quantize_metro_changes);
    // The engine keeps the opposite sense of the option: waiting for the next measure means
    // applyAtOnce is false, and the second click turns it back to true.
    EXPECT_FALSE(engine().applyAtOnce);
    click("Change on Next Measure");
    EXPECT_TRUE(engine().applyAtOnce);

    click("Count-In");
    EXPECT_TRUE(harness.globals.config.getCurrentMetroGroup().do_countin);
    EXPECT_TRUE(engine().countInEnabled);
    // Row 4 is the count-only type. It needs no click on a switch, but must mark the group as
    // modified and reach the engine just the same.
    options->chooseCountInType(4);
    EXPECT_EQ(harness.globals.config.getCurrentMetroGroup().countin_type, CountInType::CountOnly);
    EXPECT_TRUE(harness.globals.config.getCurrentMetroGroup().modified);
    EXPECT_TRUE(engine().countInOnly);
    click("Count-In");
    EXPECT_FALSE(engine().countInEnabled);

    click("Use Single Accent Sound");
    EXPECT_TRUE(engine().secondaryAccentPrimary);

    // Clicked both ways, since the config flag and the engine's pulseMode have to follow each
    // other off as well as on.
    click("Pulse Mode");
    EXPECT_TRUE(harness.globals.config.bodybeat_metro);
    EXPECT_TRUE(engine().pulseMode);
    click("Pulse Mode");
    EXPECT_FALSE(harness.globals.config.bodybeat_metro);
    EXPECT_FALSE(engine().pulseMode);
}

TEST_F(MetronomeOptionsTest, TheTempoSyncSwitchJoinsAndLeavesTheSession) {
    auto* page = new LinkPage(tempoSync(*harness.app), &window);
    page->setGeometry(0, 0, 420, 600);
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(harness.app->engine().link(), nullptr);  // no session until the first join
    // The page has a form of its own, so it is passed in; the default would search the options
    // form.
    click("Link", page->form());
    const QuilAudio::LinkSync* link = harness.app->engine().link();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    click("Link", page->form());
    // Read through the pointer taken before the second click: leaving disables the session object
    // but doesn't destroy it.
    EXPECT_FALSE(link->isEnabled());
}

// Pictures for a look by eye: run with --gtest_also_run_disabled_tests; they go to /tmp/metrodisp.
TEST_F(MetronomeOptionsTest, DISABLED_Pictures) {
    QDir().mkpath("/tmp/metrodisp");
    QApplication::processEvents();
    QApplication::processEvents();
    options->grab().save("/tmp/metrodisp/options.png");
    MetroPreset& a = harness.globals.config.automatePreset;
    // Set before the editor is built, so that it opens with these sections already in use.
    a.usetempo = a.bar_silence_enabled = a.random_beat_silence = a.overrideDuration = true;
    // front() needs at least one entry, so this relies on the default preset's tempo map not being
    // empty.
    a.tempoMap.front().transition = TempoTransition::Beats;
    auto* automation = new AutomationEditor(metronomeContext(*harness.app), &window);
    automation->setGeometry(0, 0, 420, 1300);
    automation->show();
    QApplication::processEvents();
    automation->grab().save("/tmp/metrodisp/automation.png");
}

TEST_F(MetronomeOptionsTest, EachScreenOpensAsAPopoverAndPushesItsChooser) {
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 44, 44);
    anchor->show();
    const MetronomeContext context = metronomeContext(*harness.app);
    const TempoSync sync = tempoSync(*harness.app);
    MixAdjusters& mix = harness.app->mixAdjusters();
    // The lambdas capture by reference, which holds because the contexts and the anchor outlive
    // the loop. A new screen needs only a line here that returns its Presentation.
    const std::vector<std::function<Presentation*()>> opens = {
        [&] { return presentCountInEditor(context, anchor); },
        [&] { return presentMetronomeSoundChooser(context, anchor); },
        [&] { return presentPolyrhythmEditor(context, mix, anchor); },
        [&] { return presentAutomationEditor(context, anchor); },
        [&] { return presentMetronomeOptions(context, sync, anchor); },
    };
    for (const auto& open : opens) {
        Presentation* p = open();
        ASSERT_TRUE(p);
        QApplication::processEvents();
        EXPECT_EQ(Presentation::top(&window), p);
        // Each popover is closed and the events are run before the next opens, so top() can't find
        // an earlier one. `p` isn't used after this.
        p->dismiss(false);
        QApplication::processEvents();
    }
}
