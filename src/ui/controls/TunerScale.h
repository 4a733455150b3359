#pragma once

#include <array>
#include <span>

namespace ov {
class OVConfig;
}

namespace ov::ui {

/// One point of a tuner display's cents-to-deflection table: 0 at the centre, 1 at full scale.
struct CentOffsetPair {
    float cents = 0;
    float ratio = 0;
};

/// Deflection of an offset on a table ordered from the largest cents value down to 0: piecewise linear in |cents|,
/// not clamped above the largest pair (offsets beyond full scale give more than 1). A table of fewer than two pairs
/// maps everything to 0.
float centsToRatio(std::span<const CentOffsetPair> table, float cents);

/// Skill levels as the displays index them: 0 Medium, 1 Fine, 2 Ultra-Fine, 3 Wide. Any other value reads the
/// Medium row.
inline constexpr int kSkillLevels = 4;
constexpr int skillRow(int skill) { return skill >= 0 && skill < kSkillLevels ? skill : 0; }

/// The cents that scale one skill level of a display.
struct SkillScale {
    float fullScale = 20;    ///< offset at the display's edge
    float inTune = 5.5f;     ///< in-tune threshold (a quarter of the target's radius)
    float smile = 3.05f;     ///< the face smiles below this
    float hideSign = 3.05f;  ///< the sharp and flat signs hide below this
    friend bool operator==(const SkillScale&, const SkillScale&) = default;
};

/// What the target and the bar are scaled by: a row per skill level, the level in use and whether the instrument
/// is the voice. The page builds one from the configuration and gives it to every display it shows, so the target
/// and the bar never disagree after a change of mode or skill.
struct TunerThresholds {
    std::array<SkillScale, kSkillLevels> levels{{
        {20, 5.5f, 3.05f, 3.05f},
        {20, 3.5f, 2.05f, 2.05f},
        {15, 1.5f, 1.05f, 1.05f},
        {30, 7.5f, 5.05f, 5.05f},
    }};
    int skill = 0;
    bool voice = false;

    const SkillScale& current() const { return levels[skillRow(skill)]; }
    friend bool operator==(const TunerThresholds&, const TunerThresholds&) = default;
};

/// The thresholds of an instrument mode (0 wind, 1 strings, 2 voice; any other value takes the wind rows with the
/// strings' skill level). The sign-hiding thresholds are the wind row's smile cents in every mode.
TunerThresholds tunerThresholdsFor(const OVConfig& config, int instrumentMode);

struct Rgb {
    double r = 1, g = 1, b = 1;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// Colour of a deflection: green up to `greenUpTo`, then from violet to magenta-red on the sharp side, from orange
/// to red on the flat side; one-sided (the flat rule) without `multiColor`. `clampRatio` limits the deflection to
/// 1 first (the target); otherwise components may leave 0..1 and are limited when drawn (the bar).
Rgb deflectionColor(float ratio, bool sharp, bool multiColor, float greenUpTo, bool clampRatio);

/// Colour of the classic target: green in tune, through cyan and blue to magenta at 0.75 and red at 1.
Rgb classicTargetColor(float ratio);

/// The colour of a timbre value on a scale up to `limit`, starting from `previous` (which a timbre of exactly 0
/// keeps); a negative timbre is grey.
Rgb timbreColor(float timbre, float limit, Rgb previous);

/// What a pitch display shows at one tick, filled by its page from the detector's snapshot. Offsets are in cents
/// from the nearest note; levels, steadiness and consistency run from 0 to 1.
struct PitchDisplayReading {
    bool idle = true;  ///< no note is present
    int note = 0;      ///< the nearest MIDI note
    float offsetCents = 0;
    float magnitude = 1;     ///< input level
    float onsetCents = 0;    ///< offset at the start of the note
    float onsetTimbre = -1;  ///< timbre at the start of the note; negative: unknown
    float timbre = 0;
    float consistency = 0;  ///< steadiness of the pitch
    float timbreConsistency = 0;
};

/// Offsets above 0 are sharp; 0 and below count as flat.
constexpr bool isSharp(float cents) { return cents > 0; }

/// The just major third lies 13.686 cents below the equal one; the marker shows within 1.1 cents of it.
bool nearJustMajorThird(float cents);

}  // namespace ov::ui
