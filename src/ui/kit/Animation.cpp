/*
 * Drives the moving values of the interface from one shared timer. LinkHub holds the subscriptions
 * and runs the timer while at least one is live; Tween, Spring and ScalePulse each hold a
 * Subscription and compute their value from the time passed to step(). Fades and Pulse are built
 * on Tween. Callbacks may start, stop or drop animations while they run, so the code moves or
 * copies a callback and updates its own state before calling it.
 */
#include "ui/kit/Animation.h"

#include "ui/kit/UiScheduler.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <cmath>
#include <map>

namespace ov::ui {

// ---------------------------------------------------------------------------------------------------------------
// Display link

namespace {

struct LinkEntry {
    QPointer<QWidget> owner;
    // A QPointer is null both when no owner was given and when the owner has been destroyed. This
    // flag tells them apart: the first ticks on, the second is removed.
    bool hasOwner = false;
    std::function<void(double)> tick;
};

/// Tells the hub when an owner is shown or hidden (an ancestor's showing and hiding reach it as well), so that
/// the timer that stopped while every owner was hidden starts again when one shows.
class OwnerWatch : public QObject {
public:
    explicit OwnerWatch(std::function<void()> changed) : m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) m_changed();
        // The event is only observed; returning true would keep it from the widget.
        return false;
    }

private:
    std::function<void()> m_changed;
};

// Holds the subscriptions by id. Ids count up from 1, which leaves 0 to mean an empty
// Subscription.
class LinkHub {
public:
    static LinkHub& instance() {
        static LinkHub hub;
        return hub;
    }

    std::uint64_t add(QWidget* owner, std::function<void(double)> tick) {
        const std::uint64_t id = m_nextId++;
        m_entries[id] = LinkEntry{owner, owner != nullptr, std::move(tick)};
        if (owner) owner->installEventFilter(&m_watch);  // installed once however often it subscribes
        updateTimer();
        return id;
    }
    // Erasing an id that is already gone does nothing. That matters because tick() drops the
    // entries of destroyed owners while their Subscription still holds the id.
    void remove(std::uint64_t id) {
        m_entries.erase(id);
        updateTimer();
    }
    int activeCount() const {
        int n = 0;
        for (const auto& [id, e] : m_entries)
            n += live(e) ? 1 : 0;
        return n;
    }
    /// Called when a widget is shown or hidden, so that a hidden owner's timer stops.
    void updateTimer() {
        const bool want = activeCount() > 0;
        // A running timer is left alone, so adding a subscriber does not shift the beat for the
        // others.
        if (want && !m_timer.active()) {
            m_timer = uiScheduler().callEvery(DisplayLink::kInterval, [this] { tick(); });
        } else if (!want) {
            m_timer.reset();
        }
    }

private:
    // isVisible() is also false when an ancestor is hidden, so an animation on a hidden page
    // pauses as well.
    static bool live(const LinkEntry& e) { return !e.hasOwner || (e.owner && e.owner->isVisible()); }

    void tick() {
        const double now = uiScheduler().now();
        // Callbacks may add or remove entries, which could invalidate an iterator over the map, so
        // the ids are listed first and each is looked up again. An entry added during this pass
        // gets its first tick in the next one.
        std::vector<std::uint64_t> ids;
        ids.reserve(m_entries.size());
        for (const auto& [id, e] : m_entries)
            ids.push_back(id);
        for (std::uint64_t id : ids) {
            auto it = m_entries.find(id);  // an earlier tick may have ended this one
            if (it == m_entries.end()) continue;
            if (it->second.hasOwner && !it->second.owner) {
                m_entries.erase(it);
                continue;
            }
            if (!live(it->second)) continue;
            // The copy keeps the function alive while it runs: Tween::step() can end its own
            // subscription, which erases the entry holding the original.
            auto fn = it->second.tick;
            fn(now);
        }
        updateTimer();
    }

    std::map<std::uint64_t, LinkEntry> m_entries;
    std::uint64_t m_nextId = 1;
    TimerHandle m_timer;
    OwnerWatch m_watch{[this] { updateTimer(); }};
};

}  // namespace

