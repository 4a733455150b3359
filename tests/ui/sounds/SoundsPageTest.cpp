/*
 * Drives the whole sounds page in a real window on a launched app, with the harness supplying
 * microphone sound, clocks, timers and the audio device. A test opens the page, sends clicks,
 * touches or sound, moves time on by hand, and then reads the widgets, the stored settings, the
 * voices or the rendered buffers. Time stands still unless a test advances it: the scheduler runs
 * the page's refreshes, the clock dates presses and readings, and a device step renders audio.
 * Layout tests resize the window, set the page's geometry and let Qt's events run before they
 * measure. Settings that a test needs from the start are set before the page is built.
 */
#include "ui/common/NoteInput.h"
#include "ui/common/NoteReadout.h"
#include "ui/common/PianoKeyboard.h"
#include "ui/common/Screens.h"
#include "ui/common/SidePanels.h"
#include "ui/common/StatsHint.h"
#include "ui/common/ToneWheel.h"
#include "ui/common/ToneWheelPlayer.h"
#include "ui/common/TunerDisplayFeed.h"
#include "ui/controls/BeatToggleGrid.h"
#include "ui/kit/Button.h"
#include "ui/kit/Presentation.h"
#include "ui/kit/UiScheduler.h"
#include "ui/shell/Pages.h"
#include "ui/sounds/KeyboardSurface.h"
#include "ui/sounds/NoteGridSurface.h"
#include "ui/sounds/PlayTypes.h"
#include "ui/sounds/SoundsPage.h"
#include "ui/sounds/WheelSurface.h"

#include "app/EngineObjects.h"
#include "app/voices/ToneVoices.h"
#include "model/OVConfig.h"
#include "quilaudio/sampler/SimpleSampleRenderer.h"
#include "quilaudio/theory/QuilUtility.h"
#include "support/ToneAnalysis.h"
#include "support/app/AppHarness.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ov;
using namespace ov::ui;

// The offered types form a ring of wheel, keyboard and grid, and a true second argument walks it
// backwards. A type that is not offered, such as one found in the settings, is shown as the wheel.
TEST(SoundsPlayTypes, OnlyTheWheelTheKeyboardAndTheGridAreOffered) {
    using T = TonePlayType;
    EXPECT_TRUE(sounds::offersPlayType(T::ToneWheel));
    EXPECT_TRUE(sounds::offersPlayType(T::Keyboard));
    EXPECT_TRUE(sounds::offersPlayType(T::NoteGrid));
    EXPECT_FALSE(sounds::offersPlayType(T::StringTuner));
    EXPECT_FALSE(sounds::offersPlayType(T(4)));
    EXPECT_EQ(sounds::nextPlayType(T::ToneWheel), T::Keyboard);
    EXPECT_EQ(sounds::nextPlayType(T::Keyboard), T::NoteGrid);
    EXPECT_EQ(sounds::nextPlayType(T::NoteGrid), T::ToneWheel);
    EXPECT_EQ(sounds::nextPlayType(T::ToneWheel, true), T::NoteGrid);
    EXPECT_EQ(sounds::shownPlayType(T::StringTuner), T::ToneWheel);
}

namespace {
/// Hands out a bare screen for every option screen asked for, and remembers which.
struct NoScreens : Screens {
    void showPage(MainPage) override {}
    void dismissTop() override {}
    ViewController* makeTunerOptionScreen(TunerOptionScreen which) override {
        asked << which;
        return new ViewController;
    }
    // Kept in the order of asking, so a test can tell a repeated request from a single one.
    QList<TunerOptionScreen> asked;
};
}  // namespace

class SoundsPageOnApp : public ::testing::Test {
protected:
    // Call it once per test, since it adds the instrument and launches the app. The play type is
    // stored before the page is built, because the page picks its first surface from that setting.
    // Root detection is off, so the key stays as the test sets it.
    void open(TonePlayType stored = TonePlayType::ToneWheel, SoundsPageParts parts = {}) {
        h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
        h.launch();
        h.clock.set(100.0);
        h.globals.config.tone_play_type.set(stored);
        h.globals.config.auto_root_detect.set(false);
        // The window owns the page; the member is a plain pointer to it.
        page = new SoundsPage(screens, makeSoundsServices(*h.app), std::move(parts), &window);
        window.resize(1024, 768);
        page->setGeometry(window.rect());
        window.show();
        device = QTest::createTouchDevice();
    }
    // A slot counts as sounding while it has a voice id of 0 or more.
    int soundingCount() {
        int n = 0;
        for (int i = 0; i < ToneVoices::kManualSlots; ++i)
            n += h.app->voices().voiceIdForIndex(i) >= 0;
        return n;
    }
    /// Where `note` lies on the shown surface (the wheel in its current octave), and the widget that takes it.
    std::pair<QWidget*, QPoint> placeOf(int note) {
        switch (page->playType()) {
            case TonePlayType::Keyboard: {
                PianoKeyboard& k = page->keyboardSurface()->keyboard();
                // Scrolls the keyboard to start five semitones below the note, so 64 has its key
                // near the left edge and in view. Key rectangles are counted from the lowest note
                // of the keyboard, hence the subtraction on the next line.
                k.setNoteStart(note - 5);
                const QRectF r = k.keyRect(note - k.minNote());
                // Ten pixels above the key's lower end, where a white key is not covered by its
                // black neighbours.
                return {&k, QPointF(r.center().x(), r.bottom() - 10).toPoint()};
            }
            case TonePlayType::NoteGrid: {
                NoteGridSurface* g = page->gridSurface();
                return {&g->grid(), g->grid().itemRect(g->layout().itemOf(note)).center()};
            }
            default: {
                ToneWheel& w = page->wheelSurface()->wheel();
                // Note 60 gives octave 4, as does 69. The wheel is turned to that octave first,
                // since it shows twelve notes at a time.
                w.player().setOctave(note / 12 - 1);
                QWidget* area = w.childAt(w.wheelRect().center());
                // The twelve classes stand 30 degrees apart, clockwise from C at the top, and the
                // point lies at 0.4 of the side from the centre. For 64 the angle is 4 * 30 = 120
                // degrees, which gives x = 0.85 and y = 0.7 of the side.
                const double a = (note % 12) * 30.0 * std::numbers::pi / 180.0, side = w.wheelRect().width();
                return {area,
                        QPointF(side / 2 + 0.4 * side * std::sin(a), side / 2 - 0.4 * side * std::cos(a)).toPoint()};
            }
        }
    }
    /// Presses `note` on the shown surface with one finger.
    void pressOnSurface(int note) {
        const auto [target, at] = placeOf(note);
        // The finger stays down: the test must release it, or check that the page lets the note go
        // by itself.
        QTest::touchEvent(target, device).press(1, at);
    }

    test::AppHarness h;
    ScopedUiScheduler scope{h.scheduler};
    NoScreens screens;
    // Declared after the harness and the screens, so it is destroyed before them and takes the
    // page along while the things the page refers to still exist.
    QWidget window;
    SoundsPage* page = nullptr;
    QPointingDevice* device = nullptr;
};

TEST_F(SoundsPageOnApp, AStoredStringTunerTypeShowsTheWheelAndIsNotKept) {
    open(TonePlayType::StringTuner);
    EXPECT_EQ(page->playType(), TonePlayType::ToneWheel);
    // The setting itself is corrected, not just the surface shown, so the unsupported type does
    // not come back.
    EXPECT_EQ(h.globals.config.tone_play_type, TonePlayType::ToneWheel);
    EXPECT_TRUE(page->wheelSurface()->isVisible());
    // A refused type returns false and leaves both the surface and the stored setting as they
    // were.
    EXPECT_FALSE(page->setPlayType(TonePlayType::StringTuner));
    EXPECT_FALSE(page->setPlayType(TonePlayType(4)));
    EXPECT_EQ(h.globals.config.tone_play_type, TonePlayType::ToneWheel);
}

// Neither press is followed by a release. Switching the surface and hiding the page each have to
// stop the note on their own.
TEST_F(SoundsPageOnApp, SwitchingSurfacesAndLeavingThePageLeaveNoNoteHanging) {
    open();
    pressOnSurface(60);
    EXPECT_EQ(soundingCount(), 1);
    ASSERT_TRUE(page->setPlayType(TonePlayType::Keyboard));
    EXPECT_EQ(h.globals.config.tone_play_type, TonePlayType::Keyboard);
    // Checked before any time passes: the old surface's note ends with the switch and not with the
    // end of a transition.
    EXPECT_EQ(soundingCount(), 0);
    // One second in steps of 0.05, after which the old surface must be gone from view.
    for (int i = 0; i < 20; ++i)
        h.scheduler.advance(0.05);
    EXPECT_FALSE(page->wheelSurface()->isVisible());
    EXPECT_TRUE(page->keyboardSurface()->isVisible());
    pressOnSurface(64);
    EXPECT_EQ(soundingCount(), 1);
    page->hide();
    EXPECT_EQ(soundingCount(), 0);
    // A slot that still named a finger could be taken for one held down when the page returns.
    for (int i = 0; i < page->input().slotCount(); ++i)
        EXPECT_EQ(page->input().record(i).finger, kNoFinger);
}

