/*
 * Changes a preset's automation settings in place and keeps related fields consistent. The kind of
 * tempo change isn't stored: tempoChangeKind reads it from the style and transition of the first
 * tempo map entry, and chooseTempoChange writes those two and then recomputes the transition
 * length. The tempo change functions need a tempoMap with at least one entry, since they take its
 * front. The setters for bounds and bars clamp the new value, then move its partner if the two
 * would cross.
 */
#include "ui/metronome/screens/AutomationEditing.h"

#include "model/MetroPreset.h"
#include "model/Tempo.h"

#include <algorithm>

namespace ov::ui {

namespace {
constexpr double kMinBpm = Tempo::kMinBpm, kMaxBpm = Tempo::kMaxBpm, kBoundGap = 10;
constexpr int kMaxBars = 1000;
constexpr double kMaxSeconds = 43200;
}  // namespace

TempoChangeKind tempoChangeKind(const MetroPreset& p) {
    const MetroTempoMapInfo& t = p.tempoMap.front();
    if (t.tempo_style == TempoStyle::Relative) return TempoChangeKind::Step;
    return t.transition == TempoTransition::Jump ? TempoChangeKind::Fixed : TempoChangeKind::Ramp;
}

void chooseTempoChange(MetroPreset& p, TempoChangeKind kind, Tempo currentTempo) {
    MetroTempoMapInfo& t = p.tempoMap.front();
    if (kind == TempoChangeKind::Step) {
        t.tempo_style = TempoStyle::Relative;
        t.transition = TempoTransition::Jump;
        t.transition_start = t.transition_len = t.transition_end_beat = 0;
    } else {
        t.tempo_style = TempoStyle::Absolute;
        t.transition = kind == TempoChangeKind::Ramp ? TempoTransition::Beats : TempoTransition::Jump;
    }
    recomputeAutomation(p, currentTempo);
}

void recomputeAutomation(MetroPreset& p, Tempo currentTempo) {
    MetroTempoMapInfo& t = p.tempoMap.front();
    const double start = t.starting_tempo, end = t.tempo;
    // Tempos that aren't above 0 are filled in just for updateTransitionLength: with a start of 0
    // and 120 playing, it sees 120, and the start then goes back to 0.
    if (!(t.starting_tempo > 0)) t.starting_tempo = currentTempo.bpm();
    if (!(t.tempo > 0)) t.tempo = currentTempo.bpm();
    p.updateTransitionLength();
    t.starting_tempo = start;  // 0 stays "the tempo playing"
    t.tempo = end;
}

void setTempoLowerBound(MetroPreset& p, double bpm) {
    p.minTempoLimit = std::clamp(bpm, kMinBpm, kMaxBpm);
    // A lower bound of 150 over an upper one of 100 lifts the upper to 160, or to kMaxBpm if that
    // is less.
    if (p.minTempoLimit > p.maxTempoLimit) p.maxTempoLimit = std::min(kMaxBpm, p.minTempoLimit + kBoundGap);
    p.minTempoLimit = std::min(p.minTempoLimit, p.maxTempoLimit);
}

void setTempoUpperBound(MetroPreset& p, double bpm) {
    p.maxTempoLimit = std::clamp(bpm, kMinBpm, kMaxBpm);
    if (p.maxTempoLimit < p.minTempoLimit) p.minTempoLimit = std::max(kMinBpm, p.maxTempoLimit - kBoundGap);
    p.maxTempoLimit = std::max(p.minTempoLimit, p.maxTempoLimit);
}

void setAudibleBars(MetroPreset& p, int bars) {
    p.bar_silence_audible_bars = std::clamp(bars, 1, kMaxBars);
    p.bar_silence_audible_bars_min = std::min(p.bar_silence_audible_bars_min, p.bar_silence_audible_bars);
}

void setSilentBars(MetroPreset& p, int bars) {
    p.bar_silence_silent_bars = std::clamp(bars, 1, kMaxBars);
    p.bar_silence_silent_bars_min = std::min(p.bar_silence_silent_bars_min, p.bar_silence_silent_bars);
}

void setAudibleBarsMin(MetroPreset& p, int bars) {
    p.bar_silence_audible_bars_min = std::clamp(bars, 1, kMaxBars);
    // Raising the minimum to 6 with 4 bars set raises the bars to 6; setAudibleBars with 4 and a
    // minimum of 6 lowers the minimum to 4 instead.
    p.bar_silence_audible_bars = std::max(p.bar_silence_audible_bars, p.bar_silence_audible_bars_min);
}

void setSilentBarsMin(MetroPreset& p, int bars) {
    p.bar_silence_silent_bars_min = std::clamp(bars, 1, kMaxBars);
    p.bar_silence_silent_bars = std::max(p.bar_silence_silent_bars, p.bar_silence_silent_bars_min);
}

double clampAutomationSeconds(double seconds) { return std::clamp(seconds, 0.0, kMaxSeconds); }

}  // namespace ov::ui
