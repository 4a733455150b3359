/*
 * Turns a pitch offset into a flashing schedule for two half bars. setOffsetCents() stores the
 * offset and plans the next flash without drawing; refresh() compares the time with that plan and
 * starts a fade or a toggle; paintEvent() reads both brightnesses at the moment it runs. m_repaint
 * is woken for fades and asks the lambda whether either half is still moving.
 */
#include "ui/controls/PitchOffsetIndicator.h"

#include "ui/kit/Theme.h"

#include <QPainter>

#include <cmath>

namespace ov::ui {

namespace {
constexpr float kSteadyCents = 1;
constexpr double kFlashCents = 4;      // a flash every 4 / |cents| seconds
constexpr double kTogglePeriod = 0.2;  // shorter periods toggle instead of fading
constexpr double kSlit = 4;
const QColor kLit = colors::kText;
}  // namespace

PitchOffsetIndicator::PitchOffsetIndicator(QWidget* parent)
    : QWidget(parent), m_repaint(this, [this](double now) { return m_left.moving(now) || m_right.moving(now); }) {
    setAccessibleName(tr("Pitch Offset"));
}

void PitchOffsetIndicator::setOffsetCents(float cents) {
    if (cents == m_offsetCents) return;
    m_offsetCents = cents;
    // Counted from the last flash, so a new offset moves the pending one: after a flash at 10 s, 4
    // cents plan the next at 11 s, 16 cents at 10.25 s. Zero gives an infinite period, harmless
    // because refresh() takes its steady branch first.
    const double p = kFlashCents / std::fabs(cents);
    m_nextFlash = m_lastFlash + (p < kTogglePeriod ? p / 2 : p);
}

void PitchOffsetIndicator::refresh() {
    if (m_idle) return;
    const double now = displayNow();
    if (std::fabs(m_offsetCents) <= kSteadyCents) {
        if (m_left.at(now) == 1 && m_right.at(now) == 1 && !m_left.moving(now) && !m_right.moving(now)) return;
        m_left.jumpTo(1);
        m_right.jumpTo(1);
        update();
        return;
    }
    if (now <= m_nextFlash) return;
    const double p = kFlashCents / std::fabs(m_offsetCents);
    FadingValue& side = m_offsetCents < 0 ? m_left : m_right;
    FadingValue& other = m_offsetCents < 0 ? m_right : m_left;
    // 10 cents give 0.4 s, one fade lasting the whole period; 40 cents give 0.1 s, so the half
    // switches every 0.05 s.
    if (p >= kTogglePeriod) {
        side.play(1, 0, p, now);
        other.moveTo(0, p, now);
        m_nextFlash = now + p;
        m_repaint.wake();
    } else {
        side.jumpTo(side.at(now) == 0 ? 1 : 0);
        other.jumpTo(0);
        m_nextFlash = now + p / 2;
    }
    m_lastFlash = now;
    update();
}

void PitchOffsetIndicator::setIdle(bool idle) {
    if (idle == m_idle) return;  // the owner tells it on every step
    m_idle = idle;
    // Leaving idle lights nothing here; the next refresh() does.
    if (idle) {
        m_left.jumpTo(0);
        m_right.jumpTo(0);
        update();
    }
}

void PitchOffsetIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kLit);
    const double now = displayNow();
    // Two rounded halves with a slit between them, so that one lit half reads as a side.
    const double half = (width() - kSlit) / 2.0, radius = height() / 2.0;
    p.setOpacity(m_left.at(now));
    p.drawRoundedRect(QRectF(0, 0, half, height()), radius, radius);
    p.setOpacity(m_right.at(now));
    p.drawRoundedRect(QRectF(width() - half, 0, half, height()), radius, radius);
}

}  // namespace ov::ui
