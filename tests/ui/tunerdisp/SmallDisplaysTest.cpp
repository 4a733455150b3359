/*
 * Tests two small pitch displays: an indicator whose halves flash at a rate set by the offset, and
 * a target that draws a disc near the note and a ring further out. The indicator has no timer of
 * its own here, so the tests move the clock by hand and call refresh, then read the alpha of the
 * left (flat) or right (sharp) half. The target is checked through its state getters and a few
 * grabbed pixels.
 */
#include "ui/SupportUi.h"
#include "ui/controls/PitchOffsetIndicator.h"
#include "ui/controls/PitchTargetView.h"

#include <QImage>

using namespace ov::ui;

namespace {
class OffsetIndicatorTest : public UiTest {
protected:
    OffsetIndicatorTest() {
        indicator = new PitchOffsetIndicator(&window);
        indicator->setGeometry(0, 0, 200, 20);
        indicator->show();
    }
    /// Refreshes as an owner's timer would, every `step` seconds for `seconds`, counting the flashes of a half.
    int flashes(double seconds, double step, bool left) {
        int count = 0;
        // Starting from the present alpha keeps a half that is already lit from counting as a new
        // flash; only a rise through 0.99 counts.
        double before = left ? indicator->leftAlpha() : indicator->rightAlpha();
        for (double t = 0; t < seconds; t += step) {
            clock.advance(step);
            indicator->refresh();
            const double now = left ? indicator->leftAlpha() : indicator->rightAlpha();
            if (now >= 0.99 && before < 0.99) ++count;
            before = now;
        }
        return count;
    }
    PitchOffsetIndicator* indicator;
};
}  // namespace

TEST_F(OffsetIndicatorTest, FlashesFasterTheFurtherOffAndStaysLitWithinACent) {
    indicator->setOffsetCents(-2);  // every 2 s, on the left
    // Four periods of 2 s fit in 8 s; the extra 0.05 s is one more step, to absorb rounding in the
    // summed time.
    EXPECT_EQ(flashes(8.05, 0.05, true), 4);
    EXPECT_DOUBLE_EQ(indicator->rightAlpha(), 0);
    indicator->setOffsetCents(20);  // every 0.2 s, on the right
    EXPECT_NEAR(flashes(2.0, 0.01, false), 10, 1);
    indicator->setOffsetCents(40);  // toggles every 0.05 s: half of the steps light it
    // On for 0.05 s and off for 0.05 s makes one flash per 0.1 s, so 10 in a second. Steps of 0.01
    // s are fine enough to see both states.
    EXPECT_NEAR(flashes(1.0, 0.01, false), 10, 1);
    indicator->setOffsetCents(0.8f);
    indicator->refresh();
    EXPECT_DOUBLE_EQ(indicator->leftAlpha(), 1);
    EXPECT_DOUBLE_EQ(indicator->rightAlpha(), 1);
    indicator->setIdle(true);
    // Read without a refresh in between: going idle darkens the half at once.
    EXPECT_DOUBLE_EQ(indicator->leftAlpha(), 0);
}

TEST_F(OffsetIndicatorTest, ANewOffsetFlashesAtTheLastFlashPlusItsPeriod) {
    indicator->setOffsetCents(2);
    // Run only to let time pass and a flash be scheduled; the count is not used.
    flashes(0.1, 0.05, false);
    const double next = indicator->nextFlashTime();
    indicator->setOffsetCents(2);  // unchanged: the next flash stays
    EXPECT_DOUBLE_EQ(indicator->nextFlashTime(), next);
    // The clock moves without a refresh, so the last flash is now some ten seconds old, and that
    // time plus a short period is already past.
    clock.advance(10);
    indicator->setOffsetCents(8);  // long past: the jump shows at the next refresh
    EXPECT_LT(indicator->nextFlashTime(), clock.now());
    indicator->refresh();
    EXPECT_DOUBLE_EQ(indicator->rightAlpha(), 1);
}

TEST_F(UiTest, ClassicTargetDiscUpToItsQuarterThickAtTheEdgeAndLabelsWhileIdle) {
    // The view lives on the stack but has a parent. It is destroyed before the fixture's window
    // and leaves the parent's child list then, so it is not deleted twice.
    PitchTargetView view(&window);
    view.resize(300, 300);
    view.setShowLegend(true);
    QImage idle = view.grab().toImage();
    EXPECT_LT(idle.pixelColor(150, 150).green(), 60);  // idle: only the cent labels
    QStringList labels;
    for (const auto& [text, x] : view.legendLabels())
        labels << text;
    EXPECT_EQ(labels, (QStringList{"30", "16", "10", "8", "6", "4", "2", "1"}));

    view.setIdle(false);
    // 0.25 + 0.01 / 14.5 * 0.75 = 0.2505, so the disc reaches slightly past a quarter.
    view.setOffsetCents(5.51f);  // ratio 0.2505: still the disc
    EXPECT_TRUE(view.showsDisc());
    EXPECT_GT(view.grab().toImage().pixelColor(150, 150).green(), 200);
    view.setOffsetCents(5.53f);  // 0.2516: the ring
    EXPECT_TRUE(view.showsRing());
    struct Row {
        float cents;
        bool large, thick;
        double width;
    };
    // 10 cents is inside the 20 cent scale and 25 beyond it. Beyond it the thick band doubles the
    // small screen's 10 to 20 and takes the large screen's 20 to 50; with the band off, the large
    // ring shrinks to 10.
    for (Row r : {Row{10, false, true, 10},
                  {10, true, true, 20},
                  {25, false, true, 20},
                  {25, true, true, 50},
                  {25, true, false, 10}}) {
        view.setLargeScreen(r.large);
        view.setShowThickEdgeBand(r.thick);
        view.setOffsetCents(r.cents);
        EXPECT_DOUBLE_EQ(view.ringWidth(), r.width) << r.cents << r.large << r.thick;
    }
}
