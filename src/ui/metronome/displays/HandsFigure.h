#pragma once

#include <QRectF>
#include <QTransform>

#include "ui/metronome/displays/AnimatedBeat.h"
#include "ui/metronome/displays/BeatPictureCache.h"
#include "ui/metronome/displays/TurnedPictures.h"

class QPainter;

namespace ov::ui {

/// The clapping hands: an open palm, and the back of a hand raised and brought down on the beat. The raised
/// hand's poses (and the turned palm) are drawn once and kept.
class HandsFigure {
public:
    /// The hands' pictures in a plot of W × H, and the palm's transform (a mirror when the hands are swapped).
    struct Place {
        QRectF palm, back;
        QTransform palmTransform;
    };
    static Place place(double W, double H, const BeatFigureOptions& options);

    /// Makes a few of the poses while the hands stand still; true once none is left to make now.
    bool preparePoses(const FigureFrame& f, double tempo, const BeatFigureOptions& options,
                      const BeatPictureCache& pictures, double ratio);
    void paint(QPainter& p, const FigureFrame& f, double tempo, const BeatFigureOptions& options,
               const BeatPictureCache& pictures, double ratio);
    /// Lets the kept poses go (the figure left the screen, or the size changed).
    void clear() { m_posed.clear(); }

private:
    /// The steps of the hump that the raised hand's turn, scale and tilt follow.
    static constexpr int kPoseSteps = 32;
    static QTransform backTransform(const HandsPose& pose, const QRectF& back);

    TurnedPictures m_posed;
};

}  // namespace ov::ui
