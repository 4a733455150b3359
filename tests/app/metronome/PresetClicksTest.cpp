#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SetListRig.h"
#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

using QuilAudio::test::ClickRecorder;
using QuilAudio::test::kAccentLevel;
using QuilAudio::test::kBarLevel;
using QuilAudio::test::kBeatLevel;
using QuilAudio::test::kSubdivLevel;

constexpr double kRate = 48000.0;

struct Click {
    double seconds;
    float level;
};

struct PresetRow {
    const char* name;
    Meter meter;
    Subdivision subdiv;
    std::function<void(MetroPreset&)> change;
    double barSeconds;  ///< the length of the preset's one bar at 120 BPM
    std::vector<Click> clicks;
};

// Clicks a bar apart, starting with the bar click: `n` beats of `beat` seconds each.
std::vector<Click> beats(int n, double beat) {
    std::vector<Click> out;
    for (int i = 0; i < n; ++i)
        out.push_back({i * beat, i == 0 ? kBarLevel : kBeatLevel});
    return out;
}

// Each preset plays one bar at 120 BPM as the only item of a set list; its clicks land where its meter, its
// subdivision and its masks put them, counted here from the codes' meaning: a quarter lasts 0.5 s, an eighth of an
// eighth-note meter a third of its felt beat, a triplet eighth a third of a quarter.
const PresetRow kRows[] = {
    {"FourQuarters", 203, 104, {}, 2.0, beats(4, 0.5)},
    {"EighthsBetweenTheBeats",
     203,
     106,
     {},
     2.0,
     {{0.0, kBarLevel},
      {0.25, kSubdivLevel},
      {0.5, kBeatLevel},
      {0.75, kSubdivLevel},
      {1.0, kBeatLevel},
      {1.25, kSubdivLevel},
      {1.5, kBeatLevel},
      {1.75, kSubdivLevel}}},
    {"SixteenthsWithTheLastResting",
     202,
     219,
     {},
     1.5,
     {{0.0, kBarLevel},
      {0.125, kSubdivLevel},
      {0.25, kSubdivLevel},
      {0.5, kBeatLevel},
      {0.625, kSubdivLevel},
      {0.75, kSubdivLevel},
      {1.0, kBeatLevel},
      {1.125, kSubdivLevel},
      {1.25, kSubdivLevel}}},
    {"SixEightOneClickAGroup", 301, 105, {}, 1.0, {{0.0, kBarLevel}, {0.5, kBeatLevel}}},
    {"QuarterNoteTriplets", 203, 460, {}, 2.0, beats(6, 1.0 / 3.0)},
    {"HalfNoteTriplets", 203, 465, {}, 2.0, beats(3, 2.0 / 3.0)},
    {"ThirdBeatMuted",
     203,
     104,
     [](MetroPreset& p) { p.meterMap.front().beatmask64 = ~std::uint64_t{0b100}; },
     2.0,
     {{0.0, kBarLevel}, {0.5, kBeatLevel}, {1.5, kBeatLevel}}},
    {"ThirdBeatAccented",
     203,
     104,
     [](MetroPreset& p) { p.meterMap.front().accentmask64 = 0b101; },
     2.0,
     {{0.0, kBarLevel}, {0.5, kBeatLevel}, {1.0, kAccentLevel}, {1.5, kBeatLevel}}},
    {"WithoutMetronomeBeatsNoBeatClicks", 203, 104, [](MetroPreset& p) { p.usemetbeats = false; }, 2.0, {}},
    // A silent beat is silent for its whole length: its subdivision clicks go with it.
    {"WithoutMetronomeBeatsNoSubdivisionClicks", 203, 106, [](MetroPreset& p) { p.usemetbeats = false; }, 2.0, {}},
    {"SecondBeatMutedWithItsEighth",
     203,
     106,
     [](MetroPreset& p) { p.meterMap.front().beatmask64 = ~std::uint64_t{0b10}; },
     2.0,
     {{0.0, kBarLevel},
      {0.25, kSubdivLevel},
      {1.0, kBeatLevel},
      {1.25, kSubdivLevel},
      {1.5, kBeatLevel},
      {1.75, kSubdivLevel}}},
    {"SevenFreeEighths", 203, 104,
     [](MetroPreset& p) {
         MetroMeterMapInfo& e = p.meterMap.front();
         e.beatsonly = true;
         e.topcount = 7;
         e.notebase = NoteBase::Eighth;
     },
     7.0 / 6.0, beats(7, 1.0 / 6.0)},
};

class PresetClicks : public ::testing::TestWithParam<PresetRow> {};

TEST_P(PresetClicks, LandOnTheSamplesTheCodesName) {
    const PresetRow& row = GetParam();
    MetroPreset preset(row.meter, row.subdiv);
    preset.usetempo = true;
    preset.tempoMap.front().tempo = 120.0;
    if (row.change) row.change(preset);
    preset.updateTotals();

    test::SetListRig rig;
    QuilAudio::Metronome& metronome = rig.metronome;
    OVConfig& config = rig.config;
    config.tempo.set(120.0);
    MetronomePresetGroup& g = rig.group();
    g.do_countin = false;
    g.loop_presets = false;
    g.addPreset(preset);
    rig.start();

    ClickRecorder rec(metronome, kRate, {256, 97, 1024, 31});
    const auto onsets = rec.run(std::int64_t(row.barSeconds * kRate) - 1);
    ASSERT_EQ(onsets.size(), row.clicks.size());
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        EXPECT_NEAR(double(onsets[k].frame), row.clicks[k].seconds * kRate, 1.0) << "click " << k;
        EXPECT_FLOAT_EQ(onsets[k].level, row.clicks[k].level) << "click " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetClicks, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov
