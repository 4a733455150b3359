/*
 * Renders a metronome and a drone sequencer block by block on one thread, and expects no
 * allocation, free or lock to be counted while they render. Three items full of layers, tempo
 * segments and drone notes are looped as a sequence, with counting voices and random sounds on
 * top. Every 50th block, settings, tempo, position and drone sequence are changed before the
 * guarded scope opens, so the work of the setters stays outside it. Inside the scope, the span the
 * metronome reports for its block drives the drones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/RealtimeGuard.h"

namespace QuilAudio::test {
namespace {

std::shared_ptr<const VoiceSampleSet> impulseVoice() {
    auto v = std::make_shared<VoiceSampleSet>();
    for (auto& bank : v->numbers)
        for (auto& n : bank) {
            // With 500 of the 600 frames before the onset, the lead-in is longer than every block
            // size used below except 4096.
            n.frames.assign(600, 0.1f);
            n.onset = 500;  // a lead-in that starts blocks ahead of its beat
        }
    for (auto& c : v->cues)
        c.frames = {0.1f};
    return v;
}

// `beats` must be at least 3 for the accent on zero-based beat 2 to lie inside the bar; the calls
// pass 3, 4 and 7.
MetronomeSequenceItem busyItem(double tempo, int beats) {
    MetronomeSequenceItem item;
    item.mTempo = tempo;
    MetronomeBeatLayer l;
    l.beatsPerBar = beats;
    l.pulsesPerBeat = 3;
    l.accentBeats = {0, 2};
    l.silentPulses = {1};
    l.barCount = 2;
    MetronomeBeatLayer p;
    p.beatsPerBar = 5;
    p.pulsesPerBeat = 2;
    item.mLayers = {l, l};
    item.mPolyLayers = {p, p};
    item.mUsePolyBeat = item.mUsePolySubdiv = true;
    item.mTempoSegments = {{1, 0, 8, 0, tempo, tempo * 1.5, 0.0}, {5, 12, 4, 0, 0.0, 0.0, -10.0}};
    item.mDroneActive = true;
    item.mDrone.addEvent({0, 0.0}, DroneNote{60.0f, 2.0}, beats, false, false);
    item.mUseTimeLimit = true;
    item.mTimeLimit = 7.0;
    return item;
}

// Hands out voice numbers 0 to 7 in turn, the ninth note getting 0 again, and allocates nothing
// itself, so it adds nothing to the counts.
struct NullSink final : DroneNoteSink {
    int droneNoteOn(float, float, int) override { return voices++ % 8; }
    void droneNoteOff(int, int) override {}
    int voices = 0;
};

// The render callback of the metronome and of the drones neither allocates, frees nor blocks, while everything they
// play from is changed between blocks: settings, items, sequences, sounds.
TEST(MetronomeRealtime, RenderNeverAllocates) {
    const double rate = 48000.0;
    Metronome m;
    DroneSequencer drones;
    NullSink sink;
    for (int slot = 0; slot < 6; ++slot)
        m.loadClickSampleSet(impulseClicks(0.2f + 0.1f * slot), slot);
    m.loadCountSampleSet(impulseVoice());
    m.loadCueSampleSet(impulseVoice());
    m.setRandomSoundCount(6);
    m.setRandomSoundOptions(true, true, false, false);
    m.setBarSilence(2, 3, 2, 1, 1);
    m.setRandomBeatSilence(true, true, 0.3f);
    m.setCountInBeatList({-201, -2, -503, -4});
    m.setCountBeatList({101, 2, 3, 4, 505});
    m.update([](MetronomeSettings& s) {
        s.countInEnabled = true;
        s.countEnabled = true;
        s.countInEachPreset = true;
    });
    setItems(m, {busyItem(100, 4), busyItem(140, 3), busyItem(80, 7)});
    m.setSequenceLoopStart(1);
    m.setSequenceActive(true);
    m.start();

    std::vector<float> l(4096), r(4096);
    // No size may exceed the 4096 frames that `l` and `r` hold.
    const int sizes[] = {256, 1, 127, 4096, 333, 64};
    double host = 0.0;
    ov::test::resetRealtimeViolations();
    for (int block = 0; block < 4000; ++block) {
        const int n = sizes[block % 6];
        if (block % 50 == 0) {
            m.setTempo(60.0 + block % 120);
            // Blocks 0, 50 and 100 select items 0, 2 and 1, so each item gets its turn.
            m.setSequenceIndex(block % 3, block % 100 == 0);
            drones.setSequence(busyItem(90, 4).mDrone);
            m.setGain(block % 100 == 0, 0.8f);
            m.update([&](MetronomeSettings& s) {
                s.pulseMode = block % 200 < 100;
                s.countInMode = block % 150 < 50 ? 0 : 2;
                s.countInEighths = 6;
                s.countInBars = 2;
                s.countInUseBarCount = true;
            });
            m.setCountBeatList({1, 2, 3, 4, 5, 6, 7, 8});
            m.setCountStartBeat(block / 10);
        }
        {
            ov::test::RealtimeScope audioThread;
            m.render(l.data(), r.data(), n, {rate, host});
            // Read after `render`, so that the drones cover the same beats as the block just
            // played.
            const auto& span = m.lastBlockSpan();
            if (span.running && span.item) {
                drones.renderSequence(span.item->mDrone, span.fromItemBeat, span.toItemBeat, span.beatsPerBar, n, sink);
            }
            drones.render(block * 0.1, block * 0.1 + 0.1, 4, n, sink);
            (void)m.displayState();
        }
        host += n / rate;
    }
    const auto v = ov::test::realtimeViolations();
    EXPECT_EQ(v.allocations, 0u);
    EXPECT_EQ(v.frees, 0u);
    EXPECT_EQ(v.locks, 0u);
    // Guards against an empty pass: a metronome that never ran would also leave the three counts
    // at zero.
    EXPECT_GT(m.displayState().beatIndex, 100);
}

}  // namespace
}  // namespace QuilAudio::test
