/*
 * Turns the stored tuning configuration into values for two pitch detectors, the sample renderer
 * and the drone sequencer. Free functions work out the temperament root, the reference-lock factor
 * and a plain settings struct, and the controller writes the results to the detectors.
 * configureDetectors() does the complete set-up, while the narrower methods rewrite only what
 * their settings affect. The lock factor goes into the session before the effective reference is
 * computed from it. Family thresholds and the group gap, when changed alone, go to the main
 * detector only.
 */
#include "app/TuningController.h"

#include "app/SessionState.h"
#include "app/TunerSkillSettings.h"
#include "model/OVConfig.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "quilaudio/theory/QuilUtility.h"

#include <cmath>

namespace ov {

namespace {
constexpr float kDetectorMaxFrequencyHz = 10000.0f;
constexpr float kCentsPerSemitone = 100.0f;

int idx(auto code) { return static_cast<int>(code); }
}  // namespace

int temperamentRoot(const OVConfig& config, const QuilAudio::QuilUtility* temperaments) {
    // The anchor -1 stands for "none", so a missing catalogue and a temperament without its own
    // anchor both fall back to the key note.
    const int anchor = temperaments ? temperaments->getTemperamentDefaultAnchor() : -1;
    return anchor >= 0 ? anchor : QuilAudio::pitchClass(static_cast<int>(config.key_note));
}

namespace {
constexpr int kAnyOctave = 60;  // the offsets repeat every octave; any note gives them

/// The current temperament's offsets (semitones) above its root; zeros when none is current.
std::array<float, 12> currentOffsets(const OVConfig& config, const QuilAudio::QuilUtility* temperaments) {
    std::array<float, 12> offsets{};
    if (!temperaments) return offsets;
    const int root = kAnyOctave + temperamentRoot(config, temperaments);
    // Index 0 is the root, not C. With root pitch class 2 the root note is 62, so index 7 holds
    // the offset of note 69: a tempered 69.1 gives 0.1.
    for (int pc = 0; pc < 12; ++pc) {
        const float note = static_cast<float>(root + pc);
        offsets[size_t(pc)] = temperaments->applyTemperament(note, static_cast<float>(root)) - note;
    }
    return offsets;
}
}  // namespace

double referenceLockFactor(const OVConfig& config, const QuilAudio::QuilUtility* temperaments) {
    // Factor 1 leaves the reference as stored, so callers can multiply without checking the
    // switches themselves.
    if (!config.lock_temperament_to_aref || !config.use_custom_temperament || !temperaments) return 1.0;
    constexpr float kA4 = 69.0f;
    const float tempered = temperaments->applyTemperament(kA4, config.key_note);
    // Moves the reference against the A's own offset. If the temperament puts A4 at 69.1, the
    // factor is 2^(-0.1/12), about 0.9942, so a reference of 440 Hz becomes about 437.5 Hz and the
    // tempered A sounds at 440 Hz again.
    return std::pow(2.0, (kA4 - tempered) / 12.0);
}

float gapTimeForResetMode(const OVConfig& config, int mode) {
    return mode == idx(PitchStatsReset::Fast) ? config.pitch_stats_fastreset : config.pitch_stats_slowreset;
}

DetectorSettings detectorSettingsFor(const OVConfig& config, double deviceSampleRate, double referenceFactor) {
    DetectorSettings s;
    // The calibration ratio corrects the device clock: a ratio of 1.001 at 48000 Hz makes the
    // detector count 48048 samples per second.
    s.sampleRate = config.calibration_ratio * deviceSampleRate;
    s.referenceFrequency = config.reference_freq * referenceFactor;
    s.maxFrequency = kDetectorMaxFrequencyHz;
    const InstrumentFamily family = config.damp_mode;
    s.family = idx(family);
    // All three decays are filled whatever the family, each from its own family's damping: voice
    // gives the fast one, strings the medium one, wind the slow one.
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
    // Picks the statistic whose decay was filled from the same family above: strings give 2, the
    // medium one. Any family other than voice or strings gets 1, the slow one, in line with the
    // wind fallback for the rows.
    s.inTuneStatistic = family == InstrumentFamily::Voice ? 0 : family == InstrumentFamily::Strings ? 2 : 1;
    // The tables are in cents and the detector windows in semitones, so 5 cents become 0.05.
    s.inTuneWindow = OVConfig::intune_cents[idx(rows)][skill] / kCentsPerSemitone;
    s.nearWindow = OVConfig::near_cents[idx(rows)][skill] / kCentsPerSemitone;
    s.useCustomTemperament = config.use_custom_temperament;
    s.temperamentKey = config.key_note;
    s.groupGapTime = gapTimeForResetMode(config, idx(config.pitch_stats_reset_mode.get()));
    return s;
}

TuningController::TuningController(OVConfig& config, SessionState& session, QuilAudio::AudioTuner& mainTuner,
                                   QuilAudio::AudioTuner& secondTuner)
    : m_config(config), m_session(session), m_main(mainTuner), m_second(secondTuner) {}

void TuningController::configureDetectors(double deviceSampleRate) {
    // Kept because a calibration's begin and end, and a changed calibration ratio, need the device
    // rate again later.
    m_deviceRate = deviceSampleRate;
    m_session.referenceFreqFactor.set(referenceLockFactor(m_config, m_hooks.temperaments));
    DetectorSettings settings = detectorSettingsFor(m_config, deviceSampleRate, m_session.referenceFreqFactor);
    // Replaces the plain key note with the root, so the key and the offsets sent below start from
    // the same note even when the temperament has its own anchor.
    settings.temperamentKey = static_cast<float>(temperamentRoot(m_config, m_hooks.temperaments));
    const std::array<float, 12> offsets = currentOffsets(m_config, m_hooks.temperaments);
    for (QuilAudio::AudioTuner* t : {&m_main, &m_second}) {
        apply(settings, *t);
        // The offsets are not part of the settings struct, so apply() does not send them and they
        // follow separately.
        t->setTemperamentOffsets(offsets);
    }
}

void TuningController::keyChanged() {
    const std::array<float, 12> offsets = currentOffsets(m_config, m_hooks.temperaments);
    const float root = static_cast<float>(temperamentRoot(m_config, m_hooks.temperaments));
    for (QuilAudio::AudioTuner* t : {&m_main, &m_second}) {
        t->setTemperamentOffsets(offsets);
        t->m_useCustomTemperament = m_config.use_custom_temperament;
        t->m_temperamentKey = root;
    }
    if (m_hooks.setDroneTemperament) m_hooks.setDroneTemperament(m_config.use_custom_temperament, offsets);
    // The lock factor depends on the key and on the temperament, so the reference is stale after
    // either changes.
    updatedReferenceFreq();
}

void TuningController::temperamentSwitched() {
    keyChanged();
    // Comes after keyChanged(), so the notes are struck again only once the offsets and the
    // reference are the new ones.
    retuneSoundingNotes();
}

void TuningController::retuneSoundingNotes() {
    if (m_hooks.retuneSoundingNotes) m_hooks.retuneSoundingNotes();
}

void TuningController::updatedReferenceFreq() {
    // Stored first because the next line reads the factor back from the session.
    m_session.referenceFreqFactor.set(referenceLockFactor(m_config, m_hooks.temperaments));
    const double hz = m_config.reference_freq * m_session.referenceFreqFactor;
    m_main.m_referenceFrequency = hz;
    m_second.m_referenceFrequency = hz;
    if (m_hooks.setRendererReference) m_hooks.setRendererReference(hz);
}

void TuningController::applyFamilySettings() {
    const InstrumentFamily family = m_config.damp_mode;
    applyTunerSkillSettings(
        tunerSettingsForDamp(m_config, family, m_config.dampingFor(family), m_config.skillFor(family)), m_main);
}

void TuningController::applyGroupGap() {
    m_main.m_groupGapTime = gapTimeForResetMode(m_config, idx(m_config.pitch_stats_reset_mode.get()));
}

void TuningController::beginCalibration() {
    m_calibrating = true;
    // The raw device rate, without the stored ratio; otherwise the measurement would find only
    // what is left after the old correction.
    m_main.setSampleRate(m_deviceRate);
    m_main.m_resetStatsRequest = true;
}

void TuningController::endCalibration() {
    m_calibrating = false;
    // The flag is already cleared and the configuration is read afresh, so a ratio stored during
    // the measurement takes effect here in both detectors.
    configureDetectors(m_deviceRate);
}

void TuningController::resetHistory() {
    for (QuilAudio::AudioTuner* t : {&m_main, &m_second}) {
        t->m_resetStatsRequest = true;
        t->m_resetHistoryRequest = true;
    }
}

void TuningController::setNoiseFilter(bool on) { m_main.setNoiseFilterEnabled(on); }

void TuningController::setNoteRecording(bool on) { m_main.setNoteHistoryEnabled(on); }

void TuningController::clearNoteHistory() { m_main.clearNoteHistory(); }

void TuningController::setLevelAveraging(bool on) {
    if (on)
        m_main.startLevelAveraging();
    else
        m_main.stopLevelAveraging();
}

// Static and free of controller state: it copies one settings struct into one detector, which lets
// both detectors be given identical values.
void TuningController::apply(const DetectorSettings& s, QuilAudio::AudioTuner& tuner) {
    tuner.setSampleRate(s.sampleRate);
    tuner.m_referenceFrequency = s.referenceFrequency;
    tuner.setMaxFrequency(s.maxFrequency);
    tuner.setPitchRange(s.lowestPitch, s.highestPitch);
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
