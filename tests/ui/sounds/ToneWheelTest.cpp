/*
 * Checks the tone wheel in two layers. The first tests call the geometry, octave and label
 * functions directly with worked numbers. The others drive a wheel on a whole application through
 * a fixture: touches go to the widget in the middle of the wheel, pass through the note input to
 * the voices, and are read back as the list of sounding notes. Two sets of options are covered,
 * the reference wheel and the instrument wheel, which differ in what the centre does. Each fixture
 * test must call build() first, and time passes when it calls wait().
 */
#include "ui/AppParts.h"
#include "ui/common/NoteInput.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/ToneWheelMath.h"
#include "ui/common/ToneWheelView.h"
#include "ui/kit/UiScheduler.h"

#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/ToneAnalysis.h"
#include "support/app/AppHarness.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ov;
using namespace ov::ui;

namespace {

// A point on a wheel `side` wide, at `degrees` clockwise from 12 o'clock and `radius` (share of the side).
QPointF onWheel(double side, double degrees, double radius = 0.4) {
    // Angles start at the top and run clockwise while y grows downwards, so x takes the sine and y
    // subtracts the cosine. On a wheel 300 wide, 90 degrees at radius 0.4 gives (270, 150).
    const double a = degrees * std::numbers::pi / 180.0;
    return {side / 2 + radius * side * std::sin(a), side / 2 - radius * side * std::cos(a)};
}
int segmentAtDegrees(double degrees) {
    const QPointF p = onWheel(300, degrees);
    // segmentAt() expects offsets from the middle of the wheel, so half the width of 300 is taken
    // off both coordinates.
    return wheel::segmentAt(float(p.x() - 150), float(p.y() - 150));
}

}  // namespace

TEST(ToneWheelMath, SectorsRunClockwiseFromCAtTheTop) {
    // Sectors are 30 degrees wide and centred on multiples of 30, so C reaches 15 degrees to
    // either side of the top. The pair -15 and -15.5 pins the edge: the first is still C, the
    // second already B. Likewise 44 is just short of the edge at 45 and stays C sharp.
    const struct {
        double degrees;
        int pitchClass;
    } rows[] = {{0, 0}, {90, 3}, {180, 6}, {270, 9}, {10, 0}, {20, 1}, {-20, 11}, {-15, 0}, {-15.5, 11}, {44, 1}};
    for (const auto& r : rows)
        EXPECT_EQ(segmentAtDegrees(r.degrees), r.pitchClass) << r.degrees;
    // The centre is strictly inside 0.27 of the width.
    EXPECT_TRUE(wheel::inCentre(0, 80.9f, 300));
    EXPECT_FALSE(wheel::inCentre(0, 81.1f, 300));
}

TEST(ToneWheelMath, OctaveFollowsThePreviousNote) {
    // From octave 4: previous class, touched class -> written note.
    const struct {
        // The choice is not simply the shortest way. C to G goes up to 67 although the G below is
        // nearer, and F to C goes up to 72, while C to A goes down to 57. A previous class of -1
        // means there is none, and the octave stays at 4.
        int last, touched, note;
    } rows[] = {{0, 7, 67}, {0, 5, 65}, {0, 9, 57},  {0, 6, 66},  {7, 0, 72},
                {5, 0, 72}, {5, 7, 67}, {0, 11, 59}, {11, 0, 72}, {-1, 9, 69}};
    // Octave 4 starts at note 60, hence the added one. C to A yields octave 3: 9 + 12 * 4 = 57.
    for (const auto& r : rows)
        EXPECT_EQ(r.touched + 12 * (wheel::followOctave(4, r.touched, r.last) + 1), r.note)
            << r.last << "->" << r.touched;
}

