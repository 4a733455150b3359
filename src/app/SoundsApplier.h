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
struct ReverbParams;

/// The engine's reverb takes the configuration's room (the return is always full).
void applyReverbParams(const ReverbParams& stored, QuilAudio::AudioMixEngine& engine);

/// Turns the stored settings of the tone generator, the mixer, the recorder and the audio session into engine calls:
/// the instrument's level, pan and reverb send, the automatic vibrato, the input monitor, the file playback level,
/// whether takes carry the input's reverb, the input device and channel, and the session's switches (mixing with
/// others, Bluetooth input, output only, the volume limiter: each change rebuilds the stream once). It is the only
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
    /// The reverb record, written as one handle, reaches the engine's reverb; a change of engine mutes the tail of
    /// the old one.
    void applyReverb();
    void applyVibrato();
    void applyMonitorLevel();
    void applyMonitorPan();
    void applyMonitoring();
    void applyPlaybackLevel();
    void restartForSession();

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
