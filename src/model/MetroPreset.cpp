/*
 * Converts a metronome preset to and from XML and keeps its tempo map, meter maps and totals in
 * step with each other. Scalar fields go through field tables generated from the .inc lists; maps,
 * word lists and exercises are written and read by hand. Beat positions are resolved by walking a
 * meter map, where an entry covers beatsPerBar() * barcount beats and the next one starts where it
 * ends. Totals and transition ends are stored results, so a change to the meter map needs
 * updateTotals() and normalizeTempoMap() afterwards, as recalculate() runs them.
 */
#include "model/MetroPreset.h"

#include <algorithm>
#include <cmath>

#include "model/FieldTable.h"
#include "model/MeterSubdivInfo.h"
#include "model/ModelXml.h"

namespace ov {
namespace {

// The same .inc rows that declare the struct's members in the header become table rows here, so a
// row added there reaches both. __VA_OPT__ puts in the comma only when a row has extra arguments.
// Each #undef frees the macro name for the next table.
#define OV_FIELD(type, name, def, ...) field<&MetroTempoMapInfo::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<MetroTempoMapInfo> kTempoFields[] = {
#include "model/MetroTempoMapInfo.inc"
};
#undef OV_FIELD

#define OV_FIELD(type, name, def, ...) field<&MetroMeterMapInfo::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<MetroMeterMapInfo> kMeterFields[] = {
#include "model/MetroMeterMapInfo.inc"
};
#undef OV_FIELD

#define OV_FIELD(type, name, def, ...) field<&MetroPreset::name>(#name __VA_OPT__(, ) __VA_ARGS__),
constexpr Field<MetroPreset> kPresetFields[] = {
#include "model/MetroPreset.inc"
};
#undef OV_FIELD

const FieldTable<MetroTempoMapInfo>& tempoTable() {
    static const FieldTable<MetroTempoMapInfo> table(kTempoFields);
    return table;
}
const FieldTable<MetroMeterMapInfo>& meterTable() {
    static const FieldTable<MetroMeterMapInfo> table(kMeterFields);
    return table;
}
const FieldTable<MetroPreset>& presetTable() {
    static const FieldTable<MetroPreset> table(kPresetFields);
    return table;
}

// The writer and the reader pass these same objects to the field tables, so both work from one set
// of default values.
const MetroTempoMapInfo kDefaultTempo{};
const MetroMeterMapInfo kDefaultMeter{};

void writeMeterEntry(const MetroMeterMapInfo& m, XmlNode& node) {
    meterTable().write(m, node, &kDefaultMeter);
    // The masks are also written cut to 32 bits under their older names.
    const std::pair<const char*, std::uint64_t MetroMeterMapInfo::*> cut[] = {
        {"beatmask", &MetroMeterMapInfo::beatmask64},
        {"accentmask", &MetroMeterMapInfo::accentmask64},
        {"voicemask", &MetroMeterMapInfo::voicemask64}};
    // The comparison uses all 64 bits but only the low 32 are written: a mask of 0x100000001 goes
    // out as 1 under the older name.
    for (const auto& [name, member] : cut) {
        if (m.*member != kDefaultMeter.*member) node.setInt64(name, static_cast<std::int64_t>(m.*member & 0xffffffffu));
    }
    modelxml::writeIntList(node, "VoiceElements", "VE", m.VoiceElements);
}

MetroMeterMapInfo readMeterEntry(const XmlNode& node) {
    MetroMeterMapInfo m;
    meterTable().read(m, node, kDefaultMeter);
    // A file with only the 32-bit masks gives them to the 64-bit ones.
    struct Cut {
        const char* name;
        const char* wide;
        std::uint64_t MetroMeterMapInfo::*member;
    };
    static constexpr Cut kCut[] = {{"beatmask", "beatmask64", &MetroMeterMapInfo::beatmask64},
                                   {"accentmask", "accentmask64", &MetroMeterMapInfo::accentmask64},
                                   {"voicemask", "voicemask64", &MetroMeterMapInfo::voicemask64}};
    for (const auto& c : kCut) {
        // The wide attribute wins whenever it is present, so the upper 32 bits are not lost to the
        // cut copy that the writer puts beside it.
        if (node.hasAttribute(c.wide)) continue;
        if (const auto* text = node.attribute(c.name)) {
            std::uint64_t v = 0;
            // Text that doesn't parse leaves the mask as the table read set it.
            if (parseFieldText(*text, v)) m.*c.member = v & 0xffffffffu;
        }
    }
    m.VoiceElements = modelxml::readIntList(node, "VoiceElements", "VE");
    return m;
}

