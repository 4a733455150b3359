// The exercise assistant on the running application: automatic exercises built, played and measured at the
// output, stored ones loaded back, and the manual tone held and moved by interval, scale, key and remote control.

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/ExerciseAssistant.h"
#include "app/ExerciseGroupDocument.h"
#include "app/MetronomeGroupDocument.h"
#include "app/RemoteCommands.h"
#include "app/TunerAppDelegate.h"
#include "app/voices/ToneVoices.h"
#include "midi/RemoteControl.h"
#include "model/DroneSequencePreset.h"
#include "model/MetroPreset.h"
#include "model/OVConfig.h"
#include "support/ToneAnalysis.h"
#include "support/app/AppHarness.h"

namespace ov {
namespace {

// The sample rate of the harness, by which the tests turn seconds into frames and frame indices
// back into seconds.
constexpr double kRate = test::AppHarness::kRate;

// Runs the whole application on the harness's device, which moves on as listen() steps it. The
// harness holds the configuration, and app is a plain pointer to the object launch() returns by
// reference, so it is null until the constructor's body reaches that call.
struct Assistant : ::testing::Test {
    test::AppHarness h;
    TunerAppDelegate* app = nullptr;

    // The instrument and the scale library are put in place before launch(), so they are there
    // when the application starts. The tempo is set afterwards, on the running configuration: 120
    // makes a quarter last 0.5 s, which the timing checks count on.
    Assistant() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        std::filesystem::create_directories(h.dir / "resources" / "scales");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the launch. Each scale lists its steps in cents and ends with the
        // octave at 1200, which is why the triad has four entries and not three.
        std::ofstream(h.dir / "resources" / "scales" / "scales.sxml")
            << "<Scales><Scale name=\"Major\" ascending=\"0 200 400 500 700 900 1100 1200\"/>"
            << "<Scale name=\"Minor\" ascending=\"0 200 300 500 700 800 1000 1200\"/>"
            << "<Scale name=\"Dorian\" ascending=\"0 200 300 500 700 900 1000 1200\"/>"
            << "<Scale name=\"Major Triad\" ascending=\"0 400 700 1200\"/></Scales>";
        app = &h.launch();
        config().tempo.set(120.0);
    }
    OVConfig& config() { return h.globals.config; }
    ExerciseAssistant& assistant() { return app->exerciseAssistant(); }
    ToneVoices& voices() { return app->voices(); }

    /// The written notes the held slots sound now.
    std::vector<float> heldNotes() {
        std::vector<float> notes;
        // The pitch is asked of the voices by slot, so after a step a test sees what the slot
        // sounds and not only what the assistant has noted down.
        for (const HeldNote& n : assistant().heldNotes())
            notes.push_back(voices().noteForIndex(n.slot));
        return notes;
    }

    /// The left channel of `seconds` of output, the microphone silent.
    std::vector<float> listen(double seconds) {
        std::vector<float> left;
        const int channels = h.device.info().outputChannels;
        const std::vector<float> silence(std::size_t(256 * h.device.info().inputChannels), 0.0f);
        // Only whole blocks of 256 frames are run and the remainder is dropped. At a rate of
        // 48000, for example, 8.5 s would be 408000 frames, giving 1593 blocks and leaving out the
        // last 192 frames.
        for (int b = 0; b < int(seconds * kRate) / 256; ++b) {
            const std::vector<float> block = h.device.step(256, silence);
            // The block is interleaved, so stepping by the channel count picks the first sample of
            // each frame.
            for (std::size_t f = 0; f < block.size(); f += std::size_t(channels))
                left.push_back(block[f]);
        }
        return left;
    }
};

/// The note (a fractional MIDI number) of the strongest component within half an octave of `near`.
double measuredNote(const std::vector<float>& x, double near) {
    // The note is turned into hertz with 69 at 440 Hz, so 60 gives about 261.6 Hz, and the result
    // is turned back the same way. The search reaches 600 cents to either side, so a tone a fifth
    // away from the expected one is not mistaken for it.
    const double hz = test::measureFrequency(x, kRate, 440.0 * std::pow(2.0, (near - 69.0) / 12.0), 600.0);
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

/// The starts of the tones in `x`: where it first rises above 0.1 after 20 ms below 0.05 (the reverb's tail
/// stays under that).
std::vector<double> onsets(const std::vector<float>& x) {
    std::vector<double> starts;
    const long gap = long(0.02 * kRate);
    // Starting with a full gap, and armed, lets a tone that begins on the very first sample count
    // as a start.
    long quiet = gap;
    bool armed = true;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float v = std::fabs(x[i]);
        // A single sample at 0.05 or more starts the count again. A sounding wave dips below that
        // at its zero crossings, but for much less than 20 ms, so it does not arm the detector in
        // the middle of a tone.
        quiet = v < 0.05f ? quiet + 1 : 0;
        if (quiet >= gap) armed = true;
        // Disarming after a hit gives one start for each tone, however often the wave passes 0.1
        // again. Two tones with less than 20 ms of quiet between them therefore count as one.
        if (v > 0.1f && armed) {
            starts.push_back(double(i) / kRate);
            armed = false;
        }
    }
    return starts;
}

TEST_F(Assistant, AScaleExerciseTransposedByAFourthPlaysItsFirstTwoRoundsOnTheBeat) {
    OVConfig& c = config();
    c.key_note.set(60.0f);
    c.tone_octave.set(4);
    assistant().setAutomatic(true);
    assistant().setMode(ExerciseMode::Scale);
    assistant().editSettings(
        [](AutoScaleSettings& s) {
            s.octaves = 1;
            s.pattern_id = 0;  // up
            s.note_length_id = 2;
        },
        false);
    assistant().editExercise([](DroneSequencePreset& d) {
        d.allow_met = false;  // the notes alone at the output
        d.sequence.auto_trans_mode = 1;
        d.sequence.auto_trans_value = 5;
        d.sequence.auto_trans_octlimit = 1;
    });
    assistant().toggleStart();
    ASSERT_TRUE(assistant().running());
    // Sixteen quarters take 8 s, and the extra half second leaves room for the start delay and for
    // the body of the last note. A further round may already have begun by then, so the count
    // below is a minimum.
    const std::vector<float> out = listen(8.5);

    // C major up from C4, then the same a fourth higher, one quarter (0.5 s at 120) each.
    const double expected[] = {60, 62, 64, 65, 67, 69, 71, 72, 65, 67, 69, 70, 72, 74, 76, 77};
    const std::vector<double> starts = onsets(out);
    ASSERT_GE(starts.size(), 16u);
    // The delay before the first tone is checked on its own, at less than two blocks. The beats
    // below are measured from that first tone, so the delay does not enter into them.
    EXPECT_LT(starts[0], 2.0 * 256 / kRate);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(::testing::Message() << "note " << k);
        // Every note on its beat, the first one included.
        EXPECT_NEAR(starts[std::size_t(k)] - starts[0], 0.5 * k, 0.0005);
        // The pitch is taken from 10 ms to 80 ms after the start, past the attack and well inside
        // the 500 ms of the note. The count asserted above keeps the index within the found
        // starts.
        const auto from = out.begin() + long((starts[std::size_t(k)] + 0.01) * kRate);
        const std::vector<float> body(from, from + long(0.07 * kRate));
        EXPECT_NEAR(measuredNote(body, expected[k]), expected[k], 0.05);
    }
}

