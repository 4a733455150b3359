/*
 * Lays out three shares of time as adjoining segments and paints them into a rounded bar. Changed
 * values, a changed text setting or a resize lead to refresh(), which computes rectangles and
 * labels once; paintEvent() then draws from those stored results. While idle, refresh() returns at
 * once, but the setters go on storing what they are given.
 */
#include "ui/controls/PitchStatsBar.h"

#include "ui/kit/Theme.h"

#include <QPainter>

#include <cmath>

namespace ov::ui {

namespace {
constexpr double kCorner = 4;
constexpr double kMinTextWidth = 40;
constexpr int kMaxFont = 18;
const QColor kBorder = colors::grey(0.5, 0.5);
}  // namespace

PitchStatsBar::PitchStatsBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Pitch Statistics"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PitchStatsBar::setInTuneRatio(float inTune, float outTune, float farOutTune) {
    const std::array<float, 3> v{inTune, outTune, farOutTune};
    if (v == m_values) return;
    m_values = v;
    refresh();
}

void PitchStatsBar::setShowText(bool show) {
    if (show == m_showText) return;
    m_showText = show;
    refresh();
}

void PitchStatsBar::setIdle(bool idle) {
    m_idle = idle;
    // Leaving idle clears the flag and no more: the segments return when refresh() next runs.
    if (idle) {
        m_segmentsShown = false;
        update();
    }
}

int PitchStatsBar::fontPixelSize() const {
    // Six tenths of the height, capped: 20 px gives 12, and from 30 px up it stays at 18.
    const int n = static_cast<int>(std::rint(static_cast<float>(height()) * 0.6f));
    return n > 17 ? kMaxFont : n;
}

void PitchStatsBar::resizeEvent(QResizeEvent*) { refresh(); }

void PitchStatsBar::refresh() {
    if (m_idle) return;
    ++m_refreshes;
    m_segmentsShown = true;
    const double W = width(), H = height();
    double a = m_values[0] * W, b = m_values[1] * W, c = m_values[2] * W;
    // The sum of the ratios, used to stretch the segments to the full width: 0.4, 0.3 and 0.1 on
    // 200 px give 80, 60 and 20, and divided by 0.8 they become 100, 75 and 25. With all ratios
    // zero the division is skipped and the rectangles end at or left of the bar's left edge.
    const double s = W > 0 ? (a + b + c) / W : 0;
    if (s > 0) a /= s, b /= s, c /= s;
    // Each segment reaches a point or two under its left neighbour, so no seam shows.
    m_rects = {QRectF(0, 0, a, H), QRectF(a - 1, 0, b + 1, H), QRectF(a + b - 2, 0, c + 2, H)};
    const double widths[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // The label shows the ratio as passed in, not the stretched share: in that example 40% and
        // 30%, and none on the 25 px segment.
        m_texts[i] = m_showText && widths[i] > kMinTextWidth
                         ? QString::asprintf("%2d%%", static_cast<int>(std::rint(m_values[i] * 100)))
                         : QString();
    }
    update();
}

void PitchStatsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    if (m_segmentsShown) {
        // The segments are laid out on a picture that fills the rounded shape: clipping them to the shape's
        // outline instead would rasterise a clip mask on every paint.
        const double dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (m_segments.size() != pixels) m_segments = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_segments.setDevicePixelRatio(dpr);
        // The image is reused and the default fills are translucent, so without clearing, colours
        // would build up from paint to paint.
        m_segments.fill(Qt::transparent);
        QPainter segments(&m_segments);
        segments.setRenderHint(QPainter::Antialiasing);
        segments.setFont(Theme::font(FontRole::Body, std::max(1, fontPixelSize()), QFont::Light));
        const QColor fills[3] = {inTunePitchColor, otherPitchColor, outTunePitchColor};
        // Far-out first, in-tune last, so the in-tune segment lies on top where they overlap.
        for (int i = 2; i >= 0; --i) {
            segments.fillRect(m_rects[i], fills[i]);
            if (m_texts[i].isEmpty()) continue;
            segments.setPen(Qt::white);
            segments.drawText(m_rects[i], Qt::AlignCenter, m_texts[i]);
        }
        segments.end();
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(m_segments));
        p.drawRoundedRect(shape, kCorner, kCorner);
    }
    p.setPen(QPen(kBorder, 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the 1 px border lies wholly inside the widget. It is drawn
    // when idle too.
    p.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
}

}  // namespace ov::ui
