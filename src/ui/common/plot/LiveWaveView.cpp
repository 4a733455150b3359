#include "ui/common/plot/LiveWaveView.h"

#include "ui/common/plot/ColumnStroke.h"
#include "ui/common/plot/KeptPicture.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "app/media/PlotFeed.h"
#include "app/transport/PlotTransport.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "ui/common/NoteReading.h"
#include "ui/common/plot/StaffNotation.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

constexpr double kRestToCentreSeconds = 0.5;
constexpr double kNewNoteSeconds = 0.1;
constexpr float kWaveScaleStep = 0.25f;

QColor rgba(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
QColor grey(double w, double a = 1.0) { return rgba(w, w, w, a); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

struct Colours {
    QColor inTune, other, outTune, noPitch, waveform;
};
const Colours kDark{rgba(0, 0.9, 0), rgba(0.9, 0.6, 0), rgba(1, 0.1, 0.1), rgba(0.7, 0.7, 0.7), rgba(0.24, 0.54, 0.73)};
const Colours kLight{rgba(0.4, 0.9, 0), rgba(0.9, 0.4, 0), rgba(1, 0.1, 0.1), rgba(0.1, 0.1, 0.1),
                     rgba(0.1, 0.3, 0.49)};
const QColor kInTuneBg = rgba(0, 0.9, 0, 0.1);
const QColor kInTuneBar = rgba(0, 0.9, 0, 0.3);

struct Label {
    int index;
    float pitch;
};

}  // namespace

struct LiveWaveView::Reading {
    bool light = false;
    bool plotPitch = true, plotWave = true, plotAllPitch = true, staffNotes = false;
    double A = 5.5;       // in-tune tolerance, cents
    double range = 30;    // half-height of the band, cents
    double D = 0, T = 0;  // current note and its target
    bool steady = false;
    int transpose = 0;
    int nameOverride = 0;
    bool moveableDo = false, keyMinor = false, rose = false;
    float consistency = 0;
    float yscale = 1;
    float scrollFontsize = 18, staffFontsize = 28;
    std::function<float(float)> temper;
    Spelling spelling = Spelling::Mixed;

    // Geometry.
    double W = 0, H = 0, I = 0, bf = 0.7, yo = 0, m = 10, P = 0, L = 100, N = 2;
    // The peaks shown: the newest `shown` of the ring, at `xs` points apart from `xoff` + 10. Each peak stands
    // at its place from the source's start times `xs`, less `snap`: whole device pixels, so that the picture
    // scrolls by whole pixels and a peak keeps its fraction of a pixel from frame to frame.
    const PeakSeries* ring = nullptr;
    int n = 0, first = 0, shown = 0;
    double xs = 1, xoff = 0, span = 1;
    std::int64_t firstPlace = 0;  ///< the first shown peak's place from the source's start
    double snap = 0;
    /// x of shown peak `k` (0 the oldest shown).
    double x(double k) const { return (static_cast<double>(firstPlace) + k) * xs - snap; }
    std::vector<Label> labels;
    QColor lastColour;

    double y(double d) const {
        const double r = range / 100.0;
        return std::clamp(d, -r, r) * 0.5 / r;
    }
    double yNow() const { return steady ? y(D - T) : 0.0; }
    const Colours& colours() const { return light ? kLight : kDark; }
    int override(int note, bool up) const {
        if (!moveableDo) return 0;
        if (!up) return 1;
        const int pc = ((note % 12) + 12) % 12;
        return keyMinor && (pc == 3 || pc == 8 || pc == 10) ? 1 : 2;
    }
};

namespace {

using Reading = LiveWaveView::Reading;

QFont boldFont(double size) { return Theme::font(FontRole::Body, size, QFont::DemiBold); }

/// Draws one line of text with its top-left at `at`: the painter's plain text call, which unlike the call with a
/// rectangle and flags lays nothing out.
void drawTextAt(QPainter& p, QPointF at, const QString& text) {
    p.drawText(QPointF(at.x(), at.y() + QFontMetricsF(p.font()).ascent()), text);
}

class WaveLayer final : public PlotLayer {
public:
    explicit WaveLayer(const Reading& r) : m_r(r) {}
    /// Gathers the envelope: entry 0 closes it at the first peak, entry `count` + 1 two spacings past the last.
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        m_count = 0;
        if (!m_r.plotWave || !m_r.ring) return;
        auto& pts = *f.levels;
        const PeakSeries& ring = *m_r.ring;
        const int count = std::min(m_r.shown, static_cast<int>(pts.size()) - 2);
        pts[0] = {m_r.x(0), 0};
        for (int k = 0; k < count; ++k) {
            float v = ring.values[static_cast<std::size_t>(m_r.first + k)] * 10.0f / 11.0f;
            if (ring.logScale) v = (std::max(v, -100.0f) + 100.0f) * 0.01f;
            pts[static_cast<std::size_t>(k) + 1] = {m_r.x(k), v};
        }
        pts[static_cast<std::size_t>(count) + 1] = {m_r.x(count + 1), 0};
        m_count = count;
        // Each edge of the envelope, by the places of its ends (the closing ends marked apart).
        const auto place = [&](int i) { return m_r.firstPlace + (i == 0 ? 0 : i == count + 1 ? count + 1 : i - 1); };
        for (int i = 0; i <= count; ++i) {
            PixelKey key;
            key.add(place(i)).add(i == 0).add(pts[static_cast<std::size_t>(i)].y());
            key.add(place(i + 1)).add(i + 1 == count + 1).add(pts[static_cast<std::size_t>(i) + 1].y());
            marks.add(pts[static_cast<std::size_t>(i)].x(), pts[static_cast<std::size_t>(i) + 1].x(), key.value(), 1.0);
        }
    }
    void paint(QPainter& p, const PlotFrame& f) override {
        if (!m_r.plotWave || !m_r.ring) return;
        const auto& pts = *f.levels;
        const int count = m_count;
        // The points whose edges reach the paint span; cut ends close on the centre line, a few pixels outside it.
        int from = 0, to = count + 1;
        if (!f.paintsAll()) {
            constexpr double kMargin = 3.0;
            while (from < count + 1 && pts[static_cast<std::size_t>(from) + 1].x() < f.paintFrom - kMargin)
                ++from;
            while (to > from && pts[static_cast<std::size_t>(to) - 1].x() > f.paintTo + kMargin)
                --to;
        }
        if (from >= to) return;
        const QColor c = m_r.colours().waveform;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        const double I = m_r.I;
        const auto at = [&](int k) { return pts[static_cast<std::size_t>(k)]; };
        if (m_r.ring->singleSample()) {
            p.translate(0, m_r.yo);
            path.moveTo(at(from).x(), I - at(from).y() * I);
            for (int k = from + 1; k <= to; ++k)
                path.lineTo(at(k).x(), I - at(k).y() * I);
            p.strokePath(path, QPen(c, 1));
        } else {
            const double Q = m_r.H > 0 ? (m_r.H - 20) / m_r.H : 1;
            p.translate(0, I * Q * (1 - m_r.yscale) + 10 + m_r.yo);
            p.scale(1, m_r.yscale * Q);
            for (double sign : {1.0, -1.0}) {
                if (from > 0) {
                    path.moveTo(at(from).x(), I);
                    path.lineTo(at(from).x(), I + sign * at(from).y() * I);
                } else {
                    path.moveTo(at(0).x(), I + sign * at(0).y() * I);
                }
                for (int k = from + 1; k <= to; ++k)
                    path.lineTo(at(k).x(), I + sign * at(k).y() * I);
                if (to < count + 1) path.lineTo(at(to).x(), I);
                path.closeSubpath();
            }
            p.fillPath(path, c);
        }
        p.restore();
    }

private:
    const Reading& m_r;
    int m_count = 0;
};

class BandLayer final : public PlotLayer {
public:
    explicit BandLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, const PlotFrame&) override {
        if (!m_r.plotPitch) return;
        const double W = m_r.W, m = m_r.m, I = m_r.I + m_r.yo, L = m_r.L;
        const double s = L < 400 && m_r.range >= 20.01 ? 10 : 5;
        const int q = std::max(1, static_cast<int>(std::nearbyint(m_r.range / s)));
        const double g = L / (2.0 * q);
        const double h = L * m_r.A / m_r.range;
        p.fillRect(QRectF(W - m, I - h / 2, m, h), kInTuneBg);
        if (m_r.steady) p.fillRect(QRectF(W - m, I - L * m_r.consistency / 2, m, L * m_r.consistency), kInTuneBar);
        p.fillRect(QRectF(10, I - 0.375, W - m - 4, 0.75), grey(0.7, 0.75));
        const QColor grid = m_r.light ? grey(0.35, 0.8) : grey(0.7, 0.25);
        for (int i = 1; i <= q; ++i) {
            p.fillRect(QRectF(10, I - i * g - 0.375, W - m - 4, 0.75), grid);
            p.fillRect(QRectF(10, I + i * g - 0.375, W - m - 4, 0.75), grid);
        }
        for (int j = 1; j < static_cast<int>(s); ++j) {
            p.fillRect(QRectF(W - m, I - g * j / s - 0.375, 4, 0.75), grid);
            p.fillRect(QRectF(W - m, I + g * j / s - 0.375, 4, 0.75), grid);
        }
        p.fillRect(QRectF(W - m, I - L / 2, 0.75, L), grid);
    }

private:
    const Reading& m_r;
};

