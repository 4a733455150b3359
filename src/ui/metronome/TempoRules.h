#pragma once

#include "model/Tempo.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace ov {
class MeterSubdivInfo;
}

namespace ov::ui {

/// The tempo range of typed entries, the buttons and the wheel.
inline constexpr double kMinTempo = 10.0;
inline constexpr double kMaxTempo = Tempo::kMaxBpm;
/// The tempo slider's range.
inline constexpr double kSliderMaxTempo = 300.0;
/// The master tempo adjustment of linked presets, in percent (a scale of 0.1 .. 4.0).
inline constexpr double kMinTempoAdjust = -90.0;
inline constexpr double kMaxTempoAdjust = 300.0;

/// Nearest whole number, ties to even.
double nearestEven(double x);

/// A typed tempo: nothing when it is not a positive number, else held within 10 .. 1000.
bool typedTempo(double typed, double* tempo);

/// One press of plus or minus: the tempo plus `step`, whole, within 10 .. 1000.
double steppedTempo(double tempo, double step);
/// One repeat of a held button: the next multiple of |step| in the step's direction, within 10 .. 1000.
double repeatedTempo(double tempo, double step);
/// The same for the master tempo percentage of linked presets, within −90 .. +300.
double steppedPercent(double percent, double step);
double repeatedPercent(double percent, double step);

/// "%.4g" in the interface's number locale.
QString tempoText(double tempo);

/// Volume bar: decibels of a linear gain (−90 for silence) and back (−90 dB and below are silence).
double gainToDb(double gain);
double dbToGain(double db);

/// The subdivisions the menu offers for a meter and note base, with how many of them are the common ones.
struct SubdivChoices {
    const std::vector<int>* codes = nullptr;
    int commonCount = 0;
    int noteBase = 4;  ///< of the family listed; 0 for the basic page's own list
};
SubdivChoices subdivChoicesFor(const MeterSubdivInfo& info, int meterCode, int noteBase, bool basic);

/// Subdivisions that count the bar in thirds (a 6-beat bar shows 2 beats).
bool countsInThirds(int subdivCode);

/// The row lengths of a beat grid: `n` pads for a polyrhythm (one row when the grid is wide enough for 20 px a pad,
/// else rows of 16), rows of 8 for a meter given by its beat count; an empty list means "group by meter".
std::vector<int> gridRows(int pads, bool polyLayer, double gridWidth, bool byCount, int topCount);

/// What a tap on a pad makes of its beat and accent bits: off → on, on → accented, accented → off.
struct PadBits {
    bool beat = false;
    bool accent = false;
};
PadBits nextPadState(PadBits now);
/// Applies one tap on pad `pad` to the masks.
void togglePadInMasks(std::uint64_t& beatMask, std::uint64_t& accentMask, int pad);

/// The title of the master tempo button: the unscaled tempo over the adjustment, "120\n+10%".
QString masterTempoTitle(double tempo, double ratio);
/// Whether a preset's tempo ratio is shown as an adjustment at all.
bool hasTempoAdjustment(double ratio);

/// The bar label of a preset sequence: "#section-index M:measure" for a linked preset, else "#section M:measure".
QString sequenceBarText(int section, int indexInSection, bool linked, int measure);

/// The elapsed-time label of a run: "item / run" when the item has a time limit, else the item's time alone.
QString elapsedText(double itemSeconds, double runSeconds, bool withLimit);

}  // namespace ov::ui
