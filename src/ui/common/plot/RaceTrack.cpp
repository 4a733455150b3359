#include "ui/common/plot/RaceTrack.h"

#include <QPolygonF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {
/// Strength of the perspective: the eye stands this far (in points) in front of the plot.
constexpr double kEyeDistance = 250.0;
/// How far the track is pushed back, as a share of its length: larger is nearer.
constexpr double kDepthTablet = 3400.0, kDepthPhone = 4000.0;
constexpr double kMargin = 4.0;
/// A narrow plot would tip over: the tilt stops short of that, and the nearest end is never magnified more
/// than about three times.
constexpr double kMaxTilt = 1.2, kNearestDepth = 0.35;
}  // namespace

QTransform raceTrackTransform(QSizeF size, bool tablet) {
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0)) return {};
    const double aspect = w / h;
    const double depth = tablet ? kDepthTablet : kDepthPhone;
    double tilt = std::min((1.0 / aspect) * std::numbers::pi / 4.0, kMaxTilt);
    // About the centre: a shift of h/2 across, a quarter turn, the track moved back by its length, then tilted
    // about the horizontal axis and seen from the eye. Along the track (the plot's x) it lies at
    // t = x + h/2 - (w * w / depth / aspect) - w/2; across it (the plot's y) at -y. The tilt gives the point a
    // depth of t sin(tilt), which divides both.
    const double shift = h / 2 - (w * (w / depth) / aspect) - w / 2;
    const double nearest = w / 2 + shift;
    if (nearest > 0) tilt = std::min(tilt, std::asin(std::min(1.0, (1.0 - kNearestDepth) * kEyeDistance / nearest)));
    const double c = std::cos(tilt), s = std::sin(tilt);
    const double cx = w / 2, cy = h / 2;
    // Screen x = -(v - cy) / d, screen y = c (u - cx + shift) / d, d = 1 - s (u - cx + shift) / eye.
    const double m13 = -s / kEyeDistance;
    const double m33 = 1.0 + s * (cx - shift) / kEyeDistance;
    const QTransform projection(0.0, c, m13,     //
                                -1.0, 0.0, 0.0,  //
                                cy, c * (shift - cx), m33);
    // Fit the seen track into the view, keeping its shape.
    const QRectF seen = projection.map(QPolygonF(QRectF(0, 0, w, h))).boundingRect();
    if (!(seen.width() > 0) || !(seen.height() > 0)) return {};
    const double scale = std::min((w - 2 * kMargin) / seen.width(), (h - 2 * kMargin) / seen.height());
    QTransform fit;
    fit.translate(cx, cy);
    fit.scale(scale, scale);
    fit.translate(-seen.center().x(), -seen.center().y());
    return projection * fit;
}

}  // namespace ov::ui
