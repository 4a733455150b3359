/*
 * Tests the piano keyboard from its bare geometry up to the samples the app renders. The fixture
 * launches the app, connects a NoteInput to a KeyboardSurface in a window and sends it synthetic
 * touches. Results are read at three places: the slots the input holds, the selection shown on the
 * keys, and the output of the harness's audio device. Touch sequences depend on order, since a
 * finger that stays down has to be carried along as stationary in the events that follow.
 */
#include "ui/AppParts.h"
#include "ui/common/NoteInput.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/kit/UiScheduler.h"
#include "ui/sounds/KeyboardSurface.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/ToneAnalysis.h"
#include "support/app/AppHarness.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ov;
using namespace ov::ui;

// Notes 12 to 108 are 97 keys: eight octaves of seven white keys and a last C make 57 white keys,
// each 85 wide. Black keys are 59 wide and 120 of the 200 high, and their positions are not evenly
// spaced.
TEST(PianoKeyGeometry, WhiteAndBlackKeysOfTheDefaultRange) {
    EXPECT_DOUBLE_EQ(pianoContentWidth(12, 108, 85), 57 * 85);
    const auto keys = pianoKeyRects(12, 108, 85, 200);
    ASSERT_EQ(keys.size(), 97);
    // The black keys of the first octave, from its C, and the next C.
    const double black[] = {45, 149, 295, 394, 493};
    // Semitones above C, which are also indexes into keys, because the range starts on a C.
    const int offsets[] = {1, 3, 6, 8, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(keys[offsets[i]].x(), black[i]) << i;
        EXPECT_DOUBLE_EQ(keys[offsets[i]].width(), 59);
        EXPECT_DOUBLE_EQ(keys[offsets[i]].height(), 120);
    }
    // Seven white keys of 85 lie before the next C: 7 * 85 = 595. The last black key ends at 493 +
    // 59 = 552, clear of it.
    EXPECT_DOUBLE_EQ(keys[12].x(), 595);
    EXPECT_LT(keys[10].right(), keys[12].x());
    // Starting on E: the two white keys below are skipped, F sharp sits over the second white key.
    const auto fromE = pianoKeyRects(40, 60, 85, 200);
    // Note 40 is an E, so index 2 is F sharp. In the range from C it starts at 295, 40 past the
    // left edge of F at 255; here F starts at 85, and the same 40 gives 125.
    EXPECT_DOUBLE_EQ(fromE[0].x(), 0);
    EXPECT_DOUBLE_EQ(fromE[2].x(), 85 + 40);
}

// Both limits belong to the inner state: 5 cents still gives 0 and 20 still gives 1, while 5.1 and
// 20.5 step outward. Flat offsets mirror this with negative states. The unset state is there only
// until the first offset arrives.
TEST(PianoKeyTuneMarker, StartsUnsetAndFollowsTheLimits) {
    PianoKeyboard k;
    EXPECT_EQ(k.tuneState(), PianoKeyboard::kNoTuneState);
    const struct {
        float cents;
        int state;
    } rows[] = {{0, 0}, {5, 0}, {5.1f, 1}, {20, 1}, {20.5f, 2}, {-5, 0}, {-6, -1}, {-25, -2}};
    for (const auto& r : rows) {
        k.setTuneNoteOffset(r.cents, 5, 20);
        EXPECT_EQ(k.tuneState(), r.state) << r.cents;
    }
}

// Member order matters: h comes first because scope takes its scheduler and input is made from its
// app, and members are destroyed in reverse order. The surface is a plain pointer because the
// window, its parent, owns it.
class KeyboardOnApp : public ::testing::Test {
protected:
    KeyboardOnApp() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        config().auto_root_detect.set(false);
        input = appNoteInput(*h.app, ToneVoices::kManualSlots);
        window.resize(1024, 768);
        surface = new KeyboardSurface(*input, &window);
        surface->setGeometry(0, 300, 1024, 300);
        window.show();
        // Puts note 60, the lowest one the tests touch through keyPoint, at the left edge, so that
        // the touches fall on keys in view.
        surface->keyboard().setNoteStart(60);
        device = QTest::createTouchDevice();
    }
    OVConfig& config() { return h.globals.config; }
    ToneVoices& voices() { return h.app->voices(); }
    PianoKeyboard& keys() { return surface->keyboard(); }
    // Aims ten pixels above the key's lower edge, below the reach of the shorter black keys, so
    // that a white key is hit and not its black neighbour. keyRect counts from the lowest note,
    // hence the subtraction.
    QPoint keyPoint(int note) {
        const QRectF r = keys().keyRect(note - keys().minNote());
        return QPointF(r.center().x(), r.bottom() - 10).toPoint();
    }
    // Sorted by pitch, so the tests need not know which slot a note was given.
    QList<float> sounding() {
        QList<float> notes;
        // What the input holds as sounding: a note let go of at once still dies away for a moment.
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            if (input->sounding(i)) notes << voices().noteForIndex(i);
        std::sort(notes.begin(), notes.end());
        return notes;
    }
    // Looks at finger records, not at sound: with sustain on, notes can go on sounding while no
    // slot has a finger.
    bool anyFinger() const {
        for (int i = 0; i < input->slotCount(); ++i)
            if (input->record(i).finger != kNoFinger) return true;
        return false;
    }
    // The temporary sequence sends its touch event when it is destroyed at the end of the
    // statement, so each call is one event.
    void press(int finger, int note) { QTest::touchEvent(&keys(), device).press(finger, keyPoint(note)); }
    void release(int finger, int note) { QTest::touchEvent(&keys(), device).release(finger, keyPoint(note)); }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    std::unique_ptr<NoteInput> input;
    KeyboardSurface* surface = nullptr;
    QPointingDevice* device = nullptr;
};

