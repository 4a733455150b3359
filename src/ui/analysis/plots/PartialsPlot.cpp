/*
 * Draws one column per harmonic partial: live bars, a frozen copy behind them, range and onset
 * marks, a timbre marker and labels along the top. The base class drives it: paintGrid and
 * paintOverlay fill cached pictures, while paintPixels and paintData run at every frame. The
 * column count left by a pinch, m_used, sets the column widths in all four, so a change of it
 * rebuilds the caches and drops the frozen copy. The frame is a borrowed pointer; while it is
 * null, no bars, marks or note names appear.
 */
#include "ui/analysis/plots/PartialsPlot.h"

#include "quilaudio/theory/QuilUtility.h"
#include "ui/analysis/plots/AnalysisFrame.h"
#include "ui/analysis/plots/PartialsMath.h"
#include "ui/kit/Gestures.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr int kNamedPartials = 8;
constexpr double kNamesFrom = 32;  ///< px: narrower columns name only the fundamental
struct BarColours {
    QColor fundamental, harmonic;
};
// Partly transparent, so that a frozen bar painted first still shows through the live bar blended
// over it.
const BarColours kLive{colors::rgb(0.6, 0.2, 0.85, 0.8), colors::rgb(0, 0.85, 0, 0.8)};
const BarColours kLiveLight{colors::rgb(0.7, 0.1, 0.7, 0.9), colors::rgb(0, 0.7, 0.1, 0.9)};
const BarColours kFrozen{colors::rgb(0.3, 0, 0.85, 0.8), colors::rgb(0, 0.55, 0.85, 0.8)};
const BarColours kFrozenLight{colors::rgb(0.4, 0.1, 0.7, 0.9), colors::rgb(0, 0.5, 0.7, 0.9)};
const BarColours kRange{colors::rgb(0.2, 0.95, 0.65), colors::rgb(0.1, 0.75, 0.95)};
const BarColours kRangeLight{colors::rgb(0.6, 0, 0.8), colors::rgb(0, 0.6, 0.4)};
const BarColours kOnset{colors::rgb(0.95, 0.6, 0.15), colors::rgb(0.85, 0.5, 0.15)};
const QColor kTitle = colors::rgb(0.8, 0.8, 0.5);
const QColor kOddShade = colors::rgb(0.2, 0.2, 0.2, 0.3);
}  // namespace

PartialsPlot::PartialsPlot(QWidget* parent) : PlotSurface(parent) {
    setAccessibleName(tr("Harmonic Energy Series"));
    setToolTip(tr("Ctrl+wheel or pinch: fewer or more partials"));
    auto* pinch = new PinchGesture(this);
    pinch->handler = [this](Gesture& g) {
        auto& p = static_cast<PinchGesture&>(g);
        // The factor is remembered when the gesture begins and divided by the scale from there:
        // starting at 0.8, a scale of 2 gives 0.4. The floor of 1e-3 on the scale keeps the
        // division away from zero.
        if (g.state() == Gesture::State::Began) m_pinchStart = m_countScale;
        if (g.state() != Gesture::State::Changed && g.state() != Gesture::State::Began) return;
        // Spreading the fingers shows fewer, wider columns.
        m_countScale = std::clamp(m_pinchStart / std::max(p.scale(), 1e-3), 0.0, 1.0);
        applyCount(partials::usedPartials(m_countScale, m_numPartials));
    };
}

void PartialsPlot::setNaming(Naming naming) {
    m_naming = std::move(naming);
    // The names sit in the cached overlay, so a plain update() would leave the old ones on screen.
    updateGrid();
}

void PartialsPlot::setNumPartials(int n) {
    // The page sets the count at every layout: the same count keeps the pinch and a frozen copy.
    if (std::max(n, 1) == m_numPartials) return;
    m_numPartials = std::max(n, 1);
    m_countScale = 1.0;
    m_used = m_numPartials;
    // Frozen bars are pixel rectangles laid out for the old column count and would not line up
    // with the new columns.
    if (!m_frozenBars.empty()) setFrozen(false);
    updateGrid();
}

