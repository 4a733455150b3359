#pragma once

namespace QuilAudio {
class AudioTuner;
}

namespace ov {

class OVConfig;

/// What a pitch detector is set to from the configuration, as plain values.
struct DetectorSettings {
    double sampleRate = 48000.0;  ///< device rate times calibration
    double referenceFrequency = 440.0;
    float maxFrequency = 10000.0f;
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

/// The detector settings the configuration asks for at a device rate.
DetectorSettings detectorSettingsFor(const OVConfig& config, double deviceSampleRate);

/// Seconds without pitch that close a tuning group: the fast reset time for mode 1, the slow one otherwise.
float gapTimeForResetMode(const OVConfig& config, int mode);

/// Key, temperament, transposition and the set-up of both pitch detectors, in one place: whatever changes one
/// of them sets both detectors, a change of the device's sample rate included. Main thread.
class TuningController {
public:
    TuningController(OVConfig& config, QuilAudio::AudioTuner& mainTuner, QuilAudio::AudioTuner& secondTuner);

    /// Copies the configuration into both detectors at the device rate.
    void configureDetectors(double deviceSampleRate);
    /// The device runs at another rate now (or the calibration changed).
    void sampleRateChanged(double deviceSampleRate) { configureDetectors(deviceSampleRate); }
    double deviceSampleRate() const { return m_deviceRate; }

    /// Both detectors forget their statistics and history (the audio side does it at its next step).
    void resetHistory();

    static void apply(const DetectorSettings& settings, QuilAudio::AudioTuner& tuner);

private:
    OVConfig& m_config;
    QuilAudio::AudioTuner& m_main;
    QuilAudio::AudioTuner& m_second;
    double m_deviceRate = 48000.0;
};

}  // namespace ov