TEST_F(SoundsPageOnApp, SustainHoldsNotesAfterTheirFingersAndSwitchingItSilences) {
    open(TonePlayType::NoteGrid);
    page->setSustained(true);
    pressOnSurface(67);
    // The release may come from anywhere, here from the grid's corner: under sustain, lifting the
    // finger does not end the note.
    QTest::touchEvent(&page->gridSurface()->grid(), device).release(1, QPoint());
    EXPECT_EQ(soundingCount(), 1);
    page->setSustained(false);
    EXPECT_EQ(soundingCount(), 0);
}

// A sustained drone is there to tune against on the other pages: leaving and coming back keeps it.
TEST_F(SoundsPageOnApp, SustainedNotesSoundOnWhileThePageIsAwayAndAreStillThereOnReturn) {
    open(TonePlayType::NoteGrid);
    page->setSustained(true);
    pressOnSurface(69);
    QTest::touchEvent(&page->gridSurface()->grid(), device).release(1, QPoint());
    ASSERT_EQ(soundingCount(), 1);
    page->hide();
    // A second of refreshes while hidden and another after the return, so that neither a timer nor
    // the page's coming back may silence the drone.
    h.scheduler.advance(1.0);
    EXPECT_EQ(soundingCount(), 1);
    page->show();
    h.scheduler.advance(1.0);
    EXPECT_EQ(soundingCount(), 1);
    EXPECT_TRUE(page->input().voices().isSustained());
    page->setSustained(false);
    EXPECT_EQ(soundingCount(), 0);
}

// The mouse wheel scrolls the note grid, before and after a click has played a note on it.
TEST_F(SoundsPageOnApp, TheMouseWheelScrollsTheNoteGrid) {
    open(TonePlayType::NoteGrid);
    h.scheduler.advance(0.1);
    NoteGridSurface* g = page->gridSurface();
    auto* area = g->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the grid has more rows than it shows";
    // The second round repeats the turn of the wheel after a click, when a note has been played
    // and the grid's scrolling has been held and given back.
    for (const bool afterAClick : {false, true}) {
        SCOPED_TRACE(afterAClick);
        if (afterAClick) {
            const QPoint at = g->grid().itemRect(g->layout().itemOf(69)).center();
            QTest::mouseClick(&g->grid(), Qt::LeftButton, {}, at);
            h.scheduler.advance(0.5);
        }
        // Starts in the middle, so there is room to move down. The value is read back afterwards,
        // as the bar may settle on another one.
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        const QPoint at = g->grid().mapTo(area->viewport(), g->grid().itemRect(g->layout().itemOf(69)).center());
        // An angle of -120 is one notch of a common mouse wheel, turned towards the user. The
        // event carries its position for the viewport and for the screen.
        QWheelEvent down(at, area->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                         false);
        // Marks the handmade event as one that came from the window system, as a real turn of the
        // wheel does.
        QSpontaneKeyEvent::setSpontaneous(&down);
        qApp->notify(&g->grid(), &down);  // as delivered, free to travel up to the scroll area
        EXPECT_GT(bar->value(), before);
    }
}

// Runs the whole path from touch to rendered sound on each surface, so the transposition, the key
// and the temperament are measured in the audio and not read from settings.
TEST_F(SoundsPageOnApp, EachSurfaceSoundsTransposedAndTemperedInTheNextBuffer) {
    open();
    ASSERT_TRUE(h.app->theory().setTemperament("Just / Pure"));
    OVConfig& config = h.globals.config;
    config.use_custom_temperament.set(true);
    config.transposenote.set(2);
    config.key_note.set(2);  // D, at concert pitch
    // Written E4 sounds F sharp 4, a just major third above D.
    const double expected = 440.0 * std::pow(2.0, (62 - 69) / 12.0) * 5.0 / 4.0;
    for (TonePlayType type : {TonePlayType::ToneWheel, TonePlayType::Keyboard, TonePlayType::NoteGrid}) {
        ASSERT_TRUE(page->setPlayType(type));
        for (int i = 0; i < 10; ++i)
            h.scheduler.advance(0.05);
        // Renders one buffer before the press, so the next one is the first that can hold the new
        // note.
        h.device.step(512);
        pressOnSurface(64);
        const std::vector<float> out = h.device.step(4096);
        // The device returns interleaved samples for 4096 frames, so the channel count follows
        // from the size. Every channels-th sample, from the first on, is the left channel.
        const int channels = int(out.size() / 4096);
        std::vector<float> left;
        for (size_t i = 0; i < out.size(); i += size_t(channels))
            left.push_back(out[i]);
        // Just the first 512 frames are searched: a note that starts late in the buffer would have
        // the right pitch and still fail here.
        EXPECT_GT(*std::max_element(left.begin(), left.begin() + 512), 0.01f) << int(type);
        const double measured = test::measureFrequency(left, test::AppHarness::kRate, expected);
        EXPECT_NEAR(test::centsBetween(measured, expected), 0.0, 1.0) << int(type);
        // The finger was not released, so the note is stopped by hand before the next surface is
        // measured.
        page->input().stopAll();
    }
}

#include "ui/ListRows.h"
#include "ui/common/ScaleChooser.h"
#include "ui/kit/ListView.h"

#include <filesystem>
#include <fstream>

TEST(SoundsPageScales, TheGridMarksTheScaleChosenInTheList) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet");
    std::filesystem::create_directories(h.dir / "resources" / "scales");
    // The stream is a temporary, closed and flushed at the end of the statement, so the scale file
    // is complete before the launch below.
    std::ofstream(h.dir / "resources" / "scales" / "s.sxml")
        << "<Scales><Scale name=\"Major\" ascending=\"0 200 400 500 700 900 1100 1200\"/>"
           "<Scale name=\"Minor\" ascending=\"0 200 300 500 700 800 1000 1200\"/></Scales>";
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.globals.config.tone_play_type.set(TonePlayType::NoteGrid);
    h.globals.config.scale_name.set("Major");
    h.globals.config.key_note.set(0);
    // A screens object with the two required methods and nothing else; this test opens no option
    // screen.
    struct : Screens {
        void showPage(MainPage) override {}
        void dismissTop() override {}
    } screens;
    QWidget window;
    window.resize(1024, 768);
    auto* page = new SoundsPage(screens, makeSoundsServices(*h.app), {}, &window);
    page->setGeometry(window.rect());
    window.show();
    auto* grid = page->gridSurface();
    // In C, note 64 is 400 cents above the root and belongs to Major, while 63 at 300 cents
    // belongs to Minor. The two swap their marks when the scale changes.
    auto marked = [&](int note) { return grid->grid().pad(grid->layout().itemOf(note))->selected; };
    EXPECT_TRUE(marked(64));
    EXPECT_FALSE(marked(63));
    // The chooser works on the app's own config, and through that setting alone the grid learns of
    // the choice. It has no parent here, so the test deletes it.
    ListView* list = scales::makeChooser(h.app->scales(), h.app->globals().config, {});
    list->tapRow({0, 1});
    EXPECT_EQ(h.globals.config.scale_name, "Minor");
    EXPECT_TRUE(marked(63));  // at once, not at the next refresh
    EXPECT_FALSE(marked(64));
    delete list;
}

#include "quilaudio/sampler/PatchConfig.h"