// Each case builds an exercise, copies it, moves the settings elsewhere and loads the copy back.
// The cases share one application, so each sets its own scale, key, octave and mode instead of
// relying on what the one before left behind.
TEST_F(Assistant, AStoredExerciseLoadsBackAsTheSameExerciseNoteForNote) {
    struct Case {
        const char* what;
        ExerciseMode mode;
        int interval;
        const char* scale;
    };
    const Case cases[] = {{"interval of a fifth", ExerciseMode::Interval, 7, "Major"},
                          {"scale", ExerciseMode::Scale, 2, "Dorian"},
                          {"lip slurs", ExerciseMode::HarmonicSeries, 2, "Major"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OVConfig& c = config();
        c.scale_name.set(k.scale);
        c.key_note.set(62.0f);
        c.tone_octave.set(3);
        assistant().setAutomatic(true);
        assistant().setMode(k.mode);
        if (k.mode == ExerciseMode::Interval) assistant().chooseInterval(k.interval);
        assistant().editSettings(
            [](AutoScaleSettings& s) {
                s.HarmonicSeriesList = {1, 2, 3};
                s.octaves = 2;
            },
            true);
        // This is a copy, so the changes that follow cannot alter what the result is compared
        // with.
        const DroneSequencePreset stored = assistant().exercise();

        // Everything else, and then the stored one again.
        c.scale_name.set("Minor");
        c.key_note.set(65.0f);
        c.tone_octave.set(5);
        // The mode is changed to a different one in each case, so the check after loading cannot
        // pass just because the mode had stayed as it was.
        assistant().setMode(k.mode == ExerciseMode::Interval ? ExerciseMode::Scale : ExerciseMode::Interval);
        assistant().chooseInterval(3);
        assistant().loadStored(stored);
        EXPECT_EQ(assistant().mode(), k.mode);
        // The events are compared after a commit, while key, octave and scale had been set to
        // other values before loading. They match only if the stored exercise prevails over those
        // values.
        assistant().commit(false);
        EXPECT_EQ(assistant().exercise().sequence.events, stored.sequence.events);
        EXPECT_EQ(assistant().exercise().autoScale, stored.autoScale);
    }
}

TEST_F(Assistant, AnExerciseSavedInAGroupAndTappedThereComesBackAsItWasBuilt) {
    // The groups save and load the stand-alone exercise, which each build of the assistant's makes equal to it.
    OVConfig& c = config();
    c.scale_name.set("Dorian");
    c.key_note.set(63.0f);
    assistant().setAutomatic(true);
    assistant().setMode(ExerciseMode::Scale);
    assistant().setOctaves(2);
    assistant().commit(false);
    // Kept as a copy, because the assistant's own exercise is replaced further down.
    const DroneSequencePreset built = assistant().exercise();
    ExerciseGroupDocument& groups = app->exerciseGroups();
    const int group = groups.currentGroupIndex();
    ASSERT_TRUE(groups.saveAsNew(group, "Dorian on E flat", false, c.droneSequencePreset).saved);
    // The new exercise stands at the end of its group, so its row is the count after saving, less
    // one.
    const int row = groups.group(group).count() - 1;

    c.scale_name.set("Major");
    c.key_note.set(60.0f);
    assistant().setMode(ExerciseMode::Interval);
    // This commit puts an interval exercise in the place of the stand-alone one, so the scale
    // exercise can come back only from the group.
    assistant().commit(false);
    // The tap fills the stand-alone exercise it is given a pointer to; the assistant takes it over
    // only with the loadStored() that follows.
    ASSERT_EQ(groups.tapExercise(group, row, &c.droneSequencePreset), ExerciseTap::Loaded);
    assistant().loadStored(c.droneSequencePreset);
    assistant().commit(false);
    EXPECT_EQ(assistant().mode(), ExerciseMode::Scale);
    EXPECT_EQ(c.scale_name.get(), "Dorian");
    EXPECT_EQ(assistant().exercise().sequence.events, built.sequence.events);
}

TEST_F(Assistant, SeveralNoteLengthsAreAddedAndTakenOutButNeverAllOfThem) {
    assistant().setAutomatic(true);
    assistant().chooseNoteLength(2);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::int32_t> list;
        int main;  // as the build keeps it: the shortest note of those in turn is the unit
    };
    // The steps build on each other, so their order matters. While several lengths are on,
    // choosing one adds it or takes it out: 2 in {2, 3, 4} leaves {3, 4}. Choosing the only one
    // left keeps it. Switching back to one length empties the list and keeps the main one, 4,
    // which the next choice replaces with 5.
    const Step steps[] = {
        {"several, from the current one", [&] { assistant().toggleSeveralNoteLengths(); }, {2}, 2},
        {"the only one again", [&] { assistant().chooseNoteLength(2); }, {2}, 2},
        {"an eighth added", [&] { assistant().chooseNoteLength(3); }, {2, 3}, 3},
        {"a triplet added", [&] { assistant().chooseNoteLength(4); }, {2, 3, 4}, 4},
        {"the first taken out", [&] { assistant().chooseNoteLength(2); }, {3, 4}, 4},
        {"back to one length", [&] { assistant().toggleSeveralNoteLengths(); }, {}, 4},
        {"one length replaced", [&] { assistant().chooseNoteLength(5); }, {}, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(assistant().exercise().autoScale.NoteLengthList, step.list);
        EXPECT_EQ(assistant().exercise().autoScale.note_length_id, step.main);
    }
}

TEST_F(Assistant, TypedTempoIsReadInTheLocaleItIsShownIn) {
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* typed;
        bool accepted;
        double tempo;
    };
    // The tempo carries over from row to row. An empty text is accepted and changes nothing, "abc"
    // and "inf" are refused, and "1500" is held to 1000. "0" is accepted too but leaves the
    // playing tempo at 1000.
    const Case cases[] = {{"92,5", true, 92.5}, {"", true, 92.5},       {"abc", false, 92.5},
                          {"inf", false, 92.5}, {"1500", true, 1000.0}, {"0", true, 1000.0}};
    assistant().setAutomatic(false);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        EXPECT_EQ(assistant().setTypedTempo(QString::fromUtf8(k.typed), german), k.accepted);
        EXPECT_DOUBLE_EQ(config().tempo->bpm(), k.tempo);
    }
    EXPECT_EQ(assistant().exercise().default_tempo, 0.0);  // "0" is kept as no tempo of its own
}

