#pragma once

#include <QColor>
#include <QWidget>

namespace ov::ui {

/// One vertical marker over a waveform: a line from the bottom up to a head (a diamond, a centred diamond, a
/// downward triangle on the top edge, or a flag), or a bare line. It only draws and answers hit tests; the owner
/// moves it and asks it to repaint. Main thread only.
class WaveformMarker : public QWidget {
public:
    explicit WaveformMarker(QWidget* parent = nullptr);

    // The style switches are independent; the first that is set of noHead, centre, diamond, triangle applies,
    // and with none the flag is drawn.
    QColor markerColor = QColor::fromRgbF(0, 1, 0, 1);
    bool centerStyle = false;
    bool filledStyle = true;
    bool noHeadStyle = false;
    bool diamondStyle = true;
    bool triangleStyle = false;
    int topHeight = 34;   ///< y of the head's anchor from the top
    int markHeight = 22;  ///< size of the head
    float lineWidth = 1.0f;

    /// The marker's outline in its own coordinates, as it is painted.
    QPainterPath shape() const;
    /// Whether a point in the marker's coordinates hits it (below the head, points pass through).
    bool hits(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ov::ui
