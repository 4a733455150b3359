#include <gtest/gtest.h>

#include <vector>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"

namespace QuilAudio::test {
namespace {

constexpr double kRate = 48000.0;

/// Items at distinct tempos, one bar each, so the item that plays can be read from the click spacing.
std::vector<MetronomeSequenceItem> fourItems() {
    return {simpleItem(60, 2, 1), simpleItem(120, 2, 1), simpleItem(240, 2, 1), simpleItem(30, 2, 1)};
}

/// The sequence index shown at each downbeat, over a number of seconds.
std::vector<int> itemsPlayed(Metronome& m, double seconds) {
    ClickRecorder rec(m, kRate, {480});
    std::vector<int> seen;
    for (double t = 0; t < seconds; t += 0.01) {
        for (const auto& o : rec.run(480))
            if (o.level == kBarLevel) seen.push_back(m.displayState().sequenceIndex);
        (void)t;
    }
    return seen;
}

struct RangeCase {
    const char* what;
    int loopStart, loopEnd;
    bool loop, single;
    int startIndex;
    std::vector<int> expected;  // item index at each downbeat
};

TEST(MetronomeSequence, RangeLoopAndSingleMode) {
    const RangeCase cases[] = {
        {"whole list, looping", -1, -1, true, false, 0, {0, 1, 2, 3, 0, 1}},
        {"range 1..2", 1, 2, true, false, 1, {1, 2, 1, 2, 1, 2}},
        {"no loop stops after the last item", -1, -1, false, false, 2, {2, 3}},
        {"single mode repeats the item", -1, -1, true, true, 1, {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        setItems(m, fourItems());
        m.setSequenceLoopStart(c.loopStart);
        m.setSequenceLoopEnd(c.loopEnd);
        m.update([&](MetronomeSettings& s) {
            s.loopPresets = c.loop;
            s.singleMode = c.single;
        });
        m.setSequenceActive(true);
        m.setSequenceIndex(c.startIndex, true);
        m.start();
        auto seen = itemsPlayed(m, 16.0);
        seen.resize(std::min(seen.size(), c.expected.size()));
        EXPECT_EQ(seen, c.expected);
        if (!c.loop) {
            EXPECT_TRUE(m.displayState().sequenceEnded);
            EXPECT_TRUE(m.displayState().endReached);
            EXPECT_FALSE(m.isRunning());
        }
    }
}

// A new item chosen while running waits for the bar line; chosen immediately it starts at the next beat.
TEST(MetronomeSequence, NextItemWaitsForTheBarLine) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    auto list = fourItems();
    list[0] = simpleItem(60, 4, 100);
    list[2] = simpleItem(240, 2, 100);
    setItems(m, list);
    m.setSequenceActive(true);
    m.start();
    ClickRecorder rec(m, kRate, {480});
    rec.run(std::int64_t(kRate * 1.5));  // beats at 0 and 1 s of a four-beat bar
    m.setSequenceIndex(2, false);
    EXPECT_TRUE(m.isRunning());
    const auto onsets = rec.run(std::int64_t(kRate * 3.0));
    ASSERT_GE(onsets.size(), 4u);
    EXPECT_NEAR(double(onsets[0].frame), 2 * kRate, 1.0);  // beats 3 and 4 of the old item
    EXPECT_NEAR(double(onsets[1].frame), 3 * kRate, 1.0);
    EXPECT_NEAR(double(onsets[2].frame), 4 * kRate, 1.0);  // then item 2 at 240 bpm
    EXPECT_FLOAT_EQ(onsets[2].level, kBarLevel);
    EXPECT_NEAR(double(onsets[3].frame), 4.25 * kRate, 1.0);
    EXPECT_EQ(m.displayState().sequenceIndex, 2);
}

// With eighth equals eighth a 6/8 item after a 4/4 item keeps the eighth of the 4/4 bar; without, it takes its tempo.
TEST(MetronomeSequence, EighthEqualsEighthAcrossItems) {
    for (bool eighths : {true, false}) {
        SCOPED_TRACE(eighths ? "eighth equals eighth" : "own tempo");
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        auto sixEight = simpleItem(200, 6, 1);
        sixEight.mLayers[0].noteBase = 8;
        sixEight.mLayers[0].beatScale = 3.0;
        setItems(m, {simpleItem(120, 4, 1), sixEight});
        m.update([&](MetronomeSettings& s) { s.eighthEqualsEighth = eighths; });
        m.setSequenceActive(true);
        m.start();
        ClickRecorder rec(m, kRate);
        const auto onsets = rec.run(std::int64_t(kRate * 2.5));
        ASSERT_GE(onsets.size(), 6u);
        EXPECT_NEAR(double(onsets[4].frame), 2.0 * kRate, 1.0);  // the 6/8 bar begins after four quarters
        EXPECT_NEAR(double(onsets[5].frame - onsets[4].frame), (eighths ? 0.25 : 0.1) * kRate, 1.0);
    }
}

// Time and bar limits end the run at a bar line and raise the end flag; an item's time limit moves on.
TEST(MetronomeSequence, LimitsEndTheRunOrTheItem) {
    {
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        m.update([](MetronomeSettings& s) { s.runBarLimit = 3; });
        m.setTempo(240);
        m.start();
        ClickRecorder rec(m, kRate);
        EXPECT_EQ(rec.run(std::int64_t(kRate * 10)).size(), 12u);  // three 4/4 bars
        EXPECT_TRUE(m.displayState().endReached);
    }
    {
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        m.update([](MetronomeSettings& s) { s.runTimeLimit = 2.5; });
        m.setTempo(120);
        m.start();
        ClickRecorder rec(m, kRate);
        EXPECT_EQ(rec.run(std::int64_t(kRate * 10)).size(), 8u);  // the bar under way at 2.5 s ends first
    }
    {
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        auto list = fourItems();
        list[0] = simpleItem(120, 2, 1000);
        list[0].mUseTimeLimit = true;
        list[0].mTimeLimit = 1.5;
        setItems(m, list);
        m.setSequenceActive(true);
        m.start();
        ClickRecorder rec(m, kRate, {128});
        rec.run(std::int64_t(kRate * 2.1));
        EXPECT_EQ(m.displayState().sequenceIndex, 1);
    }
}

// A change of beats per bar waits for the bar line unless changes act at once.
TEST(MetronomeMeter, BeatsPerBarChangeAtTheBarOrAtOnce) {
    struct Case {
        const char* what;
        bool immediate;    // asked of this change
        bool applyAtOnce;  // the user's switch
        bool waitForBar;   // the item asks to wait
        int firstDownbeat;
    };
    // At the bar: beats 3, 4, then bars of three from 4 s. At once: beat 3 ends the three-beat bar, so 3 s.
    const Case cases[] = {
        {"at the bar", false, false, false, 4},
        {"at once", true, false, false, 3},
        {"at once by the user's switch", false, true, false, 3},
        {"an item that waits for the bar", false, true, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        m.setTempo(60);
        m.start();
        ClickRecorder rec(m, kRate, {480});
        m.setBeatsPerBar(4, true);           // an earlier change at once does not carry over to the next
        rec.run(std::int64_t(kRate * 1.5));  // beats 1 and 2 of four
        m.update([&](MetronomeSettings& s) {
            s.applyAtOnce = c.applyAtOnce;
            s.freeItem.mWaitForBar = c.waitForBar;
        });
        m.setBeatsPerBar(3, c.immediate);
        const auto onsets = rec.run(std::int64_t(kRate * 6));
        std::vector<int> downbeats;
        for (std::size_t k = 0; k < onsets.size(); ++k)
            if (onsets[k].level == kBarLevel) downbeats.push_back(int(std::lround(onsets[k].frame / kRate)));
        ASSERT_GE(downbeats.size(), 2u);
        EXPECT_EQ(downbeats.front(), c.firstDownbeat);
        EXPECT_EQ(downbeats[1] - downbeats[0], 3);
    }
}

// A new master scale takes over at the next click, a subdivision too, which stays where it was due; the bar
// numbers count a free beat count as its bar duration.
TEST(MetronomeTempo, MasterScaleAtTheNextClickAndBarNumbers) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(60);
    m.setSubdivision(2, 0);
    m.start();
    ClickRecorder rec(m, kRate, {480});
    rec.run(std::int64_t(kRate * 1.2));  // clicks at 0, 0.5 and 1 s
    m.setTempoScale(2.0);
    const auto onsets = rec.run(std::int64_t(kRate * 1.2));
    std::vector<double> times;
    for (const auto& o : onsets)
        times.push_back(double(o.frame) / kRate);
    ASSERT_GE(times.size(), 4u);
    EXPECT_NEAR(times[0], 1.5, 1e-4);
    EXPECT_NEAR(times[1], 1.75, 1e-4);
    EXPECT_NEAR(times[2], 2.0, 1e-4);
    EXPECT_NEAR(times[3], 2.25, 1e-4);

    Metronome bars;
    MetronomeSequenceItem it = simpleItem(600, 7, 2);
    it.mLayers[0].beatsOnly = true;
    it.mLayers[0].barDuration = 1.5;
    it.mLayers.push_back(simpleItem(600, 4, 2).mLayers[0]);
    it.mPolyLayers.resize(2);
    it.mStartBar = 5.0;
    setItems(bars, {it});
    bars.setSequenceActive(true);
    bars.loadClickSampleSet(impulseClicks(), 0);
    bars.start();
    ClickRecorder barRec(bars, kRate, {100});
    std::vector<double> numbers;
    for (int block = 0; block < 22 * 48; ++block)  // 22 beats at 600 bpm: 7, 7, 4, 4
        for (const auto& o : barRec.run(100))
            if (o.level == kBarLevel) numbers.push_back(bars.displayState().barNumber);
    EXPECT_EQ(numbers, (std::vector<double>{5.0, 6.5, 8.0, 9.0}));
}

// The working tempo, set while stopped after the free metronome was given an item of its own tempo, is the one
// that plays at the next start: 97 bpm after an item at 120.
TEST(MetronomeTempo, TempoSetWhileStoppedPlaysAtTheNextStart) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.applyItem(simpleItem(120, 4, 0), false);
    m.setTempo(97);
    m.start();
    ClickRecorder rec(m, kRate, {480});
    const auto onsets = rec.run(std::int64_t(kRate * 3));
    ASSERT_GE(onsets.size(), 4u);
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_NEAR(double(onsets[k].frame - onsets[k - 1].frame), kRate * 60.0 / 97.0, 1.0);
}

// Silent beats, silent pulses and accents shape one bar: 3/4 in triplets, beat 2 silent (with its triplets), middle
// triplet silent.
TEST(MetronomeMeter, SilentBeatsPulsesAndAccents) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(60);
    m.setBeatsPerBar(3, true);
    m.setSubdivision(3, 0);
    m.setSilentBeats({1});
    m.setSilentPulses({1});
    m.setAccentBeats({0, 2});
    m.start();
    ClickRecorder rec(m, kRate, {100});
    const auto onsets = rec.run(std::int64_t(kRate * 2.99));
    std::vector<std::pair<double, float>> got;
    for (const auto& o : onsets)
        got.push_back({double(o.frame) / kRate, o.level});
    const std::vector<std::pair<double, float>> want = {
        {0.0, kBarLevel}, {2.0 / 3, kSubdivLevel}, {2.0, kAccentLevel}, {8.0 / 3, kSubdivLevel}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].first, want[k].first, 1.0 / kRate);
        EXPECT_FLOAT_EQ(got[k].second, want[k].second);
    }
}