TEST_F(Assistant, TheLoopSwitchMarksTheSetListForSaving) {
    MetronomeGroupDocument& groups = app->groups();
    // The switch is compared with its earlier state, so the test holds whichever way the loop is
    // set at the start.
    const bool before = groups.currentGroup().loop_presets;
    assistant().toggleLoop();
    EXPECT_NE(groups.currentGroup().loop_presets, before);
    EXPECT_TRUE(groups.currentGroup().modified);
}

TEST_F(Assistant, SustainStepsAlongTheScaleAndBackDown) {
    config().key_note.set(60.0f);
    config().tone_octave.set(4);
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::Scale);
    // Without chords the sustain holds a single note, so each check below compares a list of one.
    config().auto_chord_mode.set(false);
    assistant().toggleSustain();
    ASSERT_EQ(heldNotes(), std::vector<float>{60.0f});
    struct Step {
        int direction;
        float note;
        int interval;  // the step just taken
    };
    // The notes follow the major scale from 60, with half steps from 64 to 65 and from 71 to 72.
    // Passing 72 and coming back to 71 shows that the steps go on across the octave in both
    // directions.
    const Step steps[] = {{+1, 62, 2}, {+1, 64, 2}, {+1, 65, 1},  {+1, 67, 2}, {+1, 69, 2},
                          {+1, 71, 2}, {+1, 72, 1}, {-1, 71, -1}, {-1, 69, -2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.note);
        assistant().step(s.direction);
        EXPECT_EQ(heldNotes(), std::vector<float>{s.note});
    }
    // The same switch ends the tone, and both the assistant's list and the voices must be empty
    // afterwards.
    assistant().toggleSustain();
    EXPECT_TRUE(assistant().heldNotes().empty());
    EXPECT_FALSE(voices().isPlayingAnyNote());
}

