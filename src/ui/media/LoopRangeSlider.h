#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace ov::ui {

/// Two handles over a take's length that choose its loop. Both values are fractions of the length, 0..1, the
/// lower never above the upper; a label over each handle tells its time (or the fraction itself while the length
/// is unknown).
///
/// A press takes the nearer handle (the lower one where both stand together left of the press, else the upper)
/// and drags it; a press on the track jumps it there. By keyboard, Tab goes from the lower handle to the upper
/// one; Left and Right move the one with the focus a key step (a hundredth of the length unless the owner sets
/// another), Shift with them ten steps, Page Up and Page Down a tenth, Home and End to its limit. Each press, drag or
/// key reports `touchesBegan`, then `selectionChanged` on every move, then `touchesEnded`. Setting the values from
/// outside reports nothing. Main thread only.
class LoopRangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { Lower, Upper };

    explicit LoopRangeSlider(QWidget* parent = nullptr);

    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    /// Each is kept within 0..1 and on its side of the other (by the least gap).
    void setLower(double fraction);
    void setUpper(double fraction);
    /// The least distance between the handles, as a fraction; 0 lets them meet.
    void setMinimumGap(double fraction);
    /// Length of the take that the labels turn fractions into, in seconds; 0 shows fractions.
    void setTotalSeconds(double seconds);
    void setLabelsHidden(bool hidden);
    bool labelsHidden() const { return m_labelsHidden; }
    /// Colour between the handles and of the handles: the loop's colour while looping is on, quiet while off.
    void setRangeColor(QColor color);
    void setTrackColor(QColor color);
    void setLabelColor(QColor color);
    /// The distance an arrow key moves a handle, as a fraction; Shift with an arrow moves it ten times as far.
    /// Asked at each press, so that it can follow what the user looks at (the waveform's zoom, say).
    void setKeyStep(std::function<double()> fraction) { m_keyStep = std::move(fraction); }
    Handle focusedHandle() const { return m_focused; }
    /// A handle's label as shown, and where it is drawn.
    QString labelText(Handle handle) const;
    QRectF labelRect(Handle handle) const;
    /// x of a fraction along the track, and back (for tests and the layout of neighbours).
    double xOf(double fraction) const;
    double fractionAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void touchesBegan(double lower, double upper);
    void selectionChanged(double lower, double upper);
    void touchesEnded(double lower, double upper);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    /// Moves `handle` to `fraction` (kept on its side); reports a change when it moved.
    void moveHandle(Handle handle, double fraction);
    double trackLeft() const;
    double trackRight() const;
    double trackY() const;
    void updateAccessibleValue();

    double m_lower = 0.0, m_upper = 1.0;
    double m_gap = 0.0;
    double m_total = 0.0;
    bool m_labelsHidden = false;
    QColor m_range, m_track, m_label;
    Handle m_focused = Handle::Lower;
    bool m_dragging = false;
    Handle m_dragged = Handle::Lower;
    std::function<double()> m_keyStep;
};

}  // namespace ov::ui
