/*
 * Edits a preset's tempo and meter maps for the screens and records tempo changes from taps. Edits
 * that reach for the first entry call `repair()` beforehand, as `front()` needs a non-empty map,
 * and changes of position or length end in `recalculate()` so that the derived values follow.
 * Functions taking an index leave the preset's entries alone when it is outside the map.
 * TempoTapRecorder keeps a tap series between calls and turns its averaged tempo into new map
 * entries.
 */
#include "model/PresetMaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ov {

namespace {
bool inMap(const auto& map, int index) { return index >= 0 && index < int(map.size()); }
// Has no range check of its own: callers test with inMap or repair the preset first.
MetroTempoMapInfo& tempoAt(MetroPreset& p, int index) { return p.tempoMap[std::size_t(index)]; }
}  // namespace

// The inverse of setTempoMode: 2 for a relative entry whatever its transition, 1 for an absolute
// ramp, 0 for an absolute jump. The style must be tested first, because a relative entry also has
// a transition other than Jump.
int tempoModeOf(const MetroTempoMapInfo& entry) {
    if (entry.tempo_style == TempoStyle::Relative) return 2;
    return entry.transition != TempoTransition::Jump ? 1 : 0;
}

void setTempoMode(MetroPreset& preset, int mode) {
    if (mode < 0 || mode > 2) return;
    preset.repair();
    MetroTempoMapInfo& e = preset.tempoMap.front();
    // Clears the extent left by the previous mode; the branches below set only what their own mode
    // needs.
    e.transition_start = 0;
    e.transition_len = 0;
    e.transition_end_beat = 0;
    if (mode == 0) {
        e.tempo_style = TempoStyle::Absolute;
        e.transition = TempoTransition::Jump;
    } else if (mode == 1) {
        e.tempo_style = TempoStyle::Absolute;
        e.transition = TempoTransition::Beats;
        // A ramp over the first bar, from the tempo it had unless it has a start of its own.
        e.transition_end_beat = preset.meterMap.front().beatsPerBar() - 1;
        // A starting tempo of 0 or less counts as not set. In 4/4 the ramp ends at beat 3, since
        // beats count from 0.
        if (e.starting_tempo <= 0) e.starting_tempo = e.tempo;
    } else {
        e.tempo_style = TempoStyle::Relative;
        e.transition = TempoTransition::Beats;
    }
    preset.recalculate();
}

void setFirstTransitionLength(MetroPreset& preset, int length) {
    preset.repair();
    MetroTempoMapInfo& e = preset.tempoMap.front();
    const int bpb = std::max(preset.meterMap.front().beatsPerBar(), 1);
    // A positive length wins, then the length already stored, then one unit: one bar, or a bar's
    // worth of beats. With nothing set in 4/4, an entry counted in beats gets 4 and ends at beat
    // 3.
    const int n = length > 0 ? length : e.transition_len > 0 ? e.transition_len : e.countsBars() ? 1 : bpb;
    // From the first beat; the normalisation ends one counted in bars with its last bar.
    e.transition_start = 0;
    e.transition_len = n;
    if (!e.countsBars()) e.transition_end_beat = n - 1;
    preset.recalculate();
}

void setFirstTransitionUnit(MetroPreset& preset, bool bars) {
    preset.repair();
    MetroTempoMapInfo& e = preset.tempoMap.front();
    const TempoTransition k = e.transition;
    TempoTransition unit = k;
    // A ramp keeps its kind (to a tempo, or by a change of the tempo before it) and only counts otherwise.
    if (k == TempoTransition::Beats || k == TempoTransition::Bars)
        unit = bars ? TempoTransition::Bars : TempoTransition::Beats;
    else if (k == TempoTransition::RelativeBeats || k == TempoTransition::RelativeBars ||
             e.tempo_style == TempoStyle::Relative)
        unit = bars ? TempoTransition::RelativeBars : TempoTransition::RelativeBeats;
    // An absolute jump has no unit to change and ends here, as does a ramp already counted in the
    // wanted unit, whose length is therefore kept.
    if (unit == k) return;
    // Must be stored before the call below, which asks `countsBars()` how to read the length. The
    // old number isn't converted: the ramp restarts at one bar, or at as many beats as the first
    // bar holds.
    e.transition = unit;
    setFirstTransitionLength(preset, bars ? 1 : std::max(preset.meterMap.front().beatsPerBar(), 1));
}

