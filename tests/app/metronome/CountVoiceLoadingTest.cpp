#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/MetronomeController.h"
#include "base/Clock.h"
#include "model/OVConfig.h"
#include "quilaudio/metronome/Metronome.h"
#include "quilaudio/metronome/MetronomeFixture.h"
#include "stats/WallClock.h"

namespace ov {
namespace {

using QuilAudio::test::ClickRecorder;

constexpr double kRate = 48000.0;
constexpr std::int64_t kSecond = 48000;

// Each number n is one sample of height n/100 after a silent sample, so a heard level names the word.
std::shared_ptr<const QuilAudio::VoiceSampleSet> numberVoice() {
    auto v = std::make_shared<QuilAudio::VoiceSampleSet>();
    for (int n = 1; n <= QuilAudio::VoiceSampleSet::kNumbers; ++n)
        for (auto& bank : v->numbers)
            bank[std::size_t(n - 1)].frames = {0.0f, 0.01f * float(n)};
    return v;
}

// A controller at 60 bpm in 4/4 whose voice lookup records every name it is asked for. There are no click
// sounds, so all that is heard is spoken.
struct Rig {
    QuilAudio::Metronome metronome;
    OVConfig config;
    ManualClock clock;
    ManualWallClock wall;
    std::vector<std::string> asked;
    std::unique_ptr<MetronomeController> controller;

    Rig() {
        config.insertMetroGroup(0);
        config.setCurrentMetroGroupIndex(0);
        config.tempo.set(60.0);
        config.metro_meter_code.set(203);
    }
    MetronomePresetGroup& group() { return config.getCurrentMetroGroup(); }
    void launch() {
        MetronomeSoundLookup sounds;
        sounds.voices = [this](const std::string& name) -> std::shared_ptr<const QuilAudio::VoiceSampleSet> {
            asked.push_back(name);
            return name == "Female" ? numberVoice() : nullptr;
        };
        controller = std::make_unique<MetronomeController>(metronome, config, clock, wall, sounds);
        controller->setCurrentMetronomeGroup(0);
        controller->configMetroFromSettings();
    }
    bool countVoiceAsked() const { return std::find(asked.begin(), asked.end(), "Female") != asked.end(); }
};

std::vector<float> levels(const std::vector<QuilAudio::test::Onset>& onsets) {
    std::vector<float> out;
    for (const auto& o : onsets)
        out.push_back(o.level);
    return out;
}

// Nothing that speaks is on: the voices are never asked for, and a run with a count-in of clicks alone stays silent.
TEST(CountVoiceLoading, NothingSpeaksNothingLoads) {
    for (const bool clickedCountIn : {false, true}) {
        SCOPED_TRACE(clickedCountIn ? "a count-in that only clicks" : "no count-in");
        Rig rig;
        rig.group().do_countin = clickedCountIn;
        rig.group().countIn.voicemask64 = 0;
        rig.launch();
        EXPECT_TRUE(rig.asked.empty());
        rig.controller->setMetronomeEnabled(true);
        ClickRecorder rec(rig.metronome, kRate, {256});
        EXPECT_TRUE(rec.run(6 * kSecond).empty());
        EXPECT_TRUE(rig.asked.empty());
    }
}

// Each setting that speaks loads the voice when it is switched on after launch, and the words are heard on the
// beats that follow.
TEST(CountVoiceLoading, SwitchingOnASpeakingSettingLoadsTheVoice) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> switchOn;
        std::vector<float> firstWords;
    };
    const std::vector<Case> cases = {
        {"spoken counting",
         [](Rig& r) {
             r.group().metro_use_count = true;
             r.controller->configMetroCountFromSettings();
         },
         {0.01f, 0.02f, 0.03f, 0.04f, 0.01f}},
        {"a count-in",
         [](Rig& r) {
             r.group().do_countin = true;
             r.controller->configMetroCountInFromSettings();
         },
         {0.01f, 0.02f, 0.03f, 0.04f}},
        {"a set list item that counts",
         [](Rig& r) {
             MetroPreset p(203, 104);
             p.usevoice = true;
             p.updateTotals();
             r.group().addPreset(p);
             r.controller->updateAllMetronomeSequenceItems();
             r.controller->setMetronomeSequenceActive(true);
         },
         {0.01f, 0.02f, 0.03f, 0.04f, 0.01f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.launch();
        ASSERT_TRUE(rig.asked.empty());
        c.switchOn(rig);
        EXPECT_TRUE(rig.countVoiceAsked());
        rig.controller->setMetronomeEnabled(true);
        ClickRecorder rec(rig.metronome, kRate, {256, 1000});
        auto heard = levels(rec.run(std::int64_t(c.firstWords.size()) * kSecond));
        ASSERT_GE(heard.size(), c.firstWords.size());
        heard.resize(c.firstWords.size());
        for (std::size_t k = 0; k < heard.size(); ++k)
            EXPECT_FLOAT_EQ(heard[k], c.firstWords[k]) << "word " << k;
    }
}

// Counting switched on while the metronome runs: the voice is loaded on the spot and the count begins at the next
// bar, its first word on the downbeat.
TEST(CountVoiceLoading, SwitchedOnWhileRunningSpeaksAtTheNextBar) {
    Rig rig;
    rig.launch();
    rig.controller->setMetronomeEnabled(true);
    ClickRecorder rec(rig.metronome, kRate, {480});
    EXPECT_TRUE(rec.run(kSecond + kSecond / 2).empty());
    rig.group().metro_use_count = true;
    rig.controller->configMetroCountFromSettings();
    ASSERT_TRUE(rig.countVoiceAsked());
    const auto heard = rec.run(6 * kSecond);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().frame, 4 * kSecond + 1);  // one silent sample before the word
    EXPECT_FLOAT_EQ(heard.front().level, 0.01f);
}

}  // namespace
}  // namespace ov
