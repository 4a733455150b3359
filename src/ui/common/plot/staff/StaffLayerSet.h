#pragma once

#include <memory>

#include "ui/common/plot/PlotLayer.h"

namespace ov::ui {

struct StaffSettings;
class PitchTraceWalk;

// The staff pitch plot's layers, bottom first as `addStaffLayers` stacks them; each reads `settings` as the plot
// last filled it, for as long as it lives, and what the plot derived of the frame's data before they paint.
/// The loop range over the data and its handles in the footer strip.
std::unique_ptr<PlotLayer> makeLoopRangeLayer(const StaffSettings& settings);
/// The note-held column.
std::unique_ptr<PlotLayer> makeNoteHeldLayer(const StaffSettings& settings);
/// The waveform envelope.
std::unique_ptr<PlotLayer> makeWaveformLayer(const StaffSettings& settings);
/// The grid of cents behind the trace.
std::unique_ptr<PlotLayer> makeCentsGridLayer(const StaffSettings& settings);
/// The pitch trace: the stretches that `trace` walked.
std::unique_ptr<PlotLayer> makePitchTraceLayer(const StaffSettings& settings, const PitchTraceWalk& trace);
/// The staff's note waveforms.
std::unique_ptr<PlotLayer> makeNoteWaveformsLayer(const StaffSettings& settings);
/// The live marker, the current note and the cents axis.
std::unique_ptr<PlotLayer> makeReadoutLayer(const StaffSettings& settings);
/// Staff lines and clefs.
std::unique_ptr<PlotLayer> makeStaffLinesLayer(const StaffSettings& settings);
/// The sharp and flat legend.
std::unique_ptr<PlotLayer> makeLegendLayer(const StaffSettings& settings);
/// The labels under the notes.
std::unique_ptr<PlotLayer> makeNoteLabelsLayer(const StaffSettings& settings);
/// The metronome's beat marks.
std::unique_ptr<PlotLayer> makeBeatMarksLayer(const StaffSettings& settings);
/// The border.
std::unique_ptr<PlotLayer> makeBorderLayer(const StaffSettings& settings);

}  // namespace ov::ui
