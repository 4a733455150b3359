#include "model/OVConfig.h"
#include "ui/SupportUi.h"
#include "ui/controls/PitchTargetViewNew.h"
#include "ui/controls/SpokenOffset.h"
#include "ui/kit/Accessibility.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>

#include <cmath>

using namespace ov;
using namespace ov::ui;

namespace {
class PitchTargetViewTest : public UiTest {
protected:
    PitchTargetViewTest() {
        view = new PitchTargetViewNew(&window);
        view->setGeometry(0, 0, 436, 436);
        view->show();
        view->setupCentThresholds(config, 0);
        view->setIdle(false);
    }
    void setMode(int mode) { view->setupCentThresholds(config, mode); }
    QColor pixel(QPointF at) { return view->grab().toImage().pixelColor(at.toPoint()); }
    OVConfig config;
    PitchTargetViewNew* view;
};
}  // namespace

TEST_F(PitchTargetViewTest, DiscInsideAQuarterRingBeyondThickAtTheEdgeWithTheThinkingFace) {
    struct Row {
        float cents;
        bool disc, ring, thinking;
        double widthFactor;
    };
    for (Row r : {Row{0, true, false, false, 0},
                  {5.5f, true, false, false, 0},
                  {12.75f, false, true, false, 1},
                  {20, false, true, false, 1},
                  {30, false, true, true, 2}}) {
        view->setOffsetCents(r.cents);
        EXPECT_EQ(view->showsDisc(), r.disc) << r.cents;
        EXPECT_EQ(view->showsRing(), r.ring) << r.cents;
        EXPECT_EQ(view->thinkingShown(), r.thinking) << r.cents;
        if (r.ring) {
            EXPECT_DOUBLE_EQ(view->ringWidth(), r.widthFactor * 0.035 * 400) << r.cents;
        }
    }
    view->setOffsetCents(0);
    EXPECT_EQ(view->currentColor(), (Rgb{0, 1, 0}));
}

TEST_F(PitchTargetViewTest, TheRingMovesToTheNewHalfWhenOnlyTheSignChanges) {
    const QPointF c = view->drawingBounds().center();
    const double radius = 0.625 * 0.890625 * 400 / 2;
    view->options().enableTrails = false;
    view->setOffsetCents(-12.75f);
    view->setOffsetCents(12.75f);  // same ratio, other side
    const QImage img = view->grab().toImage();
    EXPECT_GT(img.pixelColor((c + QPointF(0, -radius)).toPoint()).red(), 150);  // sharp: upper half
    EXPECT_LT(img.pixelColor((c + QPointF(0, radius)).toPoint()).red(), 60);
}

TEST_F(PitchTargetViewTest, AResizeLeavesNoTrailWhereTheOldRingWas) {
    const QPointF c = view->drawingBounds().center();
    const double radius = 0.625 * 0.890625 * 400 / 2;
    view->setOffsetCents(12.75f);
    view->setOffsetCents(20.0f);  // the first ring, never drawn, now fades behind the second at the edge
    const QPoint oldTop = (c + QPointF(0, -radius)).toPoint();
    EXPECT_GT(view->grab().toImage().pixelColor(oldTop).red(), 100);
    view->resize(300, 300);
    EXPECT_LT(view->grab().toImage().pixelColor(oldTop).red(), 60);
}

TEST_F(PitchTargetViewTest, SmileAndSignsFollowTheModeThresholds) {
    setMode(2);  // voice, Medium: smile below 25 cents, signs hide only below 3.05
    view->setOffsetCents(10);
    EXPECT_TRUE(view->smileShown());
    EXPECT_EQ(view->signShown(), 1);
    view->setOffsetCents(-3);
    EXPECT_EQ(view->signShown(), 0);

    config.skill_mode.set(SkillLevel::Fine);  // wind at Fine: the signs stay away
    setMode(0);
    view->setOffsetCents(15);
    EXPECT_EQ(view->signShown(), 0);
    EXPECT_FALSE(view->smileShown());

    config.show_smile.set(false);
    config.skill_mode.set(SkillLevel::Medium);
    setMode(0);
    view->setOffsetCents(-12);
    EXPECT_EQ(view->signShown(), -1);
    view->setOffsetCents(1);
    EXPECT_FALSE(view->smileShown());
}

