#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SetListRig.h"
#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "base/Clock.h"
#include "model/MeterSubdivInfo.h"
#include "model/OVConfig.h"
#include "model/PresetMaps.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

using QuilAudio::test::ClickRecorder;
using QuilAudio::test::kBarLevel;
using QuilAudio::test::kBeatLevel;

MetroPreset steadyPreset(double bpm, Meter meter, int bars) {
    MetroPreset p(meter, 104);
    p.usetempo = true;
    p.tempoMap.front().tempo = bpm;
    p.meterMap.front().barcount = bars;
    p.updateTotals();
    return p;
}

// A ramp over the first `rampBeats` beats, then a meter change.
MetroPreset rampThenMeterChange(double from, double to, int rampBeats) {
    MetroPreset p = steadyPreset(to, 203, 2);
    MetroTempoMapInfo& t = p.tempoMap.front();
    t.transition = TempoTransition::Beats;
    t.tempo_style = TempoStyle::Absolute;
    t.starting_tempo = from;
    t.transition_start = 0;
    t.transition_len = rampBeats;
    MetroMeterMapInfo threeFour = p.meterMap.front();
    threeFour.meter = 202;
    threeFour.barcount = 2;
    p.meterMap.push_back(threeFour);
    p.polyMeterMap.push_back(p.polyMeterMap.front());
    p.updateTotals();
    return p;
}

struct Click {
    double frame;
    bool downbeat;
};

// A set list with a count-in, a steady preset and a preset whose tempo ramps and whose meter then changes: every
// click lands where tempo and meter put it, counted here beat by beat from the numbers alone.
TEST(MetronomeSetList, CountInRampAndMeterChangeClickAtTheRightSamples) {
    const double rate = 48000.0;
    test::SetListRig rig;
    QuilAudio::Metronome& metronome = rig.metronome;
    OVConfig& config = rig.config;
    config.tempo.set(120.0);
    config.metro_meter_code.set(203);
    MetronomePresetGroup& g = rig.group();
    g.do_countin = true;
    g.countin_type = CountInType::Start;
    g.countIn.unit = CountUnit::Bars;
    g.loop_presets = false;
    g.addPreset(steadyPreset(120.0, 203, 1));
    g.addPreset(rampThenMeterChange(120.0, 180.0, 8));
    rig.start();

    std::vector<Click> ideal;
    double t = 0.0;
    auto beat = [&](double bpm, bool downbeat) {
        ideal.push_back({t, downbeat});
        t += rate * 60.0 / bpm;
    };
    for (int i = 0; i < 4; ++i)  // the count-in: one bar of 4/4 at the settings' tempo
        beat(120.0, i == 0);
    for (int i = 0; i < 4; ++i)  // one bar of 4/4
        beat(120.0, i == 0);
    for (int k = 0; k < 8; ++k)  // two bars of 4/4 ramping from 120 to 180 beat by beat
        beat(120.0 + 60.0 * k / 8.0, k % 4 == 0);
    for (int i = 0; i < 6; ++i)  // two bars of 3/4 at the ramp's end tempo
        beat(180.0, i % 3 == 0);
    const double end = t;

    ClickRecorder rec(metronome, rate, {256, 97, 1024, 31});
    const auto onsets = rec.run(std::int64_t(end) - 1);
    ASSERT_EQ(onsets.size(), ideal.size());
    for (std::size_t k = 0; k < ideal.size(); ++k) {
        EXPECT_NEAR(double(onsets[k].frame), ideal[k].frame, 1.0) << "click " << k;
        EXPECT_FLOAT_EQ(onsets[k].level, ideal[k].downbeat ? kBarLevel : kBeatLevel) << "click " << k;
    }
}

// A ramp set to end with its section holds the tempo it starts from until its first beat, ramps beat by beat to
// its last (the tempo of beat k of a ramp from a to b over n beats is a + (b − a) k / n), and the next section
// plays at the tempo it reached.
TEST(MetronomeSetList, ARampAtTheEndOfItsSectionClicksOnItsLastBeats) {
    const double rate = 48000.0;
    test::SetListRig rig;
    QuilAudio::Metronome& metronome = rig.metronome;
    OVConfig& config = rig.config;
    config.tempo.set(90.0);  // neither the ramp's start nor its end
    MetronomePresetGroup& g = rig.group();
    g.do_countin = false;
    g.loop_presets = false;
    MetroPreset p = steadyPreset(120.0, 203, 2);
    MetroMeterMapInfo after = p.meterMap.front();
    after.barcount = 1;
    p.meterMap.push_back(after);
    p.polyMeterMap.push_back(p.polyMeterMap.front());
    setTempoMode(p, 1);
    p.tempoMap.front().starting_tempo = 60.0;
    setFirstTransitionLength(p, 4);
    setFirstTransitionAnchor(p, true);
    g.addPreset(p);
    rig.start();

    std::vector<double> ideal;
    double t = 0.0;
    auto beat = [&](double bpm) {
        ideal.push_back(t);
        t += rate * 60.0 / bpm;
    };
    for (int i = 0; i < 4; ++i)  // the first bar at the ramp's start tempo
        beat(60.0);
    for (int k = 0; k < 4; ++k)  // the second bar ramps from 60 to 120
        beat(60.0 + 60.0 * k / 4.0);
    for (int i = 0; i < 4; ++i)  // the next section at 120
        beat(120.0);

    ClickRecorder rec(metronome, rate, {256, 97, 1024, 31});
    const auto onsets = rec.run(std::int64_t(t) - 1);
    ASSERT_EQ(onsets.size(), ideal.size());
    for (std::size_t k = 0; k < ideal.size(); ++k)
        EXPECT_NEAR(double(onsets[k].frame), ideal[k], 1.0) << "click " << k;
}

