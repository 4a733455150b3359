/*
 * Links each stored setting to the engine, renderer, voices or session call that carries it out.
 * The constructor pushes a first set of values and registers callbacks in m_watch; a callback
 * reads m_config again and hands on what it finds. Values the stream takes when it opens are
 * written to the engine first, and the stream is rebuilt after that through restartForSession().
 * Input gain runs both ways: applyInputGain() sends the setting to the sound server,
 * followServerGain() takes the server's value into the setting, and m_takingServerGain keeps one
 * from setting off the other.
 */
#include "app/SoundsApplier.h"

#include <cmath>
#include <optional>

#include "app/AudioSessionPolicy.h"
#include "app/voices/MixAdjusters.h"
#include "app/voices/ToneVoices.h"
#include "base/AudioDevice.h"
#include "model/OVConfig.h"
#include "platform/SystemVolume.h"
#include "quilaudio/effects/Revmodel.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace ov {

namespace {
/// Below this, two gains are one (the server keeps 16 bits of a volume).
constexpr double kGainResolution = 1.0 / 65536.0;
}  // namespace

// `volumes` and `device` may be null, and the input gain then isn't passed on. Pan, reverb, input
// channel, ports and session switches get a callback here but no first push. The callbacks use the
// references kept here, so those objects must stay alive as long as the callbacks can run.
SoundsApplier::SoundsApplier(OVConfig& config, QuilAudio::AudioMixEngine& engine,
                             QuilAudio::SimpleSampleRenderer& renderer, ToneVoices& voices, AudioSessionPolicy& session,
                             MixAdjusters& mix, SystemVolume* volumes, AudioDevice* device)
    : m_config(config),
      m_engine(engine),
      m_renderer(renderer),
      m_voices(voices),
      m_session(session),
      m_mix(mix),
      m_volumes(volumes),
      m_device(device) {
    OVConfig& c = m_config;
    m_engine.setInstrumentLevel(c.instrument_volume);
    m_engine.reverbSendLevel = c.reverb_send;
    m_engine.recordInputReverb = c.record_input_reverb;
    applyVibrato();
    m_watch.add(c.instrument_volume.onChange([this] { m_engine.setInstrumentLevel(m_config.instrument_volume); }));
    // A new pan moves the voices that sound now; the next note starts there anyway.
    m_watch.add(c.instrument_pan.onChange([this] { m_voices.adjustInstrumentPan(m_config.instrument_pan); }));
    m_watch.add(c.reverb_send.onChange([this] { m_engine.reverbSendLevel = m_config.reverb_send; }));
    m_watch.add(c.reverb.onChange([this] { applyReverb(); }));
    m_watch.add(c.record_input_reverb.onChange([this] { m_engine.recordInputReverb = m_config.record_input_reverb; }));
    // The vibrato settings take two loops because a braced list of pointers needs a single type,
    // and these differ from the two switches below.
    for (auto* vibrato : {&c.autovib_depth, &c.autovib_rate, &c.autovib_onset_delay})
        m_watch.add(vibrato->onChange([this] { applyVibrato(); }));
    for (auto* vibrato : {&c.autovib_enabled, &c.autovib_rate_auto})
        m_watch.add(vibrato->onChange([this] { applyVibrato(); }));
    m_watch.add(c.inputmon_level.onChange([this] { applyMonitorLevel(); }));
    m_watch.add(c.inputmon_pan.onChange([this] { applyMonitorPan(); }));
    // Before sessionReady() a change of the switch is only stored. Nothing is lost, since
    // sessionReady() applies whatever value stands by then.
    m_watch.add(c.inputmon_enabled.onChange([this] {
        if (m_sessionReady) applyMonitoring();
    }));
    m_watch.add(c.fileplayback_level.onChange([this] { applyPlaybackLevel(); }));
    m_watch.add(c.input_channel.onChange([this] { m_engine.inputChannel = m_config.input_channel; }));
    // Mitigation needs both a connected Bluetooth output and a level above zero: a level of 0.2
    // with no such output still gives false.
    m_watch.add(c.bt_silence_mitigation.onChange([this] {
        m_engine.bluetoothSilenceLevel = m_config.bt_silence_mitigation;
        m_engine.bluetoothSilenceMitigation =
            m_session.bluetoothOutputConnected() && m_config.bt_silence_mitigation > 0.0f;
    }));
    // The session's switches are taken when the stream opens: each change rebuilds it once.
    const std::pair<Setting<bool>*, ov::Relaxed<bool>*> sessionSwitches[] = {
        {&c.allow_mix_with_others, &m_engine.mixWithOthers},
        {&c.allow_bt_input, &m_engine.allowBluetoothInput},
        {&c.output_only, &m_engine.outputOnly},
        {&c.auto_limit_volume, &m_engine.autoLimitVolume},
    };
    // The pair is copied and its pointers are captured by value, so the callbacks don't depend on
    // the local array. The flag is written before the restart, because the opening stream reads
    // it.
    for (auto [setting, flag] : sessionSwitches)
        m_watch.add(setting->onChange([this, setting, flag] {
            *flag = setting->get();
            restartForSession();
        }));
    // The gain belongs to the input, so it is read again once the new port is in place.
    m_watch.add(c.input_port.onChange([this] {
        m_engine.setInputDeviceId(m_config.input_port);
        restartForSession();
        followServerGain();
    }));
    m_watch.add(c.output_port.onChange([this] {
        m_engine.setOutputDeviceId(m_config.output_port);
        restartForSession();
    }));
    m_watch.add(c.input_gain.onChange([this] { applyInputGain(); }));
    // The lambda is connected without a context object, so Qt won't drop the connection when this
    // object goes. The handle is kept for the destructor to do that.
    if (m_volumes) {
        m_gainNotices = QObject::connect(m_volumes, &SystemVolume::inputGainChanged, [this] { followServerGain(); });
        followServerGain();
    }
}