// Bar-silence training: two audible bars, then one silent, repeating; the display says which.
TEST(MetronomeSilence, AudibleAndSilentBarsAlternate) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setTempo(240);
    m.setBarSilence(1, 2, 1, 0, 0);
    m.start();
    ClickRecorder rec(m, kRate);
    const auto onsets = rec.run(std::int64_t(kRate * 6));  // six bars
    std::vector<int> bars;
    for (const auto& o : onsets)
        if (o.level == kBarLevel) bars.push_back(int(std::lround(o.frame / kRate)));
    EXPECT_EQ(bars, (std::vector<int>{0, 1, 3, 4}));
}

// Random beat silence removes about the asked share of beats, never the downbeat when told so.
TEST(MetronomeSilence, RandomBeatsKeepTheDownbeat) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    m.setRandomSeed(7);
    m.setTempo(600);
    m.setRandomBeatSilence(true, true, 0.5f);
    m.start();
    ClickRecorder rec(m, kRate, {256});
    const auto onsets = rec.run(std::int64_t(kRate * 240));  // 2400 beats, 600 bars
    int downbeats = 0;
    for (const auto& o : onsets)
        downbeats += o.level == kBarLevel;
    EXPECT_EQ(downbeats, 600);
    const double keptOthers = double(onsets.size() - 600) / 1800.0;
    EXPECT_NEAR(keptOthers, 0.5, 0.05);
}

