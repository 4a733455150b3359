#include "ui/common/plot/StaffLayers.h"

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
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

constexpr double kRestToCentreSeconds = 0.5;  // a longer rest is drawn down to the centre line and along it
constexpr double kNewNoteSeconds = 0.1;       // a new note counts once it has lasted this long

QColor grey(double w, double a) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }
QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QString qs(const std::string& s) { return QString::fromStdString(s); }

/// The place of plotted point `i` on the source's grid of points, for the marks of a kept picture.
std::int64_t placeOf(const PlotFrame& f, double i) { return f.window.firstPlace + static_cast<std::int64_t>(i); }

/// A position of x in the kept picture's terms: device pixels from the source's start, to a 4096th.
std::int64_t absoluteX(const PlotFrame& f, double x, double dpr) {
    return std::llround((x * dpr + static_cast<double>(f.window.origin)) * 4096.0);
}

/// Time of plotted point i: the gathered time, the recording's bin time, or the live bin's stamp.
bool pointTime(const PlotFrame& f, const StaffSettings& s, int i, double& time) {
    if (s.showWave && f.levelsGathered) {
        time = (*f.pointTimes)[static_cast<std::size_t>(i) + 1];
        return time > 0.0;
    }
    const double bin = f.window.binscale * i + f.window.startBin;
    if (f.recording) {
        time = bin * f.window.secsBin;
        return true;
    }
    const int b = static_cast<int>(bin);
    if (!f.peaks || b < 0 || b >= f.peaks->held()) return false;
    time = f.peaks->times[static_cast<std::size_t>(b)];
    return true;
}

/// Pitch and timbre at a point's time, from the recording's cache or the detector's track.
bool pitchAt(const PlotFrame& f, double time, float& pitch, float& timbre) {
    if (f.recording) return f.data->file.pitchAt(time, pitch, timbre);
    QuilAudio::PitchTrackEntry e;
    if (!f.data->pitch.at(time, e)) return false;
    pitch = e.pitch;
    timbre = e.timbre;
    return true;
}

void drawText(QPainter& p, const StaffPlotStyle::Text& t, const QRectF& r, const QString& text) {
    p.setFont(t.font);
    const int flags = (t.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip;
    if (t.shadow) {
        p.setPen(t.shadowColour);
        p.drawText(r.translated(0, 1), flags, text);
    }
    p.setPen(t.colour);
    p.drawText(r, flags, text);
}

QSizeF measure(const StaffPlotStyle::Text& t, const QString& text, QSizeF within) {
    const QFontMetricsF m(t.font);
    const QRectF b = m.boundingRect(QRectF(0, 0, within.width(), within.height()), Qt::AlignLeft | Qt::AlignTop, text);
    return {std::min(b.width(), within.width()), std::min(b.height(), within.height())};
}

/// Draws text centred on `centre`, turned by `angle` radians.
void drawTurned(QPainter& p, const StaffPlotStyle::Text& t, QPointF centre, double angle, const QString& text) {
    p.save();
    p.translate(centre);
    p.rotate(angle * 180.0 / M_PI);
    const QSizeF sz = measure(t, text, {1000, 1000});
    StaffPlotStyle::Text c = t;
    c.centred = false;
    drawText(p, c, QRectF(-sz.width() / 2, -sz.height() / 2, sz.width() + 1, sz.height() + 1), text);
    p.restore();
}

int nameOverride(const StaffSettings& s, int note, bool rose) {
    if (!s.moveableDo) return 0;
    const int pc = ((note % 12) + 12) % 12;
    if (!rose) return 1;
    if (s.keyMinor && (pc == 3 || pc == 8 || pc == 10)) return 1;
    return 2;
}

// ---- loop range ----------------------------------------------------------------------------------------------

class LoopRangeLayer final : public PlotLayer {
public:
    explicit LoopRangeLayer(const StaffSettings& s) : m_s(s) {}
    /// The range by where its ends lie on the source, and whether each end shows its handle.
    void mark(PlotFrame& f, PictureMarks& marks) override {
        if (!f.frozen) return;
        const double xs = f.window.xForTime(m_s.loopStart), xe = f.window.xForTime(m_s.loopEnd);
        const double left = f.plotLeft, right = m_s.inset + f.window.plotWidth;
        if (xe <= left || xs >= right) return;
        const double dpr = f.dpr;
        PixelKey key;
        key.add(absoluteX(f, xs, dpr)).add(absoluteX(f, xe, dpr)).add(m_s.loopLit).add(m_s.loopDragging);
        key.add(xs >= m_s.inset).add(xe <= right).add(f.loopRectYBottom).add(f.boxTop);
        marks.add(xs, xe, key.value(), 13.0);
    }
    void paint(QPainter& p, PlotFrame& f) override {
        if (!f.frozen) return;
        QColor c = f.lightTheme ? rgba(0.1, 0.5, 0.2, 1) : rgba(0.2, 0.9, 0.4, 1);
        c.setAlphaF(m_s.loopLit ? 0.6f : 0.2f);
        const double xs = f.window.xForTime(m_s.loopStart), xe = f.window.xForTime(m_s.loopEnd);
        const double left = f.plotLeft, right = m_s.inset + f.window.plotWidth;
        if (xe <= left || xs >= right) return;
        const double x0 = std::clamp(xs, left, right), x1 = std::clamp(xe, left, right);
        const double y = f.loopRectYBottom - 6;
        QPainterPath path;
        path.addRect(x0, y, x1 - x0, 6);
        if (xs >= m_s.inset) path.addPolygon(QPolygonF({{x0, y}, {x0, y - 12}, {x0 + 12, y}, {x0, y}}));
        if (xe <= right) path.addPolygon(QPolygonF({{x1, y}, {x1, y - 12}, {x1 - 12, y}, {x1, y}}));
        p.fillPath(path, c);
        if (m_s.loopDragging) {
            c.setAlphaF(0.1f);
            p.fillRect(QRectF(x0, f.boxTop, x1 - x0, f.loopRectYBottom - f.boxTop), c);
        }
    }

private:
    const StaffSettings& m_s;
};

// ---- the note-held column ------------------------------------------------------------------------------------

class NoteHeldLayer final : public PlotLayer {
public:
    explicit NoteHeldLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (m_s.noteHeld < 1) return;
        const double w = f.size.width();
        p.fillRect(QRectF(w - m_s.rightInset + 6, 0, m_s.rightInset - 6, f.size.height()),
                   grey(f.lightTheme ? 0.59 : 0.21, 0.8));
    }

private:
    const StaffSettings& m_s;
};