TEST_F(PitchTargetViewTest, OnsetColourComesFromTheTimbre) {
    view->setOnsetOffsetCents(8, -1);
    EXPECT_EQ(view->onsetColor(), (Rgb{0.4, 0.4, 0.4}));
    EXPECT_DOUBLE_EQ(view->onsetAlpha(), 0.8);
    view->setOnsetOffsetCents(-4, 0);  // a timbre of exactly 0 keeps the colour
    EXPECT_EQ(view->onsetColor(), (Rgb{0.4, 0.4, 0.4}));
}

TEST_F(PitchTargetViewTest, JustThirdMarkerNearItsOffset) {
    view->options().showJustMarkings = true;
    view->setOffsetCents(-13.5f);
    EXPECT_TRUE(view->justThirdShown());
    view->setOffsetCents(-15.0f);
    EXPECT_FALSE(view->justThirdShown());
}

TEST_F(PitchTargetViewTest, ASteadyCentredNoteStartsOneBurstUntilItIsStopped) {
    view->options().enableGrowSurprise = true;
    auto tick = [&](float consistency, float cents) {
        view->setConsistency(consistency);
        view->setOffsetCents(cents, 1 - consistency * 0.01f);  // a changed magnitude redraws
    };
    tick(1, 0);
    const bool smile = view->smileBurstRunning();
    EXPECT_NE(smile, view->confettiBurstRunning());
    advance(2);
    tick(1, 0.2f);
    tick(0.7f, 0.3f);  // between 0.5 and 1: nothing changes
    EXPECT_TRUE(view->smileBurstRunning() || view->confettiBurstRunning());
    EXPECT_GT(view->particles().liveParticles(), 0);
    tick(0.3f, 0.4f);
    EXPECT_FALSE(view->smileBurstRunning() || view->confettiBurstRunning());
    EXPECT_GT(view->particles().cells().front().yAcceleration, 1000);  // stopped unsteady: they fall
    tick(1, 0);
    EXPECT_TRUE(view->smileBurstRunning() || view->confettiBurstRunning());
    // Steady, but out of the in-tune window: the celebration ends.
    tick(1, 20);
    EXPECT_FALSE(view->smileBurstRunning() || view->confettiBurstRunning());
    tick(1, 0);
    EXPECT_TRUE(view->smileBurstRunning() || view->confettiBurstRunning());
    view->setIdle(true);
    EXPECT_FALSE(view->smileBurstRunning() || view->confettiBurstRunning());
    advance(12);
    EXPECT_EQ(view->particles().liveParticles(), 0);
    EXPECT_FALSE(view->animating());
    EXPECT_EQ(DisplayLink::activeCount(), 0);
}

TEST_F(PitchTargetViewTest, BrushTrailsFollowTheOffsetOnlyWhenEnabled) {
    view->setOffsetCents(12.75f);
    EXPECT_EQ(view->brushTrails().emitterCount(), 0);  // off by default
    view->setEnableEmitter(true);
    const QImage before = view->grab().toImage();
    // Sharp pulls the dots up the screen, flat down, by 100 px/s² at full deflection, in the ring's colour.
    for (const auto& [cents, up] : {std::pair{12.5f, true}, std::pair{-12.5f, false}}) {
        view->setOffsetCents(cents);
        const BrushTrails::Emitter* e = view->brushTrails().emitter(0);
        ASSERT_NE(e, nullptr);
        const double pull = 100 * view->centsToRadiusRatio(cents);
        EXPECT_NEAR(e->cell.yAcceleration, up ? -pull : pull, 1e-3) << cents;
        const Rgb ring = view->currentColor();
        EXPECT_EQ(e->cell.colour, QColor::fromRgbF(float(ring.r), float(ring.g), float(ring.b)));
    }
    advance(0.5);
    EXPECT_GT(view->brushTrails().liveDots(), 20);
    EXPECT_NE(view->grab().toImage(), before);

    // Idle: no more births, and the dots are gone within a second; the display comes to rest.
    view->setIdle(true);
    advance(1.1);
    EXPECT_EQ(view->brushTrails().liveDots(), 0);
    EXPECT_FALSE(view->animating());
    view->setIdle(false);
    view->setOffsetCents(10);
    view->setEnableEmitter(false);
    EXPECT_EQ(view->brushTrails().emitterCount(), 0);
    view->setOffsetCents(14);
    EXPECT_EQ(view->brushTrails().emitterCount(), 0);
}