TEST(ToneWheelMath, PitchClassesAndRangesFold) {
    // Negative notes must wrap upwards, where the % operator alone would leave -1. Fractions are
    // rounded first, so 61.6 counts as 62, a D.
    EXPECT_EQ(wheel::pitchClassOf(-1), 11);
    EXPECT_EQ(wheel::pitchClassOf(-12), 0);
    EXPECT_EQ(wheel::pitchClassOf(61.6f), 2);
    // Folding moves by whole octaves, which keeps the pitch class: 30 rises to 42 and 100 falls to
    // 88, instead of stopping at the limits 40 and 90.
    EXPECT_FLOAT_EQ(wheel::foldIntoRange(std::rint(30.4f), 40, 90), 42);
    EXPECT_FLOAT_EQ(wheel::foldIntoRange(100, 40, 90), 88);
}

TEST(ToneWheelLabels, LayOutOnTheGridOfTheWheel) {
    // The spellings depend on this setting, so it is fixed before any label is made.
    QuilAudio::QuilUtility::setNotationType(QuilAudio::kNotationEnglish);
    // A wheel without width gives no labels at all.
    EXPECT_TRUE(toneWheelLabels(QSizeF(0, 300), 0).isEmpty());
    const auto fonts = toneWheelFonts(300);
    // At this width the three sizes are 8, 6 and 9 percent of it.
    EXPECT_EQ(fonts.smallBold, 24);
    EXPECT_EQ(fonts.regular, 18);
    EXPECT_EQ(fonts.largeBold, 27);
    const auto labels = toneWheelLabels(QSizeF(300, 300), 0);
    ASSERT_EQ(labels.size(), 12);
    // The labels do not sit evenly around the middle at 150. C and F sharp share x = 153, and C
    // lies 119.4 above that height while F sharp lies 117.9 below it, so expected values cannot be
    // mirrored from one another.
    EXPECT_NEAR(labels[0].centre.x(), 153, 1e-3);
    EXPECT_NEAR(labels[0].centre.y(), 33.6, 1e-3);
    EXPECT_NEAR(labels[6].centre.x(), 153, 1e-3);
    EXPECT_NEAR(labels[6].centre.y(), 270.9, 1e-3);
    EXPECT_NEAR(labels[9].centre.x(), 33.6, 1e-3);
    EXPECT_NEAR(labels[9].centre.y(), 153, 1e-3);
    EXPECT_NEAR(labels[0].size.height(), 54, 1e-3);

    using Face = ToneWheelLabel::Face;
    // The expected line borrows its text from the label itself, so this checks the single line and
    // its typeface, not the spelling.
    for (int pc : {2, 7, 9})
        EXPECT_EQ(labels[pc].lines, (QList<ToneWheelLabel::Line>{{labels[pc].lines[0].text, Face::LargeBold}})) << pc;
    auto spelled = [](int pc, int override) {
        return QString::fromStdString(QuilAudio::QuilUtility::getNoteNameOnly(pc, true, override));
    };
    // On these sectors the flat name stands above the sharp one; on the two checked next, G sharp
    // and A sharp, the order is reversed.
    for (int pc : {1, 3, 6}) {
        ASSERT_EQ(labels[pc].lines.size(), 2);
        EXPECT_EQ(labels[pc].lines[0].text, spelled(pc, QuilAudio::kOverrideFlat)) << pc;
        EXPECT_EQ(labels[pc].lines[1].text, spelled(pc, QuilAudio::kOverrideSharp)) << pc;
    }
    for (int pc : {8, 10}) {
        ASSERT_EQ(labels[pc].lines.size(), 2);
        EXPECT_EQ(labels[pc].lines[0].text, spelled(pc, QuilAudio::kOverrideSharp)) << pc;
        EXPECT_EQ(labels[pc].lines[1].text, spelled(pc, QuilAudio::kOverrideFlat)) << pc;
    }
    // In this notation even the sectors with two names above carry a single line.
    for (const auto& l : toneWheelLabels(QSizeF(300, 300), QuilAudio::kNotationHindustani))
        EXPECT_EQ(l.lines.size(), 1);
}

