#pragma once

#include <QColor>
#include <QPointF>
#include <QPolygonF>

#include <vector>

#include "ui/common/plot/PlotLayer.h"
#include "ui/common/plot/staff/StaffDrawing.h"

namespace ov::ui {

struct StaffSettings;

/// One stretch of the pitch trace as it is stroked, with the places of its points on the source (or, for a point
/// between places, the right margin's, its own x).
struct TraceStroke {
    /// How a stretch is drawn.
    enum class Kind { Plain, Dotted, Gradient };
    Kind kind = Kind::Plain;
    QPolygonF poly;
    std::vector<double> at;  ///< each point's x in plotted points
    QColor colour;
    double width = 2, phase = 0;
    staffdraw::Category cat = staffdraw::Category::InTune;
    bool sharp = false;
    int sign = 1;
};

/// Walks a frame's plotted points once: the note events and the trace's colour for the layers, and the stretches
/// the trace layer strokes. Reads `settings` as the plot last filled it, for as long as it lives.
class PitchTraceWalk {
public:
    explicit PitchTraceWalk(const StaffSettings& settings) : m_s(settings) {}
    /// Walks `f`'s points (its levels already gathered), writing the events and the colour into `out`.
    void walk(const PlotFrame& f, PlotDerived& out);
    const std::vector<TraceStroke>& strokes() const { return m_strokes; }

private:
    /// One plotted point with a pitch reading.
    struct TracePoint {
        int i = 0;
        double time = 0;
        float pitch = 0;    ///< 0: no pitch
        double target = 0;  ///< the tempered note it is read against
        double d = 0;       ///< its deviation from the target, in semitones
        double y = 0;       ///< its vertical value on the plot
        staffdraw::Category cat = staffdraw::Category::NoPitch;
        bool noteChange = false;  ///< its rounded note differs from the previous point's
    };

    /// What the walk over the points carries from one to the next.
    struct Walk {
        float prevP = 0;
        staffdraw::Category prevCat = staffdraw::Category::InTune;
        bool havePrev = false;
        double lastY = 0;
        bool pending = false;  ///< a flush waits for the segment's next point
        bool cut = false;      ///< and the next segment starts empty
        // Note events: the current event's note, the candidate for the next, the running mean of the current.
        float eventNote = 0;
        int candIndex = -1;
        double candTime = 0;
        double meanW = 0, mean = 0;
        // Where the current stretch without pitch began.
        int restIndex = 0;
        double restTime = 0;
        double lastTime = 0;
        int lastIndex = -1;
        // The last of a run of repeated readings, which were not added: the run's line reaches it.
        int held = -1;
        double heldY = 0;
    };

    void beginTrace(const PlotFrame& f);
    bool readPoint(int i, TracePoint& pt) const;
    void trackNoteEvents(std::vector<StaffNoteEvent>& events, const TracePoint& pt);
    void addToSegments(const TracePoint& pt);
    void passPoint(const TracePoint& pt);
    void finishTrace(const PlotFrame& f);
    double value(float pitch, double d, double target, bool mode0, bool bar) const;
    void flush(staffdraw::Category cat, int atIndex);

    const StaffSettings& m_s;
    std::vector<TraceStroke> m_strokes;
    const PlotFrame* m_frame = nullptr;
    std::vector<QPointF> m_points;
    QPointF m_lastPoint;
    double m_width = 2, m_raw = 2, m_finalPhase = 0;
    int m_sign = 1, m_flushed = 0;
    QColor m_lastColour;
    bool m_mode0 = true, m_bar = false;
    Walk m_walk;
};

}  // namespace ov::ui
