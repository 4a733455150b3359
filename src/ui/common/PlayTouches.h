#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include "ui/kit/Gestures.h"

class QWidget;

namespace ov::ui {

/// The fingers on a play surface, for surfaces that sound notes while a finger is down. Each touch point is a
/// finger; with a mouse, each click is one, and a Shift+click is a finger that stays down after the button is let
/// go, until Shift is released, so that a mouse plays chords. Whatever takes the touches away (the surface or its
/// page hidden, the window losing focus, cancelAll()) ends every finger as cancelled, so no note is left hanging.
///
/// Main thread only; ends with its widget.
class PlayTouches : public QObject {
    Q_OBJECT
public:
    using Phase = TouchTracker::Phase;
    using Touch = TouchTracker::Touch;

    explicit PlayTouches(QWidget* target);
    ~PlayTouches() override;

    std::function<void(const QList<Touch>&)> handler;

    /// Every finger still down ends as cancelled.
    void cancelAll();
    /// Fingers down, Shift-held clicks included.
    int downCount() const { return int(m_down.size()); }
    bool isDown(int finger) const { return m_down.contains(finger); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forward(const QList<Touch>& touches);
    void releaseLatched();

    QPointer<QWidget> m_target;
    TouchTracker* m_tracker;
    QList<int> m_down;      // fingers as the handler knows them
    QList<int> m_latched;   // Shift+clicks whose button is up
    int m_mouseFinger = 0;  // the finger of the pressed mouse button, 0 for none
    int m_nextMouseFinger = -1000;
    bool m_mouseLatches = false;
};

}  // namespace ov::ui
