#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <array>
#include <vector>

class QPainter;

namespace ov::ui {

/// Draws a trace whose x never decreases (a pitch over time) as a band `width` thick, measured upright, one
/// column of device pixels at a time: each column is filled from the highest to the lowest point that the trace
/// passes in it, widened by half the width either way, with the end pixels shaded by how much of them it covers.
///
/// The painter's own stroke of such a trace costs about its outline's length, which for a vibrato drawn over tens
/// of seconds (a zigzag a hundred pixels tall every few columns) is several milliseconds a frame; this costs a few
/// rectangles a column. Keeps its buffers between frames. Main thread only.
class ColumnStroke {
public:
    /// Draws the points [first, first + count) joined in order, in `colour`, through the painter's transform.
    void draw(QPainter& painter, const QPointF* points, std::size_t count, double width, const QColor& colour);

    /// Shades of the end pixels: coverage is rounded to eighths.
    static constexpr int kShades = 8;

private:
    void span(int column, double top, double bottom);
    void flush();

    int m_column = 0;
    double m_top = 0, m_bottom = 0;
    bool m_open = false;
    std::vector<QRectF> m_core;
    std::array<std::vector<QRectF>, kShades> m_edges;
    std::vector<QPointF> m_device;
};

}  // namespace ov::ui
