#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "ui/metronome/displays/AnimatedBeat.h"
#include "ui/metronome/displays/BeatPictureCache.h"

class QColor;
class QPainter;

namespace ov::ui {

/// The display's state that a figure is painted in.
struct BeatLook {
    const BeatMotion& motion;
    const BeatFigureOptions& options;
    BeatFigure figure;
    bool idle;
    double sleepAlpha;  ///< how far the sleeping face has faded in
    double ratio;       ///< device pixels a point
};

/// The figures of the beat display drawn from shapes and poses: the plate under them, the face (awake, or asleep
/// where each figure puts it), the boxes, wipers, paddles, bouncer, pendulum and whip. The shoe, the hands and the
/// timer frame have painters of their own.
class BeatFigurePainter {
public:
    explicit BeatFigurePainter(const BeatPictureCache& pictures) : m_pictures(pictures) {}

    /// Lays out the face for the plot.
    void layOut(const QRectF& plot);

    void paintPlate(QPainter& p);
    void paintBasicFace(QPainter& p, const BeatLook& look) const;
    void paintSleepingFace(QPainter& p, const BeatLook& look) const;
    /// The box of the boxes figure at rest.
    void paintRestingBox(QPainter& p) const;
    void paintBoxes(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const;
    void paintWiper(QPainter& p, const FigureFrame& f, const QColor& c) const;
    /// The marks of the subdivisions along the wiper's way.
    void paintLegend(QPainter& p, const BeatLook& look) const;
    void paintSmileWiper(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const;
    void paintBouncer(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const;
    void paintPendulum(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const;
    void paintWhip(QPainter& p, const FigureFrame& f, const QColor& c, const BeatLook& look) const;

private:
    void paintFace(QPainter& p, const FacePose& pose, const QColor& disc, const BeatMotion& motion) const;

    const BeatPictureCache& m_pictures;
    QRectF m_plot;
    QRectF m_faceSquare;
    QPainterPath m_smile;
    QPointF m_eyes[2];
    QPainterPath m_plateCorners;
    QSizeF m_plateCornersFor;
};

}  // namespace ov::ui