SoundsApplier::~SoundsApplier() { QObject::disconnect(m_gainNotices); }

// Gives the chosen port only if a gain is known for it, otherwise an empty name. The test is
// whether a gain exists, so a gain of 0.0 counts.
std::string SoundsApplier::gainInput() const {
    const std::string& chosen = m_config.input_port.get();
    return m_volumes && !chosen.empty() && m_volumes->inputGain(chosen) ? chosen : std::string();
}

// A known gain isn't enough: the open stream must run through the sound server and have at least
// one input channel.
bool SoundsApplier::inputGainSettable() const {
    if (!m_volumes || !m_device || !m_volumes->inputGain(gainInput())) return false;
    const AudioStreamInfo stream = m_device->info();
    return stream.throughSoundServer && stream.inputChannels > 0;
}

// Gains closer than 1/65536 (about 0.000015) are left alone: against a stored 0.5, 0.50001 is
// ignored and 0.50002 is taken. The flag is up during set(), whose change callback leads to
// applyInputGain(), so the value isn't sent straight back.
void SoundsApplier::followServerGain() {
    const std::optional<double> gain = m_volumes ? m_volumes->inputGain(gainInput()) : std::nullopt;
    if (!gain || std::abs(*gain - m_config.input_gain) < kGainResolution) return;
    m_takingServerGain = true;
    m_config.input_gain.set(float(*gain));
    m_takingServerGain = false;
}

void SoundsApplier::applyInputGain() {
    if (m_takingServerGain || !inputGainSettable()) return;
    m_volumes->setInputGain(gainInput(), m_config.input_gain);
}

void SoundsApplier::restartForSession() { m_session.updateAndRestartEngine(false); }

void SoundsApplier::applyReverb() {
    // Compared before the new parameters are set, since afterwards both sides would be equal and
    // the mute would never happen.
    const bool engineChanged = m_engine.reverb().getParams().zitamode != m_config.reverb->zitamode;
    applyReverbParams(m_config.reverb, m_engine);
    if (engineChanged) m_engine.reverb().mute();
}

void applyReverbParams(const ReverbParams& stored, QuilAudio::AudioMixEngine& engine) {
    QuilAudio::ReverbParams reverb;
    reverb.active = stored.active;
    reverb.roomsize = stored.room_size;
    reverb.damping = stored.damping;
    reverb.width = stored.width;
    reverb.predelay = stored.predelay;
    reverb.zitamode = stored.zitamode;
    // These three are fixed rather than stored: the reverb returns only the wet signal, which
    // leaves the amount to the reverb send.
    reverb.dry = 0.0f;
    reverb.wet = 1.0f;
    reverb.mix = 1.0f;
    engine.reverb().setParams(reverb);
}

// Level and pan go ahead of the switch, so that an input which becomes audible does so with its
// stored values.
void SoundsApplier::sessionReady() {
    m_sessionReady = true;
    applyMonitorLevel();
    applyMonitorPan();
    applyMonitoring();
    applyPlaybackLevel();
}

// Any one change sends the five values together, so one method serves the start and every vibrato
// callback.
void SoundsApplier::applyVibrato() {
    const OVConfig& c = m_config;
    m_renderer.setAutoVibratoEnabled(c.autovib_enabled);
    m_renderer.setAutoVibratoDepth(c.autovib_depth);
    m_renderer.setAutoVibratoRate(c.autovib_rate);
    m_renderer.setAutoVibratoOnsetDelay(c.autovib_onset_delay);
    m_renderer.autoVibratoRateAuto = c.autovib_rate_auto;
}

void SoundsApplier::applyMonitorLevel() { m_session.setInputMonitoringLevel(m_config.inputmon_level); }

void SoundsApplier::applyMonitorPan() { m_engine.inputMonitorPan = m_config.inputmon_pan; }

// The session decides whether the input is really heard (only through headphones) and sizes the buffer for it.
void SoundsApplier::applyMonitoring() { m_session.setInputMonitoringEnabled(m_config.inputmon_enabled); }

// The playback level is kept within what the mixer offers: a stored level above it is brought down and stored.
void SoundsApplier::applyPlaybackLevel() { m_mix.adjustPlaybackVolume(m_config.fileplayback_level); }

}  // namespace ov
