#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MetronomeController.h"
#include "app/SessionState.h"
#include "app/VoiceLoader.h"
#include "base/Clock.h"
#include "base/Scheduler.h"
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

using Done = std::function<void(std::shared_ptr<const QuilAudio::VoiceSampleSet>)>;

// A controller at 60 bpm in 4/4 whose voice lookup records every name it is asked for. There are no click
// sounds, so all that is heard is spoken. Its voices arrive at once, or, when `deferred`, only when the test hands
// them over, as they do from the loader's worker.
struct Rig {
    QuilAudio::Metronome metronome;
    OVConfig config;
    SessionState session;
    ManualClock clock;
    ManualWallClock wall;
    std::vector<std::string> asked;
    bool deferred = false;
    VoiceLoader* loader = nullptr;  // set: voices load on its worker, each once `release` is set
    std::shared_future<void> release;
    std::vector<std::pair<std::string, Done>> loading;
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
        sounds.voices = [this](const std::string& name, Done done) {
            asked.push_back(name);
            if (loader)
                loader->request(
                    [release = release, name]() -> std::shared_ptr<const QuilAudio::VoiceSampleSet> {
                        // Bounded, so that a load on the main thread fails the test instead of hanging it.
                        if (release.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return nullptr;
                        return name == "Female" ? numberVoice() : nullptr;
                    },
                    std::move(done));
            else if (deferred)
                loading.emplace_back(name, std::move(done));
            else
                done(name == "Female" ? numberVoice() : nullptr);
        };
        controller = std::make_unique<MetronomeController>(metronome, config, session, clock, wall, sounds);
        controller->setCurrentMetronomeGroup(0);
        controller->configMetroFromSettings();
    }
    bool countVoiceAsked() const { return std::find(asked.begin(), asked.end(), "Female") != asked.end(); }
    void finishLoads() {
        for (auto& [name, done] : std::exchange(loading, {}))
            done(name == "Female" ? numberVoice() : nullptr);
    }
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

// Counting switched on goes on at once, before the voice has loaded: the words due meanwhile are skipped, asking
// again while it loads asks for nothing more, and once it is in the count speaks on its own beats, not late.
TEST(CountVoiceLoading, AVoiceThatArrivesLaterSpeaksFromTheNextBeat) {
    Rig rig;
    rig.deferred = true;
    rig.launch();
    rig.controller->setMetronomeEnabled(true);
    rig.group().metro_use_count = true;
    rig.controller->configMetroCountFromSettings();
    rig.controller->configMetroCountFromSettings();
    EXPECT_EQ(std::count(rig.asked.begin(), rig.asked.end(), "Female"), 1);
    ClickRecorder rec(rig.metronome, kRate, {480});
    EXPECT_TRUE(rec.run(kSecond + kSecond / 2).empty()) << "a word spoken before its voice was in";
    rig.finishLoads();
    rig.controller->configMetroCountFromSettings();
    const auto heard = rec.run(3 * kSecond);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().frame, 2 * kSecond + 1);  // the third beat, one silent sample into its word
    EXPECT_FLOAT_EQ(heard.front().level, 0.03f);
    EXPECT_EQ(std::count(rig.asked.begin(), rig.asked.end(), "Female"), 1) << "a voice that is in was asked again";
}

// Through the loader's worker: switching counting on returns while the voice is still loading (the load waits for
// the test, so a load on this thread would never return), and the voice reaches the metronome from the main
// thread's scheduler once it is in.
TEST(CountVoiceLoading, TheVoiceLoadsOnTheWorkerWhileTheMainThreadGoesOn) {
    ManualScheduler scheduler;
    VoiceLoader loader(scheduler, true);
    std::promise<void> released;
    Rig rig;
    rig.loader = &loader;
    rig.release = released.get_future().share();
    rig.launch();
    rig.controller->setMetronomeEnabled(true);
    rig.group().metro_use_count = true;
    rig.controller->configMetroCountFromSettings();
    ASSERT_TRUE(rig.countVoiceAsked());
    EXPECT_TRUE(loader.busy());
    ClickRecorder rec(rig.metronome, kRate, {480});
    scheduler.advance(1.0);
    EXPECT_TRUE(rec.run(kSecond + kSecond / 2).empty());

    released.set_value();
    for (int i = 0; i < 100000 && loader.busy(); ++i) {
        scheduler.advance(VoiceLoader::kPollSeconds);
        std::this_thread::yield();
    }
    ASSERT_FALSE(loader.busy());
    const auto heard = rec.run(3 * kSecond);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().frame, 2 * kSecond + 1);
    EXPECT_FLOAT_EQ(heard.front().level, 0.03f);
}

}  // namespace
}  // namespace ov