/// The pitch trace over the shown peaks: segments coloured by how far each reading lies from its note, a dotted
/// line where there is no pitch, and the notes' labels gathered for the column layer.
class TraceLayer final : public PlotLayer {
public:
    explicit TraceLayer(Reading& r) : m_r(r) {}
    /// Walks the readings: the labels for the column layer, the stretches to stroke, and a mark for each.
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        m_r.labels.clear();
        m_strokes.clear();
        if (!m_r.plotPitch || !m_r.ring) return;
        const PeakSeries& ring = *m_r.ring;
        m_walk = Walk{};
        double lastTime = 0;
        for (int k = 0; k < m_r.shown; ++k) {
            const double time = ring.times[static_cast<std::size_t>(m_r.first + k)];
            lastTime = time;
            QuilAudio::PitchTrackEntry e;
            if (!f.data->pitch.at(time, e)) {
                dropLabelCandidate();
                continue;
            }
            const float pitch = e.pitch;
            if (std::nearbyint(m_walk.prevPitch) != std::nearbyint(pitch)) m_walk.flushPending = true;
            labelNote(k, time, pitch);
            addReading(k, time, pitch);
            m_walk.prevPitch = pitch;
        }
        finishTrace(lastTime + ring.secondsPerPeak());
        for (const Stroke& s : m_strokes)
            markStroke(s, marks);
    }
    void paint(QPainter& p, const PlotFrame& f) override {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const Stroke& s : m_strokes)
            paintStroke(p, f, s);
        p.restore();
    }