void writeMeterMap(XmlNode& parent, const char* name, const std::vector<MetroMeterMapInfo>& map) {
    auto& list = parent.appendChild(name);
    for (const auto& m : map)
        writeMeterEntry(m, list.appendChild("MetroMeterMapInfo"));
}

std::vector<MetroMeterMapInfo> readMeterMap(const XmlNode& parent, const char* name) {
    std::vector<MetroMeterMapInfo> map;
    if (const auto* list = parent.findChild(name)) {
        for (const auto& child : list->children()) {
            // Children of another name are skipped. A missing list gives an empty map, which
            // repair() later fills with one entry.
            if (child.name() == "MetroMeterMapInfo") map.push_back(readMeterEntry(child));
        }
    }
    return map;
}

// The beat unit of a meter entry, as the metronome counts it (a beat-scale of 0 is the family's default).
double beatUnit(const MetroMeterMapInfo& m) {
    // A felt beat of 3.0 means three of the meter's beats, so a tempo of 60 then passes 180 meter
    // beats a minute.
    if (m.beatscale > 0.0) return m.beatscale;
    return m.notebase == NoteBase::Eighth ? 3.0 : 1.0;
}

int beatsPerBarAt(const std::vector<MetroMeterMapInfo>& map, int beat) {
    if (map.empty()) return 4;
    int start = 0;
    for (const auto& m : map) {
        const int bpb = m.beatsPerBar();
        const int end = start + bpb * m.barcount;
        // The ranges are half-open: with two bars of 4 beats first, beat 7 is in that entry and
        // beat 8 in the next. A beat past the end gets the last entry's bar.
        if (beat < end) return bpb;
        start = end;
    }
    return map.back().beatsPerBar();
}

}  // namespace

int MetroMeterMapInfo::beatsPerBar() const {
    // At least 1 even before repair() has mended the entry, as callers divide by this count.
    if (beatsonly) return std::max(1, topcount);
    return MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
}

MetroPreset::MetroPreset(Meter meter, Subdivision subdiv) {
    tempoMap.emplace_back();
    MetroMeterMapInfo m;
    m.meter = meter;
    m.subdiv = subdiv;
    m.notebase = static_cast<NoteBase>(MeterSubdivInfo::getNoteBaseForMeterCode(meter));
    // topcount mirrors the meter's own count, so setting beatsonly on this entry later keeps the
    // bar length.
    m.topcount = MeterSubdivInfo::getBeatsPerBarForMeterCode(meter);
    meterMap.push_back(m);
    // Both layers start from equal but separate copies of the entry.
    polyMeterMap.push_back(m);
    updateTotals();
}

void MetroPreset::repair() {
    if (tempoMap.empty()) tempoMap.emplace_back();
    for (auto* map : {&meterMap, &polyMeterMap}) {
        if (map->empty()) map->emplace_back();
        for (auto& m : *map) {
            // A bar of no beats would stop every count: the entry plays its meter's own bar.
            if (m.beatsonly && m.topcount < 1) m.topcount = MeterSubdivInfo::getBeatsPerBarForMeterCode(m.meter);
            // With no bars the entry would cover no beats, and the walks over the map would pass
            // over it.
            if (m.barcount < 1) m.barcount = 1;
        }
    }
    if (minTempoLimit > maxTempoLimit) std::swap(minTempoLimit, maxTempoLimit);
}

int MetroPreset::getBeatsPerBarAtBeat(int beat) const { return beatsPerBarAt(meterMap, beat); }
int MetroPreset::getPolyBeatsPerBarAtBeat(int beat) const { return beatsPerBarAt(polyMeterMap, beat); }

int MetroPreset::getMeterEntryAtBeat(int beat) const {
    if (meterMap.empty()) return -1;
    int start = 0;
    for (std::size_t i = 0; i < meterMap.size(); ++i) {
        // Here `start` is already the end of entry i, so the first entry whose end lies beyond the
        // beat holds it.
        start += meterMap[i].beatsPerBar() * meterMap[i].barcount;
        if (beat < start) return static_cast<int>(i);
    }
    return static_cast<int>(meterMap.size()) - 1;
}

