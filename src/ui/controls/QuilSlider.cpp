/*
 * Turns touches, arrow keys and wheel notches into a value on a curve, and paints that value as a
 * bar with a name and a number. Two pieces of state travel together: the value that listeners
 * receive and the ratio from 0 to 1 that places the bar. Setters, steps and taps work from value
 * to ratio through setValue, while a drag works from ratio to value and writes both itself. A
 * touch runs from began through movedTo to ended, and the latter two do nothing unless a touch is
 * active. setValue emits nothing, so the input paths emit valueChanged themselves.
 */
#include "ui/controls/QuilSlider.h"

#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace ov::ui {

namespace {
const QColor kBackground = QColor::fromRgbF(0.15f, 0.15f, 0.15f);
const QColor kBorder = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
const QColor kNameColor = QColor::fromRgbF(0.9f, 0.9f, 0.6f);
const QColor kValueColor = QColor::fromRgbF(0.95f, 0.95f, 0.95f);
constexpr double kCorner = 6;
constexpr double kDisabledOpacity = 0.4;  ///< a slider with nothing behind it
constexpr double kLineWidth = 4;
constexpr double kJitter = 4;  // px of movement that is not yet a drag
}  // namespace

QuilSlider::QuilSlider(QWidget* parent) : QWidget(parent), m_touches(new TouchTracker(this)) {
    m_curve.clampRatio = true;
    m_barColor = sliderColor;
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(metrics::kTouch);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(FontRole::Body, 13));
    m_touches->handler = [this](const QList<TouchTracker::Touch>& touches) {
        const auto& t = touches.first();  // one touch matters, as on the phone
        switch (t.phase) {
            case TouchTracker::Phase::Began:
                began(t.pos, t.tapCount);
                break;
            case TouchTracker::Phase::Moved:
                movedTo(t.pos);
                break;
            case TouchTracker::Phase::Ended:
                ended(t.pos);
                break;
            case TouchTracker::Phase::Cancelled:
                // Clearing the flag makes later moves and releases do nothing until the next
                // began. The value reached so far is kept.
                m_touching = false;
                m_barColor = sliderColor;
                update();
                break;
        }
    };
    refreshAccessibility();
}

void QuilSlider::setValue(float v) {
    if (v == m_value) return;
    if (forceMinRange) v = std::max(v, m_curve.minimumValue);
    if (forceMaxRange) v = std::min(v, m_curve.maximumValue);
    m_value = v;
    // With a force flag off the value may lie outside the range, but the bar still stops at its
    // end: with a range of 0 to 10 and forceMaxRange off, 12 is kept as the value while the ratio
    // stays at most 1.
    m_ratio = std::clamp(m_curve.ratioForValue(v), 0.0f, 1.0f);
    refreshAccessibility();
    update();
}

// Replaces the current value, as setMaximumValue also does, so callers set the range first and the
// value last.
void QuilSlider::setMinimumValue(float v) {
    m_curve.minimumValue = v;
    m_value = v;
    m_ratio = 0;
    refreshAccessibility();
    update();
}

void QuilSlider::setMaximumValue(float v) {
    m_curve.maximumValue = v;
    m_value = v < m_curve.minimumValue ? m_curve.minimumValue : v;
    m_ratio = std::clamp(m_curve.linearRatioForValue(m_value), 0.0f, 1.0f);
    refreshAccessibility();
    update();
}

void QuilSlider::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    refreshAccessibility();
    update();
}

void QuilSlider::setUnits(const QString& units) {
    m_units = units;
    refreshAccessibility();
    update();
}

void QuilSlider::refreshAccessibility() {
    setAccessibleDescription(QStringLiteral("%1 %2").arg(int(roundEven(m_value))).arg(m_units));
    QAccessibleValueChangeEvent ev(this, m_value);
    QAccessible::updateAccessibility(&ev);
}

QString QuilSlider::valueText() const {
    if (hideValue) return {};
    const int rounded = int(roundEven(m_value));
    const auto minSec = [this] {
        return QString::asprintf("%dm%02ds", int(m_value / 60), int(std::fmod(m_value, 60.0f)));
    };
    // The order of the tests is the priority: the floor label wins over the integer form, which
    // wins over minutes and seconds. Decibel values carry a sign whatever showSign says.
    if (m_curve.dbScale) {
        if (m_curve.showsFloor(m_value)) return m_curve.floorLabel(m_units);
        if (integerDisplay) return QString::asprintf("%+d ", rounded) + m_units;
        if (minSecLabel) return minSec();
        return QString::asprintf("%+.1f ", double(m_value)) + m_units;
    }
    // The units are appended after formatting, so a percent sign in them is not read as a format.
    if (integerDisplay) return QString::asprintf(showSign ? "%+d " : "%d ", rounded) + m_units;
    if (minSecLabel) return minSec();
    return QString::asprintf(showSign ? "%+.1f " : "%.1f ", double(m_value)) + m_units;
}

