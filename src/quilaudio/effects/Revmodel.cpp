/*
 * A reverb that feeds its input through a predelay into one of two delay networks and adds the
 * result to the caller's output. The control side edits m_params and publishes a complete, clamped
 * copy; the audio thread takes it into m_live at the start of atRest() or process(), so settings
 * hold for a whole block. Coefficients are worked out anew from m_live in each block that is
 * processed. After a long enough quiet stretch the lines are emptied and process() returns early
 * until sound arrives.
 */
#include "quilaudio/effects/Revmodel.h"

#include <algorithm>
#include <cmath>

namespace QuilAudio {

namespace {

// Delay lengths in frames at 44.1 kHz, scaled to the running rate. Mutually prime, spread over 30 to 110 ms
// for the network; the comb and all-pass lengths give a smooth, uncoloured tail.
constexpr int kFdnLengths[8] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2777};
constexpr int kCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLengths[4] = {556, 441, 341, 225};
// Extra length of the right channel's combs and all-passes. Both channels get the same mono input,
// so this difference is what makes their tails differ.
constexpr int kStereoSpread = 23;
constexpr float kAllpassFeedback = 0.5f;
constexpr float kInputGain = 0.015f;   // keeps the combs' sum near unity
constexpr float kSilentInput = 1e-9f;  // below any real signal: the send of nothing playing is exactly 0
constexpr float kInaudible = 1e-6f;    // -120 dB of full scale
constexpr float kFdnInputGain = 0.25f;

// At 48 kHz, 1433 frames become 1560. The minimum of one keeps a line from being empty, since the
// networks index the buffer without checking.
std::size_t scaled(int frames, double rate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(frames * rate / 44100.0)));
}

// std::clamp would let a NaN through, so the finite test comes first. An infinity also takes the
// fallback, not the nearer bound.
float sane(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// The fallbacks equal the defaults in ReverbParams; the two switches pass unchanged.
ReverbParams sanitised(ReverbParams p) {
    p.roomsize = sane(p.roomsize, 0.0f, 1.0f, 0.5f);
    p.damping = sane(p.damping, 0.0f, 1.0f, 1.0f);
    p.wet = sane(p.wet, 0.0f, 4.0f, 1.0f);
    p.dry = sane(p.dry, 0.0f, 4.0f, 0.0f);
    p.mix = sane(p.mix, 0.0f, 1.0f, 1.0f);
    p.width = sane(p.width, 0.0f, 1.0f, 1.0f);
    p.predelay = sane(p.predelay, 0.0f, revmodel::kMaxPredelaySeconds, 0.0f);
    return p;
}

}  // namespace

// Preparing here gives the lines and the predelay a size before process() can index them or take a
// remainder by it.
revmodel::revmodel() { prepare(48000.0); }
revmodel::~revmodel() = default;

void revmodel::prepare(double sampleRate) {
    m_rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (std::size_t i = 0; i < m_fdn.size(); ++i)
        m_fdn[i].buffer.assign(scaled(kFdnLengths[i], m_rate), 0.0f);
    // Combs 0 to 7 serve the left channel and 8 to 15 the right; processCombs() relies on this
    // split.
    for (std::size_t i = 0; i < 8; ++i) {
        m_combs[i].buffer.assign(scaled(kCombLengths[i], m_rate), 0.0f);
        m_combs[i + 8].buffer.assign(scaled(kCombLengths[i] + kStereoSpread, m_rate), 0.0f);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m_allpasses[i].buffer.assign(scaled(kAllpassLengths[i], m_rate), 0.0f);
        m_allpasses[i + 4].buffer.assign(scaled(kAllpassLengths[i] + kStereoSpread, m_rate), 0.0f);
    }
    // One slot more than the longest predelay, because the current frame is written before the
    // delayed one is read.
    const auto predelay = static_cast<std::size_t>(kMaxPredelaySeconds * m_rate) + 1;
    m_predelay[0].assign(predelay, 0.0f);
    m_predelay[1].assign(predelay, 0.0f);
    m_predelayIndex = 0;
    // A sound can hide in the predelay and in any path through the lines; all of them together bound that.
    std::size_t lines = 0;
    for (const Line& l : m_fdn)
        lines += l.buffer.size();
    for (const Line& l : m_combs)
        lines += l.buffer.size();
    for (const Line& l : m_allpasses)
        lines += l.buffer.size();
    // At 44.1 kHz this is 8821 + 42448 = 51269 frames, about 1.2 seconds of quiet before sleep.
    m_sleepAfterFrames = predelay + lines;
    m_quietFrames = 0;
    m_asleep = false;
    // Writing the audio thread's copy directly is allowed only because the audio is stopped during
    // prepare().
    m_live = sanitised(m_params);
    setParams(m_params);
}

