/*
 * Measures how much processor time Metronome::render needs, as a share of the audio it produces
 * and as the total for a simulated hour. The benchmark functions leave their figures in two
 * globals, and main reads these only after the library has run the benchmarks. The library's own
 * report shows the same share as a counter, but the exit code comes from the globals: 1 when a
 * measured block size exceeds kBlockTargetPercent. The hour's time is printed without being
 * judged.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "quilaudio/metronome/Metronome.h"

namespace {

using namespace QuilAudio;

constexpr double kBlockTargetPercent = 1.0;
std::map<int, double> g_blockPercent;  // by block size
// Negative until the hour has run, so main prints no figure for it when a filter leaves it out.
double g_hourMs = -1;

// A click of 30 ms, as the factory sets roughly are.
std::shared_ptr<const ClickSampleSet> decayingClicks(double rate) {
    auto set = std::make_shared<ClickSampleSet>();
    const int n = int(rate * 0.03);
    for (int s = 0; s < ClickSampleSet::kSoundCount; ++s) {
        auto& f = set->sounds[std::size_t(s)].frames;
        f.resize(std::size_t(n));
        // The envelope falls by a factor e every 5 ms, so the cut at 30 ms (1440 samples at 48
        // kHz) comes at exp(-6), about 0.25 % of the start.
        for (int i = 0; i < n; ++i)
            f[std::size_t(i)] = float(std::exp(-i / (rate * 0.005)) * std::sin(i * 0.3 * (s + 1)));
    }
    return set;
}

// Seven beats of 4 pulses make 28 in the main layer's bar, against 5 of 3, or 15, in the second
// layer.
void configure(Metronome& m, double rate) {
    m.loadClickSampleSet(decayingClicks(rate), 0);
    m.loadClickSampleSet(decayingClicks(rate), 1);
    MetronomeSequenceItem item;
    MetronomeBeatLayer main;
    main.beatsPerBar = 7;
    main.pulsesPerBeat = 4;
    main.accentBeats = {0, 3};
    main.barCount = 1000;
    MetronomeBeatLayer poly;
    poly.beatsPerBar = 5;
    poly.pulsesPerBeat = 3;
    item.mLayers = {main};
    item.mPolyLayers = {poly};
    item.mUsePolyBeat = item.mUsePolySubdiv = true;
    item.mTempo = 180.0;
    item.mTempoSegments = {{1, 0, 10000, 0, 180.0, 240.0, 0.0}};
    m.applyItem(item, true);
    m.start();
}

// Figure: time for one 256-frame block at 48 kHz; the block lasts 5.33 ms, and the whole mix (32 voices, both
// metronome layers, reverb) must stay under 5 % of it on average, so the metronome should take a small part of that.
void BM_MetronomeBlock(benchmark::State& state) {
    const double rate = 48000.0;
    const int frames = int(state.range(0));
    Metronome m;
    configure(m, rate);
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    double host = 0.0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        m.render(l.data(), r.data(), frames, {rate, host});
        // Moves host time on by exactly the audio rendered, so successive blocks join without a
        // gap.
        host += frames / rate;
        benchmark::DoNotOptimize(l.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double blockSeconds = frames / rate;
    // For example, 1000 blocks of 256 frames in 20 ms take 20 µs each, 0.375 % of 5333 µs.
    state.counters["pct_of_block"] = 100.0 * seconds / double(state.iterations()) / blockSeconds;
    state.counters["target_pct"] = kBlockTargetPercent;
    // The library may call this function several times with growing iteration counts; the last
    // call overwrites the earlier ones.
    g_blockPercent[frames] = state.counters["pct_of_block"];
}
BENCHMARK(BM_MetronomeBlock)->Arg(256)->Arg(127)->Arg(64);

// An hour of clicks at 97.3 bpm with subdivisions in 256-frame blocks: how long placement takes.
void BM_MetronomeHour(benchmark::State& state) {
    const double rate = 48000.0;
    std::vector<float> l(256), r(256);
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Metronome m;
        m.loadClickSampleSet(decayingClicks(rate), 0);
        m.setTempo(97.3);
        m.setSubdivision(3, 0);
        m.start();
        double host = 0.0;
        for (std::int64_t f = 0; f < std::int64_t(rate * 3600); f += 256) {
            m.render(l.data(), r.data(), 256, {rate, host});
            host += 256 / rate;
        }
        benchmark::DoNotOptimize(l.data());
    }
    g_hourMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}
// One iteration is pinned because g_hourMs holds the whole loop's time; a second would double the
// figure.
BENCHMARK(BM_MetronomeHour)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A block size that was filtered out has no entry in the map and cannot fail the run.
    bool met = true;
    for (const auto& [frames, percent] : g_blockPercent) {
        std::printf("one block of %d frames: %.3f %% of the block's time (target <= %.1f %%) %s\n", frames, percent,
                    kBlockTargetPercent, percent <= kBlockTargetPercent ? "met" : "missed");
        met = met && percent <= kBlockTargetPercent;
    }
    if (g_hourMs >= 0) std::printf("an hour of clicks placed and rendered: %.0f ms (no target)\n", g_hourMs);
    return met ? 0 : 1;
}