private:
    /// Segment categories, as the colours they are stroked in.
    enum Category { NoPitch = -1, Far = 0, Out = 1, InTune = 2 };

    /// What the walk over the readings carries from one to the next.
    struct Walk {
        float prevPitch = 0;
        // The note of the last label, and the start of a note not yet labelled.
        float labelNote = 0;
        double candidateTime = 0;
        int candidateIndex = 0;
        // Where the current stretch without pitch began.
        double restTime = 0;
        int restIndex = 0;
        int category = Out;  ///< of the open segment
        bool flushPending = false;
        bool noFlushYet = true;  ///< every flush so far came at the first reading
        std::vector<QPointF> points;
    };

    void dropLabelCandidate() { m_walk.candidateIndex = 0, m_walk.labelNote = 0, m_walk.candidateTime = 0; }

    /// A note is labelled once it has lasted `kNewNoteSeconds`; a reading without pitch also marks where a rest
    /// begins when the trace is to be cut there.
    void labelNote(int k, double time, float pitch) {
        Walk& w = m_walk;
        if (!(pitch > 0)) {
            dropLabelCandidate();
            if (w.flushPending) w.restIndex = k, w.restTime = time;
        } else if (std::nearbyint(w.labelNote) != std::nearbyint(pitch)) {
            if (w.candidateTime > 0 && time < w.candidateTime + kNewNoteSeconds) {
                // Too soon to tell.
            } else if (w.candidateTime > 0) {
                m_r.labels.push_back({w.candidateIndex, pitch});
                w.candidateIndex = 0, w.candidateTime = 0, w.labelNote = pitch;
            } else {
                w.candidateIndex = k, w.candidateTime = time;
            }
        }
    }

    /// One stretch of the trace as it is stroked: its points (x the index of the shown peak, the end of the last
    /// one the right margin's x itself) and their places in the source.
    struct Stroke {
        std::vector<QPointF> points;
        std::vector<std::int64_t> places;  ///< kNoPlace for the right margin's point
        int category = Out;
        double phase = 0;  ///< of a dotted stretch
    };
    static constexpr std::int64_t kNoPlace = std::numeric_limits<std::int64_t>::min();

    /// Adds reading `k` to the open segment, ending the segment first where the reading's category or note
    /// ends it.
    void addReading(int k, double time, float pitch) {
        Walk& w = m_walk;
        const double target = pitch > 0 ? m_r.temper(static_cast<float>(std::nearbyint(pitch))) : 0.0;
        const double off = std::fabs(pitch - target);
        const double tol = m_r.A / 100.0, range = m_r.range / 100.0;
        const int category = pitch <= 0 ? NoPitch : off <= tol ? InTune : off < range ? Out : Far;
        const bool hidden = pitch > 0 && off > tol + 0.01 && !m_r.plotAllPitch;
        const bool sameNote = std::nearbyint(w.prevPitch) == std::nearbyint(pitch);
        // A change of colour within a note (or into or out of a rest) keeps the line unbroken.
        const bool joined =
            category != w.category && !w.points.empty() && (sameNote || w.category == NoPitch || pitch == 0);
        if (category != w.category && !w.points.empty())
            w.flushPending = w.flushPending || sameNote || w.category == NoPitch || pitch == 0;
        w.flushPending = w.flushPending || hidden;
        if (w.category == NoPitch && joined && !hidden) {
            // A long rest drops to the centre line and runs along it.
            if (time - w.restTime > kRestToCentreSeconds) {
                w.points.push_back({double(w.restIndex), 0});
                w.points.push_back({double(k), 0});
            }
            w.points.push_back({double(k), m_r.y(pitch - target)});
        }
        if (w.flushPending && !w.points.empty()) {
            stroke(k, false, 0);
            const QPointF lastPoint = w.points.back();
            w.points.clear();
            if (joined && !hidden) w.points.push_back(lastPoint);
            w.flushPending = false;
            w.noFlushYet = w.noFlushYet && k == 0;
            w.category = category;
        }
        if (!(pitch <= 0 || hidden || (pitch == w.prevPitch && !joined)))
            w.points.push_back({double(k), m_r.y(pitch - target)});
    }

    /// Strokes the open segment, a long closing rest dropped to the centre line; `after` is the time just past
    /// the last reading.
    void finishTrace(double after) {
        Walk& w = m_walk;
        if (w.points.empty()) return;
        if (w.category == NoPitch && after - w.restTime > kRestToCentreSeconds) {
            w.points.push_back({double(w.restIndex), 0});
            w.points.push_back({double(std::max(0, m_r.shown - 1)), 0});
        }
        stroke(m_r.shown, true, w.noFlushYet ? after * m_r.W / std::max(m_r.span, 1e-9) : 0.0);
    }

    /// Ends the open segment at reading `k`, in its category's colour; the last one reaches the right margin at
    /// the live reading while the note still sounds. A dotted stretch keeps its dots in step with the scroll.
    void stroke(int k, bool last, double lastPhase) {
        const Walk& w = m_walk;
        Stroke& s = m_strokes.emplace_back();
        s.category = w.category;
        for (const QPointF& q : w.points) {
            s.points.emplace_back(m_r.x(q.x()), m_r.I + m_r.yo - m_r.L * q.y());
            s.places.push_back(m_r.firstPlace + static_cast<std::int64_t>(q.x()));
        }
        if (last && (std::nearbyint(w.prevPitch) == std::nearbyint(m_r.D) || !m_r.steady)) {
            s.points.emplace_back(m_r.W - m_r.m, m_r.I + m_r.yo - m_r.L * m_r.yNow());
            s.places.push_back(kNoPlace);
        }
        if (w.category == NoPitch) {
            s.phase = last ? lastPhase : (k > 0 && w.noFlushYet ? -k * m_r.xs : 0.0);
            return;
        }
        const Colours& col = m_r.colours();
        m_r.lastColour = w.category == InTune ? col.inTune : w.category == Out ? col.other : col.outTune;
    }

    /// A point's part of a key: its place, or the right margin's x.
    static void addPoint(PixelKey& key, const Stroke& s, std::size_t i) {
        key.add(s.places[i]).add(s.points[i].y());
        if (s.places[i] == kNoPlace) key.add(s.points[i].x());
    }

    /// Each edge of a plain stretch is drawn in the columns it passes alone; a dotted stretch's dots depend on
    /// all of it.
    void markStroke(const Stroke& s, PictureMarks& marks) const {
        if (s.points.empty()) return;
        const double spill = m_r.N;
        if (s.category == NoPitch) {
            PixelKey key;
            key.add(s.category).add(s.phase);
            for (std::size_t i = 0; i < s.points.size(); ++i)
                addPoint(key, s, i);
            marks.add(s.points.front().x(), s.points.back().x(), key.value(), spill);
            return;
        }
        if (s.points.size() == 1) {
            PixelKey key;
            key.add(s.category);
            addPoint(key, s, 0);
            marks.add(s.points[0].x(), s.points[0].x(), key.value(), spill);
            return;
        }
        for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
            PixelKey key;
            key.add(s.category);
            if (s.points[i].y() == s.points[i + 1].y()) {
                // A level stretch (a held reading) looks alike wherever it ends.
                key.add(s.points[i].y());
                marks.addLevel(s.points[i].x(), s.points[i + 1].x(), key.value(), spill);
                continue;
            }
            addPoint(key, s, i);
            addPoint(key, s, i + 1);
            marks.add(s.points[i].x(), s.points[i + 1].x(), key.value(), spill);
        }
    }

    void paintStroke(QPainter& p, const PlotFrame& f, const Stroke& s) {
        if (s.points.empty()) return;
        const double margin = m_r.N + 3;
        if (!f.meets(s.points.front().x(), s.points.back().x(), margin)) return;
        const Colours& col = m_r.colours();
        if (s.category == NoPitch) {
            QPainterPath path;
            path.moveTo(s.points[0]);
            for (std::size_t i = 1; i < s.points.size(); ++i)
                path.lineTo(s.points[i]);
            QPen pen;
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::RoundCap);
            pen.setColor(col.noPitch);
            pen.setWidthF(0.6 * m_r.N);
            pen.setDashPattern({1.0, 2.0});
            // The pattern (1 on, 2 off, in line widths) repeats every 3 widths.
            pen.setDashOffset(std::fmod(s.phase / std::max(0.6 * m_r.N, 1e-6), 3.0));
            p.strokePath(path, pen);
            return;
        }
        const QColor& colour = s.category == InTune ? col.inTune : s.category == Out ? col.other : col.outTune;
        // Each column of the stroke is drawn from the edges that pass it alone: the points a little beyond the
        // paint span are enough.
        std::size_t from = 0, to = s.points.size();
        if (!f.paintsAll()) {
            while (from + 1 < to && s.points[from + 1].x() < f.paintFrom - margin)
                ++from;
            while (to > from + 1 && s.points[to - 2].x() > f.paintTo + margin)
                --to;
        }
        m_columns.draw(p, s.points.data() + from, to - from, m_r.N, colour);
    }

    Reading& m_r;
    Walk m_walk;
    std::vector<Stroke> m_strokes;
    ColumnStroke m_columns;
};

