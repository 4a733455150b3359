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

/// The waveform: the envelope of the gathered levels mirrored about the middle (or, for single samples, their
/// line), in the waveform's colour or in the colours of the tone under it. The mirrored envelope is filled column
/// by column; the painter's own fill of a long flat envelope costs a millisecond a frame.
class WaveformLayer final : public PlotLayer {
public:
    explicit WaveformLayer(const StaffSettings& s) : m_s(s) {}
    /// Each edge of the envelope by the places of its ends and their levels (the closing ends marked apart).
    void mark(const PlotFrame& f, PictureMarks& marks) override {
        if (m_s.staffMode || !m_s.showWave || !f.derived->levelsGathered) return;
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
    void paint(QPainter& p, const PlotFrame& f) override {
        if (m_s.staffMode || !m_s.showWave || !f.derived->levelsGathered) return;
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

}  // namespace

std::unique_ptr<PlotLayer> makeWaveformLayer(const StaffSettings& settings) {
    return std::make_unique<WaveformLayer>(settings);
}

}  // namespace ov::ui