// ---- peak gathering ------------------------------------------------------------------------------------------

class GatherPeaksLayer final : public PlotLayer {
public:
    explicit GatherPeaksLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter&, PlotFrame&) override {}
    /// Gathers the levels (and times) of the plotted points, which the layers after it read.
    void mark(PlotFrame& f, PictureMarks&) override {
        f.levelsGathered = false;
        if (!m_s.showWave && !m_s.showBeats) return;
        auto& levels = *f.levels;
        auto& times = *f.pointTimes;
        const PlotWindow& w = f.window;
        const int n = std::max(0, std::min(w.plotBins, static_cast<int>(levels.size()) - 2));
        const bool log = f.recording ? f.data->file.logScale : (f.peaks && f.peaks->logScale);
        const float floor = log ? -200.0f : 0.0f;
        const double first = w.firstBin();
        m_scratch.resize(levels.size());
        for (int i = 0; i < n; ++i) {
            const int b0 = static_cast<int>(std::nearbyint(w.binscale * i + first));
            const int b1 = static_cast<int>(std::nearbyint(w.binscale * (i + 1) + first));
            float level = floor;
            double time = 0.0;
            if (f.recording) {
                const int count = std::min(static_cast<int>(m_scratch.size()), b1 - b0);
                const int c = f.data->file.levels(b0, count, m_scratch.data());
                time = w.secsBin * b0;
                level = foldCachedLevels(m_scratch.data(), c, w.binscale > 1.0f, log, floor);
            } else if (f.peaks) {
                const int held = f.peaks->held();
                for (int b = std::max(b0, 0); b < b1 && b < held; ++b)
                    level = std::max(level, f.peaks->values[static_cast<std::size_t>(b)]);
                if (b0 >= 0 && b0 < held) time = f.peaks->times[static_cast<std::size_t>(b0)];
            }
            levels[static_cast<std::size_t>(i) + 1] = QPointF(i, level / 1.1);
            times[static_cast<std::size_t>(i) + 1] = time;
        }
        levels[0] = QPointF(0, 0);
        times[0] = 0.0;
        levels[static_cast<std::size_t>(n) + 1] = QPointF(n + 1, 0);
        if (log) {
            for (int i = 1; i <= n; ++i) {
                QPointF& pt = levels[static_cast<std::size_t>(i)];
                pt.setY((std::max(pt.y(), -100.0) + 100.0) * 0.01);
            }
        }
        f.levelsGathered = true;
    }

private:
    const StaffSettings& m_s;
    std::vector<float> m_scratch;
};

/// The waveform's shape from the gathered levels of points [from, to], mirrored unless one-sided.
QPainterPath waveShape(const PlotFrame& f, int from, int to, double mid, double scaleY, bool closeToZero) {
    const auto& levels = *f.levels;
    const double s = f.window.pointSpacing();
    QPainterPath path;
    if (to < from) return path;
    auto pointAt = [&](int k, double sign) {
        const QPointF& pt = levels[static_cast<std::size_t>(k)];
        return QPointF(s * pt.x(), mid - sign * scaleY * pt.y());
    };
    if (f.magnitude) {
        path.moveTo(pointAt(from, 1));
        for (int k = from + 1; k <= to; ++k)
            path.lineTo(pointAt(k, 1));
        return path;
    }
    for (double sign : {1.0, -1.0}) {
        const QPointF start = pointAt(from, sign);
        if (closeToZero) {
            path.moveTo(s * levels[static_cast<std::size_t>(from)].x(), mid);
            path.lineTo(start);
        } else {
            path.moveTo(start);
        }
        for (int k = from + 1; k <= to; ++k)
            path.lineTo(pointAt(k, sign));
        if (closeToZero) path.lineTo(s * levels[static_cast<std::size_t>(to)].x(), mid);
        path.closeSubpath();
    }
    return path;
}

// ---- timbre shading (shared by the waveform and the staff's note waveforms) ---------------------------------

/// Calls `fill(from, to, colour)` for each run of plotted points [from, to) whose timbre stays the same.
template <class Fill>
void forEachTimbreRun(const PlotFrame& f, const StaffSettings& s, int from, int to, bool everyRun, Fill fill) {
    double runTimbre = -2.0;
    int runStart = -1;
    auto endRun = [&](int i) {
        if (runStart < 0) return;
        if (s.showWave || runTimbre >= 0.0 || everyRun) {
            double rgb[3] = {0.4, 0.4, 0.4};
            QuilAudio::QuilUtility::getColorForTimbre(static_cast<float>(runTimbre), rgb, s.timbreLimit);
            fill(runStart, i, QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f));
        }
    };
    for (int i = from; i <= to; ++i) {
        double time = 0.0;
        float pitch = 0.0f, timbre = -1.0f;
        const bool data = pointTime(f, s, i, time) && pitchAt(f, time, pitch, timbre);
        const bool lastPoint = i == to;
        if (data && (std::fabs(timbre - runTimbre) > 0.01 || lastPoint)) {
            endRun(i);
            runStart = i;
            runTimbre = timbre;
        } else if (lastPoint) {
            endRun(i);
        }
    }
}

void paintTimbreRuns(QPainter& p, const PlotFrame& f, const StaffSettings& s, int from, int to, bool everyRun) {
    const double sp = f.window.pointSpacing();
    forEachTimbreRun(f, s, from, to, everyRun, [&](int start, int end, const QColor& c) {
        const double x = sp * start, w = sp * (end - start);
        if (s.showTimbreFull) {
            p.fillRect(QRectF(x, -f.size.height(), w, 3 * f.size.height()), c);
        } else {
            p.fillRect(QRectF(x, f.topBoxY - 16, w, 12), c);
            p.fillRect(QRectF(x, f.bottomBoxY + 4, w, 12), c);
        }
    });
}

// ---- waveform ------------------------------------------------------------------------------------------------

