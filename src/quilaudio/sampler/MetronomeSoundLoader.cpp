/*
 * Builds the metronome's sound tables from sample sets. Each loader reads a whole set through
 * SampleSet::load, picks its samples by name or bank, and sends each one through toClick, which
 * cuts, resamples and scales it into frames of its own. The set itself is dropped when the loader
 * returns. One matching sample is enough for success: slots without a sample keep their default
 * state, and only a table with no match at all becomes null with an error.
 */
#include "quilaudio/sampler/MetronomeSoundLoader.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {

constexpr double kFadeInSeconds = 0.001;

/// The sample's sound from its onset on, at `rate`, with a short fade-in where it was cut.
ClickSample toClick(const Sample& s, double rate) {
    ClickSample out;
    // The clamp keeps the subtraction below from wrapping around: an onset equal to the frame
    // count gives zero frames and so an empty sound.
    const auto onset = static_cast<std::size_t>(std::clamp<std::int64_t>(s.onset, 0, s.frames));
    const float* from = s.frame0() + onset;
    const auto count = static_cast<std::size_t>(s.frames) - onset;
    out.frames = resampleAudio(from, count, s.sampleRate, rate);
    // The gain goes into the frames themselves, so whoever plays the click needs nothing more from
    // the sample.
    for (float& v : out.frames)
        v *= s.gain;
    // A cut inside the sound can start at a non-zero value, which would be heard as a tick. With
    // onset 0 nothing was cut, and the attack stays as recorded.
    if (onset > 0) {
        // At 48000 Hz this is 48 frames, scaled by 0, 1/48 and so on up to 47/48. A shorter sound
        // fades over its whole length, and an empty one skips the loop, so there is no division by
        // zero.
        const auto fade = std::min(out.frames.size(), static_cast<std::size_t>(kFadeInSeconds * rate));
        for (std::size_t i = 0; i < fade; ++i)
            out.frames[i] *= static_cast<float>(i) / static_cast<float>(fade);
    }
    return out;
}

}  // namespace

std::vector<float> resampleAudio(const float* frames, std::size_t count, double fromRate, double toRate) {
    if (count == 0) return {};
    // Besides equal rates, a zero or negative rate also returns a plain copy, which keeps it out
    // of the division below.
    if (fromRate == toRate || fromRate <= 0.0 || toRate <= 0.0) return std::vector<float>(frames, frames + count);
    // Room for the rounded-up length plus 16 spare frames: 441 frames from 44100 to 48000 Hz need
    // 480 and get 496. The resize after the call cuts this to what was really produced.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(count) * toRate / fromRate)) + 16);
    std::size_t done = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // soxr_oneshot returns null on success and an error text otherwise, so a true condition means
    // failure and yields an empty vector.
    if (soxr_oneshot(fromRate, toRate, 1, frames, count, nullptr, out.data(), out.size(), &done, nullptr, &quality,
                     nullptr))
        return {};
    out.resize(done);
    return out;
}

std::shared_ptr<const ClickSampleSet> loadClickSounds(const SampleSetInfo& info, double sampleRate,
                                                      std::string& error) {
    const auto set = SampleSet::load(info, error);
    if (!set) return nullptr;
    auto clicks = std::make_shared<ClickSampleSet>();
    clicks->name = info.name;
    // A name's position is its index in sounds, so reordering this list would swap the sounds.
    const char* names[ClickSampleSet::kSoundCount] = {"bar", "beat", "subdiv", "accent"};
    bool any = false;
    for (int i = 0; i < ClickSampleSet::kSoundCount; ++i) {
        if (const Sample* s = set->find(names[i])) {
            clicks->sounds[static_cast<std::size_t>(i)] = toClick(*s, sampleRate);
            any = true;
        }
    }
    if (!any) {
        error = "sample set " + info.name + " holds no click sounds";
        return nullptr;
    }
    return clicks;
}

std::shared_ptr<const VoiceSampleSet> loadCountSounds(const SampleSetInfo& info, double sampleRate,
                                                      std::string& error) {
    const auto set = SampleSet::load(info, error);
    if (!set) return nullptr;
    auto voice = std::make_shared<VoiceSampleSet>();
    voice->name = info.name;
    bool any = false;
    for (int bank = 0; bank < VoiceSampleSet::kBanks; ++bank) {
        for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
            if (const Sample* s = set->find(std::to_string(n), bank)) {
                // Numbers count from 1 and slots from 0: "1" goes to slot 0.
                voice->numbers[static_cast<std::size_t>(bank)][static_cast<std::size_t>(n - 1)] =
                    toClick(*s, sampleRate);
                any = true;
            }
        }
    }
    if (!any) {
        error = "sample set " + info.name + " holds no spoken numbers";
        return nullptr;
    }
    return voice;
}

std::shared_ptr<const VoiceSampleSet> loadCueSounds(const SampleSetInfo& info, double sampleRate, std::string& error) {
    const auto set = SampleSet::load(info, error);
    if (!set) return nullptr;
    auto voice = std::make_shared<VoiceSampleSet>();
    voice->name = info.name;
    bool any = false;
    for (const Sample& s : set->samples) {
        // The bank is used as an index below, so values outside the table are skipped first. If
        // two samples share a bank, the later one in the set wins.
        if (s.bank < 0 || s.bank >= VoiceSampleSet::kCueWords) continue;
        voice->cues[static_cast<std::size_t>(s.bank)] = toClick(s, sampleRate);
        any = true;
    }
    if (!any) {
        error = "sample set " + info.name + " holds no cue words";
        return nullptr;
    }
    return voice;
}

}  // namespace QuilAudio