TEST_F(PitchTargetViewTest, FaceSpinTurnsLateAndStopsInTheRingCase) {
    view->setConsistency(1);
    view->setOffsetCents(0);
    view->startSmileSpinAnimationX();
    advance(1.9);
    EXPECT_EQ(view->smileSpinAngles(), (std::pair{0.0, 0.0}));
    advance(0.35);  // a quarter turn about the upright axis: the face is seen edge-on
    EXPECT_NEAR(view->smileSpinAngles().first, M_PI / 2, 0.1);
    EXPECT_EQ(view->smileSpinAngles().second, 0.0);
    advance(2.0);  // 4.25 s: the turn in the plane has begun too
    EXPECT_GT(view->smileSpinAngles().second, 0.0);
    EXPECT_TRUE(view->animating());
    view->setOffsetCents(3);  // still in the centre: it spins on
    EXPECT_TRUE(view->smileSpinning());
    view->setOffsetCents(15);
    EXPECT_FALSE(view->smileSpinning());
}

TEST_F(PitchTargetViewTest, ParticlesFlyBeyondTheTargetsSquare) {
    // The display in the middle of a larger area, as on the page: a burst is seen outside the display's square.
    view->setGeometry(300, 200, 400, 400);
    // A control beside it that draws no background of its own, as the page's steppers and sliders don't.
    QWidget control(&window);
    control.setFocusPolicy(Qt::StrongFocus);
    control.setGeometry(100, 300, 180, 200);
    control.show();
    view->options().enableGrowSurprise = true;
    view->setConsistency(1);
    view->setOffsetCents(0);
    ASSERT_TRUE(view->smileBurstRunning() || view->confettiBurstRunning());
    advance(5);
    QWidget* layer = view->flightLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), window.rect());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage shot = window.grab().toImage();
    int outside = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (!view->geometry().contains(x, y) && shot.pixelColor(x, y) != shot.pixelColor(0, 0)) ++outside;
    EXPECT_GT(outside, 50);
    int overControl = 0;
    for (int y = control.y(); y < control.geometry().bottom(); ++y)
        for (int x = control.x(); x < control.geometry().right(); ++x)
            if (shot.pixelColor(x, y) != shot.pixelColor(0, 0)) ++overControl;
    EXPECT_EQ(overControl, 0) << "the particles fly over a control";
    view->hide();
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(PitchTargetViewTest, ParticlesInFlightWhenThePageGoesFlyOnWhenItComesBack) {
    // A burst flying when the page goes (a tab switch, the take screen over it) carries on when the page comes
    // back, and its last particles are cleared from the layer instead of staying where they stood.
    view->setGeometry(300, 200, 400, 400);
    view->options().enableGrowSurprise = true;
    view->setConsistency(1);
    view->setOffsetCents(0);
    advance(5);
    ASSERT_GT(view->particles().liveParticles(), 0);
    window.hide();
    advance(1);
    window.show();
    view->setIdle(true);
    advance(12);
    EXPECT_EQ(view->particles().liveParticles(), 0);
    const QImage shot = window.grab().toImage();
    int stray = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (!view->geometry().contains(x, y) && shot.pixelColor(x, y) != shot.pixelColor(0, 0)) ++stray;
    EXPECT_EQ(stray, 0) << "particles are left around the target";
}

TEST(TargetParticles, SmileScaleFollowsTheWidthUpToACap) {
    struct Row {
        double width, scale;
    };
    for (Row r : {Row{400, 0.8}, {900, 0.9}}) {
        TargetParticles particles;
        particles.startSmile({0, 0}, 100, r.width, 0);
        EXPECT_NEAR(particles.cells()[0].scale, r.scale, 1e-6) << r.width;
        EXPECT_NEAR(particles.cells()[2].scale, 0.75 * r.scale, 1e-6) << r.width;
    }
    EXPECT_EQ(TargetParticles::emissionShare(0.4), 0);
    EXPECT_GT(TargetParticles::emissionShare(3.5), 0);
    EXPECT_EQ(TargetParticles::emissionShare(6.5), 1);
}

