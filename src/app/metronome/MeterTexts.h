#pragma once

#include <string>
#include <vector>

namespace ov {

class MeterSubdivInfo;
struct MetroMeterMapInfo;

/// The label of a meter entry: the catalogue's title of its meter, or "7/8" from its counts for a beats-only
/// entry or one without a meter code. Pure.
std::string meterStringForCustomMeter(const MeterSubdivInfo& info, const MetroMeterMapInfo& meter);

/// A polyrhythm's label, "4/4 : 3": the main entry's label, then the poly entry's label when `showMeters`, else
/// its beat count. Pure.
std::string meterStringForCustomMeter(const MeterSubdivInfo& info, const MetroMeterMapInfo& main,
                                      const MetroMeterMapInfo& poly, bool showMeters);

/// One note or rest of a subdivision's or beat's picture, as the rhythm-picture routine of the interface draws it:
/// its written value (1 whole ... 64), dots, rest or note, the beam group (−1: none) and the tuplet number written
/// over the group (0: none).
struct RhythmGlyph {
    int denominator = 4;
    int dots = 0;
    bool rest = false;
    int beamGroup = -1;
    int tuplet = 0;
    friend bool operator==(const RhythmGlyph&, const RhythmGlyph&) = default;
};

/// The picture of a subdivision within a beat of the meter's family; empty for an unknown code. Pure.
std::vector<RhythmGlyph> subdivPicture(const MeterSubdivInfo& info, int subdivCode, int meterCode);

/// The picture of a felt beat of the meter at a beat scale (0: the meter's default); empty when the beat is no
/// plain or dotted note. Pure.
std::vector<RhythmGlyph> beatPicture(int meterCode, double scale);

}  // namespace ov
