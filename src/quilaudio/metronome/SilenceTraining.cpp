/*
 * Decides which bars and beats a practising player hears. SilenceRules::of copies the rules from
 * either source, and restart must come before the first bar because it loads the length of the
 * opening run. From then on each bar start counts that run down and flips it at its end, while
 * beats are silenced independently by a random draw.
 */
#include "quilaudio/metronome/SilenceTraining.h"

#include <algorithm>

#include "quilaudio/metronome/Metronome.h"

namespace QuilAudio {

SilenceRules SilenceRules::of(const MetronomeSettings& s) noexcept {
    return {s.barSilenceMode,      s.barSilenceAudible, s.barSilenceSilent,     s.barSilenceAudibleMin,
            s.barSilenceSilentMin, s.randomSilence,     s.neverSilenceDownbeat, s.randomSilenceRatio};
}

SilenceRules SilenceRules::of(const MetronomeSequenceItem& item) noexcept {
    return {item.mBarSilenceMode,      item.mBarSilenceAudible, item.mBarSilenceSilent,     item.mBarSilenceAudibleMin,
            item.mBarSilenceSilentMin, item.mRandomSilence,     item.mNeverSilenceDownbeat, item.mRandomSilenceRatio};
}

bool SilenceTraining::trainsBars(const SilenceRules& rules) noexcept { return rules.barMode != 0 && rules.silent > 0; }

void SilenceTraining::restart(const SilenceRules& rules) noexcept {
    m_barSilent = false;
    m_barsLeft = rules.audible;
}

void SilenceTraining::limitRuns(const SilenceRules& rules) noexcept {
    if (rules.barMode == 0) return;
    const int most = m_barSilent ? rules.silent : rules.audible;
    m_barsLeft = std::min(m_barsLeft, std::max(1, most));
}

void SilenceTraining::onBarStart(const SilenceRules& rules, int bar, MetronomeRandom& random) noexcept {
    if (!trainsBars(rules)) {
        m_barSilent = false;
        return;
    }
    // Bar 1 is not counted, since restart already loaded its run. With 3 audible and 1 silent,
    // bars 1 to 3 sound, bar 4 is silent and bar 5 sounds again.
    if (bar > 1 && --m_barsLeft <= 0) {
        m_barSilent = !m_barSilent;
        int most = m_barSilent ? rules.silent : rules.audible;
        const int least = m_barSilent ? rules.silentMin : rules.audibleMin;
        // The modulus includes both ends: 2 to 4 gives 2 plus 0, 1 or 2.
        if (rules.barMode == 2 && least > 0 && least < most)
            most = least + int(random.next() % std::uint32_t(most - least + 1));
        m_barsLeft = std::max(1, most);
    }
}

void SilenceTraining::onBeat(const SilenceRules& rules, int beatInBar, MetronomeRandom& random) noexcept {
    m_beatSilenced = false;
    // As unit() stays below 1, a ratio of 1 silences every beat drawn and 0 none.
    if (rules.randomBeats && !(rules.keepDownbeat && beatInBar == 0))
        m_beatSilenced = random.unit() < double(rules.randomRatio);
}

}  // namespace QuilAudio
