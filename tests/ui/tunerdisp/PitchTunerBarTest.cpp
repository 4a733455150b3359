/*
 * Checks how a tuner bar turns a cent offset into position, thickness, colour, signs, trails and
 * labels, and when it repaints. The fixture shows one 400 by 80 bar with the default wind
 * thresholds and idle switched off; a test then sets an offset, note or skill and reads the result
 * from getters or grabbed pixels. Up to the full scale of 20 cents the bar's centre lies at 200 +
 * 200 * cents / 20. Tests on repaints and trails must let events or time run before they look. The
 * legend is tested last, without a widget.
 */
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/SupportUi.h"
#include "ui/controls/PitchTunerBar.h"

#include <QApplication>
#include <QImage>

using namespace ov;
using namespace ov::ui;

namespace {
class PitchTunerBarTest : public UiTest {
protected:
    PitchTunerBarTest() {
        // The window is the bar's Qt parent and deletes it, so the raw pointer needs no delete
        // here.
        bar = new PitchTunerBar(&window);
        bar->setGeometry(0, 0, 400, 80);
        bar->show();
        // Mode 0 with an untouched config gives 20 cents full scale and 5.5 cents in tune, the
        // figures behind the ratios in these tests.
        bar->setThresholds(tunerThresholdsFor(config, 0));
        bar->setIdle(false);
    }
    // Renders the widget anew for the call, so a queued paint need not have run first.
    QColor pixel(double x, double y) { return bar->grab().toImage().pixelColor(int(x), int(y)); }
    OVConfig config;
    PitchTunerBar* bar;
};
}  // namespace

TEST_F(PitchTunerBarTest, FarFlatSitsAtTheLeftEdgeThickAndRed) {
    bar->setOffsetCents(-35);
    EXPECT_FLOAT_EQ(bar->radiusRatio(), 1.75f);
    // 0.035 * 400 is 14, under the cap of 16, so the bar is 28 px thick; with its centre at 14 its
    // left side lies exactly on x = 0.
    const double n = 2 * std::min(0.035 * 400, 16.0);
    EXPECT_DOUBLE_EQ(bar->barThickness(), n);
    EXPECT_DOUBLE_EQ(bar->barCentreX(), n / 2);
    EXPECT_LE(bar->barColor().g, 0.0);  // drawn as red (1, 0, 0)
    const QColor c = pixel(3, 40);
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.green(), 60);
}

TEST_F(PitchTunerBarTest, TheBarMovesToTheNewSideWhenOnlyTheSignChanges) {
    bar->setOffsetCents(-10);
    EXPECT_LT(bar->barCentreX(), 200);
    bar->setOffsetCents(10);  // same deflection, other side
    // 10 of 20 cents is half of the 200 px right of the middle: 200 + 100 = 300. The flat bar
    // stood at the mirrored x = 100, the pixel read below.
    EXPECT_DOUBLE_EQ(bar->barCentreX(), 300);
    const QImage img = bar->grab().toImage();
    EXPECT_GT(img.pixelColor(300, 60).red(), 150);  // sharp violet on the right ...
    EXPECT_LT(img.pixelColor(100, 60).red(), 60);   // ... nothing left behind on the flat side
}

TEST_F(PitchTunerBarTest, InTuneBandLightsByHowCloseTheOffsetIs) {
    EXPECT_FLOAT_EQ(bar->inTuneRadiusRatio(), 5.5f / 20);
    struct Row {
        float cents;
        bool lit;
        double opacity;
    };
    // Lit state and opacity are separate: at -6, beyond the 5.5 cents, the unlit band still has
    // 0.5, more than the lit band's 0.35 at 5.
    for (Row r : {Row{0.4f, true, 0.95}, {-3.0f, true, 0.625}, {5.0f, true, 0.35}, {-6.0f, false, 0.5}}) {
        bar->setOffsetCents(r.cents);
        EXPECT_EQ(bar->inTuneBandLit(), r.lit) << r.cents;
        EXPECT_DOUBLE_EQ(bar->inTuneBandOpacity(), r.opacity) << r.cents;
    }
    bar->setOffsetCents(5.0f);
    EXPECT_EQ(bar->barColor(), (Rgb{0, 1, 0}));  // green up to a quarter of the range
}

TEST_F(PitchTunerBarTest, SignsFlagTheSideAndHideNearTheNote) {
    bar->setShowSharpFlat(true);
    bar->setThresholds(tunerThresholdsFor(config, 2));  // voice: the signs still hide only below 3.05 cents
    struct Row {
        float cents;
        int sign;
    };
    for (Row r : {Row{10, 1}, {-10, -1}, {3.0f, 0}, {-3.1f, -1}})
        EXPECT_EQ((bar->setOffsetCents(r.cents), bar->signShown()), r.sign) << r.cents;
    bar->setOffsetCents(0);
    EXPECT_EQ(bar->signShown(), 0);
    bar->setIdle(true);
    EXPECT_EQ(bar->signShown(), 0);
}

