#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/MetronomeController.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// The whole application on the fake device: a set list with a count-in, a steady bar and a ramp into a meter
// change clicks at the samples computed from tempo and meter, counted from the first click heard.
TEST(AppSetList, ClicksThroughTheRunningApplication) {
    test::AppHarness h;
    TunerAppDelegate& app = h.launch();
    app.writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
    OVConfig& config = h.globals.config;
    config.insertMetroGroup(0);
    MetronomePresetGroup& g = config.getMetroGroup(0);
    g.do_countin = true;
    g.countin_type = CountInType::Start;
    g.loop_presets = false;
    MetroPreset steady(203, 104);
    steady.usetempo = true;
    steady.tempoMap.front().tempo = 120.0;
    steady.updateTotals();
    MetroPreset ramp = steady;
    auto& t = ramp.tempoMap.front();
    t.transition = TempoTransition::Beats;
    t.starting_tempo = 120.0;
    t.tempo = 180.0;
    t.transition_len = 4;
    MetroMeterMapInfo threeFour = ramp.meterMap.front();
    threeFour.meter = 202;
    ramp.meterMap.push_back(threeFour);
    ramp.polyMeterMap.push_back(ramp.polyMeterMap.front());
    ramp.updateTotals();
    g.addPreset(steady);
    g.addPreset(ramp);
    config.tempo.set(120.0);

    app.setCurrentMetronomeGroup(0);
    app.setMetronomeSequenceActive(true);
    app.setMetronomeEnabled(true);

    const double rate = test::AppHarness::kRate;
    std::vector<double> ideal;
    double at = 0.0;
    auto beat = [&](double bpm) {
        ideal.push_back(at);
        at += rate * 60.0 / bpm;
    };
    for (int i = 0; i < 8; ++i)
        beat(120.0);  // count-in bar and the steady bar
    for (int k = 0; k < 4; ++k)
        beat(120.0 + 60.0 * k / 4.0);
    for (int i = 0; i < 3; ++i)
        beat(180.0);

    const int channels = h.device.info().inputChannels;
    std::vector<double> onsets;
    std::int64_t frame = 0;
    float previous = 0.0f;
    const int block = 256;
    const std::vector<float> silence(std::size_t(block * std::max(channels, 0)), 0.0f);
    while (frame < std::int64_t(at + rate * 2.0)) {
        const auto out = h.device.step(block, std::span<const float>(silence));
        const int outChannels = int(out.size()) / block;
        for (int i = 0; i < block; ++i) {
            const float v = std::abs(out[std::size_t(i * outChannels)]);
            if (v > 1e-3f && previous <= 1e-3f) onsets.push_back(double(frame + i));
            previous = v;
        }
        frame += block;
    }
    ASSERT_GE(onsets.size(), ideal.size());
    for (std::size_t k = 0; k < ideal.size(); ++k)
        EXPECT_NEAR(onsets[k] - onsets[0], ideal[k], 1.0) << "click " << k;
}

// A set list counts in at the tempo its first preset begins at, not at the tempo the metronome was left at: a
// steady preset at its tempo, a ramp at the tempo the ramp starts from.
TEST(AppSetList, TheCountInPlaysAtTheTempoTheFirstPresetBeginsAt) {
    struct Case {
        const char* name;
        double from, to;
    };
    for (const Case& c : {Case{"steady", 80.0, 80.0}, Case{"ramp", 80.0, 160.0}}) {
        SCOPED_TRACE(c.name);
        test::AppHarness h;
        TunerAppDelegate& app = h.launch();
        app.writableEngine().metronome().loadClickSampleSet(QuilAudio::test::impulseClicks(), 0);
        OVConfig& config = h.globals.config;
        config.insertMetroGroup(0);
        MetronomePresetGroup& g = config.getMetroGroup(0);
        g.do_countin = true;
        g.countin_type = CountInType::Start;
        MetroPreset p(203, 104);
        p.usetempo = true;
        auto& t = p.tempoMap.front();
        t.tempo = c.to;
        if (c.to != c.from) {
            t.transition = TempoTransition::Beats;
            t.starting_tempo = c.from;
            t.transition_len = 4;
        }
        p.updateTotals();
        g.addPreset(p);
        config.tempo.set(120.0);
        app.setCurrentMetronomeGroup(0);
        app.setMetronomeSequenceActive(true);
        app.setMetronomeEnabled(true);
        const double beat = test::AppHarness::kRate * 60.0 / c.from;
        const std::vector<double> onsets = h.clickOnsets(std::int64_t(beat * 5.5));
        ASSERT_GE(onsets.size(), 5u);
        for (std::size_t k = 1; k < 5; ++k)  // the four clicks of the count-in, and the first beat after them
            EXPECT_NEAR(onsets[k] - onsets[k - 1], beat, 1.0) << "click " << k;
    }
}

// Sounds are found by name in the sound sets the application indexed; a group that names none clicks with the
// default set.
TEST(AppSetList, GroupWithoutSoundsClicksWithTheDefaultSet) {
    test::AppHarness h;
    h.addClickSet("Click");
    TunerAppDelegate& app = h.launch();
    ASSERT_TRUE(h.globals.config.getCurrentMetroGroup().samplesetName.empty());
    app.setMetronomeEnabled(true);
    float peak = 0.0f;
    const std::vector<float> silence(512 * 2, 0.0f);
    for (int i = 0; i < 50; ++i)
        for (const float v : h.device.step(512, silence))
            peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
}

}  // namespace
}  // namespace ov