/// A tone wheel on the whole application, on the fake device and manual clocks, driven by touch events.
class ToneWheelOnApp : public ::testing::Test {
protected:
    static constexpr int kSide = 400;

    // Sets up the application, then the input, then the wheel that works on that input. The
    // options decide the number of marked slots as well as the wheel's behaviour, so both get the
    // same ones.
    void build(ToneWheelOptions options) {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        // The manual clock is put at a fixed time before any touch arrives.
        h.clock.set(100.0);
        input = appNoteInput(*h.app, options.markedSlots);
        window.resize(kSide, kSide + 200);
        wheel = new ToneWheel(*input, options, &window);
        wheel->setGeometry(0, 0, kSide, kSide + 100);
        window.show();
        device = QTest::createTouchDevice();
    }
    ToneVoices& voices() { return h.app->voices(); }
    OVConfig& config() { return h.globals.config; }
    SessionState& session() { return h.globals.session; }
    // Turns a pitch class into a point in the wheel widget's coordinates, 30 degrees per class.
    // The default radius lies in the ring of notes; below 0.27 the point would fall in the centre.
    QPoint at(int pitchClass, double radius = 0.4) const {
        const QRect r = wheel->wheelRect();
        return (onWheel(r.width(), pitchClass * 30.0, radius) + QPointF(r.topLeft())).toPoint();
    }
    QPoint centre() const { return wheel->wheelRect().center(); }
    // The touches must go to the child that handles them, not to the wheel itself. It is looked up
    // by position, so the wheel has to be laid out first.
    QWidget* area() const { return wheel->childAt(centre()); }
    QPoint local(QPoint p) const { return area()->mapFrom(wheel, p); }
    // Small steps let timed work such as a long press or the fade happen on the way. The clock
    // moves before the scheduler, so a callback that reads the clock sees the time already moved
    // on.
    void wait(double seconds) {
        for (double t = 0; t < seconds; t += 0.01) {
            h.clock.advance(0.01);
            h.scheduler.advance(0.01);
        }
    }
    // Press and release are two separate events with no time between them. Two calls in a row
    // therefore make a double tap unless a wait() separates them.
    void tap(int pitchClass) {
        QTest::touchEvent(area(), device).press(0, local(at(pitchClass)));
        QTest::touchEvent(area(), device).release(0, local(at(pitchClass)));
    }
    // Notes come in slot order, not by pitch, so a chord has to be sorted before it is compared.
    QList<float> sounding() {
        QList<float> notes;
        // What the input holds as sounding: a note let go of at once still dies away for a moment.
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            if (i < input->slotCount() ? input->sounding(i) : voices().voiceIdForIndex(i) >= 0)
                notes << voices().noteForIndex(i);
        return notes;
    }
    // A slot that still names a finger after its touch has ended would stay tied to a touch that
    // no longer exists, so tests check this as well as the silence.
    bool anyFingerRecorded() const {
        for (int i = 0; i < input->slotCount(); ++i)
            if (input->record(i).finger != kNoFinger) return true;
        return false;
    }

    test::AppHarness h;
    // Follows the harness, whose scheduler it uses, and is destroyed before it.
    ScopedUiScheduler scope{h.scheduler};
    QWidget window;
    std::unique_ptr<NoteInput> input;
    // Owned by the window as its child; null until build() has run.
    ToneWheel* wheel = nullptr;
    QPointingDevice* device = nullptr;
};

TEST_F(ToneWheelOnApp, QuickTapPlaysAndStopsAndALongHoldSustains) {
    build(ToneWheelOptions::reference());
    QTest::touchEvent(area(), device).press(0, local(at(0)));
    EXPECT_EQ(sounding(), QList<float>{60});
    EXPECT_EQ(wheel->player().hint(), "Long press to sustain");
    // Shorter than a long press: the release stops the note. The 0.8 seconds below are long enough
    // to sustain it, so the limit lies between the two.
    wait(0.3);
    QTest::touchEvent(area(), device).release(0, local(at(0)));
    EXPECT_TRUE(sounding().isEmpty());

    QTest::touchEvent(area(), device).press(0, local(at(4)));
    wait(0.8);
    QTest::touchEvent(area(), device).release(0, local(at(4)));
    EXPECT_EQ(sounding(), QList<float>{64});
    EXPECT_EQ(wheel->player().hint(), "Tap to silence note");
    // Sustain latches: the next note keeps sounding after a quick tap too (it replaces E in slot 0).
    wait(0.5);
    tap(7);
    EXPECT_EQ(sounding(), QList<float>{67});
    // Keeps the two taps on G apart, since taps in direct succession are what the double tap test
    // uses to set the key.
    wait(0.5);
    tap(7);  // a tap on the sounding note silences it
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFingerRecorded());
}

TEST_F(ToneWheelOnApp, OverTheRecordersVideoTheReferenceWheelTakesNoTouches) {
    build(ToneWheelOptions::reference(&session().avMode));
    // Changed after the wheel was built, so the wheel has to follow the setting rather than read
    // it once.
    session().avMode.set(RecorderMode::Video);
    tap(0);
    // The tap above is already over, so a second finger is kept down while the sound is checked; a
    // note that stopped on release would otherwise go unseen.
    QTest::touchEvent(area(), device).press(0, local(at(4)));
    EXPECT_TRUE(sounding().isEmpty());
    QTest::touchEvent(area(), device).release(0, local(at(4)));
}

TEST_F(ToneWheelOnApp, TheCentreSilencesAndADragFromItPlaysNothing) {
    build(ToneWheelOptions::reference());
    QTest::touchEvent(area(), device).press(0, local(at(2)));
    wait(0.8);
    QTest::touchEvent(area(), device).release(0, local(at(2)));
    ASSERT_EQ(sounding().size(), 1);
    // A new finger, because the one that started the sustained D has been lifted.
    QTest::touchEvent(area(), device).press(1, local(centre()));
    EXPECT_TRUE(sounding().isEmpty());
    // The drag ends on F, a sector that would sound if pressed. A touch that began in the centre
    // must stay silent wherever it goes.
    QTest::touchEvent(area(), device).move(1, local(at(5)));
    QTest::touchEvent(area(), device).release(1, local(at(5)));
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_TRUE(wheel->player().hint().isEmpty());
}

TEST_F(ToneWheelOnApp, SlidingMovesTheNoteToTheNearestOctaveOfTheNextSector) {
    build(ToneWheelOptions::reference());
    QTest::touchEvent(area(), device).press(0, local(at(0)));
    // Radius 0.3 is still outside the centre, which ends at 0.27.
    QTest::touchEvent(area(), device).move(0, local(at(0, 0.3)));  // the same sector: no re-strike
    EXPECT_EQ(sounding(), QList<float>{60});
    QTest::touchEvent(area(), device).move(0, local(at(11)));
    EXPECT_EQ(sounding(), QList<float>{59});
    // The octave follows the note last played, not the one first pressed: from B at 59 the nearest
    // C sharp is 61, two semitones up.
    QTest::touchEvent(area(), device).move(0, local(at(1)));
    EXPECT_EQ(sounding(), QList<float>{61});
    QTest::touchEvent(area(), device).release(0, local(at(1)));
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFingerRecorded()) << "a slide leaves no finger behind";
}

TEST_F(ToneWheelOnApp, DoubleTapMakesTheNoteTheKeyExceptInMoveableDo) {
    build(ToneWheelOptions::reference());
    // With root detection off, the key starts at a known C and the double tap is what changes it.
    config().auto_root_detect.set(false);
    config().key_note.set(0);
    tap(4);
    tap(4);
    EXPECT_FLOAT_EQ(config().key_note, 4);
    EXPECT_TRUE(sounding().isEmpty());
    // Separates the pairs of taps, so that the next one is not joined to this one.
    wait(1.0);

    // The key is stored at concert pitch: written D is 2, and 2 - 2 gives 0. The key was 4 until
    // now, so the 0 is a real change.
    config().transposenote.set(-2);
    tap(2);
    tap(2);
    EXPECT_FLOAT_EQ(config().key_note, 0);  // D written is C at concert pitch
    wait(1.0);

    config().transposenote.set(0);
    config().notation_type.set(NotationType::MoveableDo);
    config().key_note.set(0);
    tap(9);
    tap(9);
    // The key keeps its 0 instead of taking the 9 of the tapped sector.
    EXPECT_FLOAT_EQ(config().key_note, 0);
}