void revmodel::setParams(const ReverbParams& params) {
    // The clamped values are what getParams() returns and what later single-setting changes start
    // from.
    m_params = sanitised(params);
    m_handoff.publish(std::make_unique<ReverbParams>(m_params));
}

// Like the other single-value setters, this copies m_params, changes one field and publishes the
// whole. Two threads doing so at once could lose a change, hence the single control thread.
void revmodel::setActive(bool on) {
    ReverbParams p = m_params;
    p.active = on;
    setParams(p);
}

void revmodel::setRoomSize(float size) {
    ReverbParams p = m_params;
    p.roomsize = size;
    setParams(p);
}

void revmodel::setDamping(float damping) {
    ReverbParams p = m_params;
    p.damping = damping;
    setParams(p);
}

void revmodel::setZitaMode(bool on) {
    ReverbParams p = m_params;
    p.zitamode = on;
    setParams(p);
}

// Indices stay where they are: in a ring of zeros the position makes no difference. Both networks
// are emptied, whichever is in use.
void revmodel::clear() noexcept {
    for (Line& l : m_fdn)
        std::fill(l.buffer.begin(), l.buffer.end(), 0.0f), l.filter = 0.0f;
    for (Line& l : m_combs)
        std::fill(l.buffer.begin(), l.buffer.end(), 0.0f), l.filter = 0.0f;
    for (Line& l : m_allpasses)
        std::fill(l.buffer.begin(), l.buffer.end(), 0.0f);
    std::fill(m_predelay[0].begin(), m_predelay[0].end(), 0.0f);
    std::fill(m_predelay[1].begin(), m_predelay[1].end(), 0.0f);
}

// All eight lines are read before any is written, since each line's new value mixes every tap.
// Even lines carry the left input and output, odd lines the right.
void revmodel::processFdn(float inL, float inR, float& outL, float& outR) noexcept {
    float taps[8];
    for (std::size_t i = 0; i < 8; ++i) {
        Line& l = m_fdn[i];
        const float v = l.buffer[l.index];
        // One-pole low-pass in the loop: highs decay faster.
        l.filter = v + (l.filter - v) * m_fdnDamp;
        taps[i] = l.filter;
    }
    // Eight-point Hadamard mix (orthogonal, so the loop loses energy only through the gain).
    float h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = taps[i];
    // Passes of size 1, 2 and 4 take 24 additions or subtractions in place of a full 8 by 8
    // multiplication. A lone tap of 1 ends up as 1 in all eight places, which 1 / sqrt(8) brings
    // back to unit energy.
    for (int size = 1; size < 8; size <<= 1) {
        for (int i = 0; i < 8; i += 2 * size) {
            for (int j = i; j < i + size; ++j) {
                const float a = h[j], b = h[j + size];
                h[j] = a + b;
                h[j + size] = a - b;
            }
        }
    }
    const float norm = m_fdnGain * 0.35355339f;  // 1 / sqrt(8)
    for (std::size_t i = 0; i < 8; ++i) {
        Line& l = m_fdn[i];
        const float input = (i % 2 == 0 ? inL : inR) * kFdnInputGain;
        l.buffer[l.index] = h[i] * norm + input;
        if (++l.index >= l.buffer.size()) l.index = 0;
    }
    outL = taps[0] + taps[2] + taps[4] + taps[6];
    outR = taps[1] + taps[3] + taps[5] + taps[7];
    outL *= 0.5f;
    outR *= 0.5f;
}

// Eight parallel combs a channel are summed, then pass through four all-passes in series. Each
// slot is read before it is overwritten, so a line delays by exactly its buffer length.
void revmodel::processCombs(float inL, float inR, float& outL, float& outR) noexcept {
    const float input = (inL + inR) * kInputGain;
    float sums[2] = {0.0f, 0.0f};
    for (std::size_t i = 0; i < 16; ++i) {
        Line& l = m_combs[i];
        const float v = l.buffer[l.index];
        l.filter = v * (1.0f - m_combDamp) + l.filter * m_combDamp;
        l.buffer[l.index] = input + l.filter * m_combFeedback;
        if (++l.index >= l.buffer.size()) l.index = 0;
        // The output takes the undamped value; the low-pass acts only on what is fed back.
        sums[i / 8] += v;
    }
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 4; ++i) {
            Line& l = m_allpasses[c * 4 + i];
            const float v = l.buffer[l.index];
            const float out = -sums[c] + v;
            l.buffer[l.index] = sums[c] + v * kAllpassFeedback;
            if (++l.index >= l.buffer.size()) l.index = 0;
            sums[c] = out;
        }
    }
    outL = sums[0];
    outR = sums[1];
}