/// The waveform: the envelope of the gathered levels mirrored about the middle (or, for single samples, their
/// line), in the waveform's colour or in the colours of the tone under it. The mirrored envelope is filled column
/// by column; the painter's own fill of a long flat envelope costs a millisecond a frame.
class WaveformLayer final : public PlotLayer {
public:
    explicit WaveformLayer(const StaffSettings& s) : m_s(s) {}
    /// Each edge of the envelope by the places of its ends and their levels (the closing ends marked apart).
    void mark(PlotFrame& f, PictureMarks& marks) override {
        if (m_s.staffMode || !m_s.showWave || !f.levelsGathered) return;
        const auto& levels = *f.levels;
        const int n = std::max(0, f.window.plotBins);
        const double sp = f.window.pointSpacing();
        const auto place = [&](int k) { return placeOf(f, k == 0 ? 0 : k == n + 1 ? n + 1 : k - 1); };
        for (int k = 0; k <= n; ++k) {
            PixelKey key;
            key.add(place(k)).add(k == 0).add(levels[static_cast<std::size_t>(k)].y());
            key.add(place(k + 1)).add(k + 1 == n + 1).add(levels[static_cast<std::size_t>(k) + 1].y());
            marks.add(f.plotLeft + sp * levels[static_cast<std::size_t>(k)].x(),
                      f.plotLeft + sp * levels[static_cast<std::size_t>(k) + 1].x(), key.value(), 1.0);
        }
    }
    void paint(QPainter& p, PlotFrame& f) override {
        if (m_s.staffMode || !m_s.showWave || !f.levelsGathered) return;
        const int n = std::max(0, f.window.plotBins);
        const double mid = f.midY;
        const QColor c = m_s.style->waveform.pick(f.lightTheme);
        // The envelope's entries whose edges reach the paint span: each column is filled from the edges that
        // pass it alone. With the tone's colours the whole envelope is drawn.
        std::size_t from = 0, to = static_cast<std::size_t>(n) + 2;
        if (!f.paintsAll() && !m_s.showTimbre) {
            const double sp = f.window.pointSpacing(), margin = 3.0;
            const auto x = [&](std::size_t k) { return f.plotLeft + sp * (*f.levels)[k].x(); };
            while (from + 1 < to && x(from + 1) < f.paintFrom - margin)
                ++from;
            while (to > from + 1 && x(to - 2) > f.paintTo + margin)
                --to;
        }
        p.save();
        if (f.magnitude) {
            p.translate(f.plotLeft, f.yOffset);
        } else {
            const double k = f.squeeze;
            p.translate(f.plotLeft, mid * k * (1 - m_s.waveformYscale) + m_s.inset + f.yOffset);
            p.scale(1, m_s.waveformYscale * k);
        }
        envelope(f, n + 1, mid);
        const std::size_t count = m_upper.size();
        if (f.magnitude) {
            if (!(m_s.showTimbre && m_s.showTimbreFull)) m_columns.draw(p, m_upper.data() + from, to - from, 1.0, c);
            if (m_s.showTimbre) paintTimbreRuns(p, f, m_s, 0, std::max(0, n - 1), false);
        } else if (m_s.showTimbre && m_s.showTimbreFull) {
            // Plotted point i is entry i + 1 of the envelope; each run fills its own stretch.
            forEachTimbreRun(f, m_s, 0, std::max(0, n - 1), false, [&](int start, int end, const QColor& run) {
                const std::size_t a = std::size_t(start) + 1, b = std::min(std::size_t(end) + 2, count);
                if (b > a) m_columns.fill(p, m_upper.data() + a, m_lower.data() + a, b - a, run);
            });
        } else {
            m_columns.fill(p, m_upper.data() + from, m_lower.data() + from, to - from,
                           m_s.showTimbre ? m_s.style->waveformWithTimbre : c);
            if (m_s.showTimbre) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setClipPath(waveShape(f, 0, n + 1, mid, mid, false));
                paintTimbreRuns(p, f, m_s, 0, std::max(0, n - 1), false);
            }
        }
        p.restore();
    }

private:
    /// The envelope's upper and lower curve over the gathered levels [0, last].
    void envelope(const PlotFrame& f, int last, double mid) {
        const auto& levels = *f.levels;
        const double sp = f.window.pointSpacing();
        m_upper.clear();
        m_lower.clear();
        for (int k = 0; k <= last; ++k) {
            const QPointF& pt = levels[static_cast<std::size_t>(k)];
            m_upper.emplace_back(sp * pt.x(), mid - mid * pt.y());
            m_lower.emplace_back(sp * pt.x(), mid + mid * pt.y());
        }
    }

    const StaffSettings& m_s;
    ColumnStroke m_columns;
    std::vector<QPointF> m_upper, m_lower;
};

// ---- the pitch: cents grid, trace, note events ---------------------------------------------------------------

enum class Category { NoPitch, InTune, Out, Far };

double traceWidth(const PlotFrame& f, const StaffSettings& s, double* raw = nullptr) {
    const double pps = f.window.pixelsPerSecond();
    const double r = std::clamp(std::min(f.boxHeight / 20, pps / 16), 2.0, 5.0);
    if (raw) *raw = r;
    if (s.staffMode) return 0.9 * (f.boxHeight / (s.clef == 0 ? 21.0 : 15.0));
    if (s.size == PitchPlotSize::Bar) return 10;
    return s.showWave ? std::clamp(std::min(f.boxHeight / 20, pps / 16), 2.0, 3.0) : r;
}

/// Mode-0 value of a deviation in semitones: the band spans the plot range either way.
double bandValue(double d, const StaffSettings& s) {
    const double r = s.plotRange / 100.0;
    return std::clamp(d, -r, r) * 0.5 / r;
}

class CentsGridLayer final : public PlotLayer {
public:
    explicit CentsGridLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (m_s.staffMode || !m_s.showPitch) return;
        const double W = f.size.width(), ri = m_s.rightInset, box = f.boxHeight, y0 = f.midY + f.yOffset;
        const double step = box < 400 && m_s.plotRange >= 20.01 ? 10 : 5;
        const int n = std::max(1, static_cast<int>(std::nearbyint(m_s.plotRange / step)));
        const double spacing = box / (2.0 * n);
        const bool bar = m_s.size == PitchPlotSize::Bar;
        if (!bar) {
            const double h = box * m_s.tolerance / m_s.plotRange;
            p.fillRect(QRectF(W - ri, y0 - h / 2, ri, h), m_s.style->inTuneBg);
        }
        if (m_s.steady) {
            const double h = box * m_s.consistency;
            p.fillRect(QRectF(W - ri, y0 - h / 2, ri, h), m_s.style->inTuneBar);
        }
        const double width = W - (m_s.inset + ri) + 6;
        p.fillRect(QRectF(m_s.inset, y0 - 0.375, width, 0.75), rgba(0.7, 0.7, 0.7, 0.4));
        if (bar) return;
        const QColor fill = f.lightTheme ? grey(0.35, 0.6) : grey(0.7, 0.1);
        for (int j = 1; j <= n; ++j) {
            p.fillRect(QRectF(m_s.inset, y0 - j * spacing - 0.375, width, 0.75), fill);
            p.fillRect(QRectF(m_s.inset, y0 + j * spacing - 0.375, width, 0.75), fill);
        }
        for (int j = 0; j < n; ++j) {
            for (int c = 1; c < static_cast<int>(step); ++c) {
                const double dy = j * spacing + spacing * c / step;
                p.fillRect(QRectF(W - ri, y0 - dy - 0.375, 4, 0.75), fill);
                p.fillRect(QRectF(W - ri, y0 + dy - 0.375, 4, 0.75), fill);
            }
        }
        p.fillRect(QRectF(W - ri, f.boxTop, 0.75, box), fill);
    }

