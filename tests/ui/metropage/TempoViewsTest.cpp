/*
 * Drives the metronome's tempo, meter, timer and preset-cell views directly, with no application
 * behind them. Touches, row taps and clicks go in through the views' own methods, and the outcome
 * is read back from getters or from callbacks that store what they were told. The order of steps
 * inside a test matters, since later expectations build on the value, mode or selection that
 * earlier ones left. The timer tests share a fixture that supplies a window and a clock moved by
 * hand; the others create what they need themselves.
 */
#include "ui/metronome/TempoSliderView.h"
#include "ui/metronome/TempoWheelView.h"
#include "ui/metronome/screens/MeterSelectorViewController.h"
#include "ui/metronome/screens/MetroPresetCellBackground.h"
#include "ui/metronome/screens/TimerDisplayView.h"

#include "ui/controls/QuilButton.h"
#include "ui/kit/Button.h"
#include "ui/kit/ListView.h"

#include "../SupportUi.h"

#include <cmath>
#include <numbers>

using namespace ov::ui;

namespace {
constexpr double kPi = std::numbers::pi;

/// Walks a finger around the wheel's centre from `fromAngle` by `turn` radians, in small steps.
void circle(TempoWheelView& w, double fromAngle, double turn, double radius = 100) {
    // The centre comes from the geometry in the parent's coordinates, which match the wheel's own
    // only while it sits at (0, 0), as it does in these tests.
    const QPointF c = QRectF(w.geometry()).center();
    auto at = [&](double a) { return c + QPointF(radius * std::cos(a), radius * std::sin(a)); };
    // No end of touch is sent, so a test may carry on the same gesture with another touchMoved().
    // As y points down, a positive turn runs clockwise on the screen.
    w.touchStarted(at(fromAngle));
    // Each step must stay well under half a turn, or its direction would be ambiguous: one full
    // turn gives 5° a step, and the five turns used below give 25°.
    const int steps = 72;
    for (int i = 1; i <= steps; ++i)
        w.touchMoved(at(fromAngle + turn * i / steps));
}
}  // namespace

TEST(MetronomeTempoSlider, TicksAndStepGain) {
    TempoSliderView s;
    EXPECT_EQ(s.tickCount(), 28);
    s.setScaleMode(true);
    EXPECT_EQ(s.tickCount(), 48);
    s.setScaleMode(false);
    // A 290 px slider over 10 .. 300 moves one unit a pixel; slow steps are finer, fast ones coarser.
    s.resize(290, 60);
    s.snapToInt = false;
    s.setValue(100);
    s.touchStarted({100, 30});
    // One pixel counts half: 100 + 0.5 = 100.5. The ten pixels of the next move count three times:
    // 100.5 + 30 = 130.5.
    s.touchMoved({101, 30});
    EXPECT_DOUBLE_EQ(s.value(), 100.5);
    s.touchMoved({111, 30});
    EXPECT_DOUBLE_EQ(s.value(), 130.5);
}

TEST(MetronomeTempoSlider, StopsAtTheEndAndTurnsBackAtOnce) {
    TempoSliderView s;
    s.resize(290, 60);
    s.setValue(400);  // above the range: drawn full, the first drag brings it in
    s.touchStarted({100, 30});
    s.touchMoved({100.5, 30});
    EXPECT_LE(s.value(), 300);
    for (int x = 110; x < 400; x += 10)
        s.touchMoved({double(x), 30});
    EXPECT_DOUBLE_EQ(s.value(), 300);
    // The finger went on far beyond the point where 300 was reached. Had that overshoot been saved
    // up, ten pixels back would still read 300.
    s.touchMoved({380, 30});
    EXPECT_LT(s.value(), 300);
    const int repaints = s.repaintRequests();
    // Setting the value already held must not ask for another repaint.
    s.setValue(s.value());
    EXPECT_EQ(s.repaintRequests(), repaints);
}

