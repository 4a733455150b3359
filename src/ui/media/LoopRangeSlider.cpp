/*
 * Lets the user choose a range with two handles, by mouse or keyboard. Mouse and key events work
 * out a fraction and pass it to moveHandle, which goes through setLower or setUpper for the limits
 * and emits selectionChanged only if the value really changed. xOf and fractionAt turn fractions
 * into pixels and back, and painting and hit testing share them, so a handle is grabbed where it
 * is drawn. m_focused is the handle the keys move, m_dragged the one the mouse holds.
 */
#include "ui/media/LoopRangeSlider.h"

#include "ui/controls/Formatters.h"
#include "ui/kit/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {

constexpr double kHandleRadius = 10.0;
constexpr double kLineHeight = 4.0;
constexpr double kLabelBand = 20.0;  ///< height of the labels' band above the track
// The large step is also the upper limit for the step an owner supplies and for Shift with an
// arrow.
constexpr double kSmallStep = 0.01, kLargeStep = 0.1;

}  // namespace

LoopRangeSlider::LoopRangeSlider(QWidget* parent)
    : QWidget(parent), m_range(colors::kAccent), m_track(colors::kCaption), m_label(colors::kText) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Loop Range"));
    updateAccessibleValue();
}

QSize LoopRangeSlider::sizeHint() const { return {240, minimumSizeHint().height()}; }

QSize LoopRangeSlider::minimumSizeHint() const {
    return {static_cast<int>(4 * kHandleRadius + 16), static_cast<int>(kLabelBand) + metrics::kTouch - 8};
}

void LoopRangeSlider::setLower(double fraction) {
    // NaN would pass through the clamp, as all its comparisons are false, and then spoil every
    // position drawn from it.
    if (!std::isfinite(fraction)) return;
    // With the upper handle at 0.5 and a gap of 0.2, a request for 0.4 gives 0.3. The inner max
    // keeps the clamp's bounds in order when the gap is larger than m_upper.
    m_lower = std::clamp(fraction, 0.0, std::max(0.0, m_upper - m_gap));
    updateAccessibleValue();
    update();
}

// Each setter is limited by the other value as it stands, so the order matters when both are set.
// To go from 0..0.3 to 0.5..0.8, set the upper first; with the lower first, 0.5 would be cut to
// 0.3.
void LoopRangeSlider::setUpper(double fraction) {
    if (!std::isfinite(fraction)) return;
    m_upper = std::clamp(fraction, std::min(1.0, m_lower + m_gap), 1.0);
    updateAccessibleValue();
    update();
}