private:
    const StaffSettings& m_s;
};

/// The pitch trace: segments stroked in the colour of their intonation, dotted where there is no pitch, cut
/// between notes; and, read in the same walk over the points, the note events that the labels and the staff's
/// note waveforms use.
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

// ---- the staff's note waveforms ------------------------------------------------------------------------------

class NoteWaveformsLayer final : public PlotLayer {
public:
    explicit NoteWaveformsLayer(const StaffSettings& s) : m_s(s) {}
    /// Each note's waveform by its span's places, its levels and the staff place its mean note takes.
    void mark(PlotFrame& f, PictureMarks& marks) override {
        if (!m_s.staffMode || !m_s.showWave || !f.levelsGathered) return;
        const auto& levels = *f.levels;
        const double sp = f.window.pointSpacing();
        forEachWave(f, [&](int from, int to, const StaffPlace& place) {
            // Each edge of its outline by the places of its ends, their levels and the staff place; the closing
            // ends apart. With the tone's colours the whole note.
            const auto x = [&](int i) { return f.plotLeft + sp * levels[static_cast<std::size_t>(i)].x(); };
            if (m_s.showTimbre) {
                PixelKey key;
                key.add(place.offset);
                for (int i = from - 1; i <= to - 1; ++i)
                    key.add(placeOf(f, levels[static_cast<std::size_t>(i)].x()))
                        .add(levels[static_cast<std::size_t>(i)].y());
                marks.add(x(from - 1), x(to - 1), key.value(), 1.0);
                return;
            }
            for (int i = from - 1; i <= to - 1; ++i) {
                const QPointF& a = levels[static_cast<std::size_t>(i)];
                PixelKey key;
                key.add(place.offset).add(placeOf(f, a.x())).add(a.y()).add(i == from - 1).add(i == to - 1);
                if (i < to - 1) {
                    const QPointF& b = levels[static_cast<std::size_t>(i) + 1];
                    key.add(placeOf(f, b.x())).add(b.y());
                }
                marks.add(x(i), x(std::min(i + 1, to - 1)), key.value(), 1.0);
            }
        });
    }
    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_s.staffMode || !m_s.showWave || !f.levelsGathered) return;
        const double L = f.boxHeight / (m_s.clef == 0 ? 21.0 : 15.0);
        const QColor c = m_s.style->waveform.pick(f.lightTheme);
        const double sp = f.window.pointSpacing();
        forEachWave(f, [&](int from, int to, const StaffPlace& place) {
            if (!f.meets(f.plotLeft + sp * (*f.levels)[static_cast<std::size_t>(from) - 1].x(),
                         f.plotLeft + sp * (*f.levels)[static_cast<std::size_t>(to) - 1].x(), 2.0))
                return;
            const double mid = f.midY;
            const QPainterPath shape = waveShape(f, from - 1, to - 1, mid, 0.5 * L, true);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            if (f.magnitude) {
                p.translate(f.plotLeft, f.yOffset - f.boxHeight * (place.offset - 0.5));
            } else {
                const double kk = f.squeeze;
                p.translate(f.plotLeft, mid * kk * (1 - m_s.waveformYscale) + m_s.inset + f.yOffset -
                                            f.boxHeight * (place.offset - 0.5));
                p.scale(1, m_s.waveformYscale * kk);
            }
            if (!(m_s.showTimbre && m_s.showTimbreFull)) {
                if (f.magnitude)
                    p.strokePath(shape, QPen(c, 1));
                else
                    p.fillPath(shape, c);
            }
            if (m_s.showTimbre) {
                p.setClipPath(shape);
                paintTimbreRuns(p, f, m_s, from, std::min(to, f.window.plotBins - 1), true);
            }
            p.restore();
        });
    }

private:
    /// Each note of the frame that draws a waveform (no rest; a span of plotted points) with that span and the
    /// staff place its mean note takes.
    template <typename Fn>
    void forEachWave(const PlotFrame& f, Fn&& fn) const {
        for (std::size_t k = 0; k < f.events.size(); ++k) {
            const StaffNoteEvent& e = f.events[k];
            if (e.note < 0) continue;
            const auto [from, to] = noteWaveSpan(f.events, k, f.window.plotBins);
            if (to < from) continue;
            fn(from, to,
               staffPlaceForNote(e.note - m_s.positionTranspose - 12.0f * m_s.transposeOctave, m_s.clef, m_s.spelling));
        }
    }

    const StaffSettings& m_s;
};

// ---- live marker, current note, cents axis -------------------------------------------------------------------

/// The readings at the right edge: the live marker, the current note's name (and its cents where the trace does
/// not show them), and the cents axis.
class ReadoutLayer final : public PlotLayer {
public:
    explicit ReadoutLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_s.showPitch) return;
        // Antialiased, as the trace under it.
        p.setRenderHint(QPainter::Antialiasing, true);
        const bool mode0 = !m_s.staffMode, bar = m_s.size == PitchPlotSize::Bar;
        if (mode0 && m_s.steady && !bar) paintLiveMarker(p, f);
        if (m_s.liveNote > 0) paintCurrentNote(p, f);
        if (mode0 && !bar) paintCentsAxis(p, f);
    }

