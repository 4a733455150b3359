/*
 * Draws the live spectrum, a frozen copy of it, the first partial's marker and the labelled grid.
 * paintPixels turns the frame into m_points and then m_curve, and blends the marker and fills into
 * the image; paintData strokes that same m_curve, so it relies on paintPixels having run for the
 * frame. paintGrid works from its own Grid values and records each text it draws in m_labelRects,
 * which later texts are tested against. Both sides take their vertical scale from dataTop and yOf,
 * which keeps curve and level lines aligned.
 */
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
    // The search stays one bin inside the valid ones at both ends, because the parabola below
    // reads best - 1 and best + 1.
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
    // The vertex of the parabola, as an offset in bins. Levels of 10, 20 and 16 dB give a bend of
    // -14 and a shift of 0.5 * -6 / -14 = 0.21, towards the louder neighbour. The strongest bin
    // may sit at the edge of the searched range with a louder one just outside; the vertex can
    // then fall far away, so it is held within half a bin. Three equal levels have no bend and no
    // shift.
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
    // The grid does not depend on this flag, so a plain repaint is requested, whereas the range
    // setters call updateGrid.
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
    // An empty or reversed range, or one with a NaN, is ignored and the old one stays: yOf divides
    // by the difference of the two.
    if (!(maxDb > minDb) || (minDb == m_minDb && maxDb == m_maxDb)) return;
    m_minDb = minDb;
    m_maxDb = maxDb;
    updateGrid();
}

void SpectrumPlot::setMaxPoints(int points) {
    if (points == m_maxPoints) return;
    m_maxPoints = points;
    // buildCurve adds its two anchors whatever the limit is, so there is room for at least 2. The
    // lower bound also keeps a negative count from becoming a huge unsigned size.
    m_points.reserve(std::size_t(std::max(points, 2)));
}

bool SpectrumPlot::tablet(QSizeF size) const { return size.width() >= 700 && size.height() >= 300; }

double SpectrumPlot::xOf(double hz) const {
    // Works on a copy because m_axis.width is only set while painting and may belong to another
    // size than the widget has now.
    spectrum::FrequencyAxis a = m_axis;
    a.width = width() - 2 * kMargin;
    return kMargin + a.x(hz);
}

double SpectrumPlot::yOf(double db) const { return yOf(db, QSizeF(size())); }

// The highest level lies at dataTop and the lowest kMargin above the bottom edge. At a height of
// 222 px with the top at 22, the scale from 70 to -40 dB spans 190 px, and 15 dB lands at 22 + 190
// * 55 / 110 = 117. Levels outside the scale are not clamped: the curve's anchors at -100 dB come
// out near 316, below the widget.
double SpectrumPlot::yOf(double db, QSizeF size) const {
    const double top = dataTop(size);
    return top + (size.height() - kMargin - top) * (m_maxDb - db) / (m_maxDb - m_minDb);
}

// Freezing only sets a flag; the copy is made at the end of the next paintData. Unfreezing clears
// the flag as well, so a freeze released before a paint leaves no snapshot behind.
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
    for (const spectrum::CurvePoint& pt : m_points)
        poly.append({kMargin + pt.x, yOf(pt.db, size)});
    return poly;
}

void SpectrumPlot::fillUnder(QImage& canvas, const QPolygonF& curve, QSizeF size, const QColor& fill) const {
    if (curve.size() < 2) return;
    const qreal dpr = canvas.devicePixelRatio();
    const int bottom = int(std::lround((size.height() - kMargin) * dpr));
    std::vector<int>& tops = m_tops;
    // Works in device pixels. Each column starts with its top at the bottom, which means nothing
    // to fill, and only columns the curve spans get another value.
    tops.assign(std::size_t(canvas.width()), bottom);
    const int from = std::max(0, int(std::ceil(curve.first().x() * dpr)));
    const int to = std::min(canvas.width(), int(curve.last().x() * dpr));
    const int top = int(std::lround(dataTop(size) * dpr));
    int k = 1;
    for (int x = from; x < to; ++x) {
        const double lx = x / dpr;
        // Columns and points both run from left to right, so k never moves back and the whole
        // curve is walked once. It stops at the last point, which keeps curve[k] valid.
        while (k < curve.size() - 1 && curve[k].x() < lx)
            ++k;
        const QPointF a = curve[k - 1], b = curve[k];
        // Interpolates the curve at this column. At a pixel ratio of 2, column 101 stands at 50.5;
        // between points (50, 100) and (52, 80) t is 0.25 and y is 95, device row 190. Two points
        // with the same x would divide by zero, so the left one is taken.
        const double t = b.x() > a.x() ? (lx - a.x()) / (b.x() - a.x()) : 0.0;
        // Limited to the top of the scale, so that a level above it does not fill the band of the
        // axis labels.
        tops[std::size_t(x)] = std::max(top, int(std::lround((a.y() + t * (b.y() - a.y())) * dpr)));
    }
    blendUnder(canvas, tops, bottom, fill);
}

