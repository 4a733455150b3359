#pragma once

#include <QWidget>

namespace ov::ui {

/// A drawn tempo slider: a framed bar filled to the value, ticks every 10, the value (or, in scale mode, the base
/// tempo, the percentage and the result). It tracks no touches itself: the owner forwards the finger's positions
/// and reads `value` or `scaleValue` back. Horizontal when wider than tall, else vertical (filling upwards).
/// Main thread only.
class TempoSliderView : public QWidget {
    Q_OBJECT
public:
    explicit TempoSliderView(QWidget* parent = nullptr);

    double minValue = 10, maxValue = 300;
    double minScaleValue = -90, maxScaleValue = 400;
    bool snapToInt = true, snapScaleToInt = true;
    bool showTextBounds = true;

    double value() const { return m_value; }
    double scaleValue() const { return m_scaleValue; }
    bool scaleMode() const { return m_scaleMode; }
    bool showText() const { return m_showText; }
    /// Each stores and repaints only on a change.
    void setValue(double v);
    void setScaleValue(double v);
    void setScaleMode(bool on);
    void setShowText(bool on);

    /// Finger positions in the slider's coordinates.
    void touchStarted(QPointF p);
    void touchMoved(QPointF p);
    void touchEnded(QPointF) {}

    /// Tick marks drawn inside the frame.
    int tickCount() const;
    /// Repaints asked for since creation (for tests).
    int repaintRequests() const { return m_repaints; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool horizontal() const { return width() > height(); }
    void changed();
    double m_value = 0, m_scaleValue = 0;
    bool m_scaleMode = false, m_showText = false;
    QPointF m_last;
    double m_startValue = 0, m_startScale = 0, m_accum = 0, m_accumScale = 0;
    int m_repaints = 0;
};

/// Gain of one slider step: slow movements finer, fast ones coarser.
double sliderStepGain(double pixels);

}  // namespace ov::ui