// Doesn't move the handles; the new gap counts from the next setLower or setUpper.
void LoopRangeSlider::setMinimumGap(double fraction) {
    m_gap = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

void LoopRangeSlider::setTotalSeconds(double seconds) {
    const double total = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (total == m_total) return;
    m_total = total;
    updateAccessibleValue();
    update();
}

void LoopRangeSlider::setLabelsHidden(bool hidden) {
    if (hidden == m_labelsHidden) return;
    m_labelsHidden = hidden;
    update();
}

void LoopRangeSlider::setRangeColor(QColor color) {
    if (color == m_range) return;
    m_range = color;
    update();
}

void LoopRangeSlider::setTrackColor(QColor color) {
    m_track = color;
    update();
}

void LoopRangeSlider::setLabelColor(QColor color) {
    m_label = color;
    update();
}

QString LoopRangeSlider::labelText(Handle handle) const {
    // The labels are the only place that shows the loop's bounds, so they are clock positions to the tenth: a
    // duration text drops the tenths above three seconds, and a loop from 3.2 s to 3.9 s would read "3s" to "3s".
    const double fraction = handle == Handle::Lower ? m_lower : m_upper;
    // Without a length the fraction itself is shown, such as "0.25"; with a length of 20 s the
    // same handle stands for second 5.
    if (!(m_total > 0.0)) return QString::asprintf("%g", fraction);
    return PositionRatioNumberFormatter::positionToString(fraction * m_total, true);
}

double LoopRangeSlider::trackLeft() const { return kHandleRadius + 2.0; }
// Stays at least one pixel right of trackLeft, so fractionAt never divides by zero in a very
// narrow widget.
double LoopRangeSlider::trackRight() const { return std::max(trackLeft() + 1.0, width() - kHandleRadius - 2.0); }
double LoopRangeSlider::trackY() const { return kLabelBand + (height() - kLabelBand) / 2.0; }

double LoopRangeSlider::xOf(double fraction) const { return trackLeft() + fraction * (trackRight() - trackLeft()); }

// The inverse of xOf, limited to the track. In a widget 240 wide the track runs from 12 to 228, so
// x 120 gives 108 / 216 = 0.5.
double LoopRangeSlider::fractionAt(double x) const {
    return std::clamp((x - trackLeft()) / (trackRight() - trackLeft()), 0.0, 1.0);
}

void LoopRangeSlider::updateAccessibleValue() {
    setAccessibleDescription(tr("From %1 to %2").arg(labelText(Handle::Lower), labelText(Handle::Upper)));
}

void LoopRangeSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = trackY(), a = xOf(m_lower), b = xOf(m_upper);
    p.setPen(Qt::NoPen);
    p.setBrush(m_track);
    p.drawRoundedRect(QRectF(trackLeft(), y - kLineHeight / 2, trackRight() - trackLeft(), kLineHeight), 2, 2);
    QColor range = m_range;
    // The handles below are filled with the same faded colour.
    if (!isEnabled()) range.setAlphaF(range.alphaF() * 0.4);
    p.setBrush(range);
    p.drawRect(QRectF(a, y - kLineHeight / 2, b - a, kLineHeight));
    const bool focusShown = hasFocus() && Theme::showsFocus(this);
    // The upper handle is drawn last and lies on top where the two overlap.
    for (Handle h : {Handle::Lower, Handle::Upper}) {
        const double x = h == Handle::Lower ? a : b;
        const bool pressed = m_dragging && m_dragged == h;
        p.setPen(Qt::NoPen);
        p.setBrush(pressed ? range.lighter(130) : range);
        p.drawEllipse(QPointF(x, y), kHandleRadius, kHandleRadius);
        if (focusShown && m_focused == h) {
            p.setPen(QPen(colors::kAccent, metrics::kFocusRing));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, y), kHandleRadius + 3, kHandleRadius + 3);
        }
    }
    if (m_labelsHidden) return;
    p.setFont(Theme::font(FontRole::Caption));
    p.setPen(m_label);
    p.drawText(labelRect(Handle::Lower), Qt::AlignCenter, labelText(Handle::Lower));
    p.drawText(labelRect(Handle::Upper), Qt::AlignCenter, labelText(Handle::Upper));
}

QRectF LoopRangeSlider::labelRect(Handle handle) const {
    // Each label over its handle, kept inside the widget; two that would touch stand side by side, centred on the
    // handles' middle as far as the widget's edges let them.
    constexpr double kApart = 4.0;
    const QFontMetricsF fm(Theme::font(FontRole::Caption));
    const double a = xOf(m_lower), b = xOf(m_upper);
    const double wl = fm.horizontalAdvance(labelText(Handle::Lower)) + 4;
    const double wh = fm.horizontalAdvance(labelText(Handle::Upper)) + 4;
    double xl = std::clamp(a - wl / 2, 0.0, std::max(0.0, width() - wl));
    double xh = std::clamp(b - wh / 2, 0.0, std::max(0.0, width() - wh));
    // Labels 40 wide over handles at 100 and 120 would start at 80 and 100 and overlap. Together
    // they need 84, so they are centred on 110 and start at 68 and 112.
    if (xl + wl + kApart > xh) {
        const double both = wl + kApart + wh;
        xl = std::clamp((a + b) / 2 - both / 2, 0.0, std::max(0.0, width() - both));
        xh = xl + wl + kApart;
    }
    return handle == Handle::Lower ? QRectF(xl, 0, wl, kLabelBand) : QRectF(xh, 0, wh, kLabelBand);
}

