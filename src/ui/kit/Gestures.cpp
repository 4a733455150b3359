/*
 * Turns a widget's touch, mouse and wheel events into recognized gestures or, through
 * TouchTracker, into plain touch phases. One GestureHub filters the widget's events and passes
 * them to its Gesture children, whose handle() keeps the list of points and calls the concrete
 * gesture's pressed(), moved() and released(). Those drive a shared state machine: begin() claims
 * the sequence and fails rivals, change() and end() report progress, and fail() lets waiting
 * gestures start. When the last point lifts, finishSequence() makes the gesture ready again.
 */
#include "ui/kit/Gestures.h"

#include "ui/kit/UiScheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

bool isFromTouch(const QMouseEvent* e) {
    // Qt turns unhandled touches into mouse events; the touch path has already seen them.
    return e->source() != Qt::MouseEventNotSynthesized ||
           (e->pointingDevice() && e->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
}

// Gestures belong to a widget simply by being its direct children, so constructing one registers
// it and deleting it takes it out. A null target gives an empty list.
QList<Gesture*> arenaOf(QWidget* target) {
    return target ? target->findChildren<Gesture*>(QString(), Qt::FindDirectChildrenOnly) : QList<Gesture*>{};
}

}  // namespace

/// One event filter a widget: every gesture of the widget sees every event, and a touch taken by any is taken.
class GestureHub : public QObject {
public:
    // The hub is a child of the widget it filters, so it lives exactly as long as m_target can be
    // used.
    explicit GestureHub(QWidget* target) : QObject(target), m_target(target) {
        setObjectName(QStringLiteral("ov_gesture_hub"));
        target->installEventFilter(this);
    }
    static void ensure(QWidget* target) {
        // The lookup needs the object name: the class has no Q_OBJECT, so its type alone would
        // match other QObject children too.
        if (!target->findChild<GestureHub*>(QStringLiteral("ov_gesture_hub"), Qt::FindDirectChildrenOnly))
            new GestureHub(target);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_target) return false;
        bool taken = false;
        QPointer<QWidget> target(m_target);
        // The list holds QPointers because a handler may delete any gesture, including one whose
        // turn has not come yet.
        QList<QPointer<Gesture>> gestures;
        for (Gesture* g : arenaOf(m_target))
            gestures.append(g);
        for (const QPointer<Gesture>& g : gestures) {
            if (!target) return true;  // a handler closed the screen
            // handle() stands to the left of || so that it still runs after another gesture has
            // taken the event.
            if (g) taken = g->handle(event) || taken;
        }
        return taken;
    }

private:
    QWidget* m_target;
};

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

Gesture::Gesture(QWidget* target) : QObject(target), m_target(target) {
    // Without this attribute Qt delivers touches only as synthesized mouse events, and those are
    // dropped by isFromTouch().
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    GestureHub::ensure(target);
}

Gesture::~Gesture() = default;

double Gesture::dragDistance() { return QApplication::styleHints()->startDragDistance(); }

// The pair is recorded on both sides, so whichever gesture begins first spares the other.
void Gesture::recognizeSimultaneouslyWith(Gesture* other) {
    if (!other || other == this) return;
    m_simultaneous.append(other);
    other->m_simultaneous.append(this);
}

// Holds one gesture only: a later call replaces the earlier one.
void Gesture::requireFailureOf(Gesture* other) { m_requiredToFail = other; }