class ColumnLayer final : public PlotLayer {
public:
    explicit ColumnLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, const PlotFrame&) override {
        if (!m_r.plotPitch) return;
        const double W = m_r.W, m = m_r.m, I = m_r.I + m_r.yo, L = m_r.L, fs = m_r.scrollFontsize;
        // Antialiased, as the trace below it and the labels after it.
        p.setRenderHint(QPainter::Antialiasing, true);
        if (m_r.steady) {
            p.fillRect(QRectF(W - m, I - L * m_r.yNow() - m_r.N / 2, m - 2, m_r.N),
                       m_r.lastColour.isValid() ? m_r.lastColour : m_r.colours().inTune);
        }
        QRectF noteBox;  // where the note's name stands, which the scale's figures keep clear of
        if (m_r.D > 0) {
            const int note = static_cast<int>(std::nearbyint(m_r.D - m_r.transpose));
            const QString name = qs(QuilAudio::QuilUtility::getNoteNameOnly(note, false, m_r.override(note, m_r.rose)));
            const QString acc = qs(QuilAudio::QuilUtility::getAccidental(note));
            p.setFont(boldFont(fs));
            p.setPen(rgba(0.8, 0.8, 0.5));
            const QFontMetricsF fm(p.font());
            const double h = std::min(fm.height(), std::floor(1.1 * fs));
            const double w = std::min(fm.horizontalAdvance(name), m - 5);
            const QRectF r(W - m + 7, I - 0.3 * h, w + 2, h);
            drawTextAt(p, r.topLeft(), name);
            if (!acc.isEmpty()) drawTextAt(p, QPointF(r.left() + w - 0.15 * fs, r.top()), acc);
            noteBox = QRectF(r.left(), r.top() + 0.15 * h, r.width() + (acc.isEmpty() ? 0.0 : 0.6 * fs), 0.8 * h);
        }
        const double s = L < 400 && m_r.range >= 20.01 ? 10 : 5;
        const int q = std::max(1, static_cast<int>(std::nearbyint(m_r.range / s)));
        const double g = L / (2.0 * q);
        p.setFont(Theme::font(FontRole::Body, 12, QFont::Light));
        p.setPen(grey(0.8, 1));
        // A figure stands at its line whole or not at all (the outermost lines are the plot's edges), and gives way
        // to the note's name where they would touch.
        const double half = 7;
        const auto figure = [&](double y, double cents) {
            if (y - half < I - L / 2 - 1 || y + half > I + L / 2 + 1) return;
            const QRectF box(W - m + 3, y - half, m - 5, 2 * half);
            if (!noteBox.isNull() && box.adjusted(0, 2, 0, -2).intersects(noteBox)) return;
            p.drawText(box, Qt::AlignCenter, QString::asprintf("%+d", static_cast<int>(std::nearbyint(cents))));
        };
        for (int i = 1; i <= q; ++i) {
            figure(I - i * g, s * i);
            figure(I + i * g, -s * i);
        }
    }

