/*
 * Copies named samples out of a loaded set into new sound sets, ready to play at one rate. The
 * three builders look samples up by name and pass each hit through the same conversion, which
 * resamples it and bakes in its gain. They differ in how names map to slots and in what stands in
 * for a missing sample.
 */
#include "quilaudio/metronome/MetronomeSounds.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio {

namespace {

/// The sample's sound at `rate`, with its gain applied and its onset in frames of that rate.
ClickSample convert(const Sample& s, double rate) {
    ClickSample out;
    // An empty result counts as a missing sound, so the click set can fall back to another.
    if (s.frames <= 0 || s.data.empty()) return out;
    const float* in = s.frame0();
    const auto n = static_cast<std::size_t>(s.frames);
    // A sample without a rate counts as already at the target, which also keeps the divisor above
    // zero.
    const double from = s.sampleRate > 0.0 ? s.sampleRate : rate;
    if (std::abs(from - rate) < 1e-6) {
        out.frames.assign(in, in + n);
    } else {
        // 44100 frames going from 44100 to 48000 Hz get 48016 slots; the count soxr reports then
        // trims the spare ones.
        out.frames.resize(static_cast<std::size_t>(std::ceil(double(n) * rate / from)) + 16);
        std::size_t done = 0;
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        if (soxr_oneshot(from, rate, 1, in, n, nullptr, out.frames.data(), out.frames.size(), &done, nullptr, &q,
                         nullptr)) {
            out.frames.clear();
            return out;
        }
        out.frames.resize(done);
    }
    for (float& v : out.frames)
        v = std::isfinite(v) ? v * s.gain : 0.0f;
    // The onset moves by the same ratio: frame 441 at 44100 Hz becomes 480 at 48000 Hz.
    out.onset = int(std::lround(double(s.onset) * rate / from));
    return out;
}

}  // namespace

std::shared_ptr<const ClickSampleSet> clickSetFrom(const SampleSet& set, double sampleRate) {
    auto out = std::make_shared<ClickSampleSet>();
    out->name = set.name;
    // A name's position is its slot index, so "beat" must stay at ClickSampleSet::Beat.
    const char* names[ClickSampleSet::kSoundCount] = {"bar", "beat", "subdiv", "accent"};
    for (int i = 0; i < ClickSampleSet::kSoundCount; ++i)
        if (const Sample* s = set.find(names[i])) out->sounds[std::size_t(i)] = convert(*s, sampleRate);
    if (out->sounds[ClickSampleSet::Beat].empty()) {
        // A set without a beat sound plays its first sound for the beat.
        for (const auto& snd : out->sounds)
            if (!snd.empty()) {
                out->sounds[ClickSampleSet::Beat] = snd;
                break;
            }
    }
    if (out->empty()) return nullptr;
    return out;
}

std::shared_ptr<const VoiceSampleSet> countVoiceFrom(const SampleSet& set, double sampleRate) {
    auto out = std::make_shared<VoiceSampleSet>();
    out->name = set.name;
    bool any = false;
    for (int bank = 0; bank < VoiceSampleSet::kBanks; ++bank)
        for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n)
            if (const Sample* s = set.find(std::to_string(n), bank)) {
                // Number 7 of bank 2 lands in numbers[2][6].
                out->numbers[std::size_t(bank)][std::size_t(n - 1)] = convert(*s, sampleRate);
                any = true;
            }
    return any ? out : nullptr;
}

std::shared_ptr<const VoiceSampleSet> cueVoiceFrom(const SampleSet& set, double sampleRate) {
    auto out = std::make_shared<VoiceSampleSet>();
    out->name = set.name;
    bool any = false;
    for (int c = 0; c < VoiceSampleSet::kCueWords; ++c) {
        std::string word;
        cueWordName(c, word);
        // The cue's index doubles as the bank: cue 3 is sought in bank 3, then in bank 0.
        const Sample* s = set.find(word, c);
        if (!s) s = set.find(word, 0);
        if (s) {
            out->cues[std::size_t(c)] = convert(*s, sampleRate);
            any = true;
        }
    }
    return any ? out : nullptr;
}

}  // namespace QuilAudio
