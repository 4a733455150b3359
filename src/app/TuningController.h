#pragma once

#include <array>
#include <functional>

#include "quilaudio/pitch/PitchTypes.h"

namespace QuilAudio {
class AudioTuner;
class QuilUtility;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
struct SessionState;

/// What a pitch detector is set to from the configuration, as plain values.
struct DetectorSettings {
    double sampleRate = 48000.0;  ///< device rate times calibration
    double referenceFrequency = 440.0;
    float maxFrequency = 10000.0f;
    /// The notes read (Hz): nothing under the lowest, which the detector also filters out of its input.
    double lowestPitch = QuilAudio::kDefaultLowestPitch;
    double highestPitch = QuilAudio::kDefaultHighestPitch;
    float levelThresholdDb = 2.0f;
    float levelHoldThresholdDb = 1.0f;
    int family = 0;  ///< 0 wind, 1 strings, 2 voice
    double fastDecay = 0.0, mediumDecay = 0.0, slowDecay = 0.0;
    float steadyCentsLimit = 0.0f;
    float consistencyTime = 0.0f;
    float minAnalysisTime = 0.0f;
    float secondSteadyLimit = 0.0f;
    int inTuneStatistic = 1;    ///< 0 fast, 1 slow, 2 medium
    float inTuneWindow = 0.0f;  ///< semitones
    float nearWindow = 0.0f;    ///< semitones
    bool useCustomTemperament = false;
    float temperamentKey = 0.0f;
    float groupGapTime = 1.5f;  ///< seconds
};

/// The detector settings the configuration asks for at a device rate, the reference frequency taken by
/// `referenceFactor` (the reference-lock factor).
DetectorSettings detectorSettingsFor(const OVConfig& config, double deviceSampleRate, double referenceFactor);

/// Seconds without pitch that close a tuning group: the fast reset time for mode 1, the slow one otherwise.
float gapTimeForResetMode(const OVConfig& config, int mode);

/// What the tuning reaches in the parts built after it. Every member may be empty.
struct TuningHooks {
    /// The temperament catalogue whose current temperament the detectors and the reference follow.
    const QuilAudio::QuilUtility* temperaments = nullptr;
    /// The sample renderer takes the effective reference.
    std::function<void(double hz)> setRendererReference;
    /// The drone sequencer takes the temperament flag and the offsets (semitones) above the root.
    std::function<void(bool on, const std::array<float, 12>& offsets)> setDroneTemperament;
    /// The sounding tone-generator notes are struck again in the new tuning, unshifted.
    std::function<void()> retuneSoundingNotes;
};

/// The factor on `reference_freq` that keeps the tempered A on the reference: 1 unless both
/// `lock_temperament_to_aref` and `use_custom_temperament` are set and a temperament is current. Pure.
double referenceLockFactor(const OVConfig& config, const QuilAudio::QuilUtility* temperaments);

/// The root the current temperament lies on: its own anchor when it has one, else the key note's pitch class.
int temperamentRoot(const OVConfig& config, const QuilAudio::QuilUtility* temperaments);

/// Key, temperament, transposition and the set-up of both pitch detectors, in one place: whatever changes one
/// of them sets both detectors, a change of the device's sample rate included. Main thread.
class TuningController {
public:
    /// The reference-lock factor it works out is kept in `session` for the note read-outs.
    TuningController(OVConfig& config, SessionState& session, QuilAudio::AudioTuner& mainTuner,
                     QuilAudio::AudioTuner& secondTuner);

    /// Copies the configuration into both detectors at the device rate.
    void configureDetectors(double deviceSampleRate);
    /// The device runs at another rate now (or the calibration changed).
    void sampleRateChanged(double deviceSampleRate) { configureDetectors(deviceSampleRate); }
    double deviceSampleRate() const { return m_deviceRate; }

    void setHooks(TuningHooks hooks) { m_hooks = std::move(hooks); }

    /// The key note, the temperament flag or the current temperament changed: both detectors take the flag,
    /// the root and the offsets, the drone sequencer the temperament, and the reference is worked out again.
    void keyChanged();
    /// `use_custom_temperament` switched: applied as keyChanged() does, and the sounding notes are struck again.
    void temperamentSwitched();
    /// The sounding tone-generator notes are struck again in the current tuning.
    void retuneSoundingNotes();
    /// Works out the reference-lock factor, keeps it in the session and gives the effective reference
    /// to both detectors and the sample renderer.
    void updatedReferenceFreq();
    /// The main detector takes the thresholds of the stored family at its damping and skill level.
    void applyFamilySettings();
    /// The main detector takes the gap that closes a tuning group, from the stored reset mode and times.
    void applyGroupGap();

    /// While a calibration measures, the main detector runs at the device's own rate (so the ratio found is the
    /// whole correction) and a change of the stored ratio waits; the end sets both detectors up again.
    void beginCalibration();
    void endCalibration();
    bool calibrating() const { return m_calibrating; }

    /// Both detectors forget their statistics and history (the audio side does it at its next step).
    void resetHistory();
    // Commands of the analysis page to the main detector, which are not settings.
    /// On: the background is measured afresh, then filtered out; off: nothing is filtered.
    void setNoiseFilter(bool on);
    /// Detected notes go into the note history while on.
    void setNoteRecording(bool on);
    void clearNoteHistory();
    /// A loudness averaging run of the input level starts or stops.
    void setLevelAveraging(bool on);

    static void apply(const DetectorSettings& settings, QuilAudio::AudioTuner& tuner);

private:
    OVConfig& m_config;
    SessionState& m_session;
    QuilAudio::AudioTuner& m_main;
    QuilAudio::AudioTuner& m_second;
    double m_deviceRate = 48000.0;
    bool m_calibrating = false;
    TuningHooks m_hooks;
};

}  // namespace ov
