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
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

using namespace staffdraw;

class PitchTraceLayer final : public PlotLayer {
public:
    explicit PitchTraceLayer(const StaffSettings& s) : m_s(s) {}

    /// Walks the points: the note events, the stretches to stroke and a mark for each.
    void mark(PlotFrame& f, PictureMarks& marks) override {
        f.events.clear();
        m_strokes.clear();
        if (!m_s.showPitch) return;
        beginTrace(f);
        for (int i = 0; i < f.window.plotBins; ++i) {
            TracePoint pt;
            if (!readPoint(i, pt)) {
                m_walk.candIndex = -1;
                m_walk.eventNote = 0;
                continue;
            }
            trackNoteEvents(f, pt);
            addToSegments(pt);
            passPoint(pt);
        }
        finishTrace(f);
        f.traceColour = m_lastColour.isValid() ? m_lastColour : m_s.style->inTune.pick(f.lightTheme);
        for (const Stroke& st : m_strokes)
            markStroke(f, st, marks);
    }

    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_s.showPitch) return;
        m_columns.beginBatch(p);
        for (const Stroke& st : m_strokes)
            paintStroke(p, f, st);
        m_columns.endBatch(p);
        p.setRenderHint(QPainter::Antialiasing, true);
    }

private:
    /// One plotted point with a pitch reading.
    struct TracePoint {
        int i = 0;
        double time = 0;
        float pitch = 0;    ///< 0: no pitch
        double target = 0;  ///< the tempered note it is read against
        double d = 0;       ///< its deviation from the target, in semitones
        double y = 0;       ///< its vertical value on the plot
        Category cat = Category::NoPitch;
        bool noteChange = false;  ///< its rounded note differs from the previous point's
    };

    /// What the walk over the points carries from one to the next.
    struct Walk {
        float prevP = 0;
        Category prevCat = Category::InTune;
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

    /// How a stretch is drawn.
    enum class Kind { Plain, Dotted, Gradient };
    /// One stretch of the trace as it is stroked, with the places of its points on the source (or, for a
    /// point between places, the right margin's, its own x).
    struct Stroke {
        Kind kind = Kind::Plain;
        QPolygonF poly;
        std::vector<double> at;  ///< each point's x in plotted points
        QColor colour;
        double width = 2, phase = 0;
        Category cat = Category::InTune;
        bool sharp = false;
        int sign = 1;
    };

    void beginTrace(PlotFrame& f) {
        m_frame = &f;
        m_width = traceWidth(f, m_s, &m_raw);
        // The trace starts at its first point (not from the left end of the centre line).
        m_points.clear();
        m_flushed = 0;
        m_lastColour = QColor();
        m_mode0 = !m_s.staffMode;
        m_bar = m_s.size == PitchPlotSize::Bar;
        m_sign = 1;
        m_walk = Walk{};
    }

    /// Reads point `i`; false where it has no time or no reading.
    bool readPoint(int i, TracePoint& pt) const {
        const PlotFrame& f = *m_frame;
        float timbre = -1;
        if (!pointTime(f, m_s, i, pt.time) || !pitchAt(f, pt.time, pt.pitch, timbre) || pt.pitch < 0) return false;
        const float pitch = pt.pitch;
        const double tol = m_s.tolerance / 100.0, range = m_s.plotRange / 100.0;
        pt.i = i;
        pt.target = pitch > 0 ? m_s.temper(static_cast<float>(std::nearbyint(pitch))) : 0;
        pt.d = pitch - pt.target;
        pt.cat = pitch == 0                ? Category::NoPitch
                 : std::fabs(pt.d) <= tol  ? Category::InTune
                 : std::fabs(pt.d) < range ? Category::Out
                                           : Category::Far;
        pt.noteChange = m_walk.havePrev && std::nearbyint(pitch) != std::nearbyint(m_walk.prevP);
        pt.y = value(pitch, pt.d, pt.target, m_mode0, m_bar);
        return true;
    }

    /// A note becomes an event once it has lasted `kNewNoteSeconds`; the event's note is the mean of its
    /// readings. Losing the pitch adds a rest.
    void trackNoteEvents(PlotFrame& f, const TracePoint& pt) {
        Walk& w = m_walk;
        const float pitch = pt.pitch;
        const double time = pt.time;
        if (pitch > 0) {
            if (std::nearbyint(pitch) == std::nearbyint(w.eventNote)) {
                if (!f.events.empty() && w.candIndex < 0) {
                    w.meanW += 1;
                    w.mean += (pitch - w.mean) / w.meanW;
                    f.events.back().duration = static_cast<float>(time - f.events.back().startTime);
                    f.events.back().note = static_cast<float>(w.mean);
                }
            } else if (w.candIndex < 0) {
                w.candIndex = pt.i;
                w.candTime = time;
                w.meanW = 0;
                w.mean = 0;
            } else if (time - w.candTime >= kNewNoteSeconds) {
                f.events.push_back({w.candIndex, w.candTime, pitch, static_cast<float>(time - w.candTime)});
                w.meanW = 1;
                w.mean = pitch;
                w.candIndex = -1;
                w.eventNote = pitch;
            }
            return;
        }
        const bool lost = w.havePrev && w.prevP > 0;
        w.candIndex = -1;
        w.meanW = w.mean = 0;
        w.eventNote = 0;
        if (lost) {
            f.events.push_back({pt.i, time, -1.0f, 0.0f});
            w.restIndex = pt.i;
            w.restTime = time;
        }
    }

    /// Adds the point to the open segment, flushing the segment first where the point's note, category or sign
    /// ends it. Repeated readings of one value are joined by one line.
    void addToSegments(const TracePoint& pt) {
        Walk& w = m_walk;
        const int i = pt.i;
        const float pitch = pt.pitch;
        const double y = pt.y;
        const double tol = m_s.tolerance / 100.0;
        bool brk = false;
        if (pt.noteChange) w.pending = w.cut = true;
        if (w.havePrev && m_points.size() > 0) {
            const bool signFlip = pt.cat == w.prevCat && pt.cat != Category::InTune && pt.cat != Category::NoPitch &&
                                  (pt.d < 0) != (m_sign < 0);
            if ((pt.cat != w.prevCat || signFlip) && (!pt.noteChange || w.prevP == 0 || pitch == 0)) {
                brk = true;
                w.pending = true;
                w.cut = false;
            }
        }
        const bool hidden = m_mode0 && !m_s.plotAllPitch && pitch > 0 && std::fabs(pt.d) > tol + 0.01;
        const bool repeated = pitch > 0 && !hidden && w.havePrev && pitch == w.prevP && !brk;
        if (w.held >= 0 && !repeated) {
            m_points.push_back({static_cast<double>(w.held), w.heldY});
            w.held = -1;
        }
        if (repeated) {
            w.held = i;
            w.heldY = y;
        }
        if (hidden) w.pending = w.cut = true;
        if (w.havePrev && pitch == 0 && w.prevP > 0) {
            m_points.push_back({static_cast<double>(i), w.lastY});
            w.pending = true;
        }
        if (w.havePrev && pitch > 0 && w.prevCat == Category::NoPitch && !m_points.empty() && !pt.noteChange) {
            if (m_mode0 && !m_bar && pt.time - w.restTime > kRestToCentreSeconds) {
                m_points.push_back({static_cast<double>(w.restIndex), 0});
                m_points.push_back({static_cast<double>(i), 0});
            }
            m_points.push_back({static_cast<double>(i), y});
        }
        if (w.pending && !m_points.empty()) {
            flush(w.prevCat, i);
            m_sign = pt.d < 0 ? -1 : 1;
            if (w.cut) {
                m_points.clear();
            } else {
                const QPointF carry = m_lastPoint;
                m_points.clear();
                m_points.push_back(carry);
            }
            w.pending = w.cut = false;
        }
        if (pitch > 0 && !hidden && !repeated) {
            if (m_points.empty() || m_points.back() != QPointF(i, y)) m_points.push_back({static_cast<double>(i), y});
        }
    }

    void passPoint(const TracePoint& pt) {
        Walk& w = m_walk;
        w.lastTime = pt.time;
        w.lastIndex = pt.i;
        if (pt.pitch > 0) w.lastY = pt.y;
        w.prevP = pt.pitch;
        w.prevCat = pt.cat;
        w.havePrev = true;
    }

    /// Closes the open segment: a long closing rest drops to the centre line; while live, the line runs on to
    /// the right margin at the live reading.
    void finishTrace(const PlotFrame& f) {
        Walk& w = m_walk;
        if (w.held >= 0) m_points.push_back({static_cast<double>(w.held), w.heldY});
        if (!w.havePrev) return;
        const double sp = f.window.pointSpacing();
        if (m_mode0 && !m_bar && w.prevCat == Category::NoPitch && w.lastTime - w.restTime > kRestToCentreSeconds) {
            m_points.push_back({static_cast<double>(w.restIndex), 0});
            m_points.push_back({static_cast<double>(std::max(0, f.window.plotBins - 1)), 0});
        }
        if (!f.frozen && m_mode0 && !m_bar &&
            (std::nearbyint(w.prevP) == std::nearbyint(m_s.liveNote) || !m_s.steady)) {
            const double v = m_s.steady ? bandValue(m_s.liveNote - m_s.liveTarget, m_s) : 0.0;
            const double xRight = (f.size.width() - m_s.rightInset - f.plotLeft) / sp;
            if (m_points.empty()) m_points.push_back({static_cast<double>(std::max(w.lastIndex, 0)), w.lastY});
            m_points.push_back({xRight, v});
        }
        m_finalPhase = m_flushed == 0 ? w.lastTime * f.window.pixelsPerSecond() : 0;
        flush(w.prevCat, -1);
    }

private:
    double value(float pitch, double d, double target, bool mode0, bool bar) const {
        if (!mode0) {
            const StaffPlace place =
                staffPlaceForNote(pitch - m_s.positionTranspose - 12.0f * m_s.transposeOctave, m_s.clef, m_s.spelling);
            return place.offset - 0.5;
        }
        if (pitch <= 0) return 0;
        if (bar) {
            const double q = m_width / 4 / m_frame->boxHeight;
            const double a = std::fabs(d);
            const double v = a <= m_s.tolerance / 100 ? 0 : a < m_s.plotRange / 100 ? q : 2 * q;
            return pitch < target ? -v : v;
        }
        return bandValue(d, m_s);
    }

    void flush(Category cat, int atIndex) {
        if (m_points.empty()) return;
        m_lastPoint = m_points.back();
        const PlotFrame& f = *m_frame;
        const double sp = f.window.pointSpacing();
        const double base = f.midY + f.yOffset;
        const bool staffLike = m_s.staffMode || m_s.size == PitchPlotSize::Bar;
        const bool sharp = (m_s.staffMode || m_s.useMultiColor) && m_sign > 0;
        const StaffPlotStyle& st = *m_s.style;
        const bool light = f.lightTheme;
        ++m_flushed;
        if (m_s.hideTrace) return;
        if (cat == Category::NoPitch && staffLike) return;
        Stroke& s = m_strokes.emplace_back();
        for (const QPointF& q : m_points) {
            s.poly << QPointF(f.plotLeft + sp * q.x(), base - f.boxHeight * q.y());
            s.at.push_back(q.x());
        }
        s.cat = cat;
        if (cat == Category::NoPitch) {
            // Round dots: 0.6 line widths on and 1.2 off, the pattern kept in step with the scrolling time.
            s.kind = Kind::Dotted;
            s.width = 0.6 * m_raw;
            s.phase = atIndex > 0 && m_flushed == 1 ? -atIndex * sp : atIndex < 0 ? m_finalPhase : 0.0;
            s.colour = st.noPitch.pick(light);
            return;
        }
        s.colour = cat == Category::InTune ? st.inTune.pick(light)
                   : cat == Category::Out  ? (sharp ? st.otherSharp : st.other).pick(light)
                                           : (sharp ? st.outTuneSharp : st.outTune).pick(light);
        m_lastColour = s.colour;
        s.width = m_width;
        s.sharp = sharp;
        s.sign = m_sign;
        s.kind = staffLike && m_s.staffUsesGradient && cat != Category::InTune ? Kind::Gradient : Kind::Plain;
    }

    /// A point's part of a key: its place on the source, or the right margin's x.
    static void addPoint(PixelKey& key, const PlotFrame& f, const Stroke& s, std::size_t k) {
        const double at = s.at[k];
        if (at == std::floor(at))
            key.add(placeOf(f, at));
        else
            key.add(true).add(s.poly[static_cast<int>(k)].x());
        key.add(s.poly[static_cast<int>(k)].y());
    }

    /// A plain stretch is drawn column by column, each column from the edges that pass it alone; the dots of a
    /// dotted stretch and the gradient of a staff's stroke depend on all of it.
    void markStroke(const PlotFrame& f, const Stroke& s, PictureMarks& marks) const {
        const std::size_t n = static_cast<std::size_t>(s.poly.size());
        if (n == 0) return;
        const double spill = s.width + 1;
        PixelKey style;
        style.add(static_cast<int>(s.kind)).add(s.colour).add(s.width);
        if (s.kind != Kind::Plain || n == 1) {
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

    void paintStroke(QPainter& p, const PlotFrame& f, const Stroke& s) {
        const auto n = static_cast<std::size_t>(s.poly.size());
        if (n == 0) return;
        const double margin = s.width + 3;
        if (!f.meets(s.poly.front().x(), s.poly.back().x(), margin)) return;
        if (s.kind == Kind::Dotted) {
            m_columns.drawDashed(p, s.poly.constData(), n, s.width, s.colour, 0.6 * s.width, 1.2 * s.width, s.phase);
            return;
        }
        if (s.kind == Kind::Gradient) {
            const StaffPlotStyle& st = *m_s.style;
            const bool light = f.lightTheme;
            const bool staffLike = m_s.staffMode || m_s.size == PitchPlotSize::Bar;
            QPen pen(s.colour, s.width);
            pen.setJoinStyle(staffLike ? Qt::MiterJoin : Qt::RoundJoin);
            pen.setCapStyle(staffLike ? Qt::FlatCap : Qt::RoundCap);
            // The painter draws in device pixels while the columns' batch lasts.
            QPainterPath path;
            path.addPolygon(m_columns.device().map(s.poly));
            pen.setWidthF(s.width * std::hypot(m_columns.device().m12(), m_columns.device().m22()));
            QPainterPathStroker stroker(pen);
            const QPainterPath outline = stroker.createStroke(path);
            const QRectF b = outline.boundingRect();
            const auto& stops = (s.cat == Category::Out ? (s.sharp ? st.staffOutTuneSharp : st.staffOutTune)
                                                        : (s.sharp ? st.staffFarOutTuneSharp : st.staffFarOutTune))
                                    .pick(light);
            const QLinearGradient g = s.sign < 0 ? StaffPlotStyle::gradient(stops, b.bottom(), b.top())
                                                 : StaffPlotStyle::gradient(stops, b.top(), b.bottom());
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(outline, g);
            p.setRenderHint(QPainter::Antialiasing, false);
            return;
        }
        // The points a little beyond the paint span are enough.
        std::size_t from = 0, to = n;
        if (!f.paintsAll()) {
            while (from + 1 < to && s.poly[static_cast<int>(from) + 1].x() < f.paintFrom - margin)
                ++from;
            while (to > from + 1 && s.poly[static_cast<int>(to) - 2].x() > f.paintTo + margin)
                --to;
        }
        m_columns.draw(p, s.poly.constData() + from, to - from, s.width, s.colour);
    }

    const StaffSettings& m_s;
    std::vector<Stroke> m_strokes;
    ColumnStroke m_columns;
    PlotFrame* m_frame = nullptr;
    std::vector<QPointF> m_points;
    QPointF m_lastPoint;
    double m_width = 2, m_raw = 2, m_finalPhase = 0;
    int m_sign = 1, m_flushed = 0;
    QColor m_lastColour;
    bool m_mode0 = true, m_bar = false;
    Walk m_walk;
};

}  // namespace

std::unique_ptr<PlotLayer> makePitchTraceLayer(const StaffSettings& settings) {
    return std::make_unique<PitchTraceLayer>(settings);
}

}  // namespace ov::ui
