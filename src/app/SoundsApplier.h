#pragma once

#include <QMetaObject>

#include <string>

#include "model/Setting.h"

namespace QuilAudio {
class AudioMixEngine;
class SimpleSampleRenderer;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
class AudioDevice;
class AudioSessionPolicy;
class SystemVolume;
class MixAdjusters;
class ToneVoices;
struct ReverbParams;

/// The engine's reverb takes the configuration's room (the return is always full).
void applyReverbParams(const ReverbParams& stored, QuilAudio::AudioMixEngine& engine);

/// Turns the stored settings of the tone generator, the mixer, the recorder and the audio session into engine calls:
/// the instrument's level, pan and reverb send, the automatic vibrato, the input monitor, the file playback level,
/// whether takes carry the input's reverb, the input device and channel, and the session's switches (mixing with
/// others, Bluetooth input, output only, the volume limiter: each change rebuilds the stream once), and the input
/// gain, which is the sound server's volume of the input: the setting follows the server (at launch and whenever
/// the volume moves, here or in another mixer), and a change of the setting sets the server's volume. It is the
/// only code that does; a screen writes the setting and nothing else.
///
/// The instrument's settings, the vibrato and the recorder's flag are applied when it is built and follow every
/// change, so that the values a launch loads are in place before the engine starts. The input monitor and the
/// playback level are applied once the launch's deferred load is done (sessionReady()); their levels follow every
/// change, the monitor's switch, which sizes the engine's buffer, only from then on. Main thread only.
class SoundsApplier {
public:
    SoundsApplier(OVConfig& config, QuilAudio::AudioMixEngine& engine, QuilAudio::SimpleSampleRenderer& renderer,
                  ToneVoices& voices, AudioSessionPolicy& session, MixAdjusters& mix, SystemVolume* volumes,
                  AudioDevice* device);
    ~SoundsApplier();
    SoundsApplier(const SoundsApplier&) = delete;
    SoundsApplier& operator=(const SoundsApplier&) = delete;

    /// The launch's deferred load is done: the input monitor (its level, pan and switch) and the file playback
    /// level are applied, and the monitor's switch follows from now on.
    void sessionReady();
    /// Whether the input gain can be set: the stream records through the sound server, from an input it knows
    /// (not on JACK or the plain device layer, where the input's level is set outside the program).
    bool inputGainSettable() const;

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
    /// The server's name of the input the stream records from: the chosen one, or the default (empty).
    std::string gainInput() const;
    void followServerGain();
    void applyInputGain();

    OVConfig& m_config;
    QuilAudio::AudioMixEngine& m_engine;
    QuilAudio::SimpleSampleRenderer& m_renderer;
    ToneVoices& m_voices;
    AudioSessionPolicy& m_session;
    MixAdjusters& m_mix;
    SystemVolume* m_volumes;
    AudioDevice* m_device;
    QMetaObject::Connection m_gainNotices;
    bool m_takingServerGain = false;
    bool m_sessionReady = false;
    SettingWatch m_watch;
};

}  // namespace ov
