/*
 * Holds the arithmetic and setting changes behind the polyrhythm editor, apart from its widgets.
 * Mode buttons and the mix slider go through pure functions, while the two count setters write the
 * meter settings, with a custom main meter keeping its count in the session. polyPadsAt turns one
 * position in layer A's bar into a pad for each layer, so both follow the same clock.
 */
#include "ui/metronome/screens/PolyrhythmEditing.h"

#include "app/SessionState.h"
#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/BeatPosition.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr int kMaxBeats = 64;
}

PolyMixMode polyMixModeAfter(PolyMixMode current, PolyMixButton pressed) {
    switch (pressed) {
        case PolyMixButton::Main:
            return current == PolyMixMode::MainOnly ? PolyMixMode::Blend : PolyMixMode::MainOnly;
        case PolyMixButton::Poly:
            return current == PolyMixMode::PolyOnly ? PolyMixMode::Blend : PolyMixMode::PolyOnly;
        case PolyMixButton::Both:
            break;
    }
    return PolyMixMode::Blend;
}

double polyMixShown(PolyMixMode mode, double mix) {
    switch (mode) {
        case PolyMixMode::MainOnly:
            return 0.0;
        case PolyMixMode::PolyOnly:
            return 1.0;
        case PolyMixMode::Blend:
            break;
    }
    return mix;
}

QList<int> padRowsOfEight(int pads) {
    QList<int> rows;
    // There is at least one row: 20 pads give 8, 8 and 4, while 0 counts as one pad and gives a
    // single row of 1.
    for (int left = std::max(1, pads); left > 0; left -= 8)
        rows << std::min(8, left);
    return rows;
}

namespace {
/// The catalogue's meter of `beats` beats in the family of `family`; a free meter where the catalogue has none.
Meter meterOfBeats(int beats, Meter family) {
    return Meter::fromCode(MeterSubdivInfo::getMeterCodeForBeatsPerBar(beats, family)).value_or(Meter(0));
}
}  // namespace

int mainBeatsPerBar(const OVConfig& c, const SessionState& session) {
    return !c.metro_meter_code->isFree() ? MeterSubdivInfo::getBeatsPerBarForMeterCode(c.metro_meter_code->code())
                                         : std::max(1, session.topCount.get());
}

void setMainBeatCount(OVConfig& c, SessionState& session, int beats) {
    const int n = std::clamp(beats, 1, kMaxBeats);
    const Meter meter = meterOfBeats(n, c.metro_meter_code);
    const SettingBatch batch;  // the meter and its count are heard together
    c.metro_meter_code.set(meter);
    // A free meter's code holds no beat count, so topCount carries it for mainBeatsPerBar to read
    // back.
    if (meter.isFree()) session.topCount.set(n);
}

void setPolyBeatCount(OVConfig& c, int beats) {
    const int n = std::clamp(beats, 1, kMaxBeats);
    c.polybeats_per_bar.set(n);
    c.polymetercode.set(meterOfBeats(n, c.metro_meter_code));
}

PolyPads polyPadsAt(double position, int mainBeats, int polyBeats, bool tripletGrouped) {
    const int nA = std::max(1, mainBeats), nB = std::max(1, polyBeats);
    const double fraction = std::clamp(position / nA, 0.0, 1.0);
    PolyPads pads;
    if (tripletGrouped) {
        const int shown = QuilAudio::tripletGroupedBeats(nA);
        pads.main = QuilAudio::beatIndexInBar(fraction * shown, shown);
    } else {
        pads.main = QuilAudio::beatIndexInBar(position, nA);
    }
    // Dividing by nA and multiplying by nB can land just under a whole beat and so pick the pad
    // before; the tiny addition prevents that. Position 2 of 4 against 3 beats gives 1.5, inside
    // B's second beat.
    pads.poly = QuilAudio::beatIndexInBar(fraction * nB + 1e-9, nB);
    return pads;
}

}  // namespace ov::ui
