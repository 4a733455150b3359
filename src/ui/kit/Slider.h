#pragma once

#include <QWidget>

namespace ov::ui {

/// The form's plain horizontal slider: a track, a filled part and a knob. Drag or click, the wheel (one step
/// per notch) and the arrow keys move it; Home and End go to the ends.
class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);
    void setRange(double minimum, double maximum);
    void setStep(double step);  ///< 0: a hundredth of the range
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double value() const { return m_value; }
    /// Sets the value without emitting `moved`.
    void setValue(double value);
    QSize sizeHint() const override { return {200, 44}; }

signals:
    /// The user moved the slider.
    void moved(double value);
    void released();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    double step() const;
    void userSet(double value);
    double valueAt(double x) const;
    double m_min = 0, m_max = 1, m_value = 0, m_step = 0;
    bool m_dragging = false;
};

}  // namespace ov::ui
