#include "ui/common/plot/LiveWaveView.h"

#include "ui/common/plot/ColumnStroke.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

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
    // The peaks shown: the newest `shown` of the ring, at `xs` points apart from `xoff` + 10.
    const PeakSeries* ring = nullptr;
    int n = 0, first = 0, shown = 0;
    double xs = 1, xoff = 0, span = 1;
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
    void paint(QPainter& p, PlotFrame& f) override {
        if (!m_r.plotWave || !m_r.ring) return;
        auto& pts = *f.levels;
        const PeakSeries& ring = *m_r.ring;
        const int count = std::min(m_r.shown, static_cast<int>(pts.size()) - 2);
        pts[0] = {0, 0};
        for (int k = 0; k < count; ++k) {
            float v = ring.values[static_cast<std::size_t>(m_r.first + k)] * 10.0f / 11.0f;
            if (ring.logScale) v = (std::max(v, -100.0f) + 100.0f) * 0.01f;
            pts[static_cast<std::size_t>(k) + 1] = {k * m_r.xs, v};
        }
        pts[static_cast<std::size_t>(count) + 1] = {(count + 1) * m_r.xs, 0};
        const QColor c = m_r.colours().waveform;
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        const double I = m_r.I;
        if (ring.singleSample()) {
            p.translate(m_r.xoff + 10, m_r.yo);
            path.moveTo(pts[0].x(), I - pts[0].y() * I);
            for (int k = 1; k <= count + 1; ++k)
                path.lineTo(pts[static_cast<std::size_t>(k)].x(), I - pts[static_cast<std::size_t>(k)].y() * I);
            p.strokePath(path, QPen(c, 1));
        } else {
            const double Q = m_r.H > 0 ? (m_r.H - 20) / m_r.H : 1;
            p.translate(m_r.xoff + 10, I * Q * (1 - m_r.yscale) + 10 + m_r.yo);
            p.scale(1, m_r.yscale * Q);
            for (double sign : {1.0, -1.0}) {
                path.moveTo(pts[0].x(), I + sign * pts[0].y() * I);
                for (int k = 1; k <= count + 1; ++k)
                    path.lineTo(pts[static_cast<std::size_t>(k)].x(),
                                I + sign * pts[static_cast<std::size_t>(k)].y() * I);
                path.closeSubpath();
            }
            p.fillPath(path, c);
        }
        p.restore();
    }

private:
    const Reading& m_r;
};