TEST(MetronomeTempoWheel, OneTurnIs120OrAHundredPercent) {
    QWidget parent;
    TempoWheelView w(&parent);
    w.setGeometry(0, 0, 280, 280);
    w.minValue = 10;
    w.maxValue = 1000;
    w.setValue(120);
    circle(w, 0, 2 * kPi);
    EXPECT_DOUBLE_EQ(w.value(), 240);
    circle(w, 0, -2 * kPi);
    EXPECT_DOUBLE_EQ(w.value(), 120);
    // Through the left of the centre, where the angle jumps from π to −π, the value moves smoothly.
    circle(w, kPi - 0.5, 1.0);
    EXPECT_NEAR(w.value(), 120 + 60 / kPi, 0.6);
    w.setScaleMode(true);
    w.setScaleValue(0);
    circle(w, 0, 2 * kPi);
    EXPECT_DOUBLE_EQ(w.scaleValue(), 100);
    // The default scale limits keep at least a tenth of the tempo.
    circle(w, 0, -10 * kPi);
    EXPECT_DOUBLE_EQ(w.scaleValue(), -90);
}

TEST(MetronomeTempoWheel, StopsAtItsLimitAndWithoutLimitsPinsToZero) {
    QWidget parent;
    TempoWheelView w(&parent);
    w.setGeometry(0, 0, 280, 280);
    w.minValue = 10;
    w.maxValue = 200;
    w.setValue(150);
    // 150 + 120 would be 270, so the wheel stops at 200 with part of the turn left over.
    circle(w, 0, 2 * kPi);
    EXPECT_DOUBLE_EQ(w.value(), 200);
    const QPointF c = QRectF(w.geometry()).center();
    // Goes on from the angle where the circle ended, 0.1 radians back, worth about 1.9. If the
    // surplus 70 were remembered, the value would still be pinned at 200.
    w.touchMoved(c + QPointF(100 * std::cos(2 * kPi - 0.1), 100 * std::sin(2 * kPi - 0.1)));
    EXPECT_LT(w.value(), 200);
    TempoWheelView unset(&parent);
    unset.setGeometry(0, 0, 280, 280);
    unset.setValue(120);
    circle(unset, 0, 1.0);
    EXPECT_DOUBLE_EQ(unset.value(), 0);
}

TEST(MetronomeMeterSelector, ChoicesGiveCodesNumbersAndWhetherToClose) {
    MeterSelectorViewController s;
    std::vector<std::pair<MeterChoice, bool>> told;
    s.onMeterChanged = [&](MeterChoice c, bool dismiss) { told.push_back({c, dismiss}); };
    s.updateWithTop(7, 4);
    s.setMeterListMode(false);
    s.list(4)->tapRow({0, 2});  // bottom 8
    // Stops the test here if nothing was reported, as told[0] would then not exist.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first.code, 398);
    EXPECT_FALSE(told[0].second);  // a bottom number keeps the selector open for the top
    // The bottom 8 chosen before is kept and reported with the new top. Code 0 marks a pair
    // without a catalogue entry, so the numbers themselves must be read.
    s.list(3)->tapRow({0, 19});    // top 20: no catalogue meter
    EXPECT_EQ(told.back().first.code, 0);
    EXPECT_EQ(told.back().first.top, 20);
    EXPECT_EQ(told.back().first.bottom, 8);
    EXPECT_TRUE(told.back().second);
    s.setMeterListMode(true);
    s.list(2)->tapRow({0, 3});  // "7/8 (2+2+3)"
    // Also 7/8, yet not the 398 from above: the code tells the grouping apart, which top and
    // bottom alone can't.
    EXPECT_EQ(told.back().first.code, 403);
    EXPECT_EQ(told.back().first.top, 7);
    EXPECT_EQ(told.back().first.bottom, 8);
    EXPECT_TRUE(s.list(2)->row({0, 3}).highlighted);
}