// The metronome panel's handle hangs from the middle of the top edge: the wheel stands clear of it at every page
// size, the low wide one too, where the wheel takes the whole height between the side columns.
TEST(SoundsPageLayout, TheWheelKeepsClearOfTheMetronomeHandle) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.globals.config.tone_play_type.set(TonePlayType::ToneWheel);
    NoScreens screens;
    QWidget window;
    SoundsPageParts parts;
    // An empty widget will do as a panel: it is there so that the page has a handle on its top
    // edge.
    parts.metronomePanel = [](QWidget* parent) { return new QWidget(parent); };
    auto* page = new SoundsPage(screens, makeSoundsServices(*h.app), std::move(parts), &window);
    window.show();
    for (QSize size : {QSize(1024, 712), QSize(768, 968), QSize(390, 788), QSize(844, 334)}) {
        window.resize(size);
        page->setGeometry(window.rect());
        // Lets pending layout and resize events run, so the rectangles below belong to this size
        // and not to the one before.
        QCoreApplication::processEvents();
        QWidget* handle = page->panels()->handle(Qt::TopEdge);
        ASSERT_TRUE(handle && handle->isVisible());
        ToneWheel& wheel = page->wheelSurface()->wheel();
        // The wheel's circle is given in the wheel's own coordinates and has to be moved into the
        // page's before it is compared with the handle.
        const QRect circle(wheel.mapTo(page, wheel.wheelRect().topLeft()), wheel.wheelRect().size());
        EXPECT_GT(circle.top(), handle->geometry().bottom()) << size.width() << "x" << size.height();
    }
}

// The hints that slide in from the edges as the page appears rest where they hide no pad, key or segment of the
// surface, no button and no bar, at every size and on every surface.
TEST_F(SoundsPageOnApp, TheEdgeHintsHideNothingOfTheSurfaceOrTheButtons) {
    SoundsPageParts parts;
    parts.recorderPanel = [](QWidget* parent) { return new QWidget(parent); };
    open(TonePlayType::NoteGrid, std::move(parts));
    for (const TonePlayType type : {TonePlayType::NoteGrid, TonePlayType::ToneWheel, TonePlayType::Keyboard})
        for (const QSize size : {QSize(1024, 712), QSize(768, 968), QSize(390, 788), QSize(844, 334)}) {
            // Sets the stored type directly instead of calling the page, which has to follow its
            // setting. Asking the page for its surface afterwards keeps the check on the one in
            // use.
            h.globals.config.tone_play_type.set(type);
            window.resize(size);
            page->setGeometry(window.rect());
            QCoreApplication::processEvents();
            SidePanels* panels = page->panels();
            // Restarts the hints for the new size, so both waits below count from the same
            // beginning.
            panels->stopHints();
            panels->showHints();
            const auto inPage = [this](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
            QWidget* surface = page->surface();
            ASSERT_TRUE(surface && surface->isVisibleTo(page));
            // The first look is 1.2 seconds after the start, the second 1.6 later, at 2.8 seconds.
            // Other waits could catch a hint on its way in or out, where it may well cross the
            // surface.
            for (bool left : {true, false}) {
                // Each while it rests: the recorder's first, the mixer's once it has come in after it.
                h.scheduler.advance(left ? 1.2 : 1.6);
                QCoreApplication::processEvents();
                QWidget* hint = panels->hintView(left);
                ASSERT_TRUE(hint && hint->isVisibleTo(page)) << size.width() << "x" << size.height();
                const QRect at = inPage(hint);
                EXPECT_FALSE(at.intersects(inPage(surface)))
                    << int(type) << " " << size.width() << "x" << size.height() << (left ? " left" : " right");
                for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
                    // The edge handles are left out because the hints come in from the same edges
                    // and may cover them.
                    const bool handle = b == panels->handle(Qt::LeftEdge) || b == panels->handle(Qt::RightEdge) ||
                                        b == panels->handle(Qt::TopEdge);
                    if (!handle && b->isVisibleTo(page)) {
                        EXPECT_FALSE(at.intersects(inPage(b)))
                            << b->accessibleName().toStdString() << " at " << size.width() << "x" << size.height();
                    }
                }
            }
        }
}

// "Click for stats" reads whole at every size, the narrow page's short bar included.
TEST_F(SoundsPageOnApp, TheStatisticsHintIsNeverCutShort) {
    open(TonePlayType::NoteGrid);
    h.globals.config.show_percent_intune.set(true);
    for (const QSize size : {QSize(1024, 712), QSize(768, 968), QSize(390, 788), QSize(844, 334)}) {
        window.resize(size);
        page->setGeometry(window.rect());
        QCoreApplication::processEvents();
        QLabel* hint = nullptr;
        // The text alone does not decide: a label that is hidden at this size does not count as
        // the hint shown.
        for (auto* l : page->findChildren<QLabel*>())
            if (l->text() == StatsHint::text() && l->isVisibleTo(page)) hint = l;
        ASSERT_NE(hint, nullptr) << size.width() << "x" << size.height();
        // A label cuts its text without any error, so its width is compared with the room the text
        // needs in the label's own font.
        EXPECT_GE(hint->width(), hint->fontMetrics().horizontalAdvance(hint->text()))
            << size.width() << "x" << size.height();
    }
}

// The wheel keeps its octave as long as the new range still holds it, and otherwise takes the
// instrument's default. The keyboard and the grid take over the range itself.
TEST_F(SoundsPageOnApp, ANewInstrumentRefitsTheWheelOctaveAndTheKeyboardRange) {
    open();
    auto give = [this](float lo, float hi, float octave) {
        // Changes a copy and puts it in place as a new patch, so whoever still holds the old one
        // does not see it change. The page is then told by hand, since no instrument is really
        // loaded.
        auto patch = std::make_shared<QuilAudio::PatchConfig>(*h.globals.currentPatch);
        patch->min_pitch = lo;
        patch->max_pitch = hi;
        patch->default_octave = octave;
        h.globals.currentPatch = patch;
        page->instrumentLoaded();
    };
    ToneWheelPlayer& wheel = page->wheelSurface()->wheel().player();
    wheel.setOctave(4);
    give(36, 96, 5);  // 48 lies inside: the octave stays
    EXPECT_EQ(wheel.octave(), 4);
    // With 60 as the lowest note, 48 falls outside the range, so the default octave 5 is taken and
    // also written to the settings.
    give(60, 96, 5);
    EXPECT_EQ(wheel.octave(), 5);
    EXPECT_EQ(h.globals.config.tone_octave, 5);
    EXPECT_EQ(page->keyboardSurface()->keyboard().minNote(), 60);
    EXPECT_EQ(page->keyboardSurface()->keyboard().maxNote(), 96);
    EXPECT_EQ(page->gridSurface()->layout().first, 60);
}

TEST_F(SoundsPageOnApp, TheReadOutShowsTenthsOfACentOnlyWhenAskedTo) {
    open();
    // 442 Hz lies 7.85 cents above A4.
    const std::pair<bool, const char*> rows[] = {{false, "+8 ¢"}, {true, "+7.9 ¢"}};
    for (auto [tenths, expected] : rows) {
        h.globals.config.show_tenth_cent.set(tenths);
        // 50 steps of 0.05 make 2.5 seconds of steady tone for each setting, so the read-out has
        // settled on the new format before it is read.
        for (int i = 0; i < 50; ++i) {
            h.play(442.0, 0.05);
            h.scheduler.advance(0.05);
        }
        EXPECT_EQ(page->readout().centsShown().trimmed(), QString::fromUtf8(expected)) << tenths;
    }
}

TEST_F(SoundsPageOnApp, TheWheelFillsTheRoomTheControlsLeave) {
    open();
    // Window sizes, and the page's own under the tab bar. The least sides leave the room the octave steps need.
    struct Row {
        int w, h, leastSide;
    };
    const Row rows[] = {{1024, 768, 440}, {768, 1024, 440}, {390, 844, 300},
                        {844, 390, 240},  {390, 788, 300},  {844, 334, 200}};
    for (const Row& r : rows) {
        window.resize(r.w, r.h);
        page->setGeometry(window.rect());
        QCoreApplication::processEvents();
        ToneWheel& wheel = page->wheelSurface()->wheel();
        // The circle's bounding square in page coordinates. The checks below work with rectangles,
        // so they are a little stricter at the corners than the round wheel needs.
        const QRect circle(wheel.mapTo(page, wheel.wheelRect().topLeft()), wheel.wheelRect().size());
        EXPECT_GE(circle.width(), r.leastSide) << r.w << "x" << r.h;
        EXPECT_TRUE(page->rect().contains(circle)) << r.w << "x" << r.h;
        // Nothing the page shows lies over the wheel or its octave steps.
        QList<QRect> own{circle};
        // The wheel's own buttons must be as free as the wheel itself, so they are tested with it.
        for (Button* b : wheel.findChildren<Button*>())
            own.append(QRect(b->mapTo(page, QPoint()), b->size()));
        QList<QWidget*> others{&page->readout()};
        // The wheel's buttons are skipped here, or each would be found to overlap itself.
        for (Button* b : page->findChildren<Button*>())
            if (!wheel.isAncestorOf(b) && b->isVisibleTo(page)) others.append(b);
        for (const QRect& o : own)
            for (QWidget* other : others)
                EXPECT_FALSE(o.intersects(QRect(other->mapTo(page, QPoint()), other->size())))
                    << r.w << "x" << r.h << " " << other->accessibleName().toStdString();
    }
}

