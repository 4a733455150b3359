#pragma once

#include <QPainterPath>

#include "ui/metronome/displays/AnimatedBeat.h"

class QColor;
class QPainter;

namespace ov::ui {

/// The practice timer's frame round the beat display: a line that drains clockwise as the time runs out. It keeps
/// the corner pieces it lays the line down with for the width and radius in use.
class TimerFramePainter {
public:
    /// `elapsed` and `limit` in seconds (a limit of 0 for none).
    void paint(QPainter& p, const FigureFrame& f, const QColor& c, double elapsed, double limit);

private:
    void prepareCorners(double width, double radius);

    QPainterPath m_corners[4];  // about their centres
    double m_width = -1, m_radius = -1;
};

}  // namespace ov::ui
