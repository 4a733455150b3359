#pragma once

#include "base/Atomics.h"
#include "quilaudio/engine/EngineStages.h"

namespace QuilAudio {

class AudioTuner;

/// Feeds one pitch detector from the engine's callbacks. A reset asked for on the audio thread restarts the
/// track at once; emptying it takes the detector's lock, so that part waits for service() on a control thread.
class AudioTunerFeed final : public PitchFeed {
public:
    explicit AudioTunerFeed(AudioTuner& tuner) : m_tuner(tuner) {}

    // PitchFeed, audio thread
    void feedSamples(const float* samples, int frames, const EngineBlock& block) noexcept override;
    void resetPitchTrack(bool clear) noexcept override;

    /// Control thread: empties the track when a reset asked for it.
    void service();
    AudioTuner& tuner() const { return m_tuner; }

private:
    AudioTuner& m_tuner;
    ov::Relaxed<bool> m_clearPending{false};
};

}  // namespace QuilAudio
