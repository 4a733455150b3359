/*
 * Looks up spoken words, cue words and cue names by index, answering nullptr or false when the
 * index is out of range or the sound is empty.
 */
#include "quilaudio/metronome/ClickSampleSet.h"

namespace QuilAudio {

namespace {
constexpr const char* kCueWordNames[VoiceSampleSet::kCueWords] = {
    "breathe", "up", "down", "left", "right", "in", "out", "set", "rest", "ready", "go", "start", "stop"};
}

bool ClickSampleSet::empty() const noexcept {
    for (const auto& s : sounds)
        if (!s.empty()) return false;
    return true;
}

// Word n sits at index n - 1. A bank out of range counts as bank 0, and a word empty in its bank
// is taken from there: number(3, 7) reads numbers[0][2].
const ClickSample* VoiceSampleSet::number(int n, int bank) const noexcept {
    if (n < 1 || n > kNumbers) return nullptr;
    if (bank < 0 || bank >= kBanks) bank = 0;
    const ClickSample* s = &numbers[bank][n - 1];
    if (s->empty()) s = &numbers[0][n - 1];
    return s->empty() ? nullptr : s;
}

const ClickSample* VoiceSampleSet::cue(int index) const noexcept {
    if (index < 0 || index >= kCueWords || cues[index].empty()) return nullptr;
    return &cues[index];
}

bool cueWordName(int index, std::string& out) {
    if (index < 0 || index >= VoiceSampleSet::kCueWords) return false;
    out = kCueWordNames[index];
    return true;
}

}  // namespace QuilAudio