void PartialsPlot::applyCount(int used) {
    // A pinch calls this at every move, and many moves give the same count. Returning here keeps
    // the frozen copy and the caches until a column is really added or removed.
    if (used == m_used) return;
    m_used = used;
    if (!m_frozenBars.empty() || frozen()) setFrozen(false);
    updateGrid();
}

void PartialsPlot::setShowOnsets(bool on) {
    if (on == m_showOnsets) return;
    m_showOnsets = on;
    // The marks are drawn by paintData at every frame and are in no cache, so the grid need not be
    // rebuilt.
    update();
}

void PartialsPlot::setShowTimbre(bool on) {
    if (on == m_showTimbre) return;
    m_showTimbre = on;
    update();
}

void PartialsPlot::setFrozen(bool frozen) { PlotSurface::setFrozen(frozen); }

void PartialsPlot::freezeChanged() {
    // The base class has stored the new state before it calls this. Freezing just raises a flag,
    // because the bars depend on the plot's size and are laid out in paintPixels. Asking again
    // while frozen takes a new copy.
    m_freezeNext = frozen();
    if (!frozen()) m_frozenBars.clear();
}

bool PartialsPlot::large(QSizeF size) const { return size.width() >= 700 && size.height() >= 400; }

bool PartialsPlot::gridStale() const {
    // The names follow the played note, but rebuilding the overlay at every small pitch change
    // would defeat the cache, so rounded notes are compared: 60.2 to 60.4 keeps it, 60.6 rebuilds
    // it.
    const double note = m_frame ? m_frame->note : 0.0;
    return partials::nearest(note) != partials::nearest(m_lastNoteShown);
}

namespace {
struct GridMetrics {
    bool big;
    double m, top, margin, w, a;
};
// The columns take up used + 0.5 column widths, because the fundamental's is half as wide again.
// For 16 columns at 559 px, w is 538 and a is 528 / 16.5 = 32.
GridMetrics gridMetrics(QSizeF size, int used) {
    const bool big = size.width() >= 700 && size.height() >= 300;
    GridMetrics g{big, big ? 20.0 : 15.0, big ? 44.0 : 26.0, 10.5, 0, 0};
    g.w = size.width() - 2 * g.margin;
    g.a = (g.w - 10) / (used + 0.5);
    return g;
}
}  // namespace

void PartialsPlot::paintGrid(QPainter& g, QSizeF size) {
    // The odd partials from the third on are shaded, so that the columns read apart.
    const GridMetrics gm = gridMetrics(size, m_used);
    for (int i = 2; i < m_used; i += 2) {
        const partials::Column c = partials::column(i, 10, gm.a);
        g.fillRect(QRectF(c.x, gm.top, c.width, size.height() - gm.top), kOddShade);
    }
}

QRectF PartialsPlot::overlayRect(QSizeF size) const {
    const GridMetrics gm = gridMetrics(size, m_used);
    // Holds three rows of height m below top: numbers, names and cents. The last row ends at top +
    // 3 * m + 6, which leaves 4 px spare; the big layout gives 44 + 60 + 10 = 114. Anything
    // paintOverlay draws outside this rectangle is cut off.
    return QRectF(0, 0, size.width(), gm.top + 3 * gm.m + 10);
}