// The metronome panel's handle hangs from the top edge over the page: the wheel keeps clear of it, or the handle
// would cover its top note on a low page.
TEST_F(SoundsPageOnApp, TheMetronomeHandleLeavesTheWheelFree) {
    SoundsPageParts parts;
    parts.metronomePanel = [](QWidget* parent) { return new QWidget(parent); };
    open(TonePlayType::ToneWheel, std::move(parts));
    // The last size is the lowest, where the wheel and the handle come closest to each other.
    for (const QSize size : {QSize(1024, 768), QSize(768, 1024), QSize(390, 844), QSize(844, 390), QSize(844, 334)}) {
        window.resize(size);
        page->setGeometry(window.rect());
        QCoreApplication::processEvents();
        QWidget* handle = page->panels()->handle(Qt::TopEdge);
        ASSERT_TRUE(handle && handle->isVisibleTo(page));
        ToneWheel& wheel = page->wheelSurface()->wheel();
        const QRect circle(wheel.mapTo(page, wheel.wheelRect().topLeft()), wheel.wheelRect().size());
        EXPECT_FALSE(circle.intersects(handle->geometry())) << size.width() << "x" << size.height();
    }
}

#include <QLabel>

// Walks through the buttons in one session on purpose: the list of screens asked for grows from
// step to step, and the counts below depend on what came before.
TEST_F(SoundsPageOnApp, TheTopButtonsOpenTheirScreensTellTheirTipsFirstAndShowTheirValues) {
    open();
    h.scheduler.advance(0.1);
    // Finds a button by its tip, since the titles change with the settings. It returns null if
    // there is none, which the assertion below turns into a clear failure.
    auto find = [&](const QString& tip) -> Button* {
        for (Button* b : page->findChildren<Button*>())
            if (b->toolTip() == tip) return b;
        return nullptr;
    };
    Button* transposition = find("Transposition");
    Button* mode = find("Instrument mode and in-tune range");
    Button* temperament = find("Temperament");
    Button* metronome = find("Metronome");
    ASSERT_TRUE(transposition && mode && temperament && metronome);
    OVConfig& c = h.globals.config;
    using S = TunerOptionScreen;
    QTest::mouseClick(transposition, Qt::LeftButton);
    EXPECT_TRUE(page->popover().isPresenting());
    QTest::mouseClick(transposition, Qt::LeftButton);  // a second click closes what is open
    EXPECT_FALSE(page->popover().isPresenting());
    QTest::mouseClick(mode, Qt::LeftButton);
    // Two requests after three clicks: the click that closed the popover asked for no screen.
    EXPECT_EQ(screens.asked, (QList<S>{S::Transposition, S::ModeAndRange}));
    // Closes the popover without waiting, because the next click on a button could otherwise count
    // as the one that closes it.
    page->popover().current()->dismiss(false);
    EXPECT_EQ(mode->text(), "Wind · Med");

    // The temperament's first tap explains it; then a tap opens the key and temperament, or switches.
    c.shown_temp_tooltip.set(false);
    c.tap_switch_temperament.set(false);
    const bool custom = c.use_custom_temperament;
    QTest::mouseClick(temperament, Qt::LeftButton);
    EXPECT_EQ(screens.asked.size(), 2);
    EXPECT_EQ(c.use_custom_temperament, custom);
    if (auto* tip = Presentation::top(&window)) tip->dismiss(false);
    QTest::mouseClick(temperament, Qt::LeftButton);
    EXPECT_EQ(screens.asked.last(), S::KeyAndTemperament);
    page->popover().current()->dismiss(false);
    c.tap_switch_temperament.set(true);
    QTest::mouseClick(temperament, Qt::LeftButton);
    // The tip is marked as shown by now, so this tap really switches, to the opposite of the value
    // saved before the first tap.
    EXPECT_EQ(c.use_custom_temperament, !custom);
    // The tip tells what a tap does with the setting in force.
    for (const bool tapSwitches : {false, true}) {
        // Makes the tip due again in each round, or the second tap would switch the temperament
        // instead of explaining.
        c.shown_temp_tooltip.set(false);
        c.tap_switch_temperament.set(tapSwitches);
        QTest::mouseClick(temperament, Qt::LeftButton);
        Presentation* tip = Presentation::top(&window);
        ASSERT_TRUE(tip && tip->kind() == Presentation::Kind::Tip);
        const QString text = tip->content()->findChild<QLabel*>()->text();
        // Each wording is checked both ways, so a tip that carried both sentences would fail as
        // well.
        EXPECT_EQ(text.contains("This button toggles between Equal"), tapSwitches) << text.toStdString();
        EXPECT_EQ(text.contains("This button chooses the alternative"), !tapSwitches) << text.toStdString();
        tip->dismiss(false);
    }

    // The metronome's first tap starts it and explains its panel. It is titled with the tempo.
    c.shown_met_tooltip.set(false);
    QTest::mouseClick(metronome, Qt::LeftButton);
    // Unlike the temperament's, this first tap acts and explains at the same time.
    EXPECT_TRUE(h.app->isMetronomeEnabled());
    ASSERT_TRUE(Presentation::top(&window));
    Presentation::top(&window)->dismiss(false);
    EXPECT_TRUE(metronome->isChecked());
    EXPECT_EQ(metronome->text(), "♩ 120 bpm");

    // The day's practice time and streak.
    c.show_time_streaks.set(true);
    // Gives the page time for a refresh, in which it notices the setting and fills in the label.
    h.scheduler.advance(0.6);
    QLabel* time = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->toolTip() == "Practice time today") time = l;
    ASSERT_TRUE(time);
    EXPECT_TRUE(time->isVisibleTo(page));
    EXPECT_TRUE(time->text().startsWith(QStringLiteral("◷ ")));
}

#include "app/TimedEvents.h"
#include "quilaudio/pitch/PitchTypes.h"
#include "stats/StatsManager.h"
#include "ui/controls/PitchStatsCircle.h"
#include "ui/sounds/NoteStatsFeed.h"

#include <QElapsedTimer>

TEST_F(SoundsPageOnApp, TheGridShowsHowEachNoteWasPlayedSinceItsStatisticsWereReset) {
    open(TonePlayType::NoteGrid);
    QCoreApplication::processEvents();
    h.scheduler.advance(0.1);
    page->setGridStatsMode(true);
    NoteGridSurface& grid = *page->gridSurface();
    // The cast gives null both for a cell without a view and for a view of another kind, so a cell
    // that has not been filled yet counts as not shown.
    auto circleOf = [&](int note) {
        return qobject_cast<PitchStatsCircle*>(grid.grid().customViewForItem(grid.layout().itemOf(note)));
    };
    auto shown = [&](int note) { return circleOf(note) && !circleOf(note)->isHidden(); };
    // The feed polls, queries on its own thread and swaps the answer in through the event loop.
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) {
            h.scheduler.advance(NoteStatsFeed::kPollSeconds);
            QCoreApplication::processEvents();
        }
        return done();
    };
    // A tuning group with G4 played after the grid came up.
    h.wallClock.set(h.wallClock.secondsSince1970() + 5);
    QuilAudio::TuneGroupStats group;
    group.timestamp = h.wallClock.secondsSince1970();
    group.duration = group.activeDuration = 2;
    QuilAudio::TuneNoteStats g4;
    g4.note = 67;
    g4.duration = 2;
    g4.firstTimestamp = group.timestamp;
    // The two shares add up to 1: of the two seconds of G4, 1.6 were in tune and 0.4 were not.
    g4.inTuneRatio = 0.8f;
    g4.outTuneRatio = 0.2f;
    group.notes.push_back(g4);
    h.app->writableStatsManager().handleTuneGroup(group);
    ASSERT_TRUE(waitFor([&] { return shown(67); }));
    EXPECT_FALSE(shown(69)) << "a note not played shows nothing";
    // A timed practice starting on the grid page starts afresh; switching the statistics off hides them.
    h.wallClock.set(h.wallClock.secondsSince1970() + 5);
    h.app->timedEvents().start(600);
    // Waits until no query is running either, so a late answer from before the restart cannot
    // bring the circle back after the check.
    EXPECT_TRUE(waitFor([&] { return !page->noteStats().isQuerying() && !shown(67); }));
    page->setGridStatsMode(false);
    EXPECT_FALSE(shown(67));
    EXPECT_FALSE(h.globals.config.grid_stats_mode);
}

