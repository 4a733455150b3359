/*
 * Turns meter and subdivision codes into label text and into lists of written notes and rests.
 * MeterSubdivInfo supplies titles, rhythms and beat values. A subdivision's pattern string is cut
 * into runs, and appendValues spells each run as note values, while a beat is already one value
 * and becomes a single glyph.
 */
#include "app/metronome/MeterTexts.h"

#include <algorithm>
#include <cstdio>

#include "model/MeterSubdivInfo.h"
#include "model/MetroPreset.h"

namespace ov {
namespace {

constexpr int kShortestValue = 64;  // the shortest note value a picture writes
constexpr int kFirstBeamedValue = 8;

std::string countsLabel(int top, int bottom) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", top, bottom);
    return text;
}

// Written values that together last `pulses` pulses of 1/`denominator` each: one plain, dotted or double-dotted
// value where one fits, else the longest fitting one and then the rest.
void appendValues(std::vector<RhythmGlyph>& out, RhythmGlyph glyph, int pulses, int denominator) {
    while (pulses > 0) {
        int take = 1;
        // Doubling stops where the denominator no longer divides, so the written value stays a
        // whole number. Five sixteenths give take 4, a quarter, and the next round writes the
        // remaining sixteenth.
        while (take * 2 <= pulses && denominator % (take * 2) == 0)
            take *= 2;
        // A dot adds half the value, a second dot a quarter.
        int used = take;
        // The glyph is reused in the next round, so its dots must be reset.
        glyph.dots = 0;
        // The size checks keep each dot at whole pulses. Seven sixteenths: take 4, 6 with one dot,
        // 7 with two, so one double-dotted quarter.
        if (take >= 2 && pulses >= take + take / 2) {
            glyph.dots = 1;
            used = take + take / 2;
            if (take >= 4 && pulses >= used + take / 4) {
                glyph.dots = 2;
                used += take / 4;
            }
        }
        glyph.denominator = denominator / take;
        out.push_back(glyph);
        pulses -= used;
    }
}

}  // namespace

std::string meterStringForCustomMeter(const MeterSubdivInfo& info, const MetroMeterMapInfo& meter) {
    if (!meter.beatsonly && meter.meter != 0) return info.meterStringForCode(meter.meter);
    return countsLabel(meter.topcount, int(meter.notebase));
}

std::string meterStringForCustomMeter(const MeterSubdivInfo& info, const MetroMeterMapInfo& main,
                                      const MetroMeterMapInfo& poly, bool showMeters) {
    const std::string right = showMeters ? meterStringForCustomMeter(info, poly) : std::to_string(poly.topcount);
    return meterStringForCustomMeter(info, main) + " : " + right;
}

std::vector<RhythmGlyph> subdivPicture(const MeterSubdivInfo& info, int subdivCode, int meterCode) {
    std::vector<RhythmGlyph> out;
    const SubdivRhythm* rhythm = info.rhythmForSubdiv(subdivCode, meterCode);
    if (!rhythm || rhythm->pattern.empty()) return out;
    const NoteValue pulse = rhythm->pulseValue(MeterSubdivInfo::getNoteBaseForMeterCode(meterCode));
    const int denominator = std::min(pulse.denominator, kShortestValue);
    // Rests join the group too; a single pulse, or pulses of a quarter or longer, get no beam.
    const bool beamed = denominator >= kFirstBeamedValue && rhythm->pulses() > 1;
    const std::string_view pattern = rhythm->pattern;
    for (std::size_t i = 0; i < pattern.size();) {
        // A dash prolongs the note or rest before it: "x--r" is a note of three pulses, then a
        // rest of one.
        std::size_t end = i + 1;
        while (end < pattern.size() && pattern[end] == '-')
            ++end;
        RhythmGlyph glyph;
        glyph.rest = pattern[i] == 'r';
        glyph.beamGroup = beamed ? 0 : -1;
        glyph.tuplet = rhythm->tuplet;
        appendValues(out, glyph, int(end - i), denominator);
        i = end;
    }
    return out;
}

std::vector<RhythmGlyph> beatPicture(int meterCode, double scale) {
    const NoteValue value = MeterSubdivInfo::beatNoteValue(meterCode, scale);
    if (value.denominator == 0) return {};
    RhythmGlyph glyph;
    glyph.denominator = value.denominator;
    glyph.dots = value.dots;
    return {glyph};
}

}  // namespace ov