TEST(MetronomeMeterSelector, DismissToggleShowsOnlyWhenAskedFor) {
    MeterSelectorViewController s;
    s.resize(320, 600);
    s.show();
    s.setDismissOnSelect(true);
    EXPECT_FALSE(s.dismissToggle()->isVisible());
    s.setShowDismissToggle(true);
    EXPECT_TRUE(s.dismissToggle()->isVisible());
    // Starts as true so that the false expected below proves the handler ran.
    bool told = true;
    s.onDismissOnSelectChanged = [&](bool on) { told = on; };
    s.dismissToggle()->click();
    EXPECT_FALSE(told);
    EXPECT_FALSE(s.dismissOnSelect());
}

class MetronomeTimerPanel : public UiTest {};

TEST_F(MetronomeTimerPanel, ClockTextsFloorElapsedAndCeilRemaining) {
    TimerDisplayView v(&window);
    v.setGeometry(0, 0, 320, 220);
    v.show();
    v.setTimeLimit(60);
    v.setTimerActive(true);
    struct Case {
        double elapsed;
        const char *elapsedText, *remainText;
    };
    // With a limit of 60, 59.9 leaves 0.1, rounded up to 1. At 60.5 the remainder −0.5 rounds up
    // to zero and still shows as a time; at 61.5, −1.5 rounds up to −1, and dashes take over.
    const Case cases[] = {
        {59.9, "00:59", "00:01"}, {60.0, "01:00", "00:00"}, {60.5, "01:00", "00:00"}, {61.5, "01:01", "--:--"}};
    for (const Case& c : cases) {
        v.updateElapsedTime(c.elapsed, 0);
        EXPECT_EQ(v.elapsedText(), QString::fromLatin1(c.elapsedText)) << c.elapsed;
        EXPECT_EQ(v.remainText(), QString::fromLatin1(c.remainText)) << c.elapsed;
    }
}

TEST_F(MetronomeTimerPanel, ButtonsReportByStateAndALowPanelHasNoTitle) {
    TimerDisplayView v(&window);
    v.setGeometry(0, 0, 320, 220);
    v.show();
    std::vector<std::pair<char, bool>> events;
    v.onTimerStarted = [&](bool met) { events.push_back({'s', met}); };
    v.onTimerCancelled = [&](bool met) { events.push_back({'c', met}); };
    v.metButton()->click();
    // The same buttons start an idle timer and cancel a running one. The flag tells which button
    // was pressed: true for the one with the metronome, false for the timer alone.
    v.setTimerActive(true);
    v.timerOnlyButton()->click();
    EXPECT_EQ(events, (std::vector<std::pair<char, bool>>{{'s', true}, {'c', false}}));
    EXPECT_EQ(v.metButton()->text(), QStringLiteral("Cancel + Stop"));
    v.setTimerActive(false);
    advance(0.5);
    EXPECT_TRUE(v.titleShown());
    v.setGeometry(0, 0, 320, 120);
    advance(0.5);
    EXPECT_FALSE(v.titleShown());
    // Without any handler nothing fails.
    TimerDisplayView quiet(&window);
    quiet.metButton()->click();
}

TEST(MetronomePresetCell, FillFollowsTheFlags) {
    struct Case {
        bool selected, active, special, table;
        // A pointer to member names the expected colour within the cell under test, so the table
        // holds no colour values of its own.
        QColor MetroPresetCellBackground::*fill;
    };
    using B = MetroPresetCellBackground;
    // Special wins over the other colours, but only on a cell that is selected or active. On a
    // cell that is neither, the special flag is set in both rows and the table flag alone decides
    // the fill.
    const Case cases[] = {
        {true, false, true, false, &B::specialColor}, {true, true, false, false, &B::actSelColor},
        {true, false, false, false, &B::selColor},    {false, true, true, false, &B::specialColor},
        {false, true, false, false, &B::actColor},    {false, false, true, true, &B::inactTableColor},
        {false, false, true, false, &B::inactColor},
    };
    for (const Case& c : cases) {
        B b(c.table);
        b.selected = c.selected;
        b.active = c.active;
        b.special = c.special;
        EXPECT_EQ(b.fillColor(), b.*(c.fill)) << c.selected << c.active << c.special << c.table;
    }
}