TEST(SoundsPageInstruments, TheQuickPickerTriesInstrumentsAndCancelBringsBackTheFirst) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    h.addInstrument("Alto Flute", "FluteSet", 0.01f);
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& config = h.globals.config;
    // Loads the instrument explicitly, so it is certain which of the two Cancel has to bring back.
    ASSERT_TRUE(h.app->loadInstrument("Clarinet Full Range"));
    config.patchname.set("Clarinet Full Range");
    // A value that the tries may overwrite, as the automatic transposition is on. Finding -2 again
    // at the end shows that Cancel restores this setting too.
    config.transposenote.set(-2);
    config.auto_transpose.set(true);  // a choice also takes the instrument's transposition
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    auto* page = new SoundsPage(screens, makeSoundsServices(*h.app), {}, &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    Button* instrument = nullptr;
    for (Button* b : page->findChildren<Button*>())
        if (b->toolTip() == "Instrument") instrument = b;
    ASSERT_TRUE(instrument);
    QTest::mouseClick(instrument, Qt::RightButton);  // the mouse's long press
    // Searched from the window, since a presented list need not be a child of the page. Exactly
    // one list proves that one click opened one picker.
    const auto lists = window.findChildren<ListView*>();
    ASSERT_EQ(lists.size(), 1);
    ListView* list = lists.first();
    const ListIndex flute = listIndexOf(*list, "Alto Flute");
    // A row of 0 or more means the title was found; tapping it would make no sense otherwise.
    ASSERT_GE(flute.row, 0);
    EXPECT_EQ(listTitles(*list).last(), "Silent (MIDI Out)");
    list->tapRow(flute);
    // A tap loads the instrument at once, while the list stays open with its check mark moved.
    EXPECT_EQ(h.globals.currentPatch->name, "Alto Flute");
    EXPECT_EQ(config.patchname, "Alto Flute");
    EXPECT_EQ(list->row(flute).accessory, Accessory::Check);
    // The last row silences the renderer. Cancelling from there must undo two things, the choice
    // of instrument and the silence.
    list->tapRow(list->indexes().last());  // silence, then Cancel
    ASSERT_FALSE(list->leftItems().isEmpty());
    // Runs the action of the list's first left item, which is Cancel, without looking for its
    // button.
    list->leftItems().first().action();
    EXPECT_EQ(h.globals.currentPatch->name, "Clarinet Full Range");
    EXPECT_EQ(config.patchname, "Clarinet Full Range");
    EXPECT_EQ(config.transposenote, -2);
    EXPECT_FALSE(h.app->renderer().silenced.load());
}

namespace {
/// A tuner bar that only takes presses.
struct PlainBar : TunerDisplayFeed {
    // The widget is a member of the feed and not made with new, so the feed must be destroyed
    // before a parent gets to delete its children. Its destructor then takes it out of that
    // parent.
    QWidget bar;
    QWidget* widget() override { return &bar; }
    void setupCentThresholds(const OVConfig&, InstrumentFamily) override {}
    void updateOptions(const OVConfig&) override {}
    void show(const NoteReading&, const QuilAudio::TunerState&, float) override {}
    void setIdle(bool) override {}
};
}  // namespace

TEST(SoundsPageTunerBar, APressReplaysTheNoteHeardAndAHeldOneKeepsItUntilTheNextPress) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.clock.set(100.0);
    h.globals.config.auto_root_detect.set(false);
    NoScreens screens;
    QWidget window;
    window.resize(1024, 768);
    SoundsPageParts parts;
    parts.tunerBar = [](QWidget* parent) {
        auto bar = std::make_unique<PlainBar>();
        // Gives the bar its place in the page, while the feed returned below keeps owning it.
        bar->bar.setParent(parent);
        return std::unique_ptr<TunerDisplayFeed>(std::move(bar));
    };
    auto* page = new SoundsPage(screens, makeSoundsServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->tunerBar());
    QWidget* bar = page->tunerBar()->widget();
    ASSERT_TRUE(bar->isVisibleTo(page));
    // A4 into the microphone until the page has read it steadily.
    for (double t = 0; t < 1.5; t += 0.05) {
        h.play(440.0, 0.05);
        h.clock.advance(0.05);
        h.scheduler.advance(0.05);
    }
    // Half a second of silence before the press, so the note must come from what the page
    // remembers and not from what it hears at that moment.
    h.play(0, 0.5, 0.0f);
    QPointingDevice* device = QTest::createTouchDevice();
    // The replayed note is expected in the first manual slot, and just that slot is looked at.
    auto sounding = [&] { return h.app->voices().voiceIdForIndex(0) >= 0; };
    QTest::touchEvent(bar, device).press(1, bar->rect().center());
    ASSERT_TRUE(sounding());
    EXPECT_FLOAT_EQ(h.app->voices().noteForIndex(0), 69.0f);
    QTest::touchEvent(bar, device).release(1, bar->rect().center());
    EXPECT_FALSE(sounding()) << "a short press only sounds while held";
    QTest::touchEvent(bar, device).press(1, bar->rect().center());
    // Moving the clock between press and release is all that makes this press a long one; no real
    // time is spent.
    h.clock.advance(1.0);
    QTest::touchEvent(bar, device).release(1, bar->rect().center());
    EXPECT_TRUE(sounding()) << "a long press keeps its note";
    QTest::touchEvent(bar, device).press(1, bar->rect().center());
    EXPECT_FALSE(sounding()) << "the next press silences it";
    QTest::touchEvent(bar, device).release(1, bar->rect().center());
}

TEST_F(SoundsPageOnApp, WithTheGridStatisticsOnTheNotePlayedIsMarkedAndDrawnAsItGoes) {
    open(TonePlayType::NoteGrid);
    QCoreApplication::processEvents();
    page->setGridStatsMode(true);
    NoteGridSurface& grid = *page->gridSurface();
    for (double t = 0; t < 1.5; t += 0.05) {
        h.play(440.0, 0.05);
        h.clock.advance(0.05);
        h.scheduler.advance(0.05);
    }
    // The A4 that is played has to be within the grid: -1 here would also equal the live item of a
    // grid that marks nothing.
    const int a4 = grid.layout().itemOf(69);
    ASSERT_GE(a4, 0);
    EXPECT_EQ(grid.liveItem(), a4);
    auto* circle = qobject_cast<PitchStatsCircle*>(grid.grid().customViewForItem(a4));
    ASSERT_TRUE(circle);
    EXPECT_FALSE(circle->isHidden());
    EXPECT_GT(circle->geometry().discDiameter, 0.0f) << "mostly in tune: a green disc";
    // At every size, however many rows the window leaves room for, the mark stands on A4's pad, in view.
    for (const QSize size : {QSize(390, 844), QSize(844, 390), QSize(768, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        page->setGeometry(window.rect());
        // Goes on playing for 0.3 seconds at the new size, so the note does not end and the page
        // gets its refreshes to lay out the grid and move the mark.
        for (double t = 0; t < 0.3; t += 0.05) {
            h.play(440.0, 0.05);
            h.clock.advance(0.05);
            h.scheduler.advance(0.05);
        }
        // The item is looked up again, as it changes with the columns. With a range of 12 to 120,
        // note 69 is item 57 in rows of twelve (row 4, column 9) and item 51 in rows of six (row
        // 8, column 3).
        ASSERT_EQ(grid.liveItem(), grid.layout().itemOf(69));
        const QRect pad = grid.grid().itemRect(grid.liveItem());
        // Cell rectangles belong to the whole grid, which can be taller than its view. Mapped to
        // the surface, the point tells whether the pad is really in sight.
        const QPoint centre = grid.grid().mapTo(&grid, pad.center());
        EXPECT_TRUE(grid.rect().contains(centre)) << "A4's pad is out of sight";
    }
    // Silence ends the note and its mark.
    for (double t = 0; t < 1.5; t += 0.05) {
        h.play(0, 0.05, 0.0f);
        h.clock.advance(0.05);
        h.scheduler.advance(0.05);
    }
    EXPECT_EQ(grid.liveItem(), -1);
}

#include "ui/kit/Form.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Switch.h"
#include "ui/sounds/VibratoOptions.h"

// Follows each option from its row in the form to the renderer, which is what is heard, and then
// checks that the reset travels the same way and also returns to the rows.
TEST_F(SoundsPageOnApp, HoldingTheVibratoButtonOpensItsOptionsWhichReachTheRendererAndReset) {
    open();
    QCoreApplication::processEvents();
    QuilAudio::SimpleSampleRenderer& r = h.app->writableObjects().renderer();
    QTest::mouseClick(page->vibratoButton(), Qt::RightButton);  // the mouse's long press
    const auto screens = window.findChildren<VibratoOptions*>();
    ASSERT_EQ(screens.size(), 1);
    VibratoOptions* options = screens.first();
    QCoreApplication::processEvents();
    // The control type is not among the arguments and cannot be deduced, which is why the calls
    // below spell out the call operator. A missing row gives null and fails in the caller's
    // assertion.
    auto control = [&]<class T>(const QString& row) {
        QWidget* w = options->form()->rowNamed(row);
        return w ? w->findChild<T*>() : nullptr;
    };
    // Each slider at its far end: the depth in whole percent, the rate in whole steps, the onset in seconds.
    for (const QString& row : {QStringLiteral("Depth"), QStringLiteral("Rate"), QStringLiteral("Onset Delay")}) {
        Slider* s = control.operator()<Slider>(row);
        ASSERT_TRUE(s) << row.toStdString();
        // The last pixel column of the slider stands for its largest value; a click at the full
        // width would already lie outside the widget.
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 1, s->height() / 2));
    }
    // The slider counts in percent and the renderer in fractions, so 100 arrives as 1.0.
    EXPECT_FLOAT_EQ(r.autoVibratoDepth(), 1.0f);
    EXPECT_FLOAT_EQ(r.autoVibratoRate(), float(VibratoOptions::kMaxRate));
    EXPECT_FLOAT_EQ(r.autoVibratoOnsetDelay(), float(VibratoOptions::kMaxOnsetSeconds));
    EXPECT_FLOAT_EQ(h.globals.config.autovib_depth, 1.0f);  // and kept for the next start
    Switch* automatic = control.operator()<Switch>(QStringLiteral("Automatic Rate"));
    ASSERT_TRUE(automatic);
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_FALSE(r.autoVibratoRateAuto.load());

    QWidget* reset = options->form()->rowNamed(QStringLiteral("Reset to Default"));
    ASSERT_TRUE(reset);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_FLOAT_EQ(r.autoVibratoDepth(), 0.27f);
    EXPECT_FLOAT_EQ(r.autoVibratoRate(), 30.0f);
    EXPECT_FLOAT_EQ(r.autoVibratoOnsetDelay(), 0.0f);
    EXPECT_FALSE(r.autoVibratoRateAuto.load());  // the automatic rate is not a default that resets
    // The stored 0.27 is a float, and times 100 it need not be exactly 27, hence the small
    // tolerance.
    EXPECT_NEAR(control.operator()<Slider>(QStringLiteral("Depth"))->value(), 27.0, 1e-4);  // the rows show it again
}

