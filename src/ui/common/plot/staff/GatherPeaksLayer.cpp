/*
 * Folds the source's bins into one level and one time per plotted point, in arrays of the frame
 * that later layers read. The work is done in mark and paint is empty, so this layer's mark has to
 * run before any reader. levelsGathered is cleared first and set last, which tells readers whether
 * the arrays belong to this frame. Levels come from the recording's file or from the live peaks.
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
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/kit/Theme.h"

namespace ov::ui {

namespace {

using namespace staffdraw;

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
        // Slots 0 and n + 1 are padding at zero height and are written even when n is 0, so both
        // arrays need at least two entries.
        const int n = std::max(0, std::min(w.plotBins, static_cast<int>(levels.size()) - 2));
        const bool log = f.recording ? f.data->file.logScale : (f.peaks && f.peaks->logScale);
        const float floor = log ? -200.0f : 0.0f;
        const double first = w.firstBin();
        m_scratch.resize(levels.size());
        for (int i = 0; i < n; ++i) {
            // Both ends use one formula, so each point starts where the one before ended and no
            // bin is lost or counted twice: at 2.5 bins per point the ranges are 0-2, 2-5 and 5-8,
            // the end excluded.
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
                // Keeps the loudest bin, so a short peak survives the folding; bins outside the
                // held range leave the floor.
                for (int b = std::max(b0, 0); b < b1 && b < held; ++b)
                    level = std::max(level, f.peaks->values[static_cast<std::size_t>(b)]);
                if (b0 >= 0 && b0 < held) time = f.peaks->times[static_cast<std::size_t>(b0)];
            }
            // The division leaves headroom: a linear level of 1 is stored as 0.91.
            levels[static_cast<std::size_t>(i) + 1] = QPointF(i, level / 1.1);
            times[static_cast<std::size_t>(i) + 1] = time;
        }
        levels[0] = QPointF(0, 0);
        times[0] = 0.0;
        levels[static_cast<std::size_t>(n) + 1] = QPointF(n + 1, 0);
        if (log) {
            // The padding slots are left out, because their 0 would turn into full height here.
            for (int i = 1; i <= n; ++i) {
                QPointF& pt = levels[static_cast<std::size_t>(i)];
                // Maps -100 to 0 onto 0 to 1: a level of -60 was stored as -54.5 and becomes
                // 0.455. The floor of -200 is clamped to 0.
                pt.setY((std::max(pt.y(), -100.0) + 100.0) * 0.01);
            }
        }
        f.levelsGathered = true;
    }

private:
    const StaffSettings& m_s;
    std::vector<float> m_scratch;
};

}  // namespace

std::unique_ptr<PlotLayer> makeGatherPeaksLayer(const StaffSettings& settings) {
    return std::make_unique<GatherPeaksLayer>(settings);
}

}  // namespace ov::ui