// Tries to claim the sequence and returns true only if the gesture has begun. A refusal by
// shouldBegin fails the gesture, while an undecided required gesture leaves it Possible with
// m_pendingBegin set, to be started later from that gesture's fail().
bool Gesture::begin() {
    if (m_state != State::Possible || !m_enabled) return false;
    if (shouldBegin && !shouldBegin(*this)) {
        fail();
        return false;
    }
    if (m_requiredToFail && m_requiredToFail->m_state == State::Possible && m_requiredToFail->m_enabled) {
        m_pendingBegin = true;
        return false;
    }
    // The state is set before the rivals fail. Failing one can start a gesture that waited for it,
    // and that one fails only gestures still Possible, so it leaves this one running.
    m_state = State::Began;
    // The winner takes the sequence from the gestures it does not share it with.
    for (Gesture* g : arenaOf(m_target)) {
        if (g == this || m_simultaneous.contains(g)) continue;
        if (g->m_state == State::Began || g->m_state == State::Changed) continue;
        if (g->m_state == State::Possible) g->fail();
    }
    notify();
    return true;
}

void Gesture::change() {
    if (m_state != State::Began && m_state != State::Changed) return;
    m_state = State::Changed;
    notify();
}

void Gesture::end() {
    if (m_pendingBegin) return;  // reported once the required gesture fails
    if (m_state != State::Began && m_state != State::Changed) return;
    m_state = State::Ended;
    notify();
}

// Gives up before having begun; a gesture under way goes through cancel() or end() instead. With
// points still down it stays Failed until finishSequence(), so the rest of the sequence is
// ignored.
void Gesture::fail() {
    if (m_state != State::Possible) return;
    m_state = State::Failed;
    m_pendingBegin = false;
    QPointer<Gesture> self(this);
    // Gestures that waited for this one to fail may go now.
    for (Gesture* g : arenaOf(m_target)) {
        if (g->m_requiredToFail == this && g->m_pendingBegin) {
            g->m_pendingBegin = false;
            // begin() goes through here because this gesture is Failed for the length of the loop;
            // were it Possible again already, the waiting one would only go back to pending. By
            // now its own input may be over, so Began and Ended are reported together.
            if (g->begin()) g->end();
        }
    }
    // With no points down, as when a timer or a mouse release caused the failure, no later event
    // would reset the state, so it is reset here.
    if (self && m_points.isEmpty()) m_state = State::Possible;
}

void Gesture::cancel() {
    if (m_state != State::Began && m_state != State::Changed) return;
    m_state = State::Cancelled;
    notify();
}

// Runs the handler, which may delete this gesture, so members are read afterwards only while self
// holds. If a finger is still down, the final state stays: after a pinch ends with one finger
// left, that finger cannot begin it again.
void Gesture::notify() {
    QPointer<Gesture> self(this);
    if (handler) handler(*this);
    // Once ended, the gesture is ready for the next sequence.
    if (self && (m_state == State::Ended || m_state == State::Cancelled) && m_points.isEmpty())
        m_state = State::Possible;
}

// Leaves m_pendingBegin alone, so a single tap that waits for a double tap to fail stays pending
// after its own finger has lifted.
void Gesture::finishSequence() {
    m_points.clear();
    if (m_state == State::Failed || m_state == State::Ended || m_state == State::Cancelled) m_state = State::Possible;
    resetSequence();
}

