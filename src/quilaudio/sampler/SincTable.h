#pragma once

#include <cstring>

namespace QuilAudio {

/// Band-limited interpolation of a sample at a fractional position: a Kaiser-windowed sinc of kTaps taps in
/// kPhases phases, the output interpolated linearly between the two nearest phases. Images and aliases stay
/// below -85 dB for content up to 0.4 of the sample's rate.
class SincTable {
public:
    static constexpr int kTaps = 24;
    static constexpr int kHalf = kTaps / 2;  // taps before and after the position
    static constexpr int kPhases = 256;

    /// The one table, built on first use (call it once off the audio thread before rendering).
    static const SincTable& instance();

    /// Value at `frames[index + frac]`. Reads frames[index - kHalf + 1] to frames[index + kHalf]; the caller
    /// guarantees those exist. Audio thread safe.
    float interpolate(const float* frames, long index, double frac) const noexcept {
        const double scaled = frac * kPhases;
        const int phase = static_cast<int>(scaled);
        const float blend = static_cast<float>(scaled - phase);
        const float* x = frames + index - (kHalf - 1);
        const float* a = m_rows[phase];
        const float* b = m_rows[phase + 1];
        using V = float __attribute__((vector_size(16)));
        V sa{}, sb{};
        for (int k = 0; k < kTaps; k += 4) {
            V xv, av, bv;
            std::memcpy(&xv, x + k, sizeof xv);
            std::memcpy(&av, a + k, sizeof av);
            std::memcpy(&bv, b + k, sizeof bv);
            sa += xv * av;
            sb += xv * bv;
        }
        const float ya = sa[0] + sa[1] + sa[2] + sa[3];
        const float yb = sb[0] + sb[1] + sb[2] + sb[3];
        return ya + (yb - ya) * blend;
    }

private:
    SincTable();
    alignas(16) float m_rows[kPhases + 1][kTaps];
};

}  // namespace QuilAudio
