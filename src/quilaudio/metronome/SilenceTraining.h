#pragma once

#include <cstdint>

namespace QuilAudio {

struct MetronomeSettings;

/// The random numbers of a run (silence, click sets): a small xorshift generator that a seed makes repeat.
/// Audio thread only.
struct MetronomeRandom {
    std::uint32_t state = 0x12345678u;
    std::uint32_t next() noexcept {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    /// A number in [0, 1).
    double unit() noexcept { return (next() >> 8) * (1.0 / 16777216.0); }
};

/// Silence training: runs of audible and silent bars, of fixed lengths or of random lengths between a least and
/// a most, and beats silenced at random. Audio thread only.
class SilenceTraining {
public:
    /// A run begins with its audible bars.
    void restart(const MetronomeSettings& settings) noexcept;
    /// Runs of bars already under way are cut to counts that were lowered.
    void limitRuns(const MetronomeSettings& settings) noexcept;
    /// Bar `bar` (1 for the first) begins: it may turn a run of audible bars into silent ones or back.
    void onBarStart(const MetronomeSettings& settings, int bar, MetronomeRandom& random) noexcept;
    /// A main beat opens: it may be silenced at random (a downbeat only when allowed).
    void onBeat(const MetronomeSettings& settings, int beatInBar, MetronomeRandom& random) noexcept;

    /// Whether bars are trained at all.
    static bool trainsBars(const MetronomeSettings& settings) noexcept;
    bool barSilent() const noexcept { return m_barSilent; }
    bool beatSilenced() const noexcept { return m_beatSilenced; }
    /// Bars of the run under way still to play, this one included.
    int barsLeft() const noexcept { return m_barsLeft; }

private:
    bool m_barSilent = false;
    int m_barsLeft = 0;
    bool m_beatSilenced = false;
};

}  // namespace QuilAudio
