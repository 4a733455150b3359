#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"

namespace QuilAudio::test {
namespace {

constexpr double kRate = 48000.0;
constexpr std::int64_t kSecond = 48000;

/// Number n is said one frame after its beat, at the level n / 100, so that a word and a click on the same beat
/// both show: the click on the beat, the word just after.
std::shared_ptr<const VoiceSampleSet> numberVoice() {
    auto v = std::make_shared<VoiceSampleSet>();
    for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n)
        for (auto& bank : v->numbers)
            bank[std::size_t(n - 1)].frames = {0.0f, 0.01f * float(n)};
    return v;
}

struct Heard {
    std::int64_t frame;
    float level;
    friend bool operator==(const Heard&, const Heard&) = default;
};
std::ostream& operator<<(std::ostream& os, const Heard& h) { return os << "{" << h.frame << ", " << h.level << "}"; }

std::vector<Heard> heard(const std::vector<Onset>& onsets) {
    std::vector<Heard> out;
    for (const auto& o : onsets)
        out.push_back({o.frame, o.level});
    return out;
}

Heard click(double seconds, float level) { return {std::int64_t(std::llround(seconds * kRate)), level}; }
Heard word(double seconds, int number) { return {std::int64_t(std::llround(seconds * kRate)) + 1, 0.01f * number}; }

MetronomeSequenceItem fourFour(double tempo) {
    MetronomeSequenceItem it;
    it.mTempo = tempo;
    MetronomeBeatLayer l;
    l.accentBeats = {0};
    it.mLayers = {l};
    it.mPolyLayers = {MetronomeBeatLayer{}};
    return it;
}

struct CountInCase {
    const char* what;
    std::function<void(Metronome&)> setUp;
    std::vector<Heard> expected;  // the count-in, then the first downbeat
    int length;                   // counts of the whole count-in
};

// Each count-in unit measures its own length, at 60 bpm in 4/4 with the list "1 2 3 4" (accented downbeat).
TEST(MetronomeCountIn, UnitsBarsAndBarCounts) {
    const std::vector<std::int32_t> full = {-201, -2, -3, -4};
    const std::vector<std::int32_t> sparse = {-201, 0, -3, 0};  // beats 2 and 4 neither click nor speak
    const CountInCase cases[] = {
        {"three beats of the list",
         [&](Metronome& m) {
             m.setCountInBeatList(full);
             m.update([](MetronomeSettings& s) {
                 s.countInMode = int(CountInUnit::Beats);
                 s.countInLength = 3;
             });
         },
         {click(0, kBarLevel), word(0, 1), click(1, kBeatLevel), word(1, 2), click(2, kBeatLevel), word(2, 3),
          click(3, kBarLevel)},
         3},
        {"four eighths, each half a beat",
         [&](Metronome& m) {
             m.setCountInBeatList(full);
             m.update([](MetronomeSettings& s) {
                 s.countInMode = int(CountInUnit::Eighths);
                 s.countInEighths = 4;
             });
         },
         {click(0, kBarLevel), word(0, 1), click(0.5, kBeatLevel), word(0.5, 2), click(1, kBeatLevel), word(1, 3),
          click(1.5, kBeatLevel), word(1.5, 4), click(2, kBarLevel)},
         4},
        {"two bars of the pattern",
         [&](Metronome& m) {
             m.setCountInBeatList(sparse);
             m.setCountInFullBeatList(full);
             m.update([](MetronomeSettings& s) { s.countInBars = 2; });
         },
         {click(0, kBarLevel), word(0, 1), click(2, kBeatLevel), word(2, 3), click(4, kBarLevel), word(4, 1),
          click(6, kBeatLevel), word(6, 3), click(8, kBarLevel)},
         8},
        {"three bars with bar counts: all but the last click every beat and say their number",
         [&](Metronome& m) {
             m.setCountInBeatList(sparse);
             m.setCountInFullBeatList(full);
             m.update([](MetronomeSettings& s) {
                 s.countInBars = 3;
                 s.countInUseBarCount = true;
             });
         },
         {click(0, kBarLevel), word(0, 1), click(1, kBeatLevel), click(2, kBeatLevel), click(3, kBeatLevel),
          click(4, kBarLevel), word(4, 2), click(5, kBeatLevel), click(6, kBeatLevel), click(7, kBeatLevel),
          click(8, kBarLevel), word(8, 1), click(10, kBeatLevel), word(10, 3), click(12, kBarLevel)},
         12},
        {"a set-list item counts in with its own list",
         [&](Metronome& m) {
             m.setCountInBeatList(full);
             auto it = fourFour(60.0);
             it.mCountInList = {-201, -2};
             it.mCountInUnit = int(CountInUnit::Beats);
             it.mCountInBeats = 2;
             setItems(m, {it});
             m.setSequenceActive(true);
         },
         {click(0, kBarLevel), word(0, 1), click(1, kBeatLevel), word(1, 2), click(2, kBarLevel)},
         2},
        {"a count of nothing plays no count-in",
         [&](Metronome& m) {
             m.setCountInBeatList(full);
             m.update([](MetronomeSettings& s) {
                 s.countInMode = int(CountInUnit::Beats);
                 s.countInLength = 0;
             });
         },
         {click(0, kBarLevel)},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Metronome m;
        m.loadClickSampleSet(impulseClicks(), 0);
        m.loadCountSampleSet(numberVoice());
        m.setTempo(60.0);
        m.update([](MetronomeSettings& s) { s.countInEnabled = true; });
        c.setUp(m);
        m.start();
        ClickRecorder rec(m, kRate, {333, 1024});
        auto got = heard(rec.run(c.expected.back().frame + 1));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(m.displayState().countInLength, c.length);  // what the count-in overlay counts
    }
}

// Counting switched on in the middle of a bar begins with "1" at the next downbeat, not part-way through the bar.
TEST(MetronomeCount, SwitchedOnWhileRunningStartsAtTheNextBar) {
    Metronome m;
    m.loadCountSampleSet(numberVoice());
    m.setCountBeatList({1, 2, 3, 4});
    m.setTempo(60.0);
    m.start();
    ClickRecorder rec(m, kRate, {480});
    rec.run(kSecond + kSecond / 2);  // beats 0 and 1 have played
    m.update([](MetronomeSettings& s) { s.countEnabled = true; });
    m.setCountStartBeat(m.displayState().beatIndex);
    const auto got = heard(rec.run(8 * kSecond));
    const std::vector<Heard> expected = {word(4, 1), word(5, 2), word(6, 3), word(7, 4), word(8, 1), word(9, 2)};
    EXPECT_EQ(got, expected);
}

// Counting runs before its voice is there: the beats before the voice arrives are silent, and none of their words
// is played late once it does; the beats after it speak on time.
TEST(MetronomeCount, WordsBeforeTheVoiceArrivesAreSkippedNotDelayed) {
    Metronome m;
    m.setCountBeatList({1, 2, 3, 4});
    m.setTempo(60.0);
    m.update([](MetronomeSettings& s) { s.countEnabled = true; });
    m.start();
    ClickRecorder rec(m, kRate, {480});
    EXPECT_TRUE(rec.run(kSecond + kSecond / 2).empty());  // beats 0 and 1 pass without a voice
    m.loadCountSampleSet(numberVoice());
    const auto got = heard(rec.run(3 * kSecond));
    const std::vector<Heard> expected = {word(2, 3), word(3, 4), word(4, 1)};
    EXPECT_EQ(got, expected);
}

// A count list of eighths says two words a beat: on the beat and half-way to the next.
TEST(MetronomeCount, EighthsAreSpokenBetweenBeats) {
    Metronome m;
    m.loadCountSampleSet(numberVoice());
    m.setCountBeatList({1, 2, 3, 4, 5, 6, 7, 8});
    m.setTempo(60.0);
    m.update([](MetronomeSettings& s) { s.countEnabled = true; });
    m.start();
    ClickRecorder rec(m, kRate, {256, 1000});
    const auto got = heard(rec.run(4 * kSecond));
    std::vector<Heard> expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back(word(0.5 * k, k + 1));
    EXPECT_EQ(got, expected);
}

// A word's lead-in begins in the block before its beat, so that the word is whole and its attack on the beat even
// when each beat falls on the first frame of a block.
TEST(MetronomeCount, LeadInStartsInTheBlockBefore) {
    auto v = std::make_shared<VoiceSampleSet>();
    constexpr int kOnset = 300;  // longer than a block
    for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
        auto& w = v->numbers[0][std::size_t(n - 1)];
        w.frames.assign(kOnset + 50, 0.001f);  // a quiet breath up to the attack
        w.frames[kOnset] = 0.5f;
        w.onset = kOnset;
    }
    enum class Words { Count, CountIn, AcrossItems };
    for (Words words : {Words::Count, Words::CountIn, Words::AcrossItems}) {
        SCOPED_TRACE(int(words));
        Metronome m;
        m.loadCountSampleSet(v);
        if (words == Words::CountIn) {
            m.setCountInBeatList({2, 3, 4, 1});
            m.update([](MetronomeSettings& s) { s.countInEnabled = true; });
        } else {
            m.setCountBeatList({1, 2, 3, 4});
            m.update([](MetronomeSettings& s) { s.countEnabled = true; });
        }
        if (words == Words::AcrossItems) {  // one bar each, so the fifth word begins the second item
            auto it = fourFour(120.0);
            it.mCountList = {1, 2, 3, 4};
            setItems(m, {it, it});
            m.setSequenceActive(true);
        }
        m.setTempo(120.0);
        m.start();
        ClickRecorder rec(m, kRate, {240});  // beats every 24000 frames: on the first frame of every 100th block
        const auto onsets = rec.run(4 * 24000 + 1000);
        std::vector<std::int64_t> attacks, leadIns;
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            if (onsets[k].level == 0.5f) attacks.push_back(onsets[k].frame);
            if (k == 0 || onsets[k].frame != onsets[k - 1].frame + 1) leadIns.push_back(onsets[k].frame);
        }
        // The first word starts with the run, on its attack; the others begin a lead-in early. The count-in has
        // four words and nothing after them.
        std::vector<std::int64_t> wantAttacks = {0, 24000, 48000, 72000, 96000};
        std::vector<std::int64_t> wantLeadIns = {0, 24000 - kOnset, 48000 - kOnset, 72000 - kOnset, 96000 - kOnset};
        if (words == Words::CountIn) {
            wantAttacks.pop_back();
            wantLeadIns.pop_back();
        }
        EXPECT_EQ(attacks, wantAttacks);
        EXPECT_EQ(leadIns, wantLeadIns);
    }
}

