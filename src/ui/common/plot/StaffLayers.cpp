/*
 * Builds the pitch plot's layer stack and does small calculations on its data and legend. The
 * scrolling layers go into one group that enters the stack first, so everything added later lies
 * over it. The level and span helpers are pure functions of their arguments.
 */
#include "ui/common/plot/StaffLayers.h"

#include <algorithm>
#include <cmath>

#include "ui/common/plot/KeptPicture.h"
#include "ui/common/plot/staff/StaffDerivation.h"
#include "ui/common/plot/staff/StaffDrawing.h"
#include "ui/common/plot/staff/StaffLayerSet.h"

namespace ov::ui {

double legendExtent(const StaffPlotStyle& style) {
    using namespace staffdraw;
    return kLegendWidth + kLegendWordGap +
           std::max(legendWordWidth(style, QObject::tr("sharp")), legendWordWidth(style, QObject::tr("flat")));
}

float foldCachedLevels(const float* levels, int count, bool fold, bool decibels, float floor) {
    if (count <= 0 || !levels) return floor;
    if (!fold || count < 2) return levels[0];
    // Magnitudes would mislead here: of -60 and -6 dB the louder is -6, though -60 is larger in
    // size.
    if (decibels) return *std::max_element(levels, levels + count);
    float m = 0.0f;
    for (int i = 0; i < count; ++i)
        m = std::max(m, std::fabs(levels[i]));
    return m;
}

std::pair<int, int> noteWaveSpan(const std::vector<StaffNoteEvent>& events, std::size_t k, int plotBins) {
    const int last = plotBins + 1;
    // Entry 0 is the leading (0, 0), so a span starts at 1 or later. With `plotBins` 4 and events
    // at 0 and 3, the spans are {1, 3} and {3, 5}.
    const int from = std::max(events[k].index, 1);
    const int to = k + 1 < events.size() ? std::min(events[k + 1].index, last) : last;
    return {from, to};
}

KeptLayers& addStaffLayers(LayerStack& stack, const StaffSettings& s, const StaffDerivation& derived) {
    // What scrolls with the time (and what lies under it) is kept as a picture; the rest is painted over it.
    auto kept = std::make_unique<KeptLayers>();
    // Taken before the move: the stack then owns the group, and the returned reference lasts only
    // as long as it does.
    KeptLayers& group = *kept;
    kept->add(makeLoopRangeLayer(s));
    kept->add(makeNoteHeldLayer(s));
    kept->add(makeWaveformLayer(s));
    kept->add(makeCentsGridLayer(s));
    kept->add(makePitchTraceLayer(s, derived.trace()));
    kept->add(makeNoteWaveformsLayer(s));
    stack.add(std::move(kept));
    stack.add(makeReadoutLayer(s));
    stack.add(makeStaffLinesLayer(s));
    stack.add(makeLegendLayer(s));
    stack.add(makeNoteLabelsLayer(s));
    stack.add(makeBeatMarksLayer(s));
    stack.add(makeBorderLayer(s));
    return group;
}

}  // namespace ov::ui
