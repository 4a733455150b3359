#pragma once

#include <vector>

#include "ui/common/plot/PlotLayer.h"
#include "ui/common/plot/staff/PitchTraceWalk.h"

namespace ov::ui {

struct StaffSettings;

/// What the staff pitch plot's layers read of a frame's data, found once before any of them paints: the levels and
/// times of the plotted points, and the pitch trace's walk (its stretches, the note events and the trace's colour).
/// Reads `settings` as the plot last filled it, for as long as it lives.
class StaffDerivation {
public:
    explicit StaffDerivation(const StaffSettings& settings) : m_s(settings), m_trace(settings) {}

    /// Derives what `f`'s layers read, and points `f` at it.
    void derive(PlotFrame& f);
    const PitchTraceWalk& trace() const { return m_trace; }

private:
    /// Gathers the levels (and times) of the plotted points into the plot's buffers.
    void gatherPeaks(const PlotFrame& f);

    const StaffSettings& m_s;
    PitchTraceWalk m_trace;
    PlotDerived m_derived;
    std::vector<float> m_scratch;
};

}  // namespace ov::ui