private:
    void paintLiveMarker(QPainter& p, const PlotFrame& f) const {
        const double ri = m_s.rightInset, width = traceWidth(f, m_s);
        const double v = bandValue(m_s.liveNote - m_s.liveTarget, m_s);
        p.fillRect(QRectF(f.size.width() - ri, f.midY + f.yOffset - f.boxHeight * v - width / 2, ri - 2, width),
                   f.traceColour);
    }

    void paintCurrentNote(QPainter& p, const PlotFrame& f) const {
        const StaffPlotStyle& st = *m_s.style;
        const double ri = m_s.rightInset;
        const bool mode0 = !m_s.staffMode, bar = m_s.size == PitchPlotSize::Bar;
        const int note = static_cast<int>(std::nearbyint(m_s.liveNote - m_s.nameTranspose));
        const int ov = nameOverride(m_s, note, m_s.lastNoteRose);
        const QString name = qs(QuilAudio::QuilUtility::getNoteNameOnly(note, false, ov));
        const QString acc = qs(QuilAudio::QuilUtility::getAccidental(note));
        const QSizeF sz = measure(st.note, name, {ri - 5, std::floor(1.1 * m_s.scrollFontsize)});
        double y;
        if (mode0) {
            y = f.midY - 0.3 * sz.height();
        } else {
            const StaffPlace place =
                staffPlaceForNote(static_cast<float>(m_s.liveNote - m_s.positionTranspose - 12.0 * m_s.transposeOctave),
                                  m_s.clef, m_s.spelling);
            y = f.midY - f.boxHeight * (place.offset - 0.5) - 0.3 * sz.height();
        }
        y += f.yOffset;
        const double x = f.size.width() - ri + 7;
        if (m_s.raceTrack) {
            drawTurned(p, st.note, {x + sz.height() / 2, y + sz.height() / 2}, -M_PI / 2, name + acc);
        } else {
            drawText(p, st.note, QRectF(x, y, sz.width() + 2, sz.height()), name);
            if (!acc.isEmpty())
                drawText(p, st.note,
                         QRectF(x + sz.width() - 0.15 * m_s.noteFontsize, y, m_s.noteFontsize, 1.2 * m_s.noteFontsize),
                         acc);
        }
        if (!mode0 || bar) {
            const QString cents =
                QString::asprintf("%+4d", static_cast<int>(std::nearbyint((m_s.liveNote - m_s.liveTarget) * 100)));
            const double h = std::floor(1.1 * m_s.scrollFontsize) + 5;
            if (m_s.raceTrack)
                drawTurned(p, st.cents, {x - 2 + sz.height() / 2, y - 1.5 * m_s.noteFontsize + h / 2}, -M_PI / 2,
                           cents);
            else
                drawText(p, st.cents, QRectF(x - 2, y + 0.9 * sz.height(), ri, h), cents);  // clear of the name
        }
    }

    /// The cents of the grid's lines beside them, the innermost pair left out where the lines stand close. On a
    /// short plot the outer labels go first: an upright pair whose figures would be cut by the plot's edges, or
    /// would run into the pair kept further out or into each other, is left out.
    void paintCentsAxis(QPainter& p, const PlotFrame& f) const {
        const double step = f.boxHeight < 400 && m_s.plotRange >= 20.01 ? 10 : 5;
        const int n = std::max(1, static_cast<int>(std::nearbyint(m_s.plotRange / step)));
        const double spacing = f.boxHeight / (2.0 * n);
        const int first = spacing < 16 ? 2 : 1;
        const QFontMetricsF metrics(m_s.style->label.font);
        // The figures' ink below the top of their box: they are set from the top, and have no descenders.
        const double inkTop = metrics.ascent() - metrics.capHeight(), inkBottom = metrics.ascent();
        const double centreTop =
            f.midY + f.yOffset - kCentsLabelHeight / 2;  // the box top of a label on the centre line
        std::vector<int> kept;                           // outermost first
        for (int j = n; j >= first; --j) {
            if (m_s.raceTrack) {
                if (m_s.size != PitchPlotSize::Line || j == n) kept.push_back(j);
                continue;
            }
            const double o = j * spacing;
            const bool whole = centreTop - o + inkTop >= 0 && centreTop + o + inkBottom <= f.size.height();
            const bool apart = 2 * o >= inkBottom - inkTop + kCentsLabelGap &&
                               (kept.empty() || (kept.back() - j) * spacing >= inkBottom - inkTop + kCentsLabelGap);
            if (whole && apart) kept.push_back(j);
        }
        const double x = f.size.width() - m_s.rightInset + 3;
        for (auto j = kept.rbegin(); j != kept.rend(); ++j) {
            for (int sign : {1, -1}) {
                const QString t = QString::asprintf("%+d", static_cast<int>(sign * *j * step));
                const double y = f.midY - sign * *j * spacing - kCentsLabelHeight / 2 + f.yOffset;
                const QRectF r(x, y, m_s.rightInset - 5, kCentsLabelHeight);
                if (m_s.raceTrack)
                    drawTurned(p, m_s.style->scrollNoteSmall, r.center(), -M_PI / 2, t);
                else
                    drawText(p, m_s.style->label, r, t);
            }
        }
    }

    static constexpr double kCentsLabelGap = 1;  ///< px at least between two labels' figures
    static constexpr double kCentsLabelHeight = 14;

    const StaffSettings& m_s;
};

// ---- staff lines and clefs -----------------------------------------------------------------------------------

class StaffLinesLayer final : public PlotLayer {
public:
    explicit StaffLinesLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_s.staffMode) return;
        const bool grand = m_s.clef == 0;
        const double L = f.boxHeight / (grand ? 21.0 : 15.0);
        const double W = f.size.width(), y0 = f.midY + f.yOffset;
        const double width = W - (m_s.inset + m_s.rightInset) + 6;
        const QColor line = f.lightTheme ? grey(0.3, 0.8) : grey(0.9, 0.7);
        const QColor guide = f.lightTheme ? grey(grand ? 0.3 : 0.35, 0.35) : grey(0.8, 0.35);
        auto staffLine = [&](int j) { p.fillRect(QRectF(m_s.inset, y0 + j * L - 0.75, width, 1.5), line); };
        auto guideLine = [&](int j) { p.fillRect(QRectF(m_s.inset, y0 + j * L - 0.375, width, 0.75), guide); };
        if (grand) {
            for (int j = 1; j <= 5; ++j) {
                staffLine(j);
                staffLine(-j);
            }
            guideLine(0);
            for (int j = 6; j <= 10; ++j) {
                guideLine(j);
                guideLine(-j);
            }
        } else {
            for (int j = -2; j <= 2; ++j)
                staffLine(j);
            for (int j = 3; j <= 7; ++j) {
                guideLine(j);
                guideLine(-j);
            }
        }
        // Clefs from the music font, each fitted by its outline to where an engraved clef stands on its staff. Their
        // outlines are taken from the font once and scaled.
        QColor c = f.lightTheme ? grey(0.1, 1) : grey(0.9, 1);
        const double x = m_s.inset + 2;
        m_places.clear();
        auto clef = [&](char32_t glyph, double top, double bottom) { m_places.push_back({glyph, top, bottom}); };
        // Wide clefs (a tall staff) stay faint behind the notes.
        const QRectF treble0 = clefShape(U'\U0001D11E').box;
        c.setAlphaF(treble0.width() * 6.7 * L / std::max(1e-9, treble0.height()) > 60 ? 0.2f : 1.0f);
        auto treble = [&](double topLine) { clef(U'\U0001D11E', topLine - 1.4 * L, topLine + 5.3 * L); };
        auto bass = [&](double topLine) { clef(U'\U0001D122', topLine - 0.05 * L, topLine + 3.2 * L); };
        auto cClef = [&](double topLine) { clef(U'\U0001D121', topLine, topLine + 4 * L); };
        switch (m_s.clef) {
            case 0:
                treble(y0 - 5 * L);
                bass(y0 + L);
                break;
            case 1:
                treble(y0 - 2 * L);
                break;
            case 2:
                bass(y0 - 2 * L);
                break;
            case 3:
                cClef(y0 - 2 * L);
                break;
            case 4:
                cClef(y0 - 3 * L);
                break;  // the tenor clef's middle on the fourth line
            default:
                break;
        }
        paintClefs(p, x, c);
    }