// Returns the index of the new entry, or −1 when `after` is outside the map. The new entry takes
// style, transition and tempo from the one before it.
int insertTempoEntry(MetroPreset& preset, int after) {
    preset.repair();
    if (!inMap(preset.tempoMap, after)) return -1;
    // The end of the last entry is measured against `total_beats`, so the totals must be current
    // before it is read.
    preset.updateTotals();
    const MetroTempoMapInfo& previous = tempoAt(preset, after);
    MetroTempoMapInfo e;
    e.transition_start = previous.transition_end_beat + 1;
    e.tempo_style = previous.tempo_style;
    e.transition = previous.transition;
    e.tempo = previous.tempo;
    const int at = after + 1;
    // Halfway to the next change, or to the preset's end.
    const int next = at < int(preset.tempoMap.size()) ? tempoAt(preset, at).transition_start : preset.total_beats;
    // If the previous change ends at beat 0 and the preset has 32 beats, the new one starts at 1
    // and ends at 1 + 31 / 2 = 16. A ramp then gets length 15; the minimum of 1 keeps a ramp from
    // having none.
    e.transition_end_beat = e.transition_start + (next - e.transition_start) / 2;
    e.transition_len =
        e.transition == TempoTransition::Jump ? 0 : std::max(1, e.transition_end_beat - e.transition_start);
    if (e.countsBars()) preset.moveTransitionEnd(e, e.transition_end_beat);
    preset.tempoMap.insert(preset.tempoMap.begin() + at, e);
    preset.recalculate();
    return at;
}

// The map never loses its last entry here. A false result means that nothing was changed.
bool removeTempoEntry(MetroPreset& preset, int index) {
    if (preset.tempoMap.size() < 2 || !inMap(preset.tempoMap, index)) return false;
    preset.tempoMap.erase(preset.tempoMap.begin() + index);
    preset.recalculate();
    return true;
}

// Keeps the first entry with its tempo and moves it to beat 0; a map with a single entry is left
// untouched, position included.
void clearTempoMap(MetroPreset& preset) {
    if (preset.tempoMap.size() < 2) return;
    preset.tempoMap.resize(1);
    preset.tempoMap.front().transition_end_beat = 0;
    preset.tempoMap.front().transition_start = 0;
    preset.recalculate();
}

void setTempoEntryStyle(MetroPreset& preset, int index, TempoStyle style) {
    if (!inMap(preset.tempoMap, index)) return;
    tempoAt(preset, index).tempo_style = style;
    preset.recalculate();
}

void setTempoEntryRamp(MetroPreset& preset, int index, bool ramp) {
    if (!inMap(preset.tempoMap, index)) return;
    MetroTempoMapInfo& e = tempoAt(preset, index);
    if (!ramp) {
        e.transition = TempoTransition::Jump;
        e.transition_len = 0;
    } else {
        e.transition = TempoTransition::Beats;
        // A ramp stretches back to the end of the change before it: ending at 16 after one that
        // ends at 8, it gets length 8. The first entry has no predecessor and keeps its length.
        if (index > 0) e.transition_len = e.transition_end_beat - tempoAt(preset, index - 1).transition_end_beat;
    }
    preset.recalculate();
}

// The entry's style decides which field receives the value and which limits apply, so a new style
// has to be set before its value.
void setTempoEntryValue(MetroPreset& preset, int index, double value) {
    if (!inMap(preset.tempoMap, index)) return;
    MetroTempoMapInfo& e = tempoAt(preset, index);
    if (e.tempo_style == TempoStyle::Relative)
        e.tempo_adj = std::clamp(value, -100.0, 100.0);
    else
        e.tempo = Tempo::clamped(value).bpm();
}

