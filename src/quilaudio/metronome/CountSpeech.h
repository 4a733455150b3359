#pragma once

#include <cstdint>
#include <vector>

#include "quilaudio/metronome/ClickSampleSet.h"
#include "quilaudio/metronome/MetronomeTypes.h"

namespace QuilAudio {

struct MetronomeSettings;

/// What a count-in plays: its list of per-position codes, how the count-in is measured and how long it is.
struct CountInPlan {
    const std::vector<std::int32_t>* list = nullptr;
    const std::vector<std::int32_t>* full = nullptr;  ///< the same positions, every one clicked and counted
    int mode = 0;                                     ///< a CountInUnit code
    int counts = 0;                                   ///< positions of one pass
    int passes = 1;
    int length() const noexcept { return counts * passes; }
};

/// The words that fall on one beat itself (not between beats), with their levels; at most two.
struct BeatWords {
    static constexpr int kMost = 2;
    CountCode code[kMost];
    float gain[kMost] = {};
    int count = 0;
};

/// Decides what the count-in and the spoken count click and say at a position: from the playing item's own
/// lists in a set list, else from the settings. It keeps nothing of the run. Audio thread only.
class CountSpeech {
public:
    /// The settings and sounds of the block under way.
    void use(const MetronomeSettings* settings, const MetronomeSounds* sounds) noexcept {
        m_cfg = settings;
        m_sounds = sounds;
    }

    CountInPlan plan(const MetronomeSequenceItem& item) const noexcept;
    /// The code of a count-in position. Passes before the last of a count-in of several bars take the full list
    /// with bar counts: every beat clicks and the downbeat says the number of the bar.
    CountCode countInCode(const CountInPlan& plan, int position) const noexcept;
    /// Words of the spoken count by position in the bar.
    const std::vector<std::int32_t>& countList(const MetronomeSequenceItem& item) const noexcept;
    bool wordsOn(const MetronomeSequenceItem& item) const noexcept;
    /// Words a beat of the bar: several when the list counts eighths (or finer) of the bar.
    static int wordsPerBeat(std::size_t listSize, int beatsPerBar) noexcept;
    /// The words on a beat: a count-in position, or beat `inBar` of a bar (none in a silent bar; the spoken count
    /// only once `armed`).
    BeatWords wordsOnBeat(const MetronomeSequenceItem& item, bool countIn, int position, int inBar, bool silentBar,
                          bool armed, int beatsPerBar, float countInGain, float countGain) const noexcept;
    /// Whether two items say the same words on the downbeat of a bar.
    bool sameFirstWords(const MetronomeSequenceItem& a, const MetronomeSequenceItem& b, int beatsPerBar) const noexcept;
    /// The sample of a word, or nullptr when no voice has it.
    const ClickSample* wordSample(const CountCode& code) const noexcept;
    bool hasVoice() const noexcept { return m_sounds && (m_sounds->countVoice || m_sounds->cueVoice); }
    /// Whether settings may say a word anywhere: in a count-in, the spoken count or a set list item's own lists.
    /// Any thread that owns the settings; the voices need loading only then.
    static bool maySpeak(const MetronomeSettings& settings) noexcept;

private:
    bool setList() const noexcept;

    const MetronomeSettings* m_cfg = nullptr;
    const MetronomeSounds* m_sounds = nullptr;
};

}  // namespace QuilAudio
