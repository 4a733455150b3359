#pragma once

#include "model/Setting.h"

namespace QuilAudio {
class AudioMixEngine;
class SimpleSampleRenderer;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
class AudioSessionPolicy;
class MixAdjusters;
class ToneVoices;

/// Turns the stored settings of the tone generator, the mixer and the recorder into engine calls: the instrument's
/// level, pan and reverb send, the automatic vibrato, the input monitor, the file playback level, whether takes
/// carry the input's reverb, and whether the analysers follow a playing take instead of the microphone. It is the only
/// code that does; a screen writes the setting and nothing else.
///
/// The instrument's settings, the vibrato and the recorder's flag are applied when it is built and follow every
/// change, so that the values a launch loads are in place before the engine starts. The input monitor and the
/// playback level are applied once the launch's deferred load is done (sessionReady()); their levels follow every
/// change, the monitor's switch, which sizes the engine's buffer, only from then on. Main thread only.
class SoundsApplier {
public:
    SoundsApplier(OVConfig& config, QuilAudio::AudioMixEngine& engine, QuilAudio::SimpleSampleRenderer& renderer,
                  ToneVoices& voices, AudioSessionPolicy& session, MixAdjusters& mix);
    SoundsApplier(const SoundsApplier&) = delete;
    SoundsApplier& operator=(const SoundsApplier&) = delete;

    /// The launch's deferred load is done: the input monitor (its level, pan and switch) and the file playback
    /// level are applied, and the monitor's switch follows from now on.
    void sessionReady();

private:
    void applyVibrato();
    void applyMonitorLevel();
    void applyMonitorPan();
    void applyMonitoring();
    void applyPlaybackLevel();

    OVConfig& m_config;
    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::SimpleSampleRenderer& m_renderer;
    ToneVoices& m_voices;
    AudioSessionPolicy& m_session;
    MixAdjusters& m_mix;
    bool m_sessionReady = false;
    SettingWatch m_watch;
};

}  // namespace ov