void SpectrumPlot::paintPixels(QImage& canvas, QSizeF size) {
    // Must come first: both the curve and the marker are placed with this width.
    m_axis.width = size.width() - 2 * kMargin;
    // With no bins the curve is still rebuilt, as its two anchors alone, so that the points of an
    // earlier frame do not stay on screen.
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
        const double top = dataTop(size);
        blendRect(canvas, QRectF(m_markerX - w / 2, top, w, size.height() - kMargin - top), c);
    }
    // The outline style has no fill, but the curve and marker position above are needed in both
    // styles.
    if (!m_filled) return;
    fillUnder(canvas, m_curve, size, light ? kFillLight : kFill);
    if (!m_snapshot.isEmpty()) fillUnder(canvas, m_snapshot, size, light ? kFrozenFillLight : kFrozenFill);
}

void SpectrumPlot::paintData(QPainter& p, QSizeF size) {
    const bool light = lightTheme();
    p.save();
    // Levels above the top of the scale are cut there, under the band of the axis labels.
    p.setClipRect(QRectF(0, dataTop(size), size.width(), size.height() - dataTop(size)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light ? kLineLight : kLine, m_filled ? 1 : 2));
    p.drawPolyline(m_curve);
    if (!m_snapshot.isEmpty()) {
        p.setPen(QPen(light ? kFrozenLineLight : kFrozenLine, m_filled ? 1 : 2));
        p.drawPolyline(m_snapshot);
    }
    p.restore();
    // Taken after drawing, from the curve just shown, so the snapshot first appears as a second
    // curve in the next paint. Clearing the flag keeps later frames from replacing it.
    if (m_freezeNext) {
        m_snapshot = m_curve;
        m_freezeNext = false;
    }
}

/// What the grid's steps share: the frame, the axes' ticks and the two fonts of its texts.
struct SpectrumPlot::Grid {
    QSizeF size;
    bool big = false, light = false;
    // The right edge is w - a, since w and h are the full widget size.
    double a = 0;  ///< the left and right edge of the lines
    double w = 0, h = 0, top = 0;
    spectrum::FrequencyAxis axis;
    spectrum::FrequencyTicks ticks;
    std::vector<double> levels;
    QFont numberFont, titleFont;
    double bandBaseline = 0;  ///< the baseline of the texts in the band over the data

    double x(double hz) const { return a + axis.x(hz); }
    QFontMetricsF numbers() const { return QFontMetricsF(numberFont); }
    QFontMetricsF titles() const { return QFontMetricsF(titleFont); }
};

