/*
 * Maps each audio block to metronome beats and has the sequencer play them through a temporary
 * sink on the sampler. An item's active drone brings its own sequence and level; otherwise the
 * sequencer's sequence plays at 0 dB. The last renderer is kept so that a restart can release
 * notes between blocks.
 */
#include "quilaudio/drone/DroneStagePlayer.h"

#include <algorithm>
#include <cmath>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace QuilAudio {

namespace {

constexpr float kSilentDb = -90.0f;
constexpr float kSilentGain = 3.16e-5f;  // −90 dB

/// The sequencer's notes on the renderer's instrument layer.
class RendererSink final : public DroneNoteSink {
public:
    explicit RendererSink(SimpleSampleRenderer& r, float levelDb = 0.0f) noexcept : m_renderer(r), m_levelDb(levelDb) {}
    int droneNoteOn(float note, float velocity, int offset) override {
        return m_renderer.startNoteFromAudio(note, m_levelDb, velocity, 0.0f, offset);
    }
    void droneNoteOff(int voice, int offset) override { m_renderer.stopNoteFromAudio(voice, offset); }

private:
    SimpleSampleRenderer& m_renderer;
    float m_levelDb;
};

/// The item's drone level (linear) in dB; silence below −90 dB.
float droneLevelDb(float gain) {
    // Zero and negative gains must leave before the logarithm; a gain of 0.5 gives about −6 dB.
    if (!std::isfinite(gain) || gain <= kSilentGain) return kSilentDb;
    return std::max(kSilentDb, 20.0f * std::log10(gain));
}

}  // namespace

void DroneStagePlayer::renderDrones(const EngineBlock& block, SimpleSampleRenderer& renderer) noexcept {
    m_renderer = &renderer;
    const MetronomeBeatSpan span = m_metronome.comingBlockSpan(block.frames);
    if (!span.running || !span.item) return;
    const MetronomeSequenceItem& item = *span.item;
    RendererSink sink(renderer, item.mDroneActive ? droneLevelDb(item.mDroneVolume) : 0.0f);
    if (item.mDroneActive) {
        // 0 makes the sequencer repeat by the sequence's own length; 4 would start passes at beats
        // 0, 4, 8.
        const double loop = item.mDroneRepeatBar ? item.mDroneRepeatBeats : 0.0;
        m_sequencer.renderSequence(item.mDrone, span.fromItemBeat, span.toItemBeat, span.beatsPerBar, block.frames,
                                   sink, loop);
    } else {
        m_sequencer.render(span.fromItemBeat, span.toItemBeat, span.beatsPerBar, block.frames, sink);
    }
}

void DroneStagePlayer::restartDrones() noexcept {
    if (m_renderer) {
        RendererSink sink(*m_renderer);
        // Released now because the sequencer takes a restart only at its next render, which
        // doesn't come while the metronome is stopped.
        m_sequencer.releaseAll(sink);
    }
    m_sequencer.restart();
}

}  // namespace QuilAudio