// Both bursts a few seconds on, faces and notes upright, confetti turning: what is painted lies within what the
// layer repaints (else a flying particle leaves copies behind), and a dense screen shows the same burst.
TEST(TargetParticles, PaintWithinTheirBoundsAndAlikeOnADenseScreen) {
    for (const bool confetti : {false, true}) {
        SCOPED_TRACE(confetti ? "confetti" : "smiles");
        TargetParticles particles(7);
        const QPointF centre(200.3, 180.6);
        if (confetti)
            particles.startConfetti(centre, 300, 400, 0);
        else
            particles.startSmile(centre, 300, 400, 0);
        for (double t = 0; t < 4.5; t += 1.0 / 60)
            particles.step(t);
        ASSERT_GT(particles.liveParticles(), 20);
        auto paint = [&](double ratio) {
            QImage image(QSize(420, 380) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(5, 5);  // the flight layer paints them moved by the display's place
            particles.paint(p);
            return image;
        };
        const QImage single = paint(1), dense = paint(2);
        const QRect within = particles.bounds().translated(5, 5).toAlignedRect();
        int painted = 0, outside = 0;
        for (int y = 0; y < single.height(); ++y)
            for (int x = 0; x < single.width(); ++x)
                if (qAlpha(single.pixel(x, y)) > 0) {
                    ++painted;
                    if (!within.contains(x, y)) ++outside;
                }
        EXPECT_GT(painted, 2000);
        EXPECT_EQ(outside, 0);
        // Seen from further off (blocks of 4 px), the dense screen's picture is the single one's: the same shapes
        // in the same places and sizes, only sharper.
        const QSize coarse = single.size() / 4;
        const QImage a = single.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b = dense.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double difference = 0;
        int shown = 0;
        for (int y = 0; y < coarse.height(); ++y)
            for (int x = 0; x < coarse.width(); ++x)
                if (qAlpha(a.pixel(x, y)) > 0 || qAlpha(b.pixel(x, y)) > 0) {
                    ++shown;
                    difference += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
                }
        EXPECT_LT(difference / shown, 0.05 * 255);
    }
}

TEST_F(PitchTargetViewTest, LabelsShowOnceAfterLeavingIdleAndFadeAfterFourSeconds) {
    view->options().showTimbre = true;
    view->setIdle(true);
    view->setIdle(false);
    view->setOffsetCents(4);
    EXPECT_FALSE(view->labelsShown());  // too soon
    advance(0.8);
    view->setOffsetCents(6);
    EXPECT_TRUE(view->labelsShown());
    advance(4.1);
    view->setOffsetCents(8);
    EXPECT_FALSE(view->labelsShown());
    view->setIdle(true);
    view->setIdle(false);
    advance(1);
    view->setOffsetCents(4);
    EXPECT_FALSE(view->labelsShown());  // once, until the screen resets the flag
    view->setDidShowLabels(false);
    view->setOffsetCents(5);
    EXPECT_TRUE(view->labelsShown());
}

TEST(SpokenOffset, NameAfterANoteChangeThenCentsAtMostEveryTwoSeconds) {
    QWidget display;
    SpokenOffset spoken(&display, [](int) { return QStringLiteral("A4"); });
    spoken.setForceListening(true);
    spoken.noteChanged(69);
    spoken.offsetChanged(0, 3.4f, 10);
    EXPECT_EQ(lastAnnouncement(), "a.4, +3");
    spoken.offsetChanged(3.4f, -2.6f, 11);
    EXPECT_EQ(lastAnnouncement(), "a.4, +3");  // within 2 s
    spoken.offsetChanged(-2.6f, -2.6f, 13);    // unchanged: nothing
    EXPECT_EQ(lastAnnouncement(), "a.4, +3");
    spoken.offsetChanged(-2.6f, -5, 13);
    EXPECT_EQ(lastAnnouncement(), "-5");
    spoken.setForceListening(false);
    spoken.noteChanged(70);
    spoken.offsetChanged(-5, 4, 20);
    EXPECT_EQ(lastAnnouncement(), "-5");
}

TEST_F(PitchTargetViewTest, AtRestOnlyALevelThatMovesTheVolumeBarsRepaints) {
    // Idle with the level shown: the bars are 0.75 of the 400 px drawing high at full scale, and none below 2 px.
    view->options().showLevelWhenIdle = true;
    view->setIdle(true);
    view->setOffsetCents(0, 0.001f);
    advance(1.0);  // the fades of leaving the reading end
    QApplication::processEvents();
    const int rest = view->paintCount();
    struct Row {
        float magnitude;
        bool repaints;
    };
    for (Row r : {Row{0.004f, false},  // 0.3 px to 1.2 px: still no bars
                  {0.5f, true},        // 150 px of bars
                  {0.5005f, false},    // 0.15 px more
                  {0.51f, true}}) {    // 3 px more
        const int before = view->paintCount();
        view->setOffsetCents(0, r.magnitude);
        QApplication::processEvents();
        EXPECT_EQ(view->paintCount() > before, r.repaints) << r.magnitude;
        // Nothing moves at rest, so nothing keeps repainting.
        EXPECT_EQ(DisplayLink::activeCount(), 0) << r.magnitude;
    }
    EXPECT_GT(view->paintCount(), rest);
}

// The ring is filled as a half disc less a smaller one; it must cover what the flat-capped stroke of its half
// circle covers, narrow or wider than its diameter, in either half.
TEST(HalfRing, CoversWhatAFlatCappedStrokeOfTheHalfCircleCovers) {
    struct Row {
        double radius, width;
        bool upper;
    };
    for (const Row r : {Row{120, 14, true}, {120, 14, false}, {40.5, 60, true}, {20, 90, false}, {30, 60, true}}) {
        const QPointF centre(150.3, 150.7);
        QImage filled(300, 300, QImage::Format_ARGB32_Premultiplied), stroked = filled;
        filled.fill(Qt::transparent);
        stroked.fill(Qt::transparent);
        {
            QPainter p(&filled);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::white);
            fillHalfRing(p, centre, r.radius, r.width, r.upper);
        }
        {
            QPainterPath arc;
            const QRectF circle(centre.x() - r.radius, centre.y() - r.radius, 2 * r.radius, 2 * r.radius);
            arc.arcMoveTo(circle, r.upper ? 180 : 0);
            arc.arcTo(circle, r.upper ? 180 : 0, -180);
            QPainterPathStroker stroker;
            stroker.setWidth(r.width);
            stroker.setCapStyle(Qt::FlatCap);
            QPainter p(&stroked);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(stroker.createStroke(arc), Qt::white);
        }
        int covered = 0, apart = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x) {
                const int a = qAlpha(filled.pixel(x, y)), b = qAlpha(stroked.pixel(x, y));
                covered += b > 128;
                apart += std::abs(a - b) > 100;  // edges may differ by a part of a pixel
            }
        EXPECT_GT(covered, 1000) << r.radius << " " << r.width;
        EXPECT_LT(apart, covered / 200 + 8) << r.radius << " " << r.width << " " << r.upper;
    }
}

