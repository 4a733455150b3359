#pragma once

#include <cstdint>
#include <optional>

#include "model/ConfigEnums.h"

namespace QuilAudio {
class AudioTuner;
}

namespace ov {

class OVConfig;

/// The detector thresholds of one instrument family at one damping and skill level.
struct TunerSkillSettings {
    std::int32_t family = 0;
    std::int32_t inTuneStatistic = 1;  ///< 0 fast, 1 slow, 2 medium
    float inTuneWindow = 0.0f;         ///< semitones
    float nearWindow = 0.0f;           ///< semitones
    // The family's own statistic takes the decay of the damping; the others keep theirs.
    std::optional<double> fastDecay, mediumDecay, slowDecay;
    float steadyCentsLimit = 0.0f;
    float consistencyTime = 0.0f;
    float minAnalysisTime = 0.0f;
    float secondSteadyLimit = 0.0f;
};

/// The row of the configuration's tuner tables that applies. A family outside the known ones reads the wind rows
/// and writes no decay; a skill level outside the table reads the Medium column. Pure.
TunerSkillSettings tunerSettingsForDamp(const OVConfig& config, InstrumentFamily family, Damping damping,
                                        SkillLevel skill);

/// Writes the settings into the detector; its analysis thread picks them up at its next block. Main thread.
void applyTunerSkillSettings(const TunerSkillSettings& settings, QuilAudio::AudioTuner& tuner);

}  // namespace ov
