#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace QuilAudio {

/// One mono sound at the engine's sample rate.
struct ClickSample {
    std::vector<float> frames;
    int onset = 0;  ///< frames from the start to the instant that falls on the beat (a word's lead-in)
    bool empty() const noexcept { return frames.empty(); }
};

/// The four sounds of a click set. A missing sound falls back to the beat sound.
struct ClickSampleSet {
    enum Sound { Bar = 0, Beat = 1, Subdiv = 2, Accent = 3, kSoundCount = 4 };
    std::string name;
    std::array<ClickSample, kSoundCount> sounds;

    const ClickSample& sound(Sound s) const noexcept { return sounds[s].empty() ? sounds[Beat] : sounds[s]; }
    bool empty() const noexcept;
};

/// A spoken-count voice: the numbers 1 to 20 in four banks (plain, spoken accent, louder, louder accented), and the
/// 13 cue words. A bank that is missing falls back to bank 0.
struct VoiceSampleSet {
    static constexpr int kNumbers = 20;
    static constexpr int kBanks = 4;
    static constexpr int kCueWords = 13;
    std::string name;
    std::array<std::array<ClickSample, kNumbers>, kBanks> numbers;
    std::array<ClickSample, kCueWords> cues;

    /// The word for number n (1..20) in a bank, or nullptr.
    const ClickSample* number(int n, int bank) const noexcept;
    const ClickSample* cue(int index) const noexcept;
};

/// The names of the cue words, by index.
bool cueWordName(int index, std::string& out);

/// Everything the metronome can sound, handed to the audio thread as one object.
struct MetronomeSounds {
    static constexpr int kSlots = 48;
    std::array<std::shared_ptr<const ClickSampleSet>, kSlots> clicks;
    std::shared_ptr<const VoiceSampleSet> countVoice;
    std::shared_ptr<const VoiceSampleSet> cueVoice;
};

}  // namespace QuilAudio
