#include "app/metronome/SequenceItemBuilder.h"

#include <cmath>
#include <initializer_list>

#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"
#include "model/MetronomePresetGroup.h"

namespace ov {
namespace {

using Set = std::set<std::int32_t>;

bool isEighthMeter(int m) { return m >= 300 && m <= 500; }
bool isHalfMeter(int m) { return m >= 100 && m <= 199; }
bool isQuarterMeter(int m) { return m >= 200 && m <= 299; }
bool isSixteenthMeter(int m) { return m >= 501 && m <= 516; }

struct GroupRow {
    int meter;
    std::initializer_list<int> starts;
};
// Eighth-note meters and the beats that open a group of their bar.
constexpr GroupRow kEighthMeters[] = {
    {300, {}},        {301, {3}},       {302, {3, 6}},    {303, {3, 6, 9}}, {396, {}},     {398, {}},
    {400, {3}},       {401, {2}},       {402, {3, 5}},    {403, {2, 4}},    {404, {2, 5}}, {405, {2, 4, 6}},
    {406, {2, 4, 7}}, {407, {2, 5, 7}}, {408, {3, 5, 7}}, {418, {}},        {419, {}},     {430, {}},
    {450, {}},        {460, {}},        {462, {}},        {463, {}},        {464, {}},     {465, {}},
};

const GroupRow* eighthMeterRow(int meter) {
    for (const auto& r : kEighthMeters)
        if (r.meter == meter) return &r;
    return nullptr;
}

struct SubdivRow {
    std::initializer_list<int> codes;
    int pulses;
    std::initializer_list<int> silent;
};
// Half- and quarter-note meters; the other families differ in the rows below.
const SubdivRow kSubdivs[] = {
    {{106, 158, 400}, 2, {}},
    {{107, 159}, 2, {0}},
    {{110, 300}, 3, {}},
    {{112, 303}, 3, {2}},
    {{113, 301}, 3, {1}},
    {{114, 302}, 3, {0}},
    {{115, 306}, 3, {0, 1}},
    {{401, 402}, 3, {1}},
    {{160, 216, 500}, 4, {}},
    {{217, 221}, 4, {1, 2}},
    {{218}, 4, {0, 2}},
    {{219}, 4, {3}},
    {{220}, 4, {1}},
    {{222}, 4, {2, 3}},
    {{223}, 4, {2}},
    {{224}, 4, {0, 2, 3}},
    {{225}, 4, {0, 1, 3}},
    {{226}, 4, {0, 1, 2}},
    {{228}, 4, {0}},
    {{700, 701}, 5, {}},
    {{310, 450}, 6, {}},
    {{311, 451}, 6, {1, 4}},
    {{312, 452}, 6, {0, 3}},
    {{313, 453}, 6, {2, 5}},
    {{314, 454}, 6, {0, 1, 3, 4}},
    {{710, 711}, 7, {}},
    {{504, 600}, 8, {}},
    {{518}, 8, {0, 2, 4, 6}},
    {{519}, 8, {3, 7}},
    {{520}, 8, {1, 5}},
    {{521}, 8, {1, 2, 5, 6}},
    {{522}, 8, {2, 3, 6, 7}},
    {{523}, 8, {2, 6}},
    {{524}, 8, {0, 2, 3, 4, 6, 7}},
    {{525}, 8, {0, 1, 3, 4, 5, 7}},
    {{526}, 8, {0, 1, 2, 4, 5, 6}},
    {{527}, 8, {0, 4}},
    {{601}, 8, {0, 1, 2, 3}},
    {{602}, 8, {4, 5, 6, 7}},
    {{720, 721}, 9, {}},
    {{650}, 16, {}},
};
const SubdivRow kSixteenthSubdivs[] = {
    {{216}, 1, {}},  {{600}, 2, {}},  {{601}, 2, {0, 1, 2, 3}}, {{603}, 2, {}},     {{604}, 2, {0}}, {{620}, 3, {}},
    {{621}, 3, {0}}, {{622}, 3, {1}}, {{623}, 3, {2}},          {{624}, 3, {0, 1}}, {{650}, 4, {}},
};
const SubdivRow kEighthSubdivs[] = {
    {{158, 400}, 1, {}}, {{401, 402}, 1, {1}}, {{216}, 2, {}},     {{217}, 2, {0, 1, 2}},    {{450}, 3, {}},
    {{451}, 3, {1, 4}},  {{452}, 3, {0, 3}},   {{453}, 3, {2, 5}}, {{454}, 3, {0, 1, 3, 4}}, {{500, 502}, 2, {}},
    {{501}, 2, {1}},     {{503}, 2, {0}},      {{600}, 4, {}},     {{650}, 8, {}},
};

template <std::size_t N>
const SubdivRow* findSubdiv(const SubdivRow (&rows)[N], int code) {
    for (const auto& r : rows)
        for (int c : r.codes)
            if (c == code) return &r;
    return nullptr;
}

struct BeatSilenceRow {
    int meter;
    std::initializer_list<int> sounding105;  // every other position of the bar is silent
    std::initializer_list<int> silent401;
    std::initializer_list<int> silent402;
};
// Whole eighths of a bar that subdivisions 105, 401 and 402 silence. Positions at or beyond the bar's end are
// kept: they clear the matching mask bits too.
constexpr BeatSilenceRow kBeatSilence[] = {
    {300, {0}, {1}, {1}},
    {301, {0, 3}, {1, 4}, {1, 4}},
    {302, {0, 3, 6}, {1, 4, 7}, {1, 4, 7}},
    {303, {0, 3, 6, 9}, {1, 4, 7, 10}, {1, 4, 7, 10}},
    {396, {0, 2}, {3}, {1, 3}},
    {398, {0, 3, 5}, {1}, {1, 4, 6}},
    {400, {0, 3}, {1}, {1, 4}},
    {401, {0, 2}, {3}, {1, 3}},
    {402, {0, 3, 5}, {1}, {1, 4, 6}},
    {403, {0, 2, 4}, {5}, {1, 3, 5}},
    {404, {0, 2, 5}, {3}, {1, 3, 6}},
    {405, {0, 2, 4, 6}, {7}, {1, 3, 5, 7}},
    {406, {0, 2, 4, 7}, {5}, {1, 3, 5, 8}},
    {407, {0, 2, 5, 7}, {3}, {1, 3, 6, 8}},
    {408, {0, 3, 5, 7}, {1}, {1, 4, 6, 8}},
    {418, {0}, {}, {}},
    {419, {0, 1}, {}, {}},
    {430, {0, 3, 6}, {1, 4, 7}, {1, 4, 7}},
    {450, {0, 3, 6, 8}, {1}, {1, 4, 7, 9}},
    {460, {0, 3, 6, 9, 11}, {1}, {1, 4, 7, 10}},
    {462, {0, 3, 6, 9, 12, 13, 14}, {1}, {1, 4, 7, 10, 13}},
    {463, {0, 3, 6, 9, 12, 14}, {1}, {1, 4, 7, 10, 13}},
    {464, {0, 3, 6, 9, 12}, {1}, {1, 4, 7, 10, 13}},
    {465, {0, 3, 6, 9, 12, 15, 16, 17}, {1}, {1, 4, 7, 10, 13, 16}},
};

bool inMeterTable(int m) {
    return (m >= 100 && m <= 115) || (m >= 200 && m <= 215) || (m >= 501 && m <= 516) || eighthMeterRow(m);
}

// The bracketed positions of the 105 row are silent too: they sound only if they lay inside the bar, and a
// position listed as sounding past the bar's end is still cleared from the mask.
void silence105(MeterSubdivLayout& l, const BeatSilenceRow& row) {
    const int bars = l.beatsPerBar;
    Set sounding;
    for (int p : row.sounding105)
        if (p < bars) sounding.insert(p);
    for (int p = 0; p < bars; ++p)
        if (!sounding.count(p)) l.silentBeats.insert(p);
    for (int p : row.sounding105)
        if (p >= bars) l.silentBeats.insert(p);
}

bool testBit(std::uint64_t mask, int bit) { return bit >= 0 && bit < 64 && ((mask >> bit) & 1u); }

}  // namespace

void setupMeterSubdivInfo(MeterSubdivLayout& l, int meter, int subdiv) {
    if (inMeterTable(meter)) {
        l.beatsPerBar = MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
        if (const GroupRow* row = eighthMeterRow(meter)) {
            l.beatUnit = 3.0f;
            l.groupStarts.insert(row->starts.begin(), row->starts.end());
        } else {
            l.beatUnit = 1.0f;
        }
    }
    const SubdivRow* row = nullptr;
    if (isSixteenthMeter(meter))
        row = findSubdiv(kSixteenthSubdivs, subdiv);
    else if (isEighthMeter(meter))
        row = findSubdiv(kEighthSubdivs, subdiv);
    if (!row) row = findSubdiv(kSubdivs, subdiv);
    if (row) {
        l.pulsesPerBeat = row->pulses;
        l.silentPulses.insert(row->silent.begin(), row->silent.end());
    }
    if (isEighthMeter(meter)) {
        for (const auto& r : kBeatSilence) {
            if (r.meter != meter) continue;
            if (subdiv == 105)
                silence105(l, r);
            else if (subdiv == 401)
                l.silentBeats.insert(r.silent401.begin(), r.silent401.end());
            else if (subdiv == 402)
                l.silentBeats.insert(r.silent402.begin(), r.silent402.end());
        }
    }
}

namespace {

int noteBaseFor(const MetroMeterMapInfo& e) {
    if (e.beatsonly) return int(e.notebase);
    if (isHalfMeter(e.meter)) return 2;
    if (isEighthMeter(e.meter)) return 8;
    if (e.meter > 500) return 16;
    return 4;
}

float polyMix(float mix, PolyMixMode mode) {
    if (mode == PolyMixMode::Blend) return mix;
    return mode == PolyMixMode::MainOnly ? 0.0f : 1.0f;
}

void configDrones(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset) {
    item.mDroneActive = preset.usedrone;
    if (preset.usedrone) {
        item.mDrone = preset.drone.sequence;
        item.mDroneRepeatBar = preset.dronerepeatbar;
        item.mDroneRepeatBeats = preset.dronerepeatbar ? double(preset.getBeatsPerBarAtBeat(0)) : preset.total_beats;
        item.mDroneMarkedBars = preset.drone.marked_bars;
    }
    item.mCountInDroneActive = preset.usecountindrone;
    if (preset.usecountindrone)
        item.mCountInDrone = preset.usemaindroneforcountin ? preset.drone.sequence : preset.countInDrone.sequence;
}

// Triplets of a quarter- or half-note beat are played as eighths of three times as many beats, of which every
// second (quarter-note triplets) or every fourth (half-note triplets) sounds.
enum class TripletStretch { None, EverySecond, EveryFourth };

TripletStretch tripletStretch(const MetroMeterMapInfo& e) {
    if ((e.subdiv == 460 && isQuarterMeter(e.meter)) || (e.subdiv == 465 && isHalfMeter(e.meter)))
        return TripletStretch::EverySecond;
    if ((e.subdiv == 465 && isQuarterMeter(e.meter)) || (e.subdiv == 468 && isHalfMeter(e.meter)))
        return TripletStretch::EveryFourth;
    return TripletStretch::None;
}

void stretchTriplets(MeterSubdivLayout& l, TripletStretch stretch) {
    if (stretch == TripletStretch::None) return;
    l.pulsesPerBeat = 1;
    l.beatsPerBar *= 3;
    l.beatUnit = 3.0f;
    if (stretch == TripletStretch::EverySecond) {
        for (int k = 1; k < l.beatsPerBar; k += 2)
            l.silentBeats.insert(k);
    } else {
        for (int k = 1; k < l.beatsPerBar; k += 4)
            l.silentBeats.insert({k, k + 1, k + 2});
    }
}

// The masks as beat sets: a beat missing from the beat mask is silent, a beat of the accent mask accented. Under
// quarter-note triplets a beat of the masks stands for three stretched positions.
void addMaskedBeats(Set& silent, Set& accented, std::uint64_t beatMask, std::uint64_t accentMask,
                    TripletStretch stretch) {
    const bool everySecond = stretch == TripletStretch::EverySecond;
    for (int j = 0; j < 64; ++j) {
        if (everySecond) {
            if (!testBit(beatMask, j)) silent.insert({3 * j, 3 * j + 1, 3 * j + 2});
            if (testBit(accentMask, j)) accented.insert(3 * j);
        } else {
            if (!testBit(beatMask, j)) silent.insert(j);
            if (testBit(accentMask, j)) accented.insert(j);
        }
    }
}

// One main layer from a meter entry. With the metronome's beats in use, the entry's beat mask loses the beats
// that its codes silence, and after a meter change its accent mask gains the meter's group starts; without them
// every beat is silent and the masks stay as they are.
QuilAudio::MetronomeBeatLayer mainLayer(MetroMeterMapInfo& e, bool useMetBeats) {
    MeterSubdivLayout l;
    setupMeterSubdivInfo(l, e.meter, e.subdiv);
    std::uint64_t beatMask = useMetBeats ? e.beatmask64 : 0;
    std::uint64_t accentMask = useMetBeats ? e.accentmask64 : 0;
    for (int b : l.silentBeats)
        if (b >= 0 && b < 64) beatMask &= ~(std::uint64_t{1} << b);

    const TripletStretch stretch = tripletStretch(e);
    stretchTriplets(l, stretch);

    if (useMetBeats) {
        e.beatmask64 = beatMask;
        if (e.use_default_accents) {
            for (int g : l.groupStarts)
                if (g >= 0 && g < 64) accentMask |= std::uint64_t{1} << g;
            e.accentmask64 = accentMask;
        }
    }
    Set silent = l.silentBeats;
    Set accented;
    addMaskedBeats(silent, accented, beatMask, accentMask, stretch);

    // A free beat count and a beat scale of the entry's own override the catalogue.
    int beats = l.beatsPerBar;
    double unit = l.beatUnit;
    if (e.beatsonly && e.topcount >= 1) {
        beats = e.topcount;
        unit = e.notebase == NoteBase::Eighth ? 3.0 : 1.0;
    }
    if (e.beatscale > 0.0) unit = e.beatscale;

    const bool triplet = e.subdiv.isTripletGrouping();
    QuilAudio::MetronomeBeatLayer layer;
    layer.pulsesPerBeat = l.pulsesPerBeat;
    layer.beatsPerBar = beats;
    layer.beatScale = unit;
    layer.countInScale = triplet ? 1.0 : unit;
    layer.silentBeats = std::move(silent);
    layer.silentPulses = l.silentPulses;
    layer.accentBeats = std::move(accented);
    layer.noteBase = noteBaseFor(e);
    layer.tripletLayer = triplet;
    layer.barCount = e.barcount;
    layer.beatsOnly = e.beatsonly;
    layer.barDuration = e.bardur;
    return layer;
}

// The polyrhythm layer of a poly entry: its own beat count whatever its meter, its group starts kept as accents.
QuilAudio::MetronomeBeatLayer polyLayer(const MetroMeterMapInfo& p, bool useMetBeats) {
    MeterSubdivLayout l;
    setupMeterSubdivInfo(l, p.meter, p.subdiv);
    Set accents = l.groupStarts;
    for (int j = 0; j < 64; ++j) {
        if (!useMetBeats || !testBit(p.beatmask64, j)) l.silentBeats.insert(j);
        if (useMetBeats && testBit(p.accentmask64, j)) accents.insert(j);
    }
    QuilAudio::MetronomeBeatLayer poly;
    poly.pulsesPerBeat = l.pulsesPerBeat;
    poly.beatsPerBar = p.topcount;
    poly.silentBeats = std::move(l.silentBeats);
    poly.silentPulses = std::move(l.silentPulses);
    poly.accentBeats = std::move(accents);
    poly.beatsOnly = p.beatsonly;
    return poly;
}

// A main and a poly layer for each meter entry (a default poly layer where the poly map is shorter); the beats
// per bar of the first entry, or 1 for an empty map.
int configLayers(QuilAudio::MetronomeSequenceItem& item, MetroPreset& preset) {
    item.mLayers.clear();
    item.mPolyLayers.clear();
    int firstBarBeats = 1;
    for (std::size_t i = 0; i < preset.meterMap.size(); ++i) {
        item.mLayers.push_back(mainLayer(preset.meterMap[i], preset.usemetbeats));
        if (i == 0) firstBarBeats = item.mLayers.back().beatsPerBar;
        item.mPolyLayers.push_back(i < preset.polyMeterMap.size()
                                       ? polyLayer(preset.polyMeterMap[i], preset.usemetbeats)
                                       : QuilAudio::MetronomeBeatLayer{});
    }
    return firstBarBeats;
}

void configLimitsAndLevels(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset) {
    item.mTotalBars = preset.total_bar_count;
    item.mTotalBeats = preset.total_beats;
    item.mStartBar = preset.start_bar;
    item.mTimeLimit = preset.timelimit;
    item.mUseTimeLimit = preset.usetimelimit;
    item.mTempo = preset.tempoMap.empty() ? 0.0 : preset.tempoMap.front().tempo;
    item.mTempoScale = preset.tempo_adjust_ratio;
    item.mBarSilenceMode = preset.bar_silence_enabled ? int(preset.bar_silence_mode) : 0;
    item.mBarSilenceAudible = preset.bar_silence_audible_bars;
    item.mBarSilenceSilent = preset.bar_silence_silent_bars;
    item.mBarSilenceAudibleMin = preset.bar_silence_audible_bars_min;
    item.mBarSilenceSilentMin = preset.bar_silence_silent_bars_min;
    item.mRandomSilence = preset.random_beat_silence;
    item.mRandomSilenceRatio = preset.random_beat_silence_ratio;
    item.mNeverSilenceDownbeat = preset.never_silence_downbeat;
    item.mStopOnTempoLimit = preset.stop_on_tempo_limit;
    item.mMinTempo = preset.minTempoLimit;
    item.mMaxTempo = preset.maxTempoLimit;
    item.mBeatVolume = preset.beat_volume;
    item.mVoiceVolume = preset.voice_volume;
    item.mDroneVolume = preset.drone_volume;
    item.mPolyBeatMix = polyMix(preset.poly_beat_mix, preset.poly_beat_mixmod);
    item.mPolySubdivMix = polyMix(preset.poly_subdiv_mix, preset.poly_subdiv_mixmod);
    item.mUsePolyBeat = preset.usePolybeat;
    item.mUsePolySubdiv = preset.usePolysubdiv;
}

// One tempo-map entry as a segment; a ramp of no length lasts the first bar. A ramp counted in bars lasts the
// beats of its bars, wherever the meter map changes within them, and ramps as one counted in beats does.
QuilAudio::MetronomeTempoSegment tempoSegment(const MetroTempoMapInfo& t, const MetroPreset& preset,
                                              int firstBarBeats) {
    QuilAudio::MetronomeTempoSegment s;
    s.startBeat = t.transition_start;
    s.anchored = t.transition_anchor == TransitionAnchor::End ? 1 : 0;
    s.startTempo = t.starting_tempo;
    s.endTempo = t.tempo;
    s.lengthBeats = t.transition_len;
    const int transition = int(t.transition);
    const bool relative = t.tempo_style == TempoStyle::Relative;
    if (transition == 5) {
        s.kind = int(QuilAudio::TempoSegmentKind::Transition);
    } else if (t.countsBars()) {
        s.lengthBeats = preset.transitionBeats(t);
        if (t.holdsTempoChange()) {
            s.kind = int(QuilAudio::TempoSegmentKind::RelativeRamp);
            s.adjustment = t.tempo_adj;
            s.startTempo = s.endTempo = 0.0;
        } else {
            const bool absolute = t.tempo_style == TempoStyle::Absolute;
            s.kind = int(absolute ? QuilAudio::TempoSegmentKind::AbsoluteRamp : QuilAudio::TempoSegmentKind::Step);
        }
    } else if ((transition == 1 && relative) || t.transition == TempoTransition::RelativeBeats) {
        // A change counted in beats ramps by its change, as one of a relative entry does: such an entry keeps no
        // tempo of its own to jump to.
        s.kind = int(QuilAudio::TempoSegmentKind::RelativeRamp);
        s.adjustment = t.tempo_adj;
        s.startTempo = s.endTempo = 0.0;
        if (s.lengthBeats == 0) s.lengthBeats = firstBarBeats;
    } else if (transition == 1) {
        const bool absolute = t.tempo_style == TempoStyle::Absolute;
        s.kind = int(absolute ? QuilAudio::TempoSegmentKind::AbsoluteRamp : QuilAudio::TempoSegmentKind::Step);
        if (absolute && s.lengthBeats == 0) s.lengthBeats = firstBarBeats;
    } else if (transition == 0 && relative) {
        s.adjustment = t.tempo_adj;
        s.startTempo = s.endTempo = 0.0;
    }
    return s;
}

// The segments of the tempo map; the first one's end tempo is the item's tempo.
void configTempoSegments(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset, int firstBarBeats) {
    item.mTempoSegments.clear();
    bool first = true;
    for (const MetroTempoMapInfo& t : preset.tempoMap) {
        const QuilAudio::MetronomeTempoSegment s = tempoSegment(t, preset, firstBarBeats);
        // Only the first entry gives the item's tempo: a later one is a change along the way, also when the first
        // is left out of the segments below.
        if (first) item.mTempo = s.endTempo;
        // A jump to a tempo where the item begins is the item's own tempo, which the player may change while it
        // plays; as a step it would bring the stored tempo back at every start.
        const bool startingTempo =
            first && s.startBeat == 0 && s.kind == int(QuilAudio::TempoSegmentKind::Step) && s.adjustment == 0.0;
        first = false;
        if (startingTempo) continue;
        item.mTempoSegments.push_back(s);
    }
}

}  // namespace

void configMetroState(QuilAudio::MetronomeSequenceItem& item, MetroPreset& preset) {
    configDrones(item, preset);
    const int firstBarBeats = configLayers(item, preset);
    configLimitsAndLevels(item, preset);
    configTempoSegments(item, preset, firstBarBeats);
}

float countLevelGain(float db) { return db > -90.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }

namespace {

// Words of a bar count-in on an eighth-note meter, every eighth counted: by group for 9/8, 12/8 and the
// mixed meters, straight through for the others.
int eighthWord(int meter, int i) {
    if (meter == 302 || meter == 303) return i % 3 + 1;
    if (meter == 300 || meter == 301) return i + 1;
    const GroupRow* row = eighthMeterRow(meter);
    if (row && !std::empty(row->starts)) {
        int start = 0;
        for (int s : row->starts)
            if (s <= i) start = s;
        return i - start + 1;
    }
    return i + 1;
}

// The group number of a group-opening eighth, or 0 for an eighth between groups. The regular meters start
// counting again in their last, shorter group.
int groupWord(int meter, int i, int beats) {
    const GroupRow* row = eighthMeterRow(meter);
    if (row && !std::empty(row->starts)) {
        if (i == 0) return 1;
        int n = 1;
        for (int s : row->starts) {
            ++n;
            if (s == i) return n;
        }
        return 0;
    }
    if (i % 3 != 0) return 0;
    const int g = i / 3;
    const bool regular = (meter >= 300 && meter <= 303) || (meter >= 418 && meter <= 420) || meter == 430 ||
                         (meter >= 450 && meter <= 465);
    const int groups = beats / 3;
    return !regular || groups == 0 ? g + 1 : g % groups + 1;
}

}  // namespace

std::vector<std::int32_t> configBeatCountInList(const MetroCountIn& c, const MetroPreset& preset,
                                                float eighthsMaxTempo) {
    std::vector<std::int32_t> list;
    const MetroMeterMapInfo first = preset.meterMap.empty() ? MetroMeterMapInfo{} : preset.meterMap.front();
    int meter = first.meter;
    const int d = MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
    const int unit = int(c.unit);
    const double tempo = preset.tempoMap.empty() ? 0.0 : preset.tempoMap.front().tempo;
    bool compound = false;
    int n = 0;
    if (!isEighthMeter(meter)) {
        n = unit == 0 ? d : unit == 1 ? c.beatcount : c.eighthcount;
    } else if (unit == 0) {
        n = d;
    } else if (unit == 1 && c.force_beat_quarter) {
        n = c.beatcount;
        meter = 199 + c.beatcount;
    } else if (unit == 1) {
        n = 3 * c.beatcount;
        compound = true;
    } else {
        n = c.eighthcount;
    }
    const bool eighthBar = unit == 0 && isEighthMeter(meter);
    const bool allEighths = eighthBar && tempo <= double(eighthsMaxTempo);
    const bool subdivClicks = c.use_subdiv && first.subdiv != 105 && first.subdiv != 452 && first.subdiv != 503;

    for (int i = 0; i < n; ++i) {
        if (compound && i % 3 != 0) {
            const bool middle = i % 3 == 1 && (first.subdiv == 401 || first.subdiv == 402);
            list.push_back(subdivClicks && !middle && testBit(c.beatmask64, (i / 3) % 64) ? -1000 : 0);
            continue;
        }
        const int k = (compound ? i / 3 : i) % 64;
        const bool beat = testBit(c.beatmask64, k);
        const bool accent = testBit(c.accentmask, k);
        if (!testBit(c.voicemask64, k)) {
            list.push_back(!beat ? 0 : accent ? -2000 : -1000);
            continue;
        }
        if (std::size_t(k) < c.VoiceElements.size() && c.VoiceElements[std::size_t(k)] != 0) {
            const int w = c.VoiceElements[std::size_t(k)];
            list.push_back(beat ? -w : w);
            continue;
        }
        int word = 0;
        if (unit == 0) {
            if (!eighthBar)
                word = i % d + 1;
            else if (allEighths)
                word = eighthWord(meter, i);
            else {
                const int g = groupWord(meter, i, d);
                word = g ? g : (beat ? -1000 : 0);
            }
        } else {
            word = compound ? i / 3 + 1 : i + 1;
        }
        if (word == 0) {
            list.push_back(0);
            continue;
        }
        if (testBit(c.voiceaccentmask, k)) word += word < 0 ? -100 : 100;
        if (accent) word += word < 0 ? -200 : 200;
        list.push_back(beat ? -word : word);
    }
    return list;
}

void configItemCounts(QuilAudio::MetronomeSequenceItem& item, const MetroPreset& preset,
                      const MetronomePresetGroup& group, float eighthsMaxTempo) {
    const MetroCountIn& c = group.countIn;
    item.mCountInList = configBeatCountInList(c, preset, eighthsMaxTempo);
    MetroCountIn full = c;
    full.beatmask64 = full.voicemask64 = ~std::uint64_t{0};
    item.mCountInFullList = configBeatCountInList(full, preset, eighthsMaxTempo);

    const MetroMeterMapInfo first = preset.meterMap.empty() ? MetroMeterMapInfo{} : preset.meterMap.front();
    const int meter = first.meter;
    const int unit = int(c.unit);
    auto scaleCountIns = [&](double f) {
        for (auto& l : item.mLayers)
            l.countInScale *= f;
    };
    if (isEighthMeter(meter) || first.notebase == NoteBase::Eighth) {
        item.mCountInUnit = unit != 0 ? 1 : 0;
        if (unit == 1 && c.force_beat_quarter) {
            item.mCountInBeats = c.beatcount;
            scaleCountIns(0.5);
        } else if (unit == 1) {
            const double s = item.mLayers.empty() ? 1.0 : item.mLayers.front().countInScale;
            item.mCountInBeats = int(std::lround(s * c.beatcount));
        } else if (unit == 2) {
            item.mCountInBeats = c.eighthcount;
        }
    } else if (meter > 500 || first.notebase == NoteBase::Sixteenth) {
        item.mCountInUnit = unit;
        if (unit == 2) {
            item.mCountInBeats = c.eighthcount;
            scaleCountIns(0.25);
        } else {
            item.mCountInBeats = c.beatcount;
            if (c.force_beat_quarter) scaleCountIns(0.25);
        }
    } else if (isHalfMeter(meter) || first.notebase == NoteBase::Half) {
        item.mCountInUnit = unit;
        if (unit == 2) {
            item.mCountInBeats = c.eighthcount;
            scaleCountIns(2.0);
        } else {
            item.mCountInBeats = c.beatcount;
            if (c.force_beat_quarter) scaleCountIns(2.0);
        }
    } else {
        item.mCountInUnit = unit;
        item.mCountInBeats = c.beatcount;
    }

    // The spoken count over the first meter entry.
    MetroCountIn count;
    count.unit = first.beatsonly ? CountUnit(1) : group.metro_count_unit;
    count.beatmask64 = group.metro_count_only ? 0 : first.beatmask64;
    count.voicemask64 = preset.usevoice ? first.voicemask64 : first.beatmask64;
    count.voiceaccentmask = preset.usevoice ? first.voiceaccentmask : 0;
    count.accentmask = first.accentmask64;
    count.allow_accent = true;
    count.beatcount =
        first.beatsonly && first.topcount > 0 ? first.topcount : MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
    count.eighthcount = meter < 300 ? 2 * count.beatcount : count.beatcount;
    count.VoiceElements = first.VoiceElements;
    item.mCountList = configBeatCountInList(count, preset, eighthsMaxTempo);
    item.mUseVoice = preset.usevoice;
}

}  // namespace ov
