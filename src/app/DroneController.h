#pragma once

#include <functional>

namespace QuilAudio {
class AudioMixEngine;
struct DroneSequence;
}  // namespace QuilAudio

namespace ov {

class OVConfig;
class MetronomeController;

/// What a key taken from a drone sequence asks of the tuning: both detectors and the reference follow the
/// configuration's key and temperament. Wired to the tuning collaborator.
struct DroneKeyHooks {
    std::function<void()> keyChanged;
    std::function<void(bool)> setUseCustomTemperament;
};

/// The control of the drone sequencer: the stand-alone exercise, the drone-sequence switch, and the tuner's key
/// following the key changes written into a sequence. Main thread only.
class DroneController {
public:
    DroneController(QuilAudio::AudioMixEngine& engine, OVConfig& config, MetronomeController& metronome,
                    DroneKeyHooks hooks = {});

    /// Stores the exercise group when the index is inside the list.
    void setCurrentDroneSeqGroup(int index);
    void setDroneSequenceActive(bool on);
    /// Loads the stand-alone exercise into the sequencer; while a preset sequence plays only its current item is
    /// rebuilt instead.
    void setDroneSequencerFromCurrent(bool generated);
    /// Takes over the key of the playing sequence (only while drones and the metronome play). True when the key
    /// or temperament changed.
    bool updateKeyFromCurrentSequence();
    /// Takes the key at the exercise editor's cursor, while the metronome is stopped.
    void setKeyFromCurrentSequencePos();
    /// Takes the key at the start of a sequence. True when that key carries a temperament choice.
    bool changeKeyNoteForPreset(const QuilAudio::DroneSequence& sequence);

private:
    /// Applies a key to the configuration; true when anything changed.
    bool takeKey(int key, bool sharp);

    QuilAudio::AudioMixEngine& m_engine;
    OVConfig& m_config;
    MetronomeController& m_metronome;
    DroneKeyHooks m_hooks;
};

}  // namespace ov
