#include "app/TuningController.h"

#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {

namespace {
constexpr float kDetectorMaxFrequencyHz = 10000.0f;
constexpr float kCentsPerSemitone = 100.0f;

int idx(auto code) { return static_cast<int>(code); }
}  // namespace

float gapTimeForResetMode(const OVConfig& config, int mode) {
    return mode == idx(PitchStatsReset::Fast) ? config.pitch_stats_fastreset : config.pitch_stats_slowreset;
}

DetectorSettings detectorSettingsFor(const OVConfig& config, double deviceSampleRate) {
    DetectorSettings s;
    s.sampleRate = config.calibration_ratio * deviceSampleRate;
    s.referenceFrequency = config.reference_freq;
    s.maxFrequency = kDetectorMaxFrequencyHz;
    s.levelThresholdDb = config.tunerLevelThreshold;
    s.levelHoldThresholdDb = config.tunerLevelThresholdLow;
    const InstrumentFamily family = config.damp_mode;
    s.family = idx(family);
    s.fastDecay = config.dampDecay(InstrumentFamily::Voice, config.voice_damp_mode);
    s.mediumDecay = config.dampDecay(InstrumentFamily::Strings, config.string_damp_mode);
    s.slowDecay = config.dampDecay(InstrumentFamily::Wind, config.wind_damp_mode);
    // Unknown families use the wind rows and skill.
    const InstrumentFamily rows =
        family == InstrumentFamily::Strings || family == InstrumentFamily::Voice ? family : InstrumentFamily::Wind;
    const int skill = idx(config.skillFor(rows));
    s.steadyCentsLimit = OVConfig::steady_spread_cents[skill];
    s.consistencyTime = OVConfig::consistency_seconds[skill];
    s.minAnalysisTime = OVConfig::min_analysis_seconds[skill];
    s.secondSteadyLimit = OVConfig::steadiness_limit[skill];
    s.inTuneStatistic = family == InstrumentFamily::Voice ? 0 : family == InstrumentFamily::Strings ? 2 : 1;
    s.inTuneWindow = OVConfig::intune_cents[idx(rows)][skill] / kCentsPerSemitone;
    s.nearWindow = OVConfig::near_cents[idx(rows)][skill] / kCentsPerSemitone;
    s.useCustomTemperament = config.use_custom_temperament;
    s.temperamentKey = config.key_note;
    s.groupGapTime = gapTimeForResetMode(config, idx(config.pitch_stats_reset_mode));
    return s;
}

TuningController::TuningController(OVConfig& config, QuilAudio::AudioTuner& mainTuner,
                                   QuilAudio::AudioTuner& secondTuner)
    : m_config(config), m_main(mainTuner), m_second(secondTuner) {}

void TuningController::configureDetectors(double deviceSampleRate) {
    m_deviceRate = deviceSampleRate;
    const DetectorSettings settings = detectorSettingsFor(m_config, deviceSampleRate);
    apply(settings, m_main);
    apply(settings, m_second);
}

void TuningController::resetHistory() {
    for (QuilAudio::AudioTuner* t : {&m_main, &m_second}) {
        t->m_resetStatsRequest = true;
        t->m_resetHistoryRequest = true;
    }
}

void TuningController::apply(const DetectorSettings& s, QuilAudio::AudioTuner& tuner) {
    tuner.setSampleRate(s.sampleRate);
    tuner.m_referenceFrequency = s.referenceFrequency;
    tuner.setMaxFrequency(s.maxFrequency);
    tuner.m_levelThresholdDb = s.levelThresholdDb;
    tuner.m_levelHoldThresholdDb = s.levelHoldThresholdDb;
    tuner.m_instrumentFamily = s.family;
    tuner.m_fastDecay = s.fastDecay;
    tuner.m_mediumDecay = s.mediumDecay;
    tuner.m_slowDecay = s.slowDecay;
    tuner.m_steadyCentsLimit = s.steadyCentsLimit;
    tuner.m_consistencyTime = s.consistencyTime;
    tuner.m_minAnalysisTime = s.minAnalysisTime;
    tuner.m_secondSteadyLimit = s.secondSteadyLimit;
    tuner.m_inTuneStatistic = s.inTuneStatistic;
    tuner.m_inTuneWindow = s.inTuneWindow;
    tuner.m_nearWindow = s.nearWindow;
    tuner.m_useCustomTemperament = s.useCustomTemperament;
    tuner.m_temperamentKey = s.temperamentKey;
    tuner.m_groupGapTime = s.groupGapTime;
}

}  // namespace ov
