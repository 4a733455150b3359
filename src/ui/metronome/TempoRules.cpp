/*
 * Number rules behind the tempo, volume, subdivision and pad controls, kept as free functions
 * without stored state. The stepping rules add a step, hold the result within the header's limits
 * and round it through `nearestEven`; the others pick subdivision lists, lay out and toggle pads,
 * and build label texts.
 */
#include "ui/metronome/TempoRules.h"

#include "model/MeterSubdivInfo.h"
#include "model/Subdivision.h"
#include "ui/controls/Formatters.h"
#include "ui/kit/NumberField.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ov::ui {

double nearestEven(double x) { return std::nearbyint(x); }

bool typedTempo(double typed, double* tempo) {
    // The negated comparison also turns away NaN; on false `*tempo` is left untouched.
    if (!(typed > 0.0)) return false;
    *tempo = std::clamp(typed, kMinTempo, kMaxTempo);
    return true;
}

double steppedTempo(double tempo, double step) {
    return nearestEven(std::min(kMaxTempo, std::max(kMinTempo, tempo + step)));
}

// Rounds the stepped tempo to the nearest multiple of the step's size: 123 with +10 makes 133,
// 13.3 tens round to 13, and the result is 130.
double repeatedTempo(double tempo, double step) {
    const double size = std::abs(step);
    // A zero step would divide by zero below, so it only limits and rounds the tempo.
    if (size <= 0.0) return steppedTempo(tempo, 0.0);
    return std::clamp(size * nearestEven((tempo + step) / size), kMinTempo, kMaxTempo);
}

double steppedPercent(double percent, double step) {
    return nearestEven(std::min(kMaxTempoAdjust, std::max(kMinTempoAdjust, percent + step)));
}

double repeatedPercent(double percent, double step) {
    const double size = std::abs(step);
    if (size <= 0.0) return steppedPercent(percent, 0.0);
    return nearestEven(std::clamp(size * nearestEven((percent + step) / size), kMinTempoAdjust, kMaxTempoAdjust));
}

QString tempoText(double tempo) { return numberLocale().toString(tempo, 'g', 4); }

// The logarithm of 0 is minus infinity, so silence gets −90, which `dbToGain` turns back into
// exactly 0.
double gainToDb(double gain) { return gain > 0.0 ? 20.0 * std::log10(gain) : -90.0; }

double dbToGain(double db) { return db <= -90.0 ? 0.0 : std::pow(10.0, db * 0.05); }

SubdivChoices subdivChoicesFor(const MeterSubdivInfo& info, int meterCode, int noteBase, bool basic) {
    if (basic) return {&info.basicSubdivs, info.commonBasicSubdivCount, 0};
    // The order of the tests decides when meter and note base differ: code 150 with note base 8
    // gets the eighths. The result points into `info`, which must outlive it.
    if ((meterCode >= 300 && meterCode <= 500) || noteBase == 8)
        return {&info.eighthSubdivs, info.commonEighthSubdivCount, 8};
    if ((meterCode >= 100 && meterCode <= 199) || noteBase == 2)
        return {&info.halftimeSubdivs, info.commonHalftimeSubdivCount, 2};
    if (meterCode > 500 || noteBase == 16) return {&info.sixteenthSubdivs, info.commonSixteenthSubdivCount, 16};
    return {&info.quarterSubdivs, info.commonQuarterSubdivCount, 4};
}

bool countsInThirds(int subdivCode) {
    const std::optional<Subdivision> s = Subdivision::fromCode(subdivCode);
    return s && s->isTripletGrouping();
}

namespace {
std::vector<int> rowsOf(int pads, int rowLength) {
    const int rows = std::max(1, (pads + rowLength - 1) / rowLength);
    std::vector<int> out(std::size_t(rows), rowLength);
    // The last row takes the remainder, and a full one stays full: 20 pads in rows of 16 give 16
    // and 4, 32 give 16 and 16. No pads give one row of 0.
    out.back() = pads > 0 ? ((pads - 1) % rowLength) + 1 : 0;
    return out;
}
}  // namespace

std::vector<int> gridRows(int pads, bool polyLayer, double gridWidth, bool byCount, int topCount) {
    constexpr int kPolyRow = 16, kCountRow = 8;
    constexpr double kPolyPadWidth = 20.0;
    if (polyLayer) {
        if (gridWidth > pads * kPolyPadWidth) return {pads};
        return rowsOf(pads, kPolyRow);
    }
    if (byCount) return rowsOf(topCount, kCountRow);
    return {};
}

PadBits nextPadState(PadBits now) {
    // An accent bit without its beat bit counts as off, and the tap clears it.
    if (!now.beat) return {true, false};
    if (!now.accent) return {true, true};
    return {false, false};
}

void togglePadInMasks(std::uint64_t& beatMask, std::uint64_t& accentMask, int pad) {
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such pads
    // change nothing.
    if (pad < 0 || pad >= 64) return;
    const std::uint64_t bit = std::uint64_t{1} << pad;
    const PadBits next = nextPadState({(beatMask & bit) != 0, (accentMask & bit) != 0});
    beatMask = next.beat ? beatMask | bit : beatMask & ~bit;
    accentMask = next.accent ? accentMask | bit : accentMask & ~bit;
}

bool hasTempoAdjustment(double ratio) { return std::abs(ratio - 1.0) > 0.00001; }

QString masterTempoTitle(double tempo, double ratio) {
    // A negative number brings its own minus sign, so only the plus is added: a ratio of 0.9 gives
    // "-10%".
    const int percent = int(std::rint((ratio - 1.0) * 100.0));
    return QStringLiteral("%1\n%2%3%").arg(int(std::rint(tempo))).arg(percent < 0 ? "" : "+").arg(percent);
}

QString sequenceBarText(int section, int indexInSection, bool linked, int measure) {
    return linked ? QStringLiteral("#%1-%2 M:%3").arg(section).arg(indexInSection).arg(measure)
                  : QStringLiteral("#%1 M:%2").arg(section).arg(measure);
}

QString elapsedText(double itemSeconds, double runSeconds, bool withLimit) {
    const QString item = DurationRatioNumberFormatter::durationToString(itemSeconds, false);
    if (!withLimit) return item;
    return QStringLiteral("%1 / %2").arg(item, DurationRatioNumberFormatter::durationToString(runSeconds, false));
}

}  // namespace ov::ui
