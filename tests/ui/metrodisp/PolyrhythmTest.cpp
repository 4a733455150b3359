/*
 * Checks the polyrhythm rules as plain functions and then the editor that applies them. The rule
 * tests change an OVConfig directly and look at the meter, subdivision and automation values left
 * behind. The editor test clicks through a launched app, where each change goes into the config
 * and from there into the poly layers of the engine's settings.
 */
#include "app/SessionState.h"
#include "ui/SupportUi.h"

#include "app/MetronomeController.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "support/app/AppHarness.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Form.h"
#include "ui/kit/Switch.h"
#include "ui/metronome/screens/MetronomeSoundChooser.h"
#include "ui/metronome/screens/PolyrhythmEditing.h"
#include "ui/metronome/screens/PolyrhythmEditor.h"
#include "ui/shell/MetronomeWiring.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace ov;
using namespace ov::ui;

// Pressing the button of the layer that plays alone brings the blend back, while pressing the
// other layer's button moves the solo straight over, without passing through Blend. Both leads to
// Blend, also when it is already there.
TEST(PolyrhythmRules, MixButtonsSoloAndReturn) {
    const struct {
        PolyMixMode from;
        PolyMixButton pressed;
        PolyMixMode to;
    } rows[] = {
        {PolyMixMode::Blend, PolyMixButton::Main, PolyMixMode::MainOnly},
        {PolyMixMode::MainOnly, PolyMixButton::Main, PolyMixMode::Blend},
        {PolyMixMode::MainOnly, PolyMixButton::Poly, PolyMixMode::PolyOnly},
        {PolyMixMode::PolyOnly, PolyMixButton::Poly, PolyMixMode::Blend},
        {PolyMixMode::PolyOnly, PolyMixButton::Both, PolyMixMode::Blend},
        {PolyMixMode::Blend, PolyMixButton::Both, PolyMixMode::Blend},
    };
    for (const auto& r : rows)
        EXPECT_EQ(polyMixModeAfter(r.from, r.pressed), r.to) << int(r.from);
    // A solo shows the slider at one end, 0 for the main layer and 1 for the poly layer, whatever
    // the blend is. The stored 0.7 is only an input, so it can come back with Blend.
    EXPECT_DOUBLE_EQ(polyMixShown(PolyMixMode::MainOnly, 0.7), 0.0);
    EXPECT_DOUBLE_EQ(polyMixShown(PolyMixMode::PolyOnly, 0.7), 1.0);
    EXPECT_DOUBLE_EQ(polyMixShown(PolyMixMode::Blend, 0.7), 0.7);
}

TEST(PolyrhythmRules, AMeterPolyrhythmPlaysTheMainLayerPlainAndEndsAutomation) {
    const struct {
        Meter meter;
        Subdivision subdiv;
    } rows[] = {{203, 104}, {103, 102}, {302, 158}};
    // The plain subdivision code depends on the meter, so three meters are tried. Each row starts
    // from a new config with a subdivision of 3 that has to fall back to 1.
    for (const auto& r : rows) {
        OVConfig c;
        c.metro_meter_code.set(r.meter);
        c.metro_subdiv_code.set(460);
        c.metro_subdiv.set(3);
        c.polybeat_enabled.set(true);
        resetSubdivisionsForPolyrhythm(c);
        EXPECT_EQ(c.metro_subdiv_code, r.subdiv) << r.meter;
        EXPECT_EQ(c.metro_subdiv, 1);
    }
    OVConfig both;
    both.polybeat_enabled.set(true);
    both.polysubdiv_enabled.set(true);
    both.metro_subdiv_code.set(460);
    resetSubdivisionsForPolyrhythm(both);
    EXPECT_EQ(both.metro_subdiv_code, 460);  // the subdivision polyrhythm keeps its subdivision

    OVConfig c;
    // The result tells whether there was anything to clear: false for a default preset, true once
    // two of its options are on.
    EXPECT_FALSE(clearAutomationForPolyrhythm(c.automatePreset));
    c.automatePreset.usetempo = c.automatePreset.random_beat_silence = true;
    EXPECT_TRUE(clearAutomationForPolyrhythm(c.automatePreset));
    EXPECT_FALSE(c.automatePreset.usetempo || c.automatePreset.random_beat_silence);
}

TEST(PolyrhythmRules, CountsAndTheirMeters) {
    OVConfig c;
    SessionState session;
    c.metro_meter_code.set(203);
    setMainBeatCount(c, session, 17);
    // A bar of 17 leaves the meter code at 0, and the count is then read back through
    // mainBeatsPerBar().
    EXPECT_EQ(c.metro_meter_code, 0);
    EXPECT_EQ(mainBeatsPerBar(c, session), 17);
    // Rows are filled to eight and the last takes the remainder: 14 is 8 + 6.
    EXPECT_EQ(padRowsOfEight(17), (QList<int>{8, 8, 1}));
    EXPECT_EQ(padRowsOfEight(14), (QList<int>{8, 6}));
    c.metro_meter_code.set(203);
    setPolyBeatCount(c, 17);
    EXPECT_EQ(c.polybeats_per_bar, 17);
    EXPECT_EQ(c.polymetercode, 0);
    setPolyBeatCount(c, 3);
    // The poly layer gets a meter code again as soon as its count has one; the 0 left by 17
    // doesn't stick.
    EXPECT_EQ(c.polymetercode, 202);
}