private:
    const Reading& m_r;
};

class LabelsLayer final : public PlotLayer {
public:
    explicit LabelsLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, const PlotFrame&) override {
        const double fs = m_r.scrollFontsize;
        int row = 0, rowPrev = -1;
        double x1 = -1e9, w1 = 0, x2 = -1e9, w2 = 0;
        float prev = 0;
        GlyphClef clef = GlyphClef::None;
        for (const Label& l : m_r.labels) {
            const double x = l.index * m_r.xs;
            if (rowPrev == 0 && x - x1 < w1 + 2)
                row = 1;
            else if (rowPrev == 1 && x - x2 < w2 + 2)
                row = 2;
            else
                row = 0;
            const double X = m_r.x(l.index);
            // Opaque, in the colour of grey 0.35 at 0.8 (light) or 0.7 at 0.7 over the background: a tall
            // translucent line costs the painter a hand-over to its thread pool.
            p.fillRect(QRectF(X - 2, m_r.I + m_r.yo - m_r.L / 2, 0.75, m_r.L + 2), m_r.light ? grey(0.44) : grey(0.52));
            const int note = static_cast<int>(std::nearbyint(l.pitch - m_r.transpose));
            double width = 0;
            if (!m_r.staffNotes) {
                const QString name =
                    qs(QuilAudio::QuilUtility::getNoteNameOnly(note, false, m_r.override(note, l.pitch > prev)));
                const QString acc = qs(QuilAudio::QuilUtility::getAccidental(note));
                p.setFont(boldFont(fs));
                p.setPen(grey(0.8));
                const QFontMetricsF fm(p.font());
                const double w = std::min(fm.horizontalAdvance(name), 2 * fs), h = std::min(fm.height(), 1.2 * fs);
                const double y = m_r.I + m_r.L / 2 + m_r.yo - fs * row + 0.15 * h;
                drawTextAt(p, QPointF(X, y), name);
                if (!acc.isEmpty()) drawTextAt(p, QPointF(X + w - 0.2 * fs, y), acc);
                width = acc.isEmpty() ? w : 2.2 * w;
            } else if (const auto glyphs = staffGlyphsForNote(note, &clef, GlyphClefMode::Automatic, m_r.spelling)) {
                drawStaffGlyphs(p, QPointF(X, m_r.I + m_r.L / 2 + m_r.yo + 0.2 * m_r.staffFontsize), *glyphs,
                                m_r.staffFontsize, grey(0.8));
            }
            x2 = x1, w2 = w1;
            x1 = x, w1 = width;
            rowPrev = row;
            prev = l.pitch;
        }
    }

