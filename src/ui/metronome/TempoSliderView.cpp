/*
 * Turns forwarded finger positions into a tempo or a percentage and paints the result as a filled
 * bar. `touchStarted` records the starting numbers, and each `touchMoved` adds its distance to an
 * unrounded running sum, then stores start plus sum through the setters, which ask for a repaint
 * through `changed`. Tempo and percentage have separate starts and sums, so in scale mode a drag
 * moves the percentage while the base tempo stays put. `touchStarted` has to come before the first
 * `touchMoved` of a drag.
 */
#include "ui/metronome/TempoSliderView.h"

#include "ui/kit/NumberField.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
const QColor kFrameColor = colors::rgb(0.7, 0.7, 0.7, 0.9);
const QColor kTrackColor = colors::rgb(0.0588, 0.1215, 0.1725);
const QColor kFillColor = colors::rgb(0.1, 0.2, 0.4);
const QColor kTickColor = colors::rgb(0.7, 0.7, 0.7, 0.5);
const QColor kTextColor = colors::rgb(0.8, 0.8, 0.5);
constexpr double kInset = 4, kRadius = 4, kTickLength = 6;

QString g4(double v) { return numberLocale().toString(v, 'g', 4); }

void drawFitted(QPainter& p, const QRectF& r, Qt::Alignment align, const QString& text, double size, int weight) {
    QFont f = Theme::font(FontRole::Body, size, weight);
    const double w = QFontMetricsF(f).horizontalAdvance(text);
    // Shrinks in proportion to the overflow but to no less than about half size: a text 80 wide in
    // a box of 60 goes from 20 to 15 pixels. The lower bound of 1 is there because a font's pixel
    // size must be positive.
    if (w > r.width() && w > 0) f.setPixelSize(std::max(1, int(size * std::max(0.5, r.width() / w))));
    p.setFont(f);
    p.drawText(r, int(align | Qt::AlignVCenter), text);
}
}  // namespace

// The gain is half the distance within limits: 1 pixel gives 0.5, 4 pixels give 2, and 6 or more
// give 3. Both branches meet at 1 for 2 pixels, so the speed doesn't jump there.
double sliderStepGain(double pixels) {
    const double a = std::abs(pixels) * 0.5;
    return std::abs(pixels) < 2 ? std::clamp(a, 0.25, 1.0) : std::clamp(a, 1.0, 3.0);
}

// Mouse events pass through to what lies beneath, so the slider moves only by the positions handed
// to it.
TempoSliderView::TempoSliderView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TempoSliderView::changed() {
    ++m_repaints;
    update();
}

void TempoSliderView::setValue(double v) {
    if (v == m_value) return;
    m_value = v;
    changed();
}
void TempoSliderView::setScaleValue(double v) {
    if (v == m_scaleValue) return;
    m_scaleValue = v;
    changed();
}
void TempoSliderView::setScaleMode(bool on) {
    if (on == m_scaleMode) return;
    m_scaleMode = on;
    changed();
}
void TempoSliderView::setShowText(bool on) {
    if (on == m_showText) return;
    m_showText = on;
    changed();
}

void TempoSliderView::touchStarted(QPointF p) {
    m_last = p;
    m_startValue = m_value;
    m_startScale = m_scaleValue;
    m_accum = m_accumScale = 0;
    changed();
}

void TempoSliderView::touchMoved(QPointF p) {
    const double lo = m_scaleMode ? minScaleValue : minValue;
    const double hi = m_scaleMode ? maxScaleValue : maxValue;
    const double start = m_scaleMode ? m_startScale : m_startValue;
    double& accum = m_scaleMode ? m_accumScale : m_accum;
    // Screen y grows downwards, so the vertical difference is reversed to make an upward drag
    // raise the value.
    const double d = horizontal() ? p.x() - m_last.x() : m_last.y() - p.y();
    const double extent = horizontal() ? width() : height();
    const double perPixel = extent > 0 ? (hi - lo) / extent : 0.0;
    // The gain depends on the length of this one move, not of the whole drag, so the same distance
    // covered in fewer, longer moves changes the value more.
    double a = accum + d * perPixel * sliderStepGain(d);
    const double c = start + a;
    // Cutting the sum off at the limits drops any overshoot, so the value responds as soon as the
    // finger turns back.
    if (c < lo) a = lo - start;
    if (c > hi) a = hi - start;
    double v = std::clamp(c, lo, hi);
    // Only the stored value is rounded, not the sum, so small moves still add up. At 1 BPM a
    // pixel, two moves of 1 pixel from 120 add 0.5 each: the first still shows 120, the second
    // 121.
    if (m_scaleMode ? snapScaleToInt : snapToInt) v = std::nearbyint(v);
    if (m_scaleMode)
        setScaleValue(v);
    else
        setValue(v);
    accum = a;
    m_last = p;
}

