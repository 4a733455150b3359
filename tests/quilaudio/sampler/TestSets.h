#pragma once

#include <cmath>
#include <memory>
#include <numbers>

#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio::test {

/// A one-sample set in memory: a sine of `hz` whose loop holds whole periods (one second at `rate`, integer
/// hz), or a one-shot of `seconds` when not looping.
inline std::shared_ptr<const SampleSet> sineSet(double hz = 440.0, bool looping = true, double seconds = 1.0,
                                                double rate = 48000.0) {
    auto set = std::make_shared<SampleSet>();
    set->name = "Test Sine";
    set->category = "Instrument";
    set->looping = looping;
    Sample s;
    s.name = "sine";
    s.rootNote = 69.0 + 12.0 * std::log2(hz / 440.0);
    s.sampleRate = rate;
    s.frames = static_cast<std::int64_t>(seconds * rate);
    s.loopStart = looping ? 0 : -1;
    s.data.assign(static_cast<std::size_t>(s.frames + 2 * Sample::kPad), 0.0f);
    for (std::int64_t i = 0; i < s.frames; ++i)
        s.data[static_cast<std::size_t>(i + Sample::kPad)] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    if (looping)
        for (int i = 0; i < Sample::kPad; ++i)
            s.data[static_cast<std::size_t>(Sample::kPad + s.frames + i)] =
                s.data[static_cast<std::size_t>(Sample::kPad + i)];
    set->samples.push_back(std::move(s));
    return set;
}

}  // namespace QuilAudio::test
