#include "app/DroneController.h"

#include <cmath>

#include "app/MetronomeController.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"

namespace ov {
namespace {

constexpr int kSemitones = 12;

int pitchClass(int key) { return ((key % kSemitones) + kSemitones) % kSemitones; }

}  // namespace

DroneController::DroneController(QuilAudio::AudioMixEngine& engine, OVConfig& config, MetronomeController& metronome,
                                 DroneKeyHooks hooks)
    : m_engine(engine), m_config(config), m_metronome(metronome), m_hooks(std::move(hooks)) {}

void DroneController::setCurrentDroneSeqGroup(int index) { m_config.setCurrentDroneGroupIndex(index); }

void DroneController::setDroneSequenceActive(bool on) {
    m_config.drone_sequence_active = on;
    m_engine.setDroneSequenceActive(on);
}

void DroneController::setDroneSequencerFromCurrent(bool generated) {
    if (m_metronome.isMetronomeSequenceActive()) {
        m_metronome.updateMetronomeSequenceItems(m_engine.metronome().displayState().sequenceIndex, 1);
        return;
    }
    m_config.droneSequencePreset.generated_from_settings = generated;
    m_engine.droneSequencer().setSequence(m_config.droneSequencePreset.sequence);
}

// The configuration's key is a note; a sequence's key is a pitch class, taken over in the note's own octave.
bool DroneController::takeKey(int key, bool sharp) {
    const int note = int(std::lround(m_config.key_note));
    const int pc = pitchClass(key);
    bool changed = false;
    if (pitchClass(note) != pc) {
        m_config.key_note = float(note - pitchClass(note) + pc);
        changed = true;
    }
    if (m_config.key_note_sharp != sharp) {
        m_config.key_note_sharp = sharp;
        changed = true;
    }
    return changed;
}

bool DroneController::updateKeyFromCurrentSequence() {
    if (!m_engine.droneSequenceActive.load() || !m_engine.metronome().isRunning()) return false;
    const QuilAudio::DroneSequencerState s = m_engine.droneSequencer().state();
    bool changed = takeKey(s.key, s.sharp);
    if (m_config.use_custom_temperament != s.temperament || m_config.key_note_minor != s.minor) {
        m_config.use_custom_temperament = s.temperament;
        m_config.key_note_minor = s.minor;
        changed = true;
    }
    if (changed && m_hooks.keyChanged) m_hooks.keyChanged();
    return changed;
}

void DroneController::setKeyFromCurrentSequencePos() {
    if (m_engine.metronome().isRunning()) return;
    QuilAudio::DroneKey key;
    const double beatsPerBar = MeterSubdivInfo::getBeatsPerBarForMeterCode(m_config.metro_meter_code);
    QuilAudio::DroneNotePos pos;
    pos.beat = m_config.drone_edit_position;
    if (!m_config.droneSequencePreset.sequence.getKeyAt(pos, beatsPerBar, key)) return;
    bool changed = takeKey(key.key, key.sharp);
    const auto mode = key.temperamentOverride();
    if (mode != QuilAudio::TemperamentOverride::None) {
        const bool custom = mode == QuilAudio::TemperamentOverride::CustomTemperament;
        changed = changed || m_config.use_custom_temperament != custom;
        m_config.use_custom_temperament = custom;
    }
    if (changed && m_hooks.keyChanged) m_hooks.keyChanged();
}

bool DroneController::changeKeyNoteForPreset(const QuilAudio::DroneSequence& sequence) {
    QuilAudio::DroneKey key;
    const double beatsPerBar = MeterSubdivInfo::getBeatsPerBarForMeterCode(m_config.metro_meter_code);
    if (!sequence.getKeyAt(QuilAudio::DroneNotePos{}, beatsPerBar, key)) return false;
    const bool changed = takeKey(key.key, key.sharp);
    const auto mode = key.temperamentOverride();
    if (mode != QuilAudio::TemperamentOverride::None && m_hooks.setUseCustomTemperament)
        m_hooks.setUseCustomTemperament(mode == QuilAudio::TemperamentOverride::CustomTemperament);
    if ((changed || mode != QuilAudio::TemperamentOverride::None) && m_hooks.keyChanged) m_hooks.keyChanged();
    return mode != QuilAudio::TemperamentOverride::None;
}

}  // namespace ov
