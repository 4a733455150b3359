/*
 * Turns an instrument family, damping and skill level into detector thresholds, then copies them
 * into a tuner. The lookup returns a plain value and leaves the detector untouched; the second
 * function does all the writing. A decay travels as an optional, and an empty one leaves the
 * detector's own value alone.
 */
#include "app/TunerSkillSettings.h"

#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {
namespace {
constexpr float kCentsPerSemitone = 100.0f;
constexpr int kInTuneFast = 0, kInTuneSlow = 1, kInTuneMedium = 2;
}  // namespace

TunerSkillSettings tunerSettingsForDamp(const OVConfig& config, InstrumentFamily family, Damping damping,
                                        SkillLevel skill) {
    const int s = isValidCode(SkillLevel{}, int(skill)) ? int(skill) : int(SkillLevel::Medium);
    // An unknown damping code counts as Normal, so dampDecay is asked only for a valid one.
    const Damping d = isValidCode(Damping{}, int(damping)) ? damping : Damping::Normal;
    TunerSkillSettings out;
    out.steadyCentsLimit = OVConfig::steady_spread_cents[std::size_t(s)];
    out.consistencyTime = OVConfig::consistency_seconds[std::size_t(s)];
    out.minAnalysisTime = OVConfig::min_analysis_seconds[std::size_t(s)];
    out.secondSteadyLimit = OVConfig::steadiness_limit[std::size_t(s)];
    // Passed on as given, even when unknown; only the table row falls back.
    out.family = std::int32_t(family);
    // Starts at Wind so that an unknown family still indexes a valid row below.
    InstrumentFamily rows = InstrumentFamily::Wind;
    switch (family) {
        case InstrumentFamily::Voice:
            out.fastDecay = config.dampDecay(family, d);
            out.inTuneStatistic = kInTuneFast;
            rows = family;
            break;
        case InstrumentFamily::Strings:
            out.mediumDecay = config.dampDecay(family, d);
            out.inTuneStatistic = kInTuneMedium;
            rows = family;
            break;
        case InstrumentFamily::Wind:
            out.slowDecay = config.dampDecay(family, d);
            out.inTuneStatistic = kInTuneSlow;
            break;
        default:
            out.inTuneStatistic = kInTuneSlow;
            break;
    }
    const auto r = std::size_t(rows);
    // The tables hold cents, the windows semitones: an entry of 5 becomes 0.05.
    out.inTuneWindow = OVConfig::intune_cents[r][std::size_t(s)] / kCentsPerSemitone;
    out.nearWindow = OVConfig::near_cents[r][std::size_t(s)] / kCentsPerSemitone;
    return out;
}

void applyTunerSkillSettings(const TunerSkillSettings& s, QuilAudio::AudioTuner& tuner) {
    tuner.m_steadyCentsLimit = s.steadyCentsLimit;
    tuner.m_consistencyTime = s.consistencyTime;
    tuner.m_minAnalysisTime = s.minAnalysisTime;
    tuner.m_secondSteadyLimit = s.secondSteadyLimit;
    // At most one decay is set per call. Going from Voice to Strings writes the medium decay and
    // leaves the fast one at Voice's last value.
    if (s.fastDecay) tuner.m_fastDecay = *s.fastDecay;
    if (s.mediumDecay) tuner.m_mediumDecay = *s.mediumDecay;
    if (s.slowDecay) tuner.m_slowDecay = *s.slowDecay;
    tuner.m_instrumentFamily = s.family;
    tuner.m_inTuneStatistic = s.inTuneStatistic;
    tuner.m_inTuneWindow = s.inTuneWindow;
    tuner.m_nearWindow = s.nearWindow;
}

}  // namespace ov