void setTempoEntryEndBeat(MetroPreset& preset, int index, int beat) {
    if (!inMap(preset.tempoMap, index)) return;
    int h = std::max(beat, 0);
    // A change stays after the one before it and before the one after it.
    if (index > 0) h = std::max(h, tempoAt(preset, index - 1).transition_end_beat + 1);
    // Between changes ending at beats 4 and 12, the end can be moved from 5 to 11.
    if (index + 1 < int(preset.tempoMap.size())) h = std::min(h, tempoAt(preset, index + 1).transition_end_beat - 1);
    MetroTempoMapInfo& e = tempoAt(preset, index);
    e.transition_end_beat = h;
    if (e.transition != TempoTransition::Jump) e.transition_len = h - e.transition_start;
    preset.moveTransitionEnd(e, h);
    preset.recalculate();
}

int insertMeterEntry(MetroPreset& preset, int after) {
    preset.repair();
    if (!inMap(preset.meterMap, after)) return -1;
    // A copy rather than a reference, because the insertion may move the map's storage. The new
    // entry has the same meter but lasts one bar.
    MetroMeterMapInfo copy = preset.meterMap[std::size_t(after)];
    copy.barcount = 1;
    preset.meterMap.insert(preset.meterMap.begin() + after + 1, std::move(copy));
    preset.recalculate();
    return after + 1;
}

bool removeMeterEntry(MetroPreset& preset, int index) {
    if (preset.meterMap.size() < 2 || !inMap(preset.meterMap, index)) return false;
    preset.meterMap.erase(preset.meterMap.begin() + index);
    preset.recalculate();
    return true;
}

void TempoTapRecorder::setEntry(const MetroPreset& preset, int entry) {
    m_entry = std::clamp(entry, 0, std::max(int(preset.tempoMap.size()) - 1, 0));
    if (m_armed && inMap(preset.tempoMap, m_entry))
        m_tapBeat = preset.tempoMap[std::size_t(m_entry)].transition_end_beat;
    // Ends the running series, so the next tap measures no interval from a tap made for another
    // entry.
    m_inSeries = false;
}

