#pragma once

#include <vector>

#include "model/Setting.h"

namespace QuilAudio {
class Metronome;
}

namespace ov {

class OVConfig;

/// The stored metronome settings that the engine's metronome has a control for, turned into its calls: the level
/// and pan of the mixer's metronome strip and the volume bar, changes at the next bar line, and the pulse mode.
/// Each change is applied as it is written; the whole state once at the launch, once the engine runs. The working
/// values (tempo, meter, subdivision, masks, the polyrhythm layer) become an item in `MetronomeController`, and
/// the set list's own options go with its group. Main thread only.
class MetronomeApplier {
public:
    MetronomeApplier(OVConfig& config, QuilAudio::Metronome& metronome);
    MetronomeApplier(const MetronomeApplier&) = delete;
    MetronomeApplier& operator=(const MetronomeApplier&) = delete;

    /// Every setting at once, without ramps (the engine has just started).
    void applyAll();

    /// The metronome's pan, −1 (left) to 1 (right), for a stored pan of 0 (left) to 1 (right).
    static float enginePan(float stored);

private:
    void applyGain(bool immediate);
    void applyPan(bool immediate);
    void applySwitches();

    OVConfig& m_config;
    QuilAudio::Metronome& m_metronome;
    std::vector<SettingConnection> m_connections;
};

}  // namespace ov
