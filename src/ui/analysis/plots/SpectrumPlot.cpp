#include "ui/analysis/plots/SpectrumPlot.h"

#include "ui/analysis/plots/AnalysisFrame.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
// Curve colours, dark and light.
const QColor kFill = colors::rgb(0, 0.7, 0, 0.5), kFillLight = colors::rgb(0, 0.45, 0, 0.5);
const QColor kLine = colors::rgb(0, 0.7, 0, 1), kLineLight = colors::rgb(0, 0.45, 0, 1);
const QColor kFrozenFill = colors::rgb(0, 0.5, 0.7, 0.5), kFrozenFillLight = colors::rgb(0, 0.4, 0.45, 0.4);
const QColor kFrozenLine = colors::rgb(0, 0.5, 0.7, 0.8), kFrozenLineLight = colors::rgb(0, 0.4, 0.45, 1);
// The first partial's marker, on a filled and on an outlined curve.
const QColor kMarkerFilled = colors::rgb(1, 0.5, 0, 0.8), kMarkerFilledLight = colors::rgb(0.7, 0.2, 0, 0.8);
const QColor kMarkerLine = colors::rgb(1, 0.8, 0, 0.6), kMarkerLineLight = colors::rgb(0.6, 0.4, 0, 0.6);
constexpr double kWideMarker = 500;  ///< px: a wider plot gets the thicker marker

/// The frequency of the strongest bin between `minHz` and `maxHz` whose level reaches `floorDb`, placed between
/// its neighbours by a parabola through the three levels; 0 when none does.
double strongestPeakHz(const AnalysisFrame& frame, double minHz, double maxHz, double floorDb) {
    if (!(frame.binHz > 0)) return 0;
    const int last = std::min(frame.validBins, int(frame.bins.size())) - 1;
    const int from = std::max(1, int(std::ceil(minHz / frame.binHz)));
    const int to = std::min(last - 1, int(maxHz / frame.binHz));
    int best = -1;
    for (int i = from; i <= to; ++i)
        if (best < 0 || frame.bins[std::size_t(i)] > frame.bins[std::size_t(best)]) best = i;
    if (best < 0 || spectrum::levelDb(frame.bins[std::size_t(best)]) < floorDb) return 0;
    const double a = spectrum::levelDb(frame.bins[std::size_t(best - 1)]);
    const double b = spectrum::levelDb(frame.bins[std::size_t(best)]);
    const double c = spectrum::levelDb(frame.bins[std::size_t(best + 1)]);
    const double bend = a - 2 * b + c;
    const double shift = bend < 0 && std::isfinite(bend) ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0.0;
    return (best + shift) * frame.binHz;
}
}  // namespace

SpectrumPlot::SpectrumPlot(QWidget* parent) : PlotSurface(parent) {
    setAccessibleName(tr("Spectrum"));
    m_axis.maxHz = 8000;
    m_points.reserve(std::size_t(m_maxPoints));
}

void SpectrumPlot::setFilled(bool filled) {
    if (filled == m_filled) return;
    m_filled = filled;
    update();
}

void SpectrumPlot::setFrequencyRange(double minHz, double maxHz) {
    if (minHz == m_axis.minHz && maxHz == m_axis.maxHz) return;
    m_axis.minHz = minHz;
    m_axis.maxHz = maxHz;
    updateGrid();
}

void SpectrumPlot::setLevelRange(double minDb, double maxDb) {
    if (!(maxDb > minDb) || (minDb == m_minDb && maxDb == m_maxDb)) return;
    m_minDb = minDb;
    m_maxDb = maxDb;
    updateGrid();
}

void SpectrumPlot::setMaxPoints(int points) {
    if (points == m_maxPoints) return;
    m_maxPoints = points;
    m_points.reserve(std::size_t(std::max(points, 2)));
}

bool SpectrumPlot::tablet(QSizeF size) const { return size.width() >= 700 && size.height() >= 300; }