void PartialsPlot::paintOverlay(QPainter& g, QSizeF size) {
    const GridMetrics gm = gridMetrics(size, m_used);
    const bool big = gm.big;
    const double m = gm.m, top = gm.top, margin = gm.margin, w = gm.w, a = gm.a;
    const int n = m_used;
    const double note = m_frame ? m_frame->note : 0.0;
    const QFont text = big ? Theme::font(FontRole::Body, 18) : Theme::font(FontRole::Caption, 12, QFont::Light);
    const QFont bold = Theme::font(FontRole::Body, big ? 20 : 14, QFont::DemiBold);
    const QColor textColor = lightTheme() ? colors::grey(0.2) : colors::grey(0.8);
    m_labels.assign(std::size_t(n), {});
    for (int i = 0; i < n; ++i) {
        const partials::Column c = partials::column(i, 10, a);
        ColumnLabel& label = m_labels[std::size_t(i)];
        label.number = QString::number(i + 1);
        g.setFont(text);
        g.setPen(textColor);
        g.drawText(QRectF(c.x, top, c.width, m), Qt::AlignCenter, label.number);
        // Without a played note the columns keep their numbers and their name and cents stay
        // empty.
        if (i >= kNamedPartials || note <= 0) continue;
        const partials::PartialLabel pl = partials::partialLabel(i + 1, note, m_naming.transposition, m_naming.temper);
        const QString name = m_naming.noteName ? m_naming.noteName(pl.note)
                                               : QString::fromStdString(QuilAudio::QuilUtility::getNoteName(pl.note));
        // The fundamental is named at any width and has no cents. Overtones need a column wider
        // than 32 px, so with 16 columns the plot must be wider than 559 px.
        if (i == 0) {
            label.name = name;
            g.setFont(bold);
            g.setPen(kTitle);
            g.drawText(QRectF(c.x, top + m + 6, c.width, m), Qt::AlignCenter, name);
        } else if (a > kNamesFrom) {
            label.name = name.toLower();
            label.cents = QString::asprintf("%+d", pl.cents);
            g.setFont(text);
            g.setPen(textColor);
            g.drawText(QRectF(c.x, top + m + 6, c.width, m + 4), Qt::AlignCenter, label.name);
            g.drawText(QRectF(c.x, top + 2 * m + 6, c.width, m), Qt::AlignCenter, label.cents);
        }
    }
    // Stored even when no note is named; otherwise gridStale would go on reporting a change and
    // the caches would be rebuilt at every paint.
    m_lastNoteShown = note;
    g.setFont(bold);
    g.setPen(kTitle);
    g.drawText(QRectF(margin, 8, w, m + 9), Qt::AlignCenter, tr("Harmonic Energy Series"));
}

std::vector<PartialsPlot::Bar> PartialsPlot::barsOf(QSizeF size, bool frozenStyle) const {
    std::vector<Bar> out;
    if (!m_frame) return out;
    const double H = size.height(), w = size.width();
    const double h = (w - 30) / (m_used + 0.5);
    // z is the inset from the column's left edge and d the total taken off its width. Frozen bars
    // therefore stick out 3 px on both sides of the live ones and stay visible behind bars of
    // equal height.
    const double z = frozenStyle ? 2 : 5, d = frozenStyle ? 4 : 10;
    const bool light = lightTheme();
    const BarColours& colours = frozenStyle ? (light ? kFrozenLight : kFrozen) : (light ? kLiveLight : kLive);
    const AnalysisFrame& f = *m_frame;
    QColor fill = colours.fundamental;
    for (int pos = 0; pos < f.numPartials; ++pos) {
        const QuilAudio::Partial& q = f.partials[std::size_t(pos)];
        const int k = q.harmonic;
        if (k < 1 || k > m_used) continue;
        if (pos == 0) fill = colours.fundamental;
        if (pos == 1) fill = colours.harmonic;
        const double power = partials::peakPower(f.bins.data(), f.validBins, f.binHz, q.frequency);
        const double share = partials::barShare(power, kMaxDb);
        // Example: 690 px and 16 columns give h = 660 / 16.5 = 40. The live fundamental runs from
        // 15 to 65; the second partial starts at 15 + 1.5 * 40 = 75 and is 30 wide.
        const double x = k == 1 ? 10 + z : 10 + z + (k - 0.5) * h;
        const double width = (k == 1 ? 1.5 * h : h) - d;
        // The bottom edge is at H - 20 whatever the share, and a share of 0 leaves a stub 10 px
        // high. With H = 330 and a share of 0.5, the bar runs from 150 down to 310.
        out.push_back({QRectF(x, (H - 30) * (1 - share), width, (H - 30) * share + 10), fill});
    }
    return out;
}

