/*
 * Checks how QuilSlider turns drags, taps, keys and the wheel into values and label text, and how
 * QuilButton draws its shapes, title and selected state. The slider tests share a fixture with a
 * slider 202 points wide, which sets the scale of a drag. Moving either end of the range also
 * moves the value, so the tests set the range first and the value after it. Where two taps must
 * not pair into a double tap, advance moves the clock between them.
 */
#include "SupportUi.h"

#include "ui/controls/QuilButton.h"
#include "ui/controls/QuilSlider.h"
#include "ui/kit/Gestures.h"

#include <QSignalSpy>
#include <QTest>

using namespace ov::ui;

class QuilSliderTest : public UiTest {
protected:
    QuilSliderTest() {
        slider = new QuilSlider(&window);
        slider->setGeometry(0, 0, 202, 44);
        slider->show();
    }
    QuilSlider* slider;
};

// The distance dragged counts, not the position: 250 - 150 is 100 points from a start at ratio 0.
// A slider that jumped to the pointer would end at its maximum instead.
TEST_F(QuilSliderTest, MouseDragMovesRelativeToStart) {
    QSignalSpy changed(slider, &QuilSlider::valueChanged);
    QSignalSpy up(slider, &QuilSlider::touchUpInside);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(150, 20));
    // Ten moves, from 160 to 250, give the ten valueChanged signals expected below; the release at
    // the same point adds none. The last moves lie beyond the slider's right edge, and the drag
    // still follows them.
    for (int x = 160; x <= 250; x += 10)
        QTest::mouseMove(slider, QPoint(x, 20));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(250, 20));
    // 100 points on a 202-point slider: the bar grows by 100/202 however far right the drag began.
    EXPECT_NEAR(slider->ratio(), 100.0 / 202.0, 1e-4);
    EXPECT_EQ(changed.count(), 10);
    EXPECT_EQ(up.count(), 1);
}

TEST_F(QuilSliderTest, TouchDragAndTapcrement) {
    auto* device = QTest::createTouchDevice();
    slider->setMaximumValue(10);
    slider->setValue(5);
    // With tapcrement on, a tap near the left end takes 1 off and a tap near the right end adds 1,
    // wherever the value stands: 5 to 4, then back to 5.
    slider->tapcrement = true;
    QTest::touchEvent(slider, device).press(0, QPoint(20, 20));
    QTest::touchEvent(slider, device).release(0, QPoint(20, 20));
    EXPECT_EQ(slider->value(), 4.0f);
    advance(1.0);  // not a double tap
    QTest::touchEvent(slider, device).press(1, QPoint(180, 20));
    QTest::touchEvent(slider, device).release(1, QPoint(180, 20));
    EXPECT_EQ(slider->value(), 5.0f);
    slider->setValue(10);
    advance(1.0);
    QTest::touchEvent(slider, device).press(2, QPoint(180, 20));
    QTest::touchEvent(slider, device).release(2, QPoint(180, 20));
    EXPECT_EQ(slider->value(), 10.0f);  // the range clamp holds the step
}

TEST_F(QuilSliderTest, RangeSettersMoveTheValue) {
    slider->setValue(0.3f);
    // Setting an end of the range puts the value on that end, even when the old value would still
    // fit: 0.3 lies within the new range, yet becomes 10.
    slider->setMaximumValue(10);
    EXPECT_EQ(slider->value(), 10.0f);
    EXPECT_FLOAT_EQ(slider->ratio(), 1.0f);
    slider->setMinimumValue(-5);
    EXPECT_EQ(slider->value(), -5.0f);
    EXPECT_FLOAT_EQ(slider->ratio(), 0.0f);
}

TEST_F(QuilSliderTest, KeysWheelAndDoubleTapDefault) {
    slider->setMaximumValue(100);
    slider->setValue(50);
    slider->defaultValue = 20;
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_FLOAT_EQ(slider->value(), 51);
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_FLOAT_EQ(slider->value(), 49);
    // The angle delta of 240 is two wheel notches of 120, and each notch steps by 1: 49 becomes
    // 51.
    QWheelEvent wheel(QPointF(10, 10), slider->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 240), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_FLOAT_EQ(slider->value(), 51);

    QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_FLOAT_EQ(slider->value(), 51);  // double tap does nothing unless asked
    slider->doubleTapDefault = true;
    // Sets the clicks below apart from the double click above. The two clicks then come with no
    // advance between them, so they count as one double tap and bring back the default of 20.
    advance(1.0);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_FLOAT_EQ(slider->value(), 20);
}