namespace {
/// Adds up the pixels that a widget's paint events cover.
struct PaintedPixels : QObject {
    qint64 pixels = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                pixels += qint64(r.width()) * r.height();
        return false;
    }
};
}  // namespace

// Detached notes, each in tune for 0.15 s with 0.35 s between them: the face comes in and goes with each one.
// The picture of the reading is drawn again when the reading changes, not at every frame of the face's fades,
// and those frames repaint the face's square, not the whole display.
TEST_F(PitchTargetViewTest, DetachedNotesRedrawLittleWhileTheFaceFades) {
    view->options().enableTrails = false;
    PaintedPixels painted;
    view->installEventFilter(&painted);
    auto frames = [&](double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            clock.advance(1.0 / 60);
            QApplication::processEvents();
        }
    };
    view->setIdle(true);
    frames(1);
    const int builds = view->readingLayerBuilds(), paints = view->paintCount();
    painted.pixels = 0;
    for (int note = 0; note < 4; ++note) {
        view->setIdle(false);
        view->setOffsetCents(1, 0.5f);
        frames(0.15);
        EXPECT_TRUE(view->smileShown()) << note;
        view->setIdle(true);
        frames(0.35);
    }
    // The fades keep the display repainting, some 15 frames a note in and out...
    EXPECT_GT(view->paintCount() - paints, 4 * 15);
    // ...but the reading's picture is drawn at each start and end of a fade only.
    EXPECT_LE(view->readingLayerBuilds() - builds, 4 * 5);
    const double wholeFrames = double(painted.pixels) / (view->width() * view->height());
    EXPECT_LT(wholeFrames, 0.5 * (view->paintCount() - paints));
    // In the middle of a fade in, what the window shows is what a whole repaint draws.
    view->setIdle(false);
    view->setOffsetCents(1, 0.5f);
    frames(0.1);
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(view->geometry());
    const QImage whole = view->grab().toImage().convertToFormat(shown.format());
    EXPECT_EQ(shown, whole);
}
