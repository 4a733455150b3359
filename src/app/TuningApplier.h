#pragma once

#include <functional>
#include <vector>

#include "model/Setting.h"

namespace QuilAudio {
class AudioMixEngine;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
class TuningController;
class AudioSessionPolicy;

/// What the analysis options change besides the detectors' set-up: which signal the detector hears during
/// playback, the session's measurement mode and the live waveform's scale.
struct AnalysisTargets {
    QuilAudio::AudioMixEngine* engine = nullptr;
    AudioSessionPolicy* session = nullptr;
    /// Whether the file player holds a file now.
    std::function<bool()> fileLoaded;
};

/// The stored tuning settings reach the detectors, the reference, the temperament and the sounding notes through
/// here, as they change: whoever writes one (an option screen, a page, a drone preset) writes only the setting.
/// The reference and its lock to the tempered A, the key and the temperament switch, the family's damping and skill,
/// the tuning group's reset, and the calibration (held while a calibration measures). The analysis options go
/// through here too: whether a playing file is analysed instead of the microphone (at once while a file is loaded,
/// else from the next playback), the measurement mode (the stream is rebuilt when it really changes), the live
/// waveform's log scale, and the external display's need of the main detector (switched on, it is fed). The
/// launch sets the whole state up once by itself. Main thread.
class TuningApplier {
public:
    TuningApplier(OVConfig& config, TuningController& tuning, AnalysisTargets analysis = {});

private:
    void applyWaveformScale();
    OVConfig& m_config;
    AnalysisTargets m_analysis;
    std::vector<SettingWatch> m_watches;
};

}  // namespace ov