// A ramp counted in bars lasts the beats of those bars, counted across the meter map's changes, and ramps beat by
// beat as one counted in beats does: the tempo of beat k of a ramp from a to b over n beats is a + (b − a) k / n,
// and b from beat n on. The expected clicks are counted here from that alone.
struct RampRow {
    const char* name;
    TempoTransition transition;
    TempoStyle style;
    int length;               ///< as the entry counts it
    std::vector<int> meters;  ///< one bar each
    double from, to;          ///< to: the end tempo, or for a change the tempo plus the change
    int rampBeats;            ///< the beats the ramp lasts
    friend void PrintTo(const RampRow& r, std::ostream* os) { *os << r.name; }
};

MetroPreset rampPreset(const RampRow& row) {
    MetroPreset p;
    p.meterMap.clear();
    p.polyMeterMap.clear();
    for (int code : row.meters) {
        MetroPreset one(Meter::fromCode(code).value(), 104);
        p.meterMap.push_back(one.meterMap.front());
        p.polyMeterMap.push_back(one.polyMeterMap.front());
    }
    p.usetempo = true;
    MetroTempoMapInfo& t = p.tempoMap.front();
    t.transition = row.transition;
    t.tempo_style = row.style;
    t.transition_start = 0;
    t.transition_len = row.length;
    // As the files keep a bar-counted length: its end one less than its count, whatever the meter.
    t.transition_end_beat = row.length - 1;
    if (row.style == TempoStyle::Relative) {
        t.tempo_adj = row.to - row.from;
    } else {
        t.starting_tempo = row.from;
        t.tempo = row.to;
    }
    p.updateTotals();
    return p;
}

class Ramps : public ::testing::TestWithParam<RampRow> {};

TEST_P(Ramps, ClickBeatByBeatOverTheirBars) {
    const RampRow& row = GetParam();
    const double rate = 48000.0;
    test::SetListRig rig;
    QuilAudio::Metronome& metronome = rig.metronome;
    OVConfig& config = rig.config;
    config.tempo.set(Tempo::clamped(row.from));  // where a change starts from
    MetronomePresetGroup& g = rig.group();
    g.do_countin = false;
    g.loop_presets = false;
    g.addPreset(rampPreset(row));
    rig.start();

    std::vector<Click> ideal;
    double t = 0.0;
    int k = 0;
    for (int code : row.meters) {
        const int beats = MeterSubdivInfo::getBeatsPerBarForMeterCode(code);
        for (int i = 0; i < beats; ++i, ++k) {
            ideal.push_back({t, i == 0});
            const double bpm = row.from + (row.to - row.from) * std::min(k, row.rampBeats) / row.rampBeats;
            t += rate * 60.0 / bpm;
        }
    }
    ClickRecorder rec(metronome, rate, {256, 97, 1024, 31});
    const auto onsets = rec.run(std::int64_t(t) - 1);
    ASSERT_EQ(onsets.size(), ideal.size());
    for (std::size_t i = 0; i < ideal.size(); ++i) {
        EXPECT_NEAR(double(onsets[i].frame), ideal[i].frame, 1.0) << "click " << i;
        EXPECT_FLOAT_EQ(onsets[i].level, ideal[i].downbeat ? kBarLevel : kBeatLevel) << "click " << i;
    }
    // Heard bar by bar: each bar of the ramp is shorter than the one before, and the bar after it beats at the end
    // tempo.
    double barStart = 0.0, lastBar = 1e300;
    std::size_t i = 0, bar = 0;
    for (int code : row.meters) {
        const int beats = MeterSubdivInfo::getBeatsPerBarForMeterCode(code);
        const double end = i + beats < onsets.size() ? double(onsets[i + beats].frame) : t;
        const double perBeat = (end - barStart) / beats;
        if (int(i) < row.rampBeats) {
            EXPECT_LT(perBeat, lastBar) << "bar " << bar + 1;
        } else {
            EXPECT_NEAR(perBeat, rate * 60.0 / row.to, 1.0) << "bar " << bar + 1;
        }
        lastBar = perBeat;
        barStart = end;
        i += std::size_t(beats);
        ++bar;
    }
}

const RampRow kRamps[] = {
    {"FourBarsOfFourFour", TempoTransition::Bars, TempoStyle::Absolute, 4, {203, 203, 203, 203, 203, 203}, 80, 160, 16},
    {"SixteenBeatsAlike",
     TempoTransition::Beats,
     TempoStyle::Absolute,
     16,
     {203, 203, 203, 203, 203, 203},
     80,
     160,
     16},
    {"ThreeBarsAcrossAMeterChange",
     TempoTransition::Bars,
     TempoStyle::Absolute,
     3,
     {203, 203, 202, 202, 202},
     90,
     150,
     11},
    {"AChangeOverTwoBars", TempoTransition::RelativeBars, TempoStyle::Relative, 2, {203, 203, 203, 203}, 120, 160, 8},
    // A change counted in beats ramps by its change too, not to a tempo that such an entry never sets.
    {"AChangeOverSixBeats", TempoTransition::RelativeBeats, TempoStyle::Relative, 6, {203, 203, 203}, 120, 150, 6},
};

INSTANTIATE_TEST_SUITE_P(BarCounted, Ramps, ::testing::ValuesIn(kRamps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov
