#pragma once

#include "base/Scheduler.h"
#include "ui/controls/ValueCurve.h"

#include <QColor>
#include <QWidget>

namespace ov::ui {

class TouchTracker;

/// The vertical value control. Collapsed it shows a titled activate button (or a thin bar); a touch expands it
/// to its expanded frame, where one finger drags the value (moving up raises it), two fingers pinch a span, and
/// the optional Free/Sprung and Smooth/Snap buttons toggle the modes. Lifting collapses it by its policy.
/// The wheel and the arrow keys step it; Ctrl + wheel pinches the span.
class PinchBar : public QWidget {
    Q_OBJECT
public:
    explicit PinchBar(QWidget* parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value);  ///< no signal; clamps unless allowOutOfRangeSet
    void setMinimumValue(float v);
    void setMaximumValue(float v);
    float minimumValue() const { return m_curve.minimumValue; }
    float maximumValue() const { return m_curve.maximumValue; }
    void setDefaultValue(float v);
    float defaultValue() const { return m_default; }
    void setCenterValue(float v);
    void setSpan(float span);
    float span() const { return m_span; }
    void setLabel(const QString& label);
    void setUnits(const QString& units);
    void setActivateButtonTitle(const QString& title);
    const QString& activateButtonTitle() const { return m_activateTitle; }
    void setIntegerSnap(bool on);
    bool integerSnap() const { return m_integerSnap; }
    void setSnapInterval(int interval);
    void setSprungMode(bool on);
    bool sprungMode() const { return m_sprung; }
    void setExponential(int e) { m_curve.exponential = e; }
    void setDbScale(bool on, float offset = 0);
    void setShowSlider(bool on);
    /// Lying flat, the bar always shows its track: the name at the left, the value at the right and the handle
    /// between them, dragged sideways (moving right raises it). Upright is the default.
    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return m_horizontal ? Qt::Horizontal : Qt::Vertical; }
    /// The lying bar's track, where its handle moves (empty while upright).
    QRect trackRect() const;
    void setShowSprungButton(bool on) {
        m_showSprung = on;
        update();
    }
    void setShowSnapButton(bool on) {
        m_showSnap = on;
        update();
    }

    /// Frames in the parent's coordinates. The bar is placed in the shrunken frame while collapsed.
    void setExpandedFrame(const QRect& r);
    void setShrunkenFrame(const QRect& r);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QString valueText() const;
    float ratio() const { return m_yratio; }
    float spanRatio() const { return m_spanRatio; }
    bool touchIsActive() const { return m_touchActive; }

    float valueScale = 1;
    float sensitivity = 1;
    bool integerDisplay = true;
    bool fullFloatDisplay = false;
    bool lineMode = false;
    bool hideValue = false;
    bool tapChanges = false;
    bool jumpMode = false;
    bool pinchEnabled = true;
    bool alwaysShrink = false, neverShrink = false;
    float collapseTimeout = 0;
    bool doubleTapDefault = false, doubleTapEdit = false;
    bool magneticDefault = false;
    bool accelerateMode = false;
    bool allowOutOfRangeSet = true;
    QColor sliderColor = QColor::fromRgbF(0.15f, 0.25f, 0.45f);
    QColor hiliteColor = QColor::fromRgbF(0.2f, 0.35f, 0.55f);
    QColor bgColor = QColor::fromRgbF(0.03f, 0.03f, 0.03f);
    QColor bgHiliteColor = QColor::fromRgbF(0.15f, 0.15f, 0.2f);

    struct Touch {
        int id;
        QPointF pos;
        int tapCount = 1;
    };
    /// The touch entry points; QTouchEvent and the mouse feed them, and tests may too.
    void touchesBegan(const QList<Touch>& touches);
    void touchesMoved(const QList<Touch>& touches);
    void touchesEnded(const QList<Touch>& touches);
    void touchesCancelled();

    QSize sizeHint() const override { return {56, 120}; }

signals:
    void valueChanged(float value);
    void editingDidBegin();
    void touchDown();
    void touchUpInside();
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    float snapped(float v) const;
    float ratioAt(QPointF pos) const;
    /// A touch's place along the bar, growing against the value (down an upright bar, leftwards on a flat one).
    double along(QPointF pos) const;
    /// The length that a full range of values takes.
    double travel() const;
    void paintHorizontal(QPainter& p);
    void collapsePolicy(bool afterCancel);
    void step(int direction);
    /// The value as shown, with `beforeUnits` between the number and the units.
    QString formattedValue(const QString& beforeUnits) const;
    void refreshAccessibility();
    int slotOf(int id) const;

    ValueCurve m_curve;
    float m_value = 0, m_default = 0, m_center = 0, m_span = 0;
    float m_yratio = 0, m_spanRatio = 0.1f, m_defRatio = 0;
    bool m_integerSnap = false, m_sprung = false, m_showSlider = false, m_showSprung = false, m_showSnap = false;
    int m_snapInterval = 1;
    QString m_label = QStringLiteral("HI"), m_units, m_activateTitle;
    QRect m_expandedFrame, m_shrunkenFrame;
    bool m_expanded = false, m_pendingCollapse = false, m_moved = false, m_touchActive = false;
    bool m_pendingDoubleTap = false;
    bool m_horizontal = false;
    double m_expandTime = 0, m_lastDragTime = 0;
    float m_lastSpanPix = 0;
    int m_slots[2] = {-1000, -1000};
    QPointF m_lastPoint[2];
    QPointF m_pressPoint;
    int m_highIndex = 0, m_lowIndex = 1;
    QColor m_barColor;
    MagneticDefault m_magnet{10};
    TimerHandle m_collapseTimer;
    TouchTracker* m_touches;
    QRect m_sprungButton, m_snapButton;
};

}  // namespace ov::ui
