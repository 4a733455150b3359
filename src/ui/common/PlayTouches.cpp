/*
 * Turns raw touches into a steady set of fingers for one handler. forward() takes what the tracker
 * sends, gives mouse clicks finger numbers of their own and drops events of fingers that are not
 * down. An application-wide event filter ends Shift-held clicks when Shift goes up, and cancels
 * the fingers when focus or the surface goes away. Both paths share m_down, the fingers the
 * handler believes are pressed.
 */
#include "ui/common/PlayTouches.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ov::ui {

PlayTouches::PlayTouches(QWidget* target) : QObject(target), m_target(target), m_tracker(new TouchTracker(target)) {
    m_tracker->handler = [this](const QList<Touch>& touches) { forward(touches); };
    qApp->installEventFilter(this);
}

PlayTouches::~PlayTouches() {
    if (qApp) qApp->removeEventFilter(this);
}

void PlayTouches::forward(const QList<Touch>& touches) {
    QList<Touch> out;
    for (Touch t : touches) {
        if (t.id == kMouseTouchId) {
            if (t.phase == Phase::Began) {
                // Clicks count down to a fresh number (-1000, then -1001), so a new click can't be
                // confused with one that Shift still holds.
                m_mouseFinger = m_nextMouseFinger--;
                m_mouseLatches = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
            }
            if (m_mouseFinger == 0) continue;
            t.id = m_mouseFinger;
            if (t.phase == Phase::Ended && m_mouseLatches &&
                (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
                // The finger stays in m_down but gives up m_mouseFinger, so the next click starts
                // another finger while this one goes on sounding.
                m_latched.append(m_mouseFinger);
                m_mouseFinger = 0;
                continue;
            }
            if (t.phase == Phase::Ended || t.phase == Phase::Cancelled) m_mouseFinger = 0;
        }
        if (t.phase == Phase::Began) {
            if (m_down.contains(t.id)) continue;
            m_down.append(t.id);
        } else if (!m_down.contains(t.id)) {
            continue;
        }
        if (t.phase == Phase::Ended || t.phase == Phase::Cancelled) m_down.removeAll(t.id);
        out.append(t);
    }
    if (!out.isEmpty() && handler) handler(out);
}

void PlayTouches::releaseLatched() {
    if (m_latched.isEmpty()) return;
    QList<Touch> out;
    for (int id : m_latched)
        if (m_down.removeAll(id) > 0) out.append({id, Phase::Ended, {}, 1});
    m_latched.clear();
    if (!out.isEmpty() && handler) handler(out);
}

void PlayTouches::cancelAll() {
    QList<Touch> out;
    for (int id : m_down)
        out.append({id, Phase::Cancelled, {}, 1});
    // With the lists emptied before the handler runs, a late end for one of these fingers finds
    // nothing in m_down and isn't reported twice.
    m_down.clear();
    m_latched.clear();
    m_mouseFinger = 0;
    if (!out.isEmpty() && handler) handler(out);
}

bool PlayTouches::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift &&
                !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                releaseLatched();
            break;
        case QEvent::ApplicationDeactivate:
            cancelAll();
            break;
        case QEvent::WindowDeactivate:
            if (m_target && watched == m_target->window()) cancelAll();
            break;
        case QEvent::Hide:
            // The tracker ends the touches it knows of; the Shift-held clicks go with them.
            if (watched == m_target.data() ||
                (m_target && watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(m_target)))
                cancelAll();
            break;
        default:
            break;
    }
    (void)watched;
    return false;
}

}  // namespace ov::ui
