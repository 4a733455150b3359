/*
 * Covers the beat display from its arithmetic up to the widget. BeatMotion turns a running beat
 * position into a phase, a direction and a flash; the pose functions turn a FigureFrame into
 * geometry; further rules handle swipes, taps and the sustained tuner note. These are checked with
 * plain values and no window. The widget tests then drive a real BeatDisplay with mouse events,
 * beat positions and a clock they advance themselves, and look at its mode, its paint count, its
 * callbacks and its pixels. Repaints are queued, so events are processed before a count or a
 * picture is taken.
 */
#include "app/SessionState.h"
#include "ui/SupportUi.h"

#include "model/OVConfig.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/controls/PitchTunerBar.h"
#include "ui/kit/PageDots.h"
#include "ui/metronome/displays/AnimatedBeat.h"
#include "ui/metronome/displays/BeatDisplay.h"

#include <QApplication>
#include <QTest>

#include <cmath>

using namespace ov::ui;

namespace {

// Gives no beat position, so a caller that looks at the direction has to supply the positions
// itself.
BeatMotion motionAt(double bpm, int subdivisions) {
    BeatMotion m;
    m.setSubdivisions(subdivisions);
    m.setTempo(bpm);
    return m;
}

// The defaults leave phi and psi at 1 and the direction up, so a test names just what it varies.
// Fields not set here, such as `idle` and the bounce counters, keep the defaults of FigureFrame.
FigureFrame frameAt(double p, double phi = 1, double psi = 1, bool up = true) {
    FigureFrame f;
    f.W = 1000;
    f.H = 400;
    f.Hv = 438;
    f.p = p;
    f.phi = phi;
    f.psi = psi;
    f.up = up;
    return f;
}

}  // namespace

TEST(BeatMotion, ANewBeatTurnsTheDirectionOnlyWhenThePhaseWrapsByMoreThanHalf) {
    // What counts is how far the phase, the fraction of the position, falls. From 3.9 to 4.1 it
    // drops from 0.9 to 0.1, by 0.8, and turns; from 2.6 to 3.05 it drops by 0.55 and turns. From
    // 2.5 to 3.0 the drop is exactly 0.5, which is not enough, and from 3.4 to 3.6 the phase
    // rises.
    const struct {
        double from, to;
        bool flips;
    } rows[] = {{3.9, 4.1, true}, {3.4, 3.6, false}, {2.6, 3.05, true}, {2.5, 3.0, false}};
    for (const auto& r : rows) {
        BeatMotion m = motionAt(120, 1);
        m.setBeatPosition(r.from, int(BeatFigure::Pendulum), false);
        // Read after the first position is set, since that call could itself change the direction.
        const bool before = m.directionUp();
        m.setBeatPosition(r.to, int(BeatFigure::Pendulum), false);
        EXPECT_EQ(m.directionUp() != before, r.flips) << r.from << " → " << r.to;
    }
}

TEST(BeatMotion, TheBouncerTurnsEveryFewBeatsAndOneWayWipersNever) {
    BeatMotion bouncer = motionAt(120, 1);  // 120 / 30 + 1 = 5 beats a crossing
    ASSERT_EQ(bouncer.bounceDivisions(), 5);
    int flips = 0;
    bool last = bouncer.directionUp();
    for (int beat = 1; beat <= 10; ++beat) {
        // The phase goes from 0.8 to 0.1 in each round, a wrap that would turn the pendulum every
        // time. The bouncer may turn at beats 5 and 10 only, hence two flips in ten beats.
        bouncer.setBeatPosition(beat - 0.2, int(BeatFigure::SmileBouncer), false);
        bouncer.setBeatPosition(beat + 0.1, int(BeatFigure::SmileBouncer), false);
        if (bouncer.directionUp() != last) {
            ++flips;
            EXPECT_EQ(beat % 5, 0) << "turned at beat " << beat;
        }
        last = bouncer.directionUp();
    }
    EXPECT_EQ(flips, 2);

    // Both modes get the same one-way flag and the same wrap from 0.9 to 0.1. The wipers keep
    // their direction, while the whip still turns, so the flag must not be applied to every
    // figure.
    for (int mode : {int(BeatFigure::Wipers), int(BeatFigure::Whip)}) {
        BeatMotion m = motionAt(120, 1);
        m.setBeatPosition(0.9, mode, true);
        m.setBeatPosition(1.1, mode, true);
        EXPECT_EQ(m.directionUp(), mode == int(BeatFigure::Wipers)) << mode;
    }
}

