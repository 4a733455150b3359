#include "quilaudio/metronome/SilenceTraining.h"

#include <algorithm>

#include "quilaudio/metronome/Metronome.h"

namespace QuilAudio {

bool SilenceTraining::trainsBars(const MetronomeSettings& cfg) noexcept {
    return cfg.barSilenceMode != 0 && cfg.barSilenceSilent > 0;
}

void SilenceTraining::restart(const MetronomeSettings& cfg) noexcept {
    m_barSilent = false;
    m_barsLeft = cfg.barSilenceAudible;
}

void SilenceTraining::limitRuns(const MetronomeSettings& cfg) noexcept {
    if (cfg.barSilenceMode == 0) return;
    const int most = m_barSilent ? cfg.barSilenceSilent : cfg.barSilenceAudible;
    m_barsLeft = std::min(m_barsLeft, std::max(1, most));
}

void SilenceTraining::onBarStart(const MetronomeSettings& cfg, int bar, MetronomeRandom& random) noexcept {
    if (!trainsBars(cfg)) {
        m_barSilent = false;
        return;
    }
    if (bar > 1 && --m_barsLeft <= 0) {
        m_barSilent = !m_barSilent;
        int most = m_barSilent ? cfg.barSilenceSilent : cfg.barSilenceAudible;
        const int least = m_barSilent ? cfg.barSilenceSilentMin : cfg.barSilenceAudibleMin;
        if (cfg.barSilenceMode == 2 && least > 0 && least < most)
            most = least + int(random.next() % std::uint32_t(most - least + 1));
        m_barsLeft = std::max(1, most);
    }
}

void SilenceTraining::onBeat(const MetronomeSettings& cfg, int beatInBar, MetronomeRandom& random) noexcept {
    m_beatSilenced = false;
    if (cfg.randomSilence && !(cfg.neverSilenceDownbeat && beatInBar == 0))
        m_beatSilenced = random.unit() < double(cfg.randomSilenceRatio);
}

}  // namespace QuilAudio