// Each statement is a single touch event that also lists the fingers already down as stationary.
// Lifting the second finger must silence only 64 and leave the notes of the other two alone.
TEST_F(KeyboardOnApp, ThreeFingersPlayAChordAndEachLetsGoOfItsOwn) {
    QTest::touchEvent(&keys(), device).press(1, keyPoint(60));
    QTest::touchEvent(&keys(), device).stationary(1).press(2, keyPoint(64));
    QTest::touchEvent(&keys(), device).stationary(1).stationary(2).press(3, keyPoint(67));
    EXPECT_EQ(sounding(), (QList<float>{60, 64, 67}));
    EXPECT_TRUE(keys().isSelected(64 - keys().minNote()));
    QTest::touchEvent(&keys(), device).stationary(1).release(2, keyPoint(64)).stationary(3);
    EXPECT_EQ(sounding(), (QList<float>{60, 67}));
    EXPECT_FALSE(keys().isSelected(64 - keys().minNote()));
    window.hide();  // the page goes with fingers down
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFinger());
}

// The three presses join into one chord because a finger is still down each time. Once all have
// lifted, the chord sounds on, and the next press replaces the whole of it instead of adding to
// it.
TEST_F(KeyboardOnApp, SustainReplacesTheHeldChordWithTheNextPressAfterAllFingersLift) {
    voices().setSustained(true);
    config().piano_sustain_mode.set(PianoSustainMode::Replace);
    QTest::touchEvent(&keys(), device).press(1, keyPoint(60));
    QTest::touchEvent(&keys(), device).stationary(1).press(2, keyPoint(64));
    QTest::touchEvent(&keys(), device).stationary(1).stationary(2).press(3, keyPoint(67));
    QTest::touchEvent(&keys(), device).release(1, keyPoint(60)).release(2, keyPoint(64)).release(3, keyPoint(67));
    EXPECT_EQ(sounding(), (QList<float>{60, 64, 67}));
    press(1, 62);
    EXPECT_EQ(sounding(), QList<float>{62});
    release(1, 62);
    EXPECT_EQ(sounding(), QList<float>{62});
}

// One finger slides over three keys, and each stays on. Its release has to free the finger record
// without stopping a note; otherwise the later press with another finger would not meet 62 still
// sounding.
TEST_F(KeyboardOnApp, ToggleSustainKeepsPassedKeysAndForgetsTheSlidingFinger) {
    voices().setSustained(true);
    config().piano_sustain_mode.set(PianoSustainMode::Toggle);
    press(1, 60);
    QTest::touchEvent(&keys(), device).move(1, keyPoint(62));
    QTest::touchEvent(&keys(), device).move(1, keyPoint(64));
    EXPECT_EQ(sounding(), (QList<float>{60, 62, 64}));
    release(1, 64);
    EXPECT_FALSE(anyFinger());
    press(2, 62);  // a sounding key toggles off
    release(2, 62);
    EXPECT_EQ(sounding(), (QList<float>{60, 64}));
}

// The clock stands still within a press and release, so the gaps are exactly 0.4 and 0.2 seconds.
// The middle press comes too late to complete the first pair but serves as the start of the
// second. Note 62 is two semitones above C, hence key 2.
TEST_F(KeyboardOnApp, AQuickSecondPressMakesTheKeyButASlowOneDoesNot) {
    config().key_note.set(0);
    press(1, 62);
    release(1, 62);
    h.clock.advance(0.4);
    press(1, 62);
    release(1, 62);
    EXPECT_FLOAT_EQ(config().key_note, 0);
    h.clock.advance(0.2);
    press(1, 62);
    release(1, 62);
    EXPECT_FLOAT_EQ(config().key_note, 2);
}

// The note goes straight to the voices, past the touch input, so the key has to follow the voices
// both when it starts and when it stops.
TEST_F(KeyboardOnApp, AMidiNoteIsShownOnItsKey) {
    voices().playNote(65.0f);
    EXPECT_TRUE(keys().isSelected(65 - keys().minNote()));
    voices().stopAllNonAutoNotes();
    EXPECT_FALSE(keys().isSelected(65 - keys().minNote()));
}