private:
    struct ClefShape {
        QPainterPath path;
        QRectF box;  ///< the outline's bounds
    };
    /// The outline of a clef of the music font, at a size of its own.
    const ClefShape& clefShape(char32_t glyph) {
        for (const auto& [g, shape] : m_clefs)
            if (g == glyph) return shape;
        ClefShape shape;
        shape.path.addText(QPointF(0, 0), Theme::font(FontRole::Music, kClefOutlineSize), QString::fromUcs4(&glyph, 1));
        shape.box = shape.path.boundingRect();
        m_clefs.emplace_back(glyph, std::move(shape));
        return m_clefs.back().second;
    }

    struct ClefPlace {
        char32_t glyph;
        double top, bottom;
        bool operator==(const ClefPlace&) const = default;
    };

    /// Where `place` puts a clef's outline: its translation and scale from the outline's own size.
    std::pair<QPointF, double> placement(const ClefPlace& place, double x) {
        const ClefShape& shape = clefShape(place.glyph);
        const double scale = (place.bottom - place.top) / shape.box.height();
        return {{x - shape.box.left() * scale, place.top - shape.box.top() * scale}, scale};
    }

    /// The clefs stand still while the plot scrolls under them, and filling their large antialiased outlines cost
    /// more than half a millisecond a frame: they are filled once into a picture in device pixels, on the same
    /// sub-pixel offsets, and the picture is laid over the plot until they move, change or the device does.
    void paintClefs(QPainter& p, double x, const QColor& c) {
        const QTransform device = p.deviceTransform();
        if (m_places != m_cachedPlaces || x != m_cachedX || c != m_cachedColour || device != m_cachedDevice) {
            m_cachedPlaces = m_places;
            m_cachedX = x;
            m_cachedColour = c;
            m_cachedDevice = device;
            QRectF box;
            for (const ClefPlace& place : m_places) {
                const ClefShape& shape = clefShape(place.glyph);
                if (shape.box.height() <= 0) continue;
                const auto [at, scale] = placement(place, x);
                box |= QRectF(at + shape.box.topLeft() * scale, shape.box.size() * scale);
            }
            const QRect pixels = device.mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1);
            m_clefPicture = QImage();
            m_clefAt = pixels.topLeft();
            if (box.isEmpty()) return;
            m_clefPicture = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            m_clefPicture.fill(Qt::transparent);
            QPainter ip(&m_clefPicture);
            ip.setRenderHint(QPainter::Antialiasing, true);
            const QTransform toPicture = device * QTransform::fromTranslate(-pixels.left(), -pixels.top());
            for (const ClefPlace& place : m_places) {
                const ClefShape& shape = clefShape(place.glyph);
                if (shape.box.height() <= 0) continue;
                const auto [at, scale] = placement(place, x);
                ip.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(at.x(), at.y()) *
                                toPicture);
                ip.fillPath(shape.path, c);
            }
        }
        if (m_clefPicture.isNull()) return;
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.drawImage(m_clefAt, m_clefPicture);
        p.restore();
    }

    static constexpr double kClefOutlineSize = 100;
    const StaffSettings& m_s;
    std::vector<std::pair<char32_t, ClefShape>> m_clefs;
    std::vector<ClefPlace> m_places, m_cachedPlaces;
    double m_cachedX = 0;
    QColor m_cachedColour;
    QTransform m_cachedDevice;
    QImage m_clefPicture;
    QPoint m_clefAt;
};

// ---- legend --------------------------------------------------------------------------------------------------

/// Space between the legend's words and its colours.
constexpr double kLegendWordGap = 4;

double legendWordWidth(const StaffPlotStyle& style, const QString& text) {
    return std::ceil(measure(style.keyBar, text, {400, 16}).width()) + 1;
}

}  // namespace

double legendExtent(const StaffPlotStyle& style) {
    return kLegendWidth + kLegendWordGap +
           std::max(legendWordWidth(style, QObject::tr("sharp")), legendWordWidth(style, QObject::tr("flat")));
}

namespace {

class LegendLayer final : public PlotLayer {
public:
    explicit LegendLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        // A low plot has no room for it above the cents scale.
        if (m_s.raceTrack || f.size.height() < kLegendLowest) return;
        const bool bar = m_s.size == PitchPlotSize::Bar;
        if (!m_s.staffMode && !m_s.showPitch) return;
        const StaffPlotStyle& st = *m_s.style;
        const bool light = f.lightTheme;
        const double x = f.size.width() - m_s.inset - kLegendWidth, T = m_s.inset;
        if (!m_s.staffMode && !bar) {
            p.fillRect(QRectF(x, T, 48, 2), st.outTuneSharp.pick(light));
            p.fillRect(QRectF(x, T + 6, 48, 2), st.otherSharp.pick(light));
            p.fillRect(QRectF(x, T + 15, 48, 2), st.inTune.pick(light));
            p.fillRect(QRectF(x, T + 24, 48, 2), st.other.pick(light));
            p.fillRect(QRectF(x, T + 30, 48, 2), st.outTune.pick(light));
        } else {
            p.fillRect(QRectF(x, T, 48, 4), st.outTuneSharp.pick(light));
            p.fillRect(QRectF(x, T + 4, 48, 12),
                       StaffPlotStyle::gradient(st.staffOutTuneSharp.pick(light), T + 4, T + 16));
            p.fillRect(QRectF(x, T + 16, 48, 1), st.inTune.pick(light));
            p.fillRect(QRectF(x, T + 16, 48, 12),
                       StaffPlotStyle::gradient(st.staffOutTune.pick(light), T + 28, T + 16));
            p.fillRect(QRectF(x, T + 28, 48, 4), st.outTune.pick(light));
        }
        // Each word stands at its key's rows, just left of the colours, so that no line runs through it.
        auto word = [&](const QString& text, double top) {
            const double w = legendWordWidth(st, text);
            drawText(p, st.keyBar, QRectF(x - kLegendWordGap - w, top, w, 16), text);
        };
        word(QObject::tr("sharp"), T - 2);
        word(QObject::tr("flat"), T + 17);
    }

private:
    const StaffSettings& m_s;
};