class BandLayer final : public PlotLayer {
public:
    explicit BandLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, PlotFrame&) override {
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
    void paint(QPainter& p, PlotFrame& f) override {
        m_r.labels.clear();
        if (!m_r.plotPitch || !m_r.ring) return;
        const PeakSeries& ring = *m_r.ring;
        m_walk = Walk{};
        p.setRenderHint(QPainter::Antialiasing, true);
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
            addReading(p, k, time, pitch);
            m_walk.prevPitch = pitch;
        }
        finishTrace(p, lastTime + ring.secondsPerPeak());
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

    /// Adds reading `k` to the open segment, stroking the segment first where the reading's category or note
    /// ends it.
    void addReading(QPainter& p, int k, double time, float pitch) {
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
            stroke(p, k, false, 0);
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
    void finishTrace(QPainter& p, double after) {
        Walk& w = m_walk;
        if (w.points.empty()) return;
        if (w.category == NoPitch && after - w.restTime > kRestToCentreSeconds) {
            w.points.push_back({double(w.restIndex), 0});
            w.points.push_back({double(std::max(0, m_r.shown - 1)), 0});
        }
        stroke(p, m_r.shown, true, w.noFlushYet ? after * m_r.W / std::max(m_r.span, 1e-9) : 0.0);
    }

    /// Strokes the open segment at reading `k` in its category's colour; the last one reaches the right margin
    /// at the live reading while the note still sounds. A dotted stretch keeps its dots in step with the scroll.
    void stroke(QPainter& p, int k, bool last, double lastPhase) {
        const Walk& w = m_walk;
        QPainterPath path;
        for (std::size_t i = 0; i < w.points.size(); ++i) {
            const QPointF q(m_r.xoff + 10 + w.points[i].x() * m_r.xs, m_r.I + m_r.yo - m_r.L * w.points[i].y());
            if (i == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        if (last && (std::nearbyint(w.prevPitch) == std::nearbyint(m_r.D) || !m_r.steady))
            path.lineTo(m_r.W - m_r.m, m_r.I + m_r.yo - m_r.L * m_r.yNow());
        const Colours& col = m_r.colours();
        if (w.category == NoPitch) {
            QPen pen;
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::RoundCap);
            pen.setColor(col.noPitch);
            pen.setWidthF(0.6 * m_r.N);
            pen.setDashPattern({1.0, 2.0});
            const double phase = last ? lastPhase : (k > 0 && w.noFlushYet ? -k * m_r.xs : 0.0);
            // The pattern (1 on, 2 off, in line widths) repeats every 3 widths.
            pen.setDashOffset(std::fmod(phase / std::max(0.6 * m_r.N, 1e-6), 3.0));
            p.strokePath(path, pen);
            return;
        }
        const QColor& colour = w.category == InTune ? col.inTune : w.category == Out ? col.other : col.outTune;
        m_r.lastColour = colour;
        m_poly.clear();
        for (int i = 0; i < path.elementCount(); ++i)
            m_poly.append(path.elementAt(i));
        m_columns.draw(p, m_poly.constData(), static_cast<std::size_t>(m_poly.size()), m_r.N, colour);
    }

    Reading& m_r;
    Walk m_walk;
    QPolygonF m_poly;
    ColumnStroke m_columns;
};

class ColumnLayer final : public PlotLayer {
public:
    explicit ColumnLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, PlotFrame&) override {
        if (!m_r.plotPitch) return;
        const double W = m_r.W, m = m_r.m, I = m_r.I + m_r.yo, L = m_r.L, fs = m_r.scrollFontsize;
        if (m_r.steady) {
            p.fillRect(QRectF(W - m, I - L * m_r.yNow() - m_r.N / 2, m - 2, m_r.N),
                       m_r.lastColour.isValid() ? m_r.lastColour : m_r.colours().inTune);
        }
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
        }
        const double s = L < 400 && m_r.range >= 20.01 ? 10 : 5;
        const int q = std::max(1, static_cast<int>(std::nearbyint(m_r.range / s)));
        const double g = L / (2.0 * q);
        p.setFont(Theme::font(FontRole::Body, 12, QFont::Light));
        p.setPen(grey(0.8, 1));
        for (int i = 1; i <= q; ++i) {
            p.drawText(QRectF(W - m + 3, I - i * g - 7, m - 5, 14), Qt::AlignCenter,
                       QString::asprintf("%+d", static_cast<int>(std::nearbyint(s * i))));
            p.drawText(QRectF(W - m + 3, I + i * g - 7, m - 5, 14), Qt::AlignCenter,
                       QString::asprintf("%+d", static_cast<int>(std::nearbyint(-s * i))));
        }
    }

private:
    const Reading& m_r;
};

class LabelsLayer final : public PlotLayer {
public:
    explicit LabelsLayer(const Reading& r) : m_r(r) {}
    void paint(QPainter& p, PlotFrame&) override {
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
            const double X = m_r.xoff + 10 + x;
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
    void paint(QPainter& p, PlotFrame&) override {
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
      m_reading(std::make_unique<Reading>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_levels.resize(static_cast<std::size_t>(m_maxPoints));
    m_pointTimes.resize(static_cast<std::size_t>(m_maxPoints));
    m_layers.add(std::make_unique<WaveLayer>(*m_reading));
    m_layers.add(std::make_unique<BandLayer>(*m_reading));
    m_layers.add(std::make_unique<TraceLayer>(*m_reading));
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

void LiveWaveView::updateLabels() {
    m_doubleTapLabel->setText(m_transport.isHistoryFrozen() ? tr("Double-Click to Continue")
                                                            : tr("Double-Click to Freeze"));
    m_expandTapLabel->setText(m_expanded ? tr("Ctrl+Double-Click to Shrink") : tr("Ctrl+Double-Click to Expand"));
}

void LiveWaveView::updateData() {
    m_data = m_source.snapshot();
    if (m_needsRedraw || !m_painted || m_data->revision != m_paintedRevision) update();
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
    r.transpose = displayTranspose(noteReadingSettings(c));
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
    p.fillRect(rect(), m_lightTheme ? grey(0.8) : grey(0.1));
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
