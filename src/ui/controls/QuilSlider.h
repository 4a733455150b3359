#pragma once

#include "ui/controls/ValueCurve.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace ov::ui {

class TouchTracker;

/// The horizontal value control: a name at the left, the value at the right and a bar (or a line) growing from
/// the left. A drag moves the value relative to where the finger started; a tap can set it or step it; a double
/// tap can restore the default. The wheel and the arrow keys step it by the accessibility step.
class QuilSlider : public QWidget {
    Q_OBJECT
public:
    explicit QuilSlider(QWidget* parent = nullptr);

    float value() const { return m_value; }
    /// Clamps by forceMinRange / forceMaxRange, moves the bar; no signal. Setting the same value does nothing.
    void setValue(float value);
    void setMinimumValue(float v);  ///< also moves the value to the new minimum
    void setMaximumValue(float v);  ///< also moves the value to the new maximum (or the minimum when below it)
    float minimumValue() const { return m_curve.minimumValue; }
    float maximumValue() const { return m_curve.maximumValue; }
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setUnits(const QString& units);
    QString valueText() const;
    float ratio() const { return m_ratio; }

    float defaultValue = 0;
    float sensitivity = 1;
    bool integerDisplay = true;
    bool integerSnap = false;
    bool lineMode = false;
    bool hideValue = false;
    bool showSign = false;
    bool minSecLabel = false;
    bool tapChanges = false;
    bool tapcrement = false;
    float tapcrementValue = 1;
    bool doubleTapDefault = false;
    bool forceMinRange = true, forceMaxRange = true;
    bool magneticDefault = false;
    QColor sliderColor = QColor::fromRgbF(0.15f, 0.25f, 0.45f);
    QColor hiliteColor = QColor::fromRgbF(0.2f, 0.35f, 0.55f);
    void setExponential(int e) { m_curve.exponential = e; }
    void setDbScale(bool on, float offset = 0) {
        m_curve.dbScale = on;
        m_curve.dbOffset = offset;
        update();
    }

    /// A picture whose centre follows the bar's end (its natural size; vector icons stay sharp). Empty: none.
    void setPosKnobImage(const QIcon& icon) {
        m_knob = icon;
        update();
    }

    QSize sizeHint() const override { return {240, 44}; }

signals:
    void valueChanged(float value);
    void touchDown();
    /// At the end of every touch, and after a step by key or wheel.
    void touchUpInside();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void began(QPointF p, int tapCount);
    void movedTo(QPointF p);
    void ended(QPointF p);
    void step(int direction);
    void refreshAccessibility();

    ValueCurve m_curve;
    float m_value = 0, m_ratio = 0;
    QString m_label, m_units;
    QPointF m_last, m_press;
    bool m_moved = false, m_touching = false;
    QColor m_barColor;
    MagneticDefault m_magnet{16};
    QIcon m_knob;
    TouchTracker* m_touches;
};

}  // namespace ov::ui
