/*
 * Strokes the pitch trace from the stretches that PitchTraceWalk has prepared, so the walk must
 * have run for the frame first. mark() keys each stretch and paint() draws it, plain, dotted or
 * with a gradient. All strokes of a paint share one batch of `m_columns`, opened before the first
 * and closed after the last. How finely a stretch is marked follows how it is drawn: plain ones by
 * edge, the others as a whole.
 */
#include "ui/common/plot/staff/StaffLayerSet.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "app/media/PlotFeed.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/plot/ColumnStroke.h"
#include "ui/common/plot/KeptPicture.h"
#include "ui/common/plot/StaffPlotStyle.h"
#include "ui/common/plot/staff/PitchTraceWalk.h"
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

using namespace staffdraw;

class PitchTraceLayer final : public PlotLayer {
public:
    // Both references are kept, so the settings and the walk must outlive the layer.
    PitchTraceLayer(const StaffSettings& s, const PitchTraceWalk& trace) : m_s(s), m_trace(trace) {}

    /// A mark for each stretch that the walk found.
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        if (!m_s.showPitch) return;
        for (const TraceStroke& st : m_trace.strokes())
            markStroke(f, st, marks);
    }

    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_s.showPitch) return;
        m_columns.beginBatch(p);
        for (const TraceStroke& st : m_trace.strokes())
            paintStroke(p, f, st);
        m_columns.endBatch(p);
        // The strokes leave antialiasing off when the batch ends with a gradient, so it is turned
        // on for whatever is painted next.
        p.setRenderHint(QPainter::Antialiasing, true);
    }

private:
    /// A point's part of a key: its place on the source, or the right margin's x.
    static void addPoint(PixelKey& key, const PlotFrame& f, const TraceStroke& s, std::size_t k) {
        // A plotted point has a whole number here, such as 12.0. A fraction such as 87.5 comes
        // from the line's end at the right margin, which has no place on the source, so its x on
        // the plot is used.
        const double at = s.at[k];
        if (at == std::floor(at))
            key.add(placeOf(f, at));
        else
            key.add(true).add(s.poly[static_cast<int>(k)].x());
        key.add(s.poly[static_cast<int>(k)].y());
    }

    /// A plain stretch is drawn column by column, each column from the edges that pass it alone; the dots of a
    /// dotted stretch and the gradient of a staff's stroke depend on all of it.
    void markStroke(const PlotFrame& f, const TraceStroke& s, PictureMarks& marks) const {
        const std::size_t n = static_cast<std::size_t>(s.poly.size());
        if (n == 0) return;
        const double spill = s.width + 1;
        PixelKey style;
        style.add(static_cast<int>(s.kind)).add(s.colour).add(s.width);
        // A single point has no edge to mark, so it takes the whole-stretch way too.
        if (s.kind != TraceStroke::Kind::Plain || n == 1) {
            PixelKey key = style;
            key.add(s.phase).add(static_cast<int>(s.cat)).add(s.sharp).add(s.sign);
            for (std::size_t k = 0; k < n; ++k)
                addPoint(key, f, s, k);
            double x0 = s.poly[0].x(), x1 = x0;
            for (const QPointF& q : s.poly)
                x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
            marks.add(x0, x1, key.value(), spill);
            return;
        }
        for (std::size_t k = 0; k + 1 < n; ++k) {
            PixelKey key = style;
            const QPointF &a = s.poly[static_cast<int>(k)], &b = s.poly[static_cast<int>(k) + 1];
            // The key leaves out both ends' places, so a held line that grows by a point keeps its
            // key.
            if (a.y() == b.y()) {
                // A level stretch (a held reading) looks alike wherever it ends.
                key.add(a.y());
                marks.addLevel(a.x(), b.x(), key.value(), spill);
                continue;
            }
            addPoint(key, f, s, k);
            addPoint(key, f, s, k + 1);
            marks.add(a.x(), b.x(), key.value(), spill);
        }
    }

    void paintStroke(QPainter& p, const PlotFrame& f, const TraceStroke& s) {
        const auto n = static_cast<std::size_t>(s.poly.size());
        if (n == 0) return;
        const double margin = s.width + 3;
        // Tests the first and last points alone, which relies on a stretch running from left to
        // right.
        if (!f.meets(s.poly.front().x(), s.poly.back().x(), margin)) return;
        if (s.kind == TraceStroke::Kind::Dotted) {
            m_columns.drawDashed(p, s.poly.constData(), n, s.width, s.colour, 0.6 * s.width, 1.2 * s.width, s.phase);
            return;
        }
        if (s.kind == TraceStroke::Kind::Gradient) {
            const StaffPlotStyle& st = *m_s.style;
            const bool light = f.lightTheme;
            const bool staffLike = m_s.staffMode || m_s.size == PitchPlotSize::Bar;
            QPen pen(s.colour, s.width);
            pen.setJoinStyle(staffLike ? Qt::MiterJoin : Qt::RoundJoin);
            pen.setCapStyle(staffLike ? Qt::FlatCap : Qt::RoundCap);
            // The painter draws in device pixels while the columns' batch lasts.
            QPainterPath path;
            // The points are mapped by hand for this reason, and the width must be scaled to
            // match. With a plain scale of 2 the hypotenuse is 2, so a width of 2 becomes 4.
            path.addPolygon(m_columns.device().map(s.poly));
            pen.setWidthF(s.width * std::hypot(m_columns.device().m12(), m_columns.device().m22()));
            QPainterPathStroker stroker(pen);
            const QPainterPath outline = stroker.createStroke(path);
            // The gradient spans the outline's own height, so each stretch shows the full range of
            // colours however tall it is.
            const QRectF b = outline.boundingRect();
            const auto& stops = (s.cat == Category::Out ? (s.sharp ? st.staffOutTuneSharp : st.staffOutTune)
                                                        : (s.sharp ? st.staffFarOutTuneSharp : st.staffFarOutTune))
                                    .pick(light);
            // A stretch below its target runs the same stops from bottom to top, mirrored against
            // one above it.
            const QLinearGradient g = s.sign < 0 ? StaffPlotStyle::gradient(stops, b.bottom(), b.top())
                                                 : StaffPlotStyle::gradient(stops, b.top(), b.bottom());
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(outline, g);
            // Switched off again before the batch goes on to the next stroke.
            p.setRenderHint(QPainter::Antialiasing, false);
            return;
        }
        // The points a little beyond the paint span are enough.
        std::size_t from = 0, to = n;
        if (!f.paintsAll()) {
            // Keeps one point beyond each edge, so the line crossing the edge is drawn in full.
            // With `paintFrom` 100 and a margin of 5, points at 80, 90 and 97 start the stroke at
            // 90. The tests against `to` and `from` leave at least one point.
            while (from + 1 < to && s.poly[static_cast<int>(from) + 1].x() < f.paintFrom - margin)
                ++from;
            while (to > from + 1 && s.poly[static_cast<int>(to) - 2].x() > f.paintTo + margin)
                --to;
        }
        m_columns.draw(p, s.poly.constData() + from, to - from, s.width, s.colour);
    }

    const StaffSettings& m_s;
    const PitchTraceWalk& m_trace;
    ColumnStroke m_columns;
};

}  // namespace

std::unique_ptr<PlotLayer> makePitchTraceLayer(const StaffSettings& settings, const PitchTraceWalk& trace) {
    return std::make_unique<PitchTraceLayer>(settings, trace);
}

}  // namespace ov::ui
