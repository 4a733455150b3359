#pragma once

#include "quilaudio/metronome/ClickSampleSet.h"

namespace QuilAudio {

struct MetronomeSettings;
struct MetronomeRandom;

/// Which loaded click set the main and the polyrhythm layer play: their own slots, or sets of the random pool
/// chosen at random or in order, every beat or every bar. Audio thread only.
class ClickSetChoice {
public:
    /// Chooses the next sets of the pool, for the layers that play random sounds.
    void pick(const MetronomeSettings& settings, MetronomeRandom& random) noexcept;
    /// The set a layer plays now, falling back to its own slot and then to the main one; nullptr when none
    /// is loaded.
    const ClickSampleSet* set(const MetronomeSettings& settings, const MetronomeSounds* sounds,
                              bool poly) const noexcept;

private:
    int m_main = 0;
    int m_poly = 1;
};

}  // namespace QuilAudio
