// The exercise builders at their largest: a chromatic scale over seven octaves with the Galamian turn, every note
// against the root and played eight times, revolving over every degree of four octaves, in six note lengths,
// written out a hundred times for transposition; the build stops at its size limit. Target: under 20 ms.

#include <benchmark/benchmark.h>

#include "model/DroneSequencePreset.h"
#include "model/ExerciseBuilder.h"

namespace {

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
    for (auto _ : state) {
        p.buildScaleExercise(true, longest);
        benchmark::DoNotOptimize(p.sequence.events.size());
    }
    state.counters["events"] = double(p.sequence.events.size());
    state.counters["target_ms"] = 20.0;
}
BENCHMARK(BM_LongestScaleExercise)->Unit(benchmark::kMillisecond);

void BM_LongestLipSlurs(benchmark::State& state) {
    ov::DroneSequencePreset p = longestExercise();
    for (int i = 0; i < 64; ++i)
        p.autoScale.HarmonicSeriesList.push_back(i % 2 ? 15 : 0);
    for (int k = 0; k < 128; ++k)
        p.autoScale.HarmonicSeriesStartKeys.push_back(k);
    for (auto _ : state) {
        p.buildHarmonicSeriesExercise(true, 6);
        benchmark::DoNotOptimize(p.sequence.events.size());
    }
    state.counters["events"] = double(p.sequence.events.size());
    state.counters["target_ms"] = 20.0;
}
BENCHMARK(BM_LongestLipSlurs)->Unit(benchmark::kMillisecond);

}  // namespace
