/*
 * Exercises a duration picker, a cell for choosing and spelling a key, and a layer that marks
 * fingers with circles, by calling their setters or sending them keys, clicks and touches. Signal
 * spies show which calls report a change and which stay silent. UiTest supplies the shown parent
 * window and a manual clock, so a timed step such as a dismissal runs when the test advances that
 * clock.
 */
#include "SupportUi.h"

#include "ui/controls/CustomDurationPicker.h"
#include "ui/controls/KeyEditCell.h"
#include "ui/controls/QuilButton.h"
#include "ui/controls/VisibleTouches.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/WheelPicker.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace ov::ui;

class DurationTest : public UiTest {};

TEST_F(DurationTest, FiveSecondStepsAndNoZero) {
    CustomDurationPicker picker(&window);
    picker.setUseHours(true);
    picker.setSecondsInterval(5);
    // Sixty seconds in steps of five give 60 / 5 = 12 rows.
    EXPECT_EQ(picker.wheels()->rowCount(2), 12);
    QSignalSpy changed(&picker, &CustomDurationPicker::durationPickerDidChange);
    picker.pick(0, 0);
    EXPECT_EQ(picker.getPickerTimeInSeconds(), 5.0);  // zero snaps to one step
    EXPECT_EQ(changed.last().first().toDouble(), 5.0);
    changed.clear();
    // 3725 s is 1 h 2 min 5 s, so the wheels stand at rows 1, 2 and 5 / 5 = 1. Setting the time
    // from code must emit nothing.
    picker.setPickerTimeInSeconds(3725);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(picker.wheels()->selectedRow(0), 1);
    EXPECT_EQ(picker.wheels()->selectedRow(1), 2);
    EXPECT_EQ(picker.wheels()->selectedRow(2), 1);
    // 3720 s is 1 h 2 min; once hours are off, the 3600 s drop out and 120 s remain.
    picker.setPickerTimeInSeconds(3720);
    picker.setUseHours(false);
    EXPECT_EQ(picker.getPickerTimeInSeconds(), 120.0);
}

TEST_F(DurationTest, WheelTurnsByKeysAndDoneAsksFirst) {
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 100, 40);
    field->show();
    field->setFocus();
    auto* input = new CustomDurationPickerInputView(field);
    // Captured by reference below, so flipping it later changes the answer the next done() gets.
    bool allow = false;
    input->shouldReturn = [&] { return allow; };
    auto* p = input->showAt(field);
    QSignalSpy changed(input, &CustomDurationPickerInputView::durationPickerInputDidChange);
    input->picker()->wheels()->setFocus();
    QTest::keyClick(input->picker()->wheels(), Qt::Key_Down);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().first().toDouble(), 60.0);
    // A refused done() must leave the presentation up; the same call dismisses it once the
    // callback allows it.
    input->done();
    EXPECT_FALSE(p->isDismissing());
    allow = true;
    input->done();
    EXPECT_TRUE(p->isDismissing());
    advance(0.5);
}

TEST_F(UiTest, KeyCellSpellsBlackKeysAndBOnlyWhenSelected) {
    QList<std::pair<int, int>> asked;
    KeyEditCell cell([&](int pc, int o) {
        asked.append({pc, o});
        return QStringLiteral("%1/%2").arg(pc).arg(o);
    });
    cell.setParent(&window);
    cell.setFromNote(0, false, false);
    EXPECT_EQ(cell.spellingOverride(1), 1);
    EXPECT_EQ(cell.spellingOverride(6), 1);
    EXPECT_EQ(cell.spellingOverride(11), 0);
    // The second argument marks the note as selected: 11 then carries override 2, while 4 stays at
    // 0.
    cell.setFromNote(11, true, false);
    EXPECT_EQ(cell.spellingOverride(11), 2);
    EXPECT_EQ(cell.spellingOverride(4), 0);
    cell.resize(420, 100);
    cell.show();
    QSignalSpy pressed(&cell, &KeyEditCell::noteSelected);
    QTest::mouseClick(cell.button(6), Qt::LeftButton);
    EXPECT_EQ(pressed.first().first().toInt(), 6);
    EXPECT_TRUE(cell.button(11)->isSelected());  // the owner changes the selection, not the press
    EXPECT_FALSE(cell.button(6)->isSelected());
}

TEST_F(UiTest, VisibleTouchesAssignCirclesInOrder) {
    auto* target = new QWidget(&window);
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    target->setGeometry(window.rect());
    target->show();
    VisibleTouches touches(&window);
    auto* device = QTest::createTouchDevice();
    // The touches are sent when the temporary dies at the end of the statement, so the three
    // presses arrive as one event.
    QTest::touchEvent(&window, device).press(10, QPoint(10, 10)).press(11, QPoint(60, 10)).press(12, QPoint(110, 10));
    EXPECT_EQ(touches.circleOf(10), 0);
    EXPECT_EQ(touches.circleOf(12), 2);
    QTest::touchEvent(&window, device).release(10, QPoint(10, 10)).stationary(11).stationary(12);
    // Releasing 10 freed circle 0, so 13 takes it, and 11 keeps circle 1.
    QTest::touchEvent(&window, device).press(13, QPoint(10, 60)).stationary(11).stationary(12);
    EXPECT_EQ(touches.circleOf(10), -1);
    EXPECT_EQ(touches.circleOf(13), 0);
    EXPECT_EQ(touches.circleOf(11), 1);
    // Three circles are in use, which leaves two for these three fingers.
    QTest::touchEvent(&window, device)
        .press(14, QPoint(1, 1))
        .press(15, QPoint(2, 2))
        .press(16, QPoint(3, 3))
        .stationary(11)
        .stationary(12)
        .stationary(13);
    EXPECT_EQ(touches.shownCount(), 5);
    EXPECT_EQ(touches.circleOf(16), -1);  // a sixth finger gets none
}
