/*
 * Turns a position in a count-in or a bar into word codes, and a code into a sample. plan() first
 * settles which lists apply and how long the count-in is, countInCode() reads one position of that
 * plan, and wordsOnBeat() combines the count-in with the spoken count. Apart from the static
 * functions, the methods rely on the pointers last given to use(), and those that read settings
 * need them to be non-null.
 */
#include "quilaudio/metronome/CountSpeech.h"

#include <algorithm>

#include "quilaudio/metronome/Metronome.h"

namespace QuilAudio {

namespace {
constexpr int kMaxCountInBars = 64;
constexpr int kMaxCountIns = 1024;  // counts of one pass of a count-in

bool hasWords(const std::vector<std::int32_t>& list) noexcept {
    return std::any_of(list.begin(), list.end(), [](std::int32_t code) {
        const CountCode c = CountCode::decode(code);
        return c.number > 0 || c.cue >= 0;
    });
}
}  // namespace

// Works from its argument alone, so it needs no earlier use(). It looks for codes with a number or
// a cue, since a list may hold codes that say nothing.
bool CountSpeech::maySpeak(const MetronomeSettings& s) noexcept {
    // A count-in of several bars says the number of each bar before the last, whatever its list says.
    const bool barNumbers = s.countInUseBarCount && s.countInBars > 1 && s.countInMode == int(CountInUnit::Bar);
    if (s.countInEnabled && (barNumbers || hasWords(s.countInList))) return true;
    if (s.countEnabled && s.countWords && hasWords(s.countList)) return true;
    if (!s.sequenceActive || !s.items) return false;
    return std::any_of(s.items->begin(), s.items->end(), [&s](const MetronomeSequenceItem& it) {
        return (it.mUseVoice && hasWords(it.mCountList)) || (s.countInEnabled && hasWords(it.mCountInList));
    });
}

bool CountSpeech::setList() const noexcept {
    return m_cfg && m_cfg->sequenceActive && m_cfg->items && !m_cfg->items->empty();
}

// An item's unit and beats count only when it brings its own count-in list; otherwise all of them
// come from the settings. The number of bars comes from the settings in both cases. An empty list
// gives a plan of length 0.
CountInPlan CountSpeech::plan(const MetronomeSequenceItem& it) const noexcept {
    CountInPlan p;
    const bool own = setList() && !it.mCountInList.empty();
    p.list = own ? &it.mCountInList : &m_cfg->countInList;
    const auto* full = own ? &it.mCountInFullList : &m_cfg->countInFullList;
    // Without a full list the ordinary one stands in, so `full` is empty only when `list` is,
    // which countInCode() checks before its modulo.
    p.full = full->empty() ? p.list : full;
    p.mode = own ? it.mCountInUnit : m_cfg->countInMode;
    if (p.list->empty()) return p;
    if (p.mode == int(CountInUnit::Bar)) {
        p.counts = int(p.list->size());
        p.passes = std::clamp(m_cfg->countInBars, 1, kMaxCountInBars);
    } else if (p.mode == int(CountInUnit::Beats)) {
        p.counts = own ? it.mCountInBeats : m_cfg->countInLength;
    } else {
        p.counts = own ? it.mCountInBeats : m_cfg->countInEighths;
    }
    p.counts = std::clamp(p.counts, 0, kMaxCountIns);
    return p;
}

// With 4 counts and 3 passes counted by bar, position 4 is pass 1, index 0 and says "2"; position
// 5 says nothing; position 8 starts the last pass and reads the ordinary list. The position must
// not be negative, as it becomes an unsigned index.
CountCode CountSpeech::countInCode(const CountInPlan& p, int pos) const noexcept {
    if (p.counts <= 0 || p.list->empty()) return {};
    const int pass = pos / p.counts;
    const int index = pos % p.counts;
    if (p.passes > 1 && pass < p.passes - 1 && m_cfg->countInUseBarCount) {
        CountCode c = CountCode::decode((*p.full)[std::size_t(index) % p.full->size()]);
        // The voice has no number above 20, so later bars repeat 20.
        c.number = index == 0 ? std::min(pass + 1, VoiceSampleSet::kNumbers) : 0;
        c.voiceAccent = false;
        c.cue = -1;
        return c;
    }
    return CountCode::decode((*p.list)[std::size_t(index) % p.list->size()]);
}

const std::vector<std::int32_t>& CountSpeech::countList(const MetronomeSequenceItem& it) const noexcept {
    if (setList() && !it.mCountList.empty()) return it.mCountList;
    return m_cfg->countList;
}

// An item with its own voice list speaks even when the spoken count is off in the settings.
bool CountSpeech::wordsOn(const MetronomeSequenceItem& it) const noexcept {
    if (setList() && it.mUseVoice && !it.mCountList.empty()) return true;
    return m_cfg->countEnabled && m_cfg->countWords;
}

// In a bar of 4 beats a list of 8 gives 2 words a beat, while lists of 4 or 6 give 1: only whole
// multiples from twice the beats up divide the beat.
int CountSpeech::wordsPerBeat(std::size_t n, int beatsPerBar) noexcept {
    const auto beats = std::size_t(std::max(1, beatsPerBar));
    return n >= 2 * beats && n % beats == 0 ? int(std::min<std::size_t>(n / beats, kMaxPulsesPerBeat)) : 1;
}

BeatWords CountSpeech::wordsOnBeat(const MetronomeSequenceItem& it, bool countIn, int pos, int inBar, bool silentBar,
                                   bool armed, int beatsPerBar, float countInGain, float countGain) const noexcept {
    BeatWords w;
    // There is no bounds check: a count-in returns after one word and a bar adds at most two,
    // which just fills BeatWords.
    const auto add = [&w](CountCode c, float gain) {
        w.code[w.count] = c;
        w.gain[w.count++] = gain;
    };
    if (countIn) {
        add(countInCode(plan(it), pos), countInGain);
        return w;
    }
    if (silentBar) return w;
    if (m_cfg->countInEachBar && m_cfg->countInEnabled) {
        // Counting in each bar: the count-in's words are spoken over every bar.
        const auto p = plan(it);
        if (!p.list->empty()) add(CountCode::decode((*p.list)[std::size_t(inBar) % p.list->size()]), countInGain);
    }
    const auto& list = countList(it);
    if (armed && wordsOn(it) && !list.empty()) {
        const int per = wordsPerBeat(list.size(), beatsPerBar);
        // Takes the word on the beat itself: with 2 words a beat, beat 3 reads entry 6, and entry
        // 7 lies between beats.
        add(CountCode::decode(list[std::size_t(inBar * per) % list.size()]), countGain);
    }
    return w;
}

bool CountSpeech::sameFirstWords(const MetronomeSequenceItem& a, const MetronomeSequenceItem& b,
                                 int beatsPerBar) const noexcept {
    // Levels are not compared, so both are passed as 0. The comparison covers number, cue and
    // voice accent.
    const BeatWords wa = wordsOnBeat(a, false, 0, 0, false, true, beatsPerBar, 0.0f, 0.0f);
    const BeatWords wb = wordsOnBeat(b, false, 0, 0, false, true, beatsPerBar, 0.0f, 0.0f);
    if (wa.count != wb.count) return false;
    for (int i = 0; i < wa.count; ++i)
        if (wa.code[i].number != wb.code[i].number || wa.code[i].cue != wb.code[i].cue ||
            wa.code[i].voiceAccent != wb.code[i].voiceAccent)
            return false;
    return true;
}

// A number goes before a cue. Cues come from the count voice only when no cue voice is loaded, not
// when the cue voice lacks the word.
const ClickSample* CountSpeech::wordSample(const CountCode& c) const noexcept {
    if (!m_sounds) return nullptr;
    if (c.number > 0 && m_sounds->countVoice) return m_sounds->countVoice->number(c.number, c.voiceAccent ? 1 : 0);
    if (c.cue >= 0) {
        const VoiceSampleSet* v = m_sounds->cueVoice ? m_sounds->cueVoice.get() : m_sounds->countVoice.get();
        if (v) return v->cue(c.cue);
    }
    return nullptr;
}

}  // namespace QuilAudio
