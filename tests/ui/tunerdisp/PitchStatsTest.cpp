/*
 * Checks the numbers behind two pitch statistics displays, a segmented bar and a ringed circle,
 * without looking at pixels. Each test passes shares to setInTuneRatio and reads back the
 * resulting layout, labels or refresh count. Shares that sum to less than 1 are stretched to fill
 * the shape, while labels and the face go by the shares as given.
 */
#include "ui/SupportUi.h"
#include "ui/controls/PitchStatsBar.h"
#include "ui/controls/PitchStatsCircle.h"

using namespace ov::ui;

namespace {
class PitchStatsTest : public UiTest {
protected:
    PitchStatsTest() {
        // The window is the parent and deletes both widgets, so the fixture keeps plain pointers.
        bar = new PitchStatsBar(&window);
        bar->setGeometry(0, 0, 200, 30);
        circle = new PitchStatsCircle(&window);
        circle->setGeometry(0, 40, 102, 102);
    }
    PitchStatsBar* bar;
    PitchStatsCircle* circle;
};
}  // namespace

TEST_F(PitchStatsTest, BarSegmentsFillTheWidthAndLabelTheGivenShares) {
    struct Row {
        float in, out, far;
        QRectF rects[3];
        QString texts[3];
    };
    // Each segment ends at its exact place but starts 0, 1 or 2 px early, overlapping the one
    // before. In the second row the sum is 0.5, so the shares double: 0.3 takes 120 of 200 px, and
    // the next runs from 119 to 160. All zeros leave just the overlaps.
    const Row rows[] = {
        {0.5f, 0.25f, 0.25f, {{0, 0, 100, 30}, {99, 0, 51, 30}, {148, 0, 52, 30}}, {"50%", "25%", "25%"}},
        {0.3f, 0.1f, 0.1f, {{0, 0, 120, 30}, {119, 0, 41, 30}, {158, 0, 42, 30}}, {"30%", "", ""}},
        {0, 0, 0, {{0, 0, 0, 30}, {-1, 0, 1, 30}, {-2, 0, 2, 30}}, {"", "", ""}},
    };
    for (const Row& r : rows) {
        bar->setInTuneRatio(r.in, r.out, r.far);
        for (int i = 0; i < 3; ++i) {
            const auto s = PitchStatsBar::Segment(i);
            const QRectF got = bar->segmentRect(s);
            EXPECT_NEAR(got.x(), r.rects[i].x(), 1e-4) << r.in << " segment " << i;
            EXPECT_NEAR(got.width(), r.rects[i].width(), 1e-4) << r.in << " segment " << i;
            EXPECT_EQ(bar->segmentText(s), r.texts[i]) << r.in << " segment " << i;
        }
    }
    bar->setInTuneRatio(0.5f, 0.25f, 0.25f);
    const int refreshes = bar->refreshCount();
    bar->setInTuneRatio(0.5f, 0.25f, 0.25f);
    EXPECT_EQ(bar->refreshCount(), refreshes);
    bar->setShowText(false);
    EXPECT_EQ(bar->segmentText(PitchStatsBar::InTune), "");
}

TEST_F(PitchStatsTest, BarFontFollowsTheHeightUpToEighteen) {
    // The size is 0.6 of the height: 18 for 30 px and 12 for 20 px.
    EXPECT_EQ(bar->fontPixelSize(), 18);
    bar->resize(200, 20);
    EXPECT_EQ(bar->fontPixelSize(), 12);
}

TEST_F(PitchStatsTest, CircleHalvesAreSizedBySideAndShare) {
    // The flat side's width is its part of all counts, 15 * 1 / (3 + 1) = 3.75, not a third of the
    // sharp side's. Radii run to the middle of a ring's stroke, hence the added half widths.
    circle->setInTuneRatio(0.5f, 0.3f, 0.2f, 0, 0, 3, 1);
    const auto& g = circle->geometry();
    EXPECT_FLOAT_EQ(g.discDiameter, 50);     // 0.5 E, E = 100
    EXPECT_FLOAT_EQ(g.sharpOutWidth, 15);    // the more frequent side is full
    EXPECT_FLOAT_EQ(g.flatOutWidth, 3.75f);  // a quarter
    EXPECT_FLOAT_EQ(g.sharpOutRadius, 25 + 7.5f);
    EXPECT_FLOAT_EQ(g.sharpFarRadius, 25 + 15 + 5);
    EXPECT_LE(g.sharpFarRadius + g.sharpFarWidth / 2, 50.0f);
    EXPECT_EQ(g.emphasis, PitchStatsCircle::Geometry::Emphasis::InTune);

    circle->setInTuneRatio(0.2f, 0.1f, 0.05f, 0, 0, 0, 0);  // sum below 1 is stretched; no counts: flat half full
    EXPECT_FLOAT_EQ(circle->geometry().discDiameter, 100 * 0.2f / 0.35f);
    EXPECT_FLOAT_EQ(circle->geometry().sharpOutWidth, 0);
    EXPECT_GT(circle->geometry().flatOutWidth, 0);
    circle->setInTuneRatio(0.4f, 0.4f, 0.2f, 0, 0, 1, 1);  // a tie falls to the far rings
    EXPECT_EQ(circle->geometry().emphasis, PitchStatsCircle::Geometry::Emphasis::FarOut);
}

TEST_F(PitchStatsTest, CircleFaceAndRepeatedValues) {
    struct Row {
        float in;
        float scale;
        bool grin;
    };
    // The face appears from a share of 0.8 and its scale stops at 1. It ignores the stretching:
    // 0.79 of a sum of 0.84 would be 0.94 stretched, yet shows no face.
    for (Row r : {Row{0.8f, 0.8f, false}, {0.95f, 0.95f, true}, {0.79f, 0, false}, {1.4f, 1, true}}) {
        circle->setInTuneRatio(r.in, 0.05f, 0.0f, 0, 0, 1, 0);
        EXPECT_FLOAT_EQ(circle->geometry().faceScale, r.scale) << r.in;
        EXPECT_EQ(circle->geometry().grin, r.grin) << r.in;
    }
    const int refreshes = circle->refreshCount();
    circle->setInTuneRatio(1.4f, 0.05f, 0.0f, 0, 0, 1, 0);
    EXPECT_EQ(circle->refreshCount(), refreshes);
    // A sum of zero must give zero sizes, not the NaN of dividing by it.
    circle->setInTuneRatio(0, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(circle->geometry().discDiameter, 0);
    EXPECT_FLOAT_EQ(circle->geometry().faceScale, 0);
}