TEST_F(QuilSliderTest, Labels) {
    slider->setMaximumValue(300);
    slider->integerDisplay = false;
    slider->minSecLabel = true;
    slider->setValue(125);
    // 125 seconds are 2 × 60 + 5, with the seconds padded to two digits.
    EXPECT_EQ(slider->valueText(), QStringLiteral("2m05s"));
    slider->integerDisplay = true;
    slider->showSign = true;
    slider->setUnits(QStringLiteral("st"));
    slider->setValue(3);
    // minSecLabel is still on here, but with the integer display switched on the label shows the
    // plain number with its sign and unit.
    EXPECT_EQ(slider->valueText(), QStringLiteral("+3 st"));
    slider->setDbScale(true);
    slider->setMinimumValue(-100);
    slider->setMaximumValue(0);
    slider->setValue(-90);
    slider->setUnits(QStringLiteral("dB"));
    // The value is -90 in a range that starts at -100, so the infinity sign appears before the
    // minimum is reached. At -20 the number is shown again.
    EXPECT_EQ(slider->valueText(), QStringLiteral("-∞dB"));
    slider->setValue(-20);
    EXPECT_EQ(slider->valueText(), QStringLiteral("-20 dB"));
}

TEST(QuilButtonShape, StylesFollowTheTable) {
    // Style 12 on 100 × 20: an arch whose top touches the top edge at the middle and meets the bottom corners.
    auto arch = buttonShape(12, 100, 20, 8).fill;
    EXPECT_TRUE(arch.contains(QPointF(50, 1)));
    EXPECT_FALSE(arch.contains(QPointF(2, 2)));
    EXPECT_NEAR(arch.boundingRect().top(), 0, 0.5);
    // Style 5 on 60 × 40: the arc runs from (0, 40) to (60, 0) bulging to the bottom right.
    auto five = buttonShape(5, 60, 40, 8).fill;
    EXPECT_TRUE(five.contains(QPointF(5, 5)));
    // (30, 20) is the middle of the straight line between the arc's ends. The filled side is the
    // top left, and the two points below lie past the bulge.
    EXPECT_TRUE(five.contains(QPointF(30, 20)));
    EXPECT_FALSE(five.contains(QPointF(40, 30)));
    EXPECT_FALSE(five.contains(QPointF(58, 38)));
    // Out-of-range styles are the rounded rectangle.
    for (int style : {13, -1})
        EXPECT_EQ(buttonShape(style, 50, 30, 8).fill, buttonShape(0, 50, 30, 8).fill);
    // Style 1 strokes only its curved edge: the border does not run along the top.
    EXPECT_FALSE(buttonShape(1, 40, 40, 8).border.boundingRect().contains(QPointF(5, -1)));
}

TEST_F(UiTest, QuilButtonSelectionBelongsToTheOwner) {
    auto* b = new QuilButton(QStringLiteral("C"), &window);
    b->setGeometry(0, 0, 60, 44);
    b->show();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The click is reported but selects nothing; only the owner's setSelected changes the state.
    EXPECT_FALSE(b->isSelected());
    b->setSelected(true);
    EXPECT_TRUE(b->isSelected());
}

TEST_F(UiTest, QuilButtonTextStaysReadableOnTheColourItIsGiven) {
    // The exercise assistant's running STOP pad is light: its title is drawn dark there, light on dark buttons.
    auto* b = new QuilButton(QStringLiteral("STOP"), &window);
    b->setGeometry(0, 0, 200, 80);
    b->selectedBackgroundColor = QColor::fromRgbF(0.83f, 0.84f, 0.72f, 0.9f);
    b->show();
    // Returns the lightness of the background and of the title, read from a picture of the button.
    // The background is sampled left of the text. The title is the pixel in the middle area whose
    // lightness differs most from it, because the smoothed edges of letters lie between the two
    // colours and would give a false reading.
    auto textLightness = [&] {
        const QImage shot = b->grab().toImage();
        const QColor back = shot.pixelColor(20, 40);
        double furthest = 0, lightness = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 40; x < 160; ++x) {
                const QColor c = shot.pixelColor(x, y);
                const double d = std::abs(c.lightnessF() - back.lightnessF());
                if (d > furthest) furthest = d, lightness = c.lightnessF();
            }
        return std::pair{back.lightnessF(), lightness};
    };
    const auto [darkBack, lightText] = textLightness();
    EXPECT_LT(darkBack, 0.3);
    EXPECT_GT(lightText, 0.7);
    // Selecting the button brings in selectedBackgroundColor. Its lightness is (0.84 + 0.72) / 2 =
    // 0.78, and at 0.9 opacity it stays near 0.70 even over black, above the 0.6 asked for below.
    b->setSelected(true);
    const auto [lightBack, darkText] = textLightness();
    EXPECT_GT(lightBack, 0.6);
    EXPECT_LT(darkText, 0.3) << "the title is light on a light button";
}

TEST_F(QuilSliderTest, MouseJitterStillTaps) {
    slider->setMaximumValue(10);
    slider->setValue(5);
    slider->tapcrement = true;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(180, 20));
    // A shift of 2 points across and 1 down is still a tap, so the value steps from 5 to 6. Read
    // as a drag it would add only 2 / 202 of the range, about 0.1.
    QTest::mouseMove(slider, QPoint(182, 21));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(182, 21));
    EXPECT_EQ(slider->value(), 6.0f);
}
