/*
 * Shows one pitch reading as a disc or half ring on a target. setOffsetCents() maps cents through
 * the current skill's table to a radius ratio and a colour, and asks for a repaint when the
 * picture would differ; paintEvent() picks disc or ring from the stored ratio. The sign of the
 * stored offset chooses the half. A negative ratio, the starting value, means that no reading has
 * come yet.
 */
#include "ui/controls/PitchTargetView.h"

#include "quilaudio/theory/QuilUtility.h"
#include "ui/controls/DisplayFades.h"
#include "ui/kit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr double kTargetRatio = 0.890625;
constexpr float kCentreCase = 0.251f;
constexpr double kMinDisc = 0.3;
const QColor kLegendText = colors::grey(0.8, 0.5);
constexpr int kLegendCents[] = {30, 16, 10, 8, 6, 4, 2, 1};
}  // namespace

PitchTargetView::PitchTargetView(QWidget* parent)
    : QWidget(parent), m_spoken(this, [](int note) {
          return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(note, true));
      }) {
    setAccessibleName(tr("Pitch Target in Cents"));
    setFocusPolicy(Qt::TabFocus);
    // One row per skill level, pairing cents with a radius ratio from full scale down to zero. The
    // middle entry's 0.25 lies just under kCentreCase, so an offset at that limit still gets the
    // disc.
    m_tables = {{{{20, 1}, {5.5f, 0.25f}, {0, 0}},
                 {{20, 1}, {3.5f, 0.25f}, {0, 0}},
                 {{15, 1}, {1.5f, 0.25f}, {0, 0}},
                 {{30, 1}, {7.5f, 0.25f}, {0, 0}}}};
}

float PitchTargetView::centsToRadiusRatio(float cents) const {
    return centsToRatio(m_tables[skillRow(m_skill)], cents);
}

void PitchTargetView::setOffsetCents(float cents) {
    const float r = centsToRadiusRatio(cents);
    const float previous = m_offsetCents;
    // The product catches a change of side: going from 3 to -3 cents must flip the ring even if
    // the ratio is the same.
    const bool changed = r != m_ratio || m_offsetCents * cents < 0;
    m_offsetCents = cents;
    if (changed) {
        m_ratio = r;
        m_rgb = classicTargetColor(r);
        update();
    }
    // Told of each reading, even when the picture stays as it was.
    m_spoken.offsetChanged(previous, cents, displayNow());
}

void PitchTargetView::setIdle(bool idle) {
    m_idle = idle;
    update();
}

double PitchTargetView::ringWidth() const {
    double w = m_bandsize;
    // Past full scale the radius stops growing and the width tells instead: a band of 10 becomes
    // 20, or 50 on a large screen.
    if (m_ratio > 1)
        w = m_thickEdge ? (m_large ? 5 : 2) * m_bandsize : m_bandsize;
    else if (m_large)
        w *= 2;
    return w + m_consistency * kTargetRatio * width() / 2;
}

std::vector<std::pair<QString, double>> PitchTargetView::legendLabels() const {
    std::vector<std::pair<QString, double>> out;
    for (int cents : kLegendCents) {
        const float r = centsToRadiusRatio(float(cents));
        // Shrinks towards the rim but stays at least 4 px. At width 400 and r = 0.5 it is 18, so
        // the label starts 9 px left of its radius at about 289.
        const double labelWidth = std::max(0.09 * width() * (1 - r), 4.0);
        out.emplace_back(QString::number(cents), width() * (1 + r * kTargetRatio) / 2 - labelWidth / 2);
    }
    return out;
}

void PitchTargetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width(), H = height();
    if (m_showLegend) {
        p.setFont(Theme::font(FontRole::Caption, 12));
        p.setPen(kLegendText);
        for (const auto& [text, x] : legendLabels())
            p.drawText(QPointF(x, H / 2), text);
    }
    // The legend is drawn before this return, so it shows when idle too.
    if (m_idle || m_ratio < 0) return;
    const QPointF c(W / 2, H / 2);
    const double Dx = kTargetRatio * W, Dy = kTargetRatio * H;
    const QColor colour = QColor::fromRgbF(float(std::clamp(m_rgb.r, 0.0, 1.0)), float(std::clamp(m_rgb.g, 0.0, 1.0)),
                                           float(std::clamp(m_rgb.b, 0.0, 1.0)));
    const double w = ringWidth();
    // The disc is sized by steadiness, not offset: 0.3 of the target at consistency 0, 0.65 at
    // 0.5, all of it at 1.
    double k = kMinDisc + (1 - kMinDisc) * m_consistency;
    const float ratio = std::min(m_ratio, 1.0f);
    if (m_ratio <= kCentreCase) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, k * Dx / 2, k * Dy / 2);
    } else {
        p.save();
        // Clipping cuts the full ellipse to one half. It must be undone before the marks below,
        // which sit at the bottom and would vanish for a sharp note.
        p.setClipRect(m_offsetCents > 0 ? QRectF(0, 0, W, H / 2) : QRectF(0, H / 2, W, H / 2));
        p.setPen(QPen(colour, w));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, ratio * Dx / 2, ratio * Dy / 2);
        p.restore();
        k = ratio;
    }
    if (m_justMarks && nearJustMajorThird(m_offsetCents)) {
        // k is the disc's scale or, after a ring, its ratio, so the three strokes cross the lower
        // edge of whichever was drawn.
        const double y = c.y() + Dy / 2 * k;
        p.setPen(QPen(colour, 0.3 * w));
        for (double dx : {-0.04, 0.0, 0.04})
            p.drawLine(QPointF(c.x() + dx * Dy, y - 0.05 * Dy), QPointF(c.x() + dx * Dy, y + 0.05 * Dy));
    }
}

}  // namespace ov::ui