// ---- labels under the notes ----------------------------------------------------------------------------------

class NoteLabelsLayer final : public PlotLayer {
public:
    explicit NoteLabelsLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (f.events.empty()) return;
        const StaffPlotStyle& st = *m_s.style;
        const double sp = f.window.pointSpacing(), pps = f.window.pixelsPerSecond();
        const double fs = m_s.scrollFontsize;
        int row = 0;
        double xPrev = -1e9, wPrev = 0, xPrev2 = -1e9, wPrev2 = 0;
        int rowPrev = -1;
        bool first = true;
        double prevDisplay = 0;
        GlyphClef clef = GlyphClef::None;
        for (const StaffNoteEvent& e : f.events) {
            if (e.note < 0) continue;
            const double x = f.plotLeft + sp * e.index;
            const double display = e.note - m_s.positionTranspose;
            const int n = static_cast<int>(std::nearbyint(display));
            if (m_s.staffMode) {
                const QString acc = qs(QuilAudio::QuilUtility::getAccidental(n));
                if (acc.isEmpty()) continue;
                const StaffPlace place =
                    staffPlaceForNote(static_cast<float>(display - 12.0 * m_s.transposeOctave), m_s.clef, m_s.spelling);
                const QSizeF sz = measure(st.scrollNote, acc, {2 * fs, 1.2 * fs});
                const double y = f.midY - f.boxHeight * (place.offset - 0.5) + f.yOffset - 0.3 * sz.height();
                drawText(p, st.scrollNote, QRectF(x, y, sz.width() + 2, sz.height()), acc);
                continue;
            }
            p.fillRect(QRectF(x, f.midY + f.labelHeight / 2 + f.yOffset, 0.75, 5),
                       f.lightTheme ? grey(0.35, 0.8) : grey(0.7, 0.7));
            if (m_s.useStaffNote) {
                const auto glyphs = staffGlyphsForNote(n, &clef, GlyphClefMode::Automatic, m_s.spelling);
                if (glyphs)
                    drawStaffGlyphs(p, QPointF(x, f.boxBottom + 0.2 * m_s.staffFontsize), *glyphs, m_s.staffFontsize,
                                    grey(0.8, 1));
                continue;
            }
            const bool rose = !first && display > prevDisplay;
            const int ov = nameOverride(m_s, n, rose);
            const QString name = qs(QuilAudio::QuilUtility::getNoteNameOnly(n, false, ov));
            const QString acc = qs(QuilAudio::QuilUtility::getAccidental(n));
            const QSizeF sz = measure(st.scrollNote, name, {2 * fs, 1.2 * fs});
            const double labelWidth = acc.isEmpty() || m_s.raceTrack ? sz.width() : 2.2 * sz.width();
            if (first)
                row = 0;
            else if (rowPrev == 0 && x - xPrev < wPrev + 2)
                row = 1;
            else if (rowPrev == 1 && x - xPrev2 < wPrev2 + 2)
                row = 2;
            else
                row = 0;
            const double y = f.midY + f.labelHeight / 2 + f.yOffset + 4 + row * fs + 0.15 * sz.height();
            if (m_s.raceTrack) {
                drawTurned(p, st.scrollNote, {x + sz.height() / 2, y + 0.5 * fs}, -M_PI / 2, name + acc);
            } else {
                drawText(p, st.scrollNote, QRectF(x, y, sz.width() + 2, sz.height()), name);
                if (!acc.isEmpty()) drawText(p, st.scrollNote, QRectF(x + sz.width() - 0.2 * fs, y, fs, 1.2 * fs), acc);
            }
            if (e.duration > 30 / std::max(pps, 1e-9)) {
                const double target = m_s.temper(static_cast<float>(std::nearbyint(e.note)));
                const QString c = QString::asprintf("%+4d", static_cast<int>(std::nearbyint((e.note - target) * 100)));
                if (m_s.raceTrack)
                    drawTurned(p, st.scrollNoteSmall, {x + fs + 0.6 * fs, y + 0.5 * fs + 0.6 * fs}, -M_PI / 2, c);
                else
                    drawText(p, st.scrollNoteSmall, QRectF(x + 0.1 * fs, y + fs, 3 * fs, 1.2 * fs), c);
            }
            xPrev2 = xPrev;
            wPrev2 = wPrev;
            xPrev = x;
            wPrev = labelWidth;
            rowPrev = row;
            first = false;
            prevDisplay = display;
        }
    }

private:
    const StaffSettings& m_s;
};

// ---- beat marks ----------------------------------------------------------------------------------------------

