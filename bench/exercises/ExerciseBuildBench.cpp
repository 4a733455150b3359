// The exercise builders at their largest: a chromatic scale over seven octaves with the Galamian turn, every note
// against the root and played eight times, revolving over every degree of four octaves, in six note lengths,
// written out a hundred times for transposition; the build stops at its size limit. Target: under 20 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"

namespace {

constexpr double kTargetMs = 20.0;
std::map<std::string, double> g_meanMs;  // each build's mean time over the run that the library kept last

/// Runs `build` for every iteration of `state` and keeps its mean time for the summary.
template <typename Build>
void timeBuilds(benchmark::State& state, const char* what, ov::DroneSequencePreset& p, Build build) {
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        build();
        benchmark::DoNotOptimize(p.sequence.events.size());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    g_meanMs[what + std::string(" (") + std::to_string(p.sequence.events.size()) + " events)"] =
        ms / double(state.iterations());
    state.counters["events"] = double(p.sequence.events.size());
    state.counters["target_ms"] = kTargetMs;
}

ov::DroneSequencePreset longestExercise() {
    ov::DroneSequencePreset p;
    ov::AutoScaleSettings& s = p.autoScale;
    s.scale = QuilAudio::ScaleInfo::fromSemitones("Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    s.octaves = 7;
    p.root_octave = 1;
    s.galamian_turnaround = true;
    s.return_to_root = true;
    s.double_len_tonic = true;
    s.repeat_note = 8;
    s.incr_degree = 1;
    p.incr_octlimit = 4;
    s.NoteLengthList = {556, 6, 5, 4, 3, 2};
    s.first_note_length_id = 0;
    s.last_note_length_id = 0;
    s.end_rest_beats = 8.0f;
    s.pad_rests_bar = true;
    p.enable_drones = true;
    p.DroneIntervalList = {0, -12, 12, 7, -5};
    p.sequence.auto_trans_mode = 3;
    p.sequence.auto_trans_repeat = 100;
    return p;
}

void BM_LongestScaleExercise(benchmark::State& state) {
    ov::DroneSequencePreset p = longestExercise();
    const int longest = ov::longestNoteLength(p.autoScale);
    timeBuilds(state, "the longest scale exercise", p, [&] { p.buildScaleExercise(true, longest); });
}
BENCHMARK(BM_LongestScaleExercise)->Unit(benchmark::kMillisecond);

void BM_LongestLipSlurs(benchmark::State& state) {
    ov::DroneSequencePreset p = longestExercise();
    for (int i = 0; i < 64; ++i)
        p.autoScale.HarmonicSeriesList.push_back(i % 2 ? 15 : 0);
    for (int k = 0; k < 128; ++k)
        p.autoScale.HarmonicSeriesStartKeys.push_back(k);
    timeBuilds(state, "the longest lip slurs", p, [&] { p.buildHarmonicSeriesExercise(true, 6); });
}
BENCHMARK(BM_LongestLipSlurs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true;
    for (const auto& [what, ms] : g_meanMs) {
        std::printf("%s built: %.2f ms (target < %.0f ms) %s\n", what.c_str(), ms, kTargetMs,
                    ms < kTargetMs ? "met" : "missed");
        met = met && ms < kTargetMs;
    }
    return met ? 0 : 1;
}
