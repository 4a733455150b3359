#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <deque>
#include <vector>

class QPainter;

namespace ov::ui {

/// Draws a trace whose x never decreases (a pitch over time) as a band `width` thick, measured upright, one
/// column of device pixels at a time: each column is filled from the highest to the lowest point that the trace
/// passes in it, widened by half the width either way, with the end pixels shaded by how much of them it covers.
/// The same columns fill the area between two such curves (a waveform's envelope) and draw dashed traces.
///
/// The painter's own stroke or fill of such a shape costs about its outline's length, and more where many edges
/// share a row (a long flat envelope, a row of dashes): for a vibrato drawn over tens of seconds (a zigzag a
/// hundred pixels tall every few columns) several milliseconds a frame. This costs a few rectangles a column, and
/// neighbouring columns that cover the same rows become one rectangle. Keeps its buffers between frames. Main
/// thread only.
///
/// The columns' cores are handed to the painter as rectangles of whole rows: the painter's cost of a rectangle
/// grows with its rows, so a thousand columns of a tall envelope are a few hundred rectangles of a row or more,
/// each as wide as the columns that share those rows.
class ColumnStroke {
public:
    /// Draws the points [first, first + count) joined in order, in `colour`, through the painter's transform.
    void draw(QPainter& painter, const QPointF* points, std::size_t count, double width, const QColor& colour);

    /// Dashes along the same trace: `on` and `off` are lengths along it in the painter's units, the pattern
    /// starting `offset` into its period. A column that a dash covers only partly is shaded by that part.
    void drawDashed(QPainter& painter, const QPointF* points, std::size_t count, double width, const QColor& colour,
                    double on, double off, double offset);

    /// Fills between `upper` and `lower`, which share their x (never decreasing): each column from the highest
    /// to the lowest point that either curve passes in it.
    void fill(QPainter& painter, const QPointF* upper, const QPointF* lower, std::size_t count, const QColor& colour);

    /// Between these, draws share one set-up of the painter (about a microsecond a draw, which a trace of a few
    /// hundred coloured stretches notices). Meanwhile the painter draws in device pixels, and whatever else is
    /// drawn on it must be mapped through `device()`; draws stay in their order.
    void beginBatch(QPainter& painter);
    void endBatch(QPainter& painter);
    /// The painter's device transform as the batch began.
    const QTransform& device() const { return m_batchDevice; }

    /// Shades of the end pixels: coverage is rounded to eighths.
    static constexpr int kShades = 8;

private:
    void begin(QPainter& painter, const QPointF* points, std::size_t count);
    QTransform deviceOf(const QPainter& painter) const;
    static void setUp(QPainter& painter);
    /// Adds the columns that the device segment a → b passes, each spanning its part of the segment widened by
    /// `half` either way, shaded by `weight` (the share of the column a dash covers).
    void segment(const QPointF& a, const QPointF& b, double half, double weight = 1.0);
    void span(int column, double top, double bottom, double weight = 1.0);
    void flush();
    void paint(QPainter& painter, const QColor& colour);
    static void add(std::vector<QRectF>& rects, const QRectF& r);
    /// Rows [top, bottom) of a column are filled in full; they join the bands of the columns before.
    void core(int column, int top, int bottom);
    /// Ends the bands above `top` or below `bottom` (all of them by default) at `column`.
    void closeBands(int column, int top = 0, int bottom = 0);

    /// Rows [top, bottom) filled in every column from `from` on.
    struct Band {
        int top, bottom, from;
    };

    int m_column = 0;
    double m_top = 0, m_bottom = 0, m_weight = 1;
    bool m_open = false;
    std::vector<QRectF> m_core;
    std::array<std::vector<QRectF>, kShades> m_edges;
    std::vector<QPointF> m_device, m_lower;
    std::vector<QPointF> m_pixels;  ///< single end pixels of one shade, as the painter is handed them
    std::vector<QRectF> m_rects;    ///< the rest of that shade
    std::deque<Band> m_bands;       ///< top to bottom, each ending where the next begins
    int m_coreColumn = 0;           ///< the last column with a core
    bool m_batched = false;
    QTransform m_batchDevice;
};

}  // namespace ov::ui
