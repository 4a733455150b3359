// The engine's callback at 256 frames with 32 sounding voices, both metronome layers at a fast tempo with
// subdivisions, and the reverb: the average share of the buffer's time it takes, against its target.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"

using namespace QuilAudio;

namespace {

// 256 frames at 48000 Hz last about 5.33 ms, so the 5 % target allows roughly 267 us a callback.
// 4000 blocks stand for about 21.3 s of audio in each measurement.
constexpr int kFrames = 256;
constexpr double kRate = 48000.0;
constexpr double kTargetPercent = 5.0;
constexpr int kBlocks = 4000;

std::shared_ptr<const SampleSet> harmonicSet() {
    // A rich looping tone (16 partials) per octave, like an instrument's samples.
    auto set = std::make_shared<SampleSet>();
    set->name = "Bench";
    for (int octave = 0; octave < 7; ++octave) {
        Sample s;
        // A whole number of hertz fits whole periods into the one-second sample, so the loop from
        // its end back to frame 0 has no jump.
        const int hz = 55 << octave;
        s.rootNote = 69.0 + 12.0 * std::log2(hz / 440.0);
        // The twelve-note ranges meet without gap or overlap: 55 Hz has root 33 and covers 27 to
        // 38, the next octave 39 to 50, the last ends at 110.
        s.lowNote = 33 + 12 * octave - 6;
        s.highNote = s.lowNote + 11;
        s.frames = static_cast<std::int64_t>(kRate);
        s.loopStart = 0;
        s.data.assign(static_cast<std::size_t>(s.frames + 2 * Sample::kPad), 0.0f);
        // The leading pad stays zero, while the trailing one repeats the start of the loop through
        // `i % s.frames`.
        for (std::int64_t i = 0; i < s.frames + Sample::kPad; ++i) {
            double v = 0.0;
            // The 18 kHz limit keeps partials below half the sample rate, so the top octaves get
            // fewer: 1760 Hz has 10 and 3520 Hz only 5.
            for (int h = 1; h <= 16 && h * hz < 18000; ++h)
                v += std::sin(2.0 * std::numbers::pi * h * hz * static_cast<double>(i % s.frames) / kRate) / h;
            s.data[static_cast<std::size_t>(i + Sample::kPad)] = static_cast<float>(0.2 * v);
        }
        set->samples.push_back(std::move(s));
    }
    return set;
}

}  // namespace

int main() {
    AudioMixEngine engine;
    SimpleSampleRenderer renderer;
    engine.setMixRenderer(&renderer);
    engine.setupAudio();
    renderer.loadSampleSet(harmonicSet(), 0);

    auto clicks = std::make_shared<ClickSampleSet>();
    for (auto& s : clicks->sounds) {
        s.frames.resize(4800);
        for (std::size_t i = 0; i < s.frames.size(); ++i)
            s.frames[i] = 0.5f * std::exp(-static_cast<float>(i) / 400.0f) * std::sin(0.3f * static_cast<float>(i));
    }
    engine.metronome().loadClickSampleSet(clicks, 0);
    engine.metronome().loadClickSampleSet(clicks, 1);
    engine.metronome().setTempo(240.0);
    engine.metronome().setSubdivision(4, 0);
    MetronomeBeatLayer poly;
    poly.beatsPerBar = 3;
    poly.pulsesPerBeat = 2;
    engine.metronome().setPolyLayer(poly, true);
    engine.setMetronomeEnabled(true);

    std::vector<float> in(2 * kFrames, 0.0f), out(2 * kFrames);
    ov::AudioBlockTime t;
    // The block time runs on through warm-up and all measurements, so the engine sees one
    // continuous stream.
    const auto block = [&] {
        engine.process(in.data(), 2, out.data(), 2, kFrames, t);
        t.framePosition += kFrames;
        t.hostTime += kFrames / kRate;
    };
    block();  // takes the settings and sets
    // Pitches run from 36 to 88.7 in fractional steps, all inside the range the sample set covers.
    for (int v = 0; v < SimpleSampleRenderer::kMaxVoices; ++v)
        renderer.startNote(0, false, -1, 0, 36.0 + v * 1.7, -24.0f, 1.0f, 0.0f, (v % 5 - 2) / 2.0f);
    renderer.setAutoVibratoEnabled(true);
    for (int i = 0; i < 50; ++i)
        block();

    using clock = std::chrono::steady_clock;
    // Returns wall time per block as a percentage of the buffer's duration: 53.3 us a block gives
    // 1 %.
    const auto measure = [&] {
        const auto start = clock::now();
        for (int i = 0; i < kBlocks; ++i)
            block();
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        return 100.0 * (seconds / kBlocks) / (kFrames / kRate);
    };
    const double percent = measure();
    // Where the time goes: each part switched off in turn.
    renderer.silenced = true;
    const double withoutVoices = measure();
    renderer.silenced = false;
    engine.reverb().setActive(false);
    block();
    const double withoutReverb = measure();
    // Each part is switched back on before the next goes off, so every difference from `percent`
    // belongs to one part alone.
    engine.reverb().setActive(true);
    engine.setMetronomeEnabled(false);
    const double withoutMetronome = measure();
    std::printf("  voices %.2f %%, reverb %.2f %%, metronome %.2f %%, the rest %.2f %%\n", percent - withoutVoices,
                percent - withoutReverb, percent - withoutMetronome,
                percent - (percent - withoutVoices) - (percent - withoutReverb) - (percent - withoutMetronome));
    const double seconds = percent / 100.0 * (kFrames / kRate) * kBlocks;
    // Counted after the last measurement, so the printed number shows how many voices lasted
    // through the whole run.
    int sounding = 0;
    for (int v = 0; v < SimpleSampleRenderer::kMaxVoices; ++v)
        sounding += renderer.isVoiceActive(v);
    std::printf(
        "engine callback, %d frames at %.0f Hz, %d voices, metronome with polyrhythm, reverb: %.2f %% of the "
        "buffer's time on average (%.1f us a block) (target <= %.1f %%) %s\n",
        kFrames, kRate, sounding, percent, 1e6 * seconds / kBlocks, kTargetPercent,
        percent <= kTargetPercent ? "met" : "missed");
    // Only the full-load figure decides the exit code; the breakdown is for information.
    return percent <= kTargetPercent ? 0 : 1;
}
