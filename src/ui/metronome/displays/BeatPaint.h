#pragma once

#include <QColor>
#include <QPointF>
#include <QTransform>

#include <numbers>

class QMatrix4x4;
class QPainter;
class QRectF;

/// What the beat display's figures paint with: their colours and the transforms and fills they share.
namespace ov::ui::beatpaint {

inline constexpr double kPi = std::numbers::pi;

extern const QColor kFlashColor;   ///< the beat while it flashes
extern const QColor kBasicColor;   ///< figures at rest, the beat between flashes
extern const QColor kDiscAwake;    ///< the face while running
extern const QColor kDiscAsleep;   ///< the face while stopped
extern const QColor kActiveColor;  ///< the shoes' floor on the beat
extern const QColor kIdleColor;
extern const QColor kShadow;

inline constexpr double kBoxRadius = 6;
inline constexpr double kPaddleRadius = 4;

/// p ↦ centre + ops(p − centre), as a layer transforms about its anchor.
template <typename Ops>
QTransform about(QPointF centre, Ops ops) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    ops(t);
    t.translate(-centre.x(), -centre.y());
    return t;
}

/// A layer's 3-D transform about its anchor, seen flat (no perspective).
QTransform about3d(QPointF anchor, const QMatrix4x4& m);

inline double deg(double rad) { return rad * 180.0 / kPi; }

QColor withAlpha(QColor c, double a);

/// Fills a rounded rectangle as a layer with a 1 px stroke of its fill colour looks (half a pixel larger).
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c, double opacity);

}  // namespace ov::ui::beatpaint
