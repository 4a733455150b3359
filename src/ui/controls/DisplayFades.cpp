/*
 * Computes linear fades on demand and keeps a widget repainting while they run. A FadingValue
 * stores only its end points and timing, so it needs no tick; RepaintWhileBusy supplies the frames
 * through a display link that it drops at rest.
 */
#include "ui/controls/DisplayFades.h"

#include "ui/kit/UiScheduler.h"

#include <QWidget>

#include <algorithm>

namespace ov::ui {

void FadingValue::moveTo(double target, double seconds, double now) {
    if (target == m_to && !moving(now)) {
        m_from = m_to;
        m_duration = 0;
        return;
    }
    // Starting from the value shown now avoids a jump: a fade from 0 to 1 turned back halfway
    // starts at 0.5.
    play(at(now), target, seconds, now);
}

void FadingValue::play(double from, double to, double seconds, double now) {
    m_from = from;
    m_to = to;
    m_start = now;
    m_duration = seconds > 0 ? seconds : 0;
    if (m_duration == 0) m_from = to;
}

double FadingValue::at(double now) const {
    if (m_duration <= 0 || now >= m_start + m_duration) return m_to;
    const double t = std::clamp((now - m_start) / m_duration, 0.0, 1.0);
    return m_from + (m_to - m_from) * t;
}

RepaintWhileBusy::RepaintWhileBusy(QWidget* owner, std::function<bool(double)> busy)
    : m_owner(owner), m_busy(std::move(busy)) {}

RepaintWhileBusy::RepaintWhileBusy(QWidget* owner, std::function<bool(double)> busy, std::function<QRect(double)> area)
    : m_owner(owner), m_busy(std::move(busy)), m_area(std::move(area)) {}

void RepaintWhileBusy::wake() {
    if (m_link || !m_owner) return;
    // At rest the caller's own update() draws the one frame there is; the link would only add a second one.
    if (!m_busy(displayNow())) return;
    m_link = DisplayLink::subscribe(m_owner, [this](double now) {
        // The step runs before the area is read, and the repaint is requested even when the step
        // reports rest, so the final state gets drawn.
        if (m_area) {
            const bool busy = m_busy(now);
            if (const QRect area = m_area(now); m_owner && !area.isEmpty()) m_owner->update(area);
            if (!busy) m_link.reset();
            return;
        }
        if (m_owner) m_owner->update();
        if (!m_busy(now)) m_link.reset();
    });
}

double displayNow() { return uiScheduler().now(); }

}  // namespace ov::ui