// Updates m_points, calls the hook for the event and returns whether the widget should be kept
// from seeing it. Touches are taken, while mouse presses and moves pass on, so the widget goes on
// working as usual under the mouse.
bool Gesture::handle(QEvent* event) {
    if (!m_enabled) return false;
    QPointer<Gesture> self(this);
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* t = static_cast<QTouchEvent*>(event);
            m_fromMouse = false;
            for (const auto& tp : t->points()) {
                Point p{tp.id(), tp.position()};
                if (tp.state() == QEventPoint::Pressed) {
                    m_points.append(p);
                    if (m_state != State::Failed) pressed(p, int(m_points.size()));
                } else if (tp.state() == QEventPoint::Updated) {
                    for (auto& q : m_points)
                        if (q.id == p.id) q.pos = p.pos;
                    if (m_state != State::Failed) moved(p, int(m_points.size()));
                } else if (tp.state() == QEventPoint::Released) {
                    // The hook gets the count from before the lift, though m_points has already
                    // lost the point: lifting one of two fingers reports 2, and the last finger
                    // reports 1.
                    const int before = int(m_points.size());
                    m_points.removeIf([&](const Point& q) { return q.id == p.id; });
                    if (m_state != State::Failed) released(p, before);
                }
                // A hook can run a handler that deletes this gesture, and then no member may be
                // touched.
                if (!self) return true;
            }
            if (m_points.isEmpty()) finishSequence();
            // Qt sends the later updates and the end of a touch only to a widget that accepted its
            // beginning.
            event->accept();
            return true;
        }
        case QEvent::TouchCancel:
            cancel();
            if (self) finishSequence();
            return true;
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a double click as this event in place of a press, so it has
        // to count as a press for double taps to work.
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (isFromTouch(m)) return false;
            m_fromMouse = true;
            Point p{kMouseTouchId, m->position()};
            if (m->button() == Qt::RightButton) {
                secondaryClick(p);
                return false;
            }
            if (m->button() != Qt::LeftButton) return false;
            m_points = {p};
            if (m_state != State::Failed) pressed(p, 1);
            return false;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (isFromTouch(m) || !(m->buttons() & Qt::LeftButton) || m_points.isEmpty()) return false;
            m_points.first().pos = m->position();
            if (m_state != State::Failed) moved({kMouseTouchId, m->position()}, 1);
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (isFromTouch(m) || m->button() != Qt::LeftButton || m_points.isEmpty()) return false;
            // Cleared before released() runs, so that notify() and fail() find no points and
            // return the gesture to Possible themselves.
            m_points.clear();
            // Asked before released(), which moves the state on from Began or Changed and would
            // turn the answer to false.
            const bool owned = m_state != State::Failed && ownsRelease();
            if (m_state != State::Failed) released({kMouseTouchId, m->position()}, 1);
            if (!self) return owned;
            finishSequence();
            // The button never sees a release that is taken here, so no click follows, but it
            // would also stay pressed in unless it is raised by hand.
            if (owned)
                if (auto* button = qobject_cast<QAbstractButton*>(m_target.data())) button->setDown(false);
            return owned;
        }
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(event);
            if (!(w->modifiers() & Qt::ControlModifier)) return false;
            // One wheel notch is 120 units. The factor is a power of the step, so two notches give
            // the step squared, one notch back gives its inverse, and half a notch of 60 units
            // gives its square root.
            const double notches = w->angleDelta().y() / 120.0;
            if (notches == 0) return false;
            m_fromMouse = true;
            return zoomStep(w->position(), std::pow(PinchGesture::kWheelStep, notches));
        }
        case QEvent::Hide:
            // A screen closing mid-gesture ends it as cancelled.
            cancel();
            if (self) finishSequence();
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------

TapGesture::TapGesture(QWidget* target, int taps) : Gesture(target), m_required(std::max(1, taps)) {}

// A second finger ends the tap and forgets the taps counted so far.
void TapGesture::pressed(const Point& p, int count) {
    if (count > 1) {
        m_count = 0;
        fail();
        return;
    }
    m_timer.reset();
    // A press near the first tap continues the count and keeps m_start; one farther off starts
    // over. With a drag distance of 10, a second press 15 away counts as the second tap, and one
    // 25 away as a new first tap.
    if (m_count == 0 || distance(p.pos, m_start) > 2 * dragDistance()) {
        m_count = 0;
        m_start = p.pos;
    }
}

void TapGesture::moved(const Point& p, int) {
    if (distance(p.pos, m_start) > dragDistance()) {
        m_count = 0;
        m_timer.reset();
        fail();
    }
}

