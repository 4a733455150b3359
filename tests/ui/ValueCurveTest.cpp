/*
 * Pins the numbers a slider-like control relies on: the mapping between a 0 to 1 position and a
 * value, on a decibel or power-shaped scale, rounding to steps, and a default that holds a drag.
 * The curve cases set fields on a fresh curve and query it both ways, while the drag case feeds
 * one object successive events, so their order matters.
 */
#include "ui/controls/ValueCurve.h"

#include <gtest/gtest.h>

using namespace ov::ui;

TEST(ValueCurve, LevelCurveRows) {
    const std::pair<float, float> rows[] = {{1.0f, 0.0f},      {0.9f, -2.6f},     {0.75f, -7.0f},   {0.5f, -16.5f},
                                            {0.25f, -31.6f},   {0.1f, -49.7f},    {0.05f, -62.1f},  {0.01f, -87.0f},
                                            {0.0115f, -85.0f}, {0.0080f, -90.0f}, {0.001f, -114.9f}};
    for (auto [ratio, db] : rows)
        EXPECT_NEAR(ValueCurve::dbForRatio(ratio), db, 0.1f) << ratio;
    // Zero is a special case, not the curve's limit: tiny positive ratios give levels below -90.
    EXPECT_EQ(ValueCurve::dbForRatio(0.0f), -90.0f);
    EXPECT_LT(ValueCurve::dbForRatio(0.005f), -90.0f);
}

TEST(ValueCurve, InverseIsNotClampedAboveFullLevel) {
    ValueCurve c;
    c.dbScale = true;
    EXPECT_EQ(c.ratioForValue(-90), 0.0f);
    EXPECT_EQ(c.ratioForValue(-120), 0.0f);
    EXPECT_NEAR(c.ratioForValue(0), 1.0f, 1e-5);
    EXPECT_NEAR(c.ratioForValue(6), 1.27f, 0.01);
    EXPECT_NEAR(c.ratioForValue(12), 1.60f, 0.01);
    // The offset shifts both directions: 6 - 6 = 0 dB, which is full ratio.
    c.dbOffset = 6;
    EXPECT_NEAR(c.ratioForValue(6), 1.0f, 1e-5);
    EXPECT_NEAR(c.valueForRatio(1.0f), 6.0f, 1e-5);
    EXPECT_TRUE(c.showsFloor(6 - 86));
    EXPECT_EQ(c.floorLabel(QStringLiteral("dB")), QStringLiteral("-∞dB"));
    EXPECT_EQ(c.floorLabel(QString()), QStringLiteral("-∞"));
}

TEST(ValueCurve, ShapesAndSteps) {
    ValueCurve c;
    c.minimumValue = 0;
    c.maximumValue = 8;
    // 8 * 0.5^2 = 2, and back, sqrt(2 / 8) = 0.5.
    c.exponential = 2;
    EXPECT_FLOAT_EQ(c.ratioForValue(2), 0.5f);
    EXPECT_FLOAT_EQ(c.valueForRatio(0.5f), 2.0f);
    c.exponential = 3;
    EXPECT_FLOAT_EQ(c.valueForRatio(0.5f), 1.0f);
    c.exponential = 7;  // acts as linear
    EXPECT_FLOAT_EQ(c.valueForRatio(0.5f), 4.0f);
    ValueCurve unit;
    EXPECT_FLOAT_EQ(unit.accessibilityStep(true), 1.0f);
    EXPECT_FLOAT_EQ(unit.accessibilityStep(false), 0.01f);
}

TEST(ValueCurve, SnapToInterval) {
    // 7.4 / 5 = 1.48 rounds to 1 step, 7.6 / 5 = 1.52 to 2.
    EXPECT_EQ(snapToInterval(7.4f, 5, 0), 5.0f);
    EXPECT_EQ(snapToInterval(7.6f, 5, 0), 10.0f);
    EXPECT_EQ(snapToInterval(2.5f, 5, 2), 0.0f);     // ties to even; a default of 2 does not round to 0
    EXPECT_EQ(snapToInterval(2.5f, 5, 0.3f), 0.3f);  // a default near zero survives
}

TEST(ValueCurve, MagneticDefaultHoldsUntilThreshold) {
    MagneticDefault m{10};
    // Resting on the default, a drag is held while the finger travels less than 10 points in held events.
    auto r = m.apply(0.2f, 0.0f, 0.0f, 9);
    EXPECT_TRUE(r.held);
    EXPECT_EQ(r.value, 0.0f);
    r = m.apply(0.3f, 0.0f, 0.0f, 3);
    EXPECT_TRUE(r.held);  // 12 points now
    // The 12 points gathered by earlier events already exceed 10, so this event releases whatever
    // its own travel.
    r = m.apply(0.4f, 0.0f, 0.0f, 1);
    EXPECT_FALSE(r.held);
    EXPECT_EQ(r.value, 0.4f);
    EXPECT_EQ(m.cumulativeDelta, 0.0f);
    // Crossing the default from either side holds again.
    EXPECT_TRUE(m.apply(-0.1f, 0.1f, 0.0f, -4).held);
    // 0.4 and 0.5 both lie above the default, so nothing is crossed.
    EXPECT_FALSE(m.apply(0.5f, 0.4f, 0.0f, 2).held);
}
