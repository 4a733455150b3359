#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "quilaudio/metronome/MetronomeTypes.h"

namespace ov {

struct MetroPreset;
struct MetroCountIn;
struct MetronomePresetGroup;

/// What a meter code and a subdivision code make of one bar.
struct MeterSubdivLayout {
    std::int32_t pulsesPerBeat = 1;
    std::int32_t beatsPerBar = 4;
    float beatUnit = 1.0f;  ///< beats per felt pulse: 3 for eighth-note meters
    std::set<std::int32_t> groupStarts;
    std::set<std::int32_t> silentBeats;
    std::set<std::int32_t> silentPulses;
};

/// Fills the layout from the code tables; codes outside them leave it as it was. Pure.
void setupMeterSubdivInfo(MeterSubdivLayout& layout, int meterCode, int subdivCode);

/// Fills an item's layers, tempo segments, drones, limits, volumes and silence training from a preset. The preset's
/// beat masks (and, after a meter change, its accent masks) are rewritten to what is played. Main thread.
void configMetroState(QuilAudio::MetronomeSequenceItem& item, MetroPreset& preset);

/// The highest tempo at which a bar count-in on an eighth-note meter counts every eighth.
inline constexpr float kCountInEighthsMaxTempo = 120.0f;

/// The per-position count codes of a count-in (or spoken count) over a preset's first meter entry. Pure.
std::vector<std::int32_t> configBeatCountInList(const MetroCountIn& countIn, const MetroPreset& preset,
                                                float eighthsMaxTempo = kCountInEighthsMaxTempo);

/// Writes the count-in and spoken-count lists and the count-in length of one set-list item.
void configItemCounts(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset,
                      const MetronomePresetGroup& group, float eighthsMaxTempo = kCountInEighthsMaxTempo);

/// A level in dB as a linear gain; −90 dB and below are silence.
float countLevelGain(float db);

}  // namespace ov