void TapGesture::released(const Point& p, int) {
    ++m_count;
    setPosition(p.pos);
    if (m_count >= m_required) {
        m_count = 0;
        // begin() returns false while a required gesture is undecided. The tap is then reported
        // from that gesture's fail(), with the position stored above.
        if (begin()) end();
        return;
    }
    QPointer<TapGesture> self(this);
    // Too few taps yet: the gesture stays Possible, which keeps those that require its failure
    // waiting. If no further tap completes it in time, fail() lets them go, so a single tap paired
    // with a double tap is reported only after this interval.
    m_timer = uiScheduler().callAfter(kMaxInterval, [self] {
        if (!self) return;
        self->m_count = 0;
        self->fail();
    });
}

// ---------------------------------------------------------------------------------------------------------------

LongPressGesture::LongPressGesture(QWidget* target, double seconds) : Gesture(target), m_seconds(seconds) {}

// Starts the clock with the first finger. The press begins from the timer rather than from an
// event, so holding still is enough.
void LongPressGesture::pressed(const Point& p, int count) {
    if (count > 1) return fail();
    m_start = p.pos;
    setPosition(p.pos);
    QPointer<LongPressGesture> self(this);
    m_timer = uiScheduler().callAfter(m_seconds, [self] {
        if (self) self->begin();
    });
}

void LongPressGesture::moved(const Point& p, int) {
    setPosition(p.pos);
    // Movement rules the press out only before it has begun; afterwards any distance is reported
    // as a change.
    if (state() == State::Possible && distance(p.pos, m_start) > dragDistance()) {
        m_timer.reset();
        fail();
    } else {
        change();
    }
}

void LongPressGesture::released(const Point& p, int) {
    m_timer.reset();
    setPosition(p.pos);
    if (state() == State::Began || state() == State::Changed)
        end();
    else
        fail();
}

// True only once the press has begun on a button, so that a long press does not also click it; a
// short press leaves the release to the button.
bool LongPressGesture::ownsRelease() const {
    return (state() == State::Began || state() == State::Changed) && qobject_cast<QAbstractButton*>(target());
}

// A right click stands for a long press and reports Began and Ended at once, without the wait.
void LongPressGesture::secondaryClick(const Point& p) {
    setPosition(p.pos);
    if (begin()) end();
}

// ---------------------------------------------------------------------------------------------------------------

PanGesture::PanGesture(QWidget* target) : Gesture(target) {}

void PanGesture::pressed(const Point& p, int count) {
    m_count = count;
    // Further fingers change only the count; start, position and samples stay with the first.
    if (count > 1) return;
    m_start = p.pos;
    setPosition(p.pos);
    m_samples = {{uiScheduler().now(), p.pos}};
    if (m_edges) {
        const QWidget* w = target();
        // The press must land in a strip along one of the chosen edges. In a widget 400 wide with
        // an edge width of 20, the right edge needs x of 380 or more.
        const bool near = ((m_edges & Qt::LeftEdge) && p.pos.x() <= m_edgeWidth) ||
                          ((m_edges & Qt::RightEdge) && p.pos.x() >= w->width() - m_edgeWidth) ||
                          ((m_edges & Qt::TopEdge) && p.pos.y() <= m_edgeWidth) ||
                          ((m_edges & Qt::BottomEdge) && p.pos.y() >= w->height() - m_edgeWidth);
        if (!near) fail();
    }
}

void PanGesture::moved(const Point& p, int count) {
    m_count = count;
    // The pan follows the oldest finger still down, so moves of the others do not make the
    // position jump.
    if (!points().isEmpty() && p.id != points().first().id) return;
    setPosition(p.pos);
    const double now = uiScheduler().now();
    m_samples.append({now, p.pos});
    while (m_samples.size() > 2 && now - m_samples.first().t > 0.1)
        m_samples.removeFirst();
    if (state() == State::Possible) {
        // Checked on each move while the state is Possible, so a pan held back by a required
        // gesture tries again as the finger goes on.
        if (distance(p.pos, m_start) > dragDistance()) begin();
    } else {
        change();
    }
}

