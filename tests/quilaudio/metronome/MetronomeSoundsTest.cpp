#include <gtest/gtest.h>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "quilaudio/metronome/MetronomeSounds.h"
#include "quilaudio/sampler/SampleSet.h"

namespace QuilAudio::test {
namespace {

Sample makeSample(std::string name, int bank, std::vector<float> frames, int onset, double rate) {
    Sample s;
    s.name = std::move(name);
    s.bank = bank;
    s.frames = std::int64_t(frames.size());
    s.onset = onset;
    s.sampleRate = rate;
    s.data.assign(std::size_t(Sample::kPad), 0.0f);
    s.data.insert(s.data.end(), frames.begin(), frames.end());
    s.data.insert(s.data.end(), std::size_t(Sample::kPad), 0.0f);
    return s;
}

// A word whose attack comes after a lead-in starts early, so that the attack is heard on the beat.
TEST(MetronomeSounds, WordsLandOnTheBeatThroughTheirOnset) {
    SampleSet voice;
    voice.name = "Voice";
    std::vector<float> word(400, 0.0f);
    word[192] = 0.9f;  // the attack, 4 ms in
    for (int n = 1; n <= 20; ++n)
        voice.samples.push_back(makeSample(std::to_string(n), 0, word, 192, 48000.0));
    auto count = countVoiceFrom(voice, 48000.0);
    ASSERT_TRUE(count);
    Metronome m;
    m.loadCountSampleSet(count);
    m.setCountBeatList({1, 2, 3, 4});
    m.update([](MetronomeSettings& s) {
        s.countEnabled = true;
        s.countClicks = false;
    });
    m.setTempo(120.0);
    m.start();
    ClickRecorder rec(m, 48000.0, {100, 333});
    const auto onsets = rec.run(48000 * 2);
    ASSERT_EQ(onsets.size(), 4u);  // the first word's lead-in is cut: the run starts on its beat
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k].frame, std::int64_t(k) * 24000) << k;
}

// A set made at 44.1 kHz plays at 48 kHz with its onset scaled; a set without usable sounds gives nothing.
TEST(MetronomeSounds, FactorySetsConvertToTheEngineRate) {
    SampleSet clicks;
    clicks.name = "Wood";
    clicks.samples.push_back(makeSample("beat", 0, std::vector<float>(441, 0.5f), 0, 44100.0));
    clicks.samples.push_back(makeSample("bar", 0, std::vector<float>(441, 1.0f), 0, 44100.0));
    const auto set = clickSetFrom(clicks, 48000.0);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name, "Wood");
    EXPECT_NEAR(double(set->sound(ClickSampleSet::Beat).frames.size()), 480.0, 2.0);
    EXPECT_EQ(&set->sound(ClickSampleSet::Subdiv), &set->sound(ClickSampleSet::Beat));  // falls back to the beat

    SampleSet words;
    words.samples.push_back(makeSample("ready", 9, std::vector<float>(441, 0.3f), 441, 44100.0));
    const auto cues = cueVoiceFrom(words, 48000.0);
    ASSERT_TRUE(cues);
    ASSERT_NE(cues->cue(9), nullptr);
    EXPECT_EQ(cues->cue(9)->onset, 480);
    EXPECT_EQ(cues->cue(0), nullptr);

    EXPECT_EQ(clickSetFrom(SampleSet{}, 48000.0), nullptr);
    EXPECT_EQ(countVoiceFrom(words, 48000.0), nullptr);
    Metronome m;
    EXPECT_FALSE(m.loadClickSampleSet(nullptr, 0));
    EXPECT_FALSE(m.loadClickSampleSet(set, 48));
}

}  // namespace
}  // namespace QuilAudio::test
