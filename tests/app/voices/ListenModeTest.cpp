// Listen mode: the detected note played back on the automatic slots, held or followed, gated by level and
// range, with the low-note analysis switch.

#include <gtest/gtest.h>

#include <cmath>

#include "VoiceFixture.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ListenMode.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"

namespace ov {
namespace {

constexpr float kThresholdDb = 10.0f;

struct ListenFixture : test::VoiceFixture {
    ListenReading reading;
    bool headphones = true;
    std::vector<bool> responsive;
    int keyChanges = 0;
    std::unique_ptr<ListenMode> listen;

    ListenFixture() {
        reading.levelThresholdDb = kThresholdDb;
        ListenMode::Dependencies deps{h.globals.config, h.globals.session, *voices, h.scheduler, h.clock};
        deps.read = [this] { return reading; };
        deps.setResponsiveAudioMode = [this](bool on) { responsive.push_back(on); };
        deps.headphones = [this] { return headphones; };
        deps.keyChanged = [this] { ++keyChanges; };
        deps.range = [this] { return std::pair{h.globals.currentPatch->min_pitch, h.globals.currentPatch->max_pitch}; };
        listen = std::make_unique<ListenMode>(std::move(deps));
    }
    /// The player sounds `note` loudly enough to start a pitch; 0 is silence.
    void hear(double note, float level = 10.0f) {
        reading.partials = note > 0.0 ? 3 : 0;
        reading.note = note;
        reading.level = level;
    }
    void start() {
        listen->setPitchTrackerListening(true);
        advance(ListenMode::kStartDelaySeconds + ListenMode::kTickSeconds + 0.001);
        ASSERT_TRUE(listen->isListening());
    }
    float played() const { return voices->voiceIdForIndex(29) >= 0 ? voices->noteForIndex(29) : 0.0f; }
};

TEST(ListenMode, StartsAfterTheDelayAndPlaysTheDetectedNoteBack) {
    ListenFixture f;
    f.hear(60.1);
    f.listen->setPitchTrackerListening(true);
    EXPECT_EQ(f.responsive, std::vector<bool>{true});
    f.advance(0.7);
    EXPECT_FALSE(f.listen->isListening());
    EXPECT_EQ(f.played(), 0.0f);
    f.advance(0.1);
    EXPECT_EQ(f.played(), 60.0f);
    EXPECT_EQ(f.h.globals.config.tone_octave, 4);

    f.listen->setPitchTrackerListening(false);
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
    EXPECT_FALSE(f.responsive.back());
    ASSERT_EQ(f.groups.size(), 1u);  // the automatic notes went to the statistics
    EXPECT_EQ(f.groups[0].mode, int(ToneGenSource::Automatic));
}

TEST(ListenMode, SwitchingOffDuringTheDelayCancelsTheStart) {
    ListenFixture f;
    f.hear(60.0);
    f.listen->setPitchTrackerListening(true);
    f.advance(0.3);
    f.listen->setPitchTrackerListening(false);
    f.advance(2.0);
    EXPECT_FALSE(f.listen->isListening());
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
}

TEST(ListenMode, WithoutHeadphonesEveryListenVoiceIsOff) {
    ListenFixture f;
    f.headphones = false;
    f.h.globals.session.listenGuides.set({{true, true, true}, f.h.globals.session.listenGuides->interval});
    f.hear(60.0);
    f.start();
    f.advance(0.1);
    EXPECT_EQ(f.h.globals.session.listenGuides->on, (std::array<bool, 3>{false, false, false}));
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
}

TEST(ListenMode, ExtraVoicesAtTheirIntervalsFoldedIntoTheRange) {
    ListenFixture f;
    f.setRange(40.0f, 70.0f);
    f.h.globals.session.listenGuides.set({{true, true, true}, f.h.globals.session.listenGuides->interval});
    f.h.globals.session.listenGuides.set({f.h.globals.session.listenGuides->on, {0.0f, 4.0f, 12.0f}});
    f.hear(62.0);
    f.start();
    EXPECT_EQ(f.voices->noteForIndex(29), 62.0f);
    EXPECT_EQ(f.voices->noteForIndex(30), 66.0f);
    EXPECT_EQ(f.voices->noteForIndex(31), 62.0f);  // 74 folds down an octave
}

TEST(ListenMode, WithoutHoldTheNoteFollowsOnlyCentredChanges) {
    ListenFixture f;
    f.hear(60.0);
    f.start();
    ASSERT_EQ(f.played(), 60.0f);
    f.hear(61.45);  // rounds to 61 but lies 0.45 from it
    f.advance(0.05);
    EXPECT_EQ(f.played(), 60.0f);
    f.hear(61.2);
    f.advance(0.05);
    EXPECT_EQ(f.played(), 61.0f);
    f.hear(0.0);  // silence stops at once
    f.advance(0.02);
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
}

TEST(ListenMode, HoldFirstKeepsTheNoteUntilEightTenthsOfSilence) {
    ListenFixture f;
    f.h.globals.config.listen_hold_first.set(true);
    f.hear(60.0);
    f.start();
    f.hear(64.0);
    f.advance(0.2);
    EXPECT_EQ(f.played(), 60.0f);
    f.hear(0.0);
    f.advance(0.75);
    EXPECT_EQ(f.played(), 60.0f);
    f.advance(0.1);
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
}

TEST(ListenMode, DetectionsOutsideTheRangeOrTooQuietAreSilence) {
    struct Case {
        double note;
        float level;
        bool plays;
    };
    const float startGate = std::pow(10.0f, (kThresholdDb + 1.0f) * 0.05f);
    const Case cases[] = {
        {9.0, 10.0f, false},
        {109.0, 10.0f, false},
        {10.0, 10.0f, true},
        {108.0, 10.0f, true},
        {60.0, startGate * 0.99f, false},
        {60.0, startGate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ListenFixture f;
        f.setRange(0.0f, 127.0f);
        f.hear(c.note, c.level);
        f.start();
        EXPECT_EQ(f.voices->isPlayingAnyNote(), c.plays);
    }
}

TEST(ListenMode, AQuieterNoteKeepsPlayingAboveTheHoldGate) {
    ListenFixture f;
    const float holdGate = std::pow(10.0f, (kThresholdDb + 0.5f) * 0.05f);
    f.hear(60.0);
    f.start();
    f.hear(60.0, holdGate);  // below the start gate, above the hold gate
    f.advance(0.05);
    EXPECT_EQ(f.played(), 60.0f);
    f.hear(60.0, holdGate * 0.99f);
    f.advance(0.02);
    EXPECT_FALSE(f.voices->isPlayingAnyNote());
}

TEST(ListenMode, MoveableDoOffsetAndKeyFollow) {
    ListenFixture f;
    f.h.globals.config.notation_type.set(NotationType::MoveableDo);
    f.h.globals.config.key_note.set(9.0f);  // t = -3
    f.hear(60.0);
    f.start();
    EXPECT_EQ(f.voices->noteForIndex(29), 63.0f);

    ListenFixture g;
    g.h.globals.config.listen_key_follow.set(true);
    g.h.globals.config.transposenote.set(2);
    g.hear(67.0);  // the slot holds 65; the key is its pitch class plus the transposition
    g.start();
    EXPECT_EQ(g.h.globals.config.key_note, 7.0f);
    EXPECT_GE(g.keyChanges, 1);
}

TEST(ListenMode, ASteadyLowNoteSwitchesToTheLongAnalysis) {
    ListenFixture f;
    f.hear(45.0);
    f.reading.mainNote = 45.0;
    f.reading.mainSteadySeconds = 0.5;
    f.start();
    // The application's second detector follows the switch: its long window, then the short one again.
    const QuilAudio::AudioTuner& second = f.h.app->secondTuner();
    EXPECT_FALSE(f.h.globals.session.lowPitchToneTracking);
    EXPECT_EQ(second.fftSize(), 2048);
    f.reading.mainSteadySeconds = 0.61;
    f.advance(0.02);
    EXPECT_TRUE(f.h.globals.session.lowPitchToneTracking);
    EXPECT_EQ(second.fftSize(), 8192);
    f.listen->setPitchTrackerListening(false);
    EXPECT_FALSE(f.h.globals.session.lowPitchToneTracking);
    EXPECT_EQ(second.fftSize(), 2048);
}

// Through the running application: what the microphone hears reaches the detector that listen mode reads, so a
// sung A4 is played back on the first automatic slot, and nothing of it once the mode is off.
TEST(ListenMode, TheApplicationPlaysBackWhatTheMicrophoneHears) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    TunerAppDelegate& app = h.launch();
    auto run = [&h](double seconds, float amplitude) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            h.play(440.0, 0.05, amplitude, 256);
            h.clock.advance(0.05);
            h.scheduler.advance(0.05);
        }
    };
    app.listenMode().setPitchTrackerListening(true);
    // Without headphones the mode starts with its voices off (the speaker would feed the microphone): the player
    // turns the first one on at unison.
    ListenGuides guides = h.globals.session.listenGuides;
    guides.on[0] = true;
    guides.interval[0] = 0.0f;
    h.globals.session.listenGuides.set(guides);
    run(2.0, 0.3f);
    ASSERT_GE(app.voices().voiceIdForIndex(29), 0) << "nothing played back";
    EXPECT_EQ(app.voices().noteForIndex(29), 69.0f);
    app.listenMode().setPitchTrackerListening(false);
    run(0.5, 0.3f);
    EXPECT_LT(app.voices().voiceIdForIndex(29), 0);
}

}  // namespace
}  // namespace ov
