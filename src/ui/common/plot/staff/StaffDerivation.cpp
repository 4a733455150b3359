/*
 * Resamples a frame's levels onto its plotted points, then walks the pitch trace, with both
 * results reached through the frame. Point i lands at entry i + 1 of the level and time buffers,
 * between two closing entries of zero height. Levels come first because pointTime can answer from
 * those buffers once levelsGathered is set.
 */
#include "ui/common/plot/staff/StaffDerivation.h"

#include <algorithm>
#include <cmath>

#include "app/media/PlotFeed.h"
#include "ui/common/plot/StaffLayers.h"

namespace ov::ui {

void StaffDerivation::derive(PlotFrame& f) {
    f.derived = &m_derived;
    m_derived.traceColour = QColor();
    gatherPeaks(f);
    m_trace.walk(f, m_derived);
}

void StaffDerivation::gatherPeaks(const PlotFrame& f) {
    // Cleared before the early return, so the last frame's levels are not taken for this one's.
    m_derived.levelsGathered = false;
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
        // Neighbouring points share a rounded edge, so no bin is skipped or counted twice:
        // binscale 2.5 from bin 0 gives [0, 2), [2, 5), [5, 8).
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
            // Otherwise time stays 0, which pointTime reports as no time.
            if (b0 >= 0 && b0 < held) time = f.peaks->times[static_cast<std::size_t>(b0)];
        }
        levels[static_cast<std::size_t>(i) + 1] = QPointF(i, level / 1.1);
        times[static_cast<std::size_t>(i) + 1] = time;
    }
    levels[0] = QPointF(0, 0);
    times[0] = 0.0;
    levels[static_cast<std::size_t>(n) + 1] = QPointF(n + 1, 0);
    if (log) {
        // Maps -100..0 to 0..1: a level of -55 was stored as -50 and becomes 0.5. The closing
        // entries are skipped, as their 0 would become 1.
        for (int i = 1; i <= n; ++i) {
            QPointF& pt = levels[static_cast<std::size_t>(i)];
            pt.setY((std::max(pt.y(), -100.0) + 100.0) * 0.01);
        }
    }
    m_derived.levelsGathered = true;
}

}  // namespace ov::ui