#include "app/DroneController.h"
#include "quilaudio/drone/DroneSequence.h"
#include "quilaudio/drone/DroneSequencer.h"
#include "quilaudio/engine/AudioMixEngine.h"
#include "quilaudio/metronome/Metronome.h"

TEST_F(SoundsPageOnApp, ADroneSequenceThatHasPlayedToItsEndStopsTheMetronome) {
    open();
    OVConfig& config = h.globals.config;
    // Two beats that do not repeat: a second at 120 beats a minute.
    QuilAudio::DroneSequence once;
    once.setKeyAt(QuilAudio::DroneNotePos{}, 4.0, QuilAudio::DroneKey{});
    // Two beats at 120 a minute last one second, so the checks below fall at 0.5 seconds, inside
    // the sequence, and at 2.5, well past its end.
    once.fixed_length = 2.0;
    once.repeat_forever = false;
    once.repeat_count = 1;
    config.droneSequencePreset.sequence = once;
    // The sequencer is filled from the preset, so the sequence has to be in the settings before
    // this call.
    h.app->drones().setDroneSequencerFromCurrent(false);
    h.app->setDroneSequenceActive(true);
    h.app->writableEngine().metronome().setTempo(120.0);
    h.app->setMetronomeEnabled(true);
    auto play = [this](double seconds) {  // the clock moves with the sound heard
        h.play(0, seconds, 0.0f);
        h.clock.advance(seconds);
    };
    play(0.5);
    // The page is ticked by hand, and the scheduler is left alone: the metronome is stopped by the
    // page's tick.
    page->tick();
    EXPECT_TRUE(h.app->isMetronomeEnabled());  // still playing its first beat
    play(2.0);
    // Makes sure that the engine has reached the end. Without this a metronome stopped for another
    // reason would pass for the right one.
    ASSERT_TRUE(h.app->engine().droneSequencer().state().finished);
    page->tick();
    EXPECT_FALSE(h.app->isMetronomeEnabled());
}

TEST_F(SoundsPageOnApp, TheMetronomeButtonStopsTheMetronomeItStarted) {
    open();
    // With the tip marked as shown, the first toggle opens nothing, and the second meets the
    // metronome alone.
    h.globals.config.shown_met_tooltip.set(true);
    page->toggleMetronome();
    EXPECT_TRUE(h.app->isMetronomeEnabled());
    // Lets the engine run for 0.2 seconds, so the second toggle stops a metronome that is really
    // under way.
    h.play(0, 0.2, 0.0f);
    page->toggleMetronome();
    EXPECT_FALSE(h.app->isMetronomeEnabled());
}

// The setting holds just a scale's name, so both rows called Major match it and both get the tick.
// The titles are checked as well, because two ticks could otherwise include Minor.
TEST(SoundsPageScales, ANameInTwoCategoriesIsTickedInBoth) {
    test::AppHarness h;
    std::filesystem::create_directories(h.dir / "resources" / "scales");
    std::ofstream(h.dir / "resources" / "scales" / "s.sxml")
        << "<Scales><Scale name=\"Major\" ascending=\"0 200 400 500 700 900 1100 1200\"/>"
           "<Scale name=\"Major\" category=\"Modes\" ascending=\"0 200 400 500 700 900 1100 1200\"/>"
           "<Scale name=\"Minor\" category=\"Modes\" ascending=\"0 200 300 500 700 800 1000 1200\"/></Scales>";
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    h.globals.config.scale_name.set("Major");
    std::unique_ptr<ListView> list(scales::makeChooser(h.app->scales(), h.app->globals().config, {}));
    // One section for the scale without a category, headed Common, and one for Modes.
    ASSERT_EQ(list->sectionCount(), 2);
    EXPECT_EQ(list->sections()[0].header, "Common");
    int ticked = 0;
    for (const ListIndex& i : list->indexes())
        if (list->row(i).accessory == Accessory::Check) {
            ++ticked;
            EXPECT_EQ(list->row(i).title, "Major");
        }
    EXPECT_EQ(ticked, 2);
}

TEST_F(SoundsPageOnApp, IndianNotationsCallTheTranspositionShruti) {
    open();
    // Looks for a button with that tip anywhere on the page; a missing one is a plain false, so
    // the same helper also proves absence.
    auto named = [this](const QString& name) {
        for (Button* b : page->findChildren<Button*>())
            if (b->toolTip() == name) return true;
        return false;
    };
    EXPECT_TRUE(named("Transposition"));
    for (int notation : {QuilAudio::kNotationCarnatic, QuilAudio::kNotationHindustani}) {
        h.globals.config.notation_type.set(NotationType(notation));
        // Has the page read the notation again at once, without waiting for a refresh.
        h.app->updateViewStates();
        EXPECT_TRUE(named("Shruti")) << notation;
        EXPECT_FALSE(named("Transposition")) << notation;
    }
}

#include "ui/controls/PitchStatsBar.h"
#include "ui/kit/Animation.h"

