/*
 * Turns the finger's angle about the dial's centre into a tempo or a percentage and paints the
 * dial. `touchStarted` records the starting numbers and angle; each `touchMoved` adds the change
 * of angle to a running sum, from which both the number and the turn of the ticks follow. The host
 * has to set `minValue` and `maxValue` before a tempo drag, since both start at 0 and would hold
 * the tempo there.
 */
#include "ui/metronome/TempoWheelView.h"

#include "ui/kit/NumberField.h"
#include "ui/kit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kValuePerRadian = 60.0 / kPi;  // a full turn is 120 BPM
constexpr double kScalePerRadian = 50.0 / kPi;  // ... or 100 percentage points
// Goes with the step of π/10 in `paintEvent`: 20 such steps make one full circle.
constexpr int kTicks = 20;
const QColor kRimColor = colors::rgb(0.7, 0.7, 0.7, 0.9);
const QColor kDialColor = colors::rgb(0.0588, 0.1215, 0.1725);
const QColor kTickColor = colors::rgb(0.7, 0.7, 0.7, 0.5);
const QColor kTextColor = colors::rgb(0.8, 0.8, 0.5);
QString g4(double v) { return numberLocale().toString(v, 'g', 4); }
}  // namespace

TempoWheelView::TempoWheelView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TempoWheelView::setValue(double v) {
    if (v == m_value) return;
    m_value = v;
    update();
}
void TempoWheelView::setScaleValue(double v) {
    if (v == m_scaleValue) return;
    m_scaleValue = v;
    update();
}
void TempoWheelView::setScaleMode(bool on) {
    if (on == m_scaleMode) return;
    m_scaleMode = on;
    update();
}
void TempoWheelView::setAngle(double a) {
    if (a == m_angle) return;
    m_angle = a;
    update();
}

double TempoWheelView::angleFromLocation(QPointF location, QPointF center) {
    return std::atan2(location.y() - center.y(), location.x() - center.x());
}

// `geometry()` is in the parent's coordinates, as the forwarded positions are.
QPointF TempoWheelView::centerInParent() const { return QRectF(geometry()).center(); }

void TempoWheelView::touchStarted(QPointF p) {
    m_startValue = m_value;
    m_startScale = m_scaleValue;
    setAngle(0);
    m_accumAngle = 0;
    m_lastAngle = angleFromLocation(p, centerInParent());
}

void TempoWheelView::touchMoved(QPointF p) {
    const double a = angleFromLocation(p, centerInParent());
    double d = a - m_lastAngle;
    // The angle jumps between π and −π on the left of the centre, so a step beyond half a turn is
    // taken the short way round. From 3.0 to −3.0 the plain difference is −6.0; adding 2π gives
    // about +0.28, and the clockwise turn goes on.
    if (std::abs(d) > kPi) d = a < 0 ? a + 2 * kPi - m_lastAngle : a - (m_lastAngle + 2 * kPi);
    m_accumAngle += d;
    const double factor = m_scaleMode ? kScalePerRadian : kValuePerRadian;
    const double start = m_scaleMode ? m_startScale : m_startValue;
    const double lo = m_scaleMode ? minScaleValue : minValue;
    const double hi = m_scaleMode ? maxScaleValue : maxValue;
    const double t = start + m_accumAngle * factor;
    // Holding the sum at the limit stops the ticks together with the number and lets a turn back
    // take effect at once.
    if (t > hi) m_accumAngle = (hi - start) / factor;
    if (t < lo) m_accumAngle = (lo - start) / factor;
    double u = std::clamp(t, lo, hi);
    // The sum stays unrounded, so slow turning isn't lost: from 120, two moves of 0.02 radians add
    // about 0.38 each and show 120, then 121.
    if (m_scaleMode ? snapScaleToInt : snapToInt) u = std::nearbyint(u);
    (m_scaleMode ? m_scaleValue : m_value) = u;
    setAngle(m_accumAngle);
    m_lastAngle = a;
    // The number was written directly, past the setters and their repaint.
    update();
}

void TempoWheelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QPen(kRimColor, 5));
    p.setBrush(kDialColor);
    p.drawEllipse(r);
    const QPointF c = r.center();
    const double R = 0.48 * r.width();
    p.setPen(QPen(kTickColor, 1));
    for (int k = 0; k < kTicks; ++k) {
        // With y pointing down a growing angle runs clockwise, so the ticks follow the finger.
        const double a = m_angle + k * kPi / 10.0;
        p.drawLine(QPointF(c.x() + 0.8 * R * std::cos(a), c.y() + 0.8 * R * std::sin(a)),
                   QPointF(c.x() + R * std::cos(a), c.y() + R * std::sin(a)));
    }
    p.setPen(kTextColor);
    const double w = width(), h = height();
    if (!m_scaleMode) {
        p.setFont(Theme::font(FontRole::Body, 52, QFont::DemiBold));
        p.drawText(QRectF(0, 10, w, 80), Qt::AlignHCenter | Qt::AlignVCenter, g4(m_value));
        return;
    }
    const double f = m_value + m_value * m_scaleValue * 0.01;
    const QString percent = snapScaleToInt ? QString::asprintf("%+d %%", int(std::nearbyint(m_scaleValue)))
                                           : QString::asprintf("%+4.1f %%", m_scaleValue);
    // Halves go to the even number under the default rounding mode: 95 at +10 gives 104.5 and
    // shows 104.
    const QString final = snapScaleToInt ? QString::number(int(std::nearbyint(f))) : g4(f);
    p.setFont(Theme::font(FontRole::Body, 45, QFont::DemiBold));
    p.drawText(QRectF(10, 60, w - 20, 60), Qt::AlignHCenter | Qt::AlignVCenter, percent);
    p.setFont(Theme::font(FontRole::Body, 38));
    const QRectF lower(10, h / 2 + 10, w - 20, 40);
    p.drawText(lower, Qt::AlignRight | Qt::AlignVCenter, final);
    p.drawText(lower, Qt::AlignLeft | Qt::AlignVCenter, g4(m_value));
}

}  // namespace ov::ui
