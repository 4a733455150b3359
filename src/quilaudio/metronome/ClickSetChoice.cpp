/*
 * Keeps a pool choice for each layer and turns it into a click set. pick() moves the stored
 * choices on, while set() resolves them afresh at each call, so changed settings or sounds count
 * without a new pick.
 */
#include "quilaudio/metronome/ClickSetChoice.h"

#include <algorithm>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/SilenceTraining.h"

namespace QuilAudio {

void ClickSetChoice::pick(const MetronomeSettings& cfg, MetronomeRandom& random) noexcept {
    const int count = std::clamp(cfg.randomSoundCount, 0, MetronomeSounds::kSlots);
    if (count <= 0) return;
    // In order, a pool of 3 runs 0, 1, 2, 0. The count is at least 1 here, so the modulo never
    // divides by zero.
    auto next = [&](int cur) {
        return cfg.randomInOrder ? (cur + 1) % count : int(random.next() % std::uint32_t(count));
    };
    if (cfg.randomSound) m_main = next(m_main);
    if (cfg.polyRandomSound) m_poly = next(m_poly);
}

const ClickSampleSet* ClickSetChoice::set(const MetronomeSettings& cfg, const MetronomeSounds* sounds,
                                          bool isPoly) const noexcept {
    if (!sounds) return nullptr;
    int slot = isPoly ? 1 : 0;
    // A count lowered since the last choice brings the choice below it.
    if (!isPoly && cfg.randomSound && cfg.randomSoundCount > 0) slot = m_main % cfg.randomSoundCount;
    if (isPoly && cfg.polyRandomSound && cfg.randomSoundCount > 0) slot = m_poly % cfg.randomSoundCount;
    slot = std::clamp(slot, 0, MetronomeSounds::kSlots - 1);
    const ClickSampleSet* set = sounds->clicks[std::size_t(slot)].get();
    // A null set and one whose sounds are all empty are passed over alike.
    if (!set || set->empty()) set = sounds->clicks[isPoly ? 1 : 0].get();
    if (!set || set->empty()) set = sounds->clicks[0].get();
    return set && !set->empty() ? set : nullptr;
}

}  // namespace QuilAudio
