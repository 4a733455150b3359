/*
 * Offsets in cents become deflections by interpolation in a table, and deflections become colours.
 * The thresholds for each skill level are gathered separately, from the configuration's tables and
 * its skill settings. The functions keep no state: what they build on, such as the previous timbre
 * colour, is passed in.
 */
#include "ui/controls/TunerScale.h"

#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"

#include <algorithm>
#include <cmath>

namespace ov::ui {

namespace {
constexpr float kGreenShare = 0.25f;
constexpr float kJustThirdCents = -13.686f;
constexpr float kJustThirdWindow = 1.1f;
}  // namespace

float centsToRatio(std::span<const CentOffsetPair> table, float cents) {
    if (table.size() < 2) return 0;
    const float x = std::fabs(cents);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const CentOffsetPair& lo = table[i];
        const CentOffsetPair& hi = table[i - 1];
        // Cents must fall strictly along the table, or this can divide by zero. With pairs (20,
        // 1), (5, 0.5), (0, 0), an offset of -10 gives 0.5 + 5/15 * 0.5 = 0.67, and 35 extends the
        // first segment to 1.5.
        if (x > lo.cents) return lo.ratio + (x - lo.cents) / (hi.cents - lo.cents) * (hi.ratio - lo.ratio);
    }
    return 0;
}

TunerThresholds tunerThresholdsFor(const OVConfig& config, int instrumentMode) {
    const int rows = instrumentMode == 1 || instrumentMode == 2 ? instrumentMode : 0;
    TunerThresholds t;
    for (int s = 0; s < kSkillLevels; ++s) {
        t.levels[s] = {OVConfig::bar_range_cents[rows][s], OVConfig::intune_cents[rows][s],
                       OVConfig::smile_cents[rows][s], OVConfig::smile_cents[0][s]};
    }
    const SkillLevel level = instrumentMode == 0   ? config.skill_mode
                             : instrumentMode == 2 ? config.skill_mode_voice
                                                   : config.skill_mode_string;
    t.skill = static_cast<int>(level);
    t.voice = instrumentMode == 2;
    return t;
}

Rgb deflectionColor(float ratio, bool sharp, bool multiColor, float greenUpTo, bool clampRatio) {
    const float r = clampRatio ? std::min(ratio, 1.0f) : ratio;
    // With multiColor the green share is fixed and greenUpTo is ignored. A ratio of 0.625 then
    // gives t = 0.5, so {0.85, 0.2, 0.73} when sharp and {1, 0.35, 0} when flat.
    const float edge = multiColor ? kGreenShare : greenUpTo;
    if (r <= edge || edge >= 1.0f) return {0, 1, 0};
    const float t = (r - edge) / (1.0f - edge);
    if (multiColor && sharp) return {0.7f + 0.3f * t, 0.4f * (1 - t), 0.69f + 0.08f * (1 - t)};
    return {1, 0.7f * (1 - t), 0};
}

Rgb classicTargetColor(float r) {
    if (r > 0.75f) return {1, 0, 1 - 4 * (r - 0.75f)};
    if (r > 0.5f) return {4 * (r - 0.5f), 0, 1};
    if (r > 0.4f) return {0, 1 - (r - 0.4f) / 0.1f, 1};
    if (r > 0.25f) return {0, 1, (r - 0.25f) / 0.15f};
    return {0, 1, 0};
}

Rgb timbreColor(float timbre, float limit, Rgb previous) {
    double c[3] = {previous.r, previous.g, previous.b};
    QuilAudio::QuilUtility::getColorForTimbre(timbre, c, limit);
    return {c[0], c[1], c[2]};
}

// The sign counts: only flat offsets between about -14.79 and -12.59 match.
bool nearJustMajorThird(float cents) { return std::fabs(cents - kJustThirdCents) < kJustThirdWindow; }

}  // namespace ov::ui
