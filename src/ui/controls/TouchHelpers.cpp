/*
 * A press on the target widget is caught by an event filter, kept as a clone and sent on when a
 * timer fires, the button is let go or the delay is switched off. Hiding the target drops it
 * instead. A second, unrelated widget accepts touch, mouse and wheel events so that they stop
 * there.
 */
#include "ui/controls/TouchHelpers.h"

#include "ui/kit/UiScheduler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScroller>
#include <QTouchEvent>

namespace ov::ui {

TouchDelay::TouchDelay(QWidget* target, double interval) : QObject(target), m_target(target), m_interval(interval) {
    target->installEventFilter(this);
}

void TouchDelay::setActive(bool active) {
    m_active = active;
    if (!active) release();
}

void TouchDelay::release() {
    m_timer.reset();
    if (!m_held || !m_target) {
        m_held.reset();
        return;
    }
    // Moving the event out first leaves nothing held while the target handles the press, so a
    // nested call can't send it twice.
    std::unique_ptr<QEvent> e = std::move(m_held);
    // A scroller that has taken the drag meanwhile keeps it.
    if (QScroller::hasScroller(m_target) && QScroller::scroller(m_target)->state() == QScroller::Dragging) return;
    // sendEvent runs through this same filter; without the flag the replayed press would be caught
    // and held again.
    m_replaying = true;
    QApplication::sendEvent(m_target, e.get());
    m_replaying = false;
}

bool TouchDelay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target || m_replaying || !m_active) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            m_held.reset(m->clone());
            QPointer<TouchDelay> self(this);
            m_timer = uiScheduler().callAfter(m_interval, [self] {
                if (self) self->release();
            });
            return true;
        }
        case QEvent::MouseButtonRelease:
            // release() sends synchronously, so a replayed press reaches the widget before this
            // event does.
            if (m_held) release();
            return false;
        case QEvent::Hide:
            m_timer.reset();
            m_held.reset();
            return false;
        default:
            return false;
    }
}

bool NoTouchView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
    }
}

}  // namespace ov::ui