// Silent bars of bar-silence training speak no words, not even a lead-in; the bars after them lead in again.
TEST(MetronomeCount, SilentBarsLeadInNoWords) {
    auto v = std::make_shared<VoiceSampleSet>();
    for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
        auto& w = v->numbers[0][std::size_t(n - 1)];
        w.frames.assign(350, 0.001f);
        w.frames[300] = 0.5f;
        w.onset = 300;
    }
    Metronome m;
    m.loadCountSampleSet(v);
    m.setCountBeatList({1, 2, 3, 4});
    m.update([](MetronomeSettings& s) { s.countEnabled = true; });
    m.setBarSilence(1, 1, 1, 0, 0);  // a bar heard, a bar silent
    m.setTempo(240.0);
    m.start();
    ClickRecorder rec(m, kRate, {240});  // a beat every 12000 frames, on the first frame of a block
    const auto onsets = rec.run(20 * 12000 - 1000);
    std::vector<std::int64_t> attacks, leadIns;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        if (onsets[k].level == 0.5f) attacks.push_back(onsets[k].frame / 12000);
        if (k > 0 && onsets[k].frame != onsets[k - 1].frame + 1) leadIns.push_back(onsets[k].frame + 300);
    }
    const std::vector<std::int64_t> beats = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19};
    EXPECT_EQ(attacks, beats);
    std::vector<std::int64_t> leadBeats;
    for (auto f : leadIns)
        leadBeats.push_back(f % 12000 == 0 ? f / 12000 : -1);
    EXPECT_EQ(leadBeats, std::vector<std::int64_t>(beats.begin() + 1, beats.end()));
}