TEST_F(ToneWheelOnApp, OctaveStepsStopAtTheirEndsAndMoveTheSoundingNote) {
    build(ToneWheelOptions::reference());
    QTest::touchEvent(area(), device).press(0, local(at(9)));
    // The finger is still down on A at 69, so the step has to carry its note along, to 81.
    wheel->player().shiftOctave(+1);
    EXPECT_EQ(sounding(), QList<float>{81});
    QTest::touchEvent(area(), device).release(0, local(at(9)));
    // More steps than there are octaves, so the loop runs into the end and has to stop there.
    for (int i = 0; i < 20; ++i)
        wheel->player().shiftOctave(-1);
    EXPECT_EQ(wheel->player().octave(), ToneWheelPlayer::kLowestOctave);
    for (int i = 0; i < 20; ++i)
        wheel->player().shiftOctave(+1);
    EXPECT_EQ(wheel->player().octave(), ToneWheelPlayer::kHighestOctave);
}

TEST_F(ToneWheelOnApp, AFadedWheelTakesNewTouchesOnly) {
    build(ToneWheelOptions::reference());
    tap(0);
    // Long enough without a touch for the wheel to fade.
    wait(2.0);
    EXPECT_FALSE(wheel->isRevealed());
    EXPECT_TRUE(wheel->player().faded());
    QTest::touchEvent(area(), device).press(0, local(at(3)));
    EXPECT_TRUE(wheel->isRevealed());
    // The touch that brings the wheel back also plays; it is not used up by the reveal.
    EXPECT_EQ(sounding().size(), 1);
    QTest::touchEvent(area(), device).release(0, local(at(3)));
}

TEST_F(ToneWheelOnApp, ThreeFingersPlayAChordAndLosingThemLeavesNothing) {
    build(ToneWheelOptions::instrument());
    QTest::touchEvent(area(), device).press(0, local(at(0)));
    // The first finger is pressed again alongside the second. The chord still has three notes at
    // the end, so the repeated press must not take another slot.
    QTest::touchEvent(area(), device).press(0, local(at(0))).press(1, local(at(4)));
    QTest::touchEvent(area(), device).stationary(0).stationary(1).press(2, local(at(7)));
    auto notes = sounding();
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (QList<float>{60, 64, 67}));
    // There is one marker on the wheel for each finger's note.
    EXPECT_EQ(wheel->player().markers().size(), 3);
    // The page goes away while the fingers are down.
    wheel->hide();
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFingerRecorded());
}

TEST_F(ToneWheelOnApp, ShiftClicksHoldAChordUntilShiftIsReleased) {
    build(ToneWheelOptions::instrument());
    for (int pc : {0, 4, 7}) {
        // A mouse has a single pointer, so the chord is built from complete clicks, and the Shift
        // modifier is what keeps the notes after each release.
        QTest::mousePress(area(), Qt::LeftButton, Qt::ShiftModifier, local(at(pc)));
        QTest::mouseRelease(area(), Qt::LeftButton, Qt::ShiftModifier, local(at(pc)));
    }
    EXPECT_EQ(sounding().size(), 3);
    // The key event goes to the window rather than the wheel, which has to notice it all the same.
    QTest::keyRelease(&window, Qt::Key_Shift);
    EXPECT_TRUE(sounding().isEmpty());
    EXPECT_FALSE(anyFingerRecorded());
}

