/*
 * Passes input blocks on to a pitch detector and splits a reset between an immediate restart and
 * an emptying deferred through one flag.
 */
#include "quilaudio/engine/AudioTunerFeed.h"

#include "base/Clock.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace QuilAudio {

void AudioTunerFeed::feedSamples(const float* samples, int frames, const EngineBlock& block) noexcept {
    m_tuner.pushSamples(frames, samples, block.inputHostTime);
}

void AudioTunerFeed::resetPitchTrack(bool clear) noexcept {
    m_tuner.resetPitchTrack(ov::hostTimeSeconds(), false);
    if (clear) m_clearPending.store(true);
}

void AudioTunerFeed::service() {
    // Exchange takes the flag while reading it, so repeated requests merge into one emptying.
    if (m_clearPending.exchange(false)) m_tuner.resetPitchTrack(ov::hostTimeSeconds(), true);
}

}  // namespace QuilAudio
