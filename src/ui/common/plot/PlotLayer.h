#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <limits>
#include <memory>
#include <vector>

#include "ui/common/plot/TimeAxis.h"

class QPainter;

namespace ov {
struct PlotSnapshot;
struct PeakSeries;
}  // namespace ov

namespace ov::ui {

class PictureMarks;

/// One note that the pitch trace found in the shown history, for the labels and the staff's note waveforms.
struct StaffNoteEvent {
    int index = 0;           ///< plotted point where it starts
    double startTime = 0.0;  ///< seconds, the history's time base
    float note = 0.0f;       ///< mean note number; −1 for a rest
    float duration = 0.0f;   ///< seconds to its latest point; 0 for a rest
};

/// What is found in a frame's data before any layer paints it, once a frame, so that no layer depends on another
/// having run: the gathered levels of the plotted points and the notes the pitch trace reads.
struct PlotDerived {
    /// The plot's levels and point times hold this frame's points.
    bool levelsGathered = false;
    /// The notes of the shown history, for the labels, the staff's note waveforms and the live marker.
    std::vector<StaffNoteEvent> events;
    QColor traceColour;  ///< colour of the trace's last stroke
};

/// What the layers of a plot read while they paint one frame: the data, the window through the axis and the
/// frame's geometry, filled by the plot, and what was derived from the data before the layers run. The layers only
/// read it, so their order decides only what lies over what.
struct PlotFrame {
    QSizeF size;                         ///< the plot's bounds
    const PlotSnapshot* data = nullptr;  ///< never null while painting
    const PeakSeries* peaks = nullptr;   ///< the ring shown (live or history); null while a recording is shown
    bool recording = false;              ///< a recording's caches are shown
    PlotWindow window;
    bool frozen = false;
    bool lightTheme = false;
    double dpr = 1.0;  ///< device pixels per unit of the plot

    // Geometry, in the plot's pixels (y down).
    double midY = 0;             ///< floor(H / 2)
    double yOffset = 0;          ///< vertical offset of the box and the waveform
    double boxHeight = 0;        ///< height of the pitch box
    double labelHeight = 0;      ///< height that places the labels under the notes
    double boxTop = 0;           ///< unclamped
    double boxBottom = 0;        ///< unclamped
    double topBoxY = 0;          ///< clamped top of the data area
    double bottomBoxY = 0;       ///< top of the footer strip
    double loopRectYBottom = 0;  ///< bottom of the loop bar
    double headerHeight = 0;
    double squeeze = 1;   ///< (H − 2 × inset) / H: vertical compression of a mirrored waveform
    double plotLeft = 0;  ///< inset + lead-in

    // The plot's buffers of gathered peaks: entry 0 is (0, 0), entry i + 1 plotted point i, then the closing
    // (plotBins + 1, 0); levels run 0 .. 1 (dB already mapped). Times of each point; 0 where none is known.
    std::vector<QPointF>* levels = nullptr;
    std::vector<double>* pointTimes = nullptr;
    bool magnitude = false;  ///< one-sided levels (single samples): no mirrored shape

    /// While a kept picture repaints some of its columns, the span of x they cover: the painter is clipped to it,
    /// and a layer may leave out what lies wholly outside. Unbounded otherwise.
    double paintFrom = -std::numeric_limits<double>::infinity();
    double paintTo = std::numeric_limits<double>::infinity();
    bool paintsAll() const { return paintFrom == -std::numeric_limits<double>::infinity(); }
    /// Whether [x0, x1], widened by `spill`, meets the paint span.
    bool meets(double x0, double x1, double spill = 0.0) const {
        return x1 + spill >= paintFrom && x0 - spill <= paintTo;
    }

    /// What was derived from the data for this frame; never null while painting.
    const PlotDerived* derived = nullptr;
};

/// One kind of data painted through the axis: waveform, pitch trace, staff, beat marks, loop range, playhead.
/// A plot is a stack of them, painted bottom first. Layers keep no state between frames beyond their buffers.
class PlotLayer {
public:
    virtual ~PlotLayer() = default;
    virtual void paint(QPainter& painter, const PlotFrame& frame) = 0;
    /// In a kept picture, called once a frame before any paint: notes what the layer will draw, as `paint` may
    /// then run for a few spans of columns or not at all.
    virtual void mark(const PlotFrame& /*frame*/, PictureMarks& /*marks*/) {}
};

/// Layers in painting order.
class LayerStack {
public:
    void add(std::unique_ptr<PlotLayer> layer) { m_layers.push_back(std::move(layer)); }
    void paint(QPainter& painter, const PlotFrame& frame) {
        for (auto& layer : m_layers)
            layer->paint(painter, frame);
    }

private:
    std::vector<std::unique_ptr<PlotLayer>> m_layers;
};

}  // namespace ov::ui
