/*
 * Renders a gradient that sweeps around the centre of an image, pixel by pixel, and offers helpers
 * that fade or tint images. The widget keeps colours, locations and a start angle; each setter
 * asks for a repaint, and painting renders the gradient afresh and rotates it into place.
 */
#include "ui/controls/AngleGradient.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace ov::ui {

namespace {

struct Packed {
    int r, g, b, a;
};

Packed pack(const QColor& c) {
    // An invalid colour counts as fully transparent.
    if (!c.isValid()) return {0, 0, 0, 0};
    return {int(c.redF() * 255), int(c.greenF() * 255), int(c.blueF() * 255), int(c.alphaF() * 255)};
}

}  // namespace

QImage angleGradientImage(QSize size, const QList<QColor>& colors, const QList<double>& locations) {
    const int w = std::max(0, size.width()), h = std::max(0, size.height());
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int n = int(colors.size()), m = int(locations.size());
    // Without locations the colours are spread evenly; with them there must be one for each
    // colour. Any other count, or no colours, gives a clear image.
    if (n == 0 || (m != 0 && m != n) || w == 0 || h == 0) return image;
    QList<Packed> packed;
    for (const QColor& c : colors)
        packed.append(pack(c));
    const bool useLocations = m > 0;
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < h; ++i) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(i));
        for (int j = 0; j < w; ++j) {
            const float y = float(i) - float(h) / 2, x = float(j) - float(w) / 2;
            float a = std::atan2(y, x);
            // `atan2` gives negative angles for the upper half; adding a turn makes `t` run from 0
            // at the right, clockwise on screen, towards 1.
            if (y < 0) a += kTwoPi;
            const float t = a / kTwoPi;
            int k = 0, k2 = 0;
            float frac = 0;
            if (!useLocations) {
                // Three colours at `t` 0.75 give `f` 1.5, halfway between the second and third.
                // The last colour doesn't blend back into the first, so a smooth seam needs both
                // to be equal.
                const float f = float(n - 1) * t;
                k = int(f);
                k2 = std::min(k + 1, n - 1);
                frac = f - float(k);
            } else {
                k = 0;  // below the first location: the first colour
                // Searching from the end finds the last location not above `t`, so locations must
                // ascend. Two equal locations make a hard edge.
                for (int q = m - 1; q >= 0; --q)
                    if (locations[q] <= t) {
                        k = q;
                        break;
                    }
                k2 = std::min(k + 1, m - 1);
                const double d = locations[k2] - locations[k];
                // Past the last location `k2` equals `k`, so the distance is 0 and the last colour
                // holds. Below the first, the fraction is negative and is clamped to 0.
                frac = d > 0 ? float((t - locations[k]) / d) : 0.0f;
                frac = std::clamp(frac, 0.0f, 1.0f);
            }
            const Packed& c0 = packed[k];
            const Packed& c1 = packed[k2];
            const int A = int(float(c0.a) + frac * float(c1.a - c0.a));
            const float s = float(double(A) / 255.0);
            // Blends the plain channel first and then multiplies by alpha, as the premultiplied
            // format needs: 200 at alpha 127 is stored as 99.
            const auto ch = [&](int v0, int v1) { return int(float(int(float(v0) + frac * float(v1 - v0))) * s); };
            line[j] = qRgba(ch(c0.r, c1.r), ch(c0.g, c1.g), ch(c0.b, c1.b), A);
        }
    }
    return image;
}

AngleGradientWidget::AngleGradientWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AngleGradientWidget::setColors(const QList<QColor>& colors) {
    m_colors = colors;
    update();
}

void AngleGradientWidget::setLocations(const QList<double>& locations) {
    m_locations = locations;
    update();
}

void AngleGradientWidget::setStartAngle(double radians) {
    m_startAngle = radians;
    update();
}

void AngleGradientWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The diagonal is the side of the square: a 300 by 400 widget needs 500.
    const double side = std::hypot(width(), height());  // covers the rectangle at any rotation
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_startAngle * 180.0 / std::numbers::pi);
    const qreal dpr = devicePixelRatioF();
    // Rendered in device pixels and then marked with the ratio, so it stays sharp on dense screens
    // and still draws at `side`.
    QImage img = angleGradientImage(QSize(int(side * dpr), int(side * dpr)), m_colors, m_locations);
    img.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(-side / 2, -side / 2), img);
}

QImage translucentImage(const QImage& image, double alpha) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Screen over a clear image leaves the source as it is, scaled by `alpha`.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    p.setOpacity(alpha);
    p.drawImage(0, 0, image);
    return out;
}

QImage tintedImage(const QImage& image, const QColor& color, QPainter::CompositionMode mode) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QRect all(QPoint(0, 0), image.size());
    p.fillRect(all, color);
    p.setCompositionMode(mode);
    p.drawImage(all, image);
    // Other modes leave the fill colour outside the image's shape, so a second pass cuts it to the
    // image's alpha. `DestinationIn` has already done so; repeating it would turn alpha 0.5 into
    // 0.25.
    if (mode != QPainter::CompositionMode_DestinationIn) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(all, image);
    }
    return out;
}

QImage tintedImage(const QImage& image, const QColor& color) {
    // Takes just the image's alpha: the result is `color` in its shape.
    return tintedImage(image, color, QPainter::CompositionMode_DestinationIn);
}

QImage tintedGradientImage(const QImage& image, const QColor& color) {
    // Overlay mixes the image's own shades with `color`, so its light and dark parts still show.
    return tintedImage(image, color, QPainter::CompositionMode_Overlay);
}

}  // namespace ov::ui