void MetroPreset::getMeterEntryBeatRange(int index, int& start, int& end) const {
    start = 0;
    end = 0;
    // An index past the end gives the last entry's range; a negative index, or an empty map, gives
    // 0 and 0.
    for (int i = 0; i < static_cast<int>(meterMap.size()) && i <= index; ++i) {
        const auto& m = meterMap[static_cast<std::size_t>(i)];
        start = end;
        end = start + m.beatsPerBar() * m.barcount;
    }
}

void MetroPreset::getBarAndBeat(int beat, int& bar, int& beatInBar) const {
    bar = 0;
    beatInBar = 0;
    int start = 0;
    int bars = 0;
    for (const auto& m : meterMap) {
        const int bpb = m.beatsPerBar();
        const int length = bpb * m.barcount;
        // An entry of zero length can't pass this test, so the division by bpb below never sees 0.
        // A negative beat matches no entry and leaves 0 and 0.
        if (beat >= start && beat < start + length) {
            bar = bars + (beat - start) / bpb;
            beatInBar = (beat - start) % bpb;
            return;
        }
        start += length;
        bars += m.barcount;
    }
}

// Counts from the middle of a bar: the bar holding `start` is the first of the `bars`, so its
// beats before `start` are left out. With two bars of 4 then two bars of 3, start 5 and 2 bars:
// the count begins at bar start 4, takes one bar to 8 and one to 11, and returns 11 - 5 = 6.
int MetroPreset::beatsOfBars(int start, int bars) const {
    start = std::max(start, 0);
    int remaining = std::max(bars, 1);
    int entryStart = 0;
    int at = -1;  // the end reached so far, once the bar that holds `start` is found
    int bpb = 4;
    for (const auto& m : meterMap) {
        bpb = std::max(m.beatsPerBar(), 1);
        const int entryEnd = entryStart + bpb * m.barcount;
        // Integer division rounds down to the first beat of the bar. This is done once; later
        // entries go on from the end reached.
        if (at < 0 && start < entryEnd) at = entryStart + (start - entryStart) / bpb * bpb;
        if (at >= 0) {
            // `at` lies on a bar line of this entry, so the division gives the whole bars left in
            // it.
            const int taken = std::min(remaining, (entryEnd - at) / bpb);
            at += taken * bpb;
            remaining -= taken;
            if (remaining == 0) return at - start;
        }
        entryStart = entryEnd;
    }
    // `start` lies past the map, so its bar is found in an endless run of the last entry's bars,
    // or of 4 beats for an empty map. After one bar of 4, start 9 gives 4 + 5 / 4 * 4 = 8.
    if (at < 0) at = entryStart + (start - entryStart) / bpb * bpb;
    // Bars that the map couldn't supply are added at the last entry's length.
    return at + remaining * bpb - start;
}

// The counterpart of beatsOfBars(): with two bars of 4 then two of 3, beats 5 and 10 lie in bars 1
// and 2, which makes 2 bars.
int MetroPreset::barsBetween(int start, int end) const {
    // The 0-based bar that holds a beat, bars of the last entry past the map's end.
    auto barAt = [this](int beat) {
        beat = std::max(beat, 0);
        int entryStart = 0, bars = 0, bpb = 4;
        for (const auto& m : meterMap) {
            bpb = std::max(m.beatsPerBar(), 1);
            const int entryEnd = entryStart + bpb * m.barcount;
            if (beat < entryEnd) return bars + (beat - entryStart) / bpb;
            entryStart = entryEnd;
            bars += m.barcount;
        }
        return bars + (beat - entryStart) / bpb;
    };
    return std::max(barAt(end) - barAt(start) + 1, 1);
}

int MetroPreset::transitionBeats(const MetroTempoMapInfo& t) const {
    return t.countsBars() ? beatsOfBars(t.transition_start, t.transition_len) : t.transition_len;
}

void MetroPreset::moveTransitionEnd(MetroTempoMapInfo& t, int beat) const {
    t.transition_end_beat = beat;
    // Other transitions keep their old length here; normalizeTempoMap() derives it from the end
    // beat.
    if (t.countsBars()) t.transition_len = barsBetween(t.transition_start, beat);
}