private:
    const Reading& m_r;
};

class FrameBorderLayer final : public PlotLayer {
public:
    explicit FrameBorderLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, const PlotFrame&) override {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(grey(m_r.light ? 0.66 : 0.16), 8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, m_r.W - 4, m_r.H - 4));
    }

private:
    const Reading& m_r;
};

}  // namespace

LiveWaveView::LiveWaveView(PlotSource& source, PlotTransport& transport, const OVConfig& config,
                           const QuilAudio::QuilUtility& names, QWidget* parent)
    : QWidget(parent),
      m_source(source),
      m_transport(transport),
      m_config(config),
      m_names(names),
      m_reading(std::make_unique<Reading>()),
      m_places(std::make_unique<PeakPlaces>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_levels.resize(static_cast<std::size_t>(m_maxPoints));
    m_pointTimes.resize(static_cast<std::size_t>(m_maxPoints));
    // The waveform, the band's lines and the trace scroll with the time; the rest is painted over them.
    auto kept = std::make_unique<KeptLayers>();
    m_kept = kept.get();
    kept->add(std::make_unique<WaveLayer>(*m_reading));
    kept->add(std::make_unique<BandLayer>(*m_reading));
    kept->add(std::make_unique<TraceLayer>(*m_reading));
    m_layers.add(std::move(kept));
    m_layers.add(std::make_unique<ColumnLayer>(*m_reading));
    m_layers.add(std::make_unique<LabelsLayer>(*m_reading));
    m_layers.add(std::make_unique<FrameBorderLayer>(*m_reading));
    for (QLabel** label : {&m_doubleTapLabel, &m_expandTapLabel}) {
        *label = new QLabel(this);
        (*label)->setAttribute(Qt::WA_TransparentForMouseEvents);
        (*label)->setFont(Theme::font(FontRole::Caption, 11));
        QPalette pal = (*label)->palette();
        pal.setColor(QPalette::WindowText, rgba(1, 1, 1, 0.3));
        (*label)->setPalette(pal);
    }
    m_expandTapLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateLabels();
    setAccessibleName(tr("Live waveform and pitch"));
}

