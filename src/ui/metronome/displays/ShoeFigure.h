#pragma once

#include <QPointF>
#include <QRectF>

#include "ui/metronome/displays/AnimatedBeat.h"
#include "ui/metronome/displays/BeatPictureCache.h"
#include "ui/metronome/displays/TurnedPictures.h"

class QPainter;

namespace ov::ui {

/// The tapping shoe (or two) on its floor. The shoe turns about its toe or heel; its turns are drawn once and
/// kept, so that a frame only places a picture.
class ShoeFigure {
public:
    /// The shoe's picture in a plot of W × H, and the points of its toe and heel that it turns about.
    struct Place {
        QRectF frame;
        QPointF anchor1, anchor2;
    };
    static Place place(double W, double H, const BeatFigureOptions& options);

    /// Makes the turns of the coming taps, a few at a time, while the shoe stands still; true once none is left to
    /// make now (or none can be: no shoe to turn).
    bool prepareTurns(const FigureFrame& f, const BeatFigureOptions& options, const BeatPictureCache& pictures,
                      double ratio);
    void paint(QPainter& p, const FigureFrame& f, const BeatMotion& motion, const BeatFigureOptions& options,
               const BeatPictureCache& pictures, double ratio);
    /// Lets the kept turns go (the figure left the screen).
    void clear() { m_turned.clear(); }

private:
    TurnedPictures m_turned;
};

}  // namespace ov::ui