void MetroPreset::takePolyrhythmOf(const MetroPreset& other) {
    usePolybeat = other.usePolybeat;
    usePolysubdiv = other.usePolysubdiv;
    poly_beat_mix = other.poly_beat_mix;
    poly_subdiv_mix = other.poly_subdiv_mix;
    poly_beat_mixmod = other.poly_beat_mixmod;
    poly_subdiv_mixmod = other.poly_subdiv_mixmod;
    // front() needs an entry in both polyrhythm maps, which repair() provides. Only the fields
    // below are copied; the rest of the entry, such as its barcount, stays this preset's own.
    MetroMeterMapInfo& mine = polyMeterMap.front();
    const MetroMeterMapInfo& theirs = other.polyMeterMap.front();
    mine.meter = theirs.meter;
    mine.topcount = theirs.topcount;
    mine.subdiv = theirs.subdiv;
    mine.beatsonly = theirs.beatsonly;
    mine.beatmask64 = theirs.beatmask64;
    mine.accentmask64 = theirs.accentmask64;
}

void MetroPreset::updateTotals() {
    total_bars = 0.0;
    total_bar_count = 0;
    total_beats = 0;
    total_duration = 0.0;
    // The duration uses the first entry's tempo for the whole map, ignoring later tempo changes.
    const double tempo = tempoMap.empty() ? 0.0 : tempoMap.front().tempo;
    for (const auto& m : meterMap) {
        const int beats = m.beatsPerBar() * m.barcount;
        total_beats += beats;
        total_bar_count += m.barcount;
        total_bars += m.beatsonly ? m.bardur * m.barcount : m.barcount;
        // The tempo counts felt beats, so it is multiplied by the unit: 6 beats with a unit of 3
        // at tempo 60 last 6 * 60 / (60 * 3) = 2 seconds.
        if (tempo > 0.0) total_duration += beats * 60.0 / (tempo * beatUnit(m));
    }
    drone.length_beats = total_beats;
}

void MetroPreset::normalizeTempoMap() {
    // -1 lets the first entry start at beat 0.
    int largestEnd = -1;
    for (auto& t : tempoMap) {
        if (t.countsBars()) {
            t.transition_start = std::max(t.transition_start, largestEnd + 1);
            t.transition_len = std::max(t.transition_len, 1);
            // The end beat is inclusive: two bars of 4 from beat 8 end at 15. The start must be
            // settled first, because a start within a bar shortens the first bar.
            t.transition_end_beat = t.transition_start + beatsOfBars(t.transition_start, t.transition_len) - 1;
        } else if (t.transition != TempoTransition::Jump) {
            t.transition_start = std::max(t.transition_start, largestEnd + 1);
            if (t.transition_end_beat < t.transition_start) {
                t.transition_start = t.transition_end_beat;
                t.transition_len = 0;
            } else {
                // After an entry that ends at 7, one given as 5 to 15 starts at 8 and lasts 15 - 8
                // + 1 = 8 beats.
                t.transition_len = t.transition_end_beat - t.transition_start + 1;
            }
        } else {
            t.transition_start = t.transition_end_beat;
            t.transition_len = 0;
        }
        // The maximum is kept because a jump or a collapsed entry may end before an earlier one.
        largestEnd = std::max(largestEnd, t.transition_end_beat);
    }
}

void MetroPreset::updateTransitionLength() {
    if (tempoMap.empty() || meterMap.empty()) {
        updateTotals();
        return;
    }
    auto& t = tempoMap.front();
    auto& m = meterMap.front();
    const int bpb = m.beatsPerBar();
    if (t.tempo_style == TempoStyle::Relative) {
        t.transition_start = 0;
        t.transition_len = 0;
        t.transition_end_beat = 0;
    } else if (!usetimelimit) {
        t.transition_start = 0;
        t.transition_len = t.transition_end_beat = m.barcount * bpb;
    } else {
        // Bars of a linear ramp from the starting tempo that fill the time limit.
        int bars = 0;
        if (timelimit > 0.0) {
            const double unit = beatUnit(m);
            double tempo = t.starting_tempo;
            double elapsed = 0.0;
            // Tempo change per second, so that the ramp would reach `tempo` just at the time
            // limit.
            const double slope = (t.tempo - t.starting_tempo) / timelimit;
            // A falling ramp can bring the tempo to 0 or below, where a bar has no usable
            // duration; the bar limit ends very long ramps.
            while (elapsed < timelimit && tempo > 0.0 && bars < 1000000) {
                // Each bar is timed at the tempo it starts with. From 60 to 120 in 10 seconds with
                // 4 beats and unit 1, bars last 4, 2.86, 2.37 and 2.08 seconds; the fourth passes
                // the limit, so 4 bars result.
                const double bar = bpb * 60.0 / (unit * tempo);
                elapsed += bar;
                tempo += slope * bar;
                ++bars;
            }
        }
        // The entry keeps one bar even when no bar was counted, as with a time limit of 0; the
        // transition then has length 0.
        m.barcount = std::max(1, bars);
        t.transition_start = 0;
        t.transition_len = t.transition_end_beat = bars * bpb;
    }
    updateTotals();
}

