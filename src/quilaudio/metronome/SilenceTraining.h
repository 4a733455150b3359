#pragma once

#include <cstdint>

namespace QuilAudio {

struct MetronomeSettings;
struct MetronomeSequenceItem;

/// What silence training follows: the free metronome's settings, or the set-list item that plays.
struct SilenceRules {
    std::int32_t barMode = 0;  ///< 0 none, 1 fixed runs, 2 runs of random lengths
    std::int32_t audible = 0, silent = 0, audibleMin = 0, silentMin = 0;
    bool randomBeats = false, keepDownbeat = false;
    float randomRatio = 0.0f;

    static SilenceRules of(const MetronomeSettings& settings) noexcept;
    static SilenceRules of(const MetronomeSequenceItem& item) noexcept;
};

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
    void restart(const SilenceRules& rules) noexcept;
    /// Runs of bars already under way are cut to counts that were lowered.
    void limitRuns(const SilenceRules& rules) noexcept;
    /// Bar `bar` (1 for the first) begins: it may turn a run of audible bars into silent ones or back.
    void onBarStart(const SilenceRules& rules, int bar, MetronomeRandom& random) noexcept;
    /// A main beat opens: it may be silenced at random (a downbeat only when allowed).
    void onBeat(const SilenceRules& rules, int beatInBar, MetronomeRandom& random) noexcept;

    /// Whether bars are trained at all.
    static bool trainsBars(const SilenceRules& rules) noexcept;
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