// Positions are in main beats and pads count from 0. A poly pad lasts 4 / 3 = 1.333 main beats, so
// at 1.2 the first is still lit (1.2 * 3 / 4 = 0.9) and at 1.34 the second is (1.005). At 3.99 the
// result is 2.99, still the last pad.
TEST(PolyrhythmRules, ThePadsLitForThreeAgainstFour) {
    const struct {
        double position;
        int main, poly;
    } rows[] = {{0.0, 0, 0}, {1.2, 1, 0}, {1.34, 1, 1}, {2.7, 2, 2}, {3.99, 3, 2}};
    for (const auto& r : rows) {
        const PolyPads pads = polyPadsAt(r.position, 4, 3, false);
        EXPECT_EQ(pads.main, r.main) << r.position;
        EXPECT_EQ(pads.poly, r.poly) << r.position;
    }
    // Under a triplet subdivision three beats make one shown beat; a bar of two has no whole group.
    EXPECT_EQ(polyPadsAt(4.5, 6, 3, true).main, 1);
    // 2 / 3 leaves no whole group, so the pad stays at 0. In the line before, 4.5 / 3 = 1.5 gives
    // pad 1.
    EXPECT_EQ(polyPadsAt(1.5, 2, 3, true).main, 0);
}

class PolyrhythmEditorTest : public UiTest {
protected:
    PolyrhythmEditorTest() { harness.launch(); }
    test::AppHarness harness;
};

TEST_F(PolyrhythmEditorTest, ThreeAgainstFourByMouse) {
    OVConfig& c = harness.globals.config;
    // The counts below need the default meter, which gives the main grid its four pads; another
    // default would stop the test here.
    ASSERT_EQ(c.metro_meter_code, 203);
    auto* editor = new PolyrhythmEditor(metronomeContext(*harness.app), harness.app->mixAdjusters(), &window);
    editor->setGeometry(0, 0, 420, 760);
    editor->show();
    QApplication::processEvents();
    QWidget* row = editor->form()->rowNamed("Meter Polyrhythm");
    ASSERT_TRUE(row);
    auto* toggle = row->findChild<Switch*>();
    ASSERT_TRUE(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(c.polybeat_enabled);
    // Held as a reference, so the checks after the pad presses see the rebuilt settings.
    const auto& s = harness.app->engine().metronome().settings();
    EXPECT_TRUE(s.polyEnabled);
    // Stops here when no layer was built, because front() on an empty list is undefined.
    ASSERT_FALSE(s.freeItem.mPolyLayers.empty());
    EXPECT_EQ(s.freeItem.mPolyLayers.front().beatsPerBar, 3);
    ASSERT_TRUE(editor->polyGrid());
    EXPECT_EQ(editor->polyGrid()->items(), 3);
    EXPECT_EQ(editor->mainGrid()->items(), 4);
    // The screen asks for the height its rows take, once they have shown.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // The wish is only checked up to 760, the height the editor was given, so a longer form
    // doesn't fail the test.
    EXPECT_GE(editor->preferredContentSize().height(), std::min(760, editor->form()->widget()->sizeHint().height()));

    // Pad 2 of B: on → accented → off, each press rebuilding the engine.
    BeatToggleGrid* b = editor->polyGrid();
    // itemRect() counts from 0, so index 1 is the second pad. That is bit 1 << 1 = 2 in
    // polybeatmask and beat 1 in the layer's silentBeats.
    for (int press = 0; press < 2; ++press)
        QTest::mouseClick(b, Qt::LeftButton, {}, b->itemRect(1).center());
    EXPECT_EQ(c.polybeatmask & 2u, 0u);
    EXPECT_EQ(s.freeItem.mPolyLayers.front().silentBeats.count(1), 1u);
}

// Pictures for a look by eye: run with --gtest_also_run_disabled_tests; they go to /tmp/metrodisp.
TEST_F(PolyrhythmEditorTest, DISABLED_Pictures) {
    QDir().mkpath("/tmp/metrodisp");
    OVConfig& c = harness.globals.config;
    // Both kinds are switched on before the editor is built, so the picture shows it with the two
    // in use.
    c.polybeat_enabled.set(true);
    c.polysubdiv_enabled.set(true);
    auto* editor = new PolyrhythmEditor(metronomeContext(*harness.app), harness.app->mixAdjusters(), &window);
    editor->setGeometry(0, 0, 380, 1000);
    editor->show();
    QApplication::processEvents();
    editor->grab().save("/tmp/metrodisp/poly.png");
    auto* sounds = new MetronomeSoundChooser(metronomeContext(*harness.app), false, -1, &window);
    sounds->setGeometry(0, 0, 380, 800);
    sounds->show();
    QApplication::processEvents();
    // The chooser lies over the editor in the same window, but grab() draws only the widget it is
    // called on and its children, so neither gets into the other's picture.
    sounds->grab().save("/tmp/metrodisp/sounds.png");
}
