#pragma once

#include "ui/kit/Animation.h"

#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace ov::ui {

/// A value that moves linearly to a target over a time, read at the time of painting. Main thread only.
class FadingValue {
public:
    explicit FadingValue(double value = 0) : m_from(value), m_to(value) {}
    /// Starts a move from the current value; a zero duration jumps.
    void moveTo(double target, double seconds, double now);
    void jumpTo(double value) { m_from = m_to = value, m_duration = 0; }
    /// Restarts a move from `from`, as an explicit animation does.
    void play(double from, double to, double seconds, double now);
    double at(double now) const;
    double target() const { return m_to; }
    bool moving(double now) const { return m_duration > 0 && now < m_start + m_duration; }

private:
    double m_from, m_to;
    double m_start = 0, m_duration = 0;
};

/// Repaints a display at the display link's rate while something moves: `step` advances what moves to the time it
/// is given and says whether anything still does. The link stops by itself once all is at rest, and a hidden
/// display is paused by it. Main thread only.
class RepaintWhileBusy {
public:
    RepaintWhileBusy(QWidget* owner, std::function<bool(double now)> step);
    /// Repaints only `area(now)`, read after each step: the part of the display that moved since the last frame
    /// (empty when nothing of it did).
    RepaintWhileBusy(QWidget* owner, std::function<bool(double now)> step, std::function<QRect(double now)> area);
    /// Something may have started to move: the link runs while `step` says so (not at all when nothing moves).
    void wake();
    bool running() const { return static_cast<bool>(m_link); }

private:
    QPointer<QWidget> m_owner;
    std::function<bool(double)> m_busy;
    std::function<QRect(double)> m_area;
    DisplayLink::Subscription m_link;
};

/// The kit scheduler's time, which every display animates and times its labels by.
double displayNow();

}  // namespace ov::ui