double SpectrumPlot::xOf(double hz) const {
    spectrum::FrequencyAxis a = m_axis;
    a.width = width() - 2 * kMargin;
    return kMargin + a.x(hz);
}

double SpectrumPlot::yOf(double db) const {
    return kMargin + (height() - 2 * kMargin) * (m_maxDb - db) / (m_maxDb - m_minDb);
}

void SpectrumPlot::freezeChanged() {
    if (frozen()) {
        m_freezeNext = true;
    } else {
        m_freezeNext = false;
        m_snapshot = {};
    }
}

QPolygonF SpectrumPlot::polygonOf(QSizeF size) const {
    QPolygonF poly;
    poly.reserve(qsizetype(m_points.size()));
    const double h = size.height() - 2 * kMargin;
    const double span = m_maxDb - m_minDb;
    for (const spectrum::CurvePoint& pt : m_points)
        poly.append({kMargin + pt.x, kMargin + h * (m_maxDb - pt.db) / span});
    return poly;
}

void SpectrumPlot::fillUnder(QImage& canvas, const QPolygonF& curve, QSizeF size, const QColor& fill) const {
    if (curve.size() < 2) return;
    const qreal dpr = canvas.devicePixelRatio();
    const int bottom = int(std::lround((size.height() - kMargin) * dpr));
    std::vector<int>& tops = m_tops;
    tops.assign(std::size_t(canvas.width()), bottom);
    const int from = std::max(0, int(std::ceil(curve.first().x() * dpr)));
    const int to = std::min(canvas.width(), int(curve.last().x() * dpr));
    const int top = int(std::lround(kMargin * dpr));
    int k = 1;
    for (int x = from; x < to; ++x) {
        const double lx = x / dpr;
        while (k < curve.size() - 1 && curve[k].x() < lx)
            ++k;
        const QPointF a = curve[k - 1], b = curve[k];
        const double t = b.x() > a.x() ? (lx - a.x()) / (b.x() - a.x()) : 0.0;
        tops[std::size_t(x)] = std::max(top, int(std::lround((a.y() + t * (b.y() - a.y())) * dpr)));
    }
    blendUnder(canvas, tops, bottom, fill);
}

void SpectrumPlot::paintPixels(QImage& canvas, QSizeF size) {
    m_axis.width = size.width() - 2 * kMargin;
    if (m_frame && !m_frame->bins.empty())
        spectrum::buildCurve(m_frame->bins.data(), m_frame->validBins, m_frame->binHz, m_axis, m_maxPoints, m_points);
    else
        spectrum::buildCurve(nullptr, 0, 0.0, m_axis, m_maxPoints, m_points);
    m_curve = polygonOf(size);
    // What a screen reader says of the curve: where it peaks.
    const double peak = m_frame ? strongestPeakHz(*m_frame, m_axis.minHz, m_axis.maxHz, m_minDb) : 0.0;
    const QString description = peak > 0 ? tr("Strongest peak %1 Hz").arg(std::lround(peak)) : QString();
    if (description != accessibleDescription()) setAccessibleDescription(description);
    const bool light = lightTheme();
    // The first partial's marker, under the curve.
    m_markerX = -1;
    if (m_frame && m_frame->numPartials > 0 && m_frame->partials[0].frequency > 0) {
        m_markerX = kMargin + m_axis.x(m_frame->partials[0].frequency);
        const QColor c =
            m_filled ? (light ? kMarkerFilledLight : kMarkerFilled) : (light ? kMarkerLineLight : kMarkerLine);
        const double w = m_filled ? (size.width() > kWideMarker ? 5 : 3) : 2;
        blendRect(canvas, QRectF(m_markerX - w / 2, kMargin, w, size.height() - 2 * kMargin), c);
    }
    if (!m_filled) return;
    fillUnder(canvas, m_curve, size, light ? kFillLight : kFill);
    if (!m_snapshot.isEmpty()) fillUnder(canvas, m_snapshot, size, light ? kFrozenFillLight : kFrozenFill);
}

