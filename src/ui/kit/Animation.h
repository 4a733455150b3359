#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QWidget;

namespace ov::ui {

/// Calls its subscribers at 60 Hz through uiScheduler(). A subscription belongs to a widget: it is paused while
/// that widget is hidden (what is hidden costs nothing) and ends with the subscription object or the widget.
/// The timer runs only while some subscription is live. Main thread only.
class DisplayLink {
public:
    static constexpr double kInterval = 1.0 / 60.0;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept;
        Subscription& operator=(Subscription&&) noexcept;
        ~Subscription();
        void reset();
        explicit operator bool() const { return m_id != 0; }

    private:
        friend class DisplayLink;
        explicit Subscription(std::uint64_t id) : m_id(id) {}
        std::uint64_t m_id = 0;
    };

    /// `tick` receives the scheduler's time in seconds. With `owner` null the subscription never pauses.
    [[nodiscard]] static Subscription subscribe(QWidget* owner, std::function<void(double now)> tick);
    /// Subscriptions now receiving ticks (for tests and the gallery's cost read-out).
    static int activeCount();
};

/// One animated number from `from` to `to`. `apply` receives each value; `done` runs once with true when the end
/// is reached (also at once when the owner is hidden), or false when the tween is stopped or its owner goes.
class Tween {
public:
    Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    ~Tween();

    void start(QWidget* owner, double from, double to, double seconds, std::function<void(double)> apply,
               std::function<void(bool finished)> done = {}, QEasingCurve easing = QEasingCurve::OutCubic);
    /// Stops without reaching the end; `done` gets false.
    void stop();
    /// Jumps to the end value; `done` gets true.
    void finish();
    bool running() const { return static_cast<bool>(m_link); }
    double endValue() const { return m_to; }

private:
    void step(double now);
    QPointer<QWidget> m_owner;
    bool m_hasOwner = false;
    DisplayLink::Subscription m_link;
    double m_from = 0, m_to = 0, m_start = 0, m_duration = 0;
    QEasingCurve m_easing;
    std::function<void(double)> m_apply;
    std::function<void(bool)> m_done;
};

/// Fades a widget's opacity. The widget is shown when the fade starts towards a visible opacity and hidden when
/// it ends at 0; at opacity 1 no effect is left on it, so a resting widget costs nothing extra.
/// `opacityOf` and `isShown` return the end state at once, so screens read them as state.
void fade(QWidget* widget, double opacity, double seconds = 0.25, std::function<void(bool finished)> done = {});
inline void fadeIn(QWidget* w, double seconds = 0.25, std::function<void(bool)> done = {}) {
    fade(w, 1.0, seconds, std::move(done));
}
inline void fadeOut(QWidget* w, double seconds = 0.25, std::function<void(bool)> done = {}) {
    fade(w, 0.0, seconds, std::move(done));
}
double opacityOf(const QWidget* widget);
bool isShown(const QWidget* widget);
/// Sets opacity and visibility at once, ending any fade (its completion gets false).
void setOpacity(QWidget* widget, double opacity);

/// A damped spring towards a target, stepped by the display link. `value()` is the current position,
/// `target()` where it comes to rest. `onSettled` runs when it has come to rest.
class Spring {
public:
    struct Params {
        double stiffness = 300.0;  ///< 1/s²
        double damping = 30.0;     ///< 1/s
        double restDelta = 1e-3;
    };
    Spring() = default;
    explicit Spring(Params params) : m_params(params) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    void setTarget(double target, double initialVelocity = 0.0);
    void snapTo(double value);
    double value() const { return m_value; }
    double target() const { return m_target; }
    double velocity() const { return m_velocity; }
    bool moving() const { return static_cast<bool>(m_link); }
    std::function<void(double)> onUpdate;
    std::function<void()> onSettled;

private:
    void step(double now);
    Params m_params;
    QPointer<QWidget> m_owner;
    DisplayLink::Subscription m_link;
    double m_value = 0, m_target = 0, m_velocity = 0, m_last = 0;
};

/// A flash that rises quickly and decays: `value()` goes 0 → 1 over `attack` then back to 0 over `decay`.
/// Widgets paint with it (a beat flash, a tap highlight). `onUpdate` asks for a repaint; `done` runs at the end.
class Pulse {
public:
    void setOwner(QWidget* owner) { m_owner = owner; }
    void trigger(double attack = 0.03, double decay = 0.3, std::function<void(bool)> done = {});
    double value() const { return m_value; }
    bool running() const { return m_tween.running(); }
    std::function<void()> onUpdate;

private:
    QPointer<QWidget> m_owner;
    Tween m_tween;
    double m_value = 0;
    double m_decay = 0;
    std::function<void(bool)> m_done;
};

/// Grows a widget about its centre from `from` to `to` times its size and back, endlessly, easing in and out (a
/// record button while it records). The widget keeps the place its layout gives it; the pulse scales from there,
/// and puts it back when it stops or goes.
class ScalePulse {
public:
    ScalePulse() = default;
    ScalePulse(const ScalePulse&) = delete;
    ScalePulse& operator=(const ScalePulse&) = delete;
    ~ScalePulse() { stop(); }

    /// `seconds` from one size to the other.
    void start(QWidget* widget, double from, double to, double seconds);
    void stop();
    bool running() const { return static_cast<bool>(m_link); }
    double scale() const { return m_scale; }

private:
    void step(double now);

    QPointer<QWidget> m_widget;
    QRect m_base, m_placed;
    double m_from = 1, m_to = 1, m_seconds = 1, m_startTime = 0, m_scale = 1;
    DisplayLink::Subscription m_link;
};

}  // namespace ov::ui