// The first tap only arms the recorder, and only while the metronome is stopped. The next one
// starts a series, and later ones measure intervals. True means that the preset was brought up to
// date with this tap, even if the tempo was too close to the old one to add an entry.
bool TempoTapRecorder::tap(MetroPreset& preset, double now, bool metronomeRunning, const TapRecordOptions& options) {
    preset.repair();
    // The map may have shrunk since the last tap, and the stored entry index must not outlive it.
    if (m_entry >= int(preset.tempoMap.size())) m_entry = m_tapBeat = m_tapCount = 0;
    // This reference must not be used once an entry has been inserted below, as the map's storage
    // may move; the entry is fetched again after that.
    const MetroTempoMapInfo& current = tempoAt(preset, m_entry);
    if (!m_armed) {
        m_tapBeat = current.transition_end_beat;
        if (!metronomeRunning) {
            m_armed = true;
            m_inSeries = false;
            m_transition = current.transition;
        }
        return false;
    }
    if (!m_inSeries || now > m_lastTap + kPauseSeconds) {
        // A new series: from the taps alone, at the end of the current change.
        m_tapBeat = current.transition_end_beat;
        m_pendingFirstBeat = true;
        m_inSeries = true;
        m_lastTap = now;
        m_transition = current.transition;
        m_weight = 0;
        m_mean = 0;
        m_tapCount = 0;
        return false;
    }
    // Taps half a second apart give 60 / 0.5 = 120 BPM.
    const double x = 60.0 / (now - m_lastTap);
    m_lastTap = now;
    const int n = options.every >= 1 ? options.every : std::max(1, preset.getBeatsPerBarAtBeat(m_tapBeat));
    // Fades older taps once enough have been gathered. With n = 4 the weight goes 1, 2, 3, then 3
    // · 0.75 + 1 = 3.25, and approaches 4, so the mean keeps following the player. The lower bound
    // of 2 stops n = 1 from discarding all earlier taps.
    if (m_weight >= n - 1) m_weight *= 1.0 - 1.0 / std::max(n, 2);
    m_mean += (x - m_mean) / (m_weight + 1);
    m_weight += 1;
    // With n = 4 the first result comes on the fourth tap of a series, after three intervals.
    if (m_weight < n - 1) return false;

    double t = m_mean;
    // Rounds to a multiple: with a step of 5, a mean of 123 becomes 125.
    if (options.rounding >= 1) t = options.rounding * std::nearbyint(t / options.rounding);
    bool written = false;
    if (preset.tempoMap.size() == 1 && m_pendingFirstBeat) {
        // With a sole entry, the taps begin the map anew at beat 0; the old entry moves to index
        // 1, where the pass below may remove it.
        preset.tempoMap.insert(preset.tempoMap.begin(), MetroTempoMapInfo{});
        m_tapBeat = 0;
        ++m_tapCount;
        written = true;
    } else {
        // `m_tapCount` admits at most one new entry for every n counted taps, and a tempo within
        // 0.01 BPM of the current one adds none.
        if (std::abs(t - current.tempo) > 0.01 && m_tapCount % n == 0) {
            if (m_pendingFirstBeat) {
                preset.tempoMap.insert(preset.tempoMap.begin() + m_entry, MetroTempoMapInfo{});
            } else {
                preset.tempoMap.insert(preset.tempoMap.begin() + m_entry + 1, MetroTempoMapInfo{});
                ++m_entry;
            }
            written = true;
        }
        // The first result of a series stays on the beat where the series began; each later one
        // moves on by a beat. This must come before the new entry takes its end from `m_tapBeat`.
        if (!m_pendingFirstBeat) ++m_tapBeat;
        ++m_tapCount;
    }
    if (written) {
        MetroTempoMapInfo& e = tempoAt(preset, m_entry);
        if (m_entry >= 1) {
            e.transition_end_beat = m_tapBeat;
            // A tapped change lands on its beat: one counted in bars counts beats here.
            e.transition = m_transition == TempoTransition::Bars           ? TempoTransition::Beats
                           : m_transition == TempoTransition::RelativeBars ? TempoTransition::RelativeBeats
                                                                           : m_transition;
        } else {
            e.transition_end_beat = 0;
            e.transition = TempoTransition::Jump;
        }
        // A recorded ramp spans one beat: tapped on beat 9, it runs from 8 to 9. A jump starts and
        // ends on the same beat.
        e.transition_len = e.transition != TempoTransition::Jump ? 1 : 0;
        e.transition_start = e.transition_end_beat - e.transition_len;
        e.tempo_style = TempoStyle::Absolute;
        e.tempo = t;
    }
    // A change that the taps have passed gives way (one a tap).
    for (std::size_t k = std::size_t(m_entry) + 1; k < preset.tempoMap.size(); ++k)
        if (preset.tempoMap[k].transition_start <= m_tapBeat) {
            preset.tempoMap.erase(preset.tempoMap.begin() + std::ptrdiff_t(k));
            break;
        }
    // Taps beyond the end lengthen the meter entry that holds them; an entry whose bars add no beats stops that.
    preset.updateTotals();
    m_meterEntry = std::max(preset.getMeterEntryAtBeat(m_tapBeat), 0);
    // Beats count from 0, so beat 16 lies outside a preset of four 4/4 bars; one more bar makes
    // the total 20 and ends the loop.
    while (m_tapBeat >= preset.total_beats) {
        const int before = preset.total_beats;
        ++preset.meterMap[std::size_t(m_meterEntry)].barcount;
        preset.updateTotals();
        if (preset.total_beats <= before) break;
    }
    preset.recalculate();
    // Cleared only by a tap that got this far, so the taps still filling the average don't use up
    // the first beat.
    m_pendingFirstBeat = false;
    return true;
}

}  // namespace ov