LiveWaveView::~LiveWaveView() = default;

void LiveWaveView::setHintsShown(bool shown) {
    m_doubleTapLabel->setVisible(shown);
    m_expandTapLabel->setVisible(shown);
}

void LiveWaveView::updateLabels() {
    m_doubleTapLabel->setText(m_transport.isHistoryFrozen() ? tr("Double-Click to Continue")
                                                            : tr("Double-Click to Freeze"));
    m_expandTapLabel->setText(m_expanded ? tr("Ctrl+Double-Click to Shrink") : tr("Ctrl+Double-Click to Expand"));
}

void LiveWaveView::updateData() {
    m_data = m_source.snapshot();
    if (m_needsRedraw || !m_painted || m_data->revision != m_paintedRevision) update();
}

double LiveWaveView::repaintedShare() const { return m_kept->picture().repaintedShare(); }

void LiveWaveView::dropKeptPicture() { m_kept->drop(); }

void LiveWaveView::updateState() {
    m_needsRedraw = true;
    m_kept->drop();
}

void LiveWaveView::setMaxPoints(int points) {
    m_maxPoints = std::max(2, points) + 2;
    m_levels.assign(static_cast<std::size_t>(m_maxPoints), QPointF());
    m_pointTimes.assign(static_cast<std::size_t>(m_maxPoints), 0.0);
    update();
}

void LiveWaveView::setLightTheme(bool light) {
    if (light == m_lightTheme) return;
    m_lightTheme = light;
    update();
}

void LiveWaveView::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    updateLabels();
    update();
    emit expandedChanged(expanded);
}

void LiveWaveView::setWaveformYscale(float scale) {
    m_waveformYscale = std::clamp(scale, 1.0f, 6.0f);
    update();
}

void LiveWaveView::setUseStaffNote(bool on) { m_useStaffNote = on, update(); }
void LiveWaveView::setConsistency(float c) { m_consistency = std::clamp(c, 0.0f, 1.0f), m_needsRedraw = true; }
void LiveWaveView::setSkillMode(int skill) { m_skill = std::clamp(skill, 0, 3), m_needsRedraw = true; }
void LiveWaveView::setBoxScale(float scale) { m_boxScale = std::clamp(scale, 0.05f, 1.0f), m_needsRedraw = true; }

void LiveWaveView::resizeEvent(QResizeEvent*) {
    const int W = width(), H = height();
    m_doubleTapLabel->setGeometry(14, H - 28, W / 2 - 14, 20);
    m_expandTapLabel->setGeometry(W / 2, H - 28, W / 2 - 14, 20);
    m_scrollFontsize = static_cast<float>(std::clamp(0.065 * H, 18.0, 32.0));
}

