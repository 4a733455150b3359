#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace ov::ui::beatpictures {

/// The pictures of the animated beat display, drawn as vectors into a rectangle. Their width-to-height ratios
/// decide how the display sizes them.
inline constexpr double kShoeAspect = 1.55;  ///< a shoe seen from the side, toe to the left
inline constexpr double kPalmAspect = 0.78;  ///< an open left hand, palm to the viewer
inline constexpr double kBackAspect = 0.78;  ///< the back of a right hand

/// A sleeping face: closed eyes, a small mouth and a few z's.
void paintSleepingFace(QPainter& p, const QRectF& r);
/// A shoe with its toe to the left; `blue` gives the coloured picture, else the plain one.
void paintShoe(QPainter& p, const QRectF& r, bool blue);
/// The palm of an open left hand, lit (in the flash colour) or at rest.
void paintPalm(QPainter& p, const QRectF& r, bool lit);
/// The back of a right hand, awake or asleep.
void paintHandBack(QPainter& p, const QRectF& r, bool asleep);

}  // namespace ov::ui::beatpictures