// The source is left with 0, so just one object removes the entry.
DisplayLink::Subscription::Subscription(Subscription&& o) noexcept : m_id(std::exchange(o.m_id, 0)) {}
DisplayLink::Subscription& DisplayLink::Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        reset();
        m_id = std::exchange(o.m_id, 0);
    }
    return *this;
}
DisplayLink::Subscription::~Subscription() { reset(); }
void DisplayLink::Subscription::reset() {
    // The id is cleared before remove() runs, so a second reset() does nothing.
    if (m_id) LinkHub::instance().remove(std::exchange(m_id, 0));
}

DisplayLink::Subscription DisplayLink::subscribe(QWidget* owner, std::function<void(double)> tick) {
    return Subscription(LinkHub::instance().add(owner, std::move(tick)));
}

int DisplayLink::activeCount() { return LinkHub::instance().activeCount(); }

// ---------------------------------------------------------------------------------------------------------------
// Tween

Tween::~Tween() {
    // An owner going away is not a completion the caller could act on; the callbacks may point into it.
    m_done = {};
    m_link.reset();
}

void Tween::start(QWidget* owner, double from, double to, double seconds, std::function<void(double)> apply,
                  std::function<void(bool)> done, QEasingCurve easing) {
    // Ends a tween still running, whose completion gets false before the new values are stored.
    stop();
    m_owner = owner;
    m_hasOwner = owner != nullptr;
    m_from = from;
    m_to = to;
    m_duration = seconds;
    m_easing = easing;
    m_apply = std::move(apply);
    m_done = std::move(done);
    m_start = uiScheduler().now();
    // Nothing would be seen, so the end value is applied and done(true) runs before start()
    // returns. Callers must be ready for that.
    if (seconds <= 0.0 || (owner && !owner->isVisible())) {
        finish();
        return;
    }
    if (m_apply) m_apply(from);
    // Subscribed without an owner on purpose: an owned subscription would pause when the widget
    // hides, and step() could not then notice it and finish the tween.
    m_link = DisplayLink::subscribe(nullptr, [this](double now) { step(now); });
}

void Tween::step(double now) {
    if (m_hasOwner && m_owner.isNull()) {
        // The owner went: nothing is left to animate.
        m_link.reset();
        m_apply = {};
        m_done = {};
        return;
    }
    if (m_owner && !m_owner->isVisible()) {
        finish();
        return;
    }
    // Progress comes from the clock, not from a count of ticks, so late ticks do not lengthen the
    // tween. From 0 to 10 at half time, the default OutCubic gives 0.875 and so 8.75.
    const double t = m_duration > 0 ? std::clamp((now - m_start) / m_duration, 0.0, 1.0) : 1.0;
    // The last value goes through finish(), which applies m_to itself and not an interpolated
    // value near it.
    if (t >= 1.0) {
        finish();
        return;
    }
    if (m_apply) m_apply(m_from + (m_to - m_from) * m_easing.valueForProgress(t));
}

void Tween::stop() {
    // Not running means the completion has already been dealt with, so it cannot be called a
    // second time from here.
    if (!m_link) return;
    m_link.reset();
    auto done = std::move(m_done);
    m_done = {};
    m_apply = {};
    if (done) done(false);
}