TEST(BeatMotion, FlashLengthFollowsTempoAndSubdivisionAndStaysPositive) {
    // The long decimal is the float 0.2 widened to double; a plain 0.2 is too far from it for
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(motionAt(100, 1).flashLength(), 0.20000000298023224);
    // Four subdivisions last 0.25 of a beat each, and the flash takes half of that.
    EXPECT_DOUBLE_EQ(motionAt(100, 4).flashLength(), 0.125);
    // At or below 80 per minute the rule alone gives no flash or a negative one; 0 would divide by zero.
    for (double bpm : {80.0, 40.0, 0.0, -5.0}) {
        const BeatMotion m = motionAt(bpm, 1);
        EXPECT_GT(m.flashLength(), 0.0) << bpm;
        EXPECT_TRUE(std::isfinite(m.flashProgress(0.5))) << bpm;
        // With so short a flash, half a beat later it is long over, so progress reads as complete
        // and not as some huge quotient.
        EXPECT_DOUBLE_EQ(m.flashProgress(0.5), 1.0) << bpm;
    }
}

TEST(BeatMotion, TheFaceOpensItsMouthAtShortSubdivisions) {
    // A subdivision lasts 60 / (tempo × subdivisions) seconds. At 60 × 4 that is 0.25 s and the
    // face stays plain; at 60 × 5 it is 0.2 s and the smile fills; at 120 × 4 it is 0.125 s and
    // the mouth opens as well. A tempo of 0 has no such length and must leave both off.
    const struct {
        double bpm;
        int subdivisions;
        bool filled, open;
    } rows[] = {{60, 4, false, false}, {60, 5, true, false}, {120, 4, true, true}, {0, 4, false, false}};
    for (const auto& r : rows) {
        const BeatMotion m = motionAt(r.bpm, r.subdivisions);
        EXPECT_EQ(m.filledSmile(), r.filled) << r.bpm << " × " << r.subdivisions;
        EXPECT_EQ(m.openMouth(), r.open) << r.bpm << " × " << r.subdivisions;
    }
}

TEST(BeatMotion, TheFlashColourIsStrictAndTheBoxesNeedBothOptions) {
    const BeatMotion m = motionAt(100, 4);  // flash 0.125
    BeatFigureOptions o;
    EXPECT_TRUE(m.flashing(0.1, int(BeatFigure::Wipers), o));
    // Exactly at the flash length the flash is already over.
    EXPECT_FALSE(m.flashing(0.125, int(BeatFigure::Wipers), o));
    // Turning off the pulse alone darkens the boxes, although their own flash option is untouched;
    // the whip does not depend on it.
    o.pulseBeat = false;
    EXPECT_FALSE(m.flashing(0.1, int(BeatFigure::Boxes), o));
    EXPECT_TRUE(m.flashing(0.1, int(BeatFigure::Whip), o));
}

TEST(BeatFigures, RestingPosesAtTheBeat) {
    // Both limits belong to the lower band: 100 is still slow and 140 still medium.
    EXPECT_EQ(tempoBand(140), TempoBand::Medium);
    EXPECT_EQ(tempoBand(100), TempoBand::Slow);
    EXPECT_EQ(tempoBand(141), TempoBand::Fast);

    const FigureFrame f = frameAt(0.0, 0.0, 0.0);
    const WiperPose wiper = wiperPose(f);
    EXPECT_DOUBLE_EQ(wiper.bar.left(), 0.0);
    EXPECT_DOUBLE_EQ(wiper.bar.height(), 400.0);
    EXPECT_DOUBLE_EQ(wiper.bar.width(), 70.0);

    const BeatFigureOptions o;
    const WhipPose whip = whipPose(f, o);
    // The margin is 32 on every side: 1000 − 32 = 968 and 400 − 32 = 368.
    EXPECT_EQ(whip.points.front(), QPointF(32, 32));   // top-left, inside the margin
    EXPECT_EQ(whip.points.back(), QPointF(968, 368));  // bottom-right
    FigureFrame idleBackward = frameAt(0.3, 1, 1, false);
    idleBackward.idle = true;
    const WhipPose idleWhip = whipPose(idleBackward, o);
    EXPECT_DOUBLE_EQ(idleWhip.opacity, 0.3);
    EXPECT_LT(idleWhip.points.front().x(), 500);  // drawn forward whatever the direction

    // On the beat itself the shoe is down and the hands are flat, so the contact seen falls
    // together with the beat.
    EXPECT_DOUBLE_EQ(shoePose(f, 120).lift, 0.0);
    EXPECT_DOUBLE_EQ(handsPose(f, 120, o).hump, 0.0);
}