void SpectrumPlot::paintData(QPainter& p, QSizeF size) {
    const bool light = lightTheme();
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), size));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light ? kLineLight : kLine, m_filled ? 1 : 2));
    p.drawPolyline(m_curve);
    if (!m_snapshot.isEmpty()) {
        p.setPen(QPen(light ? kFrozenLineLight : kFrozenLine, m_filled ? 1 : 2));
        p.drawPolyline(m_snapshot);
    }
    p.restore();
    if (m_freezeNext) {
        m_snapshot = m_curve;
        m_freezeNext = false;
    }
}

void SpectrumPlot::paintGrid(QPainter& g, QSizeF size) {
    const bool big = tablet(size);
    const double a = kMargin + 0.5;
    spectrum::FrequencyAxis axis = m_axis;
    axis.width = size.width() - 2 * a;
    auto x = [&](double f) { return a + axis.x(f); };
    const double h = size.height();
    const spectrum::FrequencyTicks ticks = spectrum::frequencyTicks(m_axis.minHz, m_axis.maxHz);
    const int n = big ? 6 : 3;
    const std::vector<double> levels = spectrum::levelTicks(m_minDb, m_maxDb, n);
    const bool light = lightTheme();

    g.setPen(QPen(light ? colors::grey(0.35, 0.8) : colors::grey(0.7, 0.8), 0.75));
    const double step = std::floor(h / n);
    for (int j = 0; j < n; ++j)
        g.drawLine(QPointF(a, 0.5 + j * step), QPointF(size.width() - a, 0.5 + j * step));
    const double topGap = big ? 30 : 24;
    for (std::size_t i = 1; i + 1 < ticks.majors.size(); ++i)
        g.drawLine(QPointF(x(ticks.majors[i]), h), QPointF(x(ticks.majors[i]), topGap));
    g.setPen(QPen(light ? colors::grey(0.4, 0.7) : colors::grey(0.6, 0.7), 0.5));
    for (double f : ticks.minors)
        if (f <= m_axis.maxHz) g.drawLine(QPointF(x(f), h), QPointF(x(f), 0));

    const QColor numColor = light ? colors::grey(0.2, 0.7) : colors::grey(0.8, 0.7);
    const QColor textColor = light ? colors::grey(0.2, 0.85) : colors::grey(0.8, 0.85);
    const double t = big ? 13 : 11;
    g.setFont(Theme::font(FontRole::Caption, t, QFont::Light));
    g.setPen(numColor);
    for (std::size_t i = 0; i < ticks.majors.size(); ++i) {
        const bool first = i == 0, last = i + 1 == ticks.majors.size();
        const double d = first ? (big ? 25 : 17) : last ? (big ? -44 : -33) : (big ? -14 : -12);
        const double y = first ? (big ? 9 : 8) : last ? (big ? 30 : 20) : (big ? 14 : 8);
        g.drawText(QPointF(x(ticks.majors[i]) + d, y + t), QString::number(std::lround(ticks.majors[i])));
    }
    for (std::size_t j = 0; j < levels.size(); ++j) {
        const double e = j == 0 ? (big ? -10 : -7) : j + 1 == levels.size() ? (big ? 35 : 28) : 0;
        const double y = h - double(j) * step - t - 5 + e;
        g.drawText(QPointF(a + (big ? 2 : 1), y + t), QString::number(std::lround(levels[j])));
    }
    g.setFont(Theme::font(FontRole::Caption, big ? 15 : 12));
    g.setPen(textColor);
    g.drawText(QPointF((size.width() - 2 * a) / 2 - 40, (big ? 32 : 24) + t),
               QStringLiteral("%1 (%2)").arg(tr("Frequency"), tr("Hz")));
    g.drawText(QPointF(12, (big ? h / 2 - 30 : h / 2) + t), tr("dB"));
}

std::int64_t SpectrumPlot::dataStamp() const { return m_frame ? m_frame->analysed : -1; }

}  // namespace ov::ui
