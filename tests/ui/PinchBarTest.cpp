/*
 * Drives a value bar by touch, mouse and keys and checks its value, its span, its text and its
 * switch between a small and a large frame. Drag expectations are distances in pixels divided by
 * the length of the bar or its track. Tap timing, drag speed and the collapse timeout depend on
 * the manual clock from UiTest, so the tests advance it between events. Two further tests cover a
 * particle burst with spoken announcements, and the geometry of a ring segment.
 */
#include "SupportUi.h"

#include "ui/controls/PinchBar.h"
#include "ui/kit/Accessibility.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Presentation.h"

#include <QSignalSpy>
#include <QTest>

using namespace ov::ui;

// Gives each test a fresh bar with a 60 px high small frame and a 200 px high large one. The
// window owns the bar, so the fixture needs no destructor and a test may delete the bar itself.
class PinchBarTest : public UiTest {
protected:
    PinchBarTest() {
        bar = new PinchBar(&window);
        bar->setShrunkenFrame(QRect(10, 10, 40, 60));
        bar->setExpandedFrame(QRect(10, 10, 60, 200));
        bar->show();
        device = QTest::createTouchDevice();
    }
    // The clock stands still between press and release, so the bar sees a tap of no duration.
    // Every tap gets a new touch id.
    void tap(QPoint p) {
        QTest::touchEvent(bar, device).press(m_id, p);
        QTest::touchEvent(bar, device).release(m_id, p);
        ++m_id;
    }
    PinchBar* bar;
    QPointingDevice* device;
    int m_id = 1;
};

TEST_F(PinchBarTest, QuickTapExpandsAndALaterTapCollapses) {
    EXPECT_EQ(bar->valueText(), QStringLiteral("0"));
    tap(QPoint(20, 30));
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_EQ(bar->height(), 200);
    // Long enough to keep the two taps apart; the double tap further down leaves only 0.1 s.
    advance(0.6);
    tap(QPoint(20, 30));
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_EQ(bar->geometry(), QRect(10, 10, 40, 60));
    bar->alwaysShrink = true;
    tap(QPoint(20, 30));
    EXPECT_FALSE(bar->isExpanded());
}

TEST_F(PinchBarTest, FingerDragRaisesTheValueAndPinchSetsTheSpan) {
    bar->setExpanded(true);
    QSignalSpy changed(bar, &PinchBar::valueChanged);
    QTest::touchEvent(bar, device).press(1, QPoint(30, 150));
    // Ten moves of 10 px carry the finger from 150 to 50: 100 / 200 = 0.5 of the range, with one
    // signal for each move.
    for (int y = 140; y >= 50; y -= 10)
        QTest::touchEvent(bar, device).move(1, QPoint(30, y));
    EXPECT_NEAR(bar->ratio(), 0.5, 1e-5);
    EXPECT_EQ(changed.count(), 10);
    // A second finger 100 px above the first, then 20 px further apart.
    QTest::touchEvent(bar, device).stationary(1).press(2, QPoint(30, -50));
    // Read after the second press, so that only the following move is measured. Its 20 px widen
    // the span by 20 / 200 = 0.1 and lower the ratio by half of that.
    const float ratio = bar->ratio(), span = bar->spanRatio();
    QTest::touchEvent(bar, device).stationary(1).move(2, QPoint(30, -70));
    EXPECT_NEAR(bar->spanRatio(), span + 0.1f, 1e-5);
    EXPECT_NEAR(bar->ratio(), ratio - 0.05f, 1e-5);
    QTest::touchEvent(bar, device).release(1, QPoint(30, 50)).release(2, QPoint(30, -70));
    EXPECT_FALSE(bar->touchIsActive());
}

TEST_F(PinchBarTest, MouseDragWorksTooAndAccelerationFollowsSpeed) {
    bar->setExpanded(true);
    bar->accelerateMode = true;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(30, 100));
    // Speed is distance over clock time, so each move needs an advance before it. The first one
    // covers 4 px: 4 / 200 = 0.02.
    clock.advance(0.1);
    QTest::mouseMove(bar, QPoint(30, 96));  // first move: no speed yet, gain 1
    const float afterFirst = bar->ratio();
    EXPECT_NEAR(afterFirst, 0.02f, 1e-5);
    clock.advance(0.1);
    QTest::mouseMove(bar, QPoint(30, 80));  // 16 px in 0.1 s = 160 px/s: gain 2
    EXPECT_NEAR(bar->ratio() - afterFirst, 2 * 16 / 200.0f, 1e-4);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(30, 80));
}

TEST_F(PinchBarTest, ALyingBarIsDraggedSidewaysAlongItsTrack) {
    bar->setOrientation(Qt::Horizontal);
    // It grows no taller while held: its expanded frame is its own.
    bar->setShrunkenFrame(QRect(0, 0, 400, 44));
    bar->setExpandedFrame(QRect(0, 0, 400, 44));
    bar->setMaximumValue(100);
    bar->setLabel(QStringLiteral("Span"));
    const QRect track = bar->trackRect();
    ASSERT_GT(track.width(), 100);
    EXPECT_GT(track.left(), 0);  // the name stands left of it, the value right of it
    EXPECT_LT(track.right(), bar->width() - 1);
    QSignalSpy changed(bar, &PinchBar::valueChanged);
    const int y = bar->height() / 2;
    // The press lands 10 px into the track, yet a drag of a quarter of the track gives 0.25: the
    // distance moved counts, not the place touched. The tolerance of one pixel absorbs the integer
    // division.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(track.left() + 10, y));
    QTest::mouseMove(bar, QPoint(track.left() + 10 + track.width() / 4, y));
    EXPECT_NEAR(bar->ratio(), 0.25, 1.0 / track.width());
    QTest::mouseMove(bar, QPoint(track.left() + 10 + track.width() / 4, y + 30));  // up and down do nothing
    EXPECT_NEAR(bar->ratio(), 0.25, 1.0 / track.width());
    QTest::mouseMove(bar, QPoint(track.left() + 10 - track.width(), y));  // far left stops at the minimum
    EXPECT_EQ(bar->ratio(), 0.0f);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(track.left() + 10 - track.width(), y));
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 400, 44));
}

