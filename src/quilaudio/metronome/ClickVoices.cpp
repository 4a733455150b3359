/*
 * Renders clicks, words and sine pulses block by block from a fixed array of voices. A play call
 * claims a voice and stores its start as a delay from the block's first frame; mix() then uses up
 * that delay and advances the voice until its sound ends. Sounds for a block therefore have to be
 * placed, with that block's start, before the block is mixed.
 */
#include "quilaudio/metronome/ClickVoices.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {

struct PulseShape {
    double seconds;
    double hertz;
    float level;
};
constexpr PulseShape kPulseShapes[ClickSampleSet::kSoundCount] = {
    {0.090, 110.0, 1.0f},   // bar
    {0.045, 110.0, 0.7f},   // beat
    {0.015, 160.0, 0.45f},  // subdivision
    {0.070, 110.0, 0.9f},   // accent
};
constexpr double kPulseAttackSeconds = 0.002;
constexpr double kPulseReleaseShare = 0.3;  // of the pulse's length, a cosine fall to silence
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// Sine at frame i under a raised-cosine rise and fall. Attack and release are divisors, so
// playPulse() keeps both at 1 or more.
float ClickVoices::Voice::pulseAt(int i) const noexcept {
    double env = 1.0;
    if (i < pulseAttack) env = 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * double(i) / pulseAttack);
    const int left = pulseFrames - i;
    if (left < pulseRelease) env *= 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * double(left) / pulseRelease);
    return float(env * std::sin(pulseStep * double(i)));
}

// Age is measured by frames played, so voices still waiting to begin are the last to be stolen.
ClickVoices::Voice& ClickVoices::freeVoice() noexcept {
    Voice* slot = &m_voices[0];
    for (auto& v : m_voices) {
        if (!v.active()) return v;
        if (v.pos > slot->pos) slot = &v;  // steal the oldest
    }
    return *slot;
}

void ClickVoices::play(const ClickSample& s, double frame, float gain, std::int64_t blockStart) noexcept {
    if (s.empty() || !(gain > 0.0f)) return;
    const int onset = std::clamp(s.onset, 0, int(s.frames.size()) - 1);
    // With the block at 1000, the beat at 1100 and an onset of 300, `at` is -200: 200 frames are
    // skipped and the onset still lands on 1100. The skip stops at the onset, so a late word loses
    // its lead-in but keeps its attack.
    const auto at = std::llround(frame) - blockStart - onset;
    const int skip = int(std::clamp<std::int64_t>(-at, 0, onset));
    Voice& v = freeVoice();
    v = Voice{};
    // The voice holds a bare pointer, so the sample must outlive its playing.
    v.sample = &s;
    v.pos = skip;
    v.delay = std::max<std::int64_t>(at, 0);
    v.beatFrame = std::llround(frame);
    v.gain = gain;
}

void ClickVoices::playPulse(ClickSampleSet::Sound sound, double frame, float gain, double sampleRate,
                            std::int64_t blockStart) noexcept {
    if (!(gain > 0.0f)) return;
    const PulseShape& shape = kPulseShapes[sound];
    Voice& v = freeVoice();
    v = Voice{};
    // At 48000 Hz a beat pulse lasts 2160 frames, with 96 of attack and 648 of release.
    v.pulseFrames = std::max(2, int(std::lround(shape.seconds * sampleRate)));
    v.pulseAttack = std::max(1, int(std::lround(kPulseAttackSeconds * sampleRate)));
    v.pulseRelease = std::max(1, int(std::lround(kPulseReleaseShare * v.pulseFrames)));
    v.pulseStep = kTwoPi * shape.hertz / sampleRate;
    v.beatFrame = std::llround(frame);
    v.delay = std::max<std::int64_t>(v.beatFrame - blockStart, 0);
    v.gain = gain * shape.level;
}

void ClickVoices::dropFrom(std::int64_t frame) noexcept {
    for (auto& v : m_voices)
        if (v.active() && v.beatFrame >= frame) v = Voice{};
}

void ClickVoices::mix(float* left, float* right, int frames, float gl, float gr) noexcept {
    for (auto& v : m_voices) {
        if (!v.active()) continue;
        // A delay of 700 in blocks of 512 leaves 188, the frame of the next block where the voice
        // begins.
        if (v.delay >= frames) {
            v.delay -= frames;  // it begins in a later block
            continue;
        }
        const int n = v.length();
        int i = int(v.delay);
        if (v.sample) {
            const auto& data = v.sample->frames;
            for (; i < frames && v.pos < n; ++i, ++v.pos) {
                const float s = data[std::size_t(v.pos)] * v.gain;
                left[i] += s * gl;
                right[i] += s * gr;
            }
        } else {
            for (; i < frames && v.pos < n; ++i, ++v.pos) {
                const float s = v.pulseAt(v.pos) * v.gain;
                left[i] += s * gl;
                right[i] += s * gr;
            }
        }
        // From the next block on the voice continues at the first frame; `pos` remembers how far
        // it has played.
        v.delay = 0;
        if (v.pos >= n) v = {};
    }
}

}  // namespace QuilAudio
