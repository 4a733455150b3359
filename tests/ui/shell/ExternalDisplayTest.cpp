/*
 * Drives the external display and the page it shows through a running application, switching
 * settings and plugging screens in and out. Most of the tests hand the display a fake screen list,
 * so a second screen appears or goes with one call, and a scheduler stepped by hand moves the
 * page's timers. Audio goes in through the harness, and the page's labels, plots and colours are
 * then read back. Tests of the page alone put it in a plain window without the display around it.
 * The last fixture swaps in the screens Qt itself reports and reconfigures the offscreen platform,
 * restoring its configuration afterwards.
 */
#include "app/TunerAppDelegate.h"
#include "model/OVConfig.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/pitch/AudioTuner.h"
#include "support/app/AppHarness.h"
#include "ui/analysis/ExternalDisplayPage.h"
#include "ui/analysis/plots/PartialsPlot.h"
#include "ui/analysis/plots/SpectrumPlot.h"
#include "ui/common/plot/LiveWaveView.h"
#include "ui/controls/PitchTargetView.h"
#include "ui/kit/Animation.h"
#include "ui/kit/FakeScreenList.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/UiScheduler.h"
#include "ui/settings/OptionScreens.h"
#include "ui/shell/ExternalDisplay.h"
#include "ui/shell/Pages.h"

#include <qpa/qplatformnativeinterface.h>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>

using namespace ov;
using namespace ov::ui;

