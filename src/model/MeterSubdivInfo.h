#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "model/Subdivision.h"

namespace ov {

/// A written note value: 1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth, 32 thirty-second, with dots.
struct NoteValue {
    int denominator = 4;
    int dots = 0;
    friend bool operator==(const NoteValue&, const NoteValue&) = default;
};

/// The rhythm a subdivision plays, as data that its picture is drawn from: `pattern` splits `spanBeats` beats of
/// the meter into equal pulses, each 'x' (a click, a note), '-' (the note before it goes on) or 'r' (a rest).
/// Only 'x' pulses click. Pulses per beat are pattern.size() / spanBeats; when that is not a power of two the
/// pulses are a tuplet of `tuplet` notes in the time of `tupletNormal`.
struct SubdivRhythm {
    int spanBeats = 1;
    std::string_view pattern = "x";
    int tuplet = 0;        ///< 0: no tuplet
    int tupletNormal = 0;  ///< the plain count the tuplet stands in for

    int pulses() const { return static_cast<int>(pattern.size()); }
    /// The written value of one pulse on a beat of note base `noteBase` (2, 4, 8 or 16), tuplets aside.
    NoteValue pulseValue(int noteBase) const;
    /// Pulse indexes that don't click.
    std::vector<int> silentPulses() const;
};

/// The catalogue of meters, subdivisions and beat units: codes, menu titles in menu order, and rhythms.
/// Built once at start-up; const afterwards, so any thread may read it.
///
/// Meter codes: x/2 meters 100..115, x/4 meters 200..215, compound 3/8, 6/8, 9/8, 12/8 = 300..303, other x/8
/// meters 418, 419, 420, 396, 398, 430, 450, 460, 462..465, grouped eighth meters 400..408, x/16 meters 501..516;
/// 0 is a meter given only by a beat count and a note base.
class MeterSubdivInfo {
public:
    MeterSubdivInfo();

    // Meters (class operations).
    static int getBeatsPerBarForMeterCode(int code);
    /// 8 for 300..500, 2 for 100..199, 16 above 500, 4 otherwise.
    static int getNoteBaseForMeterCode(int code);
    /// 3.0 for 300..500, else 1.0.
    static double defaultBeatUnitForMeter(int code);
    /// The subdivision a preset's meter entry of the family of `code` starts with, one click a beat: 102 for
    /// half-note meters, 400 for eighth-note meters, else 104 (for a sixteenth-note meter, the plain beat that the
    /// uncatalogued code 505 of older files reads as).
    static Subdivision defaultSubdivForMeter(int code);
    /// 3.0 for note base 8, else 1.0.
    static double defaultBeatUnitForNotebase(int noteBase);
    /// The code with `beats` beats in the family of `familyCode`; 0 outside 1..16.
    static int getMeterCodeForBeatsPerBar(int beats, int familyCode);
    /// Beats that open a group of the bar (3+2+2 opens groups at 3 and 5); none for simple meters.
    static std::vector<int> groupStartsForMeterCode(int code);
    /// Titles and codes of the simple meters of a note base ("1/8" … "16/8"); with `grouped` and note base 8 the
    /// grouped meters "5/8 (3+2)" … instead. Empty for another note base.
    static std::vector<std::string> meterStringsForNoteBase(int noteBase, bool grouped = false);
    static std::vector<int> meterCodesForNoteBase(int noteBase, bool grouped = false);

    // The meter menu: common meters first.
    std::vector<std::string> meterTitles;
    std::vector<int> meterCodes;
    int commonMeterCount = 5;

    std::string meterStringForIndex(int index) const;  ///< "" past the end
    /// The title of a meter code, "" for a code outside the catalogue.
    std::string meterStringForCode(int code) const;
    int meterCodeForIndex(int index) const;  ///< 203 past the end
    int meterIndexForCode(int code) const;   ///< 0 when absent

    // Subdivisions: one list per meter family, common ones first.
    std::vector<int> halftimeSubdivs, quarterSubdivs, eighthSubdivs, sixteenthSubdivs, basicSubdivs;
    int commonHalftimeSubdivCount = 0, commonQuarterSubdivCount = 0, commonEighthSubdivCount = 0,
        commonSixteenthSubdivCount = 0, commonBasicSubdivCount = 0;

    /// The subdivision list of a meter's family (eighth for 300..500, half for 100..199, sixteenth above 500,
    /// else quarter).
    const std::vector<int>& subdivCodesForMeter(int meterCode) const;
    /// The list of note base 2, 16 or 8; the quarter list for any other.
    const std::vector<int>& subdivCodesForNotebase(int noteBase) const;
    int subdivCommonCountForMeter(int meterCode) const;
    /// The code under which the subdivision list of note base `noteBase` shows `code`: a family's own code for one
    /// click a beat (102 for half notes, 400 for eighths, 502 for sixteenths), which plays as the family's plain
    /// beats, shows as those (104); any other code as itself.
    static int listedSubdivCode(int code, int noteBase);
    /// Menu title of a subdivision ("Triplet", "T R T") in the family of `meterCode`; "" for an unknown code.
    std::string textForSubdiv(int code, int meterCode = 203) const;
    /// Name of the subdivision's picture, "" for an unknown code. The picture is drawn from rhythmForSubdiv.
    std::string imageNameForSubdiv(int code) const;
    /// The rhythm of a subdivision within a beat of the meter's family; null for an unknown code.
    const SubdivRhythm* rhythmForSubdiv(int subdivCode, int meterCode) const;
    /// True when the code names a subdivision of some family.
    bool isKnownSubdiv(int code) const;

    // Beat units: how many of the meter's beats make one felt beat (0 = the meter's default).
    /// The units offered for a note base 2, 8 or 16; the quarter list for any other.
    const std::vector<double>& beatUnitsForNotebase(int noteBase) const;
    /// The written value of a felt beat; nothing ({0, 0}) when it is no plain or dotted note.
    static NoteValue beatNoteValue(int meterCode, double scale);
    /// "Dotted Quarter" and the like, "" for a unit that is no plain or dotted note.
    std::string textForBeat(int meterCode, double scale) const;
    std::string imageNameForBeat(int meterCode) const { return imageNameForBeat(meterCode, 0.0); }
    std::string imageNameForBeat(int meterCode, double scale) const;

private:
    std::vector<double> m_halfUnits, m_quarterUnits, m_eighthUnits, m_sixteenthUnits;
};

}  // namespace ov