TEST_F(PitchTunerBarTest, RepaintsOnlyWhenTheDeflectionOrSideChanges) {
    bar->setOffsetCents(7);
    // Paints are queued, so the first one has to run before the count is taken as the baseline.
    QApplication::processEvents();
    const int painted = bar->paintCount();
    bar->setOffsetCents(7);
    bar->setOnsetCents(0);
    // A repaint requested by the two calls above would run here, so an equal count means none was
    // queued.
    QApplication::processEvents();
    EXPECT_EQ(bar->paintCount(), painted);
    bar->setOffsetCents(8);
    QApplication::processEvents();
    EXPECT_GT(bar->paintCount(), painted);
}

TEST_F(PitchTunerBarTest, TrailsFadeAndThenTheBarRestsWithoutRepainting) {
    bar->setEnableTrails(true);
    bar->setOffsetCents(-10);
    bar->setOffsetCents(10);
    EXPECT_TRUE(bar->animating());
    advance(0.25);
    EXPECT_FALSE(bar->animating());
    // A display link left active would keep asking for frames although nothing moves.
    EXPECT_EQ(DisplayLink::activeCount(), 0);
}

TEST_F(PitchTunerBarTest, NoteLabelsAndMoveableDoSpelling) {
    bar->setNote(61);
    EXPECT_EQ(bar->octaveText(), "4");
    // The notation type is shared by the whole process, so it is put back at the end; EXPECT
    // carries on after a mismatch and still reaches that line.
    const int saved = QuilAudio::QuilUtility::getNotationType();
    QuilAudio::QuilUtility::setNotationType(6);
    bar->setNote(60);
    bar->setNote(61);  // rising: raised syllable
    EXPECT_EQ(bar->noteText(), "Di");
    bar->setNote(62);
    bar->setNote(61);  // falling: lowered syllable
    EXPECT_EQ(bar->noteText(), "Ra");
    QuilAudio::QuilUtility::setNotationType(saved);
}

TEST_F(PitchTunerBarTest, UnknownSkillUsesMediumAndLeavesTheLegend) {
    bar->setSkillMode(3);
    EXPECT_FLOAT_EQ(bar->legend().tuneCentsMax(), 30);
    bar->setSkillMode(7);
    EXPECT_FLOAT_EQ(bar->centsToRadiusRatio(10), 0.5f);  // Medium's 20 cents
    EXPECT_FLOAT_EQ(bar->legend().tuneCentsMax(), 30);
    // Skill 7 now reads this replaced table, which shows that it falls back to index 0. A single
    // row leaves no segment to interpolate in, hence 0.
    bar->setTable(0, {{20, 1}});
    EXPECT_EQ(bar->centsToRadiusRatio(10), 0);
}

TEST(PitchTunerBarLegend, DivisionsAndOuterLabelsFollowThePanelWidth) {
    struct Row {
        double width;
        int divisions;
        bool outer;
    };
    // 356: a phone's bar, where the edge labels would stand 8 px from their neighbours ("-48-36").
    for (Row r : {Row{400, 4, true},
                  {376, 4, true},
                  {356, 4, false},
                  {200, 4, false},
                  {150, 3, false},
                  {100, 2, false},
                  {40, 1, false}}) {
        EXPECT_EQ(PitchTunerBarLegend::divisionsFor(r.width), r.divisions) << r.width;
        EXPECT_EQ(PitchTunerBarLegend::showsOuterLabels(r.width), r.outer) << r.width;
    }
    PitchTunerBarLegend legend;
    // Four divisions cut 20 cents into steps of 5; at 200 px the outer label "+20" is dropped.
    legend.setRange(20, 0);
    EXPECT_EQ(legend.labels(400), (QStringList{"+5", "+10", "+15", "+20"}));
    EXPECT_EQ(legend.labels(200), (QStringList{"+5", "+10", "+15"}));
    // The voice's scale on a small bar: "+12" would run into a note name reaching 20 px from the middle.
    legend.setRange(48, 0);
    // Steps are 48 / 4 = 12 cents, so "+12" stands about 25 px from the middle: too near a name
    // reaching 20 px, but clear of one reaching 8.
    EXPECT_EQ(legend.labels(200, 20), (QStringList{"+24", "+36"}));
    EXPECT_EQ(legend.labels(200, 8), (QStringList{"+12", "+24", "+36"}));
}