void PanGesture::released(const Point& p, int count) {
    if (count > 1) return;
    setPosition(p.pos);
    // The release is a sample too: a finger that stood still before it lifted was not flung.
    const double now = uiScheduler().now();
    m_samples.append({now, p.pos});
    // Samples older than 0.1 seconds go, but two are kept. If the last move was at 1.0 and the
    // release at 1.5 in the same place, just these two remain and the velocity is zero.
    while (m_samples.size() > 2 && now - m_samples.first().t > 0.1)
        m_samples.removeFirst();
    if (state() == State::Began || state() == State::Changed)
        end();
    else
        fail();
}

// Average speed over the kept samples, in pixels per second: 50 pixels in 0.1 seconds gives 500.
// Too few samples, or no time between them, give zero.
QPointF PanGesture::velocity() const {
    if (m_samples.size() < 2) return {};
    const Sample& a = m_samples.first();
    const Sample& b = m_samples.last();
    const double dt = b.t - a.t;
    if (dt <= 0) return {};
    return (b.p - a.p) / dt;
}

// ---------------------------------------------------------------------------------------------------------------

SwipeGesture::SwipeGesture(QWidget* target, Qt::Edges directions) : Gesture(target), m_directions(directions) {}

void SwipeGesture::pressed(const Point& p, int count) {
    if (count > 1) return fail();
    m_start = p.pos;
    m_startTime = uiScheduler().now();
}

// Judges the whole stroke at its end, from start and end points alone. A stroke of (-80, 20) runs
// along x, and its drift of 20 is within half of 80, so it counts as left if it is also long and
// fast enough; a drift of 50 would fail.
void SwipeGesture::released(const Point& p, int) {
    const QPointF d = p.pos - m_start;
    // The floor on the time keeps the division below from dividing by zero.
    const double dt = std::max(1e-3, uiScheduler().now() - m_startTime);
    const bool horizontal = std::abs(d.x()) >= std::abs(d.y());
    const double along = horizontal ? d.x() : d.y();
    const double across = horizontal ? d.y() : d.x();
    setPosition(p.pos);
    if (std::abs(along) < kMinDistance || std::abs(along) / dt < kMinSpeed || std::abs(across) > std::abs(along) * 0.5)
        return fail();
    m_direction = horizontal ? (along < 0 ? Qt::LeftEdge : Qt::RightEdge) : (along < 0 ? Qt::TopEdge : Qt::BottomEdge);
    if (!(m_directions & m_direction)) return fail();
    if (begin()) end();
}

// ---------------------------------------------------------------------------------------------------------------

PinchGesture::PinchGesture(QWidget* target) : Gesture(target) {}

double PinchGesture::spread() const {
    if (points().size() < 2) return 0;
    return distance(points()[0].pos, points()[1].pos);
}

void PinchGesture::pressed(const Point&, int count) {
    // Only the arrival of the second finger sets the reference spread; a third one leaves it as it
    // is.
    if (count == 2) {
        m_startSpread = spread();
        m_scale = 1;
    }
}

void PinchGesture::moved(const Point&, int count) {
    if (count < 2 || m_startSpread <= 0) return;
    // Scale is relative to the spread at the start: fingers 100 apart that move to 150 give 1.5.
    m_scale = spread() / m_startSpread;
    const QPointF d = points()[1].pos - points()[0].pos;
    // Degrees from the first finger to the second. As y grows downwards, a second finger straight
    // below the first gives 90.
    m_angle = std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi;
    setPosition((points()[0].pos + points()[1].pos) / 2);
    if (state() == State::Possible) {
        // Only a change of spread begins the pinch, so two fingers moving in parallel do not.
        if (std::abs(spread() - m_startSpread) > dragDistance()) begin();
    } else {
        change();
    }
}

void PinchGesture::released(const Point&, int count) {
    // Going from three fingers to two keeps the pinch alive; lifting one of the last two ends it.
    if (count <= 2 && (state() == State::Began || state() == State::Changed)) end();
}

