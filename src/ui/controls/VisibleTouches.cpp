/*
 * An overlay the size of the window watches touch events through an application-wide filter and
 * draws a circle for each tracked finger. A press claims a circle in the map from touch id to
 * index, moves update its position, and a release or cancel gives it up. Tweens then change
 * opacity and scale and ask for a repaint, so a circle is still drawn after its touch has left the
 * map.
 */
#include "ui/controls/VisibleTouches.h"

#include <QApplication>
#include <QPainter>
#include <QTouchEvent>
#include <QWindow>

namespace ov::ui {

namespace {
constexpr double kAppearSeconds = 0.2;
constexpr double kFadeSeconds = 0.25;
constexpr double kStartScale = 1.5;
constexpr double kLineWidth = 5;
}  // namespace

QColor VisibleTouches::circleColor(int circle) {
    static const QColor colours[kCircles] = {QColor::fromRgbF(1, 1, 0.7f), QColor::fromRgbF(1, 0.75f, 0.75f),
                                             QColor::fromRgbF(0.8f, 1, 0.8f), QColor::fromRgbF(1, 1, 1),
                                             QColor::fromRgbF(1, 1, 0.7f)};
    return colours[std::clamp(circle, 0, kCircles - 1)];
}

VisibleTouches::VisibleTouches(QWidget* window) : QWidget(window) {
    // The overlay covers the whole window, so mouse events must pass through it to the controls
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    show();
    raise();
}

VisibleTouches::~VisibleTouches() { qApp->removeEventFilter(this); }

bool VisibleTouches::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    // The application filter sees events for every object, and one touch can pass several of them.
    // Acting only on the native window's copy handles it once.
    const auto type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd &&
        type != QEvent::TouchCancel)
        return false;
    // The window sees every touch, whichever widget takes it or lets it fall through to the mouse.
    if (!window()->windowHandle() || watched != window()->windowHandle()) return false;
    auto* t = static_cast<QTouchEvent*>(event);
    // A cancel ends all touches together, so every held circle fades from its current opacity. The
    // callbacks can keep a reference to the circle because it lives in a fixed member array.
    if (type == QEvent::TouchCancel) {
        for (int c : m_active) {
            Circle& circle = m_circles[c];
            circle.fade.start(this, circle.opacity, 0, kFadeSeconds, [this, &circle](double v) {
                circle.opacity = v;
                update();
            });
        }
        m_active.clear();
        return false;
    }
    for (const auto& p : t->points()) {
        const QPointF pos = mapFromGlobal(p.globalPosition());
        if (p.state() == QEventPoint::Pressed) {
            // A repeated press for a known id is ignored. A finger beyond the fifth gets no entry,
            // so its later moves and release look up -1 and do nothing.
            if (m_active.contains(p.id()) || m_active.size() >= kCircles) continue;
            int free = 0;
            // Takes the lowest index no touch holds: with 0 and 2 in use, the new finger gets 1.
            while (free < kCircles && std::find(m_active.begin(), m_active.end(), free) != m_active.end())
                ++free;
            if (free >= kCircles) continue;
            m_active[p.id()] = free;
            Circle& c = m_circles[free];
            c.pos = pos;
            // The circle may still be fading from an earlier touch; left running, that fade would
            // go on lowering the new one's opacity.
            c.fade.stop();
            c.opacity = 1;
            c.grow.start(this, kStartScale, 1.0, kAppearSeconds, [this, &c](double v) {
                c.scale = v;
                update();
            });
            raise();
        } else if (p.state() == QEventPoint::Updated) {
            const int c = m_active.value(p.id(), -1);
            if (c >= 0) m_circles[c].pos = pos;
        } else if (p.state() == QEventPoint::Released) {
            const int c = m_active.value(p.id(), -1);
            // The index is free from here on, before the fade has finished, so a quick new press
            // can reuse the circle.
            m_active.remove(p.id());
            if (c < 0) continue;
            Circle& circle = m_circles[c];
            circle.fade.start(this, 1.0, 0.0, kFadeSeconds, [this, &circle](double v) {
                circle.opacity = v;
                update();
            });
        }
    }
    update();
    return false;  // only watching
}

void VisibleTouches::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kCircles; ++i) {
        const Circle& c = m_circles[i];
        if (c.opacity <= 0) continue;
        QColor stroke = circleColor(i), fill = circleColor(i);
        // Both alphas follow the fade: at opacity 0.5 the outline has 0.275 and the fill 0.15.
        stroke.setAlphaF(float(0.55 * c.opacity));
        fill.setAlphaF(float(0.3 * c.opacity));
        p.setPen(QPen(stroke, kLineWidth));
        p.setBrush(fill);
        p.drawEllipse(c.pos, kRadius * c.scale, kRadius * c.scale);
    }
}

}  // namespace ov::ui
