#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
using QuilAudio::test::impulseClicks;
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
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    config.insertMetroGroup(0);
    config.setCurrentMetroGroupIndex(0);
    config.tempo.set(120.0);
    config.metro_meter_code.set(203);
    MetronomePresetGroup& g = config.getCurrentMetroGroup();
    g.samplesetName = "impulses";
    g.do_countin = true;
    g.countin_type = CountInType::Start;
    g.countIn.unit = CountUnit::Bars;
    g.loop_presets = false;
    g.addPreset(steadyPreset(120.0, 203, 1));
    g.addPreset(rampThenMeterChange(120.0, 180.0, 8));

    MetronomeSoundLookup sounds;
    sounds.clicks = [](const std::string& name) { return name == "impulses" ? impulseClicks() : nullptr; };
    ManualClock clock;
    ManualWallClock wall;
    MetronomeController controller(metronome, config, session, clock, wall, sounds);
    controller.setCurrentMetronomeGroup(0);
    controller.setMetronomeSequenceActive(true);
    controller.setMetronomeEnabled(true);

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

}  // namespace
}  // namespace ov
