/*
 * Checks the string pads of the sounds screen at three levels: the grid's geometry and segments,
 * the pure mapping from a heard pitch to indicator states, and a live app driven by synthetic
 * touches. The live tests share a fixture whose clock and scheduler move only by hand, so hold
 * times and repeated strikes are exact. Touches go to the grid, the surface turns them into notes
 * through the shared input, and results are read back from the voices or, in the last test, from
 * rendered audio.
 */
#include "ui/AppParts.h"
#include "ui/common/NoteInput.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/KeyStringGrid.h"
#include "ui/sounds/StringSurface.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/ToneAnalysis.h"
#include "support/app/AppHarness.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::ui;

TEST(KeyStringGridLayout, PadsShareTheWidthAndSegmentsShowOneGroup) {
    KeyStringGrid g;
    g.resize(375, 300);
    g.setItems(6);
    for (int i = 0; i < 6; ++i) {
        // Six 60-wide pads with gaps of 1 and margins of 5 fill 375 exactly: 5 + 360 + 5 + 5.
        EXPECT_DOUBLE_EQ(g.padRect(i).x(), 5 + 61 * i) << i;
        EXPECT_DOUBLE_EQ(g.padRect(i).width(), 60);
        EXPECT_DOUBLE_EQ(g.padRect(i).y(), 4);
    }
    g.setItems(14);
    g.setSegments({4, 4, 6}, {"A", "B", "C"});
    // The last segment is the one selected after setting them. Its pads start at 4 + 4 = 8, so pad
    // 8 takes the left edge and pad 7 has an empty rectangle.
    EXPECT_EQ(g.selectedSegment(), 2);
    EXPECT_TRUE(g.padRect(7).isEmpty());
    EXPECT_DOUBLE_EQ(g.padRect(8).x(), 5);
    int changes = 0;
    QObject::connect(&g, &KeyStringGrid::segmentChanged, [&] { ++changes; });
    // Choosing the segment already shown must not signal a change.
    g.chooseSegment(2);
    EXPECT_EQ(changes, 0);
    g.chooseSegment(0);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(g.padRect(0).x(), 5);
    EXPECT_TRUE(g.padRect(8).isEmpty());
}