void LoopRangeSlider::moveHandle(Handle handle, double fraction) {
    const double before = handle == Handle::Lower ? m_lower : m_upper;
    if (handle == Handle::Lower)
        setLower(fraction);
    else
        setUpper(fraction);
    // Compared after the setter's limits, so dragging on against the other handle or the track's
    // end emits nothing.
    if ((handle == Handle::Lower ? m_lower : m_upper) != before) emit selectionChanged(m_lower, m_upper);
}

void LoopRangeSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const double x = e->position().x(), a = xOf(m_lower), b = xOf(m_upper);
    // With both handles at x 120, a press at 115 takes the lower and one at 125 the upper. Without
    // the side test, handles that meet at the right end could not be pulled apart by mouse.
    const double da = std::abs(x - a), db = std::abs(x - b);
    // Handles that stand together: the press's side tells which one it wants.
    m_dragged = da < db || (da == db && x < a) ? Handle::Lower : Handle::Upper;
    m_focused = m_dragged;
    m_dragging = true;
    // Sent before the jump, so listeners get the range as it was before the press.
    emit touchesBegan(m_lower, m_upper);
    moveHandle(m_dragged, fractionAt(x));
    e->accept();
}

void LoopRangeSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging) return QWidget::mouseMoveEvent(e);
    // Positions beyond the track are fine here, as fractionAt holds them at 0 or 1.
    moveHandle(m_dragged, fractionAt(e->position().x()));
}

void LoopRangeSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // The last position is applied before touchesEnded, which therefore carries the final range.
    moveHandle(m_dragged, fractionAt(e->position().x()));
    m_dragging = false;
    // Needed even if the handle didn't move, to take away its pressed colour.
    update();
    emit touchesEnded(m_lower, m_upper);
}

void LoopRangeSlider::keyPressEvent(QKeyEvent* e) {
    const double now = m_focused == Handle::Lower ? m_lower : m_upper;
    const double asked = m_keyStep ? m_keyStep() : kSmallStep;
    // A step that is zero, negative or not finite falls back to 0.01. An owner's step of 0.004
    // gives 0.04 with Shift; one of 0.03 gives 0.1, not 0.3.
    const double small = std::isfinite(asked) && asked > 0.0 ? std::min(asked, kLargeStep) : kSmallStep;
    const double arrow = (e->modifiers() & Qt::ShiftModifier) ? std::min(10.0 * small, kLargeStep) : small;
    double to = now;
    switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            to = now - arrow;
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            to = now + arrow;
            break;
        case Qt::Key_PageDown:
            to = now - kLargeStep;
            break;
        case Qt::Key_PageUp:
            to = now + kLargeStep;
            break;
        case Qt::Key_Home:
            // Home and End ask for the track's ends and leave the limit to the setters: End on the
            // lower handle stops at the upper one, less the gap.
            to = 0.0;
            break;
        case Qt::Key_End:
            to = 1.0;
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    // A key press is reported as a whole gesture, even when the handle is at its limit and nothing
    // moves.
    emit touchesBegan(m_lower, m_upper);
    moveHandle(m_focused, to);
    emit touchesEnded(m_lower, m_upper);
    e->accept();
}

void LoopRangeSlider::focusInEvent(QFocusEvent* e) {
    // Tab enters at the lower handle and Shift+Tab at the upper, so both directions pass through
    // both handles. Focus gained in other ways leaves the choice as it was.
    if (e->reason() == Qt::TabFocusReason) m_focused = Handle::Lower;
    if (e->reason() == Qt::BacktabFocusReason) m_focused = Handle::Upper;
    QWidget::focusInEvent(e);
    update();
}

bool LoopRangeSlider::focusNextPrevChild(bool next) {
    // The two handles are two stops of the Tab chain.
    if (next && m_focused == Handle::Lower) {
        m_focused = Handle::Upper;
        update();
        // True tells Qt the key was used, so the focus stays in this widget; from the last handle
        // in that direction the base class moves it on.
        return true;
    }
    if (!next && m_focused == Handle::Upper) {
        m_focused = Handle::Lower;
        update();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

}  // namespace ov::ui