void QuilSlider::began(QPointF p, int tapCount) {
    m_last = p;
    m_press = p;
    m_moved = false;
    m_touching = true;
    m_barColor = hiliteColor;
    emit touchDown();
    if (tapCount == 2 && doubleTapDefault) {
        setValue(defaultValue);
        emit valueChanged(m_value);
    }
    update();
}

void QuilSlider::movedTo(QPointF p) {
    if (!m_touching) return;
    // A hand that shakes by a few pixels is still tapping.
    if (!m_moved && std::hypot(p.x() - m_press.x(), p.y() - m_press.y()) < kJitter) return;
    // m_last stays at the press point until the jitter threshold is passed, so the first accepted
    // move includes those pixels.
    const float delta = float(p.x() - m_last.x());
    const float before = m_ratio;
    // At sensitivity 1, dragging 24 px on a slider 240 px wide moves the ratio by 0.1.
    m_ratio = std::clamp(m_ratio + delta * sensitivity / float(std::max(1, width())), 0.0f, 1.0f);
    float candidate = m_curve.valueForRatio(m_ratio);
    if (integerSnap) candidate = roundEven(candidate);
    if (magneticDefault) {
        const auto r = m_magnet.apply(candidate, m_value, defaultValue, delta);
        candidate = r.value;
        // While the default holds the value, the bar stays put too, so held movement does not
        // build up in the ratio.
        if (r.held) m_ratio = before;
    }
    m_value = candidate;
    emit valueChanged(m_value);
    update();
    m_moved = true;
    m_last = p;
}

void QuilSlider::ended(QPointF p) {
    if (!m_touching) return;
    m_touching = false;
    // Only a touch that never became a drag counts as a tap. tapChanges takes precedence when both
    // options are on.
    if (!m_moved && (tapChanges || tapcrement)) {
        float v;
        if (tapChanges) {
            const double x = std::clamp(p.x(), 0.0, double(width()));
            m_ratio = float(x / std::max(1, width()));
            v = m_curve.valueForRatio(m_ratio);
        } else {
            v = p.x() < width() / 2.0 ? m_value - tapcrementValue : m_value + tapcrementValue;
        }
        if (integerSnap) v = roundEven(v);
        // setValue recomputes the ratio from the rounded value. On a linear 0 to 10 range with
        // integerSnap, a tap at 0.34 gives 3 and would pull the bar back to 0.3; restoring the
        // ratio leaves it under the finger.
        const float keepRatio = m_ratio;
        m_value = v + 1;  // so that setValue always applies
        setValue(v);
        if (tapChanges) m_ratio = keepRatio;
        emit valueChanged(m_value);
    }
    // Dragging writes m_value without setValue, so the accessible description catches up here.
    refreshAccessibility();
    emit touchUpInside();
    m_barColor = sliderColor;
    update();
}

// Both signals go out even when the range limit leaves the value unchanged, so listeners see each
// step as a finished gesture.
void QuilSlider::step(int direction) {
    setValue(m_value + direction * m_curve.accessibilityStep(integerSnap));
    emit valueChanged(m_value);
    emit touchUpInside();
}

void QuilSlider::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Up)
        step(1);
    else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Down)
        step(-1);
    else
        QWidget::keyPressEvent(e);
}

void QuilSlider::wheelEvent(QWheelEvent* e) {
    // Qt reports 120 for one notch of an ordinary wheel, so a delta of 240 makes two steps.
    const int notches = (e->angleDelta().y() + e->angleDelta().x()) / 120;
    for (int i = 0; i < std::abs(notches); ++i)
        step(notches > 0 ? 1 : -1);
    e->accept();
}

void QuilSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(r, kCorner, kCorner);
    p.setClipPath(clip);
    p.fillRect(rect(), kBackground);
    const int e = int((width() - 2) * m_ratio);
    if (lineMode)
        p.fillRect(QRectF(e - 1, 1, kLineWidth, height() - 2), m_barColor);
    else
        p.fillRect(QRectF(1, 1, e, height() - 2), m_barColor);
    // The clip keeps the bar inside the rounded corners; it is lifted so that the knob is not cut
    // by them.
    p.setClipping(false);
    if (!m_knob.isNull()) {
        const QSize size = m_knob.actualSize(QSize(height(), height()));
        const QRect knob(QPoint(1 + e - size.width() / 2, (height() - size.height()) / 2), size);
        m_knob.paint(&p, knob);
    }
    p.setPen(QPen(kBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, kCorner, kCorner);
    const QRectF text = QRectF(rect()).adjusted(4, 3, -4, -3);
    p.setFont(font());
    p.setPen(kNameColor);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.setPen(kValueColor);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, valueText());
    if (Theme::showsFocus(this)) Theme::paintFocusRing(p, rect(), kCorner);
}

}  // namespace ov::ui