TEST(StringIndicators, TheNearestStringLightsBySideAndDistance) {
    const std::vector<float> strings{40, 45, 50, 55, 59, 64};
    using G = KeyStringGrid;
    // Near and far split somewhere between 0.2 and 0.4 of a semitone. 63 lies 1 from 64 but 4 from
    // 59, so the last string lights as flat; a heard value of 0 lights nothing.
    const struct {
        float heard;
        bool inTune;
        std::vector<int> states;
    } rows[] = {
        {45.0f, true, {0, G::kInTune, 0, 0, 0, 0}},
        {45.1f, false, {0, G::kSharpNear, 0, 0, 0, 0}},
        {45.4f, false, {0, G::kSharpFar, 0, 0, 0, 0}},
        {44.8f, false, {0, G::kFlatNear, 0, 0, 0, 0}},
        {63.0f, false, {0, 0, 0, 0, 0, G::kFlatFar}},
        {47.5f, false, {0, G::kSharpFar, 0, 0, 0, 0}},  // a tie goes to the first string
        {0.0f, false, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(stringIndicators(strings, r.heard, r.inTune, 30), r.states) << r.heard;
}

class StringsOnApp : public ::testing::Test {
protected:
    StringsOnApp() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        input = appNoteInput(*h.app, ToneVoices::kManualSlots);
        window.resize(1024, 768);
        // The callback reads the flag through the fixture, so a test can flip it after the surface
        // is built.
        surface = new StringSurface(
            *input, [this] { return loops; }, &window);
        surface->setGeometry(0, 0, 600, 400);
        window.show();
        surface->setTuning(-1, -1);  // no tuning: strings 60..65
        device = QTest::createTouchDevice();
    }
    // Centres are in the grid's own coordinates, which is why touches are sent to the grid and not
    // to the surface.
    QPoint pad(int i) { return surface->grid().padRect(i).center().toPoint(); }
    void press(int f, int i) { QTest::touchEvent(&surface->grid(), device).press(f, pad(i)); }
    void release(int f, int i) { QTest::touchEvent(&surface->grid(), device).release(f, pad(i)); }
    // The clock moves before the scheduler, so callbacks see the new time. The small tolerance
    // stops rounding from adding an extra step.
    void wait(double s) {
        for (double t = 0; t < s - 1e-9; t += 0.05) {
            h.clock.advance(0.05);
            h.scheduler.advance(0.05);
        }
    }
    QList<float> sounding() {
        QList<float> notes;
        // What the input holds as sounding: a note let go of at once still dies away for a moment.
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            if (input->sounding(i)) notes << h.app->voices().noteForIndex(i);
        // Sorted so that expectations don't depend on which slot took which note.
        std::sort(notes.begin(), notes.end());
        return notes;
    }
    test::AppHarness h;
    // Declared after the harness, so it is destroyed before the scheduler it refers to.
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    bool loops = false;
    std::unique_ptr<NoteInput> input;
    StringSurface* surface = nullptr;
    QPointingDevice* device = nullptr;
};

TEST_F(StringsOnApp, OneFingerOneStringASecondFingerAddsAndATapSilences) {
    press(1, 0);
    // Sliding from pad 0 to pad 2 replaces 60 with 62 instead of adding to it.
    QTest::touchEvent(&surface->grid(), device).move(1, pad(2));
    EXPECT_EQ(sounding(), QList<float>{62});
    QTest::touchEvent(&surface->grid(), device).stationary(1).press(2, pad(4));
    EXPECT_EQ(sounding(), (QList<float>{62, 64}));
    QTest::touchEvent(&surface->grid(), device).release(1, pad(2)).release(2, pad(4));
    EXPECT_TRUE(sounding().isEmpty());
}

TEST_F(StringsOnApp, AStringHeldPastASecondSustainsAndIsStruckAgain) {
    const double pressed = h.clock.now();
    press(1, 1);
    // Set directly rather than stepped, to land on the boundary: only a hold longer than a second
    // sustains.
    h.clock.set(pressed + 1.0);
    release(1, 1);
    EXPECT_TRUE(sounding().isEmpty()) << "exactly a second is a tap";
    press(1, 1);
    wait(1.1);
    release(1, 1);
    EXPECT_EQ(sounding(), QList<float>{61});
    EXPECT_EQ(surface->hint(), "Tap to silence note");
    const double started = h.app->voices().startTimeForIndex(0);
    wait(2.3);
    EXPECT_GT(h.app->voices().startTimeForIndex(0), started);
    // The same wait as before, with only the flag changed, must now bring no new strike.
    loops = true;
    const double again = h.app->voices().startTimeForIndex(0);
    wait(2.3);
    EXPECT_DOUBLE_EQ(h.app->voices().startTimeForIndex(0), again);
    press(2, 1);  // a tap on the sounding string silences it
    release(2, 1);
    EXPECT_TRUE(sounding().isEmpty());
}

TEST_F(StringsOnApp, TheTunerBarReplaysTheHeardNoteAtItsOwnPitch) {
    h.globals.config.transposenote.set(2);
    // 64.2 is reported as the whole note 64 less the transposition of 2, giving 62.
    surface->tunerBarPressBegan(64.2f);
    // The voices add the transposition, so the replayed note is taken down by it first.
    EXPECT_EQ(sounding(), QList<float>{62});
    h.clock.advance(0.3);
    surface->tunerBarPressEnded();
    EXPECT_TRUE(sounding().isEmpty());
    surface->tunerBarPressBegan(0);
    EXPECT_TRUE(sounding().isEmpty());
}

TEST_F(StringsOnApp, AStringSoundsItsConcertPitchTemperedInTheNextBufferWhateverTheTransposition) {
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    h.globals.config.use_custom_temperament.set(true);
    h.globals.config.key_note.set(2);       // D
    h.globals.config.transposenote.set(2);  // the strings are concert pitches: it must not move them
    // D4 is about 293.66 Hz, so E4 is expected near 330.37 and F4 near 352.40. Equal temperament
    // would be about 4 and 16 cents lower, well outside the 1 cent tolerance below.
    const double d4 = 440.0 * std::pow(2.0, (62 - 69) / 12.0);
    // Strings 60..65: E4 a just major second above D, F4 a just minor third.
    const std::pair<int, double> strings[] = {{4, d4 * 9.0 / 8.0}, {5, d4 * 6.0 / 5.0}};
    for (const auto& [string, expected] : strings) {
        h.device.step(512);
        press(1, string);
        const std::vector<float> out = h.device.step(4096);
        const int channels = int(out.size() / 4096);
        std::vector<float> left;
        // Samples are interleaved, so stepping by the channel count keeps the first channel alone.
        for (size_t i = 0; i < out.size(); i += size_t(channels))
            left.push_back(out[i]);
        // The note must be audible within the first 512 frames after the press.
        EXPECT_GT(*std::max_element(left.begin(), left.begin() + 512), 0.01f) << string;
        const double measured = test::measureFrequency(left, test::AppHarness::kRate, expected);
        EXPECT_NEAR(test::centsBetween(measured, expected), 0.0, 1.0) << string;
        release(1, string);
        // Without this the old note's tail would mix into the next string's measurement.
        h.device.step(4096);  // the release dies away
    }
}