// A stop drops the words that were already on their way to the next beat.
TEST(MetronomeCount, StopSilencesAWordAlreadyLeadingIn) {
    auto v = std::make_shared<VoiceSampleSet>();
    for (int n = 1; n <= VoiceSampleSet::kNumbers; ++n) {
        v->numbers[0][std::size_t(n - 1)].frames.assign(2000, 0.1f);
        v->numbers[0][std::size_t(n - 1)].onset = 1500;
    }
    Metronome m;
    m.loadCountSampleSet(v);
    m.setCountBeatList({1, 2, 3, 4});
    m.update([](MetronomeSettings& s) { s.countEnabled = true; });
    m.setTempo(120.0);
    m.start();
    ClickRecorder rec(m, kRate, {1000});
    rec.run(23000);  // the second word's lead-in has begun
    m.stop();
    const auto after = rec.run(4000);
    EXPECT_TRUE(after.empty());
}

/// Runs of sound: where each starts, how long it lasts and how loud it gets.
struct Burst {
    std::int64_t start;
    std::int64_t length;
    float peak;
};

std::vector<Burst> bursts(Metronome& m, std::int64_t frames) {
    std::vector<Burst> out;
    std::vector<float> l(256), r(256);
    std::int64_t last = -1000;
    for (std::int64_t f = 0; f < frames; f += 256) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        m.render(l.data(), r.data(), 256, {kRate, double(f) / kRate});
        for (int i = 0; i < 256; ++i) {
            if (l[i] == 0.0f) continue;
            if (f + i - last > 48) out.push_back({f + i, 0, 0.0f});
            last = f + i;
            out.back().length = last - out.back().start + 1;
            out.back().peak = std::max(out.back().peak, std::abs(l[i]));
        }
    }
    return out;
}