TEST_F(Assistant, ATriadScaleHoldsAChordAndStepsThroughItsInversions) {
    config().scale_name.set("Major Triad");
    ASSERT_EQ(assistant().scale().size(), 4) << "the library has a triad of four entries";
    config().key_note.set(60.0f);
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::Scale);
    config().auto_chord_mode.set(true);
    config().tone_transpose_key.set(false);
    assistant().toggleSustain();
    EXPECT_EQ(heldNotes(), (std::vector<float>{60, 64, 67}));
    // A step up takes the lowest note, 60, an octave higher to 72 and leaves 64 and 67, which
    // gives the first inversion.
    assistant().step(+1);
    EXPECT_EQ(heldNotes(), (std::vector<float>{64, 67, 72}));
}

TEST_F(Assistant, IntervalStepsMoveTheToneAndWithKeyFollowsTheKey) {
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::Interval);
    assistant().chooseInterval(2);
    config().tone_transpose_key.set(true);
    // Key 11 in octave 4 sounds as 71, just as key 60 in that octave sounds as 60 elsewhere: 12
    // times 5, plus the key within its octave.
    config().key_note.set(11.0f);
    config().tone_octave.set(4);
    assistant().toggleSustain();
    ASSERT_EQ(heldNotes(), std::vector<float>{71.0f});
    assistant().step(+1);
    // 11 + 2 is 13, which wraps to key 1, yet the tone goes on up to 73 and does not fall back to
    // 61.
    EXPECT_EQ(config().key_note, 1.0f);
    EXPECT_EQ(heldNotes(), std::vector<float>{73.0f});
    assistant().step(-1);
    assistant().step(-1);
    EXPECT_EQ(config().key_note, 9.0f);
    EXPECT_EQ(heldNotes(), std::vector<float>{69.0f});
    // From key 1 a step of 2 down would give -1, which must wrap to 11 and not stay negative.
    config().key_note.set(1.0f);
    assistant().step(-1);
    EXPECT_EQ(config().key_note, 11.0f);
}

TEST_F(Assistant, LipSlurSustainPlaysTheNoteItsButtonNames) {
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::HarmonicSeries);
    // No start keys and no partials: the second partial of the lowest trumpet key, 40 + 12.
    EXPECT_EQ(assistant().startNoteWritten(), 52);
    assistant().toggleSustain();
    EXPECT_EQ(heldNotes(), std::vector<float>{52.0f});
}

TEST_F(Assistant, GoingAutomaticEndsTheManualTone) {
    assistant().setAutomatic(false);
    assistant().toggleSustain();
    // Makes sure a tone is really held, since the checks below would otherwise pass without
    // anything having been ended.
    ASSERT_TRUE(assistant().holding());
    assistant().setAutomatic(true);
    EXPECT_FALSE(assistant().holding());
    EXPECT_FALSE(voices().isSustained());
    EXPECT_FALSE(voices().isPlayingAnyNote());
}

TEST_F(Assistant, TheTransposeUpKeyMovesTheHeldToneByTheChosenInterval) {
    assistant().setAutomatic(false);
    assistant().setMode(ExerciseMode::Interval);
    assistant().chooseInterval(7);
    config().key_note.set(60.0f);
    config().tone_octave.set(4);
    RemoteControlBinding key;
    key.type = TriggerType::Key;
    key.keycode = 0x52;  // the up arrow
    app->remoteCommands().manager().addBinding(key, 25);
    assistant().toggleSustain();
    // The search around 60 reaches from 54 to 66 and the one around 67 from 61 to 73. Neither
    // takes in the other note, so the second measurement cannot pass on the old tone.
    EXPECT_NEAR(measuredNote(listen(0.08), 60.0), 60.0, 0.05);
    listen(0.2);
    ASSERT_TRUE(app->remoteCommands().manager().processKeyCode(0x52));
    EXPECT_NEAR(measuredNote(listen(0.08), 67.0), 67.0, 0.05);
}

}  // namespace
}  // namespace ov