// Random click sets in order, changing every bar: the sets take turns bar by bar.
TEST(MetronomeSounds, RandomSetsInOrderEveryBar) {
    Metronome m;
    for (int slot = 0; slot < 3; ++slot)
        m.loadClickSampleSet(impulseClicks(float(slot + 1)), slot);
    m.setRandomSoundCount(10);  // cut at the first empty slot: 3
    m.setRandomSoundOptions(true, false, true, true);
    m.setTempo(240);
    m.start();
    ClickRecorder rec(m, kRate);
    const auto onsets = rec.run(std::int64_t(kRate * 4));
    std::vector<float> downbeatScale;
    for (std::size_t k = 0; k < onsets.size(); k += 4)
        downbeatScale.push_back(onsets[k].level / kBarLevel);
    EXPECT_EQ(downbeatScale, (std::vector<float>{2, 3, 1, 2}));
    EXPECT_EQ(m.settings().randomSoundCount, 3);
}

// Spoken counts: each beat says its number from the count list, accented words from the accent bank.
TEST(MetronomeSounds, SpokenCountsAndCueWords) {
    auto voice = std::make_shared<VoiceSampleSet>();
    for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
        voice->numbers[0][std::size_t(n - 1)].frames = {0.0f, 0.01f * n};  // a word starts one frame late
        voice->numbers[1][std::size_t(n - 1)].frames = {0.0f, -0.01f * n};
    }
    voice->cues[9].frames = {0.0f, 0.5f};
    Metronome m;
    m.loadCountSampleSet(voice);
    m.setCountBeatList({101, 2, 3, 509});
    m.update([](MetronomeSettings& s) {
        s.countEnabled = true;
        s.countClicks = false;
    });
    m.setTempo(120);
    m.start();
    ClickRecorder rec(m, kRate);
    const auto onsets = rec.run(std::int64_t(kRate * 1.99));
    ASSERT_EQ(onsets.size(), 4u);
    EXPECT_FLOAT_EQ(onsets[0].level, -0.01f);  // "1", spoken accented
    EXPECT_FLOAT_EQ(onsets[1].level, 0.02f);
    EXPECT_FLOAT_EQ(onsets[2].level, 0.03f);
    EXPECT_FLOAT_EQ(onsets[3].level, 0.5f);  // cue word 9, "ready"
    EXPECT_EQ(onsets[3].frame, std::int64_t(1.5 * kRate) + 1);
    std::string name;
    EXPECT_TRUE(Metronome::getCueWordName(9, name));
    EXPECT_EQ(name, "ready");
    EXPECT_FALSE(Metronome::getCueWordName(13, name));
}