void LiveWaveView::paintEvent(QPaintEvent*) {
    if (!m_data) m_data = m_source.snapshot();
    const std::shared_ptr<const PlotSnapshot> data = m_data;
    m_needsRedraw = false;
    m_painted = true;
    m_paintedRevision = data->revision;
    Reading& r = *m_reading;
    const OVConfig& c = m_config;
    r.light = m_lightTheme;
    r.plotPitch = c.plot_pitch_new;
    r.plotWave = c.plot_wave;
    r.plotAllPitch = c.plot_all_pitch;
    r.staffNotes = m_useStaffNote;
    const InstrumentFamily family = c.damp_mode;
    const auto f = static_cast<std::size_t>(family);
    const SkillLevel skill = c.skillFor(family);
    const auto rangeSkill =
        family == InstrumentFamily::Wind ? static_cast<std::size_t>(m_skill) : static_cast<std::size_t>(skill);
    r.A = OVConfig::intune_cents[f][static_cast<std::size_t>(skill)];
    r.range = std::max(1.0f, OVConfig::near_cents[f][rangeSkill]);
    m_tuneCentsMax = static_cast<float>(r.range);
    const auto qfamily = static_cast<QuilAudio::InstrumentFamily>(family);
    const auto& stat = data->tuner.statisticFor(qfamily);
    r.D = stat.weight > 0 ? stat.mean : 0.0;
    const bool custom = c.use_custom_temperament;
    const float key = c.key_note;
    const QuilAudio::QuilUtility* names = &m_names;
    r.temper = [names, key, custom](float note) { return custom ? names->applyTemperament(note, key) : note; };
    r.T = r.D > 0 ? r.temper(static_cast<float>(std::nearbyint(r.D))) : 0.0;
    r.steady = data->tuner.isNoteSteady(qfamily, false);
    r.moveableDo = c.notation_type == NotationType::MoveableDo;
    r.keyMinor = c.key_note_minor;
    r.rose = data->tuner.lastNoteRose;
    r.transpose = displayTranspose(c);
    r.consistency = m_consistency;
    r.yscale = m_waveformYscale;
    r.scrollFontsize = m_scrollFontsize;
    r.spelling = static_cast<Spelling>(std::clamp(QuilAudio::QuilUtility::getNotationAccidentalOverride(), 0, 2));

    r.W = width();
    r.H = height();
    r.I = std::floor(r.H / 2);
    r.bf = m_useStaffNote ? 0.3 : 0.7;
    r.yo = m_useStaffNote ? -0.15 * r.H : 0.0;
    r.m = r.plotPitch ? std::nearbyint(2 * m_scrollFontsize) : 10.0;
    r.P = r.W - r.m - 10;
    const double reserve = r.H > 300 ? 148 : r.H > 200 ? 100 : 50;
    r.L = std::min(std::max(r.bf * r.H, 100.0), r.H - reserve);

    // The newest peaks: as many as the buffers take, right-aligned while the ring still fills.
    const PeakSeries& ring = data->live;
    r.ring = &ring;
    r.n = std::max(1, std::min(m_maxPoints - 2, ring.capacity));
    r.shown = std::min(r.n, ring.held());
    r.first = ring.held() - r.shown;
    r.xs = r.P / (r.n + 2.0);
    r.xoff = r.shown < r.n ? r.P * (1.0 - double(r.shown) / r.n) : 0.0;
    r.span = r.n * ring.secondsPerPeak();
    r.N = std::clamp(std::min(r.L / 20, (r.W / std::max(r.span, 1e-9)) / 16), 2.0, 6.0);
    r.lastColour = QColor();

    QPainter p(this);
    const double dpr = p.device() ? p.device()->devicePixelRatio() : devicePixelRatioF();
    // The first shown peak by its place from the ring's time 0, and the time origin in whole device pixels at
    // most one pixel right of where the oldest peak would stand.
    const double spp = ring.secondsPerPeak();
    r.firstPlace = ring.held() > 0 ? m_places->place(ring.times[static_cast<std::size_t>(r.first)], spp) : 0;
    const double origin = std::floor((static_cast<double>(r.firstPlace) * r.xs - (r.xoff + 10)) * dpr);
    r.snap = origin / dpr;
    PixelKey setting;
    setting.add(r.W).add(r.H).add(dpr).add(r.light).add(r.plotPitch).add(r.plotWave).add(r.plotAllPitch);
    setting.add(r.A).add(r.range).add(r.yscale).add(r.I).add(r.yo).add(r.L).add(r.m).add(r.N).add(r.xs);
    setting.add(ring.logScale).add(ring.singleSample());
    // The left margin and the note column stand still while the rest scrolls.
    m_kept->setUp(m_lightTheme ? grey(0.8) : grey(0.1),
                  {size(), dpr, static_cast<std::int64_t>(origin), setting.value()},
                  {{0.0, 12.0}, {r.W - r.m - 2, r.W}});
    PlotFrame frame;
    frame.size = QSizeF(r.W, r.H);
    frame.data = data.get();
    frame.peaks = &ring;
    frame.lightTheme = m_lightTheme;
    frame.levels = &m_levels;
    frame.pointTimes = &m_pointTimes;
    frame.midY = r.I;
    m_layers.paint(p, frame);
}

void LiveWaveView::mousePressEvent(QMouseEvent* e) { m_lastTouch = m_startTouch = e->position(); }

void LiveWaveView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (e->modifiers() & Qt::ControlModifier) {
        setExpanded(!m_expanded);
        return;
    }
    m_transport.setHistoryFrozen(!m_transport.isHistoryFrozen());
    updateLabels();
}

void LiveWaveView::mouseMoveEvent(QMouseEvent* e) {
    if (m_autoBoxScale || !(e->buttons() & Qt::LeftButton)) return;
    double dy = m_lastTouch.y() - e->position().y();
    if (m_startTouch.y() > height() / 2.0) dy = -dy;
    setBoxScale(m_boxScale + static_cast<float>(dy / (height() / 2.0)));
    m_lastTouch = e->position();
    emit boxScaleChanged(m_boxScale);
}

void LiveWaveView::wheelEvent(QWheelEvent* e) {
    if (!(e->modifiers() & Qt::ControlModifier)) {
        e->ignore();
        return;
    }
    setWaveformYscale(m_waveformYscale + kWaveScaleStep * e->angleDelta().y() / 120.0f);
    e->accept();
}

}  // namespace ov::ui
