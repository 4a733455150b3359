#pragma once

#include "base/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;
class QEvent;

namespace ov::ui {

/// The identity of the mouse when it stands in for a finger.
inline constexpr int kMouseTouchId = -1;

/// A gesture on one widget, from touch and from the mouse alike. Several gestures on a widget compete: the first
/// to begin wins and the others fail for the rest of that touch sequence, unless they were declared simultaneous.
/// `shouldBegin` may veto. Handlers receive the gesture on every state change. Mouse movement within the
/// platform's drag distance is not a drag. Main thread only; a gesture ends with its widget.
class Gesture : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    explicit Gesture(QWidget* target);
    ~Gesture() override;
    State state() const { return m_state; }
    QWidget* target() const { return m_target; }
    /// Where the gesture is, in the target's coordinates.
    QPointF position() const { return m_position; }
    bool fromMouse() const { return m_fromMouse; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    std::function<bool(Gesture&)> shouldBegin;
    std::function<void(Gesture&)> handler;
    void recognizeSimultaneouslyWith(Gesture* other);
    /// This gesture waits until `other` has failed (a single tap waiting for a double tap).
    void requireFailureOf(Gesture* other);
    /// Ends a running gesture as cancelled.
    void cancel();

protected:
    struct Point {
        int id;
        QPointF pos;
    };
    virtual void pressed(const Point&, int pointCount) = 0;
    virtual void moved(const Point&, int pointCount) { Q_UNUSED(pointCount); }
    virtual void released(const Point&, int pointCount) { Q_UNUSED(pointCount); }
    /// A right click: the mouse form of a long press.
    virtual void secondaryClick(const Point&) {}
    /// Ctrl + wheel: the mouse form of a pinch; `factor` is the scale of this step.
    virtual bool zoomStep(QPointF, double factor) {
        Q_UNUSED(factor);
        return false;
    }
    virtual void resetSequence() {}
    /// True when the mouse button's release belongs to this gesture alone: the widget under it (a button that
    /// would click) never sees it.
    virtual bool ownsRelease() const { return false; }
    const QList<Point>& points() const { return m_points; }

    /// Moves to Began (if allowed), Changed, Ended, Failed or Cancelled and tells the handler.
    bool begin();
    void change();
    void end();
    void fail();
    void setPosition(QPointF p) { m_position = p; }
    static double dragDistance();

public:
    /// Half a finger's width: further apart than twice this, two taps are not a double tap.
    static constexpr double kDragDistanceHint = 10;

protected:
    /// Fed by the widget's one gesture hub; true when the event is taken.
    bool handle(QEvent* event);

private:
    friend class GestureHub;
    void notify();

protected:
    void finishSequence();

private:
    QPointer<QWidget> m_target;
    State m_state = State::Possible;
    QPointF m_position;
    bool m_fromMouse = false;
    bool m_enabled = true;
    bool m_waitingForFailure = false;
    QList<QPointer<Gesture>> m_simultaneous;
    QPointer<Gesture> m_requiredToFail;
    QList<Point> m_points;

protected:
    bool m_pendingBegin = false;  // recognised, but waiting for a required failure
};

/// Tap with a given number of taps; fails on a drag or when the next tap is late.
class TapGesture : public Gesture {
    Q_OBJECT
public:
    explicit TapGesture(QWidget* target, int taps = 1);
    int tapCount() const { return m_required; }
    static constexpr double kMaxInterval = 0.3;

protected:
    void pressed(const Point&, int) override;
    void moved(const Point&, int) override;
    void released(const Point&, int) override;

private:
    int m_required;
    int m_count = 0;
    QPointF m_start;
    TimerHandle m_timer;
};

/// Long press: a finger held still for `seconds`; the mouse's right click begins it at once.
class LongPressGesture : public Gesture {
    Q_OBJECT
public:
    explicit LongPressGesture(QWidget* target, double seconds = 0.5);

protected:
    void pressed(const Point&, int) override;
    void moved(const Point&, int) override;
    void released(const Point&, int) override;
    void secondaryClick(const Point&) override;
    /// A hold on a button that was recognised is the whole action: letting go doesn't click the button as well.
    /// Other widgets (a list that ends its own press on release) still see the release.
    bool ownsRelease() const override;
    /// A sequence that ended (a tap took it, or it was let go) leaves no hold to begin later.
    void resetSequence() override { m_timer.reset(); }

private:
    double m_seconds;
    QPointF m_start;
    TimerHandle m_timer;
};

/// Pan: begins after the drag distance; `translation` from the start, `velocity` in px/s over the last 100 ms.
/// With `edges` set, only a pan that starts within `edgeWidth` of one of those edges of the target counts.
class PanGesture : public Gesture {
    Q_OBJECT
public:
    explicit PanGesture(QWidget* target);
    QPointF translation() const { return position() - m_start; }
    QPointF velocity() const;
    void setEdges(Qt::Edges edges, double edgeWidth = 24) {
        m_edges = edges;
        m_edgeWidth = edgeWidth;
    }
    int pointCount() const { return m_count; }

protected:
    void pressed(const Point&, int) override;
    void moved(const Point&, int) override;
    void released(const Point&, int) override;

private:
    struct Sample {
        double t;
        QPointF p;
    };
    QPointF m_start;
    QList<Sample> m_samples;
    Qt::Edges m_edges;
    double m_edgeWidth = 24;
    int m_count = 0;
};

/// Swipe: a quick straight pan in one of `directions`; reports once, on release.
class SwipeGesture : public Gesture {
    Q_OBJECT
public:
    SwipeGesture(QWidget* target, Qt::Edges directions);
    /// The direction of the last swipe: Qt::LeftEdge means leftwards.
    Qt::Edge direction() const { return m_direction; }
    static constexpr double kMinDistance = 40;
    static constexpr double kMinSpeed = 300;  // px/s

protected:
    void pressed(const Point&, int) override;
    void released(const Point&, int) override;

private:
    Qt::Edges m_directions;
    Qt::Edge m_direction = Qt::LeftEdge;
    QPointF m_start;
    double m_startTime = 0;
};

/// Pinch: two fingers; `scale` relative to the start. Ctrl + wheel pinches with the mouse.
class PinchGesture : public Gesture {
    Q_OBJECT
public:
    explicit PinchGesture(QWidget* target);
    double scale() const { return m_scale; }
    /// The angle of the line through the two fingers, in degrees from the horizontal (−180..180); 0 for a wheel.
    double angle() const { return m_angle; }
    static constexpr double kWheelStep = 1.1;  // per notch
    static constexpr double kWheelEnd = 0.3;   // s without a notch ends a wheel pinch

protected:
    void pressed(const Point&, int) override;
    void moved(const Point&, int) override;
    void released(const Point&, int) override;
    bool zoomStep(QPointF at, double factor) override;

private:
    double spread() const;
    double m_startSpread = 0;
    double m_scale = 1;
    double m_angle = 0;
    TimerHandle m_wheelEnd;
};

/// Raw touches with an identity per finger (the mouse is kMouseTouchId). For controls that track each finger.
class TouchTracker : public QObject {
    Q_OBJECT
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct Touch {
        int id;
        Phase phase;
        QPointF pos;
        int tapCount;  ///< 2 for the second tap of a double tap
    };
    explicit TouchTracker(QWidget* target);
    std::function<void(const QList<Touch>&)> handler;
    int activeCount() const { return int(m_down.size()); }

protected:
    bool eventFilter(QObject*, QEvent*) override;

private:
    QPointer<QWidget> m_target;
    QList<int> m_down;
    double m_lastTapTime = -1;
    QPointF m_lastTapPos;
};

}  // namespace ov::ui
