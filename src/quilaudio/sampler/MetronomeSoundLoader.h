#pragma once

#include <memory>
#include <string>

#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio {

// Loads the metronome's sounds from sample sets (the factory's or the user's), resampled to the engine's rate.
// Each word is cut to start at its onset, so that it is heard on its beat. Loader thread; null with `error` when
// the set can't be read or holds none of the sounds asked for.

/// A "Metronome" set: its "bar", "beat", "subdiv" and "accent" samples.
std::shared_ptr<const ClickSampleSet> loadClickSounds(const SampleSetInfo& info, double sampleRate, std::string& error);
/// A "MetronomeCount" set: the numbers 1..20 (sample names "1".."20") in banks 0..3.
std::shared_ptr<const VoiceSampleSet> loadCountSounds(const SampleSetInfo& info, double sampleRate, std::string& error);
/// A "MetronomeWords" set: the cue words, by the cue number in each sample's bank attribute.
std::shared_ptr<const VoiceSampleSet> loadCueSounds(const SampleSetInfo& info, double sampleRate, std::string& error);

/// Resamples mono audio (high quality). Loader thread.
std::vector<float> resampleAudio(const float* frames, std::size_t count, double fromRate, double toRate);

}  // namespace QuilAudio
