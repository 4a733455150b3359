#pragma once

#include "ui/kit/Animation.h"

#include <QColor>
#include <QMap>
#include <QWidget>

namespace ov::ui {

/// Circles under every finger on the window, for demonstration videos. It only watches: every control keeps
/// receiving its touches. Five circles in fixed colours; a sixth finger gets none. Switched on by creating it
/// over a window, off by deleting it.
class VisibleTouches : public QWidget {
    Q_OBJECT
public:
    explicit VisibleTouches(QWidget* window);
    ~VisibleTouches() override;
    static constexpr int kCircles = 5;
    static constexpr double kRadius = 20;
    /// The circle a touch holds, or −1 (for tests).
    int circleOf(int touchId) const { return m_active.value(touchId, -1); }
    int shownCount() const { return int(m_active.size()); }
    static QColor circleColor(int circle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    struct Circle {
        QPointF pos;
        double opacity = 0;
        double scale = 1;
        Tween fade, grow;
    };
    Circle m_circles[kCircles];
    QMap<int, int> m_active;  // touch id → circle
};

}  // namespace ov::ui