int TempoSliderView::tickCount() const {
    const double lo = m_scaleMode ? minScaleValue : minValue;
    const double hi = m_scaleMode ? maxScaleValue : maxValue;
    // Both ends of the range go without a tick: 10 to 300 has 29 tens and so 28 ticks. A range too
    // short for a tick gives 0.
    return std::max(0, int(std::lround((hi - lo) / 10.0)) - 1);
}

void TempoSliderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    const double lo = m_scaleMode ? minScaleValue : minValue;
    const double hi = m_scaleMode ? maxScaleValue : maxValue;
    const double v = m_scaleMode ? m_scaleValue : m_value;
    // An empty range would divide by zero; the bar then stays unfilled.
    const double frac = hi > lo ? (v - lo) / (hi - lo) : 0.0;

    QPainterPath frame;
    frame.addRoundedRect(f, kRadius, kRadius);
    p.setPen(QPen(kFrameColor, 3));
    p.setBrush(kTrackColor);
    p.drawPath(frame);

    QRectF filled = horizontal() ? QRectF(f.x(), f.y(), f.width() * frac, f.height())
                                 : QRectF(f.x(), f.bottom() - f.height() * frac, f.width(), f.height() * frac);
    p.setClipRect(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(kFillColor);
    p.drawRoundedRect(filled, kRadius, kRadius);

    // One more space than ticks, which spreads the ticks evenly between the frame's edges.
    const int n = tickCount() + 1;
    p.setPen(QPen(kTickColor, 1));
    for (int i = 1; i < n; ++i) {
        if (horizontal()) {
            const double x = f.x() + float(f.width() / n) * i;
            p.drawLine(QPointF(x, f.y()), QPointF(x, f.y() + kTickLength));
        } else {
            const double y = f.y() + float(f.height() / n) * i;
            p.drawLine(QPointF(f.x(), y), QPointF(f.x() + kTickLength, y));
        }
    }

    p.setPen(kTextColor);
    const double w = width(), h = height();
    if (showTextBounds) {
        if (horizontal()) {
            const QRectF r(10, h / 2 - 15, w - 20, 30);
            drawFitted(p, r, Qt::AlignLeft, g4(minValue), 20, QFont::Normal);
            drawFitted(p, r, Qt::AlignRight, g4(maxValue), 20, QFont::Normal);
        } else {
            drawFitted(p, QRectF(5, h - 40, w - 10, 30), Qt::AlignHCenter, g4(minValue), 20, QFont::Normal);
            drawFitted(p, QRectF(5, 0, w - 10, 30), Qt::AlignHCenter, g4(maxValue), 20, QFont::Normal);
        }
    }
    if (!m_showText) return;
    if (!m_scaleMode) {
        if (horizontal())
            drawFitted(p, QRectF(5, 10, w - 20, 50), Qt::AlignHCenter, g4(m_value), 40, QFont::DemiBold);
        else
            drawFitted(p, QRectF(5, h / 2 - 60, w - 10, 50), Qt::AlignHCenter, g4(m_value), 30, QFont::DemiBold);
        return;
    }
    // The percentage is added to the base tempo: 120 at +10 gives 132. With whole percentages the
    // result is shown whole too, so 123 at +10 gives 135.3 and reads 135.
    const double result = m_value + m_value * m_scaleValue * 0.01;
    const QString percent = snapScaleToInt ? QString::asprintf("%+d %%", int(std::lround(m_scaleValue)))
                                           : QString::asprintf("%+4.1f %%", m_scaleValue);
    const QString final = snapScaleToInt ? QString::number(std::lround(result)) : g4(result);
    if (horizontal()) {
        const QRectF r(10, 50, w - 20, 50);
        drawFitted(p, r, Qt::AlignLeft, g4(m_value), 28, QFont::Normal);
        drawFitted(p, r, Qt::AlignHCenter, percent, 40, QFont::DemiBold);
        drawFitted(p, r, Qt::AlignRight, final, 28, QFont::Normal);
    } else {
        // The upright form shows the resulting tempo alone, without the base tempo and percentage.
        drawFitted(p, QRectF(5, h / 2 - 40, w - 10, 40), Qt::AlignHCenter, final, 30, QFont::DemiBold);
    }
}

}  // namespace ov::ui
