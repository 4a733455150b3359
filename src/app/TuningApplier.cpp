/*
 * Ties stored settings to the code that acts on them by filling a list of watches in the
 * constructor, each pairing a callback with the settings that trigger it. The tuning callbacks go
 * to the tuning controller, which they hold by reference, so it must outlive this object. The
 * analysis callbacks act on the mix engine and are registered only when there is one. Callbacks
 * take current values from the configuration or the controller.
 */
#include "app/TuningApplier.h"

#include "app/AudioSessionPolicy.h"
#include "app/TuningController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"

namespace ov {

TuningApplier::TuningApplier(OVConfig& c, TuningController& tuning, AnalysisTargets analysis)
    : m_config(c), m_analysis(std::move(analysis)) {
    m_watches.emplace_back([&tuning] { tuning.updatedReferenceFreq(); }, c.reference_freq, c.lock_temperament_to_aref);
    m_watches.emplace_back(
        [&tuning, &c] {
            tuning.keyChanged();
            // Notes played in the temperament move with its root.
            if (c.use_custom_temperament) tuning.retuneSoundingNotes();
        },
        c.key_note);
    m_watches.emplace_back([&tuning] { tuning.temperamentSwitched(); }, c.use_custom_temperament);
    // One handler serves all of these because it rereads the stored family with its damping and
    // skill, whichever setting changed.
    m_watches.emplace_back([&tuning] { tuning.applyFamilySettings(); }, c.damp_mode, c.wind_damp_mode,
                           c.string_damp_mode, c.voice_damp_mode, c.wind_damp_avg, c.string_damp_avg, c.voice_damp_avg,
                           c.skill_mode, c.skill_mode_string, c.skill_mode_voice);
    m_watches.emplace_back([&tuning] { tuning.applyGroupGap(); }, c.pitch_stats_reset_mode, c.pitch_stats_fastreset,
                           c.pitch_stats_slowreset);
    m_watches.emplace_back(
        [&tuning] {
            // A ratio stored during a calibration is not lost: endCalibration() configures both
            // detectors from the stored value.
            if (!tuning.calibrating()) tuning.configureDetectors(tuning.deviceSampleRate());
        },
        c.calibration_ratio);
    QuilAudio::AudioMixEngine* engine = m_analysis.engine;
    // Everything below dereferences the engine, so without one only the tuning watches exist.
    if (!engine) return;
    applyWaveformScale();
    m_watches.emplace_back([this] { applyWaveformScale(); }, c.waveform_log_scaled, c.waveform_log_factor);
    // The time span of the live plots: the ring keeps what it holds, the new peaks take the new length.
    m_watches.emplace_back(
        [this, engine] {
            engine->livePeakGen().setSamplesPerPeak(static_cast<int>(m_config.waveform_decimation), false);
        },
        c.waveform_decimation);
    m_watches.emplace_back(
        [this, engine] {
            if (m_analysis.filePlaying && m_analysis.filePlaying()) engine->analyzePlayback = m_config.analyze_playback;
        },
        c.analyze_playback);
    m_watches.emplace_back(
        [this, engine] {
            // Writing the mode the engine already has must not restart the stream. When it
            // differs, the engine takes it before the session restarts.
            if (engine->measurementMode.load() == m_config.measurement_mode) return;
            engine->setMeasurementMode(m_config.measurement_mode);
            if (m_analysis.session) m_analysis.session->updateAndRestartEngine(false);
        },
        c.measurement_mode);
    // The external display shows the tuner, so its detector must hear the input; switching it off leaves the feed
    // to the pages.
    m_watches.emplace_back(
        [this, engine] {
            if (!m_config.external_video_enabled || engine->mainTunerFeed.load()) return;
            // Both reset flags are raised before the feed opens, so the detector's first input
            // finds them set.
            engine->pitchTrackResetClear.store(true);
            engine->pitchTrackResetRequest.store(true);
            engine->mainTunerFeed.store(true);
        },
        c.external_video_enabled);
}

// Needs a non-null engine, which the constructor's early return ensures for both callers.
void TuningApplier::applyWaveformScale() {
    for (QuilAudio::WaveformPeakGen* peaks :
         {&m_analysis.engine->livePeakGen(), &m_analysis.engine->historyPeakGen()}) {
        peaks->logScale = m_config.waveform_log_scaled;
        peaks->logFactor = m_config.waveform_log_factor;
    }
}

}  // namespace ov