TEST_F(PinchBarTest, SprungModeDoubleTapAndSnap) {
    bar->setMaximumValue(10);
    bar->setDefaultValue(3);
    bar->setValue(7);
    // Turning the mode on takes the value from 7 back to the default of 3.
    bar->setSprungMode(true);
    EXPECT_EQ(bar->value(), 3.0f);
    bar->setSprungMode(false);
    bar->setValue(2.4f);
    // Created after setValue(2.4f), so it counts just the snap from 2.4 to 2. Turning the snap on
    // again changes nothing and must stay silent.
    QSignalSpy changed(bar, &PinchBar::valueChanged);
    bar->setIntegerSnap(true);
    EXPECT_EQ(bar->value(), 2.0f);
    EXPECT_EQ(changed.count(), 1);
    bar->setIntegerSnap(true);
    EXPECT_EQ(changed.count(), 1);

    QSignalSpy edit(bar, &PinchBar::editingDidBegin);
    bar->doubleTapEdit = true;
    tap(QPoint(20, 30));
    // Short enough for the second tap to make a double tap, which asks for editing once and leaves
    // the bar small.
    advance(0.1);
    tap(QPoint(20, 30));
    EXPECT_EQ(edit.count(), 1);
    EXPECT_FALSE(bar->isExpanded());
}

TEST_F(PinchBarTest, LabelsAndOutOfRange) {
    bar->integerDisplay = false;
    // The number of decimals depends on the value: 0.5 shows one, while 0.05 and -0.5 show two.
    const std::pair<float, const char*> rows[] = {{0.05f, "0.05"}, {0.5f, "0.5"}, {-0.5f, "-0.50"}};
    for (auto [v, text] : rows) {
        bar->setValue(v);
        EXPECT_EQ(bar->valueText().toStdString(), text);
    }
    bar->setValue(5);
    EXPECT_EQ(bar->value(), 5.0f);  // out-of-range sets are allowed by default
    bar->allowOutOfRangeSet = false;
    bar->setValue(5);
    EXPECT_EQ(bar->value(), 1.0f);
    bar->setDbScale(true);
    bar->setUnits(QStringLiteral("dB"));
    // Must come before the next set, or -86 would be held to the range and the text for silence
    // would not be reached.
    bar->allowOutOfRangeSet = true;
    bar->setValue(-86);
    EXPECT_EQ(bar->valueText(), QStringLiteral("-∞dB"));
}

TEST_F(PinchBarTest, ClosingWithAPendingCollapseIsClean) {
    bar->collapseTimeout = 2;
    tap(QPoint(20, 30));
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    // Deleting the bar must cancel its collapse timer. The advance of 3 s then passes the 2 s
    // deadline, where a timer left behind would call into a deleted object.
    delete bar;
    EXPECT_EQ(clock.pendingTimers(), 0u);
    advance(3);
}

TEST_F(PinchBarTest, CollapseTimeoutAndKeys) {
    bar->collapseTimeout = 2;
    tap(QPoint(20, 30));
    // 1.9 s is just short of the 2 s timeout, and the next 0.2 s pass it.
    advance(1.9);
    EXPECT_TRUE(bar->isExpanded());
    advance(0.2);
    EXPECT_FALSE(bar->isExpanded());
    bar->setMaximumValue(100);
    bar->setValue(50);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_FLOAT_EQ(bar->value(), 51);
}

// ---------------------------------------------------------------------------------------------------------------

TEST_F(UiTest, ParticleBurstEndsItselfAndCostsNothingHidden) {
    auto* over = new QWidget(&window);
    over->setGeometry(0, 0, 300, 300);
    over->show();
    QPointer<ParticleBurst> burst = ParticleBurst::start(over, QPointF(150, 150));
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->liveParticles(), 36);
    advance(1.0);
    // No event loop runs here, so the burst's deferred deletion has to be delivered by hand before
    // the QPointer can turn null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(burst.isNull());
    over->hide();
    EXPECT_EQ(ParticleBurst::start(over, QPointF(1, 1)), nullptr);
    announce(over, QStringLiteral("Tempo is now 120"));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Tempo is now 120"));
}

TEST(Paint, RingSegmentCoversItsQuarter) {
    const auto ring = paint::ringSegment(QPointF(0, 0), 40, 50, 0, 90);  // twelve to three o'clock
    // y grows downwards, so (31, -31) lies up and to the right, about 43.8 from the centre and
    // thus between the radii 40 and 50. Its mirror image is as far out but in another quarter, and
    // the centre lies in the hole.
    EXPECT_TRUE(ring.contains(QPointF(31, -31)));
    EXPECT_FALSE(ring.contains(QPointF(-31, -31)));
    EXPECT_FALSE(ring.contains(QPointF(0, 0)));
}
