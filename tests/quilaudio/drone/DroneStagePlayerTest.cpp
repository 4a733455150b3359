#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quilaudio/drone/DroneStagePlayer.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/sampler/TestSets.h"

namespace QuilAudio {
namespace {

// The engine's order: the drones start their notes, then the metronome renders, then the instruments. The playing
// item's drone sounds for its beat, rests for the next, and sounds again on the repeat; a restart silences it.
TEST(DroneStagePlayer, ItemDroneSoundsAlongTheMetronome) {
    const double rate = 48000.0;
    const int frames = 256;
    SimpleSampleRenderer renderer;
    renderer.setSampleRate(rate);
    renderer.setVoiceCount(32);
    renderer.loadSampleSet(test::sineSet(), 0);

    MetronomeSequenceItem item;
    item.mTempo = 120.0;
    item.mLayers = {MetronomeBeatLayer{}};
    item.mPolyLayers = {MetronomeBeatLayer{}};
    item.mLayers[0].barCount = 100;
    item.mDroneActive = true;
    item.mDrone.pos_mode = 1;
    item.mDrone.repeat_forever = true;
    item.mDrone.addEvent({0, 0.0}, DroneNote{69.0f, 1.0}, 4, false, false);
    item.mDrone.addEvent({0, 1.0}, DroneNote{-1.0f, 1.0}, 4, false, false);  // a rest: the pass is two beats

    Metronome metronome;
    metronome.setSequenceItemCount(1);
    metronome.setSequenceItems(0, {item});
    metronome.setSequenceActive(true);
    metronome.start();
    DroneSequencer sequencer;
    DroneStagePlayer player(metronome, sequencer);

    std::vector<float> ml(frames), mr(frames), il(frames), ir(frames);
    std::vector<double> energy;  // per block
    double host = 0.0;
    auto run = [&](double seconds) {
        for (int b = 0; b < int(seconds * rate / frames); ++b) {
            EngineBlock block{frames, rate, host, host, 0.0};
            player.renderDrones(block, renderer);
            std::fill(ml.begin(), ml.end(), 0.0f);
            std::fill(mr.begin(), mr.end(), 0.0f);
            metronome.render(ml.data(), mr.data(), frames, {rate, host});
            std::fill(il.begin(), il.end(), 0.0f);
            std::fill(ir.begin(), ir.end(), 0.0f);
            renderer.render(il.data(), ir.data(), frames);
            double e = 0.0;
            for (float v : il)
                e += double(v) * v;
            energy.push_back(e / frames);
            host += frames / rate;
        }
    };
    auto level = [&](double from, double to) {
        double sum = 0.0;
        int n = 0;
        for (int b = int(from * rate / frames); b < int(to * rate / frames); ++b, ++n)
            sum += energy[std::size_t(b)];
        return n ? sum / n : 0.0;
    };
    run(1.5);
    EXPECT_GT(level(0.1, 0.4), 1e-3);    // the note, on the first beat
    EXPECT_LT(level(0.85, 0.98), 1e-6);  // released during the rest
    EXPECT_GT(level(1.1, 1.4), 1e-3);    // the repeat
    player.restartDrones();
    metronome.stop();
    run(1.0);
    EXPECT_LT(level(2.2, 2.45), 1e-6);
}

}  // namespace
}  // namespace QuilAudio