// Plays a pinch from wheel steps, with no points down. The first step begins it and later ones
// multiply the scale, so three steps of 1.1 give 1.1, 1.21 and 1.331. False means it could not
// begin, and the wheel event passes on to the widget.
bool PinchGesture::zoomStep(QPointF at, double factor) {
    setPosition(at);
    m_angle = 0;
    if (state() == State::Possible) {
        m_scale = factor;
        if (!begin()) return false;
    } else {
        m_scale *= factor;
        change();
    }
    QPointer<PinchGesture> self(this);
    // No event marks the end of wheel turning, so a timer ends the pinch.
    m_wheelEnd = uiScheduler().callAfter(kWheelEnd, [self] {
        if (!self) return;
        self->end();
        self->finishSequence();
    });
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TouchTracker::TouchTracker(QWidget* target) : QObject(target), m_target(target) {
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    target->installEventFilter(this);
}

// Turns each event into a list of touches for the handler. Unlike the gestures, it also takes the
// left button's mouse events, so the widget itself does not get them.
bool TouchTracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target || !handler) return false;
    QList<Touch> touches;
    auto tapCountFor = [this](QPointF pos) {
        const double now = uiScheduler().now();
        // The count is 2 for a touch that begins soon after the last one ended and close to it,
        // otherwise 1. It never goes higher: a third quick tap gives 2 again. A negative time
        // means that nothing has ended yet.
        const bool second = m_lastTapTime >= 0 && now - m_lastTapTime < TapGesture::kMaxInterval &&
                            distance(pos, m_lastTapPos) < 2 * Gesture::kDragDistanceHint;
        return second ? 2 : 1;
    };
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* t = static_cast<QTouchEvent*>(event);
            const bool cancelAll = event->type() == QEvent::TouchCancel;
            for (const auto& tp : t->points()) {
                Phase ph = Phase::Moved;
                if (cancelAll)
                    ph = Phase::Cancelled;
                else if (tp.state() == QEventPoint::Pressed)
                    ph = Phase::Began;
                else if (tp.state() == QEventPoint::Released)
                    ph = Phase::Ended;
                else if (tp.state() == QEventPoint::Stationary)
                    continue;
                touches.append({tp.id(), ph, tp.position(), ph == Phase::Began ? tapCountFor(tp.position()) : 1});
            }
            event->accept();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (isFromTouch(m)) return false;
            if (event->type() == QEvent::MouseMove) {
                // Moves count only while the button is down, so hovering is not reported.
                if (!m_down.contains(kMouseTouchId)) return false;
                touches.append({kMouseTouchId, Phase::Moved, m->position(), 1});
            } else if (m->button() != Qt::LeftButton) {
                return false;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                touches.append({kMouseTouchId, Phase::Ended, m->position(), 1});
            } else {
                touches.append({kMouseTouchId, Phase::Began, m->position(), tapCountFor(m->position())});
            }
            break;
        }
        case QEvent::Hide:
            // A hidden widget may get no more releases, so what is still down is cancelled, with a
            // null position.
            for (int id : m_down)
                touches.append({id, Phase::Cancelled, {}, 1});
            break;
        default:
            return false;
    }
    // m_down and the last tap are brought up to date before the handler runs, since no member may
    // be used after it.
    for (const Touch& t : touches) {
        if (t.phase == Phase::Began) m_down.append(t.id);
        if (t.phase == Phase::Ended || t.phase == Phase::Cancelled) m_down.removeAll(t.id);
        if (t.phase == Phase::Ended) {
            m_lastTapTime = uiScheduler().now();
            m_lastTapPos = t.pos;
        }
    }
    const bool consume = event->type() != QEvent::Hide;
    if (touches.isEmpty()) return consume;
    handler(touches);  // may end this tracker with its widget
    return consume;
}

}  // namespace ov::ui