namespace {

/// A real application, its main window on the screen "main" of a fake list, and the external display on it.
class ExternalDisplayTest : public ::testing::Test {
protected:
    // The main screen is in the list before a test calls start(), so the display first sees the
    // main window on a screen the list already knows. The display itself is not made here, because
    // some tests need the second screen or the switch set beforehand and others afterwards.
    ExternalDisplayTest() {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        screens.add("main", QRect(0, 0, 1024, 768));
        mainWindow.resize(1024, 768);
    }
    OVConfig& config() { return h.globals.config; }
    // Counts the pages as the display asks for them, which lets a test tell a rebuilt window from
    // one that was merely resized.
    void start() {
        display = std::make_unique<ExternalDisplay>(screens, config(), &mainWindow, [this](QWidget* parent) {
            ++pagesMade;
            return new ExternalDisplayPage(makeExternalDisplayServices(*h.app), parent);
        });
    }
    // Handles pending Qt events, then moves the scheduler in steps of a sixtieth of a second. A
    // positive duration is rounded up to whole steps, so even a very short audio block gives the
    // page one tick. The tiny slack keeps summed rounding errors from adding a step: 0.5 seconds
    // is 30 steps, not 31. Zero seconds handles the events and nothing more.
    void advance(double seconds) {
        QCoreApplication::processEvents();
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60)
            h.scheduler.advance(1.0 / 60);
    }
    /// A sawtooth into the microphone while the page ticks.
    void playSaw(double hz, double seconds) {
        // The harness calls back with the length of a block, so sound and page ticks alternate as
        // they would live, instead of the page catching up after the whole tone.
        h.playSaw(hz, seconds, 512, [this](double block) { advance(block); });
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // display goes before the main window, the screen list and the scheduler it works with, and
    // the application goes last.
    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    FakeScreenList screens;
    QWidget mainWindow;
    std::unique_ptr<ExternalDisplay> display;
    int pagesMade = 0;
};

TEST_F(ExternalDisplayTest, ShowsOnTheSecondScreenWhileSwitchedOnAndGoesWithIt) {
    config().external_video_enabled.set(true);
    start();
    EXPECT_FALSE(display->outputAvailable());
    EXPECT_FALSE(display->outputActive());

    // Plugged in while wanted: the window fills the new screen, never the main one.
    screens.add("tv", QRect(1024, 0, 1280, 720));
    // The switch was on before the screen came, so plugging in has to be enough by itself.
    ASSERT_TRUE(display->outputActive());
    QWidget* window = display->window();
    EXPECT_EQ(screens.screenOf(window), "tv");
    EXPECT_EQ(window->size(), QSize(1280, 720));
    EXPECT_TRUE(display->page()->updating());

    // Switched off and on: gone, then a new window.
    config().external_video_enabled.set(false);
    EXPECT_FALSE(display->outputActive());
    EXPECT_TRUE(display->outputAvailable());
    config().external_video_enabled.set(true);
    ASSERT_TRUE(display->outputActive());
    // One page came with the plugging in and the second with switching on again; switching off
    // made none.
    EXPECT_EQ(pagesMade, 2);

    // Unplugged while shown: the window goes before anything could move it onto the main screen.
    window = display->window();
    screens.remove("tv");
    EXPECT_FALSE(display->outputActive());
    EXPECT_FALSE(display->outputAvailable());
    EXPECT_FALSE(screens.everShownOn(window, "main"));
    // Two windows were shown, one at plugging in and one at switching on again; the removal must
    // not add a third showing.
    EXPECT_EQ(screens.showCount(), 2);
}

TEST_F(ExternalDisplayTest, ChangingTheResolutionBuildsTheWindowOnceAtTheNewWidth) {
    screens.add("tv", QRect(1024, 0, 1920, 1080));
    config().external_video_enabled.set(true);
    start();
    ASSERT_TRUE(display->outputActive());
    // The 720 wide page is centred on the screen: (1920 - 720) / 2 = 600 across, and (1080 - 405)
    // / 2 = 337.5 down, which ends as 337.
    EXPECT_EQ(display->page()->geometry(), QRect(600, 337, 720, 405));
    config().external_video_res.set(ExternalVideoResolution::Large);
    // The first page came from start(), so a count of 2 means the change of resolution rebuilt
    // once, not once for the old window and again for the new.
    EXPECT_EQ(pagesMade, 2);
    EXPECT_EQ(display->page()->size(), QSize(1280, 720));
    EXPECT_EQ(display->page()->geometry().center(), display->window()->rect().center());
    // The television's safe area, and back: 0.8 × 1.25 = 1.
    display->setTvSafeMode(true);
    // Safe mode takes 0.8 of both sides: 1280 becomes 1024 and 720 becomes 576. The page count
    // below stays at 2, so this resizes the existing page.
    EXPECT_EQ(display->page()->size(), QSize(1024, 576));
    display->setTvSafeMode(false);
    EXPECT_EQ(display->page()->size(), QSize(1280, 720));
    EXPECT_EQ(pagesMade, 2);
}

// The page is as wide as the choice where the screen is that wide, in the screen's proportions; a screen with no
// mode at or below the choice still gets a page (a choice-wide one), never an empty window.
TEST(ExternalDisplayContent, SizeFollowsTheChoiceAndTheScreen) {
    struct Case {
        QSize screen;
        int res;
        QSize page;
    };
    // Choices 0, 1 and 2 stand for widths of 720, 1024 and 1280, and the height follows the
    // screen's proportions: 1024 on a 1920 × 1200 screen gives 1024 × 1200 / 1920 = 640. A screen
    // narrower than the choice is filled, as 1024 × 768 is at choice 2. A value outside the
    // choices, here 7, counts as the smallest.
    const Case cases[] = {
        {{640, 480}, 0, {640, 480}},    {{1280, 720}, 0, {720, 405}},  {{1920, 1080}, 0, {720, 405}},
        {{1024, 768}, 1, {1024, 768}},  {{1024, 768}, 2, {1024, 768}}, {{1920, 1080}, 2, {1280, 720}},
        {{1920, 1200}, 1, {1024, 640}}, {{1920, 1080}, 7, {720, 405}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalDisplay::contentSize(c.screen, c.res), c.page) << c.screen.width() << " at " << c.res;
}

TEST_F(ExternalDisplayTest, VideoOptionsOfferOnlyTheResolutionsTheScreenShows) {
    start();
    struct Case {
        int width;
        bool hd, wide;
    };
    // A width of 0 stands for no second screen at all. 1024 is the exact width at which the middle
    // choice opens, and 1280 the one for the widest.
    for (const Case c :
         {Case{0, false, false}, Case{800, false, false}, Case{1024, true, false}, Case{1280, true, true}}) {
        if (c.width > 0) screens.add("tv", QRect(1024, 0, c.width, 600));
        // Made anew in each round, after the screen is plugged in, and it asks the display through
        // the two callbacks what the screen can show.
        VideoOptionsScreen options(config(),
                                   {[this] { return display->hasHD(); }, [this] { return display->hasWideHD(); }});
        options.resize(640, 800);
        options.show();
        QCoreApplication::processEvents();
        SegmentedControl* resolution = nullptr;
        // The resolution control is recognised by its three segments.
        for (auto* s : options.findChildren<SegmentedControl*>())
            if (s->count() == 3) resolution = s;
        ASSERT_TRUE(resolution);
        EXPECT_TRUE(resolution->segmentEnabled(0));
        EXPECT_EQ(resolution->segmentEnabled(1), c.hd) << c.width;
        EXPECT_EQ(resolution->segmentEnabled(2), c.wide) << c.width;
        // A disabled segment can't be chosen, by key or click.
        resolution->setFocus();
        // One press moves at most one segment from the first. At 800 the next segment is disabled
        // and the choice stays 0; at 1024 and 1280 it becomes 1.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(resolution, &right);
        EXPECT_EQ(int(config().external_video_res.get()), c.hd ? 1 : 0) << c.width;
        // Back to the first segment, since the next round's expectation counts from there.
        config().external_video_res.set(ExternalVideoResolution::Small);
        if (c.width > 0) screens.remove("tv");
    }
}

/// The page alone, in a window of its own at 1024 × 576.
class ExternalPageTest : public ExternalDisplayTest {
protected:
    ExternalPageTest() {
        // As when the display shows it: the output switched on feeds the detector.
        config().external_video_enabled.set(true);
        window.resize(1024, 576);
        // The window is the page's parent and deletes it. As a member of the derived fixture it
        // goes before the application in the base, whose services the page uses. The base's
        // display stays null in these tests.
        page = new ExternalDisplayPage(makeExternalDisplayServices(*h.app), &window);
        page->setGeometry(window.rect());
    }
    QWidget window;
    ExternalDisplayPage* page = nullptr;
};

// The page's timers follow its own show and hide; nothing else tells it that it appears.
TEST_F(ExternalPageTest, UpdatesOnlyWhileShown) {
    // No events are handled between the calls, so the page has to start and stop within show and
    // hide themselves.
    EXPECT_FALSE(page->updating());
    window.show();
    EXPECT_TRUE(page->updating());
    window.hide();
    EXPECT_FALSE(page->updating());
    window.show();
    EXPECT_TRUE(page->updating());
}

// 442 Hz lies 1200 × log2(442 / 440) = 7.85 cents above A4, shown as +8 and not in tune. The later
// 440.2 Hz is about 0.8 cents sharp, close enough to count as in tune.
TEST_F(ExternalPageTest, ReadsA442HzToneAsA4EightCentsSharpAndDimsWhenItStops) {
    // The spectrum has to be shown for its marker to be checked below.
    config().external_video_spectrum_shown.set(true);
    window.show();
    playSaw(442.0, 1.5);
    EXPECT_EQ(page->noteNameLabel()->text(), "A");
    EXPECT_EQ(page->accidentalLabel()->text(), "");
    EXPECT_EQ(page->octaveLabel()->text(), "4");
    EXPECT_EQ(page->centsLabel()->text().trimmed(), "+8");
    EXPECT_EQ(page->frequencyLabel()->text().trimmed(), "442.0 Hz");
    EXPECT_EQ(page->referenceLabel()->text(), "Ref: 440.0 Hz");
    EXPECT_EQ(page->temperamentLabel()->text(), "Equal");
    EXPECT_DOUBLE_EQ(page->labelAlpha(), 1.0);
    EXPECT_FALSE(page->inTune());
    EXPECT_TRUE(page->targetView()->showsRing() || page->targetView()->showsDisc());
    EXPECT_GT(page->spectrumPlot()->markerX(), 0.0);

    // In tune: the labels turn green, the face shows.
    playSaw(440.2, 1.5);
    EXPECT_TRUE(page->inTune());
    EXPECT_EQ(page->centsLabel()->palette().color(QPalette::WindowText).rgb(), page->inTuneColor().rgb());
    // The face fades in over time, hence the extra half second and a limit below full opacity.
    advance(0.5);
    EXPECT_GT(opacityOf(page->smiley()), 0.7);

    // A second of silence goes in first, then twelve page ticks let the page notice that the tone
    // is gone.
    h.play(0, 1.0, 0.0f);
    advance(0.2);
    EXPECT_DOUBLE_EQ(page->labelAlpha(), ExternalDisplayPage::kDimmedAlpha);
    EXPECT_FALSE(page->inTune());
    EXPECT_EQ(opacityOf(page->smiley()), 0.0);
}

TEST_F(ExternalPageTest, PlotsFollowTheSettings) {
    window.show();
    const QRect area = page->plotArea();
    struct Case {
        bool waveform, spectrum, partials;
        bool waveShown, spectrumShown, partialsShown;
    };
    // The partials plot takes the spectrum's place: with both asked for and no waveform, the
    // fourth case shows the partials and hides the spectrum.
    for (const Case c : {Case{false, false, false, false, false, false}, Case{true, false, false, true, false, false},
                         Case{false, true, false, false, true, false}, Case{false, true, true, false, false, true},
                         Case{true, true, false, true, true, false}}) {
        config().external_video_waveform_shown.set(c.waveform);
        config().external_video_spectrum_shown.set(c.spectrum);
        config().show_partials_plot.set(c.partials);
        // Applies the settings at once, without waiting for the page's own refresh.
        page->updateViews();
        EXPECT_EQ(page->waveformPlot()->isVisible(), c.waveShown);
        EXPECT_EQ(page->spectrumPlot()->isVisible(), c.spectrumShown);
        EXPECT_EQ(page->partialsPlot()->isVisible(), c.partialsShown);
        const QRect target = page->targetView()->geometry();
        if (!c.waveform && !c.spectrum) {
            // The target alone, a square as tall as the plots' area, centred over it.
            EXPECT_EQ(target.height(), area.height());
            EXPECT_EQ(target.width(), area.height());
            EXPECT_NEAR(target.center().x(), area.center().x(), 1);
            EXPECT_EQ(page->targetView()->parentWidget(), page);
        } else {
            // Beside a plot the target sits in another parent, so its position has to be mapped to
            // the page before it is compared. Its lower edge may touch the top of the plots' area
            // but not pass it.
            EXPECT_NE(page->targetView()->parentWidget(), page);
            EXPECT_LT(page->targetView()->mapTo(page, QPoint(0, 0)).y() + target.height(), area.top() + 1);
        }
        if (c.waveform && c.spectrum) {
            EXPECT_LT(page->spectrumPlot()->geometry().bottom(), page->waveformPlot()->geometry().top());
        }
    }
}

// With the automatic scale off, an upward drag in the upper half of the waveform raises its box scale, and the
// page's next refresh keeps it; with it on, a drag changes nothing.
TEST_F(ExternalPageTest, ADragSetsTheWaveformsBoxScaleOnlyWhileItsScaleIsNotAutomatic) {
    config().external_video_waveform_shown.set(true);
    window.show();
    page->updateViews();
    LiveWaveView* wave = page->waveformPlot();
    ASSERT_TRUE(wave->isVisible());
    auto drag = [&](double dy) {
        // Starts in the middle of the upper half. Widget coordinates grow downwards, so an upward
        // drag subtracts dy; with a quarter of the height it ends at the top edge.
        const QPointF from(wave->width() / 2.0, wave->height() / 4.0), to = from - QPointF(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, wave->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(wave, &press);
        QMouseEvent move(QEvent::MouseMove, to, wave->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(wave, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, wave->mapToGlobal(to), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(wave, &release);
        advance(2.5);  // past the page's refresh of its labels and switches
    };
    const float before = wave->boxScale();
    // The first half of the test relies on the automatic scale being on from the start.
    ASSERT_TRUE(config().auto_box);
    drag(wave->height() / 4.0);
    EXPECT_FLOAT_EQ(wave->boxScale(), before);
    config().auto_box.set(false);
    // Gives the page time to pick up the changed switch before the second drag.
    advance(2.5);
    // A quarter of the height upwards is half of the half-height the scale is measured in.
    drag(wave->height() / 4.0);
    // For a plot 200 high the drag covers 50 of the 100 pixels of half-height, which adds 0.5.
    EXPECT_NEAR(wave->boxScale(), before + 0.5f, 0.02f);
    // The session holds the same scale as the plot, so the drag reached the stored value as well.
    EXPECT_FLOAT_EQ(h.globals.session.waveformBoxScale.get(), wave->boxScale());
}

TEST_F(ExternalPageTest, LightAndDarkColours) {
    window.show();
    EXPECT_EQ(page->textColor(), QColor::fromRgbF(1, 1, 1, 0.9f));
    EXPECT_EQ(page->inTuneColor(), QColor::fromRgbF(0, 1, 0.2f));
    page->setLightTheme(true);
    EXPECT_EQ(page->referenceLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(page->inTuneColor(), QColor::fromRgbF(0, 0.7f, 0.1f));
    EXPECT_TRUE(page->spectrumPlot()->lightTheme());
    // Painting into an image checks what is really drawn near the bottom edge, not just the
    // colours the page reports.
    QImage image(page->size(), QImage::Format_RGB32);
    page->render(&image);
    EXPECT_EQ(image.pixelColor(page->width() / 2, page->height() - 3), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
}

// The timer needs three things at once: the page shown, the metronome running and the setting on.
// The test takes away the setting first and the showing later.
TEST_F(ExternalPageTest, FlashesWithTheMetronomeOnlyWhenAsked) {
    window.show();
    h.app->setMetronomeEnabled(true);
    page->updateViews();
    EXPECT_TRUE(page->metronomeTimerRunning());
    config().external_video_metro.set(false);
    page->updateViews();
    EXPECT_FALSE(page->metronomeTimerRunning());
    // Switched on again so that hiding the window has a running timer to stop.
    config().external_video_metro.set(true);
    page->updateViews();
    window.hide();
    EXPECT_FALSE(page->metronomeTimerRunning());
    h.app->setMetronomeEnabled(false);
}

// The screens Qt reports, plugged in and out through the offscreen platform's own reconfiguration.
class OffscreenScreens : public ::testing::Test {
protected:
    using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    using Configuration = QJsonObject (*)(QPlatformNativeInterface*);
    // The platform hands out its two functions as untyped pointers, looked up by name, and a null
    // means it has no such function. A skip here keeps the test body from running.
    void SetUp() override {
        if (QGuiApplication::platformName() != "offscreen") GTEST_SKIP() << "needs the offscreen platform";
        auto* native = QGuiApplication::platformNativeInterface();
        set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
        get = reinterpret_cast<Configuration>(native->nativeResourceForIntegration("configuration"));
        if (!set || !get) GTEST_SKIP() << "the platform can't be reconfigured";
        original = get(native);
    }
    // The screens belong to the whole process, so later tests would otherwise see the changed
    // ones. This also runs after a skip in SetUp, when the pointer may still be null.
    void TearDown() override {
        if (set) set(original, QGuiApplication::platformNativeInterface());
    }
    // Builds from the saved configuration each time, so calls don't pile up and withTv(false)
    // simply puts the first state back. The new screen starts where the first one ends, or at 800
    // if that gives no width, so the two don't overlap.
    void withTv(bool tv) {
        QJsonObject c = original;
        QJsonArray list = c.value("screens").toArray();
        if (tv) {
            const QJsonObject first = list.first().toObject();
            list.append(QJsonObject{{"name", "tv"},
                                    {"x", first.value("width").toInt(800)},
                                    {"y", 0},
                                    {"width", 1280},
                                    {"height", 720},
                                    {"logicalDpi", 96},
                                    {"logicalBaseDpi", 96},
                                    {"dpr", 1}});
        }
        c.insert("screens", list);
        set(c, QGuiApplication::platformNativeInterface());
        // Lets whatever the change has queued run before the test looks.
        QCoreApplication::processEvents();
    }
    SetConfiguration set = nullptr;
    Configuration get = nullptr;
    QJsonObject original;
};

TEST_F(OffscreenScreens, TheWindowNeverReachesTheMainScreen) {
    test::AppHarness h;
    h.launch();
    h.globals.config.external_video_enabled.set(true);
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    QtScreenList screens;
    ExternalDisplay display(screens, h.globals.config, &mainWindow, [&h](QWidget* parent) {
        return new ExternalDisplayPage(makeExternalDisplayServices(*h.app), parent);
    });
    const QString mainScreen = mainWindow.screen()->name();
    EXPECT_FALSE(display.outputActive());

    withTv(true);
    ASSERT_TRUE(display.outputActive());
    QWidget* window = display.window();
    // The screen signal used below comes from the native window, which has to exist by now.
    ASSERT_TRUE(window->windowHandle());
    EXPECT_EQ(window->screen()->name(), "tv");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(display.hasWideHD());
    // Records each screen the window is moved to from here on. Looking once after the unplugging
    // would miss a short stop on the main screen.
    QStringList seenOn;
    QObject::connect(window->windowHandle(), &QWindow::screenChanged,
                     [&seenOn](QScreen* s) { seenOn << (s ? s->name() : QString()); });

    withTv(false);
    EXPECT_FALSE(display.outputActive());
    EXPECT_FALSE(seenOn.contains(mainScreen)) << seenOn.join(',').toStdString();
    // Catches a window the display no longer reports but has left on view.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &mainWindow) ADD_FAILURE() << "left shown: " << w->windowTitle().toStdString();
}

}  // namespace
