#pragma once

#include "app/metronome/PolyrhythmRules.h"
#include "model/ConfigEnums.h"
#include "model/Meter.h"
#include "model/Subdivision.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace ov {
class OVConfig;
struct MetroPreset;
struct SessionState;
}  // namespace ov

namespace ov::ui {

/// The mix mode after one of the three mode buttons of a layer pair: the main layer's or the polyrhythm layer's
/// own button solos it and, pressed again, returns to both; the both button always gives both.
enum class PolyMixButton { Main, Poly, Both };
PolyMixMode polyMixModeAfter(PolyMixMode current, PolyMixButton pressed);
/// What the mix slider shows in a mode: 0 with the main layer alone, 1 with the polyrhythm alone, else the mix.
double polyMixShown(PolyMixMode mode, double mix);

/// Pads in rows of eight, the last row holding the rest (for long, custom or uncatalogued bars).
QList<int> padRowsOfEight(int pads);
/// The beats a bar of the main layer has: its catalogue meter's, or the top count of a custom meter.
int mainBeatsPerBar(const OVConfig& config, const SessionState& session);

/// Sets a layer's count as typing or stepping it does: the main layer gets the catalogue meter of that many beats
/// in its family, or becomes a custom meter; the polyrhythm layer keeps the count and takes the family's code (0
/// when there is none).
void setMainBeatCount(OVConfig& config, SessionState& session, int beats);
void setPolyBeatCount(OVConfig& config, int beats);

/// The pad each layer's grid lights for a heard position in the main layer's bar.
struct PolyPads {
    int main = 0;
    int poly = 0;
};
/// `position`: heard beats into the main bar; `mainBeats`, `polyBeats`: the bars' beats; `tripletGrouped`: the main
/// subdivision groups three beats into one shown beat. Counts below 1 count as 1.
PolyPads polyPadsAt(double position, int mainBeats, int polyBeats, bool tripletGrouped);

}  // namespace ov::ui