bool revmodel::atRest() noexcept {
    if (const ReverbParams* p = m_handoff.acquire()) m_live = *p;
    // The exchange consumes the request, so one mute() empties the lines once, whether this method
    // or process() sees it first.
    if (m_muteRequest.exchange(false, std::memory_order_relaxed)) clear();
    return !m_live.active || m_asleep;
}

void revmodel::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       int frames) noexcept {
    if (const ReverbParams* p = m_handoff.acquire()) m_live = *p;
    if (m_muteRequest.exchange(false, std::memory_order_relaxed)) clear();
    // Switched off, nothing is added, not even the dry sound, and the lines keep their contents.
    if (!m_live.active) return;
    bool silentInput = true;
    for (int i = 0; i < frames && silentInput; ++i)
        silentInput = std::fabs(inLeft[i]) <= kSilentInput && std::fabs(inRight[i]) <= kSilentInput;
    // On waking, the same block goes on to be processed, so the first sound is not lost.
    if (m_asleep) {
        if (silentInput) return;
        m_asleep = false;
    }
    // Decay: room size 0..1 maps to a reverberation time of 0.3 to 4 s at the longest line.
    const double rt60 = 0.3 + 3.7 * m_live.roomsize;
    const double longest = static_cast<double>(m_fdn.back().buffer.size()) / m_rate;
    m_fdnGain = static_cast<float>(std::pow(10.0, -3.0 * longest / rt60));
    m_fdnDamp = 0.05f + 0.6f * m_live.damping;
    m_combFeedback = 0.7f + 0.28f * m_live.roomsize;
    m_combDamp = 0.4f * m_live.damping;
    const float wet = m_live.wet * m_live.mix;
    // Width 1 gives wet1 = wet and wet2 = 0, keeping the channels apart; width 0 gives both half
    // of wet, so the two sides receive the same sum.
    const float wet1 = wet * (m_live.width / 2.0f + 0.5f), wet2 = wet * ((1.0f - m_live.width) / 2.0f);
    const auto predelay = std::min(m_predelay[0].size() - 1, static_cast<std::size_t>(m_live.predelay * m_rate));
    const std::size_t size = m_predelay[0].size();
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        float l = inLeft[i], r = inRight[i];
        // The networks feed back, so a single non-finite sample would stay in them.
        if (!std::isfinite(l)) l = 0.0f;
        if (!std::isfinite(r)) r = 0.0f;
        m_predelay[0][m_predelayIndex] = l;
        m_predelay[1][m_predelayIndex] = r;
        // Adding the size first avoids unsigned wrap-around: index 10, size 9601 and predelay 480
        // read slot 9131. A predelay of 0 reads the frame just written.
        const std::size_t read = (m_predelayIndex + size - predelay) % size;
        m_predelayIndex = (m_predelayIndex + 1) % size;
        float revL, revR;
        if (m_live.zitamode)
            processFdn(m_predelay[0][read], m_predelay[1][read], revL, revR);
        else
            processCombs(m_predelay[0][read], m_predelay[1][read], revL, revR);
        outLeft[i] += l * m_live.dry + revL * wet1 + revR * wet2;
        outRight[i] += r * m_live.dry + revR * wet1 + revL * wet2;
        // Measured before the wet gain, so a tail turned down to nothing still counts as ringing.
        peak = std::max({peak, std::fabs(revL), std::fabs(revR)});
    }
    // Any input or audible tail restarts the count, so only an unbroken quiet stretch leads to
    // sleep.
    if (!silentInput || !(peak <= kInaudible)) {
        m_quietFrames = 0;
        return;
    }
    m_quietFrames += static_cast<std::size_t>(std::max(frames, 0));
    if (m_quietFrames > m_sleepAfterFrames) {
        // What is left lies below the threshold of hearing: emptied, the lines wake to exactly the silence they
        // would have rung down to.
        clear();
        m_asleep = true;
        m_quietFrames = 0;
    }
}

}  // namespace QuilAudio
