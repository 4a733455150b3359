#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/ConfigEnums.h"
#include "ui/common/plot/PlotLayer.h"
#include "ui/common/plot/StaffNotation.h"

namespace ov::ui {

struct StaffPlotStyle;
class KeptLayers;
class StaffDerivation;

/// The sharp and flat legend at the top right needs a plot this high.
constexpr double kLegendLowest = 240;
/// The width of its colours, from the plot's inset at the right.
constexpr double kLegendWidth = 48;
/// Its whole width with the words beside the colours.
double legendExtent(const StaffPlotStyle& style);

/// What the staff pitch plot's layers read besides the frame: the plot's modes and metrics and the settings of
/// the moment, gathered by the plot before each paint.
struct StaffSettings {
    bool staffMode = true;  ///< notes on a staff, else the trace in cents
    PitchPlotSize size = PitchPlotSize::Line;
    bool showPitch = true, showWave = true, hideTrace = false;
    bool showBeats = true, showTimbre = false, showTimbreFull = true;
    bool staffUsesGradient = true, useStaffNote = false, useMultiColor = true;
    bool raceTrack = false, noHeader = false, noFooter = false, tabletLike = false;
    bool plotAllPitch = true;
    int noteHeld = 0;
    float inset = 10, rightInset = 20, consistency = 0, waveformYscale = 1, timbreLimit = 9;
    float noteFontsize = 14, scrollFontsize = 18, staffFontsize = 28;

    // The reading of the moment.
    double tolerance = 5.5;  ///< in-tune limit, cents
    double plotRange = 30;   ///< half-range of the band, cents
    double liveNote = 0;     ///< the family's statistic
    double liveTarget = 0;   ///< its (tempered) nearest note
    bool steady = false;
    bool lastNoteRose = false;
    int nameTranspose = 0, positionTranspose = 0, transposeOctave = 0;
    int clef = 0;
    Spelling spelling = Spelling::Mixed;
    bool moveableDo = false, keyMinor = false;
    bool customTemperament = false;
    float keyNote = 60;
    int metroSubdiv = 1, meterCode = 203;

    // The transport, for the loop range.
    bool loopLit = false;  ///< looping on or a loop edge being dragged
    bool loopDragging = false;
    double loopStart = 0, loopEnd = 0;

    const StaffPlotStyle* style = nullptr;
    /// The tempered target of a rounded note (the temperament laid on the key), or the note itself.
    std::function<float(float)> temper;
};

/// The layers, bottom first, each reading `settings` as the plot last filled it and what `derived` found of the
/// frame's data, which the plot derives before they paint. Those that scroll with the time (and those under them)
/// paint through the returned group's kept picture, which the plot sets up each frame.
KeptLayers& addStaffLayers(LayerStack& stack, const StaffSettings& settings, const StaffDerivation& derived);

/// Level of one plotted point from `count` cached levels: the loudest (of levels in dB the largest, of linear
/// ones the largest magnitude); with one value (or no folding) the first; `floor` when there are none.
float foldCachedLevels(const float* levels, int count, bool fold, bool decibels, float floor);

/// The points [from, to] of the gathered levels that draw note event `k` on the staff: from its start to the
/// next event's, the last one to the closing entry (`plotBins` + 1) and never beyond it.
std::pair<int, int> noteWaveSpan(const std::vector<StaffNoteEvent>& events, std::size_t k, int plotBins);

}  // namespace ov::ui