TEST(BeatFigures, TheSmileBouncerZigZagsAcrossTwoBeats) {
    const BeatFigureOptions o;
    FigureFrame f = frameAt(0.0);
    f.bounceDivisions = 2;
    // With 438 and 400 from `frameAt`, z is 175.2 and a is 400 − 131.4 = 268.6. The left wall is
    // then at 70.08 − 500 = −429.92, and the highest and lowest points are 134.3 from the centre
    // line.
    const double z = 0.4 * f.Hv, a = f.H - 0.75 * z;
    // Start of the even beat: at the left wall, on the centre line.
    f.bounceCurrDiv = 0;
    BouncerPose pose = bouncerPose(f, o);
    EXPECT_DOUBLE_EQ(pose.face.translate.x(), 0.4 * z - f.W / 2);
    EXPECT_DOUBLE_EQ(pose.face.translate.y(), 0.0);
    // Start of the odd beat: mid-plot, at the top while moving right and at the bottom while moving left.
    f.bounceCurrDiv = 1;
    pose = bouncerPose(f, o);
    // One beat of a two-beat crossing is done, so the face is halfway; the offset is counted from
    // the middle of the plot and so is 0. A tolerance is needed because the sum may not cancel
    // exactly.
    EXPECT_NEAR(pose.face.translate.x(), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(pose.face.translate.y(), -a / 2);
    // Going left, the same two beats swing the other way: level at the wall, then below the centre
    // line instead of above it.
    f.up = false;
    f.bounceCurrDiv = 0;
    pose = bouncerPose(f, o);
    EXPECT_DOUBLE_EQ(pose.face.translate.y(), 0.0);
    f.bounceCurrDiv = 1;
    f.p = 0.0;
    pose = bouncerPose(f, o);
    EXPECT_DOUBLE_EQ(pose.face.translate.y(), a / 2);
}

TEST(BeatFigures, TheLeftPaddleSpringsBackWhenTheLongFlashEnds) {
    const BeatFigureOptions o;
    // The inset grows with psi to just under 40 (0.5 × 0.999 × 80 = 39.96), then jumps to the full
    // 80 once psi reaches 1. In the other direction it is 80 even halfway through.
    EXPECT_DOUBLE_EQ(smileWiperPose(frameAt(0.1, 1, 0.999), o).leftInset, 0.5 * 0.999 * 80);
    EXPECT_DOUBLE_EQ(smileWiperPose(frameAt(0.1, 1, 1.0), o).leftInset, 80);
    EXPECT_DOUBLE_EQ(smileWiperPose(frameAt(0.1, 1, 0.5, false), o).leftInset, 80);
}

TEST(BeatFigures, TimerLimitAndFrame) {
    // Without a limit of its own the timer runs for the preset length: 4 × 4 = 16 beats, which
    // take 8 s at 120. A tempo of 0 gives 0 instead of a division by zero. The second flag puts 90
    // in place of the computed length, and the first flag outranks both with 300.
    EXPECT_DOUBLE_EQ(practiceTimerLimit(false, 0, false, 60, 4, 4, 120), 8.0);
    EXPECT_DOUBLE_EQ(practiceTimerLimit(false, 0, false, 60, 4, 4, 0), 0.0);
    EXPECT_DOUBLE_EQ(practiceTimerLimit(false, 0, true, 90, 4, 4, 120), 90.0);
    EXPECT_DOUBLE_EQ(practiceTimerLimit(true, 300, true, 90, 4, 4, 120), 300.0);
    EXPECT_DOUBLE_EQ(timerFramePose(frameAt(0), 30, 120).drained, 0.25);
    // With no limit there is no fraction to show, so nothing is drained.
    EXPECT_DOUBLE_EQ(timerFramePose(frameAt(0), 30, 0).drained, 0.0);
}

TEST(BeatFigures, SwipesWrapAndTheStripFollowsTheHeight) {
    // Figures run from 0 to 10 and the ends join, so a swipe never runs out of them.
    EXPECT_EQ(beatFigureAfterSwipe(10, true), 0);
    EXPECT_EQ(beatFigureAfterSwipe(0, false), 10);
    EXPECT_EQ(beatFigureAfterSwipe(4, true), 5);
    EXPECT_EQ(beatFigureAfterSwipe(4, false), 3);
    // The strip changes height just above 300 and just above 120; both limits themselves still get
    // the smaller strip.
    EXPECT_EQ(beatDisplayStripHeight(301), 38);
    EXPECT_EQ(beatDisplayStripHeight(300), 32);
    EXPECT_EQ(beatDisplayStripHeight(121), 32);
    EXPECT_EQ(beatDisplayStripHeight(120), 20);
}

TEST(BeatFigures, TapsChangeTheFigureOptions) {
    BeatFigureOptions o;
    EXPECT_EQ(applyBeatFigureTap(0, false, o), BeatTapEffect::None);  // the normal page's grids keep the tap
    EXPECT_FALSE(o.eyePong);
    applyBeatFigureTap(0, true, o);
    EXPECT_TRUE(o.eyePong);

    // Boxes cycle (flash, pulse): both → flash → pulse → both.
    const std::pair<bool, bool> cycle[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [flash, pulse] : cycle) {
        applyBeatFigureTap(1, false, o);
        EXPECT_EQ(o.boxFlash, flash);
        EXPECT_EQ(o.pulseBeat, pulse);
    }
    // With both options off there is nothing to cycle through, so the tap reports no effect.
    o.boxFlash = o.pulseBeat = false;
    EXPECT_EQ(applyBeatFigureTap(1, false, o), BeatTapEffect::None);

    // One shoe: flip, then unflip while swapping toe and heel.
    EXPECT_EQ(applyBeatFigureTap(7, false, o), BeatTapEffect::Repaint);
    EXPECT_TRUE(o.shoeFlip);
    EXPECT_EQ(applyBeatFigureTap(7, false, o), BeatTapEffect::ShoeLayout);
    EXPECT_FALSE(o.shoeFlip);
    EXPECT_TRUE(o.heelTap);
    applyBeatFigureTwoFingerTap(7, o);
    applyBeatFigureTap(7, false, o);
    EXPECT_FALSE(o.blueShoe);
}

// ---- the widget ----

class BeatDisplayWidget : public UiTest {
protected:
    BeatDisplayWidget() {
        display = new BeatDisplay(config, session, &window);
        display->setGeometry(0, 0, 800, 400);
        display->show();
        QApplication::processEvents();
    }
    // Moves in four steps, 20 ms apart on the test clock, so the display sees a drag with a
    // duration of 0.08 s and not a jump.
    void swipe(QPoint from, QPoint to) {
        QTest::mousePress(display, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            clock.advance(0.02);
            QTest::mouseMove(display, from + (to - from) * i / 4);
        }
        QTest::mouseRelease(display, Qt::LeftButton, {}, to);
    }
    // The first round of events clears repaints left from earlier, so they are not charged to
    // `step`; the second delivers those that `step` queued. Qt may merge several updates into one
    // paint, so callers compare with 0 and not with an exact count.
    int paintsAfter(const std::function<void()>& step) {
        QApplication::processEvents();
        const int before = display->paintCount();
        step();
        QApplication::processEvents();
        return display->paintCount() - before;
    }
    ov::OVConfig config;
    ov::SessionState session;
    BeatDisplay* display;
};

TEST_F(BeatDisplayWidget, OnTheNormalPageOnlyTheStripSwipes) {
    display->setAdvancedMode(true);
    display->setDisplayMode(0);
    // Ten pixels below the plot, hence on the strip. The plot's own rectangle is used so that the
    // point follows the layout.
    const int strip = int(display->plotRect().bottom()) + 10;
    swipe({600, 150}, {300, 150});  // across the grids
    EXPECT_EQ(display->displayMode(), 0);
    swipe({600, strip}, {300, strip});
    EXPECT_EQ(display->displayMode(), 1);
    EXPECT_EQ(config.met_display_mode_adv, 1);
    // Two swipes back from figure 1 go to 0 and then wrap round to 10.
    swipe({300, strip}, {600, strip});
    swipe({300, strip}, {600, strip});
    EXPECT_EQ(display->displayMode(), 10);
}

TEST_F(BeatDisplayWidget, RepaintsOnlyWhileRunningAndShown) {
    display->setTempo(120);
    display->setSubdivisions(2);
    EXPECT_EQ(paintsAfter([&] { display->setBeatPosition(0.3); }), 0);  // stopped
    // Called outside `paintsAfter`, so a repaint caused by starting is cleared before the next
    // count begins.
    display->setIdle(false);
    EXPECT_GT(paintsAfter([&] { display->setBeatPosition(0.4); }), 0);
    EXPECT_EQ(paintsAfter([&] { display->setBeatPosition(0.4); }), 0);  // the phase did not move
    display->hide();
    EXPECT_EQ(paintsAfter([&] { display->setBeatPosition(0.6); }), 0);
}

TEST_F(BeatDisplayWidget, FollowsItsSourceAndGoesIdleWhenItStops) {
    BeatDisplay::Sample sample{true, 120, 4, 0.0};
    // The lambda captures `sample` by reference: changing a field below is all it takes to feed
    // the display, which picks it up once the clock advances.
    display->setSource([&] { return sample; });
    display->setIdle(false);
    sample.beatPosition = 0.25;
    advance(0.05);
    EXPECT_NEAR(display->motion().phase(), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(display->motion().tempo(), 120.0);
    // Nobody calls `setIdle(true)` here; the display has to draw that conclusion from the sample.
    sample.running = false;
    advance(0.05);
    EXPECT_TRUE(display->isIdle());
}

TEST(NoteSustainRules, APressPlaysTheShownNoteInRangeAndALongOneKeepsIt) {
    NoteSustain s;
    EXPECT_EQ(s.press(1.0, 36, 96), NoteSustain::Action::None);  // nothing shown yet
    // 30.2 rounds to 30, below the range of 36 to 96, so it goes up an octave to 42. Further down,
    // 100 lies above the range and comes down an octave to 88. Shifting by 12 keeps the note's
    // name, which clamping to 36 or 96 would not.
    s.noteShown(30.2);
    EXPECT_EQ(s.press(1.0, 36, 96), NoteSustain::Action::Play);
    EXPECT_EQ(s.note(), 42);
    EXPECT_EQ(s.release(1.5), NoteSustain::Action::Stop);  // a short press plays only while held
    EXPECT_EQ(s.press(2.0, 36, 96), NoteSustain::Action::Play);
    // Held for 0.8 s, against 0.5 s for the short press above: the limit lies between the two.
    EXPECT_EQ(s.release(2.8), NoteSustain::Action::None);  // held long: it keeps sounding
    EXPECT_TRUE(s.sustained());
    EXPECT_EQ(s.press(5.0, 36, 96), NoteSustain::Action::Stop);  // the next touch silences it
    EXPECT_EQ(s.release(5.1), NoteSustain::Action::None);
    s.noteShown(100);
    s.press(6.0, 36, 96);
    EXPECT_EQ(s.note(), 88);
}

TEST_F(BeatDisplayWidget, TheTunerFigureSustainsTheShownNote) {
    QWidget* bar = display->pitchTunerBar();
    bool fed = false;
    display->onTunerShown = [&] { fed = true; };
    QStringList heard;
    display->setSustainSound({[&](int n) { heard << QString("play %1").arg(n); }, [&] { heard << "stop"; },
                              [&] { heard << "keys off"; },
                              [] {
                                  return std::pair<double, double>{36, 96};
                              }});
    display->setDisplayMode(10);
    EXPECT_TRUE(fed);  // the microphone feeds the tuner even while stopped
    EXPECT_TRUE(bar->isVisible());
    // 69.4 is shown as a note with a deviation; the sound played is the nearest whole one, 69.
    display->updateTunerNote(69.4f, 3, false, 1, 0, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
    // Long enough to count as a held press, so the release that follows adds nothing to `heard`.
    // The second press then silences the note, and its own release adds nothing either.
    advance(1.0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->rect().center());
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->rect().center());
    // The sustained note ends through the keys-off callback; "stop" is never heard.
    EXPECT_EQ(heard, (QStringList{"keys off", "play 69", "keys off"}));
    EXPECT_FALSE(display->sustain().active());
    display->setDisplayMode(2);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(BeatDisplayWidget, TheNormalPageGridsShowStepAndLightThePads) {
    config.metro_meter_code.set(203);
    // With every bit set each beat is on, so a click takes a pad from on to accented. Accent bit 0
    // marks the first pad alone.
    config.beatmask.set(~std::uint64_t{0});
    config.accentmask.set(1);
    int edits = 0;
    display->onGridsEdited = [&] { ++edits; };
    display->setAdvancedMode(true);
    display->setDisplayMode(0);
    BeatToggleGrid* grid = display->beatGrid();
    ASSERT_EQ(grid->items(), 4);
    EXPECT_TRUE(grid->pad(0)->accented);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->itemRect(2).center());
    // The third pad is bit 2 of the mask, value 4.
    EXPECT_EQ(config.accentmask & 4u, 4u);  // on → accented
    EXPECT_EQ(edits, 1);
    display->setTempo(120);
    display->setIdle(false);
    // The whole part of the position picks the pad: 2.3 lights pad 2, and 3.1 moves the light to
    // pad 3. Stopping has to put it out, or the last beat would stay lit.
    display->setBeatPosition(2.3);
    EXPECT_TRUE(grid->pad(2)->active);
    display->setBeatPosition(3.1);
    EXPECT_FALSE(grid->pad(2)->active);
    EXPECT_TRUE(grid->pad(3)->active);
    display->setIdle(true);
    EXPECT_FALSE(grid->pad(3)->active);
}

// The clapping hands rise and fall over the plot; the strip under it, with the page dots, stays as an empty figure
// leaves it, at the display's shapes on the four window sizes and through the whole clap.
TEST_F(BeatDisplayWidget, TheHandsNeverReachTheStripOfThePageDots) {
    display->setAdvancedMode(true);
    display->setTempo(40);  // the slowest band: the longest travel and the steepest tilt
    // The dots themselves tell the figures apart; what lies under them is compared.
    for (PageDots* dots : display->findChildren<PageDots*>())
        dots->hide();
    auto strip = [&](int mode, double beat) {
        display->setDisplayMode(mode);
        // The timer serves as the empty reference and is drawn stopped; the hands are drawn
        // running.
        display->setIdle(mode == int(BeatFigure::Timer));
        display->setBeatPosition(beat);
        QApplication::processEvents();
        const QImage shot = display->grab().toImage();
        // Rounded up, so that a pixel row shared between plot and strip is left to the plot: a
        // bottom edge at 261.5 starts the comparison at row 262.
        const int top = int(std::ceil(display->plotRect().bottom()));
        return shot.copy(0, top, shot.width(), shot.height() - top);
    };
    for (const QSize size : {QSize(1000, 300), QSize(740, 420), QSize(370, 330), QSize(820, 150)}) {
        display->setGeometry(QRect(QPoint(0, 0), size));
        // Taken anew for each size, as images of different sizes never compare equal.
        const QImage empty = strip(int(BeatFigure::Timer), 0.0);
        // Eight positions from 0 to 0.875; an eighth is exact in binary, so the sum does not drift
        // into a ninth.
        for (double beat = 0.0; beat < 1.0; beat += 0.125)
            EXPECT_EQ(strip(int(BeatFigure::Hands), beat), empty)
                << size.width() << "x" << size.height() << " at " << beat;
    }
}
