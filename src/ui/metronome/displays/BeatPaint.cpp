/*
 * Holds the colours the beat's figures share, and the helpers that turn a 3-D matrix flat, fade a
 * colour and fill a rounded box.
 */
#include "ui/metronome/displays/BeatPaint.h"

#include <QMatrix4x4>
#include <QPainter>

#include <algorithm>

#include "ui/kit/Theme.h"

namespace ov::ui::beatpaint {

const QColor kFlashColor = colors::rgb(0, 1, 0);
const QColor kBasicColor = colors::rgb(0.1, 0.4, 0.8);
const QColor kDiscAwake = colors::rgb(0, 1, 0.2);
const QColor kDiscAsleep = colors::rgb(0, 0.811, 0.811);
const QColor kActiveColor = colors::rgb(0, 1, 0.2);
const QColor kIdleColor = colors::rgb(0.4, 0.4, 0.4);
const QColor kShadow = colors::grey(0.0, 0.35);

// Qt applies the left factor first: the anchor moves to the origin, m acts there, and the anchor
// moves back. The 0 passed to toTransform drops depth without perspective.
QTransform about3d(QPointF anchor, const QMatrix4x4& m) {
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * m.toTransform(0.0f) *
           QTransform::fromTranslate(anchor.x(), anchor.y());
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c, double opacity) {
    // Without this test the half-pixel growth would turn an empty rectangle into a visible dot.
    if (r.width() <= 0 || r.height() <= 0) return;
    const QRectF grown = r.adjusted(-0.5, -0.5, 0.5, 0.5);
    // The radius grows with the edge but stops at half the shorter side: a width of 4 and radius 6
    // give min(6.5, 2.5) = 2.5.
    const double k = std::min({radius + 0.5, grown.width() / 2, grown.height() / 2});
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c, opacity));
    p.drawRoundedRect(grown, k, k);
}

}  // namespace ov::ui::beatpaint
