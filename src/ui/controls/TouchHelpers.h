#pragma once

#include "base/Scheduler.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace ov::ui {

/// Holds back the start of a touch (or press) on a widget for `interval`, so that an enclosing scroll area can
/// claim a drag first. A touch that lifts sooner reaches the widget at once; one the scroller took never does.
class TouchDelay : public QObject {
    Q_OBJECT
public:
    explicit TouchDelay(QWidget* target, double interval = 0.05);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setInterval(double seconds) { m_interval = seconds; }
    double interval() const { return m_interval; }
    bool isHolding() const { return m_held != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release();
    QPointer<QWidget> m_target;
    bool m_active = true;
    double m_interval;
    std::unique_ptr<QEvent> m_held;
    bool m_replaying = false;
    TimerHandle m_timer;
};

/// A plain view that takes every touch and click and passes none on.
class NoTouchView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override;
};

}  // namespace ov::ui
