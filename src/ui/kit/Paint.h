#pragma once

#include "ui/kit/Animation.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <random>

class QPainter;

namespace ov::ui::paint {

/// A ring segment between `inner` and `outer` radius from `startDeg` sweeping `spanDeg` (clockwise on screen,
/// 0 at twelve o'clock), for activity rings, dials and wheels.
QPainterPath ringSegment(QPointF centre, double inner, double outer, double startDeg, double spanDeg);
/// A soft radial glow, full colour at the centre and clear at `radius`.
QBrush glow(QPointF centre, double radius, const QColor& colour);

/// The raster painter hands each blend of 96 rows or more (a tall translucent, gradient or antialiased fill) to
/// its thread pool in parts and waits for them all; on a busy machine the wait for the pool's threads, not the
/// fill, is most of such a fill's cost. Filled in bands of fewer device rows, the same rectangle stays on this
/// thread, on the same pixels. Falls back to one fill when the painter turns or shears.
void fillRectInBands(QPainter& painter, const QRectF& rect, const QBrush& brush);
/// The same for a picture drawn unscaled at `at` (its pixel ratio that of the painter's device): it is laid on in
/// bands of its rows.
void drawImageInBands(QPainter& painter, const QPointF& at, const QImage& image);

}  // namespace ov::ui::paint

namespace ov::ui {

/// A burst of particles flying out from a point and fading, drawn over a widget's parent (a celebration on a
/// good result). It is transparent to the mouse, runs on the display link and deletes itself when done.
class ParticleBurst : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int count = 36;
        double speed = 260;  // px/s
        double seconds = 0.9;
        double size = 6;
        QList<QColor> colours;  // empty: the accent colour
        unsigned seed = 1;
    };
    /// Starts a burst at `centre` in `over`'s coordinates.
    static ParticleBurst* start(QWidget* over, QPointF centre, Options options);
    static ParticleBurst* start(QWidget* over, QPointF centre) { return start(over, centre, Options{}); }
    int liveParticles() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ParticleBurst(QWidget* over, QPointF centre, Options options);
    struct Particle {
        QPointF pos, vel;
        QColor colour;
    };
    void step(double now);
    Options m_options;
    QList<Particle> m_particles;
    double m_start = 0, m_last = 0, m_age = 0;
    DisplayLink::Subscription m_link;
};

}  // namespace ov::ui
