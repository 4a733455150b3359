#pragma once

#include <memory>

#include "quilaudio/metronome/ClickSampleSet.h"

namespace QuilAudio {

class SampleSet;

/// Turns loaded factory or user sample sets into what the metronome plays, at the engine's sample rate (resampled
/// when the set was made at another). Control or loader thread. Null when the set holds nothing usable.

/// A "Metronome" set: samples named "bar", "beat", "subdiv" and "accent".
std::shared_ptr<const ClickSampleSet> clickSetFrom(const SampleSet& set, double sampleRate);
/// A "MetronomeCount" voice: samples named "1" to "20" in banks 0 to 3.
std::shared_ptr<const VoiceSampleSet> countVoiceFrom(const SampleSet& set, double sampleRate);
/// A "MetronomeWords" set: the 13 cue words, by name.
std::shared_ptr<const VoiceSampleSet> cueVoiceFrom(const SampleSet& set, double sampleRate);

}  // namespace QuilAudio