TEST_F(SoundsPageOnApp, TheStatisticsBarShowsTheStretchOfPlayingOnceItLastsAndDimsBetweenNotes) {
    // Set before the page is built, so the bar is there from the first layout.
    h.globals.config.show_percent_intune.set(true);
    open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->statsBar()->isVisibleTo(page));
    // Ticks the page directly after each 0.05 seconds of sound, which ties the number of refreshes
    // to the sound heard.
    auto play = [this](double hz, double seconds, float amplitude) {
        for (double s = 0; s < seconds; s += 0.05) {
            h.play(hz, 0.05, amplitude);
            h.clock.advance(0.05);
            page->tick();
        }
    };
    QLabel* hint = nullptr;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == StatsHint::text()) hint = l;
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisibleTo(page));
    EXPECT_EQ(opacityOf(hint), 0.8);
    play(440.0, 0.4, 0.3f);
    EXPECT_EQ(opacityOf(page->statsDurationLabel()), 0.0);  // too short to count yet
    EXPECT_EQ(opacityOf(hint), 0.8);
    // Together with the 0.4 seconds before, this makes 3 seconds in one stretch. The duration then
    // takes the place of the hint.
    play(440.0, 2.6, 0.3f);
    EXPECT_EQ(opacityOf(page->statsDurationLabel()), 1.0);
    EXPECT_EQ(opacityOf(hint), 0.0);
    EXPECT_TRUE(page->statsBar()->showText());
    EXPECT_TRUE(page->statsDurationLabel()->text().endsWith("sec"));
    // Takes the number in front of the unit. A text without a number reads as 0 and fails the
    // lower limit, while 3 is the most that can have been played.
    const int seconds = page->statsDurationLabel()->text().split(' ', Qt::SkipEmptyParts).value(0).toInt();
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, 3);
    play(440.0, 0.5, 0.0f);  // silence: the group stays, dimmed
    EXPECT_EQ(opacityOf(page->statsDurationLabel()), 0.5);
    EXPECT_EQ(opacityOf(page->statsBar()), 0.6);
    EXPECT_EQ(opacityOf(hint), 0.0);
    // Refreshing the page's views (any setting does) leaves the hint away while the group shows.
    h.app->updateViewStates();
    EXPECT_FALSE(hint->isVisibleTo(page));

    // As the hint says, a tap on the bar opens the statistics menu: a click on the window where the bar stands,
    // as a real one reaches it.
    QWidget* top = page->window();
    const QPoint at = page->statsBar()->mapTo(top, page->statsBar()->rect().center());
    // Sent to the native window and not to the bar, so Qt looks for the widget under the point
    // itself, and anything lying over the bar would catch the click.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_NE(Presentation::top(page->window()), nullptr);

    h.globals.config.show_percent_intune.set(false);
    h.app->updateViewStates();
    EXPECT_FALSE(page->statsBar()->isVisibleTo(page));
}

#include "ui/common/ListenStrip.h"

// The root note is the last one touched, and 0 stands for none. Switching a guide tone on or
// choosing an interval clears it; switching one off leaves it.
TEST_F(SoundsPageOnApp, SwitchingAGuideToneOnOrChoosingItsIntervalForgetsTheNoteLastTouched) {
    open();
    pressOnSurface(64);
    ToneWheelPlayer& wheel = page->wheelSurface()->wheel().player();
    ASSERT_EQ(wheel.rootNote(), 64.0f);
    ListenStrip* listen = page->listenStrip();
    Setting<ListenGuides>& guides = h.globals.session.listenGuides;
    // Starts with the first guide tone on and the second off, and keeps the intervals as they are,
    // so the click below is known to switch the second one on.
    guides.set({{true, false, false}, guides->interval});
    listen->intervalButton(1)->click();  // on: a tap on the old note is no double tap any more
    EXPECT_TRUE(guides->on[1]);
    EXPECT_EQ(wheel.rootNote(), 0.0f);
    // The keyboard has a player of its own, so the wheel and the keyboard must both forget the
    // note.
    EXPECT_EQ(page->keyboardSurface()->play().rootNote(), 0.0f);
    // Gives the wheel a note again, or the next check could not tell a note that was kept from one
    // already cleared.
    wheel.setRootNote(62);
    listen->intervalButton(1)->click();  // off: only that guide tone goes
    EXPECT_EQ(wheel.rootNote(), 62.0f);
    listen->showIntervalPicker(listen->intervalButton(0));
    ASSERT_TRUE(listen->intervalPicker());
    // Emits the picker's signal directly in place of working its controls. It names the third
    // guide tone, although the picker was opened from the first one's button, and the 24 it sends
    // is stored as an interval of 12.
    emit listen->intervalPicker()->picked(2, 24);
    EXPECT_EQ(guides->interval[2], 12.0f);
    EXPECT_EQ(wheel.rootNote(), 0.0f);
}

TEST_F(SoundsPageOnApp, HoldingTheStatisticsBarOpensItsOptions) {
    h.globals.config.show_percent_intune.set(true);
    open();
    h.scheduler.advance(0.1);
    ASSERT_TRUE(page->statsBar()->isVisible());
    QTest::mouseClick(page->statsBar(), Qt::RightButton);  // a long press
    ASSERT_EQ(screens.asked.size(), 1);
    // The right click opens the options as a popover; a plain click on the bar opens the
    // statistics menu instead.
    EXPECT_EQ(screens.asked.first(), TunerOptionScreen::TrackerReset);
    Presentation* top = Presentation::top(&window);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->kind(), Presentation::Kind::Popover);
}

TEST_F(SoundsPageOnApp, OnAWideLowPageTheGridShowsTwoOctavesBesideTheReadOut) {
    h.globals.config.show_percent_intune.set(true);
    open(TonePlayType::NoteGrid);
    window.resize(844, 334);  // a phone on its side, under the tab bar
    page->setGeometry(window.rect());
    h.scheduler.advance(0.1);
    NoteGridSurface* grid = page->gridSurface();
    // The first item's rectangle stands for the size of all rows. An empty one would make the
    // comparison with two rows meaningless, so it is ruled out first.
    const QRect first = grid->grid().itemRect(0);
    ASSERT_GT(first.height(), 0);
    EXPECT_GE(first.height(), 44) << "each row a touch target";
    EXPECT_GE(grid->height(), 2 * first.height()) << "two rows at once";
    // An octave a row, as on the larger pages: the grid beside the side column is wide enough for twelve.
    EXPECT_EQ(grid->layout().columns, 12);
    // Nothing overlaps: the read-out and the statistics bar beside the grid, the buttons above and below it.
    const QRect surface = grid->geometry();
    for (QWidget* w : {static_cast<QWidget*>(&page->readout()), static_cast<QWidget*>(page->statsBar())}) {
        ASSERT_TRUE(w->isVisible());
        EXPECT_FALSE(w->geometry().intersects(surface));
        EXPECT_LE(w->geometry().bottom(), page->height());
    }
    for (Button* b : page->findChildren<Button*>()) {
        // Buttons in a window of their own are left out, since their places cannot be compared
        // with the grid's.
        if (b->isVisibleTo(page) && b->window() == &window) {
            EXPECT_FALSE(QRect(b->mapTo(page, QPoint()), b->size()).intersects(surface))
                << b->accessibleName().toStdString();
        }
    }
}

#include "ui/kit/SegmentedControl.h"

// The switch is what the user clicks to go from surface to surface, so it must stay under the
// pointer. The wheel's layout is the reference, and the other two are compared with it at a wide
// and at a tall size.
TEST_F(SoundsPageOnApp, ThePlayTypeSwitchKeepsItsPlaceFromSurfaceToSurface) {
    open();
    for (QSize size : {QSize(1024, 712), QSize(768, 968)}) {
        window.resize(size);
        page->setGeometry(window.rect());
        QList<QRect> places;
        for (TonePlayType type : {TonePlayType::ToneWheel, TonePlayType::Keyboard, TonePlayType::NoteGrid}) {
            ASSERT_TRUE(page->setPlayType(type));
            QCoreApplication::processEvents();
            places << page->playTypeSwitch()->geometry();
        }
        EXPECT_EQ(places[1], places[0]) << size.width() << "x" << size.height() << ": the keyboard moved it";
        EXPECT_EQ(places[2], places[0]) << size.width() << "x" << size.height() << ": the grid moved it";
    }
}

#include "ui/kit/Switch.h"
#include "ui/tuner/TargetConfigController.h"

namespace {
/// A tuner bar that remembers whether it marks the note's start.
struct OnsetBar : PlainBar {
    // Both methods write the same flag, so the later call decides. The general options bring the
    // tuner page's setting, and the test passes only if the page then sets its own on top.
    void updateOptions(const OVConfig& config) override { onset = config.show_target_onsets; }
    void setShowOnset(bool on) override { onset = on; }
    bool onset = false;
};
/// The keyboard's display options, as the shell gives them.
struct KeyboardScreens : Screens {
    explicit KeyboardScreens(OVConfig& config) : config(config) {}
    void showPage(MainPage) override {}
    void dismissTop() override {}
    ViewController* makeTunerOptionScreen(TunerOptionScreen which) override {
        // Makes a new screen for the keyboard's options and gives null for the others, so the
        // wrong button could not open this one by chance.
        return which == TunerOptionScreen::KeyboardDisplay ? new KeyboardConfigController(config, {}) : nullptr;
    }
    // A reference to the app's settings, which have to outlive this object and the screens it
    // makes.
    OVConfig& config;
};
}  // namespace

