#pragma once

#include <QWidget>

namespace ov::ui {

/// A drawn dial on which circling a finger around the centre sets a tempo (one clockwise turn adds 120) or, in scale
/// mode, a percentage of an unscaled tempo (one turn adds 100). The host forwards the finger's positions, in the
/// coordinates of the wheel's parent, and reads the number back after each move. Main thread only.
class TempoWheelView : public QWidget {
    Q_OBJECT
public:
    explicit TempoWheelView(QWidget* parent = nullptr);

    double minValue = 0, maxValue = 0;
    double minScaleValue = -90, maxScaleValue = 400;
    bool snapToInt = true, snapScaleToInt = true;

    double value() const { return m_value; }
    double scaleValue() const { return m_scaleValue; }
    bool scaleMode() const { return m_scaleMode; }
    double angle() const { return m_angle; }
    /// Each stores and repaints only on a change.
    void setValue(double v);
    void setScaleValue(double v);
    void setScaleMode(bool on);
    void setAngle(double a);

    void touchStarted(QPointF p);
    void touchMoved(QPointF p);
    void touchEnded(QPointF) {}

    /// atan2 of the point about the centre, −π .. π; growing clockwise on screen.
    static double angleFromLocation(QPointF location, QPointF center);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointF centerInParent() const;
    double m_value = 0, m_scaleValue = 0, m_angle = 0;
    bool m_scaleMode = false;
    double m_startValue = 0, m_startScale = 0, m_accumAngle = 0, m_lastAngle = 0;
};

}  // namespace ov::ui
