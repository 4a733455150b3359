#pragma once

#include <string>
#include <vector>

namespace ov {

/// A brass instrument of the exercise assistant's table: the fundamentals of its valve or slide positions.
struct BrassInstrumentInfo {
    int instId = 0;
    int transpose = 0;  ///< sounding minus written pitch, in semitones
    std::string instName;
    std::vector<int> keys;  ///< MIDI notes at sounding pitch, lowest first
};

struct BrassInstrumentFamilyInfo {
    int familyId = 0;
    std::string familyName;
    std::vector<BrassInstrumentInfo> instruments;
};

/// The brass table, in the order the assistant lists it. Any thread.
const std::vector<BrassInstrumentFamilyInfo>& brassInstrumentFamilies();

/// The lowest key of the first instrument of the family `familyId`, or of the first family when none has that id:
/// the fundamental a lip slur starts from when the exercise names no start keys.
int brassFallbackStartKey(int familyId);

}  // namespace ov
