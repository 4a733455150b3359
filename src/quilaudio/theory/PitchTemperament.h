#pragma once

#include <array>
#include <string>
#include <vector>

namespace QuilAudio {

/// Folds any whole number of semitones into a pitch class 0..11 (negative values too).
constexpr int pitchClass(int note) { return ((note % 12) + 12) % 12; }

/// A temperament: for each pitch class above its root, the offset from equal temperament in semitones.
/// The root's own offset is 0 in every factory temperament. A value type.
struct PitchTemperament {
    std::string name;
    std::string shortname;
    std::array<float, 12> intervals{};
    /// The pitch class the temperament is laid on whatever the key (9 for A), or -1 when it follows the key.
    int anchor = -1;

    /// Offset in semitones for the pitch class `pc` above the root (folded into 0..11).
    float getInterval(int pc) const { return intervals[static_cast<size_t>(pitchClass(pc))]; }

    bool operator==(const PitchTemperament&) const = default;
};

/// The factory temperaments, in catalogue order, each worked out from its chain of fifths (or, for the just
/// tunings, from pure fifths and thirds), so the values are the historical ones to the last digit.
const std::vector<PitchTemperament>& factoryTemperaments();

}  // namespace QuilAudio