// Starting at a bar and beat of the item: the meter map and the tempo map pick up there.
TEST(MetronomeSequence, StartAtABarAndBeat) {
    Metronome m;
    m.loadClickSampleSet(impulseClicks(), 0);
    auto it = simpleItem(60, 4, 2);
    MetronomeBeatLayer three;
    three.beatsPerBar = 3;
    three.accentBeats = {0};
    it.mLayers.push_back(three);
    it.mPolyLayers.push_back(MetronomeBeatLayer{});
    it.mTempoSegments = {{0, 0, 0, 0, 0.0, 60.0, 0.0}, {0, 8, 0, 0, 0.0, 120.0, 0.0}};
    m.applyItem(it, true);
    m.start(0.0, 2, 1);  // bar 2 is the first 3/4 bar, beat 1 of it: item beat 9, at 120 bpm
    ClickRecorder rec(m, kRate);
    auto onsets = rec.run(std::int64_t(kRate * 0.7));
    EXPECT_EQ(m.displayState().meterMapIndex, 1);
    const auto more = rec.run(std::int64_t(kRate * 0.5));
    onsets.insert(onsets.end(), more.begin(), more.end());
    ASSERT_GE(onsets.size(), 3u);
    EXPECT_FLOAT_EQ(onsets[0].level, kBeatLevel);
    EXPECT_FLOAT_EQ(onsets[2].level, kBarLevel);  // beat 2, then the next bar
    EXPECT_NEAR(double(onsets[1].frame), 0.5 * kRate, 1.0);
    EXPECT_EQ(m.displayState().meterMapIndex, 0);  // the free metronome's map starts over
}

}  // namespace
}  // namespace QuilAudio::test
