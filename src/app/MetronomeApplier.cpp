/*
 * Listens to the stored metronome settings and passes each change on. Gain, pan and the two
 * switches go straight to the metronome, while working values other than the tempo only mark a
 * rebuild as pending, which runs when the surrounding SettingBatch settles. m_pending and m_when
 * carry the group's state from its first write to that rebuild.
 */
#include "app/MetronomeApplier.h"

#include <algorithm>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

MetronomeApplier::MetronomeApplier(OVConfig& config, SessionState& session, QuilAudio::Metronome& metronome,
                                   MetronomeController& controller)
    : m_config(config), m_metronome(metronome), m_controller(controller) {
    // A stopped metronome takes a new level at once; a running one ramps to it over its next buffer.
    m_connections.push_back(m_config.metro_gain.onChange([this] { applyGain(!m_metronome.isRunning()); }));
    m_connections.push_back(m_config.metro_pan.onChange([this] { applyPan(false); }));
    m_connections.push_back(m_config.quantize_metro_changes.onChange([this] { applySwitches(); }));
    m_connections.push_back(m_config.bodybeat_metro.onChange([this] { applySwitches(); }));

    OVConfig& c = m_config;
    m_connections.push_back(c.tempo.onChange([this] {
        if (!m_controller.writingWorkingValues()) m_controller.applyTempo();
    }));
    // Both watches share m_pending, so a batch that touches the two sets still makes one rebuild.
    m_watches.emplace_back([this] { workingValueWritten(); }, c.metro_meter_code, c.metro_subdiv_code, c.metro_notebase,
                           c.metro_beat_scale, session.beatsOnly, session.topCount, c.beatmask, c.accentmask,
                           c.voicemask, c.voiceaccentmask);
    m_watches.emplace_back([this] { workingValueWritten(); }, c.polybeat_enabled, c.polysubdiv_enabled, c.polymetercode,
                           c.polybeats_per_bar, c.polysubdiv_code, c.polybeatmask, c.polyaccentmask, c.polybeat_mix,
                           c.polysubdiv_mix, c.polybeat_mix_mode, c.polysubdiv_mix_mode);
}

// Values out of range are clamped first: 0.25 gives -0.5, 0.5 gives 0 and 1.4 gives 1.
float MetronomeApplier::enginePan(float stored) { return std::clamp(stored, 0.0f, 1.0f) * 2.0f - 1.0f; }

void MetronomeApplier::applyAll() {
    applyGain(true);
    applyPan(true);
    applySwitches();
}

void MetronomeApplier::write(When when, const std::function<void()>& edit) {
    const When outer = m_when;
    // Set before the edit, because the batch settles when its block ends and the rebuild run there
    // takes m_when. If the edit writes no working value, the earlier m_when is put back.
    m_when = when;
    {
        const SettingBatch batch;
        edit();
    }
    // Inside an outer batch the rebuild is still to come, and keeps what this write asked for.
    if (!m_pending) m_when = outer;
}

void MetronomeApplier::workingValueWritten() {
    // The controller's own writes (loading a preset, choosing a meter, following a set list) are applied by it.
    if (m_controller.writingWorkingValues() || m_pending) return;
    m_pending = true;
    SettingBatch::whenSettled(this, [this] {
        // Copied, and both members reset, before the controller is called, so that a write
        // arriving during the rebuild opens a new group instead of being swallowed by m_pending.
        const When when = m_when;
        m_pending = false;
        m_when = When::Now;
        m_controller.applyWorkingValues(when);
    });
}

void MetronomeApplier::applyGain(bool immediate) { m_metronome.setGain(immediate, m_config.metro_gain); }

void MetronomeApplier::applyPan(bool immediate) { m_metronome.setPan(immediate, enginePan(m_config.metro_pan)); }

void MetronomeApplier::applySwitches() {
    const bool atOnce = !m_config.quantize_metro_changes, pulse = m_config.bodybeat_metro;
    m_metronome.update([&](QuilAudio::MetronomeSettings& s) {
        s.applyAtOnce = atOnce;
        s.pulseMode = pulse;
    });
}

}  // namespace ov