// The keyboard's display options open from the keyboard's button, and the page follows their switches: the bar
// across the page, the cents under the note (which the tuner's own switch also hides) and the mark of a note's
// start, which is this page's own and not the tuner page's.
TEST(SoundsPageKeyboardOptions, TheButtonOpensTheScreenAndThePageFollowsItsSwitches) {
    test::AppHarness h;
    h.addInstrument("Clarinet Full Range", "ClarinetSet", 0.01f);
    h.launch();
    ScopedUiScheduler scope{h.scheduler};
    OVConfig& c = h.globals.config;
    c.tone_play_type.set(TonePlayType::Keyboard);
    // Off here, while the keyboard's own switch is on by default. A bar that marks the start can
    // then have got that from the keyboard's setting and not from this one.
    c.show_target_onsets.set(false);
    KeyboardScreens screens(c);
    QWidget window;
    window.resize(1024, 768);
    SoundsPageParts parts;
    OnsetBar* bar = nullptr;
    parts.tunerBar = [&bar](QWidget* parent) {
        auto b = std::make_unique<OnsetBar>();
        b->bar.setParent(parent);
        // The page owns the bar, and this pointer just looks into it while the page lives.
        bar = b.get();
        return std::unique_ptr<TunerDisplayFeed>(std::move(b));
    };
    auto* page = new SoundsPage(screens, makeSoundsServices(*h.app), std::move(parts), &window);
    page->setGeometry(window.rect());
    window.show();
    h.scheduler.advance(0.6);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->onset) << "the keyboard's switch, not the tuner page's";
    EXPECT_TRUE(page->readout().options().showCents);

    Button* options = nullptr;
    for (Button* b : page->findChildren<Button*>())
        if (b->toolTip() == "Keyboard display options") options = b;
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->isVisible() && options->isEnabled());
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(page->popover().isPresenting());
    h.scheduler.advance(0.5);
    auto* screen = window.findChild<KeyboardConfigController*>();
    ASSERT_TRUE(screen);
    for (Switch* s : screen->findChildren<Switch*>())
        EXPECT_TRUE(s->isChecked()) << "the switches start from the settings: " << s->accessibleName().toStdString();
    // Clicks the first switch with that name and returns. A name that is not found is reported
    // without ending the test, and the settings checked below would then fail too.
    auto flip = [&](const QString& name) {
        for (Switch* s : screen->findChildren<Switch*>())
            if (s->accessibleName() == name) return s->click();
        ADD_FAILURE() << "no switch " << name.toStdString();
    };
    flip("Show Cents Display");
    flip("Show Note Start Tuning");
    flip("Show Horizontal Tuner");
    EXPECT_FALSE(c.show_keyboard_cents || c.show_keyboard_onsets || c.show_keyboard_tuner);
    h.scheduler.advance(0.6);  // the page reads the switches while the screen is open
    EXPECT_FALSE(page->readout().options().showCents);
    EXPECT_FALSE(bar->onset);
    EXPECT_FALSE(bar->widget()->isVisibleTo(page));

    page->popover().current()->dismiss(false);
    // The keyboard's switch is on again and the tuner's is off: the cents stay hidden, as they
    // need both. Turning the tuner's back on shows them.
    c.show_keyboard_cents.set(true);
    c.show_cents_display.set(false);  // the tuner's own switch
    h.scheduler.advance(0.6);
    EXPECT_FALSE(page->readout().options().showCents);
    c.show_cents_display.set(true);
    h.scheduler.advance(0.6);
    EXPECT_TRUE(page->readout().options().showCents);
}

// The drones button switches the current group's drones, and the drone sequence with them while the set list
// plays; outside the set list it only stores the switch. The drone editor beside it waits, disabled.
TEST_F(SoundsPageOnApp, TheDronesButtonSwitchesTheGroupsDronesAndTheSequenceWithThem) {
    open();
    h.scheduler.advance(0.1);
    OVConfig& c = h.globals.config;
    // The start for the table below: the first click must find the drones on, to turn them off.
    c.getCurrentMetroGroup().drone_enabled = true;
    Button* drones = page->dronesButton();
    ASSERT_TRUE(drones && drones->isEnabled());
    const QuilAudio::AudioMixEngine& engine = h.app->engine();

    struct Step {
        bool setList, enabledAfter, sequenceAfter;
    };
    // Each step clicks once and starts from where the last one ended: off, on, off, on, off. The
    // second and the fourth both switch the drones on, but just the fourth does so with the set
    // list active, and the sequence starts there alone.
    for (const Step& s : {Step{false, false, false}, Step{false, true, false}, Step{true, false, false},
                          Step{true, true, true}, Step{true, false, false}}) {
        h.app->setMetronomeSequenceActive(s.setList);
        QTest::mouseClick(drones, Qt::LeftButton);
        EXPECT_EQ(c.getCurrentMetroGroup().drone_enabled, s.enabledAfter) << s.setList;
        EXPECT_EQ(drones->isChecked(), s.enabledAfter);
        EXPECT_EQ(engine.droneSequenceActive.load(), s.sequenceAfter) << s.setList << s.enabledAfter;
    }
    Button* editor = nullptr;
    for (Button* b : page->findChildren<Button*>())
        if (b->accessibleName() == "Drone sequence editor") editor = b;
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isEnabled());
}

// The play surface stays where it is under the pointer: pulling the metronome panel down covers it, and switching
// sustain on or off leaves it in place, or the next click would land on another note.
TEST_F(SoundsPageOnApp, ThePlaySurfaceKeepsItsPlaceWhenAPanelComesOrSustainChanges) {
    SoundsPageParts parts;
    parts.metronomePanel = [](QWidget* parent) { return new QWidget(parent); };
    open(TonePlayType::NoteGrid, std::move(parts));
    // A change and its way back, so every one begins from an undisturbed page and the return is
    // checked as well.
    struct Change {
        const char* name;
        std::function<void()> make, undo;
    };
    const Change changes[] = {
        {"metronome panel", [this] { page->panels()->showMetronome(false); },
         [this] { page->panels()->hideMetronome(false); }},
        {"sustain", [this] { page->setSustained(true); }, [this] { page->setSustained(false); }},
    };
    for (const QSize size : {QSize(1024, 712), QSize(768, 968), QSize(390, 788), QSize(844, 334)}) {
        window.resize(size);
        page->setGeometry(window.rect());
        for (TonePlayType type : {TonePlayType::ToneWheel, TonePlayType::Keyboard, TonePlayType::NoteGrid}) {
            // Accepts a surface that is already shown, whatever the call returns for it.
            ASSERT_TRUE(page->setPlayType(type) || page->playType() == type);
            h.scheduler.advance(0.1);
            QWidget* surface = type == TonePlayType::ToneWheel  ? static_cast<QWidget*>(page->wheelSurface())
                               : type == TonePlayType::Keyboard ? static_cast<QWidget*>(page->keyboardSurface())
                                                                : static_cast<QWidget*>(page->gridSurface());
            for (const Change& c : changes) {
                SCOPED_TRACE(testing::Message()
                             << size.width() << "x" << size.height() << " " << int(type) << " " << c.name);
                // Measured anew for each change, after the size and the surface have been set, so
                // the comparison is with the place just before it.
                const QRect before = surface->geometry();
                c.make();
                h.scheduler.advance(1.0);  // the page's own refresh lays it out again
                EXPECT_EQ(surface->geometry(), before);
                c.undo();
                h.scheduler.advance(1.0);
                EXPECT_EQ(surface->geometry(), before);
            }
        }
    }
}

// A click is a note: pressed and let go before the sound device asked for a buffer, it still sounds and dies away
// by itself on every surface.
TEST_F(SoundsPageOnApp, AShortClickSoundsTheNote) {
    open();
    for (TonePlayType type : {TonePlayType::ToneWheel, TonePlayType::Keyboard, TonePlayType::NoteGrid}) {
        SCOPED_TRACE(int(type));
        ASSERT_TRUE(page->setPlayType(type) || page->playType() == type);
        h.scheduler.advance(0.5);
        h.device.step(512);
        const auto [target, at] = placeOf(69);
        // Two quick clicks on one note: each is heard, the second is no press that silences the first.
        for (int click = 0; click < 2; ++click) {
            // Press and release both happen here, before the device asks for another buffer: by
            // the time sound is rendered the button is up again.
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
            const std::vector<float> out = h.device.step(4096);
            // The peak over all channels is enough here: the question is whether the click is
            // heard, not at which pitch.
            EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.01f) << click;
            // Puts the second click 0.05 seconds after the first.
            h.scheduler.advance(0.05);
        }
        // A click's note is held for a shortest time by the scheduler, so that time has to pass
        // before the note can end. The 20 buffers after it, 81,920 frames, let it die away.
        h.scheduler.advance(NoteInput::kShortestNoteSeconds);
        for (int i = 0; i < 20; ++i)
            h.device.step(4096);
        EXPECT_EQ(soundingCount(), 0);
    }
}