// Pulse mode needs no click set: bar, accent, beat and subdivision are pulses of falling length and strength.
TEST(MetronomePulseMode, PulsesTellTheClicksApart) {
    Metronome m;
    m.setTempo(60.0);
    m.setSubdivision(2, 0);
    m.setAccentBeats({0, 2});
    m.update([](MetronomeSettings& s) { s.pulseMode = true; });
    m.start();
    const auto got = bursts(m, 4 * kSecond);
    ASSERT_EQ(got.size(), 8u);
    struct Want {
        double seconds;  // when it begins
        double length;   // seconds
    };
    const Want want[] = {{0, 0.090}, {0.5, 0.015}, {1, 0.045}, {1.5, 0.015},
                         {2, 0.070}, {2.5, 0.015}, {3, 0.045}, {3.5, 0.015}};
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(double(got[k].start), want[k].seconds * kRate, 1.0);  // a sine starts at 0
        EXPECT_NEAR(double(got[k].length), want[k].length * kRate, 2.0);
    }
    EXPECT_GT(got[0].peak, got[4].peak);  // bar above accent
    EXPECT_GT(got[4].peak, got[2].peak);  // accent above beat
    EXPECT_GT(got[2].peak, got[1].peak);  // beat above subdivision
    EXPECT_LE(got[0].peak, 1.0f);

    // 6/8 felt in two: the eighths inside each dotted quarter feel as subdivisions.
    Metronome compound;
    compound.setTempo(60.0);
    compound.setBeatsPerBar(6, true);
    compound.setBeatScale(true, 3.0, 0.0);
    compound.update([](MetronomeSettings& s) { s.pulseMode = true; });
    compound.start();
    std::vector<double> lengths;
    for (const auto& b : bursts(compound, kSecond * 2))
        lengths.push_back(std::round(double(b.length) / kRate * 1000.0));  // ms
    EXPECT_EQ(lengths, (std::vector<double>{90, 15, 15, 45, 15, 15}));
}

}  // namespace
}  // namespace QuilAudio::test
