#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QWidget>

namespace ov::ui {

/// A conic gradient: the colour changes with the angle about the centre, from +x (t = 0) through +y (a quarter
/// turn, the rows below the centre) to just short of a full turn. `locations` (fractions of a turn, ascending,
/// as many as colours) are optional. With no colours, or a different number of locations, the image is clear.
QImage angleGradientImage(QSize size, const QList<QColor>& colors, const QList<double>& locations = {});

/// A widget that paints an angle gradient over its whole rectangle, rotated by `startAngle` radians (−π/2 starts
/// at the top). Nothing is cached: the image is computed again on every paint.
class AngleGradientWidget : public QWidget {
    Q_OBJECT
public:
    explicit AngleGradientWidget(QWidget* parent = nullptr);
    void setColors(const QList<QColor>& colors);
    void setLocations(const QList<double>& locations);
    void setStartAngle(double radians);
    QList<QColor> colors() const { return m_colors; }
    QList<double> locations() const { return m_locations; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QColor> m_colors;
    QList<double> m_locations;
    double m_startAngle = 0;
};

/// A copy of `image` drawn in screen blending at `alpha`.
QImage translucentImage(const QImage& image, double alpha);
/// The colour, composed with the image by `mode`, then cut to the image's own transparency (unless the mode is
/// destination-in already). `tintedImage` fills the image's shape with the colour; the gradient form overlays.
QImage tintedImage(const QImage& image, const QColor& color, QPainter::CompositionMode mode);
QImage tintedImage(const QImage& image, const QColor& color);
QImage tintedGradientImage(const QImage& image, const QColor& color);

}  // namespace ov::ui
