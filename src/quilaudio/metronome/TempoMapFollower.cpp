/*
 * Turns an item's tempo segments into the tempo of each beat. Every call finds the segment the
 * beat lies in, notes the tempo on entering it, and computes the target from that entry tempo or
 * the segment's own tempos, so ramps don't accumulate rounding. The result passes the item's
 * limits before it is written back to the caller.
 */
#include "quilaudio/metronome/TempoMapFollower.h"

#include <algorithm>

namespace QuilAudio {

void TempoMapFollower::onBeat(const MetronomeSequenceItem& item, int itemBeat, int beatsPerBar, double& tempo,
                              bool& limitStops) noexcept {
    const auto& segs = item.mTempoSegments;
    if (segs.empty()) return;
    int idx = -1;
    // The search doesn't stop early: of the segments already begun, the last in the list wins.
    for (int i = 0; i < int(segs.size()); ++i)
        if (segs[i].startBeat <= itemBeat) idx = i;
    if (idx < 0) {
        // Before a ramp that ends with its section, the item plays at the tempo the ramp starts from.
        if (m_segment == -1 && tempoSegmentKindFromCode(segs.front().kind) == TempoSegmentKind::AbsoluteRamp &&
            usableTempo(segs.front().startTempo))
            tempo = clampTempo(segs.front().startTempo);
        // Leaving -1 makes the starting tempo apply on the item's first beat only, so later
        // changes by the player stand.
        m_segment = kBeforeFirst;
        return;
    }
    const bool entered = idx != m_segment;
    if (entered) {
        m_segment = idx;
        m_entryTempo = tempo;
    }
    const auto& s = segs[idx];
    const int into = itemBeat - s.startBeat;
    // A segment without a length lasts one bar.
    const int len = std::max(1, s.lengthBeats > 0 ? s.lengthBeats : beatsPerBar);
    const auto kind = tempoSegmentKindFromCode(s.kind);
    const bool ramp = kind != TempoSegmentKind::Step && into < len;
    m_rampFraction = ramp ? double(into) / len : 0.0;
    m_rampBeatStep = 0.0;
    // A step acts once, where it begins, and a ramp until it has arrived; between them the tempo is the
    // player's to change.
    if (kind == TempoSegmentKind::Step ? !entered : into > len) return;
    double target = tempo;
    switch (kind) {
        case TempoSegmentKind::Step:
            if (usableTempo(s.endTempo))
                target = s.endTempo;
            else if (s.adjustment != 0.0)
                target = m_entryTempo + s.adjustment;
            break;
        case TempoSegmentKind::AbsoluteRamp: {
            const double a = usableTempo(s.startTempo) ? s.startTempo : m_entryTempo;
            const double b = usableTempo(s.endTempo) ? s.endTempo : a;
            target = a + (b - a) * double(std::min(into, len)) / double(len);
            if (ramp) m_rampBeatStep = (b - a) / len;
            break;
        }
        case TempoSegmentKind::RelativeRamp:
            // Entered at 100 with an adjustment of 20 over 8 beats, beat 2 gives 105 and beat 8
            // gives 120.
            target = m_entryTempo + s.adjustment * double(std::min(into, len)) / double(len);
            if (ramp) m_rampBeatStep = s.adjustment / len;
            break;
        case TempoSegmentKind::Transition: {
            const double a = usableTempo(s.startTempo) ? s.startTempo : m_entryTempo;
            const double b = usableTempo(s.endTempo) ? s.endTempo : a;
            // Integer division holds the tempo within a bar: from 100 to 120 over 8 beats in bars
            // of 4, beats 0 to 3 play 100, 4 to 7 play 110, and beat 8 plays 120.
            const int bars = (std::min(into, len) / std::max(1, beatsPerBar)) * std::max(1, beatsPerBar);
            target = a + (b - a) * double(std::min(bars, len)) / double(len);
            break;
        }
    }
    // A limit of 0 is off. limitStops is only ever set here, so the caller has to clear it.
    if (item.mMinTempo > 0.0 && target < item.mMinTempo) {
        target = item.mMinTempo;
        if (item.mStopOnTempoLimit) limitStops = true;
    }
    if (item.mMaxTempo > 0.0 && target > item.mMaxTempo) {
        target = item.mMaxTempo;
        if (item.mStopOnTempoLimit) limitStops = true;
    }
    tempo = clampTempo(target);
}

}  // namespace QuilAudio