void PartialsPlot::paintPixels(QImage& canvas, QSizeF size) {
    for (const Bar& b : m_frozenBars)
        blendRect(canvas, b.rect, b.colour);
    const std::vector<Bar> live = barsOf(size, false);
    m_bars.assign(std::size_t(QuilAudio::kMaxPartials), QRectF());
    for (std::size_t i = 0; i < live.size(); ++i) {
        blendRect(canvas, live[i].rect, live[i].colour);
        const int k = m_frame->partials[i].harmonic;
        if (k >= 1 && k <= QuilAudio::kMaxPartials) m_bars[std::size_t(k - 1)] = live[i].rect;
    }
    // Taken after the live bars are drawn, so the copy first shows in the next frame. Clearing the
    // flag keeps later frames from replacing it.
    if (m_freezeNext) {
        m_frozenBars = barsOf(size, true);
        m_freezeNext = false;
    }
}

void PartialsPlot::paintData(QPainter& p, QSizeF size) {
    if (!m_frame) return;
    const AnalysisFrame& f = *m_frame;
    const double H = size.height(), w = size.width();
    const double h = (w - 30) / (m_used + 0.5);
    const double z = 5, d = 10;
    const bool light = lightTheme();
    // Axis-aligned boxes and lines: no antialiasing needed.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_showOnsets) {
        p.setBrush(Qt::NoBrush);
        const BarColours& range = light ? kRangeLight : kRange;
        for (int k = 1; k <= std::min(m_used, QuilAudio::kMaxPartials); ++k) {
            const std::size_t i = std::size_t(k - 1);
            const double onset = f.onsetPower[i], lo = f.minPower[i], hi = f.maxPower[i];
            // The negated comparisons also skip NaN. A partial without onset power or without any
            // spread gets neither the range box nor the onset line.
            if (!(onset > 0) || !(hi > lo)) continue;
            const double x = k == 1 ? 10 + z : 10 + z + (k - 0.5) * h;
            const double width = (k == 1 ? 1.5 * h : h) - d + 2;
            const double lLo = partials::barShare(lo, kMaxDb), lHi = partials::barShare(hi, kMaxDb);
            const double lOn = partials::barShare(onset, kMaxDb);
            p.setPen(QPen(k == 1 ? range.fundamental : range.harmonic, 2));
            // One pixel outside the live bar on both sides, and 10 px taller, as the bars are.
            // With H = 330 and shares of 0.25 and 0.75, the box runs from 75 to 235.
            p.drawRect(QRectF(x - 1, (H - 30) * (1 - lHi), width, (H - 30) * (lHi - lLo) + 10));
            p.setPen(QPen(k == 1 ? kOnset.fundamental : kOnset.harmonic, 2));
            p.drawRect(QRectF(x - 1, (H - 30) * (1 - lOn), width, 1));
        }
    }
    if (m_showTimbre && f.timbre >= 0) {
        double rgb[4] = {0, 0, 0, 1};
        QuilAudio::QuilUtility::getColorForTimbre(f.timbre, rgb, m_timbreLimit);
        const double t = f.timbre;
        // The value counts columns from 0, so 1 is the left edge of the second column. From there
        // on the extra half column of the fundamental is added: with h = 40, a value of 2.5 lands
        // at 10 + 3 * 40 = 130.
        const double x = t < 1 ? 10 + t * h : 10 + (t + 0.5) * h;
        p.fillRect(QRectF(x, 10, h, 12), colors::rgb(rgb[0], rgb[1], rgb[2], rgb[3]));
    }
}

// With no frame the negative stamp makes updateData ask for a paint at every tick.
std::int64_t PartialsPlot::dataStamp() const { return m_frame ? m_frame->analysed : -1; }

}  // namespace ov::ui