class BeatMarksLayer final : public PlotLayer {
public:
    explicit BeatMarksLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_s.showBeats || !f.data->hasMetronome || f.window.plotBins <= 1 || !f.levelsGathered) return;
        const double pps = f.window.pixelsPerSecond();
        const double t0 = (*f.pointTimes)[1];
        if (t0 <= 0 || pps <= 0) return;
        const double t1 = t0 + f.window.plotWidth / pps;
        const double left = f.plotLeft, right = f.plotLeft + f.window.plotWidth;
        const double header = f.headerHeight;
        const double D = 2 * (f.midY - header);
        const double fs = m_s.scrollFontsize;
        const StaffPlotStyle::Text& labelStyle = m_s.staffMode ? m_s.style->scrollNoteSmall : m_s.style->scrollNote;
        const double bottom = m_s.showPitch ? f.bottomBoxY : 2 * f.midY - header;
        const int n = m_s.metroSubdiv;
        const bool compound = m_s.meterCode >= 300 && m_s.meterCode <= 500;
        QPainterPath bars, beats, halves, quarters, others;
        for (const auto& b : f.data->beats) {
            if (b.time < t0 || b.time >= t1) continue;
            // Clicks and peaks are stamped on one clock (when the sound is in the air): no latency shift.
            const double x = left + (b.time - t0) * pps;
            const double beatPx = b.tempo > 0 ? pps * 60.0 / b.tempo / (b.beatScale > 0 ? b.beatScale : 1.0) : 0.0;
            if (b.beat < 0) {
                const double w = std::min(beatPx, right - x);
                p.fillRect(QRectF(x, header, std::max(0.0, w), bottom - header), grey(0.4, f.lightTheme ? 0.1 : 0.15));
            }
            if (x > right) continue;
            const QString label = QString::number(b.beat < 0 ? -b.beat : b.beat + 1);
            const QSizeF sz = measure(labelStyle, label, {2 * fs, 1.2 * fs});
            StaffPlotStyle::Text centred = labelStyle;
            drawText(p, centred, QRectF(x - sz.width() / 2, header, sz.width() + 2, sz.height()), label);
            double top = header + 0.85 * sz.height();
            if (b.beat == 0) {
                const QString bar = QString::number(b.bar);
                const QSizeF bs = measure(m_s.style->scrollNoteSmall, bar, {4 * fs, fs});
                drawText(p, m_s.style->scrollNoteSmall, QRectF(x - bs.width() / 2, top, bs.width() + 2, bs.height()),
                         bar);
                top += 0.85 * bs.height();
            }
            QPainterPath& path = b.beat == 0 ? bars : beats;
            path.moveTo(x, top);
            path.lineTo(x, bottom);
            auto sub = [&](QPainterPath& into, double frac, double y0, double y1) {
                const double xs = x + frac * beatPx;
                if (xs > right) return;
                into.moveTo(xs, y0);
                into.lineTo(xs, m_s.showPitch ? f.bottomBoxY : y1);
            };
            if (beatPx <= 0) continue;
            if (n == 2 || n == 4 || n == 8) sub(halves, 0.5, header + 0.1 * D, header + 0.9 * D);
            if ((n == 4 || n == 8) && !compound) {
                sub(quarters, 0.25, header + 0.2 * D, header + 0.8 * D);
                sub(quarters, 0.75, header + 0.2 * D, header + 0.8 * D);
            }
            if (n == 8 && !compound) {
                for (int j = 1; j < 8; j += 2)
                    sub(others, j / 8.0, header + 0.25 * D, header + 0.75 * D);
            }
            if (n == 3 || n == 5 || n == 6 || n == 7 || n > 8) {
                for (int j = 1; j < n; ++j)
                    sub(others, double(j) / n, header + D / 6, header + D / 6 + 2 * D / 3);
            }
        }
        // Opaque: the painter hands a tall translucent line to its thread pool a few hundred rows at a time, which
        // cost more than the rest of the frame. These are the translucent yellow (0.8, 0.8, 0.2, 0.6), or
        // (0.35, 0.35, 0, 0.7) in the light theme, laid over the plot's background.
        const QColor c = f.lightTheme ? rgba(0.485, 0.485, 0.24, 1) : rgba(0.52, 0.52, 0.16, 1);
        p.setRenderHint(QPainter::Antialiasing, false);
        auto stroke = [&](const QPainterPath& path, double width, const QList<qreal>& dashes) {
            if (path.isEmpty()) return;
            QPen pen(c, width);
            pen.setCapStyle(Qt::FlatCap);
            if (!dashes.isEmpty()) {
                QList<qreal> scaled;
                for (qreal d : dashes)
                    scaled << d / width;
                pen.setDashPattern(scaled);
            }
            p.strokePath(path, pen);
        };
        stroke(bars, 1.5, {});
        stroke(beats, 0.75, {});
        stroke(halves, 0.75, {4, 2, 4, 6});
        stroke(quarters, 0.5, {2, 2, 2, 2, 2, 2, 2, 6});
        QList<qreal> otherDashes;
        for (int j = 0; j < std::max(1, n); ++j)
            otherDashes << 2 << (j + 1 == n ? 6 : 2);
        stroke(others, 0.75, otherDashes);
    }

private:
    const StaffSettings& m_s;
};

// ---- border --------------------------------------------------------------------------------------------------

class BorderLayer final : public PlotLayer {
public:
    explicit BorderLayer(const StaffSettings& s) : m_s(s) {}
    void paint(QPainter& p, PlotFrame& f) override {
        if (m_s.raceTrack || (m_s.noHeader && m_s.noFooter)) return;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(grey(f.lightTheme ? 0.66 : 0.16, 1), 8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, f.size.width() - 4, f.size.height() - 4));
    }

private:
    const StaffSettings& m_s;
};

}  // namespace

float foldCachedLevels(const float* levels, int count, bool fold, bool decibels, float floor) {
    if (count <= 0 || !levels) return floor;
    if (!fold || count < 2) return levels[0];
    if (decibels) return *std::max_element(levels, levels + count);
    float m = 0.0f;
    for (int i = 0; i < count; ++i)
        m = std::max(m, std::fabs(levels[i]));
    return m;
}

std::pair<int, int> noteWaveSpan(const std::vector<StaffNoteEvent>& events, std::size_t k, int plotBins) {
    const int last = plotBins + 1;
    const int from = std::max(events[k].index, 1);
    const int to = k + 1 < events.size() ? std::min(events[k + 1].index, last) : last;
    return {from, to};
}

KeptLayers& addStaffLayers(LayerStack& stack, const StaffSettings& s) {
    // What scrolls with the time (and what lies under it) is kept as a picture; the rest is painted over it.
    auto kept = std::make_unique<KeptLayers>();
    KeptLayers& group = *kept;
    kept->add(std::make_unique<LoopRangeLayer>(s));
    kept->add(std::make_unique<NoteHeldLayer>(s));
    kept->add(std::make_unique<GatherPeaksLayer>(s));
    kept->add(std::make_unique<WaveformLayer>(s));
    kept->add(std::make_unique<CentsGridLayer>(s));
    kept->add(std::make_unique<PitchTraceLayer>(s));
    kept->add(std::make_unique<NoteWaveformsLayer>(s));
    stack.add(std::move(kept));
    stack.add(std::make_unique<ReadoutLayer>(s));
    stack.add(std::make_unique<StaffLinesLayer>(s));
    stack.add(std::make_unique<LegendLayer>(s));
    stack.add(std::make_unique<NoteLabelsLayer>(s));
    stack.add(std::make_unique<BeatMarksLayer>(s));
    stack.add(std::make_unique<BorderLayer>(s));
    return group;
}

}  // namespace ov::ui