void Tween::finish() {
    m_link.reset();
    // Both callbacks are moved out before either is called, so a completion may start this same
    // tween again without its new callbacks being wiped. Pulse relies on this to chain its decay.
    auto apply = std::move(m_apply);
    auto done = std::move(m_done);
    m_apply = {};
    m_done = {};
    if (apply) apply(m_to);
    if (done) done(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Fades

namespace {

/// The fade state of one widget, kept as its child so that it goes with it.
class FadeState : public QObject {
public:
    explicit FadeState(QWidget* w) : QObject(w), widget(w) { setObjectName(QStringLiteral("ov_fade")); }
    static FadeState* of(const QWidget* w) {
        return w->findChild<FadeState*>(QStringLiteral("ov_fade"), Qt::FindDirectChildrenOnly);
    }
    static FadeState* ensure(QWidget* w) {
        auto* s = of(w);
        return s ? s : new FadeState(w);
    }

    void apply(double opacity) {
        current = opacity;
        if (opacity >= 1.0) {
            // Removing the effect also deletes it, so a later fade makes a new one.
            if (widget->graphicsEffect()) widget->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(widget);
            // The widget takes ownership of the effect and deletes one of another kind that was
            // set before.
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }

    QWidget* widget;
    Tween tween;
    // Where the fade is heading, set as soon as it starts; `current` is the opacity last applied.
    double target = 1.0;
    double current = 1.0;
};

}  // namespace

void fade(QWidget* widget, double opacity, double seconds, std::function<void(bool)> done) {
    if (!widget) return;
    opacity = std::clamp(opacity, 0.0, 1.0);
    auto* state = FadeState::ensure(widget);
    const bool wasShown = widget->isVisible() && !widget->isHidden();
    // Read before stop(), after which running() is false. A fade-out interrupted at 0.4 turns
    // round from 0.4 with no jump, and a hidden widget starts from 0.
    double from = state->tween.running() ? state->current : (widget->isHidden() ? 0.0 : state->current);
    state->tween.stop();
    state->target = opacity;
    if (opacity > 0.0 && widget->isHidden()) {
        // The starting opacity is set before show(), or the widget could appear at full strength
        // for a moment.
        state->apply(from);
        widget->show();
    }
    // False when a parent is hidden, for example; the tween below then gets no owner and no
    // duration, and jumps to the end.
    const bool animate = seconds > 0 && (wasShown || (opacity > 0 && widget->isVisible()));
    QPointer<QWidget> guard(widget);
    state->tween.start(
        animate ? widget : nullptr, from, opacity, animate ? seconds : 0.0, [state](double v) { state->apply(v); },
        [state, guard, opacity, done = std::move(done)](bool finished) {
            if (guard && finished && opacity <= 0.0) {
                guard->hide();
                // Takes the effect off the hidden widget, so a plain show() later is not left
                // transparent. As apply(1.0) also sets `current` to 1, the next line puts it back
                // to 0.
                state->apply(1.0);
                state->current = 0.0;
            }
            if (done) done(finished);
        });
}

double opacityOf(const QWidget* widget) {
    if (!widget) return 0.0;
    if (auto* s = FadeState::of(widget)) return s->target;
    // isHidden() looks at the widget's own flag, so one inside a hidden parent still counts as
    // opaque.
    return widget->isHidden() ? 0.0 : 1.0;
}

bool isShown(const QWidget* widget) {
    if (!widget) return false;
    if (auto* s = FadeState::of(widget)) return s->target > 0.0;
    return !widget->isHidden();
}

void setOpacity(QWidget* widget, double opacity) { fade(widget, opacity, 0.0); }

// ---------------------------------------------------------------------------------------------------------------
// Spring

void Spring::snapTo(double value) {
    // Ends the motion without onSettled; setTarget() calls that itself when it snaps.
    m_link.reset();
    m_value = m_target = value;
    m_velocity = 0;
    if (onUpdate) onUpdate(m_value);
}

void Spring::setTarget(double target, double initialVelocity) {
    m_target = target;
    // Added to the present velocity, so a new target in mid-flight keeps the momentum.
    m_velocity += initialVelocity;
    if (m_owner && !m_owner->isVisible()) {
        snapTo(target);
        if (onSettled) onSettled();
        return;
    }
    if (!m_link) {
        // Starts the clock afresh, so the time at rest is not counted as the first step.
        m_last = uiScheduler().now();
        m_link = DisplayLink::subscribe(m_owner, [this](double now) { step(now); });
    }
}

void Spring::step(double now) {
    // The subscription pauses while the owner is hidden, and the first tick afterwards may span a
    // long gap; the cap keeps that from throwing the spring far off.
    double dt = std::clamp(now - m_last, 0.0, 0.05);
    m_last = now;
    // Semi-implicit Euler in small sub-steps: stable for the stiffness range the interface uses.
    const int steps = std::max(1, int(std::ceil(dt / 0.004)));
    // A 60 Hz frame of about 16.7 ms gives 5 sub-steps of 3.3 ms; the 50 ms cap gives 13. A zero
    // dt gives one step that moves nothing.
    const double h = dt / steps;
    for (int i = 0; i < steps; ++i) {
        const double force = -m_params.stiffness * (m_value - m_target) - m_params.damping * m_velocity;
        // Velocity is updated before the position uses it, and this order is what keeps the method
        // stable. With the default parameters, from rest at 0 towards 1, the first 3.3 ms step
        // gives velocity 1 and position 0.0033.
        m_velocity += force * h;
        m_value += m_velocity * h;
    }
    // Both have to be small: a spring swinging through its target is close to it but still fast.
    if (std::abs(m_value - m_target) < m_params.restDelta && std::abs(m_velocity) < m_params.restDelta * 10) {
        m_value = m_target;
        m_velocity = 0;
        // Reset before the callbacks, so that onSettled may set a new target and subscribe again.
        m_link.reset();
        if (onUpdate) onUpdate(m_value);
        if (onSettled) onSettled();
        return;
    }
    if (onUpdate) onUpdate(m_value);
}

// ---------------------------------------------------------------------------------------------------------------
// Pulse

void Pulse::trigger(double attack, double decay, std::function<void(bool)> done) {
    // Has to come before m_done is replaced: stopping reports false through m_done, which must
    // still be the previous caller's.
    m_tween.stop();
    m_decay = decay;
    m_done = std::move(done);
    // Rises from the present value, so a trigger during the decay at 0.6 climbs from 0.6 without
    // dropping to 0 first.
    m_tween.start(
        m_owner, m_value, 1.0, attack,
        [this](double v) {
            m_value = v;
            if (onUpdate) onUpdate();
        },
        [this](bool finished) {
            if (!finished) {
                auto d = std::move(m_done);
                m_done = {};
                if (d) d(false);
                return;
            }
            // The decay starts from inside the attack's completion. m_done is kept until the decay
            // ends, so the caller hears once for both parts.
            m_tween.start(
                m_owner, 1.0, 0.0, m_decay,
                [this](double v) {
                    m_value = v;
                    if (onUpdate) onUpdate();
                },
                [this](bool f) {
                    auto d = std::move(m_done);
                    m_done = {};
                    if (d) d(f);
                },
                QEasingCurve::OutQuad);
        },
        QEasingCurve::Linear);
}

void ScalePulse::start(QWidget* widget, double from, double to, double seconds) {
    // Starting again on the same widget leaves the running pulse as it is, new sizes and duration
    // included.
    if (running() && widget == m_widget) return;
    stop();
    if (!widget) return;
    m_widget = widget;
    m_from = from;
    m_to = to;
    // step() divides by this, so zero or less becomes one second.
    m_seconds = seconds > 0 ? seconds : 1.0;
    m_startTime = uiScheduler().now();
    m_base = m_placed = widget->geometry();
    m_link = DisplayLink::subscribe(widget, [this](double now) { step(now); });
}

void ScalePulse::stop() {
    m_link.reset();
    // Put back only if the widget is still where the pulse placed it; otherwise something else,
    // such as a layout, has moved it and that place stands.
    if (m_widget && m_widget->geometry() == m_placed) m_widget->setGeometry(m_base);
    m_widget = nullptr;
    m_scale = 1;
}

void ScalePulse::step(double now) {
    if (!m_widget) return;
    // A layout that placed the widget anew gives the size the pulse starts from.
    if (m_widget->geometry() != m_placed) m_base = m_widget->geometry();
    // A triangle wave running 0 to 1 and back over twice m_seconds. At 1.5 s with m_seconds 1 the
    // phase is 1.5 and t is 0.5; from 1 to 1.2 the cosine then gives a scale of 1.1.
    const double phase = std::fmod(std::max(0.0, now - m_startTime), 2 * m_seconds) / m_seconds;
    const double t = phase <= 1 ? phase : 2 - phase;
    m_scale = m_from + (m_to - m_from) * (1 - std::cos(t * M_PI)) / 2;
    // Computed from m_base each time and not from the last placed size, so rounding to whole
    // pixels does not build up.
    const QSizeF size = QSizeF(m_base.size()) * m_scale;
    const QPointF centre = QRectF(m_base).center();
    m_placed =
        QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()).toRect();
    m_widget->setGeometry(m_placed);
}

}  // namespace ov::ui
