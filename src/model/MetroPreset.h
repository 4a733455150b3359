#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ConfigEnums.h"
#include "model/DroneSequencePreset.h"
#include "model/Meter.h"
#include "model/Subdivision.h"
#include "model/Tempo.h"

namespace ov {

class XmlNode;

/// One entry of a preset's tempo map. Beats count from the preset's start; the length of a transition counted in
/// bars (`countsBars`) is a number of bars, that of any other a number of beats.
struct MetroTempoMapInfo {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/MetroTempoMapInfo.inc"
#undef OV_FIELD
    /// The transition's length counts bars, not beats.
    bool countsBars() const {
        return transition == TempoTransition::Bars || transition == TempoTransition::RelativeBars;
    }
    /// The entry changes the tempo before it by `tempo_adj` rather than setting `tempo`.
    bool holdsTempoChange() const {
        return tempo_style == TempoStyle::Relative || transition == TempoTransition::RelativeBeats ||
               transition == TempoTransition::RelativeBars;
    }
    friend bool operator==(const MetroTempoMapInfo&, const MetroTempoMapInfo&) = default;
};

/// The longest bar duration a meter entry keeps, in bars.
inline constexpr double kMaxBarDuration = 1000.0;

/// One entry of a preset's meter map: a meter with its subdivision, pads and length in bars.
struct MetroMeterMapInfo {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/MetroMeterMapInfo.inc"
#undef OV_FIELD
    /// Spoken words per beat: 0 the beat's own number, 1..20 spoken numbers, 500..512 cue words.
    std::vector<std::int32_t> VoiceElements;

    // Run-time, not stored: the meter's default accents are to be added when the preset is next played.
    bool use_default_accents = false;

    /// Beats in one bar: `topcount` for a beats-only entry, else the catalogue's count for `meter`.
    int beatsPerBar() const;
    friend bool operator==(const MetroMeterMapInfo&, const MetroMeterMapInfo&) = default;
};

/// A metronome preset: tempo map, meter maps of the main and the polyrhythm layer, options and two exercises.
/// A value type; main thread. Every preset holds at least one tempo entry and one entry in each meter map.
struct MetroPreset {
#define OV_FIELD(type, name, def, ...) type name = def;
#include "model/MetroPreset.inc"
#undef OV_FIELD
    std::vector<MetroTempoMapInfo> tempoMap;
    std::vector<MetroMeterMapInfo> meterMap;
    std::vector<MetroMeterMapInfo> polyMeterMap;
    DroneSequencePreset drone;         ///< the exercise played with the preset
    DroneSequencePreset countInDrone;  ///< the exercise played during the count-in

    // Run-time, not stored.
    bool disable_limit_after_use = false;
    double start_bar = 1.0;  ///< first bar of the preset in its group, from 1
    int section_number = 1;
    int section_index = 1;
    double total_bars = 1.0;  ///< bars of the meter map (beats-only entries count `bardur` bars each)
    int total_bar_count = 1;  ///< sum of the entries' `barcount`
    int total_beats = 4;
    double total_duration = 0.0;  ///< seconds at the first tempo entry's tempo, 0 without one

    /// A preset with one tempo entry, one main and one poly meter entry of the given codes.
    MetroPreset(Meter meter = Meter::kFourFour, Subdivision subdiv = Subdivision::kBeats);

    /// Gives the maps the entry each must hold and mends entries that screens would divide by: an empty map gets
    /// one default entry, a bar of no beats becomes a bar of the meter's own beats. Called by every reader.
    void repair();

    /// Beats per bar of the (poly) meter entry that contains the 0-based beat; 4 for an empty map.
    int getBeatsPerBarAtBeat(int beat) const;
    int getPolyBeatsPerBarAtBeat(int beat) const;
    /// Index of the meter entry that holds the beat, the last index past the end, −1 for an empty map.
    int getMeterEntryAtBeat(int beat) const;
    /// First beat and end beat (exclusive) of meter entry `index`.
    void getMeterEntryBeatRange(int index, int& start, int& end) const;
    /// The 0-based bar and the beat within it of a 0-based beat; 0 and 0 past the end of the map.
    void getBarAndBeat(int beat, int& bar, int& beatInBar) const;
    /// Beats from `start` to the end of the `bars`-th bar counted from the bar that holds `start`, across the
    /// meter map's changes (past its end, bars of its last entry). At least one bar.
    int beatsOfBars(int start, int bars) const;
    /// Bars from the one that holds `start` to the one that holds `end`, both counted; 1 when `end` lies before.
    int barsBetween(int start, int end) const;
    /// How many beats entry `t`'s transition lasts: its length, or the beats of its bars.
    int transitionBeats(const MetroTempoMapInfo& t) const;
    /// Entry `t` reaches its tempo at `beat`: a transition counted in bars takes the bars up to the one that
    /// holds the beat. The next normalisation puts its end where its bars end.
    void moveTransitionEnd(MetroTempoMapInfo& t, int beat) const;

    /// Recomputes the totals from the meter map and hands the total beats to the main exercise.
    void updateTotals();
    /// Takes `other`'s polyrhythm: its switches, mixes and the first entry of its polyrhythm's meter map.
    void takePolyrhythmOf(const MetroPreset& other);
    /// Keeps the transitions in order: walking the map, an entry with a transition starts no earlier than one past
    /// the largest end so far and lasts to its end beat (start = end and length 0 when the end lies before the
    /// start); one counted in bars keeps its bars (at least one) and ends with the last of them; an entry without a
    /// transition sits at its end beat with length 0.
    void normalizeTempoMap();
    void recalculate() {
        updateTotals();
        normalizeTempoMap();
    }
    /// Sets the first tempo entry's transition from the first meter entry (a ramp over its bars, or over the
    /// bars a linear ramp needs to fill `timelimit`), then updateTotals.
    void updateTransitionLength();
    /// Multiplies the tempo map by `factor`: tempo and starting tempo of absolute entries, the change of others.
    void scaleTempo(double factor);

    void writeXml(XmlNode& parent, const char* elementName = "MetroPreset") const;
    /// Reads a preset; the result is repaired, its totals are computed and a transition over bars ends with them.
    static MetroPreset fromXml(const XmlNode& node);
    bool sameStoredValues(const MetroPreset& other) const;
};

}  // namespace ov