TEST_F(KeyboardOnApp, AKeySoundsTransposedAndTemperedInTheNextBuffer) {
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    config().use_custom_temperament.set(true);
    config().transposenote.set(-3);
    config().key_note.set(2);  // D
    h.device.step(512);
    press(1, 72);  // written C5 sounds A4, a just fifth above D
    const std::vector<float> out = h.device.step(4096);
    // The buffer is interleaved. The channel count follows from its length, and only the first
    // channel is measured.
    const int channels = int(out.size() / 4096);
    std::vector<float> left;
    for (size_t i = 0; i < out.size(); i += size_t(channels))
        left.push_back(out[i]);
    // The note must be heard within the first 512 frames after the press, not merely somewhere in
    // the 4096.
    EXPECT_GT(*std::max_element(left.begin(), left.begin() + 512), 0.01f);
    // D4 is note 62, about 293.66 Hz, and a fifth of 3/2 above it gives about 440.5 Hz. Equal
    // temperament would give 440 Hz, almost 2 cents lower, so the tolerance of 1 cent tells the
    // two tunings apart.
    const double expected = 440.0 * std::pow(2.0, (62 - 69) / 12.0) * 3.0 / 2.0;
    EXPECT_NEAR(test::centsBetween(test::measureFrequency(left, test::AppHarness::kRate, expected), expected), 0, 1.0);
    release(1, 72);
}

#include "ui/kit/Accessibility.h"

#include <QAbstractButton>

TEST_F(KeyboardOnApp, OctaveStepsScrollByAnOctaveAndSayTheRangeInView) {
    keys().setGeometry(0, 0, 850, 300);  // ten white keys of 85 in view
    keys().setNoteStart(48);
    QAbstractButton* up = nullptr;
    for (auto* b : keys().findChildren<QAbstractButton*>())
        if (b->toolTip() == "Octave up") up = b;
    ASSERT_TRUE(up);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(keys().noteStart(), 60);
    // Ten white keys from C4 are the seven up to B4 and then C5, D5 and E5.
    EXPECT_EQ(lastAnnouncement(), "Note Range is C4 to E5");
}

#include <QSignalSpy>

// The pinch takes place in the strip above the keys while a third finger holds a note, so the
// input has to keep the two uses of touch apart.
TEST_F(KeyboardOnApp, TwoFingersPinchingInTheStripStepTheKeyWidthAndLetGoOfHeldKeys) {
    keys().setKeyWidthMode(1);
    QSignalSpy changes(&keys(), &PianoKeyboard::keyWidthModeChanged);
    const int y = keys().yThreshold() / 2;
    const QPoint centre(450, y);
    // Remembers which note lies between the fingers, to see later that zooming did not scroll it
    // away.
    const int pinched = keys().keyAt(centre) + keys().minNote();
    press(1, 62);  // a key held while the other hand pinches
    // The two finger positions, at equal distances from the centre. The pinch starts at 50, so
    // half / 50 is the scale: 60 gives 1.2, too little for a step, and 125 gives 2.5, where mode 3
    // stays.
    auto spread = [&](int half) { return QList<QPoint>{centre - QPoint(half, 0), centre + QPoint(half, 0)}; };
    QTest::touchEvent(&keys(), device).stationary(1).press(2, spread(50)[0]);
    QTest::touchEvent(&keys(), device).stationary(1).stationary(2).press(3, spread(50)[1]);
    EXPECT_EQ(sounding(), QList<float>{62}) << "fingers in the strip play nothing";
    // Scale 1.5 from mode 1 gives mode 2, scale 2 mode 3, scale 0.5 mode 0; each change is told once.
    const std::pair<int, int> steps[] = {{60, 1}, {75, 2}, {100, 3}, {125, 3}, {25, 0}};
    for (const auto& [half, mode] : steps) {
        QTest::touchEvent(&keys(), device).stationary(1).move(2, spread(half)[0]).move(3, spread(half)[1]);
        EXPECT_EQ(keys().keyWidthMode(), mode) << half;
    }
    // Mode goes 1 to 2, 2 to 3 and 3 to 0; the two steps that keep the mode must not emit.
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.last().at(0).toInt(), 0);
    EXPECT_EQ(keys().keyWidth(), PianoKeyboard::kRegularWidths[0]);
    // The key that was under the fingers stays near them.
    EXPECT_NEAR(keys().keyAt(centre) + keys().minNote(), pinched, 4);
    // Finger 1 is still down here, yet it must no longer hold its note or a record.
    QTest::touchEvent(&keys(), device).stationary(1).release(2, spread(25)[0]).stationary(3);
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFinger());
    // Lifting the last finger of the pinch must not alter the width again.
    QTest::touchEvent(&keys(), device).release(3, spread(25)[1]);
    EXPECT_EQ(keys().keyWidthMode(), 0);
}
