#pragma once

#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/EngineStages.h"

namespace QuilAudio {

class Metronome;

/// Plugs the drone sequencer into the mix engine: each block it plays the drones that fall in the metronome's
/// coming beats, the playing item's own drone while a set list plays it, else the sequencer's sequence, on the
/// instrument renderer. Audio thread, apart from construction.
class DroneStagePlayer final : public DroneStage {
public:
    DroneStagePlayer(const Metronome& metronome, DroneSequencer& sequencer) noexcept
        : m_metronome(metronome), m_sequencer(sequencer) {}

    void renderDrones(const EngineBlock& block, SimpleSampleRenderer& renderer) noexcept override;
    void restartDrones() noexcept override;

private:
    const Metronome& m_metronome;
    DroneSequencer& m_sequencer;
    SimpleSampleRenderer* m_renderer = nullptr;  // the last one played on, for releasing at a restart
};

}  // namespace QuilAudio
