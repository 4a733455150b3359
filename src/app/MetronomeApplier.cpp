#include "app/MetronomeApplier.h"

#include <algorithm>

#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {

MetronomeApplier::MetronomeApplier(OVConfig& config, QuilAudio::Metronome& metronome)
    : m_config(config), m_metronome(metronome) {
    // A stopped metronome takes a new level at once; a running one ramps to it over its next buffer.
    m_connections.push_back(m_config.metro_gain.onChange([this] { applyGain(!m_metronome.isRunning()); }));
    m_connections.push_back(m_config.metro_pan.onChange([this] { applyPan(false); }));
    m_connections.push_back(m_config.quantize_metro_changes.onChange([this] { applySwitches(); }));
    m_connections.push_back(m_config.bodybeat_metro.onChange([this] { applySwitches(); }));
}

float MetronomeApplier::enginePan(float stored) { return std::clamp(stored, 0.0f, 1.0f) * 2.0f - 1.0f; }

void MetronomeApplier::applyAll() {
    applyGain(true);
    applyPan(true);
    applySwitches();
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