namespace {
constexpr double kFrequencyLabelGap = 6;  ///< px between two texts in the band over the data
constexpr double kLevelLabelGap = 2;

QRectF textRect(const QFontMetricsF& fm, double left, double baseline, const QString& text) {
    return QRectF(left, baseline - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}
}  // namespace

void SpectrumPlot::paintGrid(QPainter& g, QSizeF size) {
    const Grid grid = gridFor(size);
    // The texts are placed in order of priority, since one that collides with an earlier text is
    // moved or left out. The old rectangles have to go first, or the last grid's texts would block
    // their own successors; the title's is emptied because placeAxisTitle may return without
    // setting it.
    m_labelRects.clear();
    m_titleRect = {};
    paintGridLines(g, grid);
    g.setFont(grid.numberFont);
    g.setPen(grid.light ? colors::grey(0.2, 0.7) : colors::grey(0.8, 0.7));
    placeLevelLabels(g, grid);
    placeFrequencyLabels(g, grid);
    g.setFont(grid.titleFont);
    g.setPen(grid.light ? colors::grey(0.2, 0.85) : colors::grey(0.8, 0.85));
    placeAxisTitle(g, grid);
    placeLevelUnit(g, grid);
}

SpectrumPlot::Grid SpectrumPlot::gridFor(QSizeF size) const {
    Grid grid;
    grid.size = size;
    grid.big = tablet(size);
    grid.light = lightTheme();
    grid.a = kMargin + 0.5;
    grid.axis = m_axis;
    grid.axis.width = size.width() - 2 * grid.a;
    grid.w = size.width();
    grid.h = size.height();
    grid.top = dataTop(size);
    grid.ticks = spectrum::frequencyTicks(m_axis.minHz, m_axis.maxHz);
    grid.levels = spectrum::levelTicks(m_minDb, m_maxDb, grid.big ? 6 : 3);
    grid.numberFont = Theme::font(FontRole::Caption, grid.big ? 13 : 11, QFont::Light);
    grid.titleFont = Theme::font(FontRole::Caption, grid.big ? 15 : 12);
    grid.bandBaseline = 3 + grid.numbers().ascent();
    return grid;
}

void SpectrumPlot::paintGridLines(QPainter& g, const Grid& grid) const {
    // The level lines stand at their levels; the frequency lines end under the band of their labels.
    g.setPen(QPen(grid.light ? colors::grey(0.35, 0.8) : colors::grey(0.7, 0.8), 0.75));
    for (std::size_t j = 1; j < grid.levels.size(); ++j) {
        // Centred on a pixel row, so that the thin line is not spread over two rows.
        const double y = std::floor(yOf(grid.levels[j], grid.size)) + 0.5;
        g.drawLine(QPointF(grid.a, y), QPointF(grid.w - grid.a, y));
    }
    const std::vector<double>& majors = grid.ticks.majors;
    // The first and last majors are the ends of the axis and get a label but no line. Writing the
    // test as i + 1 also copes with an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 1; i + 1 < majors.size(); ++i)
        g.drawLine(QPointF(grid.x(majors[i]), grid.h), QPointF(grid.x(majors[i]), grid.top));
    g.setPen(QPen(grid.light ? colors::grey(0.4, 0.7) : colors::grey(0.6, 0.7), 0.5));
    for (double f : grid.ticks.minors)
        if (f <= m_axis.maxHz) g.drawLine(QPointF(grid.x(f), grid.h), QPointF(grid.x(f), grid.top));
}

bool SpectrumPlot::labelCollides(const QRectF& r, double gap) const {
    const QRectF wide = r.adjusted(-gap, 0, gap, 0);
    return std::any_of(m_labelRects.begin(), m_labelRects.end(), [&](const QRectF& o) { return wide.intersects(o); });
}

void SpectrumPlot::drawLabel(QPainter& g, const QRectF& r, const QString& text, double baseline) {
    g.drawText(QPointF(r.left(), baseline), text);
    m_labelRects.push_back(r);
}

void SpectrumPlot::placeLevelLabels(QPainter& g, const Grid& grid) {
    // Along the left edge, each just above its line (the top one under it).
    const QFontMetricsF nm = grid.numbers();
    for (std::size_t j = 0; j < grid.levels.size(); ++j) {
        const double y = yOf(grid.levels[j], grid.size);
        // The top level stands at the lower edge of the label band, so a text above its line would
        // run into the frequency labels.
        const double baseline = j + 1 == grid.levels.size() ? y + nm.ascent() + 2 : y - 3;
        const QString text = QString::number(std::lround(grid.levels[j]));
        const QRectF r = textRect(nm, grid.a + (grid.big ? 2 : 1), baseline, text);
        if (!labelCollides(r, kLevelLabelGap)) drawLabel(g, r, text, baseline);
        // Kept for hintLeft, which starts its text to the right of this label.
        if (j == 0) m_bottomLabelRight = r.right();
    }
}

void SpectrumPlot::placeFrequencyLabels(QPainter& g, const Grid& grid) {
    // In the band over the data: the first and the last always, the others where they leave a gap.
    const QFontMetricsF nm = grid.numbers();
    const std::vector<double>& majors = grid.ticks.majors;
    const auto place = [&](std::size_t i) {
        const QString text = QString::number(std::lround(majors[i]));
        const double width = nm.horizontalAdvance(text);
        double left = grid.x(majors[i]) - width / 2;
        if (i == 0) left = grid.x(majors[i]) + (grid.big ? 25 : 17);
        if (i + 1 == majors.size()) left = grid.x(majors[i]) - width - 2;
        // The inner max keeps the upper bound from falling below the lower one on a very narrow
        // plot, which std::clamp does not allow.
        left = std::clamp(left, grid.a + 2, std::max(grid.a + 2, grid.w - grid.a - 2 - width));
        const QRectF r = textRect(nm, left, grid.bandBaseline, text);
        if (!labelCollides(r, kFrequencyLabelGap)) drawLabel(g, r, text, grid.bandBaseline);
    };
    if (!majors.empty()) place(0);
    if (majors.size() > 1) place(majors.size() - 1);
    // When maxHz is itself a step, as in 25 to 6400 Hz, it is in the list twice; the second copy
    // is clamped onto the label already placed at the end and dropped as a collision.
    for (std::size_t i = 1; i + 1 < majors.size(); ++i)
        place(i);
}

void SpectrumPlot::placeAxisTitle(QPainter& g, const Grid& grid) {
    // In the band too, in the free stretch nearest the middle; none when no stretch is wide enough.
    const QFontMetricsF tm = grid.titles();
    const QString title = QStringLiteral("%1 (%2)").arg(tr("Frequency"), tr("Hz"));
    const double titleWidth = tm.horizontalAdvance(title);
    const double w = grid.w;
    std::vector<QRectF> band;
    for (const QRectF& r : m_labelRects)
        if (r.top() < grid.top) band.push_back(r);
    std::sort(band.begin(), band.end(), [](const QRectF& l, const QRectF& r) { return l.left() < r.left(); });
    double bestLeft = -1, bestDistance = 0;
    double from = grid.a + 2;
    // One pass more than there are labels: the last one looks at the stretch between the final
    // label and the right edge.
    for (std::size_t i = 0; i <= band.size(); ++i) {
        const double to = i < band.size() ? band[i].left() : w - grid.a - 2;
        if (to - from >= titleWidth + 2 * kFrequencyLabelGap) {
            // As near the middle as the stretch allows. On a 400 px plot a 90 px title would start
            // at 155; in a stretch from 220 to 330 it is pushed to 226, which puts its centre 71
            // px off the middle. The width test above ensures that the bounds are in order.
            const double left =
                std::clamp(w / 2 - titleWidth / 2, from + kFrequencyLabelGap, to - kFrequencyLabelGap - titleWidth);
            const double distance = std::abs(left + titleWidth / 2 - w / 2);
            if (bestLeft < 0 || distance < bestDistance) {
                bestLeft = left;
                bestDistance = distance;
            }
        }
        // A label that starts earlier may reach further right than the next one, so the edge must
        // not move back.
        if (i < band.size()) from = std::max(from, band[i].right());
    }
    if (bestLeft < 0) return;
    m_titleRect = textRect(tm, bestLeft, grid.bandBaseline, title);
    g.drawText(QPointF(bestLeft, grid.bandBaseline), title);
    m_labelRects.push_back(m_titleRect);
}

void SpectrumPlot::placeLevelUnit(QPainter& g, const Grid& grid) {
    // At the middle of the scale, or halfway between two level lines where a level stands there.
    const QFontMetricsF tm = grid.titles();
    const QString db = tr("dB");
    const std::vector<double>& levels = grid.levels;
    std::vector<double> middles{(grid.top + grid.h - kMargin) / 2};
    if (levels.size() > 2) {
        // With seven levels from -40 to 70 dB, index 3 is 15 dB, right at the middle, and the
        // fallbacks are near 5.8 and 24.2 dB. With more than two levels, m + 1 is still a valid
        // index. If all three places are taken, the unit is left out.
        const std::size_t m = levels.size() / 2;
        middles.push_back(yOf((levels[m - 1] + levels[m]) / 2, grid.size));
        middles.push_back(yOf((levels[m] + levels[m + 1]) / 2, grid.size));
    }
    for (double middle : middles) {
        const double baseline = middle + tm.ascent() / 2;
        const QRectF r = textRect(tm, 12, baseline, db);
        if (labelCollides(r, kLevelLabelGap)) continue;
        drawLabel(g, r, db, baseline);
        return;
    }
}

double SpectrumPlot::hintLeft(QSizeF size) const {
    Q_UNUSED(size)
    return std::max(14.0, m_bottomLabelRight + 12);
}

double SpectrumPlot::dataTop(QSizeF size) const { return tablet(size) ? 26 : 22; }

std::int64_t SpectrumPlot::dataStamp() const { return m_frame ? m_frame->analysed : -1; }

}  // namespace ov::ui
