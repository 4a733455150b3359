/*
 * Drives a BeatToggleGrid with simulated touches, mouse events and a test clock, and checks its
 * layout and the signals it sends. The fixture turns each press, move, release and long press into
 * a line of one log, so a test can compare kind, pad and order at once. Tests that touch pads call
 * fourPads first, since a new grid has no visible pads to aim at. Long presses depend on advance,
 * which moves the clock without waiting.
 */
#include "SupportUi.h"

#include "ui/controls/BeatToggleGrid.h"

#include <QSignalSpy>
#include <QTest>

using namespace ov::ui;

class GridTest : public UiTest {
protected:
    GridTest() {
        grid = new BeatToggleGrid(&window);
        grid->setGeometry(0, 0, 400, 100);
        grid->show();
        device = QTest::createTouchDevice();
        connect();
    }
    // Each handler drops the signal's last int where there is one, so the log holds pad indices
    // only. A move is logged as the pad left and then the pad entered.
    void connect() {
        QObject::connect(grid, &BeatToggleGrid::itemPressed,
                         [this](int i, int) { log << QStringLiteral("press %1").arg(i); });
        QObject::connect(grid, &BeatToggleGrid::itemMoved,
                         [this](int a, int b, int) { log << QStringLiteral("move %1 %2").arg(a).arg(b); });
        QObject::connect(grid, &BeatToggleGrid::itemReleased,
                         [this](int i, int) { log << QStringLiteral("release %1").arg(i); });
        QObject::connect(grid, &BeatToggleGrid::itemLongPressed,
                         [this](int i) { log << QStringLiteral("long %1").arg(i); });
    }
    // One row of four pads. setSegmentSize takes the size first and the row second.
    void fourPads() {
        grid->setSegments(1);
        grid->setSegmentSize(4, 0);
        grid->setItems(4);
    }
    // Reads the current layout, so the pads must be set up before the call.
    QPoint centre(int item) const { return grid->itemRect(item).center(); }
    // The window is its parent and deletes it. A test may delete it earlier, as a destroyed
    // QObject leaves its parent's list.
    BeatToggleGrid* grid;
    QPointingDevice* device;
    QStringList log;
};

TEST(BeatToggleGridRows, MeterCodes) {
    struct Row {
        int code, beats;
        QList<int> rows;
    };
    // The row sizes of an entry add up to its beats: code 405 with 9 beats gives 2 + 2 + 2 + 3.
    // Code 0 puts its 3 beats in one row.
    const Row rows[] = {{203, 4, {4}},           {301, 6, {3, 3}},    {405, 9, {2, 2, 2, 3}}, {501, 9, {4, 5}},
                        {303, 12, {3, 3, 3, 3}}, {403, 7, {2, 2, 3}}, {206, 6, {4, 2}},       {516, 16, {8, 8}},
                        {450, 10, {3, 3, 4}},    {0, 3, {3}},         {211, 11, {4, 4, 3}}};
    for (const Row& r : rows) {
        BeatToggleGrid g;
        g.setupSegmentsForMeter(r.code, r.beats);
        EXPECT_EQ(g.segmentSizes(), r.rows) << r.code;
    }
}

TEST_F(GridTest, ANewGridShowsNoPadsAndLayoutFollowsTheLongestRow) {
    grid->setItems(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(grid->pad(i)->isHidden());
    grid->setSegments(2);
    grid->setSegmentSize(3, 0);
    grid->setSegmentSize(1, 1);
    grid->refreshGrid(false);
    EXPECT_EQ(grid->itemRect(0).width(), grid->itemRect(3).width());  // every pad as wide as the longest row's
    // Rows of 3 and 1 in a width of 400: (400 - 8) / 3 is 130.67, rounded to 131. Pad 3, alone in
    // the second row, gets the same width instead of filling it.
    EXPECT_EQ(grid->itemRect(0).width(), qRound((400 - 4 * 2) / 3.0));
    EXPECT_EQ(grid->itemRect(-1), QRect());
}

TEST_F(GridTest, ImmediateModeReportsAtTouchDownAndDragsPastThirtyPoints) {
    fourPads();
    QTest::touchEvent(grid, device).press(1, centre(0));
    EXPECT_EQ(log, QStringList{QStringLiteral("press 0")});
    QTest::touchEvent(grid, device).move(1, centre(0) + QPoint(20, 0));
    EXPECT_EQ(log.size(), 1);  // 20 points is not a drag yet
    QTest::touchEvent(grid, device).move(1, centre(1));
    QTest::touchEvent(grid, device).release(1, centre(1));
    EXPECT_EQ(log, (QStringList{QStringLiteral("press 0"), QStringLiteral("move 0 1"), QStringLiteral("release 1")}));
    // The value ends at the pad the finger was lifted from, not the one it first pressed.
    EXPECT_EQ(grid->value(), 1);
}

TEST_F(GridTest, TwoFingersAreRecordedApart) {
    fourPads();
    QTest::touchEvent(grid, device).press(1, centre(0)).press(2, centre(3));
    // A touch event carries the fingers still down as well, so finger 1 is passed as stationary
    // while finger 2 lifts.
    QTest::touchEvent(grid, device).stationary(1).release(2, centre(3));
    QTest::touchEvent(grid, device).release(1, centre(0));
    EXPECT_EQ(log, (QStringList{QStringLiteral("press 0"), QStringLiteral("press 3"), QStringLiteral("release 3"),
                                QStringLiteral("release 0")}));
}

TEST_F(GridTest, DeferredModeLongPressReleasesWithoutAPress) {
    fourPads();
    grid->setPressImmediate(false);
    QTest::mouseClick(grid, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(log, (QStringList{QStringLiteral("press 2"), QStringLiteral("release 2")}));
    log.clear();
    QTest::mousePress(grid, Qt::LeftButton, {}, centre(1));
    // Holding this long fires the long press, which takes the place of the press; the release is
    // still reported.
    advance(0.6);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(log, (QStringList{QStringLiteral("long 1"), QStringLiteral("release 1")}));
}

TEST_F(GridTest, FlagSettersRedrawOnlyOnChangeAndDisabledPadsIgnoreTouches) {
    fourPads();
    grid->setActive(true, 2);
    const int after = grid->padRedraws();
    grid->setActive(true, 2);
    // The grid has pads 0 to 3, so index 9 must neither redraw nor fail.
    grid->setActive(true, 9);  // out of range: ignored
    EXPECT_EQ(grid->padRedraws(), after);
    grid->setEnabled(false, 0);
    QTest::touchEvent(grid, device).press(1, centre(0));
    EXPECT_TRUE(log.isEmpty());
    QTest::touchEvent(grid, device).release(1, centre(0));
}

TEST_F(GridTest, ClosingWithALongPressPendingIsClean) {
    fourPads();
    grid->setPressImmediate(false);
    QTest::mousePress(grid, Qt::LeftButton, {}, centre(1));
    // The one pending timer shows that the long press is armed; without it the check after the
    // deletion would prove nothing.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    delete grid;
    advance(1.0);
    EXPECT_TRUE(log.isEmpty());
}
