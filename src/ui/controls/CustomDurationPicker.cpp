/*
 * Shows a duration on two or three wheels and reports what the user picks. A pick goes through
 * pick(), which stores that column's value, corrects a zero total and emits the sum in seconds;
 * the input view passes the signal on. The other way, setPickerTimeInSeconds() splits a total into
 * the stored fields and turns the wheels to match. The column numbers depend on m_useHours, so
 * both directions must agree on them.
 */
#include "ui/controls/CustomDurationPicker.h"

#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/WheelPicker.h"

#include <QApplication>
#include <QVBoxLayout>

namespace ov::ui {

namespace {
constexpr int kHoursRows = 24;
constexpr int kMinuteRows = 60;
}  // namespace

CustomDurationPicker::CustomDurationPicker(QWidget* parent) : QWidget(parent), m_wheels(new WheelPicker(this)) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_wheels);
    connect(m_wheels, &WheelPicker::picked, this, [this](int c, int r) { pick(c, r); });
    reload();
}

void CustomDurationPicker::reload() {
    QStringList hours, minutes, seconds;
    for (int i = 0; i < kHoursRows; ++i)
        hours << QString::number(i);
    for (int i = 0; i < kMinuteRows; ++i)
        minutes << QString::number(i);
    // Steps of 15 give the rows 0, 15, 30 and 45. The check also keeps a step of 0 out of the
    // division.
    if (m_step > 0)
        for (int i = 0; i < 60 / m_step; ++i)
            seconds << QString::number(i * m_step);
    QList<QStringList> cols;
    QStringList caps;
    if (m_useHours) {
        cols << hours;
        caps << tr("hour");
    }
    cols << minutes << seconds;
    caps << tr("min") << tr("sec");
    m_wheels->setColumns(cols, caps);
    // New columns need their rows selected again, so the held time is applied once more.
    setPickerTimeInSeconds(getPickerTimeInSeconds());
}

void CustomDurationPicker::setUseHours(bool on) {
    m_useHours = on;
    // Cleared before the reload, or hours without a wheel would stay in the total: 3725 s becomes
    // 125 s.
    if (!on) m_hours = 0;
    reload();
}

void CustomDurationPicker::setSecondsInterval(int step) {
    m_step = step;
    reload();
}

void CustomDurationPicker::setPickerTimeInSeconds(double t) {
    // Fractions are cut off: 3725.9 gives 1 hour, 2 minutes and 5 seconds.
    const qint64 whole = qint64(t);
    m_hours = whole / 3600;
    m_mins = qint64(t - 3600.0 * m_hours) / 60;
    m_secs = qint64(t - 3600.0 * m_hours - 60.0 * m_mins);
    int c = 0;
    if (m_useHours) m_wheels->selectRow(c++, int(m_hours));
    m_wheels->selectRow(c++, int(m_mins));
    // Seconds between two steps show the lower one: 50 s in steps of 15 selects row 3, which reads
    // 45.
    m_wheels->selectRow(c, m_step > 0 ? int(m_secs / m_step) : 0);
}

void CustomDurationPicker::pick(int column, int row) {
    // Without hours this is -1, which no wheel has, so column 0 falls to the minutes.
    const int first = m_useHours ? 0 : -1;
    if (column == first)
        m_hours = row;
    else if (column == first + 1)
        m_mins = row;
    else
        m_secs = qint64(row) * m_step;
    // Corrected before the signal, so listeners get one step instead of zero.
    if (m_hours == 0 && m_mins == 0 && m_secs == 0) {
        m_secs = m_step;
        m_wheels->selectRow(m_useHours ? 2 : 1, 1, true);
    }
    emit durationPickerDidChange(getPickerTimeInSeconds());
}

CustomDurationPickerInputView::CustomDurationPickerInputView(QWidget* keyInput, QWidget* parent)
    : ViewController(parent), m_picker(new CustomDurationPicker(this)), m_keyInput(keyInput) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    auto* done = new Button(tr("Done"), this);
    done->setKind(Button::Kind::Accent);
    l->addWidget(done);
    l->addWidget(m_picker);
    connect(done, &QAbstractButton::clicked, this, &CustomDurationPickerInputView::done);
    connect(m_picker, &CustomDurationPicker::durationPickerDidChange, this,
            &CustomDurationPickerInputView::durationPickerInputDidChange);
    setPreferredContentSize(QSize(360, 214));
}

QWidget* CustomDurationPickerInputView::keyInput() const {
    // The guarded pointer turns null when the field is destroyed, and the focus widget then stands
    // in. That may be null too, so callers must check.
    if (m_keyInput) return m_keyInput;
    return QApplication::focusWidget();
}

Presentation* CustomDurationPickerInputView::showAt(QWidget* anchor) {
    PopoverOptions o;
    o.anchor = anchor;
    o.arrows = PopoverArrow::UpOrDown;
    o.passThrough = {anchor};
    return Presentation::popover(this, std::move(o));
}

// A refusal leaves both the focus and the view as they are.
void CustomDurationPickerInputView::done() {
    if (shouldReturn && !shouldReturn()) return;
    if (QWidget* w = keyInput()) w->clearFocus();
    dismiss();
}

}  // namespace ov::ui
