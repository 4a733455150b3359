/*
 * Lets the user pick a number in a range by moving a knob along a track. Mouse, keys and wheel go
 * through userSet(), which snaps to the step, stores by way of setValue() and emits moved if the
 * value changed; setValue() alone emits neither moved nor released. valueAt() and paintEvent() are
 * inverse mappings between pixels and values and must be changed together.
 */
#include "ui/kit/Slider.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace ov::ui {

namespace {
// The knob's diameter in pixels. Half of it is kept free at each end of the track, so the knob is
// never cut off there.
constexpr double kKnob = 22;
}

Slider::Slider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::Slider);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(88, 44);
}

void Slider::setRange(double minimum, double maximum) {
    m_min = minimum;
    // A maximum below the minimum collapses the range to one value, which keeps the bounds valid
    // for the clamp in setValue().
    m_max = std::max(minimum, maximum);
    setValue(m_value);
}

void Slider::setStep(double step) { m_step = std::max(0.0, step); }

double Slider::step() const { return m_step > 0 ? m_step : (m_max - m_min) / 100.0; }

void Slider::setValue(double value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return;
    m_value = value;
    QAccessibleValueChangeEvent ev(this, m_value);
    QAccessible::updateAccessibility(&ev);
    update();
}

void Slider::userSet(double value) {
    const double old = m_value;
    // Steps count from the minimum, and setValue() clamps afterwards. With a range of 0 to 10 and
    // a step of 4, 5.9 becomes 4, while 10 rounds to 12 and is clamped to 10, so the end stays
    // reachable. Without a set step the value is not snapped.
    if (m_step > 0) value = m_min + std::round((value - m_min) / m_step) * m_step;
    setValue(value);
    if (m_value != old) emit moved(m_value);
}

double Slider::valueAt(double x) const {
    const double span = std::max(1.0, width() - kKnob);
    // At a width of 222 the knob's centre travels 200 pixels from x = 11, so x = 111 is the middle
    // of the range. Points beyond either end give that end.
    return m_min + std::clamp((x - kKnob / 2) / span, 0.0, 1.0) * (m_max - m_min);
}

void Slider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    m_dragging = true;
    // A press moves the knob to the pointer at once; the drag goes on from there.
    userSet(valueAt(e->position().x()));
}

void Slider::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) userSet(valueAt(e->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragging) return;
    m_dragging = false;
    emit released();
}

void Slider::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            userSet(m_value - step());
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            userSet(m_value + step());
            break;
        case Qt::Key_PageDown:
            userSet(m_value - 10 * step());
            break;
        case Qt::Key_PageUp:
            userSet(m_value + 10 * step());
            break;
        case Qt::Key_Home:
            userSet(m_min);
            break;
        case Qt::Key_End:
            userSet(m_max);
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    // Each handled key counts as a finished change, even at an end where the value stays put;
    // other keys have returned above.
    emit released();
}

void Slider::wheelEvent(QWheelEvent* e) {
    if (Theme::passesWheelOn(this)) return e->ignore();
    // Qt reports 120 for one notch of a usual wheel, so a delta of 240 moves two steps.
    const int notches = (e->angleDelta().y() + e->angleDelta().x()) / 120;
    if (notches) {
        userSet(m_value + notches * step());
        emit released();
    }
    e->accept();
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    // A range of a single value would divide by zero; the knob then stands at the left end.
    const double f = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0.0;
    const double x = kKnob / 2 + f * (width() - kKnob);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::grey(0.3));
    p.drawRoundedRect(QRectF(kKnob / 2, cy - 2, width() - kKnob, 4), 2, 2);
    p.setBrush(isEnabled() ? colors::kAccent : colors::kCaption);
    p.drawRoundedRect(QRectF(kKnob / 2, cy - 2, x - kKnob / 2, 4), 2, 2);
    p.setBrush(isEnabled() ? colors::kText : colors::kCaption);
    p.drawEllipse(QPointF(x, cy), kKnob / 2, kKnob / 2);
    if (Theme::showsFocus(this)) {
        p.setPen(QPen(colors::kAccent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, cy), kKnob / 2 + 3, kKnob / 2 + 3);
    }
}

}  // namespace ov::ui