// The totals are left alone, so total_duration follows the new tempo at the next updateTotals().
void MetroPreset::scaleTempo(double factor) {
    for (auto& t : tempoMap) {
        if (t.tempo_style == TempoStyle::Absolute) {
            t.tempo *= factor;
            t.starting_tempo *= factor;
        } else {
            t.tempo_adj *= factor;
        }
    }
}

void MetroPreset::writeXml(XmlNode& parent, const char* elementName) const {
    auto& node = parent.appendChild(elementName);
    static const MetroPreset kDefaults;
    presetTable().write(*this, node, &kDefaults);
    auto& tempo = node.appendChild("TempoMap");
    for (const auto& t : tempoMap)
        tempoTable().write(t, tempo.appendChild("MetroTempoMapInfo"), &kDefaultTempo);
    writeMeterMap(node, "MeterMap", meterMap);
    writeMeterMap(node, "PolyMeterMap", polyMeterMap);
    // An exercise that is still the default one is left out; the reader then starts from the default.
    static const DroneSequencePreset kNoExercise;
    if (!drone.sameStoredValues(kNoExercise)) drone.writeXml(node, "DroneSequencePreset");
    if (!countInDrone.sameStoredValues(kNoExercise)) countInDrone.writeXml(node, "CountInDroneSequencePreset");
}

MetroPreset MetroPreset::fromXml(const XmlNode& node) {
    static const MetroPreset defaults;
    MetroPreset p = defaults;
    // The default preset already holds one entry in each map; without clearing the tempo map, the
    // file's entries would be added after it.
    p.tempoMap.clear();
    p.meterMap.clear();
    p.polyMeterMap.clear();
    presetTable().read(p, node, defaults);
    if (const auto* tempo = node.findChild("TempoMap")) {
        for (const auto& child : tempo->children()) {
            if (child.name() != "MetroTempoMapInfo") continue;
            MetroTempoMapInfo t;
            tempoTable().read(t, child, kDefaultTempo);
            p.tempoMap.push_back(t);
        }
    }
    p.meterMap = readMeterMap(node, "MeterMap");
    p.polyMeterMap = readMeterMap(node, "PolyMeterMap");
    if (const auto* d = node.findChild("DroneSequencePreset")) p.drone = DroneSequencePreset::fromXml(*d);
    if (const auto* d = node.findChild("CountInDroneSequencePreset")) p.countInDrone = DroneSequencePreset::fromXml(*d);
    // The maps need their entries before anything counts beats. The totals come after the
    // exercises are read, since updateTotals() sets the main exercise's length, which reading
    // `drone` later would replace.
    p.repair();
    p.updateTotals();
    // A transition over bars ends with its bars, whatever end beat the file gives it.
    for (auto& t : p.tempoMap)
        if (t.countsBars())
            t.transition_end_beat = t.transition_start + p.beatsOfBars(t.transition_start, t.transition_len) - 1;
    return p;
}

bool MetroPreset::sameStoredValues(const MetroPreset& other) const {
    // The preset's own totals, start bar and section numbers take no part in the comparison.
    return presetTable().same(*this, other) && tempoMap == other.tempoMap && meterMap == other.meterMap &&
           polyMeterMap == other.polyMeterMap && drone.sameStoredValues(other.drone) &&
           countInDrone.sameStoredValues(other.countInDrone);
}

}  // namespace ov