TEST_F(ToneWheelOnApp, ACancelledSustainedTouchForgetsItsFinger) {
    build(ToneWheelOptions::instrument());
    voices().setSustained(true);
    QTest::touchEvent(area(), device).press(0, local(at(0)));
    // Under Sustain a slide still moves the note instead of adding one, so D alone is left, not C
    // and D.
    QTest::touchEvent(area(), device).move(0, local(at(2)));
    wheel->hide();
    EXPECT_EQ(sounding(), QList<float>{62});  // sustained
    EXPECT_FALSE(anyFingerRecorded());
    // The page going away leaves what Sustain holds: a drone for the other pages, until Sustain is released.
    wheel->cancelTouches();
    EXPECT_EQ(sounding(), QList<float>{62});
    EXPECT_FALSE(anyFingerRecorded());
}

TEST_F(ToneWheelOnApp, TheCentreReplaysTheDetectedNoteOnTheSoundsPage) {
    build(ToneWheelOptions::instrument());
    // The detected pitch is fractional; the centre plays the nearest whole note, 69.
    wheel->setLastStableNote(69.3f);
    QTest::touchEvent(area(), device).press(0, local(centre()));
    EXPECT_EQ(sounding(), QList<float>{69});
    QTest::touchEvent(area(), device).release(0, local(centre()));
    EXPECT_TRUE(sounding().isEmpty());
}

TEST_F(ToneWheelOnApp, ANoteSoundsTransposedAndTemperedInTheNextBuffer) {
    build(ToneWheelOptions::instrument());
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    config().use_custom_temperament.set(true);
    config().transposenote.set(2);
    config().key_note.set(2);  // D
    h.device.step(512);
    QTest::touchEvent(area(), device).press(0, local(at(4)));  // written E4 sounds F#4, a just third above D
    // The buffer holds interleaved channels, and its size divided by the 4096 frames gives their
    // number. The loop below keeps the first channel.
    const std::vector<float> out = h.device.step(4096);
    std::vector<float> left;
    const int channels = int(out.size() / 4096);
    for (size_t i = 0; i < out.size(); i += size_t(channels))
        left.push_back(out[i]);
    float peak = 0;
    // Looks at the first 512 samples alone, so a note that starts late in the buffer fails even
    // though it would be loud enough further on.
    for (size_t i = 0; i < 512; ++i)
        peak = std::max(peak, std::fabs(left[i]));
    EXPECT_GT(peak, 0.01f) << "silent in the first buffer after the press";
    // D4 is note 62, about 293.7 Hz, and a just third of 5/4 above it gives about 367.1 Hz. The
    // equal tempered F sharp is about 370.0 Hz, nearly 14 cents higher, so a tolerance of one cent
    // tells the two apart.
    const double expected = 440.0 * std::pow(2.0, (62 - 69) / 12.0) * 5.0 / 4.0;
    const double measured = test::measureFrequency(left, test::AppHarness::kRate, expected);
    EXPECT_NEAR(test::centsBetween(measured, expected), 0.0, 1.0);
    QTest::touchEvent(area(), device).release(0, local(at(4)));
}

TEST_F(ToneWheelOnApp, OnTheSoundsPageOnlyAHeldOctaveButtonMovesSustainedNotes) {
    build(ToneWheelOptions::instrument());
    voices().setSustained(true);
    tap(0);
    ASSERT_EQ(sounding(), QList<float>{60});
    QAbstractButton* up = nullptr;
    for (auto* b : wheel->findChildren<QAbstractButton*>())
        if (b->toolTip() == "Octave up") up = b;
    ASSERT_TRUE(up);
    // A short click changes the octave for the notes to come and leaves the sustained C at 60.
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(wheel->player().octave(), 5);
    EXPECT_EQ(sounding(), QList<float>{60});
    QTest::mousePress(up, Qt::LeftButton);
    // Held this long, the button also takes the sustained note along, by a single octave from 60
    // to 72.
    wait(1.1);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(sounding(), QList<float>{72});
}
