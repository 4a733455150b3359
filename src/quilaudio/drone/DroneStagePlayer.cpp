#include "quilaudio/drone/DroneStagePlayer.h"

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

namespace QuilAudio {

namespace {

/// The sequencer's notes on the renderer's instrument layer.
class RendererSink final : public DroneNoteSink {
public:
    explicit RendererSink(SimpleSampleRenderer& r) noexcept : m_renderer(r) {}
    int droneNoteOn(float note, float velocity, int offset) override {
        return m_renderer.startNoteFromAudio(note, 0.0f, velocity, 0.0f, offset);
    }
    void droneNoteOff(int voice, int offset) override { m_renderer.stopNoteFromAudio(voice, offset); }

private:
    SimpleSampleRenderer& m_renderer;
};

}  // namespace

void DroneStagePlayer::renderDrones(const EngineBlock& block, SimpleSampleRenderer& renderer) noexcept {
    m_renderer = &renderer;
    RendererSink sink(renderer);
    const MetronomeBeatSpan span = m_metronome.comingBlockSpan(block.frames);
    if (!span.running || !span.item) return;
    const MetronomeSequenceItem& item = *span.item;
    if (item.mDroneActive) {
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
        m_sequencer.releaseAll(sink);
    }
    m_sequencer.restart();
}

}  // namespace QuilAudio
