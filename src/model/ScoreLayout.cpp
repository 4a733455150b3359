#include "model/ScoreLayout.h"

#include <algorithm>

#include "model/ScoreCurves.h"
#include "model/ScoreMeasures.h"
#include "model/ScoreSpacing.h"
#include "model/ScoreSystem.h"

namespace ov::score {

using namespace layout;

namespace {

constexpr double kTolerance = 1e-9;

/// Greedy line breaking: each system takes measures while their natural widths, with the header and a courtesy
/// key at its end, fit the width; a measure too wide alone still gets a system of its own.
std::vector<SystemPlan> breakLines(const Score& score, const std::vector<Measure>& measures,
                                   const LayoutOptions& options) {
    std::vector<SystemPlan> plans;
    const double width = options.systemWidth;
    for (std::size_t i = 0; i < measures.size();) {
        SystemPlan plan;
        plan.first = i;
        plan.time = i == 0 && score.measures[0].timeSignature;
        double w = headerWidth(measures[i].clef, measures[i].fifths, plan.time) + (i == 0 ? options.firstIndent : 0);
        w += naturalWidth(measures[i], true);
        ++i;
        while (i < measures.size() &&
               w + naturalWidth(measures[i], false) + courtesyWidth(measures, i + 1) <= width + kTolerance) {
            w += naturalWidth(measures[i], false);
            ++i;
        }
        plan.last = i;
        plans.push_back(plan);
    }
    return plans;
}

/// Every system is justified but a last one shorter than the options' share of the width; an overlong one is
/// compressed towards its minima.
bool justifies(const std::vector<Measure>& measures, const SystemPlan& plan, bool last, const LayoutOptions& options) {
    const double width = options.systemWidth;
    double natural = headerWidth(measures[plan.first].clef, measures[plan.first].fifths, plan.time);
    for (std::size_t i = plan.first; i < plan.last; ++i)
        natural += naturalWidth(measures[i], i == plan.first);
    natural += courtesyWidth(measures, plan.last);
    return natural <= width + kTolerance ? (!last || natural >= options.justifyLastFrom * width) : true;
}

}  // namespace

std::vector<MeasureWidths> measureWidths(const Score& score) {
    const auto measures = buildMeasures(score);
    std::vector<MeasureWidths> out;
    for (const auto& m : measures)
        out.push_back({naturalWidth(m, true), naturalWidth(m, false)});
    return out;
}

std::vector<EngravedSystem> layoutSystems(const Score& score, const LayoutOptions& options) {
    auto measures = buildMeasures(score);
    const auto plans = breakLines(score, measures, options);
    std::vector<EngravedSystem> systems;
    std::vector<PlacedNote> placed;
    SystemBuilder builder(measures, placed);
    for (std::size_t s = 0; s < plans.size(); ++s) {
        const bool justify = justifies(measures, plans[s], s + 1 == plans.size(), options);
        const double width = options.systemWidth - (s == 0 ? options.firstIndent : 0);
        systems.push_back(builder.build(plans[s], int(s), width, justify));
    }
    drawTiesAndSlurs(systems, placed);
    for (auto& sys : systems)
        for (const auto& it : sys.items) {
            sys.top = std::min({sys.top, it.y1 - 1, it.cy1 - 1});
            sys.bottom = std::max({sys.bottom, it.y1 + 1, it.cy1 + 1});
        }
    return systems;
}

}  // namespace ov::score
