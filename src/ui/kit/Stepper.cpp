/*
 * Shows an integer between a minus and a plus button and steps it within a range. Buttons, keys
 * and wheel all call stepBy(), which emits stepped and tells accessibility only if the value
 * really changed. setValue() clamps and stores without a signal, and refresh() brings the label,
 * the accessible description and the two buttons in line with the value.
 */
#include "ui/kit/Stepper.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Button.h"
#include "ui/kit/FitLabel.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

namespace ov::ui {

namespace {
// A held button repeats first after 400 ms and then every 80 ms, about twelve steps a second.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;
}  // namespace

Stepper::Stepper(QWidget* parent)
    : QWidget(parent),
      m_minus(new Button(Icon::Remove, tr("Decrease"), this)),
      m_plus(new Button(Icon::Add, tr("Increase"), this)),
      m_label(new FitLabel(QString(), this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::SpinBox);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_label->setFont(Theme::font(FontRole::Body, 16, QFont::DemiBold));
    m_label->setSizingText(QStringLiteral("0000"));
    m_label->setMinimumWidth(56);
    row->addWidget(m_minus);
    row->addWidget(m_label, 1);
    row->addWidget(m_plus);
    for (auto* b : {m_minus, m_plus}) {
        // The keyboard focus stays on the stepper itself, whose keyPressEvent() handles the
        // arrows, and Tab does not stop at the buttons.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(kRepeatDelayMs);
        b->setAutoRepeatInterval(kRepeatIntervalMs);
    }
    connect(m_minus, &QAbstractButton::clicked, this, [this] { stepBy(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { stepBy(1); });
    refresh();
}

void Stepper::setRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // Setting the same value again clamps it to the new range and, through refresh(), updates the
    // buttons.
    setValue(m_value);
}

void Stepper::setFormatter(std::function<QString(int)> format) {
    m_format = std::move(format);
    // The value is unchanged, but its text may differ now. An empty function brings back the plain
    // number.
    refresh();
}

void Stepper::setValue(int value) {
    m_value = std::clamp(value, m_min, m_max);
    // Runs even when the value stays the same: after setRange() a button may have to change its
    // state although the number did not.
    refresh();
}

void Stepper::stepBy(int n) {
    const int old = m_value;
    // Here n counts steps, not units. With a step of 5 and a maximum of 100, one step up from 98
    // gives 103, clamped to 100, and stepped(100) is sent; a further step up sends nothing.
    setValue(m_value + n * m_step);
    if (m_value != old) {
        QAccessibleValueChangeEvent ev(this, m_value);
        QAccessible::updateAccessibility(&ev);
        emit stepped(m_value);
    }
}

void Stepper::refresh() {
    const QString text = m_format ? m_format(m_value) : QString::number(m_value);
    m_label->setText(text);
    setAccessibleDescription(text);
    m_minus->setEnabled(m_value > m_min);
    m_plus->setEnabled(m_value < m_max);
}

void Stepper::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Minus:
            stepBy(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Plus:
            stepBy(1);
            break;
        case Qt::Key_PageDown:
            // Ten steps in one go, so listeners get a single stepped signal with the final value.
            stepBy(-10);
            break;
        case Qt::Key_PageUp:
            stepBy(10);
            break;
        default:
            QWidget::keyPressEvent(e);
    }
}

void Stepper::wheelEvent(QWheelEvent* e) {
    if (Theme::passesWheelOn(this)) return e->ignore();
    const int notches = e->angleDelta().y() / 120;
    // Several notches in one event are likewise one change: a delta of 240 calls stepBy(2) and
    // emits at most once.
    if (notches) stepBy(notches);
    e->accept();
}

void Stepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::grey(0.18));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), metrics::kRadius, metrics::kRadius);
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect());
}

}  // namespace ov::ui
